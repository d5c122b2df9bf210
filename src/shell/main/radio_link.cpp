/*
 * Connects the main window to the radio thread and the sound output: it spawns and ends the
 * thread, passes it commands and keeps the events it sends back. A sender in app.radio_commands is
 * the one sign that a radio runs; start_radio fills it, stop_radio empties it, and radio_running
 * reads it. Volume, mute, squelch and the signal tone bypass the commands and go straight into
 * app.radio_shared, so they can change while no radio runs. The output must open before the thread
 * is spawned.
 */
#include "src/shell/main/radio_link.h"

#include <shellapi.h>

#include <algorithm>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/listening/pagers_ui.h"
#include "src/listening/radio/thread.h"
#include "src/presets/scan_ui.h"
#include "src/shell/info_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/status_line.h"
#include "src/shell/status.h"
#include "src/sticks/sticks.h"

namespace bw {

bool radio_running(const App& app) { return app.radio_commands.borrow()->has_value(); }

bool open_sound_output(App& app, bool say_failure) {
    // The old stream stops before the new one opens.
    { std::optional<Speakers> old = app.sound_output.take(); }
    const std::optional<std::string> card = app.settings.borrow()->sound_card;
    Result<Speakers> speakers = open_speakers(app.radio_shared, card);
    if (!speakers) {
        // The old stream is already gone here, so a failure leaves app.sound_output empty.
        // sound_failure_said is set only when the sentence was spoken, which keeps a quiet failure
        // apart from an announced one.
        app.sound_output_failed.set(true);
        set_status(app, "no sound");
        if (say_failure) {
            announce(app, speakers.error());
            app.sound_failure_said.set(true);
        }
        return false;
    }
    app.sound_output_failed.set(false);
    app.sound_failure_said.set(false);
    // The name is read before the next line moves the speakers out.
    app.sound_device_in_use.set(speakers->device_name);
    app.sound_output.set(std::move(*speakers));
    return true;
}

void start_radio(App& app) {
    if (radio_running(app)) return;
    // An output that is still open is kept. When none can be opened, no thread is spawned and
    // radio_running stays false, which start_or_stop_radio checks.
    const bool output_open = app.sound_output.borrow()->has_value();
    if (!output_open && !open_sound_output(app)) {
        set_radio_paused_for_job(false);
        return;
    }
    // The sending end goes into the sink together with the notice's sender and moves on to the
    // thread; the receiving end stays here for the App.
    auto [events_sender, events_receiver] = make_channel<RadioEvent>();
    EventSink sink(std::move(events_sender), app.notices.radio_events_notice.sender());
    set_radio_paused_for_job(true);
    // A driver put in just now may take a while before its stick opens.
    const bool just_installed = app.driver_just_installed.take();
    const Duration wait = just_installed ? std::chrono::seconds(15) : Duration::zero();
    Sender<RadioCommand> commands =
        spawn_radio_thread(app.frequency.get(), app.mode.get(), app.radio_shared, wait, std::move(sink));
    app.radio_commands.set(std::move(commands));
    // The old thread's receiver goes with the events still waiting in it.
    app.radio_events.set(std::move(events_receiver));
    set_status(app, "starting");
}

// Also clears up when no radio runs: only the Quit is skipped then.
void stop_radio(App& app) {
    forget_waiting_job(*app.waiting_lists.borrow_mut(), Job::Radio);
    {
        auto pause = app.job_pause.borrow_mut();
        pause->restart_radio_after_job = false;
    }
    // The scan is ended while app.radio_commands is still filled, so radio_running holds true
    // until then.
    keep_in_scan_range(app);
    forget_scan(app);
    // Taking the sender out makes radio_running false at once, before the thread has acted on
    // Quit. A failed send is ignored, since the radio is to end anyway.
    std::optional<Sender<RadioCommand>> commands = app.radio_commands.take();
    if (commands) (void)commands->send(RadioCommand{RadioCommand::Quit{}});
    commands.reset();
    log_pending_call(app);
    set_radio_paused_for_job(false);
    clear_song_info(app);
    {
        // The block gives the borrow back before set_status runs.
        auto fields = app.event_fields.borrow_mut();
        fields->p25_system_code.reset();
        (void)reset_call_state(*fields);  // the waiting line went out above
        fields->stereo = false;
    }
    { std::optional<Speakers> output = app.sound_output.take(); }
    set_status(app, "stopped");
}

void send_radio_command(App& app, RadioCommand command) {
    auto commands = app.radio_commands.borrow();
    if (!commands->has_value()) return;
    (void)(*commands)->send(std::move(command));
}

void start_or_stop_radio(App& app) {
    if (!radio_running(app)) {
        start_radio(app);
        // A failed start has said its own sentence; "Starting" would replace it in the label.
        if (radio_running(app)) announce(app, "Starting");
        return;
    }
    stop_radio(app);
    // stop_radio leaves this flag alone, so it is cleared here: this stop is not a job's pause.
    app.job_pause.borrow_mut()->radio_paused_by_job = false;
    announce(app, "Stopped");
}

// The shared flag is the only state: it is read, turned over and stored, and the menu's check mark
// follows it. Unlike the tone and the volume, mute is not saved here.
void toggle_mute(App& app) {
    const bool muted = !app.radio_shared->mute.load();
    app.radio_shared->mute.store(muted);
    gui::check_item(app.items.mute, muted);
    refresh_status(app);
    announce(app, muted ? "Muted" : "Sound on");
}

void toggle_signal_tone(App& app) {
    const bool on = !app.radio_shared->signal_tone.load();
    app.radio_shared->signal_tone.store(on);
    gui::check_item(app.items.signal_tone, on);
    save_settings(app);
    announce(app, on ? "Signal tone on" : "Signal tone off");
}

void speak_signal(App& app) {
    // This is the level last stored in event_fields; the radio itself is not asked.
    const std::uint32_t level = app.event_fields.borrow()->signal_level;
    announce(app, "Signal " + std::to_string(level));
}

void change_volume(App& app, VolumeDirection direction) {
    const std::uint32_t v = app.radio_shared->volume.load();
    // Steps of 5 held within 0 to 100: from 98, up gives 100; from 3, down gives 0. The test for
    // less than 5 comes first because an unsigned 3 - 5 would wrap to a huge number.
    const std::uint32_t next = direction == VolumeDirection::Up ? std::min<std::uint32_t>(v + 5, 100)
                                                                : (v < 5 ? 0 : v - 5);
    app.radio_shared->volume.store(next);
    save_settings(app);
    refresh_or_defer_status(app);
    announce(app, "Volume " + std::to_string(next));
}

void set_squelch_level(App& app, std::uint32_t level) {
    // A higher level is lowered, not refused: 55 becomes 40.
    level = std::min<std::uint32_t>(level, 40);
    app.radio_shared->squelch.store(level);
    gui::set_text(app.squelch_box, std::to_string(level));
    save_settings(app);
}

void tune_typed_frequency(App& app) {
    const std::string text = gui::get_text(app.frequency_box);
    // The current band helps decide both the unit and the new band, so on the AM band 760 is read
    // as kilohertz.
    const std::optional<Band> current = app.band.get();
    const TypedFrequency typed = parse_typed_frequency(text, current);
    if (!typed.valid) {
        announce(app,
                 "Type a frequency in megahertz, like 100.7, from 0.1 to 1750. On the AM band, kilohertz, like 760.");
        return;
    }
    set_band(app, typed.hz, band_of_frequency(typed.hz, current));
    announce(app, "Tuned to " + tuned_station_text(app));
}

void shell_open(App& app) {
    const std::filesystem::path manual = program_folder() / "manual.html";
    // An opener set in the App takes the place of the shell call.
    if (app.manual_opener) {
        app.manual_opener(manual);
        return;
    }
    const std::wstring path = gui::wide(path_to_utf8(manual));
    ShellExecuteW(app.main_window.handle(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void refresh_or_defer_status(App& app) {
    // The text stays unchanged while the user is in the box; the flag keeps the refresh due.
    if (GetFocus() == app.status_box) {
        app.deferred_status.set(true);
        return;
    }
    refresh_status(app);
}

}  // namespace bw
