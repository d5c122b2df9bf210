/*
 * Turns the text of the airports table into Airport records, finds the nearest one to a point, and
 * makes names, channels and presets from it. The text is parsed on the first airports_table call
 * for each table generation, and the lookups walk that list from its start. A NearbyAirport points
 * into the list instead of copying the airport. choose_nearest_airport goes through the nearest
 * template and then describes the result, while the channel and preset functions need only an
 * Airport. The words from airport_frequency_kind also decide what counts as voice, because
 * is_weather looks at how they end.
 */
#include "src/sky/airband.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "src/base/geo.h"
#include "src/base/text.h"
#include "src/sky/places.h"

namespace bw {
namespace {

constexpr std::uint32_t emergency_hz = 121'500'000;

// A key that orders 64-bit floats as IEEE 754's total order does (a NaN after every number).
std::int64_t total_order_key(double d) {
    // Negative doubles grow in bit value as they get smaller, so every bit but the sign is flipped
    // to turn their order round. For example, -0.0 becomes -1 and sorts just below +0.0, which
    // stays 0.
    const auto bits = std::bit_cast<std::int64_t>(d);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

std::optional<double> coordinate(std::string_view text) {
    const auto value = parse_decimal(text);
    // A value that isn't finite is refused here, so no airport in the list can put an infinity or
    // a NaN into the distance sums.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

bool ends_with(std::string_view text, std::string_view end) {
    // The size test must come first, since the subtraction would wrap round when the text is
    // shorter than the ending.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string_view without_suffix(std::string_view text, std::string_view end) {
    return ends_with(text, end) ? text.substr(0, text.size() - end.size()) : text;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && lower_ascii(a) == lower_ascii(b);
}

// Depends on the wording of airport_frequency_kind: a new weather kind must end in "weather" too,
// or it will be taken for voice.
bool is_weather(std::string_view words) {
    return ends_with(words, "weather");
}

bool has_tower(const Airport& airport) {
    for (const AirportFrequency& f : airport.frequencies)
        if (f.kind == "TWR") return true;
    return false;
}

// Looks at the table's own frequencies, not at airport_channels, whose added "Emergency" channel
// would make a weather-only airport look as if it had voice. A kind that isn't known reads as
// "ASOS weather" and so doesn't count.
bool has_voice(const Airport& airport) {
    for (const AirportFrequency& f : airport.frequencies)
        if (!is_weather(airport_frequency_kind(f.kind))) return true;
    return false;
}

// The airport's place in channel and bank names: its city, else its name less " Airport".
std::string place_of(const Airport& airport) {
    if (!airport.city.empty()) return airport.city;
    return std::string(without_suffix(airport.name, " Airport"));
}

// Walks the whole list and keeps the best airport that `counts` accepts. The result is empty when
// it accepts none.
template <class Counts>
std::optional<NearbyAirport> nearest(double latitude, double longitude, Counts&& counts) {
    std::optional<NearbyAirport> best;
    for (const Airport& airport : airports_table()) {
        if (!counts(airport)) continue;
        const DistanceAndBearing d = distance_and_bearing(latitude, longitude, airport.latitude, airport.longitude);
        // The strict comparison keeps the earlier airport when two are equally far.
        if (!best || total_order_key(d.miles) < total_order_key(best->miles))
            best = NearbyAirport{&airport, d.miles, d.degrees};
    }
    return best;
}

}  // namespace

std::optional<AirportFrequency> parse_airport_frequency(std::string_view piece) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view value = piece.substr(equals + 1);
    // One leading "+" is dropped before the digits are read, so "TWR=+118300" and "TWR=118300"
    // give the same result, while "TWR=+" is refused as empty.
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t khz = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        khz = khz * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps khz within 32 bits before the next multiplication, so the
        // 64-bit sum can't overflow however many digits follow.
        if (khz > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return AirportFrequency{std::string(piece.substr(0, equals)), static_cast<std::uint32_t>(khz)};
}

std::optional<Airport> parse_airport_line(std::string_view line) {
    std::string_view fields[5];
    // Each of the first five fields must end in a tab. What is left in `line` afterwards starts
    // with the frequencies, which may be empty.
    for (std::string_view& field : fields) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        field = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    const auto latitude = coordinate(fields[3]);
    const auto longitude = coordinate(fields[4]);
    if (!latitude || !longitude) return std::nullopt;
    Airport airport;
    airport.ident = std::string(fields[0]);
    airport.name = std::string(fields[1]);
    airport.city = std::string(fields[2]);
    airport.latitude = *latitude;
    airport.longitude = *longitude;
    // Anything after a further tab is ignored.
    std::string_view frequencies = line.substr(0, line.find('\t'));
    for (;;) {
        const std::size_t comma = frequencies.find(',');
        // A piece that doesn't parse is skipped and the others are kept, so an airport can end up
        // with no frequencies at all and still be in the list.
        if (auto f = parse_airport_frequency(frequencies.substr(0, comma)))
            airport.frequencies.push_back(std::move(*f));
        // The last piece has no comma. Without this break, npos + 1 would wrap to 0, nothing would
        // be removed and the loop would never end.
        if (comma == std::string_view::npos) break;
        frequencies.remove_prefix(comma + 1);
    }
    return airport;
}

std::string_view airport_frequency_kind(std::string_view kind) {
    if (kind == "TWR") return "tower";
    if (kind == "GND") return "ground";
    // Two kinds share these words, so airport_channels numbers them as one group.
    if (kind == "CLD" || kind == "CD") return "clearance delivery";
    if (kind == "APP") return "approach";
    if (kind == "DEP") return "departure";
    if (kind == "A/D") return "approach and departure";
    if (kind == "UNIC") return "UNICOM";
    if (kind == "CTAF") return "CTAF";
    if (kind == "ATIS") return "ATIS weather";
    if (kind == "AWOS") return "AWOS weather";
    return "ASOS weather";
}

const std::vector<Airport>& airports_table() {
    // One list per set of tables, kept for the life of the program: a caller may hold on to
    // airports of the list it got while a test puts other tables in place.
    static std::mutex mutex;
    // The vectors sit behind pointers and entries are never erased, so a returned reference stays
    // good when later generations are added.
    static std::map<std::uint64_t, std::unique_ptr<const std::vector<Airport>>> lists;
    // Held through the parsing, so two threads can't build the same list. place_table_texts takes
    // its own mutex meanwhile, so code holding that one must not call this function.
    std::lock_guard lock(mutex);
    const std::uint64_t generation = place_tables_generation();
    // A new generation starts as a null pointer, which marks a list not read yet. If the reading
    // throws, it stays null and the next call tries again.
    auto& list = lists[generation];
    if (!list) {
        std::vector<Airport> airports;
        std::string_view text = place_table_texts().airports;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // Lines that don't parse are left out, and the others keep the table's order.
            if (auto airport = parse_airport_line(line)) airports.push_back(std::move(*airport));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
        list = std::make_unique<const std::vector<Airport>>(std::move(airports));
    }
    return *list;
}

std::optional<std::string> airport_name_by_ident(std::string_view ident) {
    const Airport* found = nullptr;
    // The first airport with the identifier settles the search, even if it has no tower and the
    // answer is then none.
    for (const Airport& airport : airports_table()) {
        if (same_ignoring_ascii_case(airport.ident, ident)) {
            found = &airport;
            break;
        }
    }
    if (!found || !has_tower(*found)) return std::nullopt;

    std::string name = found->name;
    // A double name keeps only its first part if that already says "Airport". Otherwise the parts
    // are joined, so "X / Y Airport" becomes "X Y Airport".
    if (const std::size_t slash = name.find(" / "); slash != std::string::npos) {
        const std::string before = name.substr(0, slash);
        if (before.find("Airport") != std::string::npos) {
            name = before;
        } else {
            name = before + " " + name.substr(slash + 3);
        }
    }
    // Longer endings come before the shorter ones they contain, and only one is removed. With "
    // Airport" first, "Pittsburgh International Airport" would stop at "Pittsburgh International"
    // instead of "Pittsburgh".
    for (const std::string_view ending :
         {" International Airport", " Regional Airport", " Municipal Airport", " Airport", " International"}) {
        if (ends_with(name, ending)) {
            name.resize(name.size() - ending.size());
            break;
        }
    }
    const std::string_view city = found->city;
    // Only the city's first word is looked for, so "Winston-Salem" is tested as "Winston". If the
    // name has it, the city isn't added; "Logan" with the city "Boston" becomes "Logan in Boston".
    const std::string_view word = city.substr(0, city.find_first_of(" -/"));
    if (word.empty()) return name;
    if (lower_ascii(name).find(lower_ascii(word)) != std::string::npos) return name;
    return name + " in " + found->city;
}

std::optional<NearbyAirport> nearest_airport(double latitude, double longitude, bool tower_only) {
    return nearest(latitude, longitude, [&](const Airport& a) { return !tower_only || has_tower(a); });
}

std::optional<NearbyAirport> nearest_airport_with_voice(double latitude, double longitude, bool tower_only) {
    return nearest(latitude, longitude,
                   [&](const Airport& a) { return (!tower_only || has_tower(a)) && has_voice(a); });
}

std::string airport_distance_text(const Airport& airport, double miles, double bearing) {
    const std::string_view name = without_suffix(airport.name, " Airport");
    std::string text(name);
    // The city is left out when the name already contains it, matched with exact case, so
    // "Pittsburgh International" isn't followed by "Pittsburgh" again.
    if (!airport.city.empty() && name.find(airport.city) == std::string_view::npos) text += ", " + airport.city;
    // To the nearest whole mile, an exact half to the even one (the default rounding mode).
    const double whole = std::nearbyint(miles);
    char number[32];
    // A negative zero compares equal to 0.0 and is replaced, so the text can't read "-0 miles".
    std::snprintf(number, sizeof number, "%.0f", whole == 0.0 ? 0.0 : whole);
    return text + ", " + number + " miles " + std::string(compass_word(bearing));
}

std::vector<AirbandChannel> airport_channels(const Airport& airport) {
    const std::string place = place_of(airport);
    std::vector<AirbandChannel> channels;
    for (std::size_t i = 0; i < airport.frequencies.size(); ++i) {
        const std::string_view words = airport_frequency_kind(airport.frequencies[i].kind);
        // `same` counts the frequencies with these words and `number` is this one's place among
        // them. For TWR, GND, TWR the names end in "tower 1", "ground" and "tower 2"; a kind that
        // occurs once gets no number.
        std::size_t same = 0, number = 0;
        for (std::size_t j = 0; j < airport.frequencies.size(); ++j) {
            if (airport_frequency_kind(airport.frequencies[j].kind) != words) continue;
            ++same;
            if (j <= i) ++number;
        }
        AirbandChannel channel;
        channel.name = place + " " + std::string(words);
        if (same > 1) channel.name += " " + std::to_string(number);
        // The product is taken in 64 bits and capped at the largest 32-bit value, so a huge kHz
        // figure can't wrap round to a plausible frequency. 118300 kHz gives 118300000 Hz.
        channel.hz = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            std::uint64_t{airport.frequencies[i].khz} * 1000, std::numeric_limits<std::uint32_t>::max()));
        channel.voice = !is_weather(words);
        channels.push_back(std::move(channel));
    }
    // Compared in Hz after the conversion, so a table entry of 121500 kHz keeps its own name and
    // no second channel is added.
    bool has_emergency = false;
    for (const AirbandChannel& c : channels) has_emergency = has_emergency || c.hz == emergency_hz;
    if (!has_emergency) channels.push_back({"Emergency", emergency_hz, true});
    return channels;
}

std::vector<AirbandChannel> airport_voice_channels(const Airport& airport) {
    std::vector<AirbandChannel> voice;
    // The list is a temporary owned by this loop, so its channels can be moved out instead of
    // copied.
    for (AirbandChannel& c : airport_channels(airport))
        if (c.voice) voice.push_back(std::move(c));
    return voice;
}

std::string airport_bank_name(const Airport& airport) {
    return "Airport " + place_of(airport);
}

Result<AirportChoice> choose_nearest_airport(const std::optional<HomeLocation>& home, std::uint8_t kind,
                                             bool voice_wanted) {
    if (!home) return failure(no_home_for_airports);
    // Any kind other than airport_kind_any asks for a tower, not just airport_kind_towered.
    const bool tower = kind != airport_kind_any;
    const auto found = voice_wanted ? nearest_airport_with_voice(home->latitude, home->longitude, tower)
                                    : nearest_airport(home->latitude, home->longitude, tower);
    if (!found) return failure(tower ? "No airport with a tower was found." : "No airport was found.");
    return AirportChoice{*found, airport_distance_text(*found->airport, found->miles, found->bearing)};
}

// Weather broadcasts and the emergency channel are included, so the bank has at least one preset
// even for an airport with no frequencies.
std::vector<Preset> airport_bank_presets(const Airport& airport) {
    std::vector<Preset> presets;
    for (const AirbandChannel& c : airport_channels(airport)) presets.push_back(new_preset(c.name, c.hz, Mode::Am));
    return presets;
}

}  // namespace bw
