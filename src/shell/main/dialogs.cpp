/*
 * Small helpers build the window shapes and labels of dialogs, move the focus for access keys and
 * close a dialog back to the main window. The main window's shape starts from the dialog shape and
 * adds to it.
 */
#include "src/shell/main/dialogs.h"

#include <string>

#include "platform/win32/gui/gui.h"

namespace bw {

std::optional<LRESULT> take_access_key(HWND control, WPARAM key, std::initializer_list<DialogAccessKey> keys) {
    for (const DialogAccessKey& k : keys) {
        // The key must equal the letter exactly, and the first match ends the search.
        if (key != k.letter) continue;
        gui::focus(k.target);
        if (k.text_box) gui::select_all(k.target);
        gui::drop_system_character(control);
        return 0;
    }
    return std::nullopt;
}

gui::WindowSpec dialog_window_shape(std::string_view title, int width, int height, HWND owner) {
    gui::WindowSpec shape;
    shape.title = std::string(title);
    shape.width = width;
    shape.height = height;
    shape.x = 300;
    shape.y = 300;
    shape.style = WS_CAPTION | WS_SYSMENU;
    shape.owner = owner;
    return shape;
}

gui::WindowSpec main_window_shape(std::string_view title, int width, int height) {
    gui::WindowSpec shape = dialog_window_shape(title, width, height, nullptr);
    shape.style |= WS_VISIBLE | WS_MINIMIZEBOX;
    shape.has_menu = true;
    return shape;
}

Result<HWND> create_access_label(HWND parent, std::string_view text, gui::Place place) {
    auto label = gui::create_label(parent, text, place);
    // With SS_NOPREFIX cleared, Windows reads "&" as the mark of an access key. A failed label
    // goes back to the caller as the error it is.
    if (label) SetWindowLongW(*label, GWL_STYLE, GetWindowLongW(*label, GWL_STYLE) & ~SS_NOPREFIX);
    return label;
}

void hand_back_to_main_window(App& app, HWND dialog, HWND control) {
    gui::close_to_owner(dialog, app.main_window.handle(), control ? control : app.frequency_box);
}

void close_dialog(App& app, ChildWindowSlot& closed, const std::shared_ptr<ChildWindow>& record) {
    hand_back_to_main_window(app, record->window());
    // The older parked record is taken out first, which empties the slot for this one.
    retire_dialog(app, closed.take());
    closed.fill(record);
}

}  // namespace bw
