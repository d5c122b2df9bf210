#pragma once
// The FT8 window: the FT8 job's window. The user picks one of the ten FT8 bands, reads the
// messages of every 15-second turn newest first, asks for one message's details and chooses
// whether each message is spoken. Opening it starts the FT8 listener on the last band used;
// another band restarts it there; closing it stops it and gives the stick back to the radio.
// The listener's events are drained when its notice arrives (no timer): rows on top, the day's
// log file, the status line and the spoken messages.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/ham/ft8_list.h"
#include "src/ham/ft8watch.h"
#include "src/ham/hf_ui.h"
#include "src/shell/tray.h"

namespace bw {

// The band window's controls, with the messages as its list of what was heard.
class Ft8Window final : public HfBandWindow<Ft8Decode> {
public:
    std::vector<Ft8Row> rows;
    std::string status_text;
    std::size_t last_turn_count = 0;
};

inline constexpr const char* ft8_window_failed = "The FT8 window couldn't be opened.";

void open_ft8_window(const AppRef& app);
void close_ft8_window(App& app);
std::shared_ptr<Ft8Window> open_ft8_window_record(const App& app);

TrayActivity ft8_tray_status(const Ft8Window& window, std::uint32_t dial_hz);
// The tray tip's summary while the FT8 window was the one activated last.
std::optional<TrayActivity> ft8_decoder_summary(App& app, HWND return_window);

using Ft8ListenerBody = HfListenerBody<Ft8Decode>;

}  // namespace bw
