/*
 * Counts a box in before it shows and out once it is answered; a closing program turns the answer
 * into 0, which the yes/no question reads as No.
 */
#include "src/shell/main/message_boxes.h"

namespace bw {

int counted_message_box(App& app, HWND owner, std::string_view text, std::string_view caption, UINT style) {
    if (program_closing(app)) return 0;
    *app.open_message_boxes.borrow_mut() += 1;
    const int answer = gui::message_box(IsWindow(owner) ? owner : nullptr, text, caption, style);
    auto count = app.open_message_boxes.borrow_mut();
    // The check keeps the count from going below zero.
    if (*count > 0) *count -= 1;
    return program_closing(app) ? 0 : answer;
}

bool ask_yes_no_over(App& app, HWND owner, std::string_view caption, std::string_view question) {
    return counted_message_box(app, owner, question, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace bw
