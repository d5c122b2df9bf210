#pragma once
// The pattern every child window follows: one dialog window at a time, Escape closes, activating a
// window gives the focus back to the control that had it, and closing hands the focus back to the
// main window.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/win32/gui/gui.h"

namespace bw {

// The program's raw handler ids (below 0x10000 are the toolkit's).
inline constexpr UINT_PTR control_keys_id = 0x10001;
inline constexpr UINT_PTR escape_id = 0x10002;         // child windows; keep-focus on the main window
inline constexpr UINT_PTR media_keys_id = 0x10003;
inline constexpr UINT_PTR child_keep_focus_id = 0x10004;
inline constexpr UINT_PTR counties_enter_id = 0x10005;
inline constexpr UINT_PTR program_activate_id = 0x10006;
inline constexpr UINT_PTR window_messages_id = 0x10007;
inline constexpr UINT_PTR combo_choice_id = 0x10008;  // a job window's drop-down list choices
inline constexpr UINT_PTR taskbar_close_id = 0x10009;  // the main window's close while it is disabled

void set_control_text(HWND control, std::string_view text);

// On WM_COMMAND with IDCANCEL (what the dialog manager sends for Escape) runs `close` when its
// owner is still there, and answers handled either way. `close` is given a strong reference
// taken from the weak one.
template <class Owner>
std::optional<gui::Binding> bind_escape_close(HWND window, std::weak_ptr<Owner> owner,
                                              std::function<void(Owner&)> close) {
    auto bound = gui::bind_raw(window, escape_id,
                               [owner = std::move(owner), close = std::move(close)](HWND, UINT msg, WPARAM wp,
                                                                                    LPARAM) -> std::optional<LRESULT> {
                                   if (msg != WM_COMMAND || LOWORD(wp) != IDCANCEL) return std::nullopt;
                                   if (auto strong = owner.lock()) close(*strong);
                                   return 0;
                               });
    if (!bound) return std::nullopt;
    return std::move(*bound);
}

// Binds a raw handler that runs `handler(owner, msg, wp, lp)` while its owner is still there.
template <class Owner, class Handler>
std::optional<gui::Binding> bind_owner_raw(HWND control, UINT_PTR id, std::weak_ptr<Owner> owner, Handler handler) {
    auto bound = gui::bind_raw(control, id,
                               [owner = std::move(owner), handler = std::move(handler)](
                                   HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
                                   const auto strong = owner.lock();
                                   if (!strong) return std::nullopt;
                                   return handler(*strong, msg, wp, lp);
                               });
    if (!bound) return std::nullopt;
    return std::move(*bound);
}

// The focus keeper: activating the window puts the focus on the remembered control; leaving it
// remembers the control that has the focus. A closing dialog names the control it hands the focus
// back to (`gui::focus_on_activation_message`), which is then the one remembered.
struct KeepFocus {
    HWND remembered = nullptr;
    std::optional<LRESULT> operator()(HWND, UINT msg, WPARAM wp, LPARAM);
};

std::optional<gui::Binding> bind_keep_focus(HWND window, HWND first_control, UINT_PTR id = child_keep_focus_id);

// The window to bring forward for an open job window: itself, a popup of its own in front of it,
// or a visible enabled window it owns; none when it is hidden.
HWND window_to_activate(HWND window, HWND main_window);
BOOL CALLBACK enum_owned_window(HWND window, LPARAM data);

}  // namespace bw
