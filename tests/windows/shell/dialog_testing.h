#pragma once
// Driving the program's dialog windows from a test: keys as the program's loop hands them on,
// Alt keys, clicks, the rows of a list, the place of a control, and answering message boxes.
#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw::testing::dialogs {

inline double screen_scale() {
    const HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi / 96.0;
}

// The control's place and size in its window's client area, in 96-dpi units.
inline RECT place_of(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    POINT top_left{r.left, r.top}, bottom_right{r.right, r.bottom};
    ScreenToClient(GetParent(control), &top_left);
    ScreenToClient(GetParent(control), &bottom_right);
    const double s = screen_scale();
    return RECT{static_cast<LONG>(top_left.x / s + 0.5), static_cast<LONG>(top_left.y / s + 0.5),
                static_cast<LONG>((bottom_right.x - top_left.x) / s + 0.5),
                static_cast<LONG>((bottom_right.y - top_left.y) / s + 0.5)};
}
inline void expect_place(HWND control, LONG x, LONG y, LONG w, LONG h) {
    const RECT r = place_of(control);
    EXPECT_NEAR(r.left, x, 1);
    EXPECT_NEAR(r.top, y, 1);
    EXPECT_NEAR(r.right, w, 1);
    EXPECT_NEAR(r.bottom, h, 1);
}

// A drop-down list's place and its size with the list down (the size it was made with), in 96-dpi
// units. The list's own height follows its rows, so the size is read from the box's dropped-down
// rectangle, which some systems count from the bottom of the closed box: it is taken to within
// the closed box's height.
inline void expect_drop_down_place(HWND combo, LONG x, LONG y, LONG w, LONG h) {
    RECT box{}, dropped{};
    GetWindowRect(combo, &box);
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    POINT top_left{box.left, box.top};
    ScreenToClient(GetParent(combo), &top_left);
    const double s = screen_scale();
    EXPECT_NEAR(top_left.x / s, x, 1);
    EXPECT_NEAR(top_left.y / s, y, 1);
    EXPECT_NEAR((box.right - box.left) / s, w, 1);
    const double closed = (box.bottom - box.top) / s;
    EXPECT_LE((dropped.bottom - box.top) / s, h + 1);
    EXPECT_GE((dropped.bottom - box.top) / s, h - closed - 3);
}

// The name a screen reader reads for the control; empty when it has none.
inline std::string accessible_name(HWND control) {
    std::string name;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&object))) ||
        !object)
        return name;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (SUCCEEDED(object->get_accName(self, &text)) && text) {
        name = gui::narrow(std::wstring_view(text, SysStringLen(text)));
        SysFreeString(text);
    }
    object->Release();
    return name;
}

// Whether this system's accessibility services keep the names the program gives (Wine's don't).
inline bool accessibility_takes_names() {
    static const bool takes = [] {
        const HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        const bool kept = probe && gui::set_accessible_name(probe, "probe") && accessible_name(probe) == "probe";
        if (probe) DestroyWindow(probe);
        return kept;
    }();
    return takes;
}

inline std::vector<std::string> list_rows(HWND list) {
    std::vector<std::string> rows;
    const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        rows.push_back(gui::narrow(text));
    }
    return rows;
}

// A key as the program's loop hands it on: through the dialog handling of the control's window.
inline void press(HWND control, WPARAM key, bool ctrl = false, bool shift = false) {
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG msg{control, WM_KEYDOWN, key, 0, 0, {}};
    if (!IsDialogMessageW(GetAncestor(control, GA_ROOT), &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    keys[VK_CONTROL] = 0;
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    pump();
}
inline void alt_key(HWND control, WPARAM key) {
    SendMessageW(control, WM_SYSKEYDOWN, key, 1 << 29);
    pump();
}
inline void character(HWND control, WPARAM c) {
    SendMessageW(control, WM_CHAR, c, 0);
    pump();
}
inline void click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
    pump();
}

// ---- Message boxes: a timer in the box's own loop reads its text and presses OK ----

struct BoxVisit {
    std::string text, caption;
    HWND owner = nullptr;
    int button = IDOK;       // the button pressed
    int default_button = 0;  // the button that had the focus when the box showed
    bool done = false;
};
inline BoxVisit* box_visit = nullptr;

inline BOOL CALLBACK read_static(HWND h, LPARAM out) {
    wchar_t cls[16]{};
    GetClassNameW(h, cls, 16);
    if (_wcsicmp(cls, L"Static") == 0) {
        const std::string text = window_text(h);
        if (!text.empty()) *reinterpret_cast<std::string*>(out) += text;
    }
    return TRUE;
}
inline void CALLBACK answer_box(HWND, UINT, UINT_PTR id, DWORD) {
    if (!box_visit || box_visit->done) return;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_message_box, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    box_visit->done = true;
    KillTimer(nullptr, id);
    box_visit->owner = GetWindow(box, GW_OWNER);
    box_visit->caption = window_text(box);
    EnumChildWindows(box, read_static, reinterpret_cast<LPARAM>(&box_visit->text));
    const HWND focused = GetFocus();
    if (focused && GetParent(focused) == box) box_visit->default_button = GetDlgCtrlID(focused);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(box_visit->button, BN_CLICKED), 0);
}
// Runs `act`, answering the message box it shows with `button` (IDOK, IDYES, IDNO).
template <class F>
BoxVisit with_box_answered(F&& act, int button = IDOK) {
    BoxVisit visit;
    visit.button = button;
    box_visit = &visit;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, answer_box);
    act();
    KillTimer(nullptr, timer);
    box_visit = nullptr;
    return visit;
}

}  // namespace bw::testing::dialogs
