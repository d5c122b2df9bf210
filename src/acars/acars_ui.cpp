/*
 * Connects the ACARS job to its window: opening builds the window, joins the session, settles the
 * plane logs and then starts the job. The job's notice leads through acars_window_on_event and
 * drain_acars_events to take_event, which hands messages on to the logs, the session and the list.
 * The list box and items.row_map have to agree, because the commands find their message by row;
 * refill_acars_list replaces both. The status line is made from the item count, listening and
 * followed, so a change to one of them needs update_acars_status afterwards.
 */
#include "src/acars/acars_ui.h"

#include <shellapi.h>

#include <filesystem>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sky/planelog.h"
#include "src/sky/talking_ui.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind& acars_kind = decoder_row(DecoderWindow::Acars);

void start_acars_job(App& app, AcarsWindow& window) {
    AcarsJobBody body = listener_stand_in<AcarsJobBody>(DecoderWindow::Acars);
    if (body)
        window.job.start(std::move(body), window.notice.sender());
    else
        window.job = start_acars(window.notice.sender());
    window.listening = std::string(starting_word);
    gui::focus(window.list);
    AppJobDesk desk(app, Job::Acars);
    // Without news the starting word stays in the status line until an event replaces it.
    if (auto news = job_start_planned(desk, plan_job_start(app, Job::Acars))) {
        window.listening = news->status_word;
        if (news->sentence) speak_in(window, *news->sentence);
    }
    update_acars_status(window);
}

void show_news(AcarsWindow& window, const JobNews& news) {
    window.listening = news.status_word;
    update_acars_status(window);
    if (news.sentence) speak_in(window, *news.sentence);
}

// The whole batch shares one time and one refill. Messages go in one by one, so the last of the
// batch ends on top. Sentences from the logs and the session are gathered and spoken in one go,
// after the list and status are up to date.
void take_messages(AcarsWindow& window, App& app, const std::vector<AcarsMessage>& messages) {
    const ClockTexts now = clock_texts(clock().local_now());
    std::vector<std::string> sentences;
    for (const AcarsMessage& message : messages) {
        const AcarsPlainWords words = plain_words_for_message(app, message);
        if (window.plane_logs) {
            // A failed write doesn't stop the message: its sentence joins the others, and the
            // session and the list still get the message.
            window.plane_logs->write_acars(message, words.words, now);
            if (auto failed = window.plane_logs->take_sentence()) sentences.push_back(std::move(*failed));
        }
        if (auto sentence = sky_session_note_acars(app, message, words)) sentences.push_back(std::move(*sentence));
        insert_acars_item(window.items, AcarsListItem{now.time, message, words.words});
    }
    refill_acars_list(window, app);
    update_acars_status(window);
    refresh_talking_list(app);
    if (!sentences.empty()) speak_in(window, join_texts(sentences, ". "));
}

// The branch is chosen at compile time by the event's type; a type without a branch here passes
// without effect.
void take_event(AcarsWindow& window, App& app, AcarsEvent& event) {
    AppJobDesk desk(app, Job::Acars);
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, acars::Opened>) {
                JobNews news = job_opened(desk, acars_listening_text());
                window.listening = news.status_word;
                if (news.sentence) speak_in(window, *news.sentence);
                update_acars_status(window);
            } else if constexpr (std::is_same_v<E, acars::NoRadio>) {
                show_news(window, job_no_radio(desk));
            } else if constexpr (std::is_same_v<E, acars::Messages>) {
                take_messages(window, app, e.messages);
            } else if constexpr (std::is_same_v<E, acars::Say>) {
                speak_in(window, e.text);
            } else if constexpr (std::is_same_v<E, acars::Unplugged>) {
                show_news(window, job_unplugged(e));
            }
        },
        event);
}

// The window's own keys, beside those every job window has.
bool acars_key(const std::weak_ptr<AcarsWindow>& weak, HWND control, WPARAM key, bool ctrl, bool shift) {
    // Both locks last for the whole call, so w and app stay valid even if a command closes the
    // window.
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return false;
    AcarsWindow& w = *window;
    // Enter counts in the message list alone, whatever Ctrl and Shift are doing.
    if (key == VK_RETURN && control == w.list) {
        show_acars_details(w);
        return true;
    }
    // Virtual key codes of letters are their capitals, so 'F' matches with or without Shift; the
    // shift flag alone tells the two apart.
    if (ctrl && !shift && key == 'F') {
        follow_acars_plane(w, *app);
        return true;
    }
    if (ctrl && shift && key == 'K') {
        open_talking_planes_window(app);
        return true;
    }
    if (ctrl && shift && key == 'L') {
        acars_open_logs_folder(w);
        return true;
    }
    if (ctrl && !shift && key == 'R') {
        show_session_report(*app);
        return true;
    }
    if (!ctrl && !shift && key == VK_F8) {
        close_planes_and_acars(app);
        return true;
    }
    return false;
}

void acars_window_on_event(const std::weak_ptr<AcarsWindow>& weak, const gui::Event& event) {
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return;
    AcarsWindow& w = *window;
    switch (event.kind) {
        case gui::EventKind::Notice:
            if (event.id == w.notice.id()) drain_acars_events(w, *app);
            break;
        case gui::EventKind::Click:
            // Neither the rows nor the status line depend on this setting, so it is stored without
            // a refill.
            if (event.control == w.speak_box) {
                app->settings.borrow_mut()->acars_speak_every_plane = gui::is_checked(w.speak_box);
                save_settings(*app);
            }
            if (event.control == w.pings_box) toggle_acars_pings(w, *app);
            if (event.control == w.logs_box) toggle_acars_plane_logs(w, *app);
            break;
        case gui::EventKind::Close:
            close_acars_window(*app);
            break;
        default:
            break;
    }
}

// Stops at the first control that can't be made. Each rectangle is width, height, x, y: the list
// starts at y 38 and is 170 high, so it ends at 208, and the next label starts at 216. A label
// comes just before its control so that its & letter leads there.
bool build_acars_controls(AcarsWindow& w) {
    const HWND p = w.window();
    return keep_control(w.list_label, gui::create_label(p, "&Messages, newest first:", {300, 24, 12, 12})) &&
           keep_control(w.list, gui::create_list_box(p, "Messages, newest first", {536, 170, 12, 38})) &&
           keep_control(w.details_label, gui::create_label(p, "&Details (Enter on a message):", {300, 24, 12, 216})) &&
           keep_control(w.details, gui::create_multiline_view(p, "", {536, 110, 12, 240})) &&
           keep_control(w.speak_box, gui::create_check_box(p, "&Speak every plane's messages", {236, 26, 12, 358})) &&
           keep_control(w.pings_box, gui::create_check_box(p, "Show empty &pings", {150, 26, 252, 358})) &&
           keep_control(w.logs_box, gui::create_check_box(p, "&Keep plane logs", {142, 26, 406, 358})) &&
           keep_control(w.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 398})) &&
           keep_control(w.status_box, gui::create_edit(p, "", {472, 26, 76, 396}, true)) &&
           keep_control(w.speech_label, gui::create_label(p, "", {536, 20, 12, 430}));
}

}  // namespace

std::shared_ptr<AcarsWindow> open_acars_window_record(const App& app) {
    return app.decoder_window(DecoderWindow::Acars).get_as<AcarsWindow>();
}

// ---- Opening, building and closing ----

void open_acars_window(const AppRef& app) {
    const std::shared_ptr<AcarsWindow> window = open_job_window<AcarsWindow>(
        *app, acars_kind, [&]() -> Result<std::shared_ptr<AcarsWindow>> { return build_acars_window(app); });
    if (!window) return;
    // No status update is needed here: start_acars_job writes the line with this text in it.
    if (const std::optional<PlaneIdentity> followed = app->followed_plane.get())
        window->followed = "following " + followed->name;
    start_sky_session(*app, SkySide::Acars);
    // False ends the opening here, before the log writer or the job is started.
    if (!ask_plane_logs_once(*app, acars_kind, *window, window->logs_box, acars_plane_logs_question)) return;
    // A choice not made yet counts as no. The writer has to be there before the job starts, or the
    // first messages would miss the logs.
    if (app->settings.borrow()->plane_logs.value_or(false)) start_acars_plane_logs(*window);
    start_acars_job(*app, *window);
}

// The window comes first because the controls and the notice need its handle; events are bound
// last, when everything their handler uses is in place. An early failure drops the record.
Result<std::shared_ptr<AcarsWindow>> build_acars_window(const AppRef& app) {
    auto record = std::make_shared<AcarsWindow>();
    if (const Status made = make_job_window(*record, app, acars_window_title, 560, 470); !made)
        return failure(made.error());
    if (!build_acars_controls(*record)) return failure("the ACARS window's controls couldn't be made");
    auto notice = gui::create_notice(record->window());
    if (!notice) return failure(notice.error());
    record->notice = *notice;
    const Settings settings = app->settings.get();
    gui::set_checked(record->speak_box, settings.acars_speak_every_plane);
    gui::set_checked(record->pings_box, settings.acars_pings);
    gui::set_checked(record->logs_box, settings.plane_logs.value_or(false));
    gui::focus(record->list);

    // The record owns its keys and its event binding, so a strong pointer in their callbacks would
    // form a cycle and the record would never be freed.
    const std::weak_ptr<AcarsWindow> weak = record;
    const AppWeak weak_app = app;
    auto keys = std::make_shared<JobKeys>();
    // The letters match the & letters in build_acars_controls, so change both together.
    keys->controls = {
        {record->list, 'm', ControlRole::List},          {record->details, 'd', ControlRole::TextBox},
        {record->speak_box, 's', ControlRole::CheckBox}, {record->pings_box, 'p', ControlRole::CheckBox},
        {record->logs_box, 'k', ControlRole::CheckBox},  {record->status_box, 't', ControlRole::Plain},
    };
    keys->close = [weak_app] {
        if (const AppRef a = weak_app.lock()) close_acars_window(*a);
    };
    keys->manual = [weak_app] {
        if (const AppRef a = weak_app.lock()) shell_open(*a);
    };
    keys->key_down = [weak](HWND control, WPARAM key, bool ctrl, bool shift) {
        return acars_key(weak, control, key, ctrl, shift);
    };
    record->keys = keys;
    bind_job_keys(*record, keys, record->list);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) { acars_window_on_event(weak, e); }))
        record->event_binding = std::move(*b);
    return record;
}

// Dropping the writer ends the logging, and the session is told that its ACARS source is gone. The
// record's destructor calls job.stop too, so stop has to bear a second call.
void close_acars_window(App& app) {
    close_job_window<AcarsWindow>(
        app, acars_kind,
        [&app](AcarsWindow& w) {
            w.plane_logs.reset();
            sky_session_source_closed(app, SkySide::Acars);
        },
        [](AcarsWindow& w) { return w.job.stop(Job::Acars); });
}

// ---- The notice ----

void drain_acars_events(AcarsWindow& window, App& app) {
    if (!window.job.has_events()) return;
    // The waiting events are moved to a local vector first, so the loop doesn't run over a queue
    // the job may be adding to.
    std::vector<AcarsEvent> events = window.job.take_waiting();
    for (AcarsEvent& event : events) take_event(window, app, event);
}

// Counts items, not rows: with 12 items of which 3 are hidden pings, the list has 9 rows and the
// status still says "12 messages".
void update_acars_status(AcarsWindow& window) {
    set_text_if_changed(window.status_box,
                        acars_status_text(window.items.items.size(), window.listening, window.followed));
}

void refill_acars_list(AcarsWindow& window, App& app) {
    const bool show_pings = app.settings.borrow()->acars_pings;
    // The selected row is looked up through the old row map, so the plan comes before the map is
    // replaced. If A is selected in row 0 and B has just gone on top, the old map names A as item
    // 1, and the new rows put the selection on row 1.
    AcarsRefill refill = plan_acars_refill(window.items, list_selected_row(window.list), show_pings);
    refill_list(window.list, refill.rows, refill.chosen_row);
    window.items.row_map = std::move(refill.row_map);
}

// ---- The user's commands ----

void show_acars_details(AcarsWindow& window) {
    // The same sentence answers an empty list, no selection and a row that names no item.
    const AcarsListItem* item = acars_item_at_row(window.items, list_selected_row(window.list));
    if (!item) {
        speak_in(window, acars_no_messages_text);
        return;
    }
    // The text is set before the focus moves, so the box already holds the chosen message on
    // arrival.
    gui::set_text(window.details, acars_details_text(*item));
    gui::focus(window.details);
}

void follow_acars_plane(AcarsWindow& window, App& app) {
    const AcarsListItem* item = acars_item_at_row(window.items, list_selected_row(window.list));
    if (!item) {
        speak_in(window, acars_no_messages_text);
        return;
    }
    // Either one is enough: a blank tail with flight "XY12" goes on, while two blank fields stop
    // here.
    if (trim_white_space(item->message.tail).empty() && trim_white_space(item->message.flight).empty()) {
        speak_in(window, acars_no_plane_text);
        return;
    }
    // Copied because item points into window.items, where an insertion or a trim would leave it
    // dangling.
    const AcarsMessage message = item->message;
    follow_message_plane(app, message);
}

void acars_open_logs_folder(AcarsWindow& window) {
    const std::filesystem::path folder = plane_logs_folder();
    std::error_code ignored;
    // The folder may not exist before the first log. With an error code the call doesn't throw,
    // and opening is tried whether or not it worked.
    std::filesystem::create_directories(folder, ignored);
    const std::wstring path = gui::wide(path_to_utf8(folder));
    ShellExecuteW(window.window(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void start_acars_plane_logs(AcarsWindow& window) {
    // An open writer is kept, so a repeated call is harmless. Without an open_plane_logs function
    // plane_logs stays null, and take_messages skips the logging.
    if (window.plane_logs) return;
    if (const auto& open = sky_files().open_plane_logs) window.plane_logs = open(plane_logs_folder());
}

void toggle_acars_pings(AcarsWindow& window, App& app) {
    // Stored first, because refill_acars_list reads the setting and not the box. The borrow ends
    // with this statement, before save_settings runs.
    app.settings.borrow_mut()->acars_pings = gui::is_checked(window.pings_box);
    save_settings(app);
    refill_acars_list(window, app);
}

void toggle_acars_plane_logs(AcarsWindow& window, App& app) {
    const bool keep = gui::is_checked(window.logs_box);
    // Storing either answer also ends the "not chosen yet" state of this optional setting.
    app.settings.borrow_mut()->plane_logs = keep;
    save_settings(app);
    if (keep)
        start_acars_plane_logs(window);
    else
        window.plane_logs.reset();
}

void acars_following_changed(App& app) {
    const auto window = open_acars_window_record(app);
    // A closed window needs nothing: open_acars_window reads the followed plane itself.
    if (!window) return;
    const std::optional<PlaneIdentity> followed = app.followed_plane.get();
    window->followed = followed ? std::optional<std::string>("following " + followed->name) : std::nullopt;
    update_acars_status(*window);
}

std::optional<TrayActivity> acars_decoder_summary(App& app, HWND return_window) {
    const auto window = open_acars_window_record(app);
    // The ACARS window must be open even when the Talking planes list is the one to return to,
    // since the summary is made from its items.
    if (!window || !return_window) return std::nullopt;
    const bool from_acars = return_window == window->window();
    const bool from_talking = talking_list_speaks_for_acars(app, return_window);
    if (!from_acars && !from_talking) return std::nullopt;
    const AcarsTraySummary summary = acars_tray_summary(window->items);
    return TrayActivity{tray::Acars{summary.messages, summary.newest_sender}};
}

}  // namespace bw
