#pragma once
// Message boxes the program shows over its windows. Each raises the App's count of open boxes while
// it shows, so the tick and the tray hold back what would steal the focus from it.
#include <string_view>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/app.h"

namespace bw {

// Shows a box owned by the given window (the desktop when it is gone) and returns the button pressed;
// 0 when the program's close came before the answer (the box is then not shown, or closed).
int counted_message_box(App& app, HWND owner, std::string_view text, std::string_view caption, UINT style);

// A yes/no question with No as the default button; true on Yes.
bool ask_yes_no_over(App& app, HWND owner, std::string_view caption, std::string_view question);

}  // namespace bw
