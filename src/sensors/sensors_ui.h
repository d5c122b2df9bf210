#pragma once
// The Wireless sensors window: the sensors job's window. It lists the weather sensors heard on
// 433.92 MHz, the user's named ones first, shows one sensor's details, lets the user name the
// chosen sensor, and holds the two settings of the sensors: whether they are spoken and how often
// each is written to the daily log. Opening it starts the sensor listener on the job's stick;
// closing it stops the listener and gives the stick back to the radio. What the window does with
// what it hears lives in sensor_list; this module binds the controls and speaks.
#include <windows.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/base/result.h"
#include "src/sensors/sensor_list.h"
#include "src/sensors/sensorwatch.h"
#include "src/shell/main/job_window.h"
#include "src/shell/tray.h"

namespace bw {

class SensorsWindow final : public JobWindow {
public:
    HWND sensors_label = nullptr, sensors_list = nullptr, details_label = nullptr, details_box = nullptr,
         name_label = nullptr, name_field = nullptr, speak_check = nullptr, interval_label = nullptr,
         interval_combo = nullptr, status_label = nullptr, status_field = nullptr;
    gui::WakeNotice notice;
    JobListener<SensorEvent> listener;
    SensorWindowState state;
    std::shared_ptr<const JobKeys> keys;
    std::optional<gui::Binding> choice_binding;
};

inline constexpr const char* sensors_window_title = "Brindlewick's SDR - Wireless sensors";
inline constexpr const char* sensors_window_failed = "The wireless sensors window couldn't be opened.";
// The keyed controls' tags: the list, the details, the name, the speak box, the interval choices
// and the status.
inline constexpr std::array<char, 6> sensors_control_tags{'s', 'd', 'n', 'y', 'w', 't'};

void open_sensors_window(const AppRef& app);
void close_sensors_window(App& app);
Result<std::shared_ptr<SensorsWindow>> build_sensors_window(const AppRef& app);
std::shared_ptr<SensorsWindow> open_sensors_window_record(const App& app);

// The handler of the window's notice.
void drain_sensor_events(SensorsWindow& window, App& app);
// The 2-second tick's refresh of the chosen sensor's details.
void refresh_sensors_list(SensorsWindow& window);
void on_sensors_speak_toggled(SensorsWindow& window, App& app);
void on_sensor_interval_chosen(SensorsWindow& window, App& app);
void open_sensors_folder(SensorsWindow& window);

// The tray's summary of the sensors: how many were heard and the sensors listed.
TrayActivity sensors_status_line(const SensorsWindow& window);
// The tray tip's summary while the Wireless sensors window was the one activated last.
std::optional<TrayActivity> sensors_decoder_summary(App& app, HWND return_window);

// What a test may run in place of the sensor listener (its decoder stand-ins).
using SensorsListenerBody = std::function<void(Receiver<StopRequest> stop, SensorEventLink link)>;

}  // namespace bw
