#pragma once
// The UI thread's keyboard hook (F1 the manual, F6 to the next window, F9 to the tray, in every
// window of the program), its CBT hook that remembers the last activated window, and the
// activate-program handler that arms giving the focus back.
#include <windows.h>

#include <memory>
#include <optional>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/app.h"
#include "src/sticks/jobs.h"

namespace bw {

// The focus record the hooks keep for the UI thread; restore_front_window works on it.
FrontWindow& front_window_record();

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM key, LPARAM flags);
LRESULT CALLBACK cbt_hook_proc(int code, WPARAM wparam, LPARAM lparam);

// WM_ACTIVATEAPP on the main window, bound under program_activate_id; never handles it.
std::optional<gui::Binding> bind_program_activate(const AppRef& app);

// Both hooks of the UI thread; dropping the record removes the CBT hook, then the keyboard hook.
class InstalledHooks {
public:
    InstalledHooks() = default;
    InstalledHooks(const InstalledHooks&) = delete;
    InstalledHooks& operator=(const InstalledHooks&) = delete;
    ~InstalledHooks();

    HHOOK keyboard = nullptr;
    HHOOK cbt = nullptr;
};

// After remember_app: the keyboard hook, the focus record set from the foreground window, then
// the CBT hook.
std::unique_ptr<InstalledHooks> install_hooks();

}  // namespace bw
