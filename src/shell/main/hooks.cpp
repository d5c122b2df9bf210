/*
 * Two hooks on the UI thread and one message handler on the main window feed a single focus
 * record. The keyboard hook turns F1 into the manual and F6 and F9 into wake signals, while the
 * CBT hook notes each activation. The activation handler tells the record when the program comes
 * or goes and signals the restore notice on return. The hooks find the App through
 * `remembered_app`, so without one they pass their events on.
 */
#include "src/shell/main/hooks.h"

#include "src/shell/main/child_windows.h"
#include "src/shell/main/radio_link.h"
#include "src/sticks/jobs_ui.h"

namespace bw {
namespace {

constexpr LPARAM key_was_down = 1 << 30;
// The unsigned shift reaches bit 31 without overflowing an int. A first press has bits 30 and 31
// clear, an auto-repeat has bit 30 set, and a release has both set.
constexpr LPARAM key_released = static_cast<LPARAM>(1u << 31);

bool key_down(int vk) {
    // The high bit says the key is down; the low bit is only its toggle state.
    return (GetKeyState(vk) & 0x8000) != 0;
}

}  // namespace

FrontWindow& front_window_record() {
    static FrontWindow front;
    return front;
}

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM key, LPARAM flags) {
    // Keys that aren't taken must go on to the next hook, with the arguments unchanged.
    const auto pass_on = [&] { return CallNextHookEx(nullptr, code, key, flags); };
    try {
        if (code != HC_ACTION) return pass_on();
        if (key != VK_F1 && key != VK_F6 && key != VK_F9) return pass_on();
        if (key_down(VK_CONTROL) || key_down(VK_SHIFT) || key_down(VK_MENU)) return pass_on();
        const AppRef app = remembered_app();
        if (!app) return pass_on();
        AppWindows windows(*app);
        if (!app_has_focus(windows).has_focus) return pass_on();
        // Only the first key-down: auto-repeats and the key-up are swallowed without a signal.
        if ((flags & (key_was_down | key_released)) == 0) {
            if (key == VK_F1) {
                // Every window's F1, whatever control has the focus: the manual.
                shell_open(*app);
            } else {
                const gui::WakeNotice& notice =
                    key == VK_F6 ? app->notices.next_window_notice : app->notices.send_to_tray_notice;
                notice.sender().signal();
            }
        }
        // A nonzero answer keeps the key from the window that has the focus.
        return 1;
    } catch (...) {
        // No exception may leave a callback that Windows calls, so a failure counts as a key not
        // taken.
        return pass_on();
    }
}

LRESULT CALLBACK cbt_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    try {
        if (code == HCBT_ACTIVATE) {
            if (const AppRef app = remembered_app()) {
                AppWindows windows(*app);
                window_activated(front_window_record(), windows, window_handle(reinterpret_cast<HWND>(wparam)));
            }
        }
    } catch (...) {
    }
    // The next hook's answer is returned even after a failure above, so this hook never blocks an
    // activation itself.
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

std::optional<gui::Binding> bind_program_activate(const AppRef& app) {
    // The handler holds a weak reference, so the binding doesn't keep the App alive.
    const AppWeak weak = app;
    auto bound = gui::bind_raw(app->main_window.handle(), program_activate_id,
                               [weak](HWND, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
                                   if (msg != WM_ACTIVATEAPP) return std::nullopt;
                                   const AppRef strong = weak.lock();
                                   if (!strong) return std::nullopt;
                                   FrontWindow& front = front_window_record();
                                   program_activated(front, wp != 0);
                                   if (wp != 0) {
                                       strong->notices.restore_notice.sender().signal();
                                   } else {
                                       // Leaving the program cancels a restore that hasn't run
                                       // yet.
                                       front.restore_pending = false;
                                   }
                                   return std::nullopt;
                               });
    if (!bound) return std::nullopt;
    return std::move(*bound);
}

InstalledHooks::~InstalledHooks() {
    if (cbt) UnhookWindowsHookEx(cbt);
    if (keyboard) UnhookWindowsHookEx(keyboard);
}

std::unique_ptr<InstalledHooks> install_hooks() {
    auto hooks = std::make_unique<InstalledHooks>();
    const DWORD thread = GetCurrentThreadId();
    hooks->keyboard = SetWindowsHookExW(WH_KEYBOARD, keyboard_hook_proc, nullptr, thread);
    FrontWindow& front = front_window_record();
    // The record is reset before the CBT hook goes in; the other way round, an activation already
    // noted could be wiped.
    front = FrontWindow{};
    const HWND foreground = GetForegroundWindow();
    // Remembering starts on only if the foreground window belongs to this thread.
    front.remembering = foreground && GetWindowThreadProcessId(foreground, nullptr) == thread;
    hooks->cbt = SetWindowsHookExW(WH_CBT, cbt_hook_proc, nullptr, thread);
    return hooks;
}

}  // namespace bw
