#pragma once
// The 2-second tick: what the main window checks by time rather than by event, one step after
// the other with no early exit. The steps reach the App, the stick tables and the windows only
// through `TickServices`, so that the Windows side stays a thin adapter.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/base/clock.h"
#include "src/ham/iss.h"
#include "src/shell/radio_events.h"
#include "src/sticks/sticks.h"

namespace bw {

// The sound card's outage as the tick follows it.
struct SoundCardWatch {
    bool reopen_pending = false;  // the last reopen failed: try again on the next tick
    bool failure_said = false;    // the failure of this outage has been said once
};

// What the tick keeps between calls.
struct TickState {
    std::uint32_t last_stick_count = 0;
    StickPlugState plug;
    bool first_tick_done = false;
    std::optional<SteadyTime> first_tick_at;  // the tick clock
    SoundCardWatch sound;
};

// The Morse words waiting for a pause in the Morse code, taken out of the radio's event fields.
struct MorseWords {
    std::string log_text;    // everything read since the last pause
    std::string speak_text;  // the word still being read
    std::uint32_t words_a_minute = 0;
};

// How long the Morse code must pause before its words are spoken and logged.
inline constexpr auto morse_pause_time = std::chrono::seconds(4);

class TickServices {
public:
    virtual ~TickServices() = default;
    virtual void announce(const std::string& sentence) = 0;

    // Radio sticks.
    virtual std::uint32_t stick_count() = 0;
    virtual std::vector<Stick> list_sticks() = 0;
    virtual std::vector<Job> active_jobs() = 0;
    virtual bool weather_watch_running() = 0;
    virtual bool driver_install_running() = 0;
    virtual std::optional<SteadyTime> driver_install_finished_at() = 0;
    virtual RadioChoices load_radios() = 0;
    virtual void save_radios(RadioChoices choices) = 0;
    virtual bool radios_item_shown() = 0;
    virtual void set_radios_item_shown(bool shown) = 0;
    // Both the Radios and the Record item are real items of the Radio menu.
    virtual bool radios_item_can_change() = 0;
    virtual void insert_radios_item() = 0;  // "Ra&dios...\tCtrl+Shift+O" before Record
    virtual void remove_radios_item() = 0;

    // The driver watch.
    virtual DriverWatch& driver_watch() = 0;
    virtual bool driver_offer_open() = 0;
    virtual std::uint32_t sticks_needing_driver() = 0;
    // Start-up, the pending automatic start, an installation, the driver question, a yes/no box,
    // a dialog window or a standard dialog box of the UI thread.
    virtual bool driver_question_busy() = 0;
    virtual void set_driver_status_text(std::uint32_t needing) = 0;
    virtual void ask_install_driver(std::uint32_t needing) = 0;

    // The space station: the warnings setting, the window, the pass computation and its passes.
    virtual bool space_station_warnings() = 0;
    virtual bool space_station_window_open() = 0;
    virtual std::optional<SteadyTime> pass_computation_start() = 0;
    virtual void spawn_iss_pass_thread() = 0;
    virtual std::vector<IssPass> stored_passes() = 0;
    virtual std::optional<double> last_warned_rise() = 0;
    virtual void set_last_warned_rise(double rise) = 0;
    // The Morse pause: when Morse text came last (none once its words are taken); the words,
    // taken out with the pause cleared; the "speak morse" setting; the tuned station as
    // station_text gives it; and the folder of the day's Morse logs.
    virtual std::optional<SteadyTime> morse_pause_at() = 0;
    virtual MorseWords take_morse_words() = 0;
    virtual bool speak_morse() = 0;
    virtual std::string station_text() = 0;
    virtual std::filesystem::path morse_folder() = 0;

    // Trunking control channels: learning them and the hunt for one with data, given the tick
    // clock (seconds since the first tick). Nothing by default, for a program without presets.
    virtual void trunking_control_channels(double /*seconds*/) {}
    // The weather watch: its setting, the one-time notice's mark (set and saved by the setter),
    // whether the main radio holds or wants the sticks, its held-back speech and its held sentences
    // once the hold after an alert is over.
    virtual bool weather_watch_on() = 0;
    virtual bool wxwatch_second_stick_said() = 0;
    virtual void set_wxwatch_second_stick_said() = 0;
    virtual bool radio_paused_for_job() = 0;
    virtual void say_wxwatch_text(const std::string& sentence) = 0;
    virtual std::optional<std::string> take_held_wxwatch_texts() = 0;

    // The job-stop safety net: true when the main radio must start again.
    virtual bool job_stop_safety_net(SteadyTime now) = 0;
    virtual void start_radio() = 0;

    // The presets retry: reads presets.txt once more while it couldn't be read at start-up.
    // Nothing by default, for a program without presets.
    virtual void retry_presets() {}

    // The tray icon.
    virtual void refresh_tray_icon() = 0;

    // The Wireless sensors window's details of its chosen sensor, while the window is open.
    // Nothing by default, for a program without that window.
    virtual void refresh_sensors_list() {}

    // The status line.
    virtual bool status_refresh_deferred() = 0;
    virtual bool status_box_has_focus() = 0;
    virtual void refresh_deferred_status() = 0;  // clears the mark and refreshes

    // The sound card.
    virtual bool radio_running() = 0;
    virtual std::optional<std::string> chosen_sound_card() = 0;
    virtual std::optional<std::string> sound_device_in_use() = 0;
    virtual bool sound_output_failed() = 0;
    virtual std::vector<std::string> output_device_names() = 0;
    // Reopens the output on the chosen card or else the default; says its failure only when asked.
    virtual bool open_sound_output(bool say_failure) = 0;
};

inline constexpr const char* tick_radios_item_text = "Ra&dios...\tCtrl+Shift+O";

// "Second radio found: Radio 2. You can choose radios in the Radio menu."
std::string new_radios_text(std::uint32_t plugged, const std::vector<std::string>& names);

void on_tick(TickState& state, TickServices& services);

// The steps one by one, in the order on_tick runs them.
void tick_radio_sticks(TickState& state, TickServices& services);
void tick_driver_watch(TickServices& services);
// A new pass computation every 6 hours while the warnings are on or the Space station window is
// open, then the warning of a good pass that rises within 10 minutes, once per pass.
void tick_space_station(TickServices& services);
void tick_morse_pause(TickServices& services);
// Only on the first tick: a user with one stick, held for the radio, hears once in the program's
// life that the weather watch needs a second one.
void tick_weather_watch_notice(TickServices& services);
void tick_held_weather_watch_texts(TickServices& services);
void tick_job_stop_safety_net(TickServices& services);
void tick_deferred_status(TickServices& services);
void tick_sound_card(SoundCardWatch& watch, TickServices& services);

}  // namespace bw
