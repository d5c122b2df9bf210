#include "src/shell/main/dialogs.h"

#include "platform/win32/gui/gui.h"

namespace bw {

std::optional<LRESULT> take_access_key(HWND control, WPARAM key, std::initializer_list<DialogAccessKey> keys) {
    for (const DialogAccessKey& k : keys) {
        if (key != k.letter) continue;
        gui::focus(k.target);
        if (k.text_box) gui::select_all(k.target);
        gui::drop_system_character(control);
        return 0;
    }
    return std::nullopt;
}

void close_dialog(App& app, ChildWindowSlot& closed, const std::shared_ptr<ChildWindow>& record) {
    const HWND main = app.main_window.handle();
    gui::show(record->window(), SW_HIDE);
    gui::enable(main, true);
    gui::bring_to_front(main);
    gui::focus(app.frequency_box);
    retire_dialog(app, closed.take());
    closed.fill(record);
}

}  // namespace bw
