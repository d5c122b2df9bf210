#pragma once
// The App: the one record of the main window, shared by reference with every window handler. It
// holds the window, its controls and menus, the wake-ups of the workers, one slot per child window,
// the radio link, what the radio is tuned to, the settings' copies and the marks by which the
// parts of the program hand work to one another. Only the UI thread touches it.
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/channel.h"
#include "src/ham/iss.h"
#include "src/listening/audio/radio_shared.h"
#include "src/listening/audio/speakers.h"
#include "src/listening/pagers.h"
#include "src/listening/radio/messages.h"
#include "src/listening/soundfile.h"
#include "src/listening/talkgroups.h"
#include "src/sky/skysession/session.h"
#include "src/presets/bands.h"
#include "src/presets/presets.h"
#include "src/presets/presets/hunt.h"
#include "src/presets/presets/station_lists.h"
#include "src/presets/presets/texts.h"
#include "src/presets/ranges.h"
#include "src/presets/scan_commands.h"
#include "src/shell/main/borrow.h"
#include "src/shell/radio_events.h"
#include "src/shell/settings.h"
#include "src/shell/updates/check.h"
#include "src/sticks/jobs.h"
#include "src/weather/weather_actions.h"
#include "src/weather/wxwatch_events.h"

namespace bw {

struct ProgramLife;

// The record of one open child window: its toolkit window, controls, state and bindings.
// Dropping the last reference destroys the window.
class ChildWindow {
public:
    virtual ~ChildWindow() = default;
    virtual HWND window() const = 0;
    // Only the Space station window answers true, while it listens for pictures.
    virtual bool listens_for_pictures() const { return false; }
};

// Holds at most one child window; filled while the window is open.
class ChildWindowSlot {
public:
    bool filled() const { return static_cast<bool>(*slot_.borrow()); }
    void fill(std::shared_ptr<ChildWindow> window) { slot_.set(std::move(window)); }
    std::shared_ptr<ChildWindow> take() { return slot_.take(); }
    std::shared_ptr<ChildWindow> get() const { return slot_.get(); }
    template <class W>
    std::shared_ptr<W> get_as() const {
        return std::dynamic_pointer_cast<W>(slot_.get());
    }

private:
    Guarded<std::shared_ptr<ChildWindow>> slot_;
};

// The decoder windows, in the order of the Radio menu; each is one row of the decoder table.
enum class DecoderWindow : std::uint8_t {
    Planes,
    Acars,
    TalkingPlanes,
    Aprs,
    Balloons,
    Ft8,
    Sensors,
    Wspr,
    SpaceStation,
};
inline constexpr std::size_t decoder_window_count = 9;

// How far the program is in closing. A close that comes while a question runs its own message loop
// is Asked: the questions close unanswered and the close comes back once they have returned. Done:
// the shutdown has run, once.
enum class Closing : std::uint8_t { No, Asked, Done };

// The menu items the event routing recognises, by menu.
struct MainMenuItems {
    // Radio
    gui::MenuItem start_or_stop, mute, volume_up, volume_down, speak_signal, signal_tone, song_title, speak_new_songs,
        speak_morse, sound_output, radios, record, recordings_folder, planes, acars, talking_planes, aprs, balloons,
        ft8, sensors, wspr, space_station, log_hearing, listening_log, send_to_tray, start_in_tray, exit;
    // Band
    std::vector<gui::MenuItem> band_items;  // index = Band
    gui::MenuItem next_band, previous_band;
    // Mode
    std::vector<gui::MenuItem> mode_items;  // index = Mode value
    gui::MenuItem next_mode;
    // Presets
    gui::MenuItem new_bank, add_frequency, rename, delete_item, save_quick_preset, import_presets, add_nearest_airport,
        add_towered_airport, add_wwv;
    std::vector<gui::MenuItem> quick_preset_items;  // quick preset 1 to 10
    // Scan
    gui::MenuItem scan_up, scan_down, scan_this_bank, scan_chosen_banks, scan_nearest_airport, scan_towered_airport,
        scan_ranges, stop_scanning, skip_frequency, last_heard, scan_settings, media_keys;
    // Pagers
    gui::MenuItem listen_pager_tones;
    std::vector<gui::MenuItem> page_alert_items;  // speak, sound, both
    gui::MenuItem name_last_page, pages_folder;
    // Digital
    gui::MenuItem speak_calls, follow_calls, mark_garbled, talkgroups, ignore_talkgroup, whos_talking,
        name_last_talkgroup, calls_folder;
    // The presets list's popups
    std::vector<gui::MenuItem> slot_menu_items, bank_menu_items, quick_bank_menu_items;
    // Weather
    gui::MenuItem go_back_from_alert;
    std::vector<gui::MenuItem> alert_sound_items;  // alert sound 1 to 3
    gui::MenuItem own_sound, play_alert_sound;
    std::vector<gui::MenuItem> alert_volume_items;  // 30 to 80
    gui::MenuItem weather_watch_on, weather_watch_channel, weather_watch_counties, alert_checklist, alerts_heard;
    // Help
    gui::MenuItem manual, check_for_updates;
    std::vector<gui::MenuItem> update_mode_items;      // automatic, ask, off
    std::vector<gui::MenuItem> update_interval_items;  // 0, 15, 30, 60 minutes
    gui::MenuItem install_driver, about;
};

// The fourteen wake-ups, in the order the event handler matches them.
struct MainNotices {
    gui::WakeNotice radio_events_notice, two_second_notice, driver_done_notice, send_to_tray_notice, hide_notice,
        one_second_notice, update_checked_notice, update_downloaded_notice, job_stopped_notice, next_window_notice,
        restore_notice, weather_alerts_notice, weather_watch_notice, passes_notice;
};

struct App {
    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // A weather watch still running (the main window never closed) is stopped and waited for.
    ~App();

    // Window, controls and speech; set once by build_main_window.
    gui::Window main_window;
    HWND frequency_label = nullptr, frequency_box = nullptr, presets_label = nullptr, presets_list = nullptr,
         squelch_label = nullptr, squelch_box = nullptr, signal_label = nullptr, signal_box = nullptr,
         status_label = nullptr, status_box = nullptr, info_label = nullptr, info_box = nullptr, speech_label = nullptr;
    gui::Menu menu_bar, radio_menu, band_menu, mode_menu, presets_menu, scan_menu, pagers_menu, digital_menu, slot_menu,
        bank_menu, quick_bank_menu, weather_menu, alert_volume_menu, help_menu, updates_menu;
    MainMenuItems items;
    Guarded<bool> radios_item_shown{true};
    Guarded<std::uint32_t> taskbar_created_message{0};
    Guarded<std::uint32_t> come_back_message{0};

    // The wake-ups.
    MainNotices notices;

    // The child windows: the dialog windows that count one at a time and the windows of a kind
    // closed last; the decoder windows below.
    ChildWindowSlot name_window, sound_card_window, add_preset_dialog, list_dialog, scan_banks_dialog,
        last_heard_window, scan_settings_window, scan_ranges_window, talkgroups_window, radios_window, updates_window,
        listening_log_window, wxwatch_channel_window, wxwatch_counties_window, alert_checklist_window,
        alerts_heard_window, where_you_are_window;
    ChildWindowSlot closed_updates_window, closed_where_you_are_window, closed_name_window, closed_listening_log_window,
        closed_sound_card_window, closed_talkgroups_window;
    ChildWindowSlot closed_radios_window;
    ChildWindowSlot closed_alerts_heard_window, closed_alert_checklist_window, closed_wxwatch_channel_window,
        closed_wxwatch_counties_window;
    // The decoder windows by kind, open and closed last.
    std::array<ChildWindowSlot, decoder_window_count> decoder_windows, closed_decoder_windows;
    ChildWindowSlot& decoder_window(DecoderWindow kind) { return decoder_windows[static_cast<std::size_t>(kind)]; }
    const ChildWindowSlot& decoder_window(DecoderWindow kind) const {
        return decoder_windows[static_cast<std::size_t>(kind)];
    }
    ChildWindowSlot& closed_decoder_window(DecoderWindow kind) {
        return closed_decoder_windows[static_cast<std::size_t>(kind)];
    }
    // Closed dialog windows waiting to be destroyed outside every dialog handler.
    Guarded<std::vector<std::shared_ptr<ChildWindow>>> retired_windows;
    Guarded<std::uint32_t> dialog_handler_depth{0};

    // The radio link.
    std::shared_ptr<RadioShared> radio_shared;  // set once at start-up, kept until exit
    Guarded<std::optional<Sender<RadioCommand>>> radio_commands;
    Guarded<std::optional<Receiver<RadioEvent>>> radio_events;
    Guarded<std::optional<Speakers>> sound_output;
    Guarded<std::optional<std::string>> sound_device_in_use;
    Guarded<bool> sound_output_failed{false};  // the last opening of the sound output failed
    // Why the sound output failed has been said since it last opened: the tick's retries say no more.
    Guarded<bool> sound_failure_said{false};
    // The next radio start follows a driver installation: the radio thread waits 15 s for its stick.
    Guarded<bool> driver_just_installed{false};
    // The main radio was stopped to start the driver installation.
    Guarded<bool> radio_stopped_for_driver{false};
    // When the last driver installation's result arrived.
    Guarded<std::optional<SteadyTime>> driver_install_finished_at;
    Guarded<bool> deferred_status{false};  // a status refresh waits for the focus to leave the status box
    Guarded<std::optional<RecordingHandle>> recording;
    // The MP3 encoder recordings use; empty for the system's own.
    Mp3EncoderFactory mp3_encoder;
    // What opens the manual; empty for the shell's own "open".
    std::function<void(const std::filesystem::path&)> manual_opener;
    // Signalled by the recording's writer when it fails mid-recording.
    gui::WakeNotice recording_failed_notice;

    // What the radio's events read and change, and the jobs that share the sticks with it.
    Guarded<RadioEventFields> event_fields;
    Guarded<bool> song_question_open{false};
    Guarded<std::uint8_t> saved_mute{2};                // 0 or 1 while the song question muted the radio, else 2
    Guarded<std::optional<std::string>> driver_notice;  // said after the next Playing or NoRadio
    Guarded<SteadyTime> driver_notice_since;            // when driver_notice was stored
    Guarded<DriverWatch> driver_watch;
    Guarded<WaitingLists> waiting_lists;
    Guarded<JobPause> job_pause;

    // What the radio is tuned to.
    Guarded<std::uint32_t> frequency{0};
    Guarded<std::uint32_t> tuning_step{100'000};
    Guarded<std::optional<Band>> band;
    Guarded<Mode> mode{Mode::Wfm};
    Guarded<std::vector<BandFrequency>> band_last_frequencies;
    Guarded<std::string> status_text;
    Guarded<std::optional<std::string>> station_name;

    // Lists loaded at start-up. The page and P25 call state is among the event fields.
    Guarded<std::vector<PagerName>> pager_names;
    Guarded<std::vector<NamedTalkgroup>> talkgroup_names;
    Guarded<TalkgroupChoices> talkgroup_choices;

    // The preset banks, what the presets list shows of them, and the marks their saves read.
    Guarded<Presets> presets{default_presets()};
    Guarded<PresetsView> presets_view;
    Guarded<bool> presets_unreadable{false};   // presets.txt was there at start-up but couldn't be read
    Guarded<bool> old_presets_pending{false};  // the presets came from the old one-list file
    Guarded<std::string> pending_bank_name;    // a new bank's name, waiting for its slot count
    // What the preset dialogs hand on to the quick-slot and bank lists.
    Guarded<std::optional<Preset>> pending_station;       // a typed station waiting for its quick preset
    Guarded<std::vector<ImportedPreset>> pending_import;  // stations read from a file waiting for their bank
    // The control-channel hunt and what the last tick stored to learn control channels from.
    Guarded<ControlChannelHunt> control_channel_hunt;
    Guarded<HuntLearning> hunt_learning;

    // The running scan, the skip list, the scan settings, the Last heard list and the media keys;
    // the Last heard window and the Scan settings dialog closed last.
    Guarded<ScanFields> scan_fields;
    ChildWindowSlot closed_last_heard_window, closed_scan_settings_window;
    // The ranges the Scan ranges window shows, read afresh at each opening, with the mark of a
    // list that stands in for a file that couldn't be read; the range dialog over that window
    // (not one of the counted dialog windows) and the windows of both kinds closed last.
    Guarded<ScanRangeList> scan_ranges;
    ChildWindowSlot range_window, closed_ranges_window, closed_range_window;

    // The planes-and-ACARS session while the planes or the ACARS window is open, and the plane
    // whose ACARS messages are read out, which outlives every session.
    Guarded<std::optional<SkySession>> sky_session;
    Guarded<std::optional<PlaneIdentity>> followed_plane;

    // The weather watch: what its events left (the status words among them), the running thread
    // with its command sender, and the receiving end of its events while it runs.
    Guarded<WxWatchFields> wxwatch;
    Guarded<std::optional<WxWatchWorker>> wxwatch_worker;
    Guarded<std::optional<Receiver<WxWatchEvent>>> wxwatch_events;
    // The user's place shared with the internet alert poller.
    std::shared_ptr<Locked<std::optional<HomeLocation>>> alert_poller_place =
        std::make_shared<Locked<std::optional<HomeLocation>>>();
    // Internet alerts: the poller's reports, the alerts heard (newest first, at most 500, never
    // saved) and said, and the radio as it was before an alert switched it to the weather channel.
    Guarded<std::optional<Receiver<WeatherAlertsUpdate>>> weather_alerts_receiver;
    Guarded<std::vector<std::string>> alerts_heard;
    Guarded<std::vector<AlertSaid>> alerts_said;
    Guarded<std::optional<WeatherGoBack>> weather_go_back;

    // The space station's passes: the current computation's receiving end, the passes of the last
    // computation that worked, the sentence shown instead of them, when the current computation
    // started (steady clock) and the rise of the pass last warned of.
    Guarded<std::optional<Receiver<PassEvent>>> pass_receiver;
    Guarded<std::vector<IssPass>> passes;
    Guarded<std::optional<std::string>> pass_status;
    Guarded<std::optional<SteadyTime>> pass_computation_start;
    Guarded<std::optional<double>> last_warned_rise;

    // The settings' copies: every key the windows use, written back by save_settings. The
    // keys kept in the RadioShared record and in what the radio is tuned to are taken from there
    // when saving.
    Guarded<Settings> settings;

    // Focus and tray.
    Guarded<bool> in_tray{false};
    Guarded<bool> tray_icon_shown{false};
    Guarded<bool> balloon_echo{false};
    Guarded<std::uint32_t> open_message_boxes{0};
    // One copy's hooks, tray, tickers and tick; set once at start-up, kept until exit.
    std::shared_ptr<ProgramLife> life;

    // Start-up and hand-over marks.
    Guarded<bool> auto_start_pending{false};
    Guarded<bool> startup_in_progress{false};
    Guarded<Closing> closing{Closing::No};
    Guarded<bool> first_run{false};
    Guarded<bool> send_to_tray_pending{false};
    Guarded<bool> driver_offer_open{false};
    Guarded<bool> driver_install_running{false};
    Guarded<bool> updates_start_pending{false};
    Guarded<std::uint8_t> updates_mode{255};  // 255 while no mode is chosen
    // The version this program was updated from, until "What's new" has been shown.
    Guarded<std::optional<std::string>> updated_from;

    // Updates: the schedule, the check running, the user's answers and what waits.
    Guarded<std::uint32_t> update_interval_minutes{0};  // 0, 15, 30 or 60
    Guarded<std::uint32_t> update_tick_count{0};
    Guarded<bool> update_check_running{false};
    Guarded<std::optional<std::string>> skip_version;
    Guarded<std::optional<std::string>> not_now_version;  // this run only
    Guarded<std::optional<UpdateInfo>> offered_update;
    Guarded<std::optional<WaitingOffer>> waiting_offer;
    Guarded<std::optional<ParkedUpdate>> downloaded_update;  // installed when the program closes
    Guarded<std::optional<std::string>> downloading_version;
};

using AppRef = std::shared_ptr<App>;
using AppWeak = std::weak_ptr<App>;

// Whether one of the seventeen dialog windows is open.
bool any_child_window_open(const App& app);
// The windows of those that are open, in the same order.
std::vector<HWND> open_dialog_windows(const App& app);

// A close has come: an answer given now is dropped, as the question was closed unanswered.
inline bool program_closing(const App& app) {
    return app.closing.get() != Closing::No;
}

// Whether a window whose background job uses a stick is open.
bool stick_window_open(const App& app);

// Queues a closed dialog window for destruction; destroys the queue when no dialog handler runs.
void retire_dialog(App& app, std::shared_ptr<ChildWindow> window);
void destroy_retired_dialogs(App& app);

// Writes settings.txt from the App's copies and the radio's shared record.
void save_settings(App& app);

}  // namespace bw
