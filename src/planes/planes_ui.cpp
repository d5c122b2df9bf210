/*
 * Runs the planes window: it feeds the listener's events into a plane table and turns that table
 * into list rows, log entries, spoken sentences and session news. The listener wakes the window
 * through its notice; planes_timer_tick then applies the waiting events at once, and does the
 * heavier refresh when enough seconds have passed. Opening goes in order from the window to the
 * log question, the stored home and start_planes_job, which makes the table around that home.
 * Without a home the Where you are dialog comes first, and its answer starts the job. Handlers
 * hold weak pointers, so a late call after closing does nothing.
 */
#include "src/planes/planes_ui.h"

#include <shellapi.h>

#include <chrono>
#include <utility>
#include <variant>

#include "src/base/unicode.h"
#include "src/planes/uat/report.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sky/talking_ui.h"
#include "src/sky/texts.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind& planes_kind = decoder_row(DecoderWindow::Planes);

// The wall clock as texts for the log writer. planes_now gives the steady seconds that pruning and
// refreshing count in.
ClockTexts clock_now() {
    return clock_texts(clock().local_now());
}

// The planes of the table, closest first, as the session and the logs take them.
std::vector<const Plane*> listed_planes(const PlanesWindow& window) {
    // There is no table until a home is known, so the list is empty rather than an error.
    if (!window.plane_table) return {};
    return planes_by_distance(*window.plane_table);
}

// The plane of the selected row: none with its sentence said when there is none or it is gone.
const Plane* chosen_plane(PlanesWindow& window) {
    // A row number means something only through row_addresses, which refresh_planes fills in the
    // same order as the list. The pointer given back points into the table, so it holds until that
    // plane is pruned or the table is replaced.
    const std::optional<std::size_t> row = list_selected_row(window.list);
    if (!row || *row >= window.row_addresses.size()) {
        speak_in(window, no_planes_in_list_text);
        return nullptr;
    }
    // The table isn't checked here: a caller must have seen that plane_table is set, as
    // show_plane_details and follow_chosen_plane do.
    const auto& planes = window.plane_table->planes();
    const auto found = planes.find(window.row_addresses[*row]);
    // A row can outlive its plane, since start_planes_job may put an empty table under rows that
    // stand until the next refresh.
    if (found == planes.end()) {
        speak_in(window, plane_gone_text);
        return nullptr;
    }
    return &found->second;
}

// The refresh of the five-second pass.
void refresh_planes(PlanesWindow& window, App& app) {
    PlaneTable& table = *window.plane_table;
    const double now = planes_now(window);
    // Pruning comes before the sort and the log write, so a plane silent too long reaches neither.
    // The sorted pointers lead into the table, so nothing may be removed from it while they are in
    // use.
    prune_planes(table, now, plane_silence_seconds);
    keep_announced_in_table(window.announced, table);
    const std::vector<const Plane*> sorted = planes_by_distance(table);
    const double lat = table.home_latitude(), lon = table.home_longitude();
    if (window.plane_logs) {
        window.plane_logs->write(sorted, lat, lon, now, clock_now());
        if (auto sentence = window.plane_logs->take_sentence()) speak_in(window, *sentence);
    }
    // Rows and addresses grow in the same loop, so index i means the same plane in both;
    // chosen_plane relies on this.
    std::vector<std::string> rows;
    std::vector<std::uint32_t> addresses;
    rows.reserve(sorted.size());
    for (const Plane* plane : sorted) {
        rows.push_back(plane_state_text(*plane, lat, lon));
        addresses.push_back(plane->address);
    }
    // The selection follows the plane, not the row number: if the plane chosen in row 2 is now the
    // closest, chosen_row becomes 0. It stays empty when that plane was pruned. The old
    // row_addresses are needed for this, so they are replaced further down.
    std::optional<std::size_t> chosen_row;
    if (const auto selected = list_selected_row(window.list); selected && *selected < window.row_addresses.size()) {
        const std::uint32_t chosen = window.row_addresses[*selected];
        for (std::size_t i = 0; i < addresses.size(); ++i)
            if (addresses[i] == chosen) chosen_row = i;
    }
    refill_list(window.list, rows, chosen_row);
    window.row_addresses = std::move(addresses);
    window.last_refresh = now;
    // The summary reads message_count, so it comes before the reset; the count starts over with
    // each refresh.
    planes_summary(window);
    window.message_count = 0;
    (void)app;
}

// Turns one listener event into window state: job news goes through show, frames and reports go to
// the table, and a Say event is spoken as it is. The caller passes one time for a whole batch, so
// planes heard in the same batch share it.
void apply_event(PlanesWindow& window, App& app, SkyWatchEvent& event, double now) {
    AppJobDesk desk(app, Job::Planes);
    // The word is stored first because planes_summary reads it from the window.
    const auto show = [&](const JobNews& news) {
        window.status_word = news.status_word;
        planes_summary(window);
        if (news.sentence) speak_in(window, *news.sentence);
    };
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, sky::Opened>) {
                const bool on_978 = app.settings.borrow()->planes_on_978;
                JobNews news = job_opened(desk, on_978 ? "listening on 978 MHz for small planes" : listening_word);
                // The sentence goes first, as the listener's news is taken in.
                if (news.sentence) speak_in(window, *news.sentence);
                // Emptied so that show doesn't speak the same sentence a second time.
                news.sentence.reset();
                show(news);
            } else if constexpr (std::is_same_v<E, sky::NoRadio>) {
                show(job_no_radio(desk));
            } else if constexpr (std::is_same_v<E, sky::ModeSFrames>) {
                // Messages are counted whether or not there is a table to apply them to.
                window.message_count += e.frames.size();
                if (window.plane_table)
                    for (const ModeSFrame& frame : e.frames) apply_adsb_frame(*window.plane_table, frame, now);
            } else if constexpr (std::is_same_v<E, sky::UatReports>) {
                window.message_count += e.reports.size();
                if (window.plane_table)
                    for (const UatReport& report : e.reports) apply_uat_report(*window.plane_table, report, now);
            } else if constexpr (std::is_same_v<E, sky::Say>) {
                speak_in(window, e.text);
            } else if constexpr (std::is_same_v<E, sky::Unplugged>) {
                show(job_unplugged(e));
            }
        },
        event);
}

// The setting is stored before announcing, because announce_new_planes reads it again and stays
// silent while it is off. Turning the box on announces at once instead of waiting for the next
// refresh.
void on_announce_clicked(PlanesWindow& window, App& app) {
    const bool on = gui::is_checked(window.announce_box);
    app.settings.borrow_mut()->announce_planes = on;
    save_settings(app);
    if (on) announce_new_planes(window, app);
}

// Steps from the stored distance, not from the text in the box, so a half-typed number is
// overwritten by the step.
void step_announce_miles(PlanesWindow& window, App& app, bool up) {
    const std::uint32_t miles = app.settings.borrow()->announce_within_miles;
    set_announce_distance(window, app, up ? announce_miles_up(miles) : announce_miles_down(miles));
}

// The window's own keys, beside those every job window has.
bool planes_key(const std::weak_ptr<PlanesWindow>& weak, HWND control, WPARAM key, bool ctrl, bool shift) {
    // Either pointer may be gone when a key arrives late. Once locked, both keep the window record
    // and the app alive until this returns, even when the key closes the window. True means that
    // the key was taken.
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return false;
    PlanesWindow& w = *window;
    if (key == VK_RETURN && control == w.list) {
        show_plane_details(w);
        return true;
    }
    if (key == VK_RETURN && control == w.miles_box) {
        set_announce_miles(w, *app);
        return true;
    }
    if ((key == VK_UP || key == VK_DOWN) && control == w.miles_box) {
        step_announce_miles(w, *app, key == VK_UP);
        return true;
    }
    if (ctrl && !shift && key == 'F') {
        follow_chosen_plane(w, *app);
        return true;
    }
    if (ctrl && shift && key == 'K') {
        open_talking_planes_window(app);
        return true;
    }
    if (ctrl && shift && key == 'L') {
        planes_open_logs_folder(w);
        return true;
    }
    if (ctrl && !shift && key == 'R') {
        show_session_report(*app);
        return true;
    }
    // Shift isn't tested here, so Ctrl+Shift+S says the nearest plane too.
    if (ctrl && key == 'S') {
        say_nearest_plane(w);
        return true;
    }
    if (!ctrl && !shift && key == VK_F8) {
        close_planes_and_acars(app);
        return true;
    }
    return false;
}

// Sends the window's events to the functions that act on them. A click handler reads the new state
// back from its checkbox, so the event needs to carry no more than the control.
void planes_events(const std::weak_ptr<PlanesWindow>& weak, const gui::Event& event) {
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return;
    PlanesWindow& w = *window;
    switch (event.kind) {
        case gui::EventKind::Notice:
            if (event.id == w.notice.id()) planes_timer_tick(w, *app);
            break;
        case gui::EventKind::Click:
            if (event.control == w.announce_box) on_announce_clicked(w, *app);
            if (event.control == w.keep_logs_box) set_keep_plane_logs(w, *app);
            if (event.control == w.small_planes_box) set_small_planes_978(w, *app);
            if (event.control == w.where_button) open_where_you_are(app, false);
            break;
        case gui::EventKind::Close:
            close_planes_window(*app);
            break;
        default:
            break;
    }
}

// The chain stops at the first control that can't be made, and build_planes_window then fails.
// Each rectangle is width, height, left, top: the list is 170 high at 38, so it ends at 208, and
// the details label follows at 216. A label with text is made just before its control, because
// Windows dialog navigation and screen readers go by that order.
bool build_planes_controls(PlanesWindow& w, const Settings& settings) {
    const HWND p = w.window();
    return keep_control(w.list_label, gui::create_label(p, "&Planes, closest first:", {300, 24, 12, 12})) &&
           keep_control(w.list, gui::create_list_box(p, "Planes, closest first", {496, 170, 12, 38})) &&
           keep_control(w.details_label, gui::create_label(p, "&Details (Enter on a plane):", {300, 24, 12, 216})) &&
           keep_control(w.details, gui::create_multiline_view(p, "", {496, 100, 12, 240})) &&
           keep_control(w.announce_box,
                        gui::create_check_box(p, "&Announce planes by themselves", {290, 26, 12, 350})) &&
           keep_control(w.keep_logs_box, gui::create_check_box(p, "&Keep plane logs", {178, 26, 330, 350})) &&
           keep_control(w.small_planes_box, gui::create_check_box(p, "&Small planes: listen on 978 MHz instead of 1090",
                                                                  {496, 26, 12, 382})) &&
           keep_control(w.miles_label, gui::create_label(p, "Announce &within (miles):", {180, 24, 12, 418})) &&
           keep_control(w.miles_box, gui::create_edit(p, std::to_string(settings.announce_within_miles),
                                                      {60, 26, 196, 416}, false)) &&
           keep_control(w.where_button, gui::create_button(p, "Where &you are...", {178, 30, 330, 414}, false)) &&
           keep_control(w.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 452})) &&
           keep_control(w.status_box, gui::create_edit(p, "", {432, 26, 76, 450}, true)) &&
           keep_control(w.speech_label, gui::create_label(p, "", {496, 20, 12, 480}));
}

}  // namespace


// Counted on the steady clock, so a change of the system time doesn't disturb pruning or
// refreshing. A restarted job counts from 0 again.
double planes_now(const PlanesWindow& window) {
    if (!window.started) return 0.0;
    return std::chrono::duration<double>(clock().steady_now() - *window.started).count();
}

// Callers must be ready for null, as when the window has closed before a dialog's answer arrives.
std::shared_ptr<PlanesWindow> open_planes_window_record(const App& app) {
    return app.decoder_window(DecoderWindow::Planes).get_as<PlanesWindow>();
}

// ---- Opening, building, starting and closing ----

void open_planes_window(const AppRef& app) {
    const std::shared_ptr<PlanesWindow> window = open_job_window<PlanesWindow>(
        *app, planes_kind, [&]() -> Result<std::shared_ptr<PlanesWindow>> { return build_planes_window(app); });
    if (!window) return;
    start_sky_session(*app, SkySide::Planes);
    // Asked before the setting is read below, so the answer can count in this same opening. When
    // it gives false, neither the logs nor the job are started.
    if (!ask_plane_logs_once(*app, planes_kind, *window, window->keep_logs_box, plane_logs_question)) return;
    // The setting is empty until it has an answer, and an empty one counts as no.
    if (app->settings.borrow()->plane_logs.value_or(false)) open_plane_logs(*window);
    const std::optional<HomeLocation> home = app->settings.borrow()->home;
    if (home) {
        start_planes_job(*app, *window, home->latitude, home->longitude);
        return;
    }
    // No job starts on this path: planes_where_you_are_answer starts it once a place is stored.
    // The true passed on makes the focus go to the list afterwards instead of the button.
    speak_in(*window, first_tell_where_text);
    open_where_you_are(app, true);
}

// Makes the window with its controls, notice and keys, but starts no listening; that is left to
// start_planes_job, which needs the notice made here.
Result<std::shared_ptr<PlanesWindow>> build_planes_window(const AppRef& app) {
    auto record = std::make_shared<PlanesWindow>();
    if (const Status made = make_job_window(*record, app, planes_window_title, 520, 504); !made)
        return failure(made.error());
    const Settings settings = app->settings.get();
    if (!build_planes_controls(*record, settings)) return failure("the planes window's controls couldn't be made");
    auto notice = gui::create_notice(record->window());
    if (!notice) return failure(notice.error());
    record->notice = *notice;
    gui::set_checked(record->announce_box, settings.announce_planes);
    gui::set_checked(record->keep_logs_box, settings.plane_logs.value_or(false));
    gui::set_checked(record->small_planes_box, settings.planes_on_978);
    gui::focus(record->list);

    // The record owns the keys and the event binding, so a strong pointer to it inside their
    // lambdas would be a cycle that keeps the window alive for good.
    const std::weak_ptr<PlanesWindow> weak = record;
    const AppWeak weak_app = app;
    auto keys = std::make_shared<JobKeys>();
    // The letters are those marked with & in the texts, such as 'y' in "Where &you are...", so a
    // text whose mark changes needs its letter changed here too.
    keys->controls = {
        {record->list, 'p', ControlRole::List},
        {record->details, 'd', ControlRole::TextBox},
        {record->announce_box, 'a', ControlRole::Plain},
        {record->keep_logs_box, 'k', ControlRole::Plain},
        {record->small_planes_box, 's', ControlRole::Plain},
        {record->miles_box, 'w', ControlRole::Edit},
        {record->where_button, 'y', ControlRole::Plain},
        {record->status_box, 't', ControlRole::Plain},
    };
    keys->close = [weak_app] {
        if (const AppRef a = weak_app.lock()) close_planes_window(*a);
    };
    keys->manual = [weak_app] {
        if (const AppRef a = weak_app.lock()) shell_open(*a);
    };
    keys->key_down = [weak](HWND control, WPARAM key, bool ctrl, bool shift) {
        return planes_key(weak, control, key, ctrl, shift);
    };
    // The letter is compared as a capital, unlike the small letters of the table above. Y counts
    // as taken even when the app is already gone.
    keys->alt_key = [weak_app](char letter) {
        if (letter != 'Y') return false;
        if (const AppRef a = weak_app.lock()) open_where_you_are(a, false);
        return true;
    };
    record->keys = keys;
    bind_job_keys(*record, keys, record->list);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) { planes_events(weak, e); }))
        record->event_binding = std::move(*b);
    return record;
}

// Needs the notice made by build_planes_window. It can be called again at any time: a running
// listener is kept, and just the table is made anew, empty and around the given home.
void start_planes_job(App& app, PlanesWindow& window, double home_latitude, double home_longitude) {
    window.plane_table.emplace(home_latitude, home_longitude);
    if (window.listener.running()) return;
    // Read once and given to the thread by value, so a later change of the setting takes a
    // restart, as set_small_planes_978 does.
    const bool on_978 = app.settings.borrow()->planes_on_978;
    SkyWatchBody body = listener_stand_in<SkyWatchBody>(DecoderWindow::Planes);
    window.listener.start(
        [body = std::move(body), on_978](Receiver<StopRequest> stop, SkyEventLink link) {
            if (body)
                body(std::move(stop), on_978, std::move(link));
            else
                skywatch_thread(std::move(stop), on_978, std::move(link));
        },
        window.notice.sender());
    // These two are reset together. If last_refresh stayed at 300 while planes_now began again at
    // 0, no refresh would come for more than 300 seconds.
    window.started = clock().steady_now();
    window.last_refresh = 0.0;
    window.status_word = std::string(starting_word);
    gui::focus(window.list);
    AppJobDesk desk(app, Job::Planes);
    // When the start plan has news, its word takes the place of the starting word; the summary
    // comes last to show whichever holds.
    if (auto news = job_start_planned(desk, plan_job_start(app, Job::Planes))) {
        window.status_word = news->status_word;
        if (news->sentence) speak_in(window, *news->sentence);
    }
    planes_summary(window);
}

void close_planes_window(App& app) {
    close_job_window<PlanesWindow>(
        app, planes_kind,
        [&app](PlanesWindow& w) {
            // The writer is told of the end before it is let go, while there is still a writer to
            // tell.
            stop_plane_logs(w);
            w.plane_logs.reset();
            sky_session_source_closed(app, SkySide::Planes);
            if (w.where_dialog) {
                gui::show(w.where_dialog->window(), SW_HIDE);
                w.where_dialog.reset();
            }
        },
        [](PlanesWindow& w) { return w.listener.stop(Job::Planes); });
}

// ---- The notice ----

void planes_timer_tick(PlanesWindow& window, App& app) {
    // The refresh below depends on events too: a notice with nothing waiting ends here.
    if (!window.listener.has_events()) return;
    std::vector<SkyWatchEvent> events = window.listener.take_waiting();
    const double now = planes_now(window);
    for (SkyWatchEvent& event : events) apply_event(window, app, event, now);
    // Events are applied on each notice, but the rest is held back. With five seconds between
    // refreshes and the last at 10.0, a notice at 14.9 stops here and one at 15.0 goes on.
    if (now - window.last_refresh < planes_refresh_seconds) return;
    if (window.plane_table) refresh_planes(window, app);
    announce_new_planes(window, app);
    if (window.plane_table) sky_session_note_planes(app, listed_planes(window));
}

// Shows what the window's fields hold now, so a caller sets status_word and message_count first.
void planes_summary(PlanesWindow& window) {
    // Before the job first starts the status box stays empty.
    if (!window.started) return;
    const PlaneTable* table = window.plane_table ? &*window.plane_table : nullptr;
    set_text_if_changed(window.status_box, planes_status_text(table, window.status_word, window.message_count));
}

// ---- The user's commands ----

void show_plane_details(PlanesWindow& window) {
    if (!window.plane_table) return;
    const Plane* plane = chosen_plane(window);
    if (!plane) return;
    const PlaneTable& table = *window.plane_table;
    const std::string text =
        plane_description(*plane, table.home_latitude(), table.home_longitude(), planes_now(window));
    // An empty description is answered like a plane that has left the table.
    if (text.empty()) {
        speak_in(window, plane_gone_text);
        return;
    }
    // The text is set before the focus moves, so a screen reader arrives at the new details.
    gui::set_text(window.details, text);
    gui::focus(window.details);
}

// Asks the table and not the list, so a plane heard since the last refresh counts already.
void say_nearest_plane(PlanesWindow& window) {
    if (!window.plane_table) return;
    speak_in(window, nearest_plane_text(*window.plane_table));
}

void follow_chosen_plane(PlanesWindow& window, App& app) {
    if (!window.plane_table) return;
    const Plane* plane = chosen_plane(window);
    if (!plane) return;
    // The pointer leads into this window's table; a copy stays whole whatever the call does to
    // that table.
    const Plane copy = *plane;
    follow_overhead_plane(app, copy);
}

void planes_open_logs_folder(PlanesWindow& window) {
    const std::filesystem::path folder = plane_logs_folder();
    // Made first so that there is a folder to open before the first log is written. The error code
    // keeps a failure from throwing.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::wstring path = gui::wide(path_to_utf8(folder));
    ShellExecuteW(window.window(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// An open writer is kept. Without an installed opener plane_logs stays null, which the refresh and
// stop_plane_logs both allow for.
void open_plane_logs(PlanesWindow& window) {
    if (window.plane_logs) return;
    if (const auto& open = sky_files().open_plane_logs) window.plane_logs = open(plane_logs_folder());
}

// Leaves the writer in place, so a restarted job can go on with it. Call it before the restart,
// while planes_now still counts from the old start.
void stop_plane_logs(PlanesWindow& window) {
    if (window.plane_logs) window.plane_logs->stopped_listening(planes_now(window), clock_now());
}

void set_keep_plane_logs(PlanesWindow& window, App& app) {
    const bool keep = gui::is_checked(window.keep_logs_box);
    app.settings.borrow_mut()->plane_logs = keep;
    save_settings(app);
    if (keep) {
        open_plane_logs(window);
        return;
    }
    stop_plane_logs(window);
    window.plane_logs.reset();
}

void set_small_planes_978(PlanesWindow& window, App& app) {
    const bool on_978 = gui::is_checked(window.small_planes_box);
    app.settings.borrow_mut()->planes_on_978 = on_978;
    save_settings(app);
    // Without a table no job has started, and the choice just stored is read when one does.
    if (!window.plane_table) return;
    // Taken out now, because start_planes_job destroys this table when it makes the new one.
    const double lat = window.plane_table->home_latitude(), lon = window.plane_table->home_longitude();
    stop_plane_logs(window);
    window.announced.clear();
    // The old listener ends by itself; emptying the record lets the new one start, on the other
    // frequency. The old one's events are dropped with its channel.
    if (window.listener.running()) (void)window.listener.stop(Job::Planes);
    start_planes_job(app, window, lat, lon);
    // start_planes_job moves the focus to the list, so it is put back on the checkbox the user
    // just changed.
    gui::focus(window.small_planes_box);
    speak_in(window, on_978 ? "Listening on 978 MHz for small planes" : "Listening on 1090 MHz");
}

// Null tells the overload that does the work that there is no table yet.
PlanesTraySummary planes_tray_summary(const PlanesWindow& window) {
    return bw::planes_tray_summary(window.plane_table ? &*window.plane_table : nullptr);
}

// ---- The announcements ----

void announce_new_planes(PlanesWindow& window, App& app) {
    // Reached from the refresh, the checkbox and a changed distance, so the setting and the table
    // are checked here and not by the callers.
    const Settings settings = app.settings.get();
    if (!settings.announce_planes || !window.plane_table) return;
    if (auto sentence = bw::announce_new_planes(*window.plane_table, window.announced, settings.announce_within_miles))
        speak_in(window, *sentence);
}

void set_announce_miles(PlanesWindow& window, App& app) {
    const std::optional<std::uint32_t> typed = parse_announce_miles(gui::get_text(window.miles_box));
    // Text that isn't a number, 0 and anything above the limit are refused, and the box goes back
    // to the stored distance.
    if (typed && *typed >= 1 && *typed <= most_announce_miles) {
        set_announce_distance(window, app, *typed);
        speak_in(window, announcing_within_text(*typed));
        return;
    }
    gui::set_text(window.miles_box, std::to_string(app.settings.borrow()->announce_within_miles));
    speak_in(window, announce_miles_refused_text());
}

void set_announce_distance(PlanesWindow& window, App& app, std::uint32_t miles) {
    // The arrow keys come here without the range check of set_announce_miles. The box then shows
    // the clamped number, the same one that is stored.
    miles = clamp_announce_miles(miles);
    app.settings.borrow_mut()->announce_within_miles = miles;
    gui::set_text(window.miles_box, std::to_string(miles));
    save_settings(app);
    announce_new_planes(window, app);
}

// ---- The Where you are dialog over the planes window ----

std::shared_ptr<WhereYouAreWindow> planes_where_dialog(const App& app) {
    const auto window = open_planes_window_record(app);
    return window ? window->where_dialog : nullptr;
}

void open_where_you_are(const AppRef& app, bool asked_first) {
    const auto window = open_planes_window_record(*app);
    // One dialog at a time: asking again while one is open does nothing.
    if (!window || window->where_dialog) return;
    auto dialog = build_where_you_are_window(app, window->window());
    // A dialog that can't be built leaves the planes window as it was, without a word.
    if (!dialog) return;
    (*dialog)->asked_first = asked_first;
    window->where_dialog = *dialog;
    window->closed_where_dialog.reset();
}

void planes_where_you_are_answer(App& app, const std::shared_ptr<WhereYouAreWindow>& answered, bool save) {
    // A copy: the caller's reference may be the very slot emptied below.
    const std::shared_ptr<WhereYouAreWindow> dialog = answered;
    const auto window = open_planes_window_record(app);
    // An answer from a dialog that isn't the current one is ignored, and so is a second answer, as
    // the first empties the slot. A typed place that can't be stored returns below with the slot
    // still full, so the dialog stays open.
    if (!window || window->where_dialog != dialog) return;
    if (save && !store_typed_place(app, *dialog)) return;
    window->where_dialog.reset();
    // Kept hidden until the next dialog: this runs inside the dialog's own handlers.
    window->closed_where_dialog = dialog;

    // Read after store_typed_place, so a saved answer gives the new home and an unsaved one the
    // home from before, if any.
    const std::optional<HomeLocation> home = app.settings.borrow()->home;
    if (!home) {
        // The planes window closes too: the focus goes straight back to the main window.
        hand_back_to_main_window(app, dialog->window());
        gui::enable(window->window(), true);
        close_planes_window(app);
        return;
    }
    const HWND focus_to = dialog->asked_first ? window->list : window->where_button;
    hide_answered_dialog(*dialog, focus_to);
    if (save) {
        // Distances in the old table were measured from the old home, so the log visit, the
        // announced set, the table and the rows all start over. The addresses are cleared with the
        // list to keep the two in step.
        stop_plane_logs(*window);
        window->announced.clear();
        if (window->plane_table) {
            window->plane_table.emplace(home->latitude, home->longitude);
            refill_list(window->list, {}, std::nullopt);
            window->row_addresses.clear();
        }
    }
    start_planes_job(app, *window, home->latitude, home->longitude);
    // Set again because start_planes_job moves the focus to the list when it starts the listener.
    gui::focus(focus_to);
    if (save) speak_in(*window, "Saved. Listening for planes.");
}

}  // namespace bw
