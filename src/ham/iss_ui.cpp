/*
 * Builds and runs the window that lists passes, shows one pass in detail and listens for pictures.
 * Passes travel from a detached thread through a channel whose receiver sits in App;
 * receive_iss_passes drains it into the stored passes and refreshes the list if the window is
 * open. Picture events wait in the window's listener until its notice arrives and iss_timer_tick
 * drains them. The window's `listed` vector ties list rows to passes: refreshing writes it and the
 * details read it. Callbacks hold the window and the app weakly and do nothing once either is
 * gone.
 */
#include "src/ham/iss_ui.h"

#include <shellapi.h>

#include <thread>
#include <utility>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/ham/iss_details.h"
#include "src/ham/iss_pictures.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

// The window holds the picture job's stick only while it listens: opening it starts nothing.
const JobWindowKind& iss_kind = decoder_row(DecoderWindow::SpaceStation);

std::filesystem::path pictures_folder() {
    const std::filesystem::path& chosen = decoder_stand_ins(DecoderWindow::SpaceStation).files_folder;
    return chosen.empty() ? iss_pictures_folder() : chosen;
}

void say(const IssWindow& window, const std::string& sentence) {
    speak(window.speech_label, sentence);
}

// The text is kept in the record as well as in the box, and the box is touched only when its text
// differs.
void show_status(IssWindow& window, std::string status) {
    window.status_text = std::move(status);
    set_text_if_changed(window.status_box, window.status_text);
}

// Each half is optional: a missing status leaves the old one standing, and a missing sentence
// means silence.
void show_news(IssWindow& window, const PictureNews& news) {
    if (news.status) show_status(window, *news.status);
    if (news.sentence) say(window, *news.sentence);
}

bool iss_key(const std::weak_ptr<IssWindow>& weak, HWND control, WPARAM key, bool ctrl, bool shift) {
    // The locked pointers keep the window record and the app alive until the key is dealt with,
    // even if the action closes the window.
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return false;
    IssWindow& w = *window;
    // Enter counts only on the two lists; elsewhere it is reported as not handled. Ctrl+Shift+L
    // works from whichever control passes its key here.
    if (key == VK_RETURN && control == w.passes) {
        show_iss_pass_details(w, *app);
        return true;
    }
    if (key == VK_RETURN && control == w.frequencies) {
        pick_iss_picture_frequency(w, *app);
        return true;
    }
    if (ctrl && shift && key == 'L') {
        open_iss_pictures_folder(w);
        return true;
    }
    return false;
}

void iss_events(const std::weak_ptr<IssWindow>& weak, const gui::Event& event) {
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return;
    IssWindow& w = *window;
    switch (event.kind) {
        case gui::EventKind::Notice:
            // Other notices may reach this window, so the id is compared before the listener's
            // events are drained.
            if (event.id == w.notice.id()) iss_timer_tick(w, *app);
            break;
        case gui::EventKind::Click:
            if (event.control == w.warn_box) {
                // The mutable borrow ends with this statement, so it is no longer held when
                // save_settings runs.
                app->settings.borrow_mut()->space_station_warnings = gui::is_checked(w.warn_box);
                save_settings(*app);
            } else if (event.control == w.listen_box) {
                toggle_iss_listening(w, *app);
            }
            break;
        case gui::EventKind::Close:
            close_iss_window(*app);
            break;
        default:
            break;
    }
}

bool build_iss_controls(IssWindow& w) {
    const HWND p = w.window();
    // The chain stops at the first control that can't be made, and the caller then gives up the
    // whole window. Labels are created right before the controls they describe; keep that order,
    // since Win32 ties a static text to the control that follows it.
    return keep_control(w.passes_label,
                        gui::create_label(
                            p, "&Passes over you in the next two days, at least 10 degrees high (Enter for details):",
                            {576, 24, 12, 12})) &&
           keep_control(w.passes,
                        gui::create_list_box(p, "Passes over you in the next two days", {576, 140, 12, 38})) &&
           keep_control(w.details_label, gui::create_label(p, "&Details (Enter on a pass):", {300, 24, 12, 186})) &&
           keep_control(w.details, gui::create_multiline_view(p, "", {576, 110, 12, 210})) &&
           keep_control(w.warn_box,
                        gui::create_check_box(p, "&Warn me 10 minutes before each pass at least 10 degrees high",
                                              {576, 26, 12, 328})) &&
           keep_control(w.frequency_label,
                        gui::create_label(p, "Pictures fre&quency (Enter picks it):", {300, 24, 12, 362})) &&
           keep_control(w.frequencies, gui::create_list_box(p, "Pictures frequency", {576, 50, 12, 388})) &&
           keep_control(
               w.listen_box,
               gui::create_check_box(
                   p, "&Listen for its pictures (uses the radio stick; saved in the Space station pictures folder)",
                   {576, 26, 12, 446})) &&
           keep_control(w.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 488})) &&
           keep_control(w.status_box, gui::create_edit(p, "", {512, 26, 76, 486}, true)) &&
           keep_control(w.speech_label, gui::create_label(p, "", {576, 20, 12, 524}));
}

}  // namespace

// ---- The pass computations ----

void spawn_iss_pass_thread(App& app) {
    // Copies the place out, so the settings aren't borrowed while the rest runs.
    const std::optional<HomeLocation> place = app.settings.borrow()->home;
    if (!place) {
        // Without a place no thread starts. The sentence is stored as the pass status and appears
        // as the list's only row when no pass is listed.
        app.pass_status.set(std::string(pass_place_missing_text));
        if (app.decoder_window(DecoderWindow::SpaceStation).filled()) refresh_iss_passes(app);
        return;
    }
    // Stamped before the thread is made, so an attempt that gets no thread is stamped too.
    app.pass_computation_start.set(clock().steady_now());
    auto [sender, receiver] = make_channel<PassEvent>();
    // The older computation's receiver goes with it: its result, when it comes, is dropped.
    app.pass_receiver.set(std::move(receiver));
    // The thread gets its own copies of the coordinates and a sender for the notice, so it needs
    // no access to App.
    PassContext context{std::move(sender), place->latitude, place->longitude, app.notices.passes_notice.sender(), {}};
    try {
        // Detached because nobody waits for it: a download may block it for many seconds, and its
        // result comes back only through the channel. The lambda is mutable so that it can move
        // the context on.
        std::thread([context = std::move(context)]() mutable { iss_pass_thread(std::move(context)); }).detach();
    } catch (const std::system_error&) {
        // No thread: the computation is tried again at the tick six hours on, or when the window
        // opens.
    }
}

void receive_iss_passes(App& app) {
    {
        // The inner block ends these three borrows before the refresh below, which reads the
        // passes and the status again.
        auto receiver = app.pass_receiver.borrow_mut();
        // There is no receiver until the first computation has been started.
        if (!receiver->has_value()) return;
        auto passes = app.passes.borrow_mut();
        auto status = app.pass_status.borrow_mut();
        take_pass_events(**receiver, *passes, *status);
    }
    if (app.decoder_window(DecoderWindow::SpaceStation).filled()) refresh_iss_passes(app);
}

void refresh_iss_passes(App& app) {
    const std::shared_ptr<IssWindow> window = open_iss_window_record(app);
    if (!window) return;
    const double offset = utc_offset_seconds();
    const double now = unix_now_seconds();
    // Stored together with the rows built from it, because Enter looks up the pass by row number.
    // Refilling one without the other would show the details of the wrong pass.
    window->listed = passes_to_list(app.passes.get(), now);
    refill_list(window->passes, pass_list_rows(window->listed, app.pass_status.get(), offset, now), 0);
}

// ---- Opening, building and closing ----

std::shared_ptr<IssWindow> open_iss_window_record(const App& app) {
    return app.decoder_window(DecoderWindow::SpaceStation).get_as<IssWindow>();
}

void open_iss_window(const AppRef& app) {
    const std::shared_ptr<IssWindow> window = open_job_window<IssWindow>(
        *app, iss_kind, [&]() -> Result<std::shared_ptr<IssWindow>> { return build_iss_window(app); });
    if (!window) return;
    show_status(*window, not_listening_text);
    // Shows the passes already stored before new ones are worked out, so the list is useful during
    // a slow download. If the place is missing, the spawn call refreshes the list again with its
    // sentence.
    refresh_iss_passes(*app);
    spawn_iss_pass_thread(*app);
    gui::focus(window->passes);
}

Result<std::shared_ptr<IssWindow>> build_iss_window(const AppRef& app) {
    if (decoder_stand_ins(DecoderWindow::SpaceStation).build_fails)
        return failure("the space station window is made to fail");
    auto record = std::make_shared<IssWindow>();
    // From here on, a return with a failure drops the only owner of the half-built record.
    if (const Status made = make_job_window(*record, app, iss_window_title, 600, 600); !made)
        return failure(made.error());
    if (!build_iss_controls(*record)) return failure("the space station window's controls couldn't be made");
    auto notice = gui::create_notice(record->window());
    if (!notice) return failure(notice.error());
    record->notice = *notice;
    // One copy of the settings fills both the warning box and the frequency row. Both are set
    // before the events are bound further down.
    const Settings settings = app->settings.get();
    gui::set_checked(record->warn_box, settings.space_station_warnings);
    for (const std::string& row : collect_frequency_choices(iss_picture_frequencies))
        gui::list_add(record->frequencies, row);
    select_list_row(record->frequencies, picture_frequency_row(settings.space_station_pictures_frequency));

    // The record owns the keys and the event binding, so a strong pointer in their callbacks would
    // form a cycle and the record would never be freed.
    const std::weak_ptr<IssWindow> weak = record;
    const AppWeak weak_app = app;
    auto keys = std::make_shared<JobKeys>();
    // These letters match the ones marked with & in the control texts; change a label's letter and
    // its entry here together.
    keys->controls = {
        {record->passes, 'p', ControlRole::List},      {record->details, 'd', ControlRole::TextBox},
        {record->warn_box, 'w', ControlRole::Plain},   {record->frequencies, 'q', ControlRole::List},
        {record->listen_box, 'l', ControlRole::Plain}, {record->status_box, 't', ControlRole::Plain},
    };
    keys->close = [weak_app] {
        if (const AppRef a = weak_app.lock()) close_iss_window(*a);
    };
    keys->manual = [weak_app] {
        if (const AppRef a = weak_app.lock()) shell_open(*a);
    };
    keys->key_down = [weak](HWND control, WPARAM key, bool ctrl, bool shift) {
        return iss_key(weak, control, key, ctrl, shift);
    };
    record->keys = keys;
    bind_job_keys(*record, keys, record->passes);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) { iss_events(weak, e); }))
        record->event_binding = std::move(*b);
    return record;
}

void close_iss_window(App& app) {
    // The stop function hands close_job_window the receiver that tells when the listener has been
    // joined.
    close_job_window<IssWindow>(app, iss_kind, {}, [](IssWindow& w) { return stop_iss_listening(w); });
}

// ---- The passes ----

void show_iss_pass_details(IssWindow& window, App& app) {
    const double offset = utc_offset_seconds();
    const double now = unix_now_seconds();
    const std::optional<std::size_t> row = list_selected_row(window.passes);
    const std::optional<HomeLocation> place = app.settings.borrow()->home;
    // The pass of the row as it was listed, even when it has ended since.
    if (!row || *row >= window.listed.size() || !place) {
        // Reached with no row selected, with the message row of an empty list, or with no home
        // place set.
        say(window, no_pass_picked_text);
        return;
    }
    // The orbit file is read afresh for each Enter. Without a readable file the details still give
    // rise, highest point, set and time in view.
    const auto lines = pass_details_lines(window.listed[*row], iss_read_orbit_file(), *place, offset, now);
    // A Windows multiline edit control breaks lines only at a carriage return and line feed pair.
    gui::set_text(window.details, join_texts(lines, "\r\n"));
    gui::focus(window.details);
}

// ---- The pictures ----

void start_iss_listening(IssWindow& window, App& app) {
    const Settings settings = app.settings.get();
    // Frequency, orbit and place are fixed when listening starts; a later change of these settings
    // doesn't reach a running listener, which is why picking a frequency restarts it.
    PictureListening listening{settings.space_station_pictures_frequency, iss_read_orbit_file(), settings.home};
    // Read now, because `listening` is moved into the thread's function before the status is
    // shown.
    const std::uint32_t hz = listening.picture_hz;
    PictureListenerBody body = listener_stand_in<PictureListenerBody>(DecoderWindow::SpaceStation);
    window.listener.start(
        [body = std::move(body), listening = std::move(listening)](Receiver<StopRequest> stop,
                                                                   PictureEventLink link) mutable {
            if (body)
                body(std::move(listening), std::move(stop), std::move(link));
            else
                iss_picture_listener(std::move(listening), std::move(stop), std::move(link));
        },
        window.notice.sender());
    show_status(window, pictures_starting_text(hz));
}

std::optional<Receiver<JobJoined>> stop_iss_listening(IssWindow& window) {
    // Its last events stay and are shown by later ticks: a picture it finished is still saved.
    std::optional<Receiver<JobJoined>> done = window.listener.stop_keeping_events(Job::SpacePictures);
    show_status(window, not_listening_text);
    return done;
}

void toggle_iss_listening(IssWindow& window, App& app) {
    // The box already shows its new state when the click arrives, so unchecked means the user has
    // just turned listening off.
    if (!gui::is_checked(window.listen_box)) {
        std::optional<Receiver<JobJoined>> done = stop_iss_listening(window);
        // Also withdraws a job that was still waiting for its turn, so it can't begin after the
        // box is cleared.
        forget_waiting_job(app, Job::SpacePictures);
        spawn_job_joiner(app, std::move(done));
        return;
    }
    // A second start would replace a listener that is still at work.
    if (window.listener.running()) return;
    // The radio is paused before the listener starts, since both use the stick. The planned start
    // comes last, so its news can replace the "starting on" status.
    pause_radio_for_job(app);
    start_iss_listening(window, app);
    AppJobDesk desk(app, Job::SpacePictures);
    if (auto news = job_start_planned(desk, plan_job_start(app, Job::SpacePictures))) {
        show_status(window, news->status_word);
        if (news->sentence) say(window, *news->sentence);
    }
}

void pick_iss_picture_frequency(IssWindow& window, App& app) {
    const std::optional<std::size_t> row = list_selected_row(window.frequencies);
    // Leaves the setting alone when no row is selected or the row lies past the table.
    if (!row || *row >= std::size(iss_picture_frequencies)) return;
    const std::uint32_t hz = iss_picture_frequencies[*row].frequency;
    // Must come before the restart below, as start_iss_listening takes its frequency from the
    // settings. With no listener running, the choice is just saved for the next start.
    app.settings.borrow_mut()->space_station_pictures_frequency = hz;
    save_settings(app);
    if (window.listener.running()) {
        // The old listener ends by itself; nobody waits for its join.
        (void)stop_iss_listening(window);
        start_iss_listening(window, app);
    }
    say(window, pictures_on_text(hz));
}

void iss_timer_tick(IssWindow& window, App& app) {
    if (!window.listener.has_events()) return;
    // Copied once for the whole batch, so no borrow of the settings is held while events are
    // handled.
    const std::uint32_t setting = app.settings.borrow()->space_station_pictures_frequency;
    AppJobDesk desk(app, Job::SpacePictures);
    const auto save = [](const SstvPicture& picture) {
        // The file name's time is the moment of saving, when the event is drained, not the moment
        // the picture began.
        return save_iss_picture(pictures_folder(), picture, clock().local_now());
    };
    // Draining doesn't ask whether the listener still runs, so a picture finished just before a
    // stop is saved here too.
    for (const PictureEvent& event : window.listener.take_waiting())
        show_news(window, picture_event_news(event, desk, setting, save));
}

void open_iss_pictures_folder(IssWindow& window) {
    const std::filesystem::path folder = pictures_folder();
    std::error_code ignored;
    // Made first so that there is a folder to open even before any picture has been saved.
    std::filesystem::create_directories(folder, ignored);
    if (const auto& opener = decoder_stand_ins(DecoderWindow::SpaceStation).folder_opener) {
        opener(folder);
        return;
    }
    // Kept in a named variable because ShellExecuteW gets a bare pointer into it.
    const std::wstring path = gui::wide(path_to_utf8(folder));
    ShellExecuteW(window.window(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace bw
