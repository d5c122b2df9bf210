#pragma once
// The main window: thirteen controls, nine menus with two submenus, three popups of the presets
// list and the fourteen wake-ups. It binds no handler and speaks nothing.
#include "src/base/result.h"
#include "src/shell/main/app.h"

namespace bw {

inline constexpr const char* main_window_title = "Brindlewick's SDR";

// Stops at the first part the toolkit can't make and answers its error; what was made stays in
// the App and goes with it.
Status build_main_window(App& app);

}  // namespace bw
