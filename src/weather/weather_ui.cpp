/*
 * Carries out weather alerts in the main window and handles the menu's alert sound and volume. The
 * poller's messages arrive through a channel; each is planned, entered in the heard list, acted on
 * by switching the radio if need be, and then announced. Switching stores the radio's earlier
 * state once, and going back takes it out again. Sound and volume live in the settings, from which
 * the menu marks are redrawn, so a setting has to be changed before its marks are refreshed.
 * Borrows of shared fields are kept short, so that functions called later can borrow them again.
 */
#include "src/weather/weather_ui.h"

#include <utility>

#include "platform/curl.h"
#include "src/base/clock.h"
#include "src/base/system.h"
#include "src/base/unicode.h"
#include "src/listening/soundfile.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/status_line.h"
#include "src/sticks/jobs_ui.h"
#include "src/sticks/sticks.h"
#include "src/weather/alerts_ui.h"

namespace bw {
namespace {

AlertSoundChooser& sound_chooser() {
    // Created on first use and kept until the process ends, so it doesn't depend on the order in
    // which static objects are set up.
    static AlertSoundChooser chooser;
    return chooser;
}

std::optional<std::string> choose_sound_file(HWND owner) {
    // An empty chooser tests false and leaves the choice to the file dialog.
    if (const AlertSoundChooser& chooser = sound_chooser()) return chooser(owner);
    return gui::open_file_dialog(
        owner, alert_sound_dialog_title,
        {{"Sound files (*.wav;*.mp3;*.wma;*.m4a)", "*.wav;*.mp3;*.wma;*.m4a"}, {"All files (*.*)", "*.*"}});
}

void close_job_window(App& app, std::uint8_t job) {
    if (const JobWindowKind* row = decoder_row_of_job(static_cast<Job>(job))) row->close(app);
}

// Every decoder window that holds a stick, in the order an alert closes them.
void close_stick_windows(App& app) {
    for (const JobWindowKind& row : decoder_table()) {
        if (decoder_holds_stick(app, row)) row.close(app);
    }
}

// The mode the radio is to be in, as a mode change from the menu makes it, without a word.
void put_mode(App& app, Mode mode) {
    // When the mode already fits, the radio gets no command, the stereo mark stays and the
    // settings aren't written.
    if (mode == app.mode.get()) return;
    app.mode.set(mode);
    app.event_fields.borrow_mut()->stereo = false;
    send_radio_command(app, RadioCommand{RadioCommand::SetMode{mode}});
    set_frequency_label(app);
    save_settings(app);
}

// Whether the front window belongs to the program: the main window, an open decoder window, or a
// window one of them owns.
bool program_in_front(App& app) {
    const HWND front = GetForegroundWindow();
    // Windows can report no foreground window for a moment while the activation changes.
    if (!front) return false;
    const HWND main = app.main_window.handle();
    std::vector<HWND> ours = open_window_handles(app);
    ours.push_back(main);
    const auto is_ours = [&](HWND w) { return std::find(ours.begin(), ours.end(), w) != ours.end(); };
    // Ownership is followed one step: a dialog owned by the main window counts, a window owned by
    // that dialog doesn't.
    const HWND owner = GetWindow(front, GW_OWNER);
    return is_ours(front) || (owner && is_ours(owner));
}

}  // namespace

void set_alert_sound_chooser(AlertSoundChooser chooser) {
    sound_chooser() = std::move(chooser);
}

void start_alert_poller(App& app) {
    // Set before the thread starts, so the first poll finds a saved home at once and doesn't wait
    // out the pause for a missing place.
    app.alert_poller_place->set(app.settings.borrow()->home);
    auto [sender, receiver] = make_channel<WeatherAlertsUpdate>();
    // The receiver is in place before the thread can send its first message.
    app.weather_alerts_receiver.set(std::move(receiver));
    start_weather_thread(app.alert_poller_place, std::move(sender), app.notices.weather_alerts_notice.sender(),
                         [](const CurlRequest& request) { return run_curl(request); });
}

void handle_weather_alerts(const AppRef& app) {
    if (app) handle_weather_alerts(*app);
}

void handle_weather_alerts(App& app) {
    // The channel is emptied into a local list so that the receiver's borrow is over before
    // windows close or anything is announced. A further signal for a message already taken finds
    // the channel empty and does nothing.
    std::vector<WeatherAlertsUpdate> updates;
    {
        auto receiver = app.weather_alerts_receiver.borrow_mut();
        if (!receiver->has_value()) return;
        while (auto received = (*receiver)->try_receive()) updates.push_back(std::move(*received));
    }
    const std::vector<std::string> checks = current_alert_checks(app);
    for (const WeatherAlertsUpdate& update : updates) {
        AlertsPlan plan;
        {
            // The borrow ends with this block, before the plan is carried out; the plan itself may
            // both drop and add entries.
            auto said = app.alerts_said.borrow_mut();
            plan = plan_weather_update(update, checks, *said, clock().steady_now());
        }
        for (const HeardAlert& heard : plan.heard) add_alert_heard(app, heard.event, "internet", heard.status);
        // The switch comes before the sentence. With no channel given, the last used weather
        // frequency or the band's default is tuned.
        if (plan.switch_radio) switch_to_weather_channel(app, std::nullopt);
        if (!plan.sentence) continue;
        if (plan.balloon)
            announce_with_balloon(app, *plan.sentence);
        else
            announce(app, *plan.sentence);
    }
}

bool alert_said_recently(App& app, std::string_view event) {
    auto said = app.alerts_said.borrow_mut();
    return alert_said_recently(*said, event, clock().steady_now());
}

SortedAlerts sort_alerts_for_radio(App& app, std::span<const std::string> events, std::span<const std::string> checks) {
    // Borrowed for change, because sorting also removes expired entries.
    auto said = app.alerts_said.borrow_mut();
    return sort_alerts_for_radio(events, checks, *said, clock().steady_now());
}

void switch_to_weather_channel(App& app, std::optional<std::uint32_t> channel) {
    RadioShared& shared = *app.radio_shared;
    // The only stick is held by a decoder window: every such window closes and the radio comes
    // back once their jobs have stopped.
    const bool only_stick_taken = stick_count() < 2 && stick_window_open(app);
    // With the only stick not taken by a decoder window, at most one job has to give way; no_job
    // means that none does.
    std::uint8_t job_to_close = no_job;
    if (!only_stick_taken) {
        const RunningJobs running = running_jobs(app);
        job_to_close = stick_registry().wx_stick_index(running.radio, active_jobs(running));
    }
    keep_in_scan_range(app);
    // Recorded before mute, volume, band or mode change, and only if no record is waiting. A
    // second alert before Ctrl+E thus keeps the station from before the first one, not the weather
    // channel.
    if (!app.weather_go_back.borrow()->has_value()) {
        // A radio paused for a job counts as on. This is read before the windows close, since
        // closing them leads to changes in the pause record.
        const bool radio_on = radio_running(app) || app.job_pause.borrow()->radio_paused_by_job;
        app.weather_go_back.set(WeatherGoBack{app.band.get(), app.frequency.get(), shared.volume.load(),
                                              shared.mute.load(), radio_on, app.mode.get()});
    }
    if (only_stick_taken) {
        close_stick_windows(app);
        note_radio_paused(*app.job_pause.borrow_mut());
    }
    if (job_to_close != no_job) {
        close_job_window(app, job_to_close);
        // The job's window is closed here, and the radio's return is left to the end of the job.
        app.job_pause.borrow_mut()->restart_radio_after_job = true;
    }
    const bool window_closed = only_stick_taken || job_to_close != no_job;
    forget_scan(app);

    // The shared flag and the menu mark are separate, so both are changed.
    shared.mute.store(false);
    gui::check_item(app.items.mute, false);
    const std::uint32_t alert_volume = app.settings.borrow()->alert_volume;
    shared.volume.store(alert_raised_volume(shared.volume.load(), alert_volume));

    const Band weather = Band::WeatherRadio;
    // Stays empty if the weather band has no remembered frequency.
    std::optional<std::uint32_t> last_used;
    for (const BandFrequency& last : app.band_last_frequencies.get())
        if (last.band == weather) last_used = last.frequency;
    set_band(app, weather_channel_for_alert(last_used, channel), weather);
    put_mode(app, weather.info().default_mode);

    if (!window_closed && !radio_running(app)) {
        // The radio is started directly here, so it no longer counts as paused by a job. After a
        // window was closed this step is skipped, because the stick may still be in use until the
        // job has stopped.
        app.job_pause.borrow_mut()->radio_paused_by_job = false;
        start_radio(app);
    }
    // Only the request is stored; unlike play_alert_sound, this doesn't open the sound output.
    if (!environment_set("SDR_NO_ALERT_SOUND")) shared.cue_request.store(app.settings.borrow()->alert_sound);
    refresh_status(app);

    // The alert comes forward only over the program's own windows, never over another program.
    if (program_in_front(app) && !app.in_tray.get() && IsWindowEnabled(app.main_window.handle())) {
        // A main window in the tray, or disabled as it is under a modal dialog, isn't brought
        // forward.
        const HWND main = app.main_window.handle();
        // Restored first, because a minimised window brought to the front would stay minimised.
        if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
        gui::bring_to_front(main);
    }
}

void go_back_from_weather_alert(App& app) {
    // Taking the record empties it: a second Ctrl+E gets the message below, and the next alert
    // records the radio afresh.
    const std::optional<WeatherGoBack> back = app.weather_go_back.take();
    if (!back) {
        announce(app, no_weather_go_back_text);
        return;
    }
    set_band(app, back->frequency, back->band);
    put_mode(app, back->mode);
    app.radio_shared->volume.store(back->volume);
    app.radio_shared->mute.store(back->muted);
    gui::check_item(app.items.mute, back->muted);
    // The alert may have started a radio that was off. Clearing the pause mark as well keeps it
    // from counting as merely paused by a job.
    if (!back->radio_on) {
        stop_radio(app);
        app.job_pause.borrow_mut()->radio_paused_by_job = false;
    }
    save_settings(app);
    refresh_status(app);
    // The station text is read after the retuning, so it names the restored station.
    announce(app, back_from_alert_text(tuned_station_text(app), back->muted));
}

void refresh_alert_marks(App& app) {
    const std::uint32_t sound = app.settings.borrow()->alert_sound;
    const std::uint32_t volume = app.settings.borrow()->alert_volume;
    const MainMenuItems& m = app.items;
    // Item 0 stands for sound 1, item 1 for sound 2 and so on; sound 4 is the user's own file and
    // has its own item.
    for (std::size_t i = 0; i < m.alert_sound_items.size(); ++i)
        gui::check_item(m.alert_sound_items[i], sound == i + 1);
    gui::check_item(m.own_sound, sound == 4);
    // The items stand for 30 to 80 in steps of ten: a volume of 50 marks item 2, and 45 marks
    // none.
    for (std::size_t i = 0; i < m.alert_volume_items.size() && i < 6; ++i)
        gui::check_item(m.alert_volume_items[i], volume == 30 + 10 * i);
}

void set_alert_sound(App& app, std::uint32_t sound) {
    app.settings.borrow_mut()->alert_sound = sound;
    refresh_alert_marks(app);
    save_settings(app);
    // Played last, as it reads the sound number from the settings just changed.
    play_alert_sound(app);
}

void set_alert_volume(App& app, std::uint32_t volume) {
    app.settings.borrow_mut()->alert_volume = volume;
    refresh_alert_marks(app);
    save_settings(app);
    announce(app, "Alert volume " + std::to_string(volume));
}

void play_alert_sound(App& app) {
    if (environment_set("SDR_NO_ALERT_SOUND")) return;
    // Kept as a plain bool so that the borrow is over before open_sound_output runs.
    const bool open = app.sound_output.borrow()->has_value();
    // A failed opening says why itself.
    if (!open && !open_sound_output(app)) return;
    app.radio_shared->cue_request.store(app.settings.borrow()->alert_sound);
}

void choose_alert_sound(App& app) {
    const std::optional<std::string> path = choose_sound_file(app.main_window.handle());
    if (!path) {
        // Nothing was chosen: the settings stay and the marks are redrawn from them.
        refresh_alert_marks(app);
        return;
    }
    // The file is read before any setting changes, so one that can't be used leaves the earlier
    // sound in force.
    Result<SoundClip> clip = spawn_sound_reader(*path);
    if (!clip) {
        refresh_alert_marks(app);
        announce(app, "That sound couldn't be used: " + clip.error());
        return;
    }
    // The clip is in place before sound 4 is selected and requested.
    app.radio_shared->alert_clip.set(std::move(*clip));
    {
        // This borrow has to end before refresh_alert_marks, which borrows the settings itself.
        auto settings = app.settings.borrow_mut();
        settings->alert_file = *path;
        settings->alert_sound = 4;
    }
    refresh_alert_marks(app);
    save_settings(app);
    // Only the last part of the path is spoken, such as "bell.wav" for a file in a deep folder.
    announce(app, "Alert sound: " + path_to_utf8(path_from_utf8(*path).filename()));
    play_alert_sound(app);
}

}  // namespace bw
