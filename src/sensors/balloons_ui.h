#pragma once
// The Weather balloons window: job 4's window. It lists every radiosonde heard with its distance,
// height, climb, temperature and wind, shows the details of the balloon under the cursor, speaks
// when a balloon is found, passes each 10,000 feet and bursts, and keeps a log a balloon and a
// day in the "Weather balloons" folder. Opening it starts the balloon listener; closing it stops
// the listener and gives the stick back to the radio. The listener's events are drained when its
// notice arrives.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/base/result.h"
#include "src/sensors/balloon_list.h"
#include "src/sensors/sondewatch.h"
#include "src/shell/main/job_window.h"
#include "src/shell/tray.h"

namespace bw {

class BalloonsWindow final : public JobWindow {
public:
    HWND list_label = nullptr, list = nullptr, details_label = nullptr, details = nullptr, speak_box = nullptr,
         status_label = nullptr, status_box = nullptr;
    gui::WakeNotice notice;
    BalloonListener listener;
    BalloonsState state;
    std::shared_ptr<const JobKeys> keys;
};

inline constexpr const char* balloons_window_title = "Brindlewick's SDR - Weather balloons";
inline constexpr const char* balloons_window_failed = "The weather balloons window couldn't be opened.";

void open_balloons_window(const AppRef& app);
void close_balloons_window(App& app);
Result<std::shared_ptr<BalloonsWindow>> build_balloons_window(const AppRef& app);
std::shared_ptr<BalloonsWindow> open_balloons_window_record(const App& app);

// The handler of the window's notice: every waiting event, then the collected sentences said as one.
void drain_balloon_events(BalloonsWindow& window, App& app);
void refresh_balloons_status(BalloonsWindow& window);
void show_balloon_details(BalloonsWindow& window, App& app);
void open_balloons_folder(BalloonsWindow& window);

// The tray's summary of the window's balloons, in list order.
TrayActivity balloons_status_line(const BalloonsWindow& window, const std::optional<HomeLocation>& home);
// The tray tip's summary while the Weather balloons window was the one activated last.
std::optional<TrayActivity> balloons_decoder_summary(App& app, HWND return_window);

// What a test may run in place of the balloon listener (its decoder stand-ins).
using BalloonsListenerBody = std::function<void(Receiver<StopRequest> stop, BalloonEventLink link)>;

}  // namespace bw
