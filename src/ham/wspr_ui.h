#pragma once
// The WSPR beacons window: the WSPR job's window. The user picks one of the ten WSPR bands,
// reads the beacons of every two-minute turn newest first with the farthest station in the
// status line, asks for one beacon's details and chooses whether each beacon is spoken. Opening
// it starts the WSPR listener on the last band used; another band restarts it there; closing it
// stops it and gives the stick back to the radio. The listener's events are drained when its
// notice arrives: rows on top, the day's log file, the status line and the spoken beacons.
#include <windows.h>

#include <memory>
#include <optional>

#include "src/ham/hf_ui.h"
#include "src/ham/wspr/beacon_list.h"
#include "src/ham/wspr/listener.h"
#include "src/shell/tray.h"

namespace bw {

// The band window's controls, with the beacons as its list of what was heard.
class WsprWindow final : public HfBandWindow<WsprSpot> {
public:
    // The rows, the status text, the last turn and the farthest station.
    WsprBeacons beacons;
};

inline constexpr const char* wspr_window_failed = "The WSPR window couldn't be opened.";

void open_wspr_window(const AppRef& app);
void close_wspr_window(App& app);
std::shared_ptr<WsprWindow> open_wspr_window_record(const App& app);

TrayActivity wspr_tray_status(const WsprWindow& window, std::uint32_t dial_hz);
// The tray tip's summary while the WSPR window was the one activated last.
std::optional<TrayActivity> wspr_decoder_summary(App& app, HWND return_window);

using WsprListenerBody = HfListenerBody<WsprSpot>;

}  // namespace bw
