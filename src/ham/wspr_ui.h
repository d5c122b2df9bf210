#pragma once
// The WSPR beacons window: the WSPR job's window. The user picks one of the ten WSPR bands,
// reads the beacons of every two-minute turn newest first with the farthest station in the
// status line, asks for one beacon's details and chooses whether each beacon is spoken. Opening
// it starts the WSPR listener on the last band used; another band restarts it there; closing it
// stops it and gives the stick back to the radio. The listener's events are drained when its
// notice arrives: rows on top, the day's log file, the status line and the spoken beacons.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/base/result.h"
#include "src/ham/hf_ui.h"
#include "src/ham/wspr/beacon_list.h"
#include "src/ham/wspr/listener.h"
#include "src/ham/wspr/receiver.h"
#include "src/shell/main/job_window.h"
#include "src/shell/tray.h"

namespace bw {

// The band window's controls, with the beacons as its list of what was heard.
class WsprWindow final : public HfWindow {
public:
    JobListener<WsprEvent> listener;
    // The rows, the status text, the last turn and the farthest station.
    WsprBeacons beacons;
};

inline constexpr const char* wspr_window_title = "Brindlewick's SDR - WSPR beacons";
inline constexpr const char* wspr_window_failed = "The WSPR window couldn't be opened.";

void open_wspr_window(const AppRef& app);
void close_wspr_window(App& app);
Result<std::shared_ptr<WsprWindow>> build_wspr_window(const AppRef& app);
std::shared_ptr<WsprWindow> open_wspr_window_record(const App& app);

void start_wspr_listening(WsprWindow& window, std::uint32_t dial_hz);
void listen_on_wspr_band(WsprWindow& window, App& app);
void show_wspr_details(WsprWindow& window, App& app);
void open_wspr_folder(WsprWindow& window);
void wspr_turn_summary(WsprWindow& window);
// The handler of the window's notice.
void wspr_timer_tick(WsprWindow& window, App& app);

TrayActivity wspr_tray_status(const WsprWindow& window, std::uint32_t dial_hz);
// The tray tip's summary while the WSPR window was the one activated last.
std::optional<TrayActivity> wspr_decoder_summary(App& app, HWND return_window);

// What a test may run in place of the WSPR listener (its decoder stand-ins).
using WsprListenerBody = std::function<void(std::uint32_t dial_hz, Receiver<StopRequest> stop, WsprEventLink link)>;

}  // namespace bw
