#pragma once
// What the program's life needs besides the App: one copy at a time, the UI thread's hooks and
// activate handler, the tray with its window messages, the two tickers and the 2-second tick.
// Start-up, the main window's notices and menu, and shutdown call the entry points below at
// their places in the fixed order of start-up and shutdown.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/result.h"
#include "src/shell/main/app.h"
#include "src/shell/main/hooks.h"
#include "src/shell/main/main_events.h"
#include "src/shell/tick.h"
#include "src/shell/tray_ui.h"

namespace bw {

struct ProgramLife {
    // Held until the process ends; the system lets it go then (never closed here).
    HANDLE single_copy = nullptr;
    std::unique_ptr<InstalledHooks> hooks;
    std::optional<gui::Binding> activate_binding;
    std::optional<gui::Binding> window_messages_binding;
    std::shared_ptr<Tray> tray = std::make_shared<Tray>();
    TickState tick;
    // The driver offer of the 2-second tick's driver watch; filled by the driver installer's
    // window. While empty the tick sets the status words and asks nothing.
    std::function<void(App&, std::uint32_t sticks)> ask_install_driver;
};

// The single copy: a life holding the mutex, or none when another copy runs (it was asked to come
// back); the program then ends with exit code 0 before the toolkit starts.
std::shared_ptr<ProgramLife> claim_program_life(const std::vector<std::string>& args);

// Right after the speech label is registered: the App in the UI thread's slot (before the hooks
// can look for it), the keyboard hook, the front-window record, then the CBT hook.
void start_program_life(const AppRef& app, ProgramLife& life);

// Right after the keep-focus handler is bound: the activate-program handler, the registered
// window messages, then the tray's window-message handler.
void bind_life_handlers(const AppRef& app, ProgramLife& life);

// After the main window's event handler is bound: the two-second, then the one-second ticker.
// A failure is "failed to spawn thread", and the program stops.
Status start_life_tickers(App& app);

// The last step of start-up: the tray icon in step with the program (and the start in the tray).
void finish_program_start(App& app, ProgramLife& life);

// The notices of the tray, the tick and the window switching: SendToTray, Hide, OneSecond,
// TwoSecond (the tick itself; what follows it on the same notice stays with the caller),
// NextWindow and Restore. False for any other notice, which is left to the caller.
bool handle_life_notice(App& app, ProgramLife& life, NoticeKind kind);

// The Radio menu's "send to tray", log hearing and listening log items. False for any other item.
bool handle_life_menu(const AppRef& app, ProgramLife& life, UINT item);

// The first step of closing the main window: the tray icon goes.
void close_program_life(App& app);

// After the message loop (the event handler unbound, the control handlers dropped): the tray
// icon if it is still there, the window-message and activate handlers, then the CBT hook and the
// keyboard hook, before the App is dropped.
void end_program_life(App& app, ProgramLife& life);

// The 2-second tick's view of the App.
class AppTickServices final : public TickServices {
public:
    AppTickServices(App& app, ProgramLife& life);
    AppTickServices(const AppTickServices&) = delete;
    AppTickServices& operator=(const AppTickServices&) = delete;
    // Puts the driver watch back into the App.
    ~AppTickServices() override;

    void announce(const std::string& sentence) override;
    std::uint32_t stick_count() override;
    std::vector<Stick> list_sticks() override;
    std::vector<Job> active_jobs() override;
    bool weather_watch_running() override;
    bool weather_watch_on() override;
    bool wxwatch_second_stick_said() override;
    void set_wxwatch_second_stick_said() override;
    bool radio_paused_for_job() override;
    void say_wxwatch_text(const std::string& sentence) override;
    std::optional<std::string> take_held_wxwatch_texts() override;
    bool driver_install_running() override;
    std::optional<SteadyTime> driver_install_finished_at() override;
    RadioChoices load_radios() override;
    void save_radios(RadioChoices choices) override;
    bool radios_item_shown() override;
    void set_radios_item_shown(bool shown) override;
    bool radios_item_can_change() override;
    void insert_radios_item() override;
    void remove_radios_item() override;
    DriverWatch& driver_watch() override;
    bool driver_offer_open() override;
    std::uint32_t sticks_needing_driver() override;
    bool driver_question_busy() override;
    void set_driver_status_text(std::uint32_t needing) override;
    void ask_install_driver(std::uint32_t needing) override;
    bool space_station_warnings() override;
    bool space_station_window_open() override;
    std::optional<SteadyTime> pass_computation_start() override;
    void spawn_iss_pass_thread() override;
    std::vector<IssPass> stored_passes() override;
    std::optional<double> last_warned_rise() override;
    void set_last_warned_rise(double rise) override;
    std::optional<SteadyTime> morse_pause_at() override;
    MorseWords take_morse_words() override;
    bool speak_morse() override;
    std::string station_text() override;
    std::filesystem::path morse_folder() override;
    void trunking_control_channels(double seconds) override;
    bool job_stop_safety_net(SteadyTime now) override;
    void start_radio() override;
    void retry_presets() override;
    void refresh_tray_icon() override;
    void refresh_sensors_list() override;
    bool status_refresh_deferred() override;
    bool status_box_has_focus() override;
    void refresh_deferred_status() override;
    bool radio_running() override;
    std::optional<std::string> chosen_sound_card() override;
    std::optional<std::string> sound_device_in_use() override;
    bool sound_output_failed() override;
    std::vector<std::string> output_device_names() override;
    bool open_sound_output(bool say_failure) override;

private:
    App& app_;
    ProgramLife& life_;
    // The App's watch, taken for the tick and put back after it: the tick holds it across calls.
    DriverWatch watch_;
};

// A visible standard dialog box ("#32770") of the calling thread is open.
bool dialog_box_open();

}  // namespace bw
