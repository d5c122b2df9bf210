/*
 * Runs the two weather dialogs, the heard list and the alert checklist. Each build function makes
 * the window and its controls, fills the list, disables the main window and only then binds
 * handlers, which hold the record weakly. The key handlers return a result for messages they deal
 * with and nullopt for the rest. Ticks change the record's working copy alone; closing writes it
 * to the settings. Both close functions take the record out of its slot before doing anything
 * else.
 */
#include "src/weather/alerts_ui.h"

#include "src/base/clock.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/speak.h"
#include "src/weather/same/alert_names.h"

namespace bw {
namespace {

// The entries, or the one row that says there are none.
void fill_rows(HWND list, const std::vector<std::string>& entries) {
    gui::list_clear(list);
    // This row isn't an entry. It goes away with the first alert, because the list is cleared and
    // filled again from the entries.
    if (entries.empty()) gui::list_add(list, no_alerts_heard_text);
    for (const std::string& entry : entries) gui::list_add(list, entry);
}

std::optional<LRESULT> list_keys(AlertsHeardWindow& record, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETDLGCODE:
            // Enter and Escape come to the list instead of the dialog manager.
            if (gui::asks_about_enter_or_escape(lp))
                return static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS);
            return std::nullopt;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                // Each handler here that closes a dialog opens this scope first, since the window
                // being closed is the one whose message is still being handled.
                DialogHandlerScope scope(*record.app);
                close_alerts_heard(*record.app);
                return 0;
            }
            return std::nullopt;
        case WM_CHAR:
            // Windows sends the character of the Enter key as a message of its own. It is consumed
            // so the list box doesn't take it as typed text.
            if (wp == '\r') return 0;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void speak_in(const AlertChecklistWindow& record, std::string_view sentence) {
    speak(record.speech_label, sentence);
}

// Rebuilds all row texts from the working copy. The callers select a row again afterwards.
void refill_checklist(const AlertChecklistWindow& record) {
    gui::list_set_rows(record.list, checklist_row_texts(record.rows, record.checks.checked));
}

void toggle_checklist_row(AlertChecklistWindow& record) {
    const int selected = gui::list_selection(record.list);
    const auto toggled = toggle_alert_check(record.checks, record.rows, selected);
    if (!toggled) return;
    // The cast is sound because a toggled result exists only when an alert row was selected, so
    // the index isn't negative here.
    gui::list_replace(record.list, static_cast<std::size_t>(selected), toggled->row_text);
    // Selected again so the user stays on the row, whatever the replacement did to the selection.
    gui::list_select(record.list, selected);
    speak_in(record, toggled->spoken);
}

// With no further group in that direction the selection stays where it is and only the sentence is
// spoken.
void jump_checklist(const AlertChecklistWindow& record, bool forwards) {
    const auto row = jump_to_group(record.rows, gui::list_selection(record.list), forwards);
    if (!row) {
        speak_in(record, no_more_groups_text);
        return;
    }
    gui::list_select(record.list, static_cast<int>(*row));
}

void put_back_checks(AlertChecklistWindow& record) {
    // Read before the refill, which replaces the rows. With nothing selected (a negative index)
    // row 0 is chosen below.
    const int selected = gui::list_selection(record.list);
    const std::string sentence = put_back_starting_checks(record.checks);
    refill_checklist(record);
    gui::list_select(record.list, selected < 0 ? 0 : selected);
    // The button had the focus when it was clicked; the list gets it back so Space and the paging
    // keys work at once.
    gui::focus(record.list);
    speak_in(record, sentence);
}

std::optional<LRESULT> checklist_keys(AlertChecklistWindow& record, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETDLGCODE:
            if (gui::asks_about_enter_or_escape(lp))
                return static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS);
            return std::nullopt;
        case WM_KEYDOWN:
            switch (wp) {
                case VK_SPACE:
                    toggle_checklist_row(record);
                    return 0;
                case VK_PRIOR:
                case VK_NEXT:
                    // Page Down jumps forwards and Page Up backwards. Returning 0 keeps the list
                    // box from also moving by a page.
                    jump_checklist(record, wp == VK_NEXT);
                    return 0;
                case VK_RETURN:
                case VK_ESCAPE: {
                    DialogHandlerScope scope(*record.app);
                    close_alert_checklist(*record.app);
                    return 0;
                }
                default:
                    return std::nullopt;
            }
        case WM_CHAR:
            // Space and Enter were dealt with at key down. Their characters are dropped so the
            // list box doesn't search for a row by them.
            if (wp == '\r' || wp == ' ') return 0;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Returns a copy, so the borrow of the settings ends with the call. A stored list that is empty
// still counts as stored: a user who unchecked everything doesn't get the starting checks back.
std::vector<std::string> current_alert_checks(const App& app) {
    const auto settings = app.settings.borrow();
    if (settings->alert_checklist) return *settings->alert_checklist;
    return default_alert_checks();
}

void add_alert_heard(App& app, std::string_view alert, std::string_view source, HeardStatus status) {
    std::vector<std::string> entries;
    {
        auto heard = app.alerts_heard.borrow_mut();
        add_alert_heard_entry(*heard, alert_heard_entry(alert, source, status, clock().local_now()));
        // Copied so that the mutable borrow ends with this block. The list calls below send window
        // messages, which can run other handlers while they work.
        entries = *heard;
    }
    const auto record = app.alerts_heard_window.get_as<AlertsHeardWindow>();
    if (!record) return;
    // Must be read before fill_rows clears the list. When the first alert arrives, the placeholder
    // is row 0 and entries.size() is 1, so row 0 is selected again; later, row 2 becomes row 3 and
    // the user stays on the same alert.
    const int selected = gui::list_selection(record->list);
    fill_rows(record->list, entries);
    gui::list_select(record->list, static_cast<int>(row_after_new_entry(selected, entries.size())));
}

void open_alerts_heard(const AppRef& app) {
    if (app) open_alerts_heard(*app);
}

void open_alerts_heard(App& app) {
    open_dialog(app, app.alerts_heard_window, app.closed_alerts_heard_window, build_alerts_heard_window,
                alerts_heard_failed);
}

Result<std::shared_ptr<AlertsHeardWindow>> build_alerts_heard_window(App& app) {
    auto record = std::make_shared<AlertsHeardWindow>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    auto window = gui::create_window(dialog_window_shape(alerts_heard_window_title, 560, 380, main));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    auto label =
        gui::create_label(w, "Weather alerts heard since the program opened, newest first:", {530, 24, 12, 12});
    if (!label) return failure(label.error());
    record->label = *label;
    auto list = gui::create_list_box(w, "Weather alerts heard", {530, 250, 12, 40});
    if (!list) return failure(list.error());
    record->list = *list;
    auto close = gui::create_button(w, "Close", {96, 30, 446, 300}, false);
    if (!close) return failure(close.error());
    record->close_button = *close;
    auto speech = gui::create_label(w, "", {530, 24, 12, 340});
    if (!speech) return failure(speech.error());
    record->speech_label = *speech;

    fill_rows(record->list, app.alerts_heard.get());
    // Row 0 exists even with no entries, because fill_rows then adds the placeholder.
    gui::list_select(record->list, 0);
    gui::focus(record->list);
    register_speech_label(w, record->speech_label);
    // Disabled only once all the controls exist, so an early return with a failure leaves the main
    // window usable.
    gui::enable(main, false);

    // The bindings are stored in the record itself. A shared pointer captured in them would keep
    // the record alive for good.
    const std::weak_ptr<AlertsHeardWindow> weak = record;
    record->escape_binding = bind_escape_close<AlertsHeardWindow>(w, weak, [](AlertsHeardWindow& r) {
        DialogHandlerScope scope(*r.app);
        close_alerts_heard(*r.app);
    });
    record->focus_binding = bind_keep_focus(w, record->list);
    record->list_binding = bind_owner_raw(record->list, control_keys_id, weak, list_keys);
    if (auto b = gui::bind_events(w, [weak](const gui::Event& e) {
            const auto r = weak.lock();
            if (!r) return;
            const bool close_clicked = e.kind == gui::EventKind::Click && e.control == r->close_button;
            if (!close_clicked && e.kind != gui::EventKind::Close) return;
            DialogHandlerScope scope(*r->app);
            close_alerts_heard(*r->app);
        }))
        record->event_binding = std::move(*b);
    return record;
}

void close_alerts_heard(App& app) {
    // Taken out first, so a second close request arriving during the steps below finds no record
    // and returns.
    const auto record = std::dynamic_pointer_cast<AlertsHeardWindow>(app.alerts_heard_window.take());
    if (!record) return;
    unregister_speech_label(record->window());
    hand_back_to_main_window(app, record->window());
    // Kept hidden until the next opening: this may run inside the window's own handler.
    retire_dialog(app, app.closed_alerts_heard_window.take());
    // The slot was emptied just above, so it holds only the window closed last; the one closed
    // before it went to retire_dialog.
    app.closed_alerts_heard_window.fill(record);
    destroy_retired_dialogs(app);
}

namespace {

void on_alert_checklist_event(const std::weak_ptr<AlertChecklistWindow>& weak, const gui::Event& e) {
    // The locked pointer keeps the record alive until this handler ends, even while the close
    // takes it out of its slot.
    const auto r = weak.lock();
    if (!r) return;
    if (e.kind == gui::EventKind::Click && e.control == r->put_back_button) {
        // Putting back the checks leaves the window open, so this returns before the tests for
        // closing.
        put_back_checks(*r);
        return;
    }
    const bool close_clicked = e.kind == gui::EventKind::Click && e.control == r->close_button;
    if (!close_clicked && e.kind != gui::EventKind::Close) return;
    DialogHandlerScope scope(*r->app);
    close_alert_checklist(*r->app);
}

}  // namespace

void open_alert_checklist(const AppRef& app) {
    if (app) open_alert_checklist(*app);
}

void open_alert_checklist(App& app) {
    open_dialog(app, app.alert_checklist_window, app.closed_alert_checklist_window, build_alert_checklist_window,
                alert_checklist_failed);
}

Result<std::shared_ptr<AlertChecklistWindow>> build_alert_checklist_window(App& app) {
    auto record = std::make_shared<AlertChecklistWindow>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    auto window = gui::create_window(dialog_window_shape(alert_checklist_title, 500, 420, main));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    // The chain stops at the first control that can't be made, and each such failure gives the one
    // message below.
    const bool built =
        keep_control(
            record->label,
            gui::create_label(w, "Alerts that speak and wake you (Space checks or unchecks):", {470, 24, 12, 12})) &&
        keep_control(record->list, gui::create_list_box(w, "Alerts that speak and wake you", {470, 290, 12, 40})) &&
        keep_control(record->put_back_button,
                     gui::create_button(w, "&Put back the starting checks", {250, 30, 12, 340}, false)) &&
        keep_control(record->close_button, gui::create_button(w, "Close", {96, 30, 386, 340}, false)) &&
        keep_control(record->speech_label, gui::create_label(w, "", {470, 24, 12, 380}));
    if (!built) return failure("a control of the alert checklist couldn't be made");

    // Rows and checks must both be set before the refill, which makes its texts from them. List
    // rows and record->rows share the same order, so a selected index can be used on either.
    record->rows = checklist_rows();
    record->checks.checked = current_alert_checks(app);
    refill_checklist(*record);
    gui::list_select(record->list, 0);
    gui::focus(record->list);
    register_speech_label(w, record->speech_label);
    gui::enable(main, false);

    const std::weak_ptr<AlertChecklistWindow> weak = record;
    record->escape_binding = bind_escape_close<AlertChecklistWindow>(w, weak, [](AlertChecklistWindow& r) {
        DialogHandlerScope scope(*r.app);
        close_alert_checklist(*r.app);
    });
    record->focus_binding = bind_keep_focus(w, record->list);
    record->list_binding = bind_owner_raw(record->list, control_keys_id, weak, checklist_keys);
    if (auto b = gui::bind_events(w, [weak](const gui::Event& e) { on_alert_checklist_event(weak, e); }))
        record->event_binding = std::move(*b);
    return record;
}

void close_alert_checklist(App& app) {
    const auto record = std::dynamic_pointer_cast<AlertChecklistWindow>(app.alert_checklist_window.take());
    if (!record) return;
    // Counted from the working copy, so the closing sentence is right whether or not anything
    // changed.
    const std::size_t count = record->checks.checked.size();
    // The flag tells that something was touched, not that the result differs: checking a row and
    // unchecking it again still saves.
    if (record->checks.changed) {
        // The mutable borrow is a temporary that ends with this statement, before save_settings
        // runs.
        app.settings.borrow_mut()->alert_checklist = checklist_to_store(record->checks);
        save_settings(app);
    }
    unregister_speech_label(record->window());
    close_dialog(app, app.closed_alert_checklist_window, record);
    destroy_retired_dialogs(app);
    // Said last and through the app, since the dialog's own speech label is already unregistered.
    announce(app, alerts_checked_text(count));
}

}  // namespace bw
