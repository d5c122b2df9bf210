/*
 * Routes the main window's events to the radio's features and runs the shutdown. main_window_event
 * locks the weak App reference, then sends a worker's wake-up through match_notice to on_notice,
 * and a menu id through the life and preset handlers to on_menu. The handlers share the App: its
 * notices and menu items hold the ids compared here, and its closing state decides whether
 * wake-ups still count. A close from the window, the Exit item or the taskbar ends in
 * on_main_window_close, which either defers itself while a question or start-up runs, or saves and
 * stops things in a fixed order and ends the message loop.
 */
#include "src/shell/main/main_events.h"

#include "src/acars/acars_ui.h"
#include "src/ham/iss_ui.h"
#include "src/listening/pagers_ui.h"
#include "src/listening/talkgroups_ui.h"
#include "src/planes/airport_ui.h"
#include "src/planes/planes_ui.h"
#include "src/sky/talking_ui.h"
#include "src/presets/banks_ui.h"
#include "src/presets/ranges_ui.h"
#include "src/presets/scan_ui.h"
#include "src/shell/info_ui.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/life.h"
#include "src/shell/main/radio_event_handler.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/recording.h"
#include "src/shell/main/sound_card_window.h"
#include "src/shell/main/status_line.h"
#include "src/shell/status.h"
#include "src/shell/updates/choices.h"
#include "src/shell/updates_ui.h"
#include "src/sticks/driver_ui.h"
#include "src/sticks/jobs_ui.h"
#include "src/sticks/radios_ui.h"
#include "src/weather/alerts_ui.h"
#include "src/weather/weather_ui.h"
#include "src/weather/wxwatch_ui.h"

namespace bw {

// Both the window and the id must agree, so an equal id arriving from another window is not taken
// for one of the App's notices. The table is walked from the top and the first match wins; an
// event that fits no row gives none, and main_window_event then drops it.
std::optional<NoticeKind> match_notice(const App& app, HWND window, UINT id) {
    const MainNotices& n = app.notices;
    const std::pair<const gui::WakeNotice*, NoticeKind> order[] = {
        {&n.radio_events_notice, NoticeKind::RadioEvents},
        {&n.two_second_notice, NoticeKind::TwoSecond},
        {&n.driver_done_notice, NoticeKind::DriverDone},
        {&n.send_to_tray_notice, NoticeKind::SendToTray},
        {&n.hide_notice, NoticeKind::Hide},
        {&n.one_second_notice, NoticeKind::OneSecond},
        {&n.update_checked_notice, NoticeKind::UpdateChecked},
        {&n.update_downloaded_notice, NoticeKind::UpdateDownloaded},
        {&n.job_stopped_notice, NoticeKind::JobStopped},
        {&n.next_window_notice, NoticeKind::NextWindow},
        {&n.restore_notice, NoticeKind::Restore},
        {&n.weather_alerts_notice, NoticeKind::WeatherAlerts},
        {&n.weather_watch_notice, NoticeKind::WeatherWatch},
        {&n.passes_notice, NoticeKind::Passes},
    };
    for (const auto& [notice, kind] : order) {
        if (notice->window() == window && notice->id() == id) return kind;
    }
    return std::nullopt;
}

namespace {

// The life gets the first chance at a notice, and the switch below handles what it declines. The
// owning reference is passed along beside the plain App because some handlers, such as
// updates_tick and handle_wxwatch_events, take the AppRef itself.
void on_notice(const AppRef& ref, NoticeKind kind) {
    App& app = *ref;
    if (app.life && handle_life_notice(app, *app.life, kind)) {
        // The tick's last steps: updates, then the radio starts by itself once start-up is through.
        if (kind == NoticeKind::TwoSecond) {
            updates_tick(ref);
            try_automatic_start(app);
            show_driver_balloon(app);
        }
        // Returning here keeps the tick's last steps from running a second time in the switch,
        // which has its own TwoSecond case for an App whose life is empty.
        return;
    }
    // The tray's, the tickers' and the window switcher's notices are the life's; an App without
    // one (a test's) does nothing on them but the tick's last steps.
    switch (kind) {
        case NoticeKind::RadioEvents:
            handle_radio_events(app);
            break;
        case NoticeKind::TwoSecond:
            updates_tick(ref);
            try_automatic_start(app);
            show_driver_balloon(app);
            break;
        case NoticeKind::DriverDone:
            on_driver_install_done(app);
            break;
        case NoticeKind::UpdateChecked:
            handle_update_result(ref);
            break;
        case NoticeKind::UpdateDownloaded:
            on_update_downloaded(app);
            break;
        case NoticeKind::JobStopped:
            job_stopped(app);
            break;
        case NoticeKind::WeatherAlerts:
            handle_weather_alerts(ref);
            break;
        case NoticeKind::Passes:
            receive_iss_passes(app);
            break;
        case NoticeKind::WeatherWatch:
            handle_wxwatch_events(ref);
            break;
        // These are named instead of covered by a default, so a compiler that warns about
        // unhandled enumerators points here when a NoticeKind is added.
        case NoticeKind::SendToTray:
        case NoticeKind::Hide:
        case NoticeKind::OneSecond:
        case NoticeKind::NextWindow:
        case NoticeKind::Restore:
            break;
    }
}

// The position of the item in its group, if it is one of them.
std::optional<std::size_t> position_in(const std::vector<gui::MenuItem>& group, UINT id) {
    for (std::size_t i = 0; i < group.size(); ++i)
        if (group[i].id == id) return i;
    return std::nullopt;
}

// Finds the command by comparing the id with the stored items one after another; the first match
// runs and an unknown id does nothing. For a group of choices the item's position in its vector is
// the value passed on, so the order in which build_menus appends the group is part of its meaning.
void on_menu(App& app, UINT id) {
    const MainMenuItems& m = app.items;
    const auto is = [&](const gui::MenuItem& item) { return item.id == id; };
    // The decoder windows come from a table. Each row names its item by a pointer to member, which
    // m.*row.menu_item resolves against this App's items, so a new row needs no branch below.
    for (const JobWindowKind& row : decoder_table()) {
        if (!is(m.*row.menu_item)) continue;
        // A decoder window is opened with an owning reference, while this function has only App&.
        // The remembered App supplies one, but it is used only when it is this same App; otherwise
        // the command ends with nothing opened.
        if (const AppRef ref = remembered_app(); ref.get() == &app) row.open(ref);
        return;
    }
    if (is(m.start_in_tray)) {
        // The mutable borrow of the settings ends when the lambda returns, so it is no longer held
        // when save_settings receives the App.
        const bool on = [&] {
            auto s = app.settings.borrow_mut();
            s->start_in_the_system_tray = !s->start_in_the_system_tray;
            return s->start_in_the_system_tray;
        }();
        gui::check_item(m.start_in_tray, on);
        save_settings(app);
    } else if (is(m.check_for_updates)) {
        check_for_updates(app, true);
    } else if (const auto updates = position_in(m.update_mode_items, id)) {
        // The position is the mode number itself: 0 for "Update automatically", 1 for "Ask me
        // first", 2 for "Don't check".
        set_updates_mode(app, static_cast<std::uint8_t>(*updates));
    } else if (const auto interval = position_in(m.update_interval_items, id)) {
        // The position indexes update_intervals, so the menu's texts and that table must keep the
        // same order. The size test makes an item beyond the table's end do nothing instead of
        // reading past it.
        if (*interval < update_intervals.size()) set_update_interval(app, update_intervals[*interval]);
    } else if (is(m.start_or_stop)) {
        start_or_stop_radio(app);
    } else if (is(m.mute)) {
        toggle_mute(app);
    } else if (is(m.volume_up)) {
        change_volume(app, VolumeDirection::Up);
    } else if (is(m.volume_down)) {
        change_volume(app, VolumeDirection::Down);
    } else if (const auto band = position_in(m.band_items, id)) {
        // Items were appended in band_table's order, so the third band arrives as index 2. An
        // index that from_index refuses leaves the band as it is.
        if (const auto b = Band::from_index(*band)) go_to_band(app, *b);
    } else if (is(m.next_band)) {
        go_to_band(app, next_band(app.band.get()));
    } else if (is(m.previous_band)) {
        go_to_band(app, previous_band(app.band.get()));
    } else if (const auto mode = position_in(m.mode_items, id)) {
        // The position is read as the mode's byte: "AM" is 0, "Wide FM" is 2 and "CW" is 6. A byte
        // without a mode changes nothing.
        if (const auto md = mode_from_byte(static_cast<std::uint8_t>(*mode))) set_mode(app, *md);
    } else if (is(m.next_mode)) {
        set_mode(app, next_mode(app.mode.get()));
    } else if (is(m.speak_signal)) {
        speak_signal(app);
    } else if (is(m.signal_tone)) {
        toggle_signal_tone(app);
    } else if (is(m.sound_output)) {
        choose_sound_card_window(app);
    } else if (is(m.radios)) {
        open_radios_window(app);
    } else if (is(m.record)) {
        toggle_recording(app);
    } else if (is(m.recordings_folder)) {
        open_recordings_folder(app);
    } else if (is(m.exit)) {
        on_main_window_close(app);
    } else if (is(m.manual)) {
        shell_open(app);
    } else if (is(m.install_driver)) {
        on_install_driver_command(app);
    } else if (is(m.about)) {
        show_about(app);
    } else if (is(m.scan_up)) {
        scan_step(app, true);
    } else if (is(m.scan_down)) {
        scan_step(app, false);
    } else if (is(m.stop_scanning)) {
        stop_scan(app);
    } else if (is(m.skip_frequency)) {
        toggle_skip(app);
    } else if (is(m.last_heard)) {
        open_last_heard_window(app);
    } else if (is(m.scan_settings)) {
        open_scan_settings(app);
    } else if (is(m.scan_ranges)) {
        open_scan_ranges_window(app);
    } else if (is(m.scan_nearest_airport) || is(m.scan_towered_airport)) {
        // Two items share this branch, so the id is compared once more to choose the kind of
        // airport.
        start_scan(app, true, is(m.scan_nearest_airport) ? ScanKind::NearestAirport : ScanKind::NearestToweredAirport);
    } else if (is(m.add_nearest_airport) || is(m.add_towered_airport)) {
        save_airport_as_bank(app, is(m.add_towered_airport));
    } else if (is(m.media_keys)) {
        toggle_media_keys(app);
    } else if (is(m.speak_morse)) {
        toggle_speak_morse(app);
    } else if (is(m.song_title)) {
        speak_info_field(app);
    } else if (is(m.speak_new_songs)) {
        toggle_speak_songs(app);
    } else if (is(m.add_wwv)) {
        add_wwv_presets(app);
    } else if (is(m.weather_watch_on)) {
        toggle_weather_watch(app);
    } else if (is(m.alerts_heard)) {
        open_alerts_heard(app);
    } else if (is(m.alert_checklist)) {
        open_alert_checklist(app);
    } else if (is(m.weather_watch_channel)) {
        open_wxwatch_channel_window(app);
    } else if (is(m.weather_watch_counties)) {
        open_wxwatch_counties_window(app);
    } else if (is(m.go_back_from_alert)) {
        go_back_from_weather_alert(app);
    } else if (is(m.play_alert_sound)) {
        play_alert_sound(app);
    } else if (is(m.own_sound)) {
        choose_alert_sound(app);
    } else if (const auto sound = position_in(m.alert_sound_items, id)) {
        // Sounds are numbered from 1 while positions start at 0, so the item "Alert sound 1" at
        // position 0 is stored as 1.
        set_alert_sound(app, static_cast<std::uint32_t>(*sound) + 1);
    } else if (const auto volume = position_in(m.alert_volume_items, id)) {
        // Undoes the numbering of the volume submenu, which runs from 30 in steps of 10: position
        // 0 gives 30 and position 5 gives 30 + 50 = 80. Changing the first volume or the step
        // there means changing it here.
        set_alert_volume(app, 30 + 10 * static_cast<std::uint32_t>(*volume));
    } else if (is(m.listen_pager_tones)) {
        toggle_pager_listening(app);
    } else if (const auto alert = position_in(m.page_alert_items, id)) {
        set_page_announcement(app, static_cast<std::uint8_t>(*alert));
    } else if (is(m.name_last_page)) {
        if (const AppRef ref = remembered_app(); ref.get() == &app) name_last_page(ref);
    } else if (is(m.pages_folder)) {
        open_pages_folder(app);
    } else if (is(m.speak_calls)) {
        toggle_talkgroup_speaking(app);
    } else if (is(m.follow_calls)) {
        toggle_talkgroup_following(app);
    } else if (is(m.mark_garbled)) {
        mark_last_call_garbled(app);
    } else if (is(m.talkgroups)) {
        open_talkgroups_window(app);
    } else if (is(m.ignore_talkgroup)) {
        toggle_ignore_playing_talkgroup(app);
    } else if (is(m.whos_talking)) {
        speak_whos_talking(app);
    } else if (is(m.name_last_talkgroup)) {
        if (const AppRef ref = remembered_app(); ref.get() == &app) name_last_talkgroup(ref);
    } else if (is(m.calls_folder)) {
        open_calls_folder(app);
    }
}

}  // namespace

// The lock keeps the App alive until the event has been dealt with, even if a handler lets go of
// another reference. An event that comes after the App is gone is ignored.
void main_window_event(const AppWeak& weak, const gui::Event& event) {
    const AppRef app = weak.lock();
    if (!app) return;
    const HWND main = app->main_window.handle();
    switch (event.kind) {
        case gui::EventKind::Close:
            if (event.window == main) on_main_window_close(*app);
            break;
        case gui::EventKind::Notice:
            // Once closing, no worker's news starts anything again.
            if (program_closing(*app)) break;
            // The event is rebuilt as a WakeNotice to compare the two as a whole. The test for a
            // window keeps a recording_failed_notice whose window is null from counting as a
            // match. This notice is kept outside app.notices, so match_notice would not find it.
            if (app->recording_failed_notice == gui::WakeNotice(event.window, event.id) &&
                app->recording_failed_notice.window()) {
                on_recording_failed(*app);
                break;
            }
            if (const auto kind = match_notice(*app, event.window, event.id)) on_notice(app, *kind);
            break;
        case gui::EventKind::Menu:
            // A menu id passes through up to three handlers, and one that takes it ends the
            // search, so on_menu sees only what the life and the presets have declined.
            if (app->life && handle_life_menu(app, *app->life, event.id)) break;
            // The preset commands are matched ahead of the main window's own; the rows before them
            // in its order are items they never are.
            if (on_presets_menu_command(app, event.id)) break;
            on_menu(*app, event.id);
            break;
        default:
            break;
    }
}

// The hook captures a weak reference, so it does not keep the App alive by itself. When the
// binding can't be made the caller gets none, without the reason.
std::optional<gui::Binding> bind_close_from_taskbar(const AppRef& app) {
    const AppWeak weak = app;
    auto binding = gui::bind_raw(app->main_window.handle(), taskbar_close_id,
                                 [weak](HWND window, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
                                     // Windows uses the low four bits of this wParam for itself,
                                     // so they are masked off before the comparison: 0xF063
                                     // becomes 0xF060, which is SC_CLOSE. While the window is
                                     // enabled the message is passed on, and the close then takes
                                     // its usual way.
                                     if (m != WM_SYSCOMMAND || (w & 0xFFF0) != SC_CLOSE || IsWindowEnabled(window))
                                         return std::nullopt;
                                     if (const AppRef a = weak.lock()) on_main_window_close(*a);
                                     return 0;
                                 });
    if (!binding) return std::nullopt;
    return std::move(*binding);
}

// May be called again at any moment until the closing state is Done. Asked does not stop a later
// call, which is what lets a deferred close come back and carry out the shutdown.
void on_main_window_close(App& app) {
    if (app.closing.get() == Closing::Done) return;
    // Run beneath a question's own message loop, the shutdown would leave the question up (a
    // dialog loop may keep the quit message to itself) and the code that asked it would go on with
    // everything stopped. The questions are closed unanswered instead; start-up ends at its
    // question and closes then, and a running program gets the close back on its main window.
    const bool starting = app.startup_in_progress.get();
    if (starting || gui::open_modal_boxes() > 0) {
        app.closing.set(Closing::Asked);
        const HWND main = app.main_window.handle();
        // The callback holds the window handle and not the App. It posts WM_CLOSE instead of
        // calling back directly, so the close waits in the queue and the code that asked the
        // question can return first. During start-up the callback is empty, because start-up does
        // its own closing.
        gui::close_modal_boxes(starting ? std::function<void()>{} : [main] { PostMessageW(main, WM_CLOSE, 0, 0); });
        return;
    }
    // Set before the first step, so that a second close arriving while one of the steps below runs
    // returns at the top instead of starting the shutdown again.
    app.closing.set(Closing::Done);
    close_program_life(app);
    // A running recording is saved before the radio goes.
    if (app.recording.borrow()->has_value()) toggle_recording(app);
    install_parked_update_at_close(app);
    // The record exists only while the planes window is open. Its logs are stopped through the
    // record first and dropped afterwards; the other way round there would be nothing left to
    // stop.
    if (const auto planes = open_planes_window_record(app)) {
        stop_plane_logs(*planes);
        planes->plane_logs.reset();
    }
    if (const auto acars = open_acars_window_record(app)) acars->plane_logs.reset();
    save_session_report_on_close(app);
    // Settings are written before the radio and the weather watch are stopped, so nothing that
    // stopping them changes gets into this save.
    save_settings(app);
    stop_radio(app);
    stop_weather_watch(app);
    gui::end_message_loop(0);
}

}  // namespace bw
