#pragma once
// Window texts, and message boxes of the test's thread answered from inside their own loop: a thread timer finds the
// visible box, notes what it shows and presses the next button of the list.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "src/base/unicode.h"
#include "src/shell/main/app.h"

namespace bw::testing {

inline std::string window_text(HWND h) {
    wchar_t buf[1024]{};
    const int n = GetWindowTextW(h, buf, 1024);
    return utf16_to_utf8(std::u16string(reinterpret_cast<char16_t*>(buf), static_cast<std::size_t>(n)));
}

// The button that presses the box's default button, as Enter does.
inline constexpr int press_default = 0;

struct BoxSeen {
    std::string title, text;
    HWND owner = nullptr;
    int default_button = 0;  // IDYES, IDNO, IDOK ...
    std::uint32_t open_boxes = 0;
};

struct BoxAnswers {
    std::vector<int> buttons;  // pressed in turn, one per box that shows
    std::vector<BoxSeen> seen;
    App* app = nullptr;
};

inline BoxAnswers*& box_answers() {
    static BoxAnswers* answers = nullptr;
    return answers;
}

inline BOOL CALLBACK find_message_box(HWND h, LPARAM out) {
    wchar_t cls[16]{};
    GetClassNameW(h, cls, 16);
    if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h)) {
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
    }
    return TRUE;
}

inline void CALLBACK answer_message_box(HWND, UINT, UINT_PTR, DWORD) {
    BoxAnswers* answers = box_answers();
    if (!answers || answers->seen.size() >= answers->buttons.size()) return;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_message_box, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    BoxSeen seen;
    seen.title = window_text(box);
    seen.text = window_text(GetDlgItem(box, 0xFFFF));
    seen.owner = GetWindow(box, GW_OWNER);
    // The default button is the one drawn as default, where Enter goes.
    for (HWND b = GetWindow(box, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT))
        if ((GetWindowLongW(b, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) seen.default_button = GetDlgCtrlID(b);
    if (answers->app) seen.open_boxes = answers->app->open_message_boxes.get();
    int button = answers->buttons[answers->seen.size()];
    if (button == press_default) button = seen.default_button;
    answers->seen.push_back(seen);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

// While it lives, each message box of this thread is answered with the next button.
class AnswerBoxes {
public:
    explicit AnswerBoxes(std::vector<int> buttons) {
        own_.buttons = std::move(buttons);
        previous_ = box_answers();
        box_answers() = &own_;
        timer_ = SetTimer(nullptr, 0, 30, answer_message_box);
    }
    ~AnswerBoxes() {
        KillTimer(nullptr, timer_);
        box_answers() = previous_;
    }
    AnswerBoxes(const AnswerBoxes&) = delete;
    AnswerBoxes& operator=(const AnswerBoxes&) = delete;
    const std::vector<BoxSeen>& seen() const { return own_.seen; }
    void watch(App& app) { own_.app = &app; }

private:
    BoxAnswers own_;
    BoxAnswers* previous_ = nullptr;
    UINT_PTR timer_ = 0;
};

}  // namespace bw::testing
