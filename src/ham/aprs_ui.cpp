/*
 * Builds the APRS window, turns its keys and clicks into settings changes and listener restarts,
 * and brings what the listener sends onto the screen, into the log and into speech. Events travel
 * one way: the listener queues them, the window's notice reaches aprs_events, aprs_timer_tick
 * drains the queue and apply_event deals with them in order. The window's list is the shared state
 * behind the rows and the status line, so code changes it first and calls aprs_summary after.
 * Building comes before listening, because the listener is given the sender of the notice made
 * while building.
 */
#include "src/ham/aprs_ui.h"

#include <utility>
#include <variant>

#include "src/base/text.h"
#include "src/ham/iss_ui.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind& aprs_kind = decoder_row(DecoderWindow::Aprs);

// Starts with a space because toggle_aprs_relay appends it to a finished sentence.
constexpr const char* relay_place_missing_text =
    " Set where you are in the planes window (Ctrl+J) so it can follow the station's Doppler shift.";

// The log writer and the open-folder command both take their path from here, so the folder that
// opens is the one the logs go to.
std::filesystem::path aprs_folder() {
    return program_folder() / aprs_folder_name;
}

void say(const AprsWindow& window, const std::string& sentence) {
    speak(window.speech_label, sentence);
}

// The reports of one Results event: onto the list, the log and the list control; the new
// stations' sentence into `sentences`.
void add_reports(AprsWindow& window, App& app, const std::vector<AprsReport>& reports,
                 std::vector<std::string>& sentences) {
    // The selection is kept as a station's key, not as a row number, because new reports can move
    // the rows. The bounds check leaves the key empty when the list control's row has no station
    // behind it.
    std::optional<std::string> selected_key;
    if (const auto row = list_selected_row(window.stations); row && *row < window.list.stations.size())
        selected_key = window.list.stations[*row].key;
    const Settings settings = app.settings.get();
    const AprsAdded added = add_aprs_reports(
        window.list, reports, selected_key, {settings.home, settings.aprs_speak, settings.aprs_log, time_stamp_text()});
    // The rows are drawn from the list just updated, and the status line follows. The sentence is
    // only queued, since the rest of the drain may add more.
    write_aprs_log(aprs_folder(), added.log);
    refill_list(window.stations, aprs_row_text(window.list.stations, settings.home), added.selected);
    aprs_summary(window);
    if (added.spoken) sentences.push_back(*added.spoken);
}

// One event of a drain; the sentences it gives are said together once the drain is done.
void apply_event(AprsWindow& window, App& app, AprsEvent& event, std::vector<std::string>& sentences) {
    AppJobDesk desk(app, Job::Aprs);
    // Puts the status word on screen at once but queues the sentence. With two such events in one
    // drain, the status line ends with the second word while both sentences are spoken.
    const auto show = [&](const JobNews& news) {
        window.list.status = news.status_word;
        aprs_summary(window);
        if (news.sentence) sentences.push_back(*news.sentence);
    };
    // The branch is chosen at compile time from the event's type. A type without a branch here is
    // passed over silently, so a new kind of event needs its own.
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, listener::Started>) {
                show(job_opened(desk, aprs_listening_text(window.list.frequency)));
            } else if constexpr (std::is_same_v<E, listener::NoRadio>) {
                show(job_no_radio(desk));
            } else if constexpr (std::is_same_v<E, listener::Say>) {
                sentences.push_back(e.text);
            } else if constexpr (std::is_same_v<E, listener::Extra>) {
                // The value is the Doppler offset the listener is now tuned with. It takes the
                // place of the previous status word and is not spoken.
                window.list.status = aprs_doppler_text(window.list.frequency, e.value);
                aprs_summary(window);
            } else if constexpr (std::is_same_v<E, listener::Unplugged>) {
                show(job_unplugged(e));
            } else if constexpr (std::is_same_v<E, listener::Results<AprsReport>>) {
                add_reports(window, app, e.items, sentences);
            }
        },
        event);
}

// Returns true for the two keys it acts on, Enter on the station list and Ctrl+Shift+L, and false
// for anything else or once the window or the app is gone.
bool aprs_key(const std::weak_ptr<AprsWindow>& weak, HWND control, WPARAM key, bool ctrl, bool shift) {
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return false;
    AprsWindow& w = *window;
    if (key == VK_RETURN && control == w.stations) {
        show_aprs_station_details(w, *app);
        return true;
    }
    // A letter's virtual key code is its capital, so 'L' matches whatever the Caps Lock state.
    if (ctrl && shift && key == 'L') {
        open_aprs_folder(w);
        return true;
    }
    return false;
}

void aprs_events(const std::weak_ptr<AprsWindow>& weak, const gui::Event& event) {
    // The strong references taken here keep the window record and the app alive until the handler
    // returns, including through the Close case, which shuts the very window whose event is being
    // handled.
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return;
    AprsWindow& w = *window;
    switch (event.kind) {
        case gui::EventKind::Notice:
            // The id is compared so that a notice other than this window's own doesn't start a
            // drain.
            if (event.id == w.notice.id()) aprs_timer_tick(w, *app);
            break;
        case gui::EventKind::Click:
            if (event.control == w.speak_box) set_aprs_speak_new(w, *app);
            if (event.control == w.log_box) set_aprs_daily_log(w, *app);
            if (event.control == w.relay_box) toggle_aprs_relay(w, *app);
            break;
        case gui::EventKind::Close:
            close_aprs_window(*app);
            break;
        default:
            break;
    }
}

bool build_aprs_controls(AprsWindow& w, std::uint32_t relay_hz) {
    // The numbers are width, height, left and top: the station list starts at 38 and is 170 high,
    // so it ends at 208, and the next label starts at 216. Each label is made just before its
    // control because Windows passes a label's Alt letter on to the next control in creation
    // order. The chain stops at the first control that fails, and the result is then false.
    const HWND p = w.window();
    // The drop-down list's height is its list's room: about 100 pixels.
    return keep_control(w.stations_label, gui::create_label(p, "&Stations heard, newest first:", {300, 24, 12, 12})) &&
           keep_control(w.stations, gui::create_list_box(p, "Stations heard, newest first", {536, 170, 12, 38})) &&
           keep_control(w.details_label, gui::create_label(p, "&Details (Enter on a station):", {300, 24, 12, 216})) &&
           keep_control(w.details, gui::create_multiline_view(p, "", {536, 110, 12, 240})) &&
           keep_control(w.speak_box, gui::create_check_box(p, "Say &new stations", {200, 26, 12, 358})) &&
           keep_control(w.log_box, gui::create_check_box(p, "&Keep a daily log", {200, 26, 216, 358})) &&
           keep_control(w.relay_box, gui::create_check_box(p, aprs_relay_choice_text(relay_hz), {536, 26, 12, 390})) &&
           keep_control(w.frequency_label,
                        gui::create_label(p, "Space station relay &frequency:", {210, 24, 12, 426})) &&
           keep_control(w.frequency_box,
                        gui::create_combo_box(p, "Space station relay frequency", {322, 100, 226, 422})) &&
           keep_control(w.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 466})) &&
           keep_control(w.status_box, gui::create_edit(p, "", {472, 26, 76, 464}, true)) &&
           keep_control(w.speech_label, gui::create_label(p, "", {536, 20, 12, 498}));
}

// The saved choice, which is not always what is being heard: with the relay box off,
// window.list.frequency holds the ordinary APRS frequency instead.
std::uint32_t relay_frequency(const App& app) {
    return app.settings.borrow()->aprs_space_station_frequency;
}

}  // namespace

std::shared_ptr<AprsWindow> open_aprs_window_record(const App& app) {
    return app.decoder_window(DecoderWindow::Aprs).get_as<AprsWindow>();
}

// ---- Opening, building and closing ----

void open_aprs_window(const AppRef& app) {
    const std::shared_ptr<AprsWindow> window = open_job_window<AprsWindow>(
        *app, aprs_kind, [&]() -> Result<std::shared_ptr<AprsWindow>> { return build_aprs_window(app); });
    // Without a window there is nothing to listen for, so neither the listener nor the planned
    // start is touched.
    if (!window) return;
    start_aprs_listening(*window, *app);
    gui::focus(window->stations);
    AppJobDesk desk(*app, Job::Aprs);
    // Comes after start_aprs_listening, which writes the starting word into the status. Any news
    // from the planned start then replaces that word; without news it stays.
    if (auto news = job_start_planned(desk, plan_job_start(*app, Job::Aprs))) {
        window->list.status = news->status_word;
        aprs_summary(*window);
        if (news->sentence) say(*window, *news->sentence);
    }
}

Result<std::shared_ptr<AprsWindow>> build_aprs_window(const AppRef& app) {
    // Lets a test take the failure path before any window has been made.
    if (decoder_stand_ins(DecoderWindow::Aprs).build_fails) return failure("the APRS window is made to fail");
    auto record = std::make_shared<AprsWindow>();
    if (const Status made = make_job_window(*record, app, aprs_window_title, 560, 540); !made)
        return failure(made.error());
    const Settings settings = app->settings.get();
    if (!build_aprs_controls(*record, settings.aprs_space_station_frequency))
        return failure("the APRS window's controls couldn't be made");
    // Must exist before start_aprs_listening runs, which hands its sender to the listener.
    auto notice = gui::create_notice(record->window());
    if (!notice) return failure(notice.error());
    record->notice = *notice;
    // The labels are added in the array's order, since pick_aprs_relay_frequency uses the selected
    // row as an index into the same array.
    for (const std::string& label : collect_frequency_choices(aprs_relay_frequencies))
        gui::combo_add(record->frequency_box, label);
    // A two-way choice: the second entry's frequency selects row 1 and any other saved value
    // selects row 0. A third entry in the array would need more than this.
    gui::combo_select(record->frequency_box,
                      settings.aprs_space_station_frequency == aprs_relay_frequencies[1].frequency ? 1 : 0);
    // The saved values are put into the boxes before the events are bound below, so filling them
    // in doesn't run the handlers that save settings and restart the listener.
    gui::set_checked(record->speak_box, settings.aprs_speak);
    gui::set_checked(record->log_box, settings.aprs_log);
    gui::set_checked(record->relay_box, settings.aprs_space_station);
    gui::focus(record->stations);

    // The record owns the keys and bindings made below, so a strong pointer in their callbacks
    // would make a cycle and the record would never be freed. Each callback locks its weak pointer
    // and does nothing if that fails.
    const std::weak_ptr<AprsWindow> weak = record;
    const AppWeak weak_app = app;
    auto keys = std::make_shared<JobKeys>();
    // The letters follow the & marks in the labels, such as 'f' for "&frequency" and 't' for
    // "S&tatus". Change both together.
    keys->controls = {
        {record->stations, 's', ControlRole::List},    {record->details, 'd', ControlRole::TextBox},
        {record->speak_box, 'n', ControlRole::Plain},  {record->log_box, 'k', ControlRole::Plain},
        {record->relay_box, 'i', ControlRole::Plain},  {record->frequency_box, 'f', ControlRole::Combo},
        {record->status_box, 't', ControlRole::Plain},
    };
    keys->close = [weak_app] {
        if (const AppRef a = weak_app.lock()) close_aprs_window(*a);
    };
    keys->manual = [weak_app] {
        if (const AppRef a = weak_app.lock()) shell_open(*a);
    };
    keys->key_down = [weak](HWND control, WPARAM key, bool ctrl, bool shift) {
        return aprs_key(weak, control, key, ctrl, shift);
    };
    record->keys = keys;
    bind_job_keys(*record, keys, record->stations);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) { aprs_events(weak, e); }))
        record->event_binding = std::move(*b);
    // A drop-down reports a new choice through WM_COMMAND, with the notification code in the high
    // word of wp and the control's handle in lp. Only that message from the frequency box is
    // answered, with 0; the others give nullopt.
    if (auto b = gui::bind_raw(record->window(), combo_choice_id,
                               [weak](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
                                   const auto w = weak.lock();
                                   const AppRef a = w ? w->app.lock() : nullptr;
                                   if (!a || m != WM_COMMAND || HIWORD(wp) != CBN_SELCHANGE ||
                                       reinterpret_cast<HWND>(lp) != w->frequency_box)
                                       return std::nullopt;
                                   pick_aprs_relay_frequency(*w, *a);
                                   return 0;
                               }))
        record->combo_binding = std::move(*b);
    return record;
}

void close_aprs_window(App& app) {
    // The callback is how close_job_window gets at this window's own listener to stop it.
    close_job_window<AprsWindow>(app, aprs_kind, {}, [](AprsWindow& w) { return w.listener.stop(Job::Aprs); });
}

// ---- Listening and the settings ----

void start_aprs_listening(AprsWindow& window, App& app) {
    // The old listener ends by itself; nobody waits for its join. Its events go with its channel.
    if (window.listener.running()) (void)window.listener.stop(Job::Aprs);
    // Read afresh on every start, so callers store a changed setting before they call this.
    const Settings settings = app.settings.get();
    std::uint32_t frequency = aprs_frequency;
    std::optional<HomeLocation> relay_place;
    // With the relay off, relay_place stays empty, and the listener then makes no Doppler
    // corrections.
    if (settings.aprs_space_station) {
        frequency = settings.aprs_space_station_frequency;
        // May be empty when no home is set. The relay is still listened to, but without following
        // its shift, and no pass computation is started.
        relay_place = settings.home;
        // The pass computation refreshes the saved orbit that the listener reads.
        if (relay_place && !app.pass_computation_start.get()) spawn_iss_pass_thread(app);
    }
    // The texts for the Started and Doppler events are made from this frequency, so it has to be
    // the one the listener is given.
    window.list.frequency = frequency;
    AprsListenerBody body = listener_stand_in<AprsListenerBody>(DecoderWindow::Aprs);
    window.listener.start(
        [body = std::move(body), frequency, relay_place](Receiver<StopRequest> stop, AprsEventLink link) {
            if (body)
                body(frequency, relay_place, std::move(stop), std::move(link));
            else
                aprs_listener(frequency, relay_place, std::move(stop), std::move(link));
        },
        window.notice.sender());
    window.list.status = std::string(starting_word);
    aprs_summary(window);
}

void toggle_aprs_relay(AprsWindow& window, App& app) {
    const bool on = gui::is_checked(window.relay_box);
    // Stored before the restart, because start_aprs_listening takes its frequency and place from
    // the settings rather than from the check box.
    app.settings.borrow_mut()->aprs_space_station = on;
    save_settings(app);
    start_aprs_listening(window, app);
    if (!on) {
        // The frequency is spelled out in the text, so a change to aprs_frequency has to be made
        // here too.
        say(window, "Listening on 144.390 MHz");
        return;
    }
    std::string sentence = "Listening to the space station's APRS relay on " + mhz_text(relay_frequency(app)) +
                           " MHz. It's only heard while the station passes over: the space station window lists when.";
    if (!app.settings.borrow()->home) sentence += relay_place_missing_text;
    say(window, sentence);
}

void pick_aprs_relay_frequency(AprsWindow& window, App& app) {
    const int row = gui::combo_selection(window.frequency_box);
    // With nothing selected the row is negative. The test keeps the index below inside the array.
    if (row < 0 || static_cast<std::size_t>(row) >= std::size(aprs_relay_frequencies)) return;
    const std::uint32_t frequency = aprs_relay_frequencies[row].frequency;
    // Choosing the same entry again ends here, so it neither saves nor interrupts a packet being
    // received.
    if (frequency == relay_frequency(app)) return;
    app.settings.borrow_mut()->aprs_space_station_frequency = frequency;
    save_settings(app);
    // The check box's label names the relay frequency, so it has to change along with the setting.
    // The restart happens only while the relay is on; otherwise the choice waits in the settings
    // until the box is ticked.
    gui::set_text(window.relay_box, aprs_relay_choice_text(frequency));
    if (app.settings.borrow()->aprs_space_station) start_aprs_listening(window, app);
}

void set_aprs_speak_new(AprsWindow& window, App& app) {
    // No restart is needed: add_reports reads the settings for each batch, so the change holds
    // from the next one.
    app.settings.borrow_mut()->aprs_speak = gui::is_checked(window.speak_box);
    save_settings(app);
}

void set_aprs_daily_log(AprsWindow& window, App& app) {
    // Like the speech choice, this takes effect with the next batch of reports, and the listener
    // keeps running.
    app.settings.borrow_mut()->aprs_log = gui::is_checked(window.log_box);
    save_settings(app);
}

void open_aprs_folder(AprsWindow& window) {
    open_job_folder(window.window(), aprs_folder());
}

// ---- The list ----

void show_aprs_station_details(AprsWindow& window, App& app) {
    const std::optional<std::size_t> row = list_selected_row(window.stations);
    // Covers both an empty list and a list with no row selected. The details box keeps its earlier
    // text and the focus stays where it was.
    if (!row || *row >= window.list.stations.size()) {
        say(window, aprs_no_stations_text);
        return;
    }
    const std::optional<HomeLocation> home = app.settings.borrow()->home;
    // The lines are joined with "\r\n" because a Windows multiline edit control doesn't break at a
    // lone "\n".
    gui::set_text(window.details, join_texts(aprs_details_lines(window.list.stations[*row], home), "\r\n"));
    gui::focus(window.details);
}

void aprs_summary(AprsWindow& window) {
    // To be called after any change to the list's status, frequency or stations, since the text is
    // worked out from the list as a whole.
    set_text_if_changed(window.status_box, aprs_summary_text(window.list));
}

void aprs_timer_tick(AprsWindow& window, App& app) {
    // One drain can take several events, so a later notice may find the queue empty.
    if (!window.listener.has_events()) return;
    std::vector<AprsEvent> events = window.listener.take_waiting();
    // Collected across the whole drain and spoken in one call: the sentences "A" and "B" are said
    // as "A. B".
    std::vector<std::string> sentences;
    for (AprsEvent& event : events) apply_event(window, app, event, sentences);
    if (!sentences.empty()) say(window, join_texts(sentences, ". "));
}

// ---- The tray ----

TrayActivity aprs_tray_status(const AprsWindow& window) {
    tray::Aprs summary;
    // The stations are kept newest first, so the front one is the newest.
    if (!window.list.stations.empty()) summary.newest_key = window.list.stations.front().key;
    return TrayActivity{summary};
}

std::optional<TrayActivity> aprs_decoder_summary(App& app, HWND return_window) {
    const auto window = open_aprs_window_record(app);
    // A null return_window is ruled out before the comparison, so it can't match a window whose
    // own handle is null.
    if (!window || !return_window || return_window != window->window()) return std::nullopt;
    return aprs_tray_status(*window);
}

}  // namespace bw
