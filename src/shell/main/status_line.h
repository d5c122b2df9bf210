#pragma once
// The status line and tuning: the status words, the band, the mode and the channel steps.
#include <optional>
#include <string_view>

#include "src/presets/bands.h"
#include "src/shell/main/app.h"

namespace bw {

// The line as the App shows it now.
std::string current_status_line(const App& app);
void refresh_status(App& app);
void set_status(App& app, std::string_view words);
// Tunes the main radio to `hz`, with the band when given.
void set_band(App& app, std::uint32_t hz, std::optional<Band> band);
void go_to_band(App& app, Band band);
void set_mode(App& app, Mode mode);
// The mode changed without a word: the command to the radio, settings saved, the status refreshed.
void switch_mode_quietly(App& app, Mode mode);
void step_channel(App& app, StepDirection direction);
// The band and mode check marks and the frequency box's label.
void set_frequency_label(App& app);
// "FM broadcast, 100.7 MHz" of what the App is tuned to.
std::string tuned_station_text(const App& app);

}  // namespace bw
