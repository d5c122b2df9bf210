/*
 * Raw window handlers here keep the keyboard focus, and a separate search picks the window to
 * bring forward for a job window. The focus handler carries its remembered control from one
 * message to the next, starting with the one given at binding. The search tries the window itself,
 * then its last active popup, then the windows of the calling thread.
 */
#include "src/shell/main/child_windows.h"

namespace bw {

void set_control_text(HWND control, std::string_view text) { gui::set_text(control, text); }

std::optional<LRESULT> KeepFocus::operator()(HWND, UINT msg, WPARAM wp, LPARAM) {
    if (msg == gui::focus_on_activation_message) {
        const HWND next = reinterpret_cast<HWND>(wp);
        if (IsWindow(next)) remembered = next;
        return 0;
    }
    if (msg != WM_ACTIVATE) return std::nullopt;
    if (LOWORD(wp) != WA_INACTIVE) {
        if (remembered && IsWindow(remembered)) SetFocus(remembered);
        return 0;
    }
    // GetFocus gives null when no window of this thread has the focus; the control remembered
    // earlier then stays.
    if (const HWND f = GetFocus()) remembered = f;
    return std::nullopt;
}

std::optional<gui::Binding> bind_keep_focus(HWND window, HWND first_control, UINT_PTR id) {
    KeepFocus keeper;
    keeper.remembered = IsWindow(first_control) ? first_control : nullptr;
    auto bound = gui::bind_raw(window, id, keeper);
    if (!bound) return std::nullopt;
    return std::move(*bound);
}

namespace {
struct OwnedSearch {
    HWND owner;
    HWND found;
};
}  // namespace

BOOL CALLBACK enum_owned_window(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<OwnedSearch*>(data);
    if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window) && IsWindowEnabled(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND window_to_activate(HWND window, HWND main_window) {
    if (!IsWindowVisible(window)) return nullptr;
    if (IsWindowEnabled(window)) return window;
    if (window == main_window) return nullptr;
    const HWND popup = GetLastActivePopup(window);
    if (popup && popup != window && IsWindowEnabled(popup) && IsWindowVisible(popup)) return popup;
    OwnedSearch search{window, nullptr};
    // The enumeration ends before this call returns, so the callback may write into the local
    // `search`.
    EnumThreadWindows(GetCurrentThreadId(), enum_owned_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace bw
