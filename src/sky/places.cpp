/*
 * Serves the texts of the four place tables, looks up ZIP codes, airlines and flight designators
 * in them, and reads typed coordinates. Each lookup scans its table with find_line and stops at
 * the first line that matches, without keeping anything for the next call. Flight texts go from a
 * two-character designator to a three-letter code in flight_to_icao, and from there to a name in
 * airline_by_code. Fixtures swap the texts under tables_mutex and raise the generation number,
 * which tells code that keeps parsed tables to read them again.
 */
#include "src/sky/places.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <mutex>

#include "src/base/text.h"
#include "src/base/unicode.h"

// The tables compiled into the program from data/ (cmake/embed.cmake).
extern "C" const unsigned char bw_zips_txt[];
extern "C" const std::size_t bw_zips_txt_size;
extern "C" const unsigned char bw_airlines_txt[];
extern "C" const std::size_t bw_airlines_txt_size;
extern "C" const unsigned char bw_designators_txt[];
extern "C" const std::size_t bw_designators_txt_size;
extern "C" const unsigned char bw_airports_txt[];
extern "C" const std::size_t bw_airports_txt_size;

namespace bw {
namespace {

// The view covers the array in place and carries its size, so no terminating zero is needed.
std::string_view embedded(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

PlaceTableTexts built_in_tables() {
    return {embedded(bw_zips_txt, bw_zips_txt_size), embedded(bw_airlines_txt, bw_airlines_txt_size),
            embedded(bw_designators_txt, bw_designators_txt_size), embedded(bw_airports_txt, bw_airports_txt_size)};
}

std::mutex tables_mutex;
std::optional<PlaceTableTexts> fixture_tables;  // under tables_mutex
// Atomic so that it can be read without tables_mutex. It only goes up, so a number is not used
// again for other tables.
std::atomic<std::uint64_t> tables_generation{0};

// Calls `each` with every line of the text, a carriage return before the line feed left out,
// until it answers true; answers whether one did.
template <class F>
bool find_line(std::string_view text, F&& each) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (each(line)) return true;
        // Needed for a last line without a line feed: npos + 1 wraps to 0, which would remove
        // nothing and repeat that line forever.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return false;
}

// The field of a tab-separated line, counted from 0; empty past the last.
std::string_view tab_field(std::string_view line, std::size_t index) {
    // Each turn drops one field and its tab; for index 1, "a", "b" and "c" between tabs leave "b"
    // and "c", and the first of them is returned.
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return {};
        line.remove_prefix(tab + 1);
    }
    return line.substr(0, line.find('\t'));
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_capital(char c) {
    return c >= 'A' && c <= 'Z';
}

// Text made only of zeros comes back empty, which flight_to_icao relies on to refuse a flight
// number of zero.
std::string_view skip_zeros(std::string_view text) {
    while (!text.empty() && text.front() == '0') text.remove_prefix(1);
    return text;
}

}  // namespace

PlaceTableTexts place_table_texts() {
    std::lock_guard lock(tables_mutex);
    if (fixture_tables) return *fixture_tables;
    return built_in_tables();
}

std::uint64_t place_tables_generation() {
    return tables_generation.load();
}

namespace testing {

FixturePlaceTables::FixturePlaceTables(PlaceTableTexts texts) {
    std::lock_guard lock(tables_mutex);
    // Remembers what was in force, so fixtures can be nested. They must end in the reverse order
    // of their start, or an older one would put back the wrong tables.
    previous_ = fixture_tables.value_or(built_in_tables());
    fixture_tables = texts;
    ++tables_generation;
}

FixturePlaceTables::~FixturePlaceTables() {
    std::lock_guard lock(tables_mutex);
    fixture_tables = previous_;
    // Putting the old tables back counts as a change too, so they get a new number and
    // airports_table parses them afresh.
    ++tables_generation;
}

}  // namespace testing

std::optional<HomeLocation> zip_location(std::string_view zip) {
    const std::string_view code = trim_white_space(zip);
    if (code.size() != 5) return std::nullopt;
    for (const char c : code)
        if (!is_digit(c)) return std::nullopt;
    std::optional<HomeLocation> found;
    find_line(place_table_texts().zips, [&](std::string_view line) {
        // The length test guarantees that the character at index 5 exists. The space there ends
        // the code, and the latitude and longitude follow, separated by another space.
        if (line.size() <= 5 || line.substr(0, 5) != code || line[5] != ' ') return false;
        std::string_view rest = line.substr(6);
        const std::size_t space = rest.find(' ');
        const auto latitude = parse_decimal(rest.substr(0, space));
        const std::string_view after = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        const auto longitude = parse_decimal(after.substr(0, after.find(' ')));
        if (latitude && longitude) found = HomeLocation{*latitude, *longitude};
        // The search ends at the first line with the code even if its coordinates don't read, and
        // the result is then none.
        return true;
    });
    return found;
}

std::optional<Airline> airline_by_code(std::string_view code) {
    if (code.size() != 3) return std::nullopt;
    std::optional<Airline> found;
    find_line(place_table_texts().airlines, [&](std::string_view line) {
        // The match is exact, so a code in small letters finds nothing here.
        if (line.size() < 4 || line.substr(0, 3) != code || line[3] != '\t') return false;
        found = Airline{tab_field(line, 1), tab_field(line, 2)};
        return true;
    });
    return found;
}

std::optional<IcaoFlight> flight_to_icao(std::string_view flight) {
    const std::string_view text = trim_white_space(flight);
    // The first two characters are compared with every line below, so there must be at least two.
    if (text.size() < 2) return std::nullopt;
    std::optional<std::string_view> code;
    find_line(place_table_texts().designators, [&](std::string_view line) {
        if (line.size() < 3 || line.substr(0, 2) != text.substr(0, 2) || line[2] != '\t') return false;
        code = tab_field(line, 1);
        return true;
    });
    if (!code || text.size() == 2) return std::nullopt;
    // With a designators line that maps "AA" to "AAL", "AA0012" gives "AAL" and "12". Letters
    // after the first digit are kept, as in "12P", but "AA000" has nothing left and is refused.
    const std::string_view number = skip_zeros(text.substr(2));
    if (number.empty() || !is_digit(number.front())) return std::nullopt;
    return IcaoFlight{*code, number};
}

bool flight_matches_callsign(std::string_view flight, std::string_view callsign) {
    const std::string_view sign = trim_white_space(callsign);
    const auto icao = flight_to_icao(flight);
    if (!icao || sign.size() < 3) return false;
    // Leading zeros are dropped on both sides, so "AA0012" matches both "AAL12" and "AAL012". A
    // callsign of just three letters can't match, because the flight's number is never empty.
    return sign.substr(0, 3) == icao->code && skip_zeros(sign.substr(3)) == icao->number;
}

std::string flight_text(std::string_view callsign) {
    const std::string_view sign = trim_white_space(callsign);
    // Only three capitals followed by a digit are taken as an airline callsign. Other signs, and
    // those whose code isn't in the table, are returned trimmed. Zeros in the number stay, unlike
    // in acars_flight_text.
    if (sign.size() > 3 && is_capital(sign[0]) && is_capital(sign[1]) && is_capital(sign[2]) && is_digit(sign[3])) {
        if (const auto airline = airline_by_code(sign.substr(0, 3)))
            return std::string(airline->name) + " " + std::string(sign.substr(3));
    }
    return std::string(sign);
}

std::string acars_flight_text(std::string_view flight) {
    if (const auto icao = flight_to_icao(flight)) {
        if (const auto airline = airline_by_code(icao->code))
            return std::string(airline->name) + " " + std::string(icao->number);
    }
    return std::string(trim_white_space(flight));
}

LatLonReading parse_lat_lon(std::string_view typed, bool is_latitude, bool west_when_unsigned) {
    // A copy of the text, because the letters are made capital in place; `rest` is a view into it.
    std::string text(trim_white_space(typed));
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string_view rest = text;
    double sign = 1.0;
    bool is_signed = false;
    if (!rest.empty()) {
        const char last = rest.back();
        const bool own_letter = is_latitude ? (last == 'N' || last == 'S') : (last == 'E' || last == 'W');
        const bool other_letter = is_latitude ? (last == 'E' || last == 'W') : (last == 'N' || last == 'S');
        // A letter of the other axis means the value was typed in the wrong box, so it is refused
        // rather than ignored.
        if (other_letter) return {};
        if (own_letter) {
            sign = (last == 'S' || last == 'W') ? -1.0 : 1.0;
            is_signed = true;
            rest.remove_suffix(1);
        }
    }
    rest = trim_white_space(rest);
    if (!rest.empty() && rest.front() == '-') {
        rest.remove_prefix(1);
        // The minus flips the sign set by the letter, so "-40 S" reads as +40. Only a minus at the
        // front counts; later ones just separate numbers, as in "40-26-46".
        sign = -sign;
        is_signed = true;
    }
    const auto numbers = lat_lon_numbers(rest);
    if (!numbers) return {};
    const std::vector<double>& n = *numbers;
    double value = 0.0;
    // One number is degrees, two add minutes and three add seconds: "40 26 46" gives 40 + 26/60 +
    // 46/3600, about 40.4461. Text without numbers lands in the default case and is refused.
    switch (n.size()) {
        case 1:
            value = n[0];
            break;
        case 2:
            // Written as a negated "less than" so that a NaN is refused along with 60 and above.
            if (!(n[1] < 60.0)) return {};
            value = n[0] + n[1] / 60.0;
            break;
        case 3:
            if (!(n[1] < 60.0) || !(n[2] < 60.0)) return {};
            value = n[0] + n[1] / 60.0 + n[2] / 3600.0;
            break;
        default:
            return {};
    }
    // Applies only to a longitude with neither letter nor minus: "79.9" becomes -79.9, while "79.9
    // E" stays positive.
    if (!is_latitude && !is_signed && west_when_unsigned) sign = -1.0;
    const double degrees = value * sign;
    const double limit = is_latitude ? 90.0 : 180.0;
    // The limit itself is allowed, so 90 is a valid latitude but "90 0 1" is not. The negated test
    // also refuses a NaN.
    if (!(std::fabs(degrees) <= limit)) return {};
    return {true, degrees};
}

Result<std::vector<double>> lat_lon_numbers(std::string_view text) {
    std::vector<double> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        // Everything but digits and points separates numbers, including degree signs, quotes and
        // minus signs. The sign is therefore lost here, and parse_lat_lon has to take it off
        // first.
        if (!is_digit(text[i]) && text[i] != '.') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
        const std::string_view piece = text.substr(i, end - i);
        const auto number = parse_decimal(piece);
        // One run that doesn't read fails the whole text, so the numbers after it can't slip into
        // the wrong place as minutes or seconds.
        if (!number) return failure("\"" + std::string(piece) + "\" is not a number");
        numbers.push_back(*number);
        i = end;
    }
    return numbers;
}

std::expected<TypedLocation, LocationProblem> read_typed_location(bool by_latitude_and_longitude, std::string_view zip,
                                                                  std::string_view latitude,
                                                                  std::string_view longitude) {
    // Only the boxes of the chosen way are read. The latitude is checked first, so when both are
    // wrong the problem names the latitude box.
    if (by_latitude_and_longitude) {
        const LatLonReading lat = parse_lat_lon(latitude, true, true);
        if (!lat.valid) return std::unexpected(LocationProblem{latitude_problem, LocationBox::Latitude});
        const LatLonReading lon = parse_lat_lon(longitude, false, true);
        if (!lon.valid) return std::unexpected(LocationProblem{longitude_problem, LocationBox::Longitude});
        return TypedLocation{{lat.degrees, lon.degrees}, std::nullopt};
    }
    const std::string_view code = trim_white_space(zip);
    const auto place = zip_location(code);
    if (!place) return std::unexpected(LocationProblem{zip_problem, LocationBox::Zip});
    return TypedLocation{*place, std::string(code)};
}

}  // namespace bw
