#pragma once
// What the dialog windows share: the count of running dialog handlers, the access keys of their
// labels and the closing of a dialog back to the main window.
#include <windows.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/app.h"

namespace bw {

// Counts a handler of a dialog window for its length, so that no closed dialog is destroyed inside it.
class DialogHandlerScope {
public:
    explicit DialogHandlerScope(App& app) : app_(app) { *app_.dialog_handler_depth.borrow_mut() += 1; }
    ~DialogHandlerScope() {
        auto depth = app_.dialog_handler_depth.borrow_mut();
        if (*depth > 0) *depth -= 1;
    }
    DialogHandlerScope(const DialogHandlerScope&) = delete;
    DialogHandlerScope& operator=(const DialogHandlerScope&) = delete;

private:
    App& app_;
};

// Alt with a label's letter: the focus moves to its control (a text box with its whole text
// selected), and the system character that follows is taken out of the queue so that nothing beeps.
struct DialogAccessKey {
    WPARAM letter;
    HWND target;
    bool text_box;
};
std::optional<LRESULT> take_access_key(HWND control, WPARAM key, std::initializer_list<DialogAccessKey> keys);

// The shape of a dialog window: a caption and a system menu, at 300, 300 on the screen, owned by
// `owner`.
gui::WindowSpec dialog_window_shape(std::string_view title, int width, int height, HWND owner);
// The main window's shape: a dialog's place and caption, but shown at once, with a minimize box
// and room for the menu bar, owned by no window.
gui::WindowSpec main_window_shape(std::string_view title, int width, int height);

// A label whose "&" marks its access key (the toolkit's labels show "&" as typed).
Result<HWND> create_access_label(HWND parent, std::string_view text, gui::Place place);

// Keeps a made control in `out`; false when the toolkit couldn't make it.
inline bool keep_control(HWND& out, Result<HWND> made) {
    if (made) out = *made;
    return made.has_value();
}

// Opens a dialog window into `slot` unless it or another dialog window is open (then nothing
// happens). `ready` comes first: false when the window has nothing to show, having said so. Then
// `build(app)` makes it, or `failed` is announced. The window kept in `closed` goes.
template <class Ready, class Build>
void open_dialog(App& app, ChildWindowSlot& slot, ChildWindowSlot& closed, Ready&& ready, Build&& build,
                 std::string_view failed) {
    if (slot.filled() || any_child_window_open(app)) return;
    if (!ready()) return;
    auto built = build(app);
    if (!built) {
        announce(app, failed);
        return;
    }
    slot.fill(*built);
    retire_dialog(app, closed.take());
    destroy_retired_dialogs(app);
}

// The same for a window that always has something to show.
template <class Build>
void open_dialog(App& app, ChildWindowSlot& slot, ChildWindowSlot& closed, Build&& build, std::string_view failed) {
    const auto always = [] { return true; };
    open_dialog(app, slot, closed, always, build, failed);
}

// The one way a dialog over the main window goes: the main window enabled, the dialog hidden, the
// main window in front with the focus on `control` (the frequency box when none is given).
void hand_back_to_main_window(App& app, HWND dialog, HWND control = nullptr);

// A dialog taken out of its slot: handed back to the main window as above, the dialog kept in
// `closed` (the one kept there before goes) until the next opening.
void close_dialog(App& app, ChildWindowSlot& closed, const std::shared_ptr<ChildWindow>& record);

}  // namespace bw
