/*
 * Turns the user's home place into a nearest airport, then into scan channels or a preset bank.
 * Both commands go through nearest_airport_channels, which announces a failure itself, so they
 * just stop when it returns nothing.
 */
#include "src/planes/airport_ui.h"

#include "src/presets/banks_ui.h"
#include "src/shell/main/announce.h"

namespace bw {

std::optional<AirportChoice> nearest_airport_channels(App& app, std::uint8_t kind, bool voice_wanted) {
    // Copied out of the settings, and passed on even when no home is set, so that
    // choose_nearest_airport decides the outcome.
    const std::optional<HomeLocation> home = app.settings.borrow()->home;
    Result<AirportChoice> chosen = choose_nearest_airport(home, kind, voice_wanted);
    if (!chosen) {
        announce(app, chosen.error());
        return std::nullopt;
    }
    return std::move(*chosen);
}

std::optional<AirportScanChoice> nearest_airport_scan(App& app, bool towered) {
    const auto chosen = nearest_airport_channels(app, towered ? airport_kind_towered : airport_kind_any, true);
    if (!chosen) return std::nullopt;
    AirportScanChoice scan{chosen->description, {}};
    for (const AirbandChannel& channel : airport_voice_channels(*chosen->found.airport))
        scan.channels.push_back(AirportChannel{channel.name, channel.hz});
    return scan;
}

void save_airport_as_bank(App& app, bool towered) {
    // No voice channel is required here, unlike for a scan.
    const auto chosen = nearest_airport_channels(app, towered ? airport_kind_towered : airport_kind_any, false);
    if (!chosen) return;
    const Airport& airport = *chosen->found.airport;
    add_list_as_bank(app, airport_bank_name(airport), airport_bank_presets(airport), chosen->description, "");
}

}  // namespace bw
