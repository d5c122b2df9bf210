#pragma once
// The nearest-airport commands on the App: the airport the user's place gives, its channels for a
// scan, and its frequencies saved as a preset bank.
#include <optional>

#include "src/presets/scan_commands.h"
#include "src/shell/main/app.h"
#include "src/sky/airband.h"

namespace bw {

// The nearest airport of the kind (0 any, 1 towered) to the user's place, among those with a
// voice channel when `voice_wanted`; says why when there is none.
std::optional<AirportChoice> nearest_airport_channels(App& app, std::uint8_t kind, bool voice_wanted);
// What a scan of the nearest (towered) airport takes: its description and voice channels.
std::optional<AirportScanChoice> nearest_airport_scan(App& app, bool towered);
// Makes a bank of the nearest (towered) airport's frequencies, or adds the missing ones to the
// bank of that name.
void save_airport_as_bank(App& app, bool towered);

}  // namespace bw
