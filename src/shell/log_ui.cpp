/*
 * Asks for and logs a note on the tuned station, and shows the log in a dialog that disables the
 * main window. open_listening_log hands open_dialog a check that loads the text and a builder that
 * makes the window from it. The builder's record owns the window and the bindings that route
 * Escape, the Close button and the window's own close to close_listening_log. A closed record
 * moves to closed_listening_log_window instead of being destroyed at once, because closing can
 * start inside the dialog's own message handlers.
 */
#include "src/shell/log_ui.h"

#include "src/ham/aprs.h"
#include "src/presets/scan_ui.h"
#include "src/shell/listening_log.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/name_window.h"
#include "src/shell/status.h"

namespace bw {
namespace {

constexpr const char* log_window_title = "Brindlewick's SDR - Listening log";

// An answer replaces the box's own processing of the message; none leaves the message to the box.
std::optional<LRESULT> text_box_keys(const AppWeak& weak, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETDLGCODE: {
            const auto* asked = reinterpret_cast<const MSG*>(lp);
            // 0x8D is 0x89 with the want-all-keys bit 0x04 added, so Escape comes to this box
            // instead of going to the dialog manager. lp is null when Windows asks about no
            // particular message.
            if (asked && asked->message == WM_KEYDOWN && asked->wParam == VK_ESCAPE) return 0x8D;
            return 0x89;  // arrows, selection and characters
        }
        case WM_KEYDOWN:
            // The key-down is only swallowed; the window closes on the character that follows, so
            // one press closes it once.
            if (wp == VK_ESCAPE) return 0;
            return std::nullopt;
        case WM_CHAR:
            // VK_ESCAPE is 0x1B, which is also the character code of Escape, so the constant
            // serves for both messages.
            if (wp == VK_ESCAPE) {
                if (const AppRef app = weak.lock()) close_listening_log(*app);
                return 0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

// A destructor's body runs before the members are destroyed, so the bindings come off while the
// record still holds its window.
ListeningLogWindow::~ListeningLogWindow() {
    event_binding.reset();
    focus_binding.reset();
    escape_binding.reset();
    key_binding.reset();
}

std::string listening_log_note_prompt(const App& app) {
    return "Note for the listening log, " + tuned_short_text(app.frequency.get(), app.band.get()) +
           " (Enter alone logs it with no note):";
}

void ask_listening_log_note(const AppRef& app) {
    // A moving range scan has no station to note yet; it says so.
    if (scan_not_stopped_yet(*app)) return;
    open_name_window(app, ListeningLogNote{});
}

void log_listening_note(App& app, std::string_view note) {
    // Reads the frequency, band and station when the note is saved, not when the prompt was made,
    // so the entry describes what is tuned at that moment.
    const std::string sentence = save_listening_log_note(
        listening_log_path(), time_and_date_text(), app.frequency.get(), app.band.get(), app.station_name.get(), note);
    announce(app, sentence);
}

Result<std::shared_ptr<ListeningLogWindow>> build_listening_log_window(const AppRef& app, std::string_view text) {
    auto record = std::make_shared<ListeningLogWindow>();
    auto window = gui::create_window(dialog_window_shape(log_window_title, 560, 360, app->main_window.handle()));
    if (!window) return failure(window.error());
    // From here the record owns the window, so a failure return further down drops both together.
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    auto label = gui::create_label(w, "Your listening log, newest first:", {530, 24, 12, 12});
    if (!label) return failure(label.error());
    record->label = *label;
    // Long entries stay on their line and scroll sideways.
    auto box = gui::create_unwrapped_view(w, text, {530, 260, 12, 40});
    if (!box) return failure(box.error());
    record->text_box = *box;
    SendMessageW(record->text_box, EM_SETREADONLY, TRUE, 0);
    auto close = gui::create_button(w, "Close", {96, 30, 446, 312}, false);
    if (!close) return failure(close.error());
    record->close_button = *close;

    gui::focus(record->text_box);
    // Comes after the last failure return, so a dialog that can't be built doesn't leave the main
    // window disabled.
    gui::enable(app->main_window.handle(), false);

    // The app holds the record and the record holds these callbacks; a strong reference in them
    // would close a circle and keep all of it alive.
    const AppWeak weak = app;
    if (auto b = gui::bind_raw(record->text_box, control_keys_id, [weak](HWND, UINT msg, WPARAM wp, LPARAM lp) {
            return text_box_keys(weak, msg, wp, lp);
        }))
        record->key_binding = std::move(*b);
    record->escape_binding = bind_escape_close<App>(w, weak, [](App& a) { close_listening_log(a); });
    record->focus_binding = bind_keep_focus(w, record->text_box);
    // The callback gets a copy of the handle rather than the record, which would otherwise own a
    // binding that owns the record.
    const HWND close_button = record->close_button;
    if (auto b = gui::bind_events(w, [weak, close_button](const gui::Event& e) {
            const AppRef a = weak.lock();
            if (!a) return;
            if (e.kind == gui::EventKind::Close || (e.kind == gui::EventKind::Click && e.control == close_button))
                close_listening_log(*a);
        }))
        record->event_binding = std::move(*b);
    return record;
}

void open_listening_log(const AppRef& app) {
    std::optional<std::string> text;
    // Fills text, which the builder below dereferences, so this check has to succeed before the
    // builder runs.
    const auto has_entries = [&] {
        text = listening_log_window_text(listening_log_path());
        if (text) return true;
        announce(*app, listening_log_empty_text);
        return false;
    };
    const auto build = [&](App&) { return build_listening_log_window(app, *text); };
    open_dialog(*app, app->listening_log_window, app->closed_listening_log_window, has_entries, build,
                listening_log_open_failed_text);
}

void close_listening_log(App& app) {
    // Taking the record empties the slot, so a second close request finds nothing and returns.
    const std::shared_ptr<ChildWindow> record = app.listening_log_window.take();
    if (!record) return;
    hand_back_to_main_window(app, record->window());
    // The older kept window goes now; this one stays hidden until the next open or close.
    const std::shared_ptr<ChildWindow> older = app.closed_listening_log_window.take();
    // The handler that asked for this close may still be running in one of the record's bindings,
    // so the record must outlive this call. Taking the older one out first frees the slot for it.
    app.closed_listening_log_window.fill(record);
    retire_dialog(app, older);
    destroy_retired_dialogs(app);
}

}  // namespace bw
