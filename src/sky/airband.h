#pragma once
// The built-in airports with their air-band frequencies: the table's lines read into airports,
// the spoken words of each kind of frequency, an airport's short spoken name, the nearest airport
// to a place, and its channels as the scans and preset banks take them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/place.h"
#include "src/base/result.h"
#include "src/presets/bands.h"

namespace bw {

struct AirportFrequency {
    std::string kind;  // "TWR", "GND", "ATIS" ... as the table writes it
    std::uint32_t khz = 0;
    bool operator==(const AirportFrequency&) const = default;
};

// One line of the airports table.
struct Airport {
    std::string ident;
    std::string name;
    std::string city;  // may be empty
    double latitude = 0.0;
    double longitude = 0.0;
    std::vector<AirportFrequency> frequencies;  // in the line's order
    bool operator==(const Airport&) const = default;
};

// One channel of an airport offered to a scan or a bank.
struct AirbandChannel {
    std::string name;
    std::uint32_t hz = 0;
    bool voice = true;  // false for the weather broadcasts (ATIS, AWOS, ASOS)
    bool operator==(const AirbandChannel&) const = default;
};

// An airport found near a place, with its great-circle distance and initial bearing from it.
struct NearbyAirport {
    const Airport* airport = nullptr;  // one of airports_table()
    double miles = 0.0;
    double bearing = 0.0;  // degrees, 0 <= bearing < 360
};

// Six tab-separated fields: ident, name, city, latitude, longitude and the frequencies; none when
// a field is missing or a coordinate doesn't read.
std::optional<Airport> parse_airport_line(std::string_view line);
// "KIND=kHz": split at the first "="; the kHz an optional "+" and digits only, fitting 32 bits.
std::optional<AirportFrequency> parse_airport_frequency(std::string_view piece);
// "tower", "ground", ... "ATIS weather"; "ASOS weather" for a kind the program doesn't know.
std::string_view airport_frequency_kind(std::string_view kind);
// The short spoken name of a towered airport looked up by its identifier (any case), for the
// ACARS words: "Pittsburgh", "Chicago O'Hare in Chicago".
std::optional<std::string> airport_name_by_ident(std::string_view ident);

// Every airport of the table in its order, read on the first call for the tables in place.
const std::vector<Airport>& airports_table();

// The nearest airport to the point (with a tower channel when `tower_only`), whatever its other
// channels; of two at the same distance the one earlier in the table.
std::optional<NearbyAirport> nearest_airport(double latitude, double longitude, bool tower_only);
// The same among the airports with at least one voice channel.
std::optional<NearbyAirport> nearest_airport_with_voice(double latitude, double longitude, bool tower_only);

// "Pittsburgh International, Pittsburgh, 12 miles northwest".
std::string airport_distance_text(const Airport& airport, double miles, double bearing);
// The airport's channels in table order, named after its place, with "Emergency" on 121.5 MHz
// added when no channel is on it.
std::vector<AirbandChannel> airport_channels(const Airport& airport);
// The channels without the weather broadcasts.
std::vector<AirbandChannel> airport_voice_channels(const Airport& airport);
// "Airport {}" with the airport's city, or its name less " Airport" when the city is empty.
std::string airport_bank_name(const Airport& airport);

// ---- The nearest-airport commands ----

// What the commands scan or save: 0 the nearest airport, 1 the nearest with a tower.
inline constexpr std::uint8_t airport_kind_any = 0;
inline constexpr std::uint8_t airport_kind_towered = 1;

inline constexpr const char* no_home_for_airports =
    "The program doesn't know where you are yet. Set Where you are in the planes window (Ctrl+J), then try again.";

// The airport a command takes and its description, `airport_distance_text` of it.
struct AirportChoice {
    NearbyAirport found;
    std::string description;
};
// The nearest airport of the kind from the user's place: with `voice_wanted` (the scans) among
// those with a voice channel. Fails with the sentence to say when there is no place or no such
// airport.
Result<AirportChoice> choose_nearest_airport(const std::optional<HomeLocation>& home, std::uint8_t kind,
                                             bool voice_wanted);
// Every channel of the airport as a preset, AM where no band says otherwise.
std::vector<Preset> airport_bank_presets(const Airport& airport);

}  // namespace bw
