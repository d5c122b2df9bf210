/*
 * Runs the Talkgroups window and the commands that ignore a talkgroup or tell who is talking.
 * Opening fills a list with one row per talkgroup and disables the main window; Space toggles a
 * row, and closing checks and stores the stay time. Both ways of ignoring a talkgroup change
 * app.talkgroup_choices first and then call apply_talkgroup_choices, which passes the list to the
 * status, the radio and the file. Borrows of the shared state are kept short, ending before calls
 * that may need the same state.
 */
#include "src/listening/talkgroups_ui.h"

#include <algorithm>
#include <string>

#include "src/base/text.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/message_boxes.h"
#include "src/shell/main/status_line.h"
#include "src/shell/radio_events.h"
#include "src/shell/speak.h"

namespace bw {

namespace {

std::string stay_sentence(std::uint32_t seconds) {
    if (seconds == 0) return "Saved: any checked talkgroup can be followed as soon as a call ends";
    if (seconds == 1) return "Saved: stay with a talkgroup 1 second";
    return "Saved: stay with a talkgroup " + std::to_string(seconds) + " seconds";
}

// An empty result leaves the message to the control's usual handling. The Close button passes
// through here too, but only for the access keys.
std::optional<LRESULT> talkgroups_keys(TalkgroupsWindow& record, HWND control, UINT msg, WPARAM wp, LPARAM lp) {
    const bool in_list = control == record.list;
    const bool in_box = control == record.stay_box;
    if (msg == WM_SYSKEYDOWN)
        return take_access_key(control, wp, {{'S', record.stay_box, false}, {'T', record.list, false}});
    if (!in_list && !in_box) return std::nullopt;
    App& app = *record.app;
    switch (msg) {
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
            if (in_box) code |= DLGC_HASSETSEL;
            // Enter and Escape are claimed only when the dialog code asks about them, so Tab still
            // moves between the controls.
            if (gui::asks_about_enter_or_escape(lp)) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                DialogHandlerScope scope(app);
                close_talkgroups_window(app);
                return 0;
            }
            if (wp == VK_SPACE && in_list) {
                DialogHandlerScope scope(app);
                toggle_talkgroup_row(app, record);
                return 0;
            }
            return std::nullopt;
        case WM_CHAR:
            // A key press is followed by its WM_CHAR. Enter was handled at WM_KEYDOWN, so its
            // character is swallowed here, as is the list's Space below, which would otherwise
            // reach the list as typing.
            if (wp == '\r') return 0;
            if (wp == 0x1B) {
                DialogHandlerScope scope(app);
                close_talkgroups_window(app);
                return 0;
            }
            if (wp == ' ' && in_list) return 0;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The main window's talkgroup status stops waiting for a talkgroup that is ignored now.
void stop_waiting_for_ignored(App& app, const std::vector<std::uint16_t>& ignored) {
    {
        // The block ends this mutable borrow before refresh_status runs.
        auto fields = app.event_fields.borrow_mut();
        const P25CallState& state = fields->p25_call_state;
        if (state.kind != P25CallState::Kind::Waiting ||
            std::find(ignored.begin(), ignored.end(), state.talkgroup) == ignored.end())
            return;
        fields->p25_call_state = P25CallState{};
    }
    const HWND focus = GetFocus();
    // With the focus in the status box, or on no window of this thread, the text isn't refreshed
    // now; deferred_status notes that it is still due.
    if (focus == nullptr || focus == app.status_box) {
        app.deferred_status.set(true);
        return;
    }
    refresh_status(app);
}

}  // namespace

void open_talkgroups_window(App& app) {
    open_dialog(app, app.talkgroups_window, app.closed_talkgroups_window, build_talkgroups_window,
                talkgroups_window_failed);
}

Result<std::shared_ptr<TalkgroupsWindow>> build_talkgroups_window(App& app) {
    auto record = std::make_shared<TalkgroupsWindow>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    auto window = gui::create_window(dialog_window_shape(talkgroups_window_title, 460, 400, main));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    auto list_label =
        create_access_label(w, "&Talkgroups (Space checks or unchecks; checked ones are followed):", {430, 24, 12, 12});
    auto list = gui::create_list_box(w, "Talkgroups", {430, 220, 12, 40});
    auto stay_label = create_access_label(
        w, "&Stay with a talkgroup after it goes quiet, in seconds (0 = don't wait):", {430, 24, 12, 270});
    auto stay_box =
        gui::create_edit(w, std::to_string(app.radio_shared->talkgroup_stay_seconds.load()), {80, 26, 12, 296}, false);
    auto close = gui::create_button(w, "Close", {96, 30, 346, 330}, false);
    auto speech = gui::create_label(w, "", {430, 24, 12, 366});
    // Checked together, before the handles are stored or the main window is disabled, so a failed
    // control leaves the main window usable.
    for (const Result<HWND>* made : {&list_label, &list, &stay_label, &stay_box, &close, &speech})
        if (!*made) return failure(made->error());
    record->list_label = *list_label;
    record->list = *list;
    record->stay_label = *stay_label;
    record->stay_box = *stay_box;
    record->close_button = *close;
    record->speech_label = *speech;

    {
        // List items are added in the order of record->rows, so a selected index finds its
        // talkgroup there. Sorting or removing in one of them alone would make Space toggle the
        // wrong talkgroup.
        const auto names = app.talkgroup_names.borrow();
        const auto choices = app.talkgroup_choices.borrow();
        record->rows = talkgroup_rows(*choices, *names);
        for (std::uint16_t t : record->rows) gui::list_add(record->list, talkgroup_row_text(*names, *choices, t));
    }
    // With no rows there is nothing to select in the list, so the stay box gets the focus and its
    // text is selected for typing over.
    const HWND first = record->rows.empty() ? record->stay_box : record->list;
    if (!record->rows.empty()) {
        gui::list_select(record->list, 0);
        gui::focus(record->list);
    } else {
        gui::focus(record->stay_box);
        gui::select_all(record->stay_box);
    }
    register_speech_label(w, record->speech_label);
    gui::enable(main, false);

    // The record owns the bindings and the bindings own these handlers; a shared pointer in them
    // would form a cycle that keeps the record alive for good.
    const std::weak_ptr<TalkgroupsWindow> weak = record;
    const auto keys = [weak](HWND h, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        const auto r = weak.lock();
        if (!r) return std::nullopt;
        // r keeps the record alive until the handler returns, even when the key closes the window
        // and the app drops its own reference.
        return talkgroups_keys(*r, h, m, wp, lp);
    };
    for (const HWND control : {record->list, record->stay_box, record->close_button})
        if (auto b = gui::bind_raw(control, control_keys_id, keys)) record->key_bindings.push_back(std::move(*b));
    record->escape_binding = bind_escape_close<TalkgroupsWindow>(record->window(), weak, [](TalkgroupsWindow& r) {
        DialogHandlerScope scope(*r.app);
        close_talkgroups_window(*r.app);
    });
    record->focus_binding = bind_keep_focus(record->window(), first);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) {
            const auto r = weak.lock();
            if (!r) return;
            const bool close_clicked = e.kind == gui::EventKind::Click && e.control == r->close_button;
            if (!close_clicked && e.kind != gui::EventKind::Close) return;
            DialogHandlerScope scope(*r->app);
            close_talkgroups_window(*r->app);
        }))
        record->event_binding = std::move(*b);
    return record;
}

// A row is -1 when nothing is selected, hence the test before the cast to an unsigned index.
void toggle_talkgroup_row(App& app, TalkgroupsWindow& window) {
    const int row = gui::list_selection(window.list);
    if (row < 0 || static_cast<std::size_t>(row) >= window.rows.size()) return;
    const std::uint16_t talkgroup = window.rows[static_cast<std::size_t>(row)];
    // The mutable borrow lasts for this statement only, since apply_talkgroup_choices borrows the
    // same choices again.
    const bool followed = toggle_talkgroup_ignored(*app.talkgroup_choices.borrow_mut(), talkgroup);
    apply_talkgroup_choices(app);
    std::string text;
    {
        const auto names = app.talkgroup_names.borrow();
        text = talkgroup_row_text(*names, *app.talkgroup_choices.borrow(), talkgroup);
    }
    gui::list_replace(window.list, static_cast<std::size_t>(row), text);
    // Selected again after the replacement, so that the next Space acts on the same row.
    gui::list_select(window.list, row);
    speak(window.speech_label, followed ? "checked" : "not checked");
}

// A stay time that doesn't read, or is above longest_talkgroup_stay, keeps the window open with
// nothing stored. Row toggles aren't undone by that: they were applied as they were made. Calling
// this with no window open does nothing.
void close_talkgroups_window(App& app) {
    const auto record = app.talkgroups_window.get_as<TalkgroupsWindow>();
    if (!record) return;
    const auto stay = parse_plain_whole(gui::get_text(record->stay_box), longest_talkgroup_stay);
    if (!stay) {
        counted_message_box(
            app, record->window(),
            "Type how many seconds to stay with a talkgroup, from 0 to " + std::to_string(longest_talkgroup_stay) + ".",
            main_window_title, MB_OK | MB_ICONERROR);
        // Messages are handled while the box is up, so the window may be gone by the time it
        // returns.
        if (IsWindow(record->stay_box)) gui::focus(record->stay_box);
        return;
    }
    const auto seconds = static_cast<std::uint32_t>(*stay);
    // exchange stores the new value and gives the old one in one step; the old one decides whether
    // a change is announced at the end.
    const std::uint32_t old = app.radio_shared->talkgroup_stay_seconds.exchange(seconds);
    save_settings(app);
    (void)app.talkgroups_window.take();
    // Done while the record still has its window, whose handle is the key for the label.
    unregister_speech_label(record->window());
    close_dialog(app, app.closed_talkgroups_window, record);
    if (seconds != old) announce(app, stay_sentence(seconds));
}

// Called after each change to the choices. ignored is a copy, so no borrow is held while the
// status is updated.
void apply_talkgroup_choices(App& app) {
    const std::vector<std::uint16_t> ignored = ignored_talkgroups(*app.talkgroup_choices.borrow());
    stop_waiting_for_ignored(app, ignored);
    app.radio_shared->ignored_talkgroups.set(ignored);
    // A failed save is announced but nothing is rolled back: the choice holds in memory and for
    // the radio.
    const Status saved = save_talkgroup_choices(talkgroup_choices_path(), *app.talkgroup_choices.borrow());
    if (!saved) announce(app, talkgroup_choices_not_saved);
}

void toggle_ignore_playing_talkgroup(App& app) {
    const std::optional<std::uint16_t> talkgroup = talkgroup_to_toggle(*app.event_fields.borrow());
    if (!talkgroup) {
        announce(app, "No talkgroup has played yet");
        return;
    }
    // followed is the state after the toggle, so pressing the key twice on the same talkgroup
    // restores it.
    const bool followed = toggle_talkgroup_ignored(*app.talkgroup_choices.borrow_mut(), *talkgroup);
    apply_talkgroup_choices(app);
    const std::string name = talkgroup_name(*app.talkgroup_names.borrow(), *talkgroup);
    announce(app, followed ? name + " is followed again" : name + " is ignored now. Ctrl+I again follows it.");
}

void speak_whos_talking(App& app) {
    std::string text;
    {
        // The text is finished inside this block, so the borrows are released before announce
        // runs.
        const auto names = app.talkgroup_names.borrow();
        text = whos_talking_text(*app.event_fields.borrow(), *names, clock().steady_now());
    }
    announce(app, text);
}

}  // namespace bw
