#pragma once
// The APRS window: the APRS job's window. The user hears each new station on 144.390 MHz (or on
// the space station's relay, its Doppler shift followed), reads the stations newest first and
// one station's details, keeps a daily log and picks the relay's frequency. Opening it starts
// the APRS listener; ticking the relay box or picking another relay frequency while it is on
// restarts it; closing it stops it and gives the stick back to the radio. The listener's events
// are drained when its notice arrives (no timer): rows on top, the day's log file, the status
// line and the spoken new stations.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/base/result.h"
#include "src/ham/aprs_list.h"
#include "src/ham/aprswatch.h"
#include "src/shell/main/job_window.h"
#include "src/shell/tray.h"

namespace bw {

class AprsWindow final : public JobWindow {
public:
    HWND stations_label = nullptr, stations = nullptr, details_label = nullptr, details = nullptr, speak_box = nullptr,
         log_box = nullptr, relay_box = nullptr, frequency_label = nullptr, frequency_box = nullptr,
         status_label = nullptr, status_box = nullptr;
    gui::WakeNotice notice;
    JobListener<AprsEvent> listener;
    AprsList list;
    std::shared_ptr<const JobKeys> keys;
    std::optional<gui::Binding> combo_binding;
};

inline constexpr const char* aprs_window_title = "Brindlewick's SDR - APRS ham radio";
inline constexpr const char* aprs_window_failed = "The APRS window couldn't be opened.";

void open_aprs_window(const AppRef& app);
void close_aprs_window(App& app);
Result<std::shared_ptr<AprsWindow>> build_aprs_window(const AppRef& app);
std::shared_ptr<AprsWindow> open_aprs_window_record(const App& app);

void start_aprs_listening(AprsWindow& window, App& app);
void toggle_aprs_relay(AprsWindow& window, App& app);
void pick_aprs_relay_frequency(AprsWindow& window, App& app);
void set_aprs_speak_new(AprsWindow& window, App& app);
void set_aprs_daily_log(AprsWindow& window, App& app);
void open_aprs_folder(AprsWindow& window);
void show_aprs_station_details(AprsWindow& window, App& app);
void aprs_summary(AprsWindow& window);
// The handler of the window's notice.
void aprs_timer_tick(AprsWindow& window, App& app);

// The newest station's key, none with an empty list.
TrayActivity aprs_tray_status(const AprsWindow& window);
// The tray tip's summary while the APRS window was the one activated last.
std::optional<TrayActivity> aprs_decoder_summary(App& app, HWND return_window);

// What a test may run in place of the APRS listener (its decoder stand-ins).
using AprsListenerBody = std::function<void(std::uint32_t frequency, std::optional<HomeLocation> relay_place,
                                            Receiver<StopRequest> stop, AprsEventLink link)>;

}  // namespace bw
