#include "src/shell/main/startup.h"

#include <shellapi.h>

#include <cstdio>

#include "src/listening/soundfile.h"
#include "src/presets/banks_ui.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/life.h"
#include "src/shell/main/status_line.h"
#include "src/sticks/driver_install/run.h"
#include "src/sticks/driver_ui.h"
#include "src/sticks/sticks.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/main_events.h"
#include "src/shell/main/main_window.h"
#include "src/shell/speak.h"
#include "src/shell/startup_sound.h"
#include "src/planes/airport_ui.h"
#include "src/planes/where_you_are_ui.h"
#include "src/weather/weather_ui.h"
#include "src/weather/wxwatch_ui.h"

namespace bw {
namespace {

void check_group(const std::vector<gui::MenuItem>& group, std::optional<std::size_t> position) {
    for (std::size_t i = 0; i < group.size(); ++i) gui::check_item(group[i], position && *position == i);
}

// Settings into the App, the shared radio record and the controls.
void apply_settings(App& app, const Settings& s) {
    app.frequency.set(s.frequency);
    app.band.set(s.band);
    app.tuning_step.set(s.band ? s.band->info().step : 100'000);
    app.mode.set(s.mode);
    app.band_last_frequencies.set(s.band_last_frequencies);
    app.settings.set(s);

    RadioShared& shared = *app.radio_shared;
    shared.squelch.store(s.squelch);
    gui::set_text(app.squelch_box, std::to_string(s.squelch));
    shared.signal_tone.store(s.signal_tone);
    shared.pager_tones.store(s.pager_tones);
    shared.follow_talkgroups.store(s.follow_calls);
    shared.talkgroup_stay_seconds.store(s.stay_with_a_talkgroup);

    const MainMenuItems& m = app.items;
    gui::check_item(m.signal_tone, s.signal_tone);
    gui::check_item(m.speak_morse, s.speak_morse);
    gui::check_item(m.speak_new_songs, s.speak_songs.value_or(false));
    {
        auto fields = app.event_fields.borrow_mut();
        fields->speak_songs = s.speak_songs;
        fields->speak_morse = s.speak_morse;
        fields->first_run = s.first_run;
    }
    gui::check_item(m.listen_pager_tones, s.pager_tones);
    check_group(m.page_alert_items, s.page_alert);
    gui::check_item(m.speak_calls, s.speak_calls);
    gui::check_item(m.follow_calls, s.follow_calls);
    check_group(m.alert_sound_items, s.alert_sound >= 1 && s.alert_sound <= 3
                                         ? std::optional<std::size_t>(s.alert_sound - 1)
                                         : std::nullopt);
    gui::check_item(m.own_sound, s.alert_sound == 4);
    check_group(m.alert_volume_items, s.alert_volume >= 30 && s.alert_volume <= 80 && s.alert_volume % 10 == 0
                                          ? std::optional<std::size_t>((s.alert_volume - 30) / 10)
                                          : std::nullopt);
    check_group(m.update_mode_items, s.updates ? std::optional<std::size_t>(*s.updates) : std::nullopt);
    const std::uint32_t intervals[] = {0, 15, 30, 60};
    std::optional<std::size_t> interval;
    for (std::size_t i = 0; i < 4; ++i)
        if (intervals[i] == s.update_check) interval = i;
    check_group(m.update_interval_items, interval);
    app.updates_mode.set(s.updates.value_or(255));
    app.update_interval_minutes.set(s.update_check);
    app.skip_version.set(s.skip_version);
    app.updated_from.set(s.updated_from);
}

}  // namespace

std::vector<std::string> collect_args() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list) return args;
    for (int i = 1; i < count; ++i) args.push_back(gui::narrow(list[i]));
    LocalFree(list);
    return args;
}

std::optional<Running> start_program(const Settings& settings, std::shared_ptr<ProgramLife> life,
                                     Mp3EncoderFactory mp3_encoder) {
    if (!gui::start()) return std::nullopt;
    (void)gui::set_default_font("Segoe UI");
    install_windows_speech();

    Running running;
    running.app = std::make_shared<App>();
    App& app = *running.app;
    if (!build_main_window(app)) return std::nullopt;
    app.mp3_encoder = std::move(mp3_encoder);
    app.radio_shared = std::make_shared<RadioShared>(settings.volume);
    apply_settings(app, settings);
    apply_scan_settings(app, settings);
    set_nearest_airport_lookup([](App& a, bool towered) { return nearest_airport_scan(a, towered); });
    app.pager_names.set(load_pagers());
    app.talkgroup_names.set(load_talkgroups());
    (void)migrate_talkgroup_choices(talkgroup_choices_path());
    app.talkgroup_choices.set(load_talkgroup_choices(talkgroup_choices_path()));
    app.radio_shared->ignored_talkgroups.set(ignored_talkgroups(*app.talkgroup_choices.borrow()));
    // An unreadable or slow file leaves the built-in sounds, without a word.
    if (settings.alert_file) load_alert_sound_at_start(*settings.alert_file, *app.radio_shared);
    app.wxwatch.borrow_mut()->status = settings.weather_watch ? wxwatch_starting_status : wxwatch_off_status;
    gui::check_item(app.items.weather_watch_on, settings.weather_watch);

    gui::set_text(app.frequency_box, frequency_number_text(settings.frequency, settings.band));
    set_frequency_label(app);
    if (auto notice = gui::create_notice(app.main_window.handle())) app.recording_failed_notice = *notice;

    // The tick puts it back while two or more sticks are plugged in.
    gui::remove_item(app.items.radios);
    app.radios_item_shown.set(false);

    register_speech_label(app.main_window.handle(), app.speech_label);
    app.life = life ? std::move(life) : std::make_shared<ProgramLife>();
    start_program_life(running.app, *app.life);

    running.control_bindings = bind_control_handlers(running.app);

    // Activating the main window gives the focus back to the control that had it last.
    running.keep_focus_binding = bind_keep_focus(app.main_window.handle(), app.frequency_box, escape_id);
    bind_life_handlers(running.app, *app.life);
    running.media_key_binding = bind_media_key_handler(running.app);
    running.taskbar_close_binding = bind_close_from_taskbar(running.app);

    const AppWeak weak = running.app;
    if (auto b = gui::bind_events(app.main_window.handle(),
                                  [weak](const gui::Event& e) { main_window_event(weak, e); }))
        running.event_binding = std::move(*b);
    if (!start_life_tickers(app)) {
        std::fputs("failed to spawn thread\n", stderr);
        return std::nullopt;
    }

    app.auto_start_pending.set(true);
    set_status(app, "waiting to start");
    set_radio_paused_for_job(true);

    app.first_run.set(settings.first_run);
    gui::check_item(app.items.start_in_tray, settings.start_in_the_system_tray);
    app.send_to_tray_pending.set(settings.start_in_the_system_tray);
    app.startup_in_progress.set(true);
    gui::focus(app.frequency_box);

    // The 2-second tick's driver watch offers through the same dialog as start-up.
    app.life->ask_install_driver = [](App& a, std::uint32_t sticks) { ask_install_driver(a, sticks); };
    // A close while a question is up ends start-up at that question: the questions after it are
    // not asked and nothing more starts; the shutdown follows at once.
    if (!program_closing(app)) first_driver_check(app);
    if (!program_closing(app)) load_presets_at_startup(running.app);
    if (!program_closing(app)) {
        start_alert_poller(app);
        start_weather_watch(app);
        // Asked once while the user's place is unset; the dialog it may open holds the radio's start.
        ask_for_place_at_startup(running.app);
    }

    app.startup_in_progress.set(false);
    if (program_closing(app)) {
        on_main_window_close(app);
        return running;
    }
    // The first tick without a child window runs the start-up updates step.
    app.updates_start_pending.set(true);
    try_automatic_start(app);
    finish_program_start(app, *app.life);
    return running;
}

int run_program(Mp3EncoderFactory mp3_encoder) {
    // The built-in driver-install files come first; then a driver run ends the process with its
    // own code before anything else starts (an elevated copy never takes the single-copy mutex).
    ensure_libwdi_dll();
    const std::vector<std::string> args = collect_args();
    if (const std::optional<int> code = run_driver_install_command(args)) return *code;
    std::shared_ptr<ProgramLife> life = claim_program_life(args);
    // Another copy runs and was asked to come forward.
    if (!life) return 0;
    std::optional<Running> running = start_program(load_settings(), life, std::move(mp3_encoder));
    if (!running) return 0;
    // Closed during start-up, the program has shut down already.
    if (!program_closing(*running->app)) gui::run_message_loop();
    running->event_binding.reset();
    // The tray icon goes first if it is still there, then the control handlers, then the hooks.
    close_program_life(*running->app);
    running->control_bindings.clear();
    end_program_life(*running->app, *running->app->life);
    running->media_key_binding.reset();
    running->taskbar_close_binding.reset();
    running->keep_focus_binding.reset();
    running->app.reset();
    return 0;
}

}  // namespace bw
