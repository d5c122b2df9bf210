/*
 * Puts a decoded ACARS message into plain English, and pulls out the plane's position and altitude
 * when it reports them. acars_plain_words is the way in: it tries every line as a weather report,
 * then the reader for the message's label, and falls back to a sentence that names the kind of
 * message and any arrival time and airports found in it. A reader returns none when the text
 * doesn't have its layout, which lets the fallback take over. The position readers all end in
 * position_report_words. Nothing is kept between calls; home, the UTC offset and the session's
 * airline come in with AcarsWordsContext.
 */
#include "src/sky/acarsplain.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "src/base/geo.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/sky/acars_message.h"
#include "src/sky/airband.h"
#include "src/sky/places.h"
#include "src/sky/planelog.h"

namespace bw {

namespace {

constexpr double mph_a_knot = 1.150779;

// These tests compare ASCII ranges directly, so the locale doesn't matter and a negative char is
// harmless, which the <cctype> functions don't promise.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_capital(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_letter_or_digit(char c) {
    return is_digit(c) || is_capital(c) || (c >= 'a' && c <= 'z');
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
// Empty text passes, so callers check the length themselves.
bool all_digits(std::string_view s) {
    for (const char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// text[a..b], cut to the text; empty when a is past its end.
std::string_view slice(std::string_view text, std::size_t a, std::size_t b = std::string_view::npos) {
    // substr throws when it starts past the end, which this check prevents. An end before the
    // start reads to the end of the text instead of wrapping to a huge length.
    if (a >= text.size()) return {};
    return text.substr(a, b == std::string_view::npos || b < a ? std::string_view::npos : b - a);
}

std::string_view trimmed(std::string_view text) {
    return trim_white_space(text);
}

// The fields are views into `text`, which must outlive them.
std::vector<std::string_view> trimmed_fields(std::string_view text) {
    std::vector<std::string_view> fields = split_at(text, ',');
    for (std::string_view& f : fields) f = trimmed(f);
    return fields;
}

// The field, or none when the text doesn't have it.
std::optional<std::string_view> field(const std::vector<std::string_view>& fields, std::size_t i) {
    // None means the field isn't there; a field that is there but blank comes back as an empty
    // view.
    if (i >= fields.size()) return std::nullopt;
    return fields[i];
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines = split_at(text, '\n');
    for (std::string_view& line : lines)
        if (line.ends_with('\r')) line.remove_suffix(1);
    return lines;
}

// Up to the first line feed, without a carriage return before it.
std::string_view raw_first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// Splits at runs of white space, so leading, trailing and doubled spaces give no empty words. The
// words are views into `text`.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Puts a text of several lines on one line with single spaces.
std::string words_joined(std::string_view text) {
    std::string out;
    for (const std::string_view w : words_of(text)) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// A whole number: an optional sign and digits, nothing else, within 64 bits.
std::optional<std::int64_t> parse_whole(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // A sign alone, or no text at all, is no number.
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        // With value at most (max - 9) / 10, value * 10 + 9 still fits, so the next line can't
        // overflow. The largest number read is 9223372036854775799; the few above it are refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// A whole number that fits 32 bits.
std::optional<std::int32_t> parse_whole32(std::string_view text) {
    const auto v = parse_whole(text);
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

// A decimal number that is finite: "nan", "inf" and numbers too large for a double never read.
std::optional<double> parse_finite(std::string_view text) {
    const auto v = parse_decimal(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Digits read as a whole number, saturating far above any degree count so no digit string overflows.
std::uint32_t digits_value(std::string_view digits) {
    // The cap is tested after each digit, so v is at most 1,000,000 before the next multiplication
    // and stays far below the 32-bit limit. The text must be digits only, since nothing checks it
    // here.
    constexpr std::uint32_t cap = 1'000'000;
    std::uint32_t v = 0;
    for (const char c : digits) {
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        if (v > cap) return cap;
    }
    return v;
}

// 15 knots is 15 * 1.150779 = 17.26, said as "17".
std::string mph_text(double knots) {
    return decimal_text(knots * mph_a_knot, 0);
}

std::string outside_air_part(std::int32_t celsius) {
    return "outside air " + temperature_text(celsius);
}

// For messages without a position: only the words are filled in.
AcarsPlainWords words_only(std::string words) {
    AcarsPlainWords out;
    out.words = std::move(words);
    return out;
}

// The sentence is left without a full stop because callers append eta_text and mentions_text to
// it.
std::string cant_be_put(std::string_view lead) {
    return std::string(lead) + ", can't be put in plain words";
}

}  // namespace

// ---- Shared pieces ----

bool is_airport_ident(std::string_view text) {
    // This tests the shape only: any word of four capitals passes, whether or not such an airport
    // exists. Callers that need a real one look up its name too.
    if (text.size() != 4) return false;
    for (const char c : text)
        if (!is_capital(c)) return false;
    return true;
}

// An ident without a known name is still said, as "airport " and its four letters.
std::string airport_words(std::string_view ident) {
    if (auto name = airport_name_by_ident(ident)) return std::move(*name);
    return "airport " + std::string(ident);
}

// Reads HHMM or HHMMSS in UTC and gives local time; the seconds are neither checked nor said.
// "0130" with an offset of -300 is 90 - 300 = -210 minutes, which becomes 1230 after adding a day:
// 20:30 the evening before.
std::optional<std::string> acars_clock_text(std::string_view text, std::int32_t utc_offset_minutes) {
    const std::string_view t = trimmed(text);
    if ((t.size() != 4 && t.size() != 6) || !all_digits(t)) return std::nullopt;
    const int hours = (t[0] - '0') * 10 + (t[1] - '0');
    const int minutes = (t[2] - '0') * 10 + (t[3] - '0');
    if (hours > 23 || minutes > 59) return std::nullopt;
    std::int64_t m = (std::int64_t{hours} * 60 + minutes + utc_offset_minutes) % 1440;
    // The remainder of a negative number is negative in C++, so a time before midnight needs a day
    // added.
    if (m < 0) m += 1440;
    return twelve_hour_text(static_cast<int>(m / 60), static_cast<int>(m % 60));
}

std::string eta_text(std::string_view text, std::int32_t utc_offset_minutes) {
    const std::size_t at = text.find("/ETA ");
    // The found marker is five characters long, so the subtraction can't wrap. Fewer than four
    // characters after it can't hold a time.
    if (at == std::string_view::npos || text.size() - (at + 5) < 4) return {};
    const auto time = acars_clock_text(text.substr(at + 5, 4), utc_offset_minutes);
    // Empty rather than none, so that callers can append the result without a test.
    if (!time) return {};
    return ", expected arrival " + *time;
}

// Names the known airports in order of first mention. A word is an unbroken run of letters and
// digits, so "KJFK/KLAX" gives two idents, while "KJFK1" gives none.
std::vector<std::string> airports_mentioned(std::string_view text) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !is_letter_or_digit(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && is_letter_or_digit(text[i])) ++i;
        const std::string_view word = text.substr(start, i - start);
        // Separators at the end of the text leave an empty word, which is refused here too.
        if (!is_airport_ident(word)) continue;
        auto name = airport_name_by_ident(word);
        if (!name) continue;
        bool repeat = false;
        // Repeats are compared by name, since the name is what is said.
        for (const std::string& n : names) repeat = repeat || n == *name;
        if (!repeat) names.push_back(std::move(*name));
    }
    return names;
}

std::string mentions_text(std::string_view text) {
    const std::vector<std::string> names = airports_mentioned(text);
    if (names.empty()) return {};
    return "; mentions " + join_names_with_and(names);
}

// Gives "A", "A and B" or "A, B and C".
std::string join_names_with_and(const std::vector<std::string>& items) {
    if (items.empty()) return {};
    if (items.size() == 1) return items.front();
    const std::vector<std::string> all_but_last(items.begin(), items.end() - 1);
    return join_texts(all_but_last, ", ") + " and " + items.back();
}

std::string temperature_text(std::int32_t celsius) {
    // 22 Celsius is 39.6 + 32 = 71.6, said as 72. For -18 the sum is -0.4, which rounds to minus
    // zero; the cast to a whole number below makes it a plain 0.
    const double fahrenheit = std::round(static_cast<double>(celsius) * 9.0 / 5.0 + 32.0);
    return std::to_string(static_cast<std::int64_t>(fahrenheit)) + " degrees Fahrenheit, " + std::to_string(celsius) +
           " Celsius";
}

std::string wind_words(double direction_degrees, double knots) {
    return "wind from the " + std::string(compass_word(direction_degrees)) + " at " + mph_text(knots) +
           " miles per hour";
}

// ---- Position reports ----

AcarsPlainWords position_report_words(std::optional<AcarsPosition> position, std::optional<std::int32_t> altitude,
                                      const std::vector<std::string>& parts, const AcarsWordsContext& context) {
    // The order of the sentence is fixed here: place, altitude, then the reader's own parts.
    // Missing ones are left out, and with none at all the words are just "Position report".
    // Position and altitude also go back as values beside the words.
    std::vector<std::string> list;
    if (position) list.push_back(position_from_home_text(position->latitude, position->longitude, context.home));
    if (altitude) list.push_back(grouped_number_text(*altitude) + " feet");
    list.insert(list.end(), parts.begin(), parts.end());
    AcarsPlainWords out;
    out.words = list.empty() ? "Position report" : "Position report: " + join_texts(list, ", ");
    out.position = position;
    out.altitude = altitude;
    return out;
}

std::string position_from_home_text(double latitude, double longitude, const std::optional<HomeLocation>& home) {
    if (home) {
        const DistanceAndBearing d = distance_and_bearing(home->latitude, home->longitude, latitude, longitude);
        const std::string phrase = distance_phrase(d.miles, d.degrees);
        return d.miles < 0.5 ? phrase : phrase + " of you";
    }
    return decimal_text(std::fabs(latitude), 2) + (latitude >= 0.0 ? " north, " : " south, ") +
           decimal_text(std::fabs(longitude), 2) + (longitude >= 0.0 ? " east" : " west");
}

// Reads a hemisphere letter, two degree digits and three digits of tenths of minutes, then the
// same with three degree digits for the longitude. "N40382W073467" is 40 degrees 38.2 minutes
// north and 73 degrees 46.7 minutes west, or 40.6367 and -73.7783. Spaces and commas are dropped
// first, and characters after the thirteenth are ignored.
std::optional<AcarsPosition> parse_compact_position(std::string_view text) {
    std::string t;
    for (const char c : text)
        if (c != ' ' && c != ',') t.push_back(c);
    if (t.size() < 13 || (t[0] != 'N' && t[0] != 'S') || (t[6] != 'E' && t[6] != 'W')) return std::nullopt;
    const std::string_view s = t;
    if (!all_digits(s.substr(1, 5)) || !all_digits(s.substr(7, 6))) return std::nullopt;
    const double lat_minutes = digits_value(s.substr(3, 3)) / 10.0;
    const double lon_minutes = digits_value(s.substr(10, 3)) / 10.0;
    if (lat_minutes >= 60.0 || lon_minutes >= 60.0) return std::nullopt;
    double latitude = digits_value(s.substr(1, 2)) + lat_minutes / 60.0;
    double longitude = digits_value(s.substr(7, 3)) + lon_minutes / 60.0;
    // Checked on the unsigned values; the signs are put on afterwards.
    if (!on_the_earth(latitude, longitude)) return std::nullopt;
    if (t[0] == 'S') latitude = -latitude;
    if (t[6] == 'W') longitude = -longitude;
    return AcarsPosition{latitude, longitude};
}

// The place of the decimal point tells the two forms apart. Up to two digits before it for a
// latitude, or three for a longitude, are plain degrees: "40.637". Four or five digits are degrees
// and minutes: "4038.20" is 40 + 38.2 / 60 = 40.6367. A number without a point is refused, as its
// form can't be told.
std::optional<double> parse_coordinate_number(std::string_view number, CoordinateKind kind) {
    const std::size_t d = number.find('.');
    if (d == std::string_view::npos) return std::nullopt;
    const auto value = parse_finite(number);
    if (!value) return std::nullopt;
    const double limit = kind == CoordinateKind::Latitude ? 90.0 : 180.0;
    const std::size_t degree_digits = kind == CoordinateKind::Latitude ? 2 : 3;
    double degrees = 0.0;
    if (d <= degree_digits) {
        degrees = *value;
    } else if (d == 4 || d == 5) {
        const double whole = std::trunc(*value / 100.0);
        // Refuses the degrees before they are combined with the minutes; the check at the end
        // catches a limit passed by the minutes alone.
        if (std::fabs(whole) > limit) return std::nullopt;
        const double minutes = *value - 100.0 * whole;
        if (minutes >= 60.0) return std::nullopt;
        degrees = whole + minutes / 60.0;
    } else {
        return std::nullopt;
    }
    // Also 90 degrees and 30 minutes: no place lies beyond the poles.
    if (std::fabs(degrees) > limit) return std::nullopt;
    return degrees;
}

// Finds the first complete pair of N or S with a number and E or W with a number. When any piece
// is missing, the search goes on from the next letter instead of giving up, so a stray N or S
// earlier in the text doesn't hide a position.
std::optional<AcarsPosition> find_position_in_text(std::string_view text) {
    const auto skip = [&](std::size_t i, std::string_view what) {
        while (i < text.size() && what.find(text[i]) != std::string_view::npos) ++i;
        return i;
    };
    const auto number_at = [&](std::size_t i) {
        std::size_t end = i;
        while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
        return text.substr(i, end - i);
    };
    constexpr std::string_view white = " \t\n\r\v\f";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != 'N' && text[i] != 'S') continue;
        // An N or S right after a letter or digit is the inside or end of a word, such as the S of
        // "POS", and doesn't start a position.
        if (i > 0 && is_letter_or_digit(text[i - 1])) continue;
        std::size_t at = skip(i + 1, white);
        const std::string_view lat_text = number_at(at);
        // When no digits follow, the number is empty and is refused for its missing point.
        const auto latitude = parse_coordinate_number(lat_text, CoordinateKind::Latitude);
        if (!latitude) continue;
        // Only spaces and commas may stand between the latitude and E or W.
        at = skip(at + lat_text.size(), " ,");
        if (at >= text.size() || (text[at] != 'E' && text[at] != 'W')) continue;
        const char east_west = text[at];
        at = skip(at + 1, white);
        const auto longitude = parse_coordinate_number(number_at(at), CoordinateKind::Longitude);
        if (!longitude) continue;
        return AcarsPosition{text[i] == 'S' ? -*latitude : *latitude, east_west == 'W' ? -*longitude : *longitude};
    }
    return std::nullopt;
}

// Reads degrees, two digits of minutes and two of seconds without separators. "403812" with two
// degree digits is 40 + 38 / 60 + 12 / 3600 = 40.6367. The caller gives the number of degree
// digits, and the length must match it exactly.
std::optional<double> parse_dms_coordinate(std::string_view text, std::size_t degree_digits) {
    const std::string_view t = trimmed(text);
    if (degree_digits == 0 || t.size() != degree_digits + 4 || !all_digits(t)) return std::nullopt;
    const std::uint32_t minutes = digits_value(t.substr(degree_digits, 2));
    const std::uint32_t seconds = digits_value(t.substr(degree_digits + 2, 2));
    if (minutes >= 60 || seconds >= 60) return std::nullopt;
    return digits_value(t.substr(0, degree_digits)) + minutes / 60.0 + seconds / 3600.0;
}

// An altitude outside 0 to 60,000 feet is treated as unreadable, so the report is told without it
// or, for label 16, refused.
std::optional<std::int32_t> parse_altitude_feet(std::string_view text) {
    const auto feet = parse_whole32(trimmed(text));
    if (!feet || *feet < 0 || *feet > 60'000) return std::nullopt;
    return feet;
}

// P stands for plus and M for minus, followed by one or two digits and an optional C: "M52C" is
// -52 and "P05" is 5. Without the letter there is no reading.
std::optional<std::int32_t> parse_signed_temperature(std::string_view text) {
    const std::string_view t = trimmed(text);
    if (t.empty() || (t[0] != 'P' && t[0] != 'M')) return std::nullopt;
    std::string_view rest = trimmed(t.substr(1));
    while (rest.ends_with('C')) rest.remove_suffix(1);
    if (rest.empty() || rest.size() > 2 || !all_digits(rest)) return std::nullopt;
    const auto value = static_cast<std::int32_t>(digits_value(rest));
    return t[0] == 'M' ? -value : value;
}

// Comma fields: 0 contains "POS", 1 is the compact position, 2 the altitude in hundreds of feet, 3
// and 4 the airports from and to, and 7 the expected time. Only the first two are required; the
// others are left out when they don't read.
std::optional<AcarsPlainWords> read_position_44(std::string_view text, const AcarsWordsContext& context) {
    const std::vector<std::string_view> fields = trimmed_fields(text);
    if (fields.size() < 2 || fields[0].find("POS") == std::string_view::npos) return std::nullopt;
    const auto position = parse_compact_position(fields[1]);
    if (!position) return std::nullopt;
    std::optional<std::int32_t> altitude;
    // "350" becomes 35,000 feet. Three characters at most also keeps the multiplication by 100
    // small.
    if (const auto f = field(fields, 2); f && f->size() <= 3) {
        if (const auto level = parse_whole32(*f)) altitude = *level * 100;
    }
    std::vector<std::string> parts;
    const auto from = field(fields, 3), to = field(fields, 4);
    if (from && to && is_airport_ident(*from) && is_airport_ident(*to))
        parts.push_back("from " + airport_words(*from) + " to " + airport_words(*to));
    if (const auto f = field(fields, 7)) {
        if (const auto time = acars_clock_text(*f, context.utc_offset_minutes)) parts.push_back("expected at " + *time);
    }
    return position_report_words(position, altitude, parts, context);
}

// A layout of fixed columns: the airports at 5 and 9, N or S at 13, six latitude digits at 14, E
// or W at 20, seven longitude digits at 21 and the altitude in hundreds of feet at 28. That makes
// 31 characters, so the length check comes before any column is read.
std::optional<AcarsPlainWords> read_position_15(std::string_view text, const AcarsWordsContext& context) {
    if (!text.starts_with("FST01") || text.size() < 31) return std::nullopt;
    if ((text[13] != 'N' && text[13] != 'S') || (text[20] != 'W' && text[20] != 'E')) return std::nullopt;
    const auto lat = parse_finite(text.substr(14, 6));
    const auto lon = parse_finite(text.substr(21, 7));
    if (!lat || !lon) return std::nullopt;
    // The numbers are ten-thousandths of a degree: "406367" is 40.6367 and "0737783" is 73.7783.
    const double latitude = (text[13] == 'S' ? -*lat : *lat) / 10'000.0;
    const double longitude = (text[20] == 'W' ? -*lon : *lon) / 10'000.0;
    if (!on_the_earth(latitude, longitude)) return std::nullopt;
    std::optional<std::int32_t> altitude;
    if (const auto level = parse_whole32(text.substr(28, 3))) altitude = *level * 100;
    std::vector<std::string> parts{"from " + airport_words(text.substr(5, 4)) + " to " +
                                   airport_words(text.substr(9, 4))};
    // The first four-character word ending in C is taken as the temperature. The search stops
    // there even when it doesn't read, so a later word can't be mistaken for it.
    for (const std::string_view word : words_of(text.substr(5))) {
        if (word.size() != 4 || word[3] != 'C') continue;
        if (const auto celsius = parse_signed_temperature(word)) parts.push_back(outside_air_part(*celsius));
        break;
    }
    return position_report_words(AcarsPosition{latitude, longitude}, altitude, parts, context);
}

// Position and altitude are both required here, unlike in the other position readers. The first
// field isn't trimmed, so it must be exactly six digits with no padding.
std::optional<AcarsPlainWords> read_position_16(std::string_view text, const AcarsWordsContext& context) {
    const std::vector<std::string_view> fields = split_at(text, ',');
    if (fields.size() < 4 || fields[0].size() != 6 || !all_digits(fields[0])) return std::nullopt;
    const auto position = find_position_in_text(text);
    const auto altitude = parse_altitude_feet(fields[1]);
    if (!position || !altitude) return std::nullopt;
    return position_report_words(position, altitude, {}, context);
}

std::optional<AcarsPlainWords> read_position_21(std::string_view text, const AcarsWordsContext& context) {
    const std::vector<std::string_view> fields = trimmed_fields(text);
    if (!text.starts_with("POS") || fields.size() < 9) return std::nullopt;
    // "POS" is cut off because an N or S directly after it would count as part of a word and be
    // passed over.
    const auto position = find_position_in_text(text.substr(3));
    if (!position) return std::nullopt;
    const auto altitude = parse_altitude_feet(fields[3]);
    std::vector<std::string> parts;
    // This label gives a plain signed number instead of a P or M. Values outside -90 to 60 are
    // left out, and the rest of the report is still told.
    if (const auto celsius = parse_whole32(fields[6]); celsius && *celsius >= -90 && *celsius <= 60)
        parts.push_back(outside_air_part(*celsius));
    if (is_airport_ident(fields[8])) {
        // The airport in field 8 is told either way; a readable time in field 7 makes it a landing
        // time instead of a bare destination.
        if (const auto time = acars_clock_text(fields[7], context.utc_offset_minutes))
            parts.push_back("landing at " + airport_words(fields[8]) + " at " + *time);
        else
            parts.push_back("going to " + airport_words(fields[8]));
    }
    return position_report_words(position, altitude, parts, context);
}

std::optional<AcarsPlainWords> read_position_22(std::string_view text, const AcarsWordsContext& context) {
    const std::vector<std::string_view> fields = split_at(text, ',');
    if (fields.size() < 8) return std::nullopt;
    const std::string_view place = trimmed(fields[0]);
    if (place.empty() || (place[0] != 'N' && place[0] != 'S')) return std::nullopt;
    // place[0] is N or S, so k is at least 1 and the length k - 1 below can't wrap.
    const std::size_t k = place.find_first_of("EW");
    if (k == std::string_view::npos) return std::nullopt;
    const auto lat = parse_dms_coordinate(place.substr(1, k - 1), 2);
    const std::string_view lon_text = trimmed(place.substr(k + 1));
    if (!lat || lon_text.size() < 4) return std::nullopt;
    // All digits ahead of the last four are degrees, so "0734642" and "734642" both give 73
    // degrees 46 minutes 42 seconds. The length check above keeps the subtraction from wrapping,
    // and exactly four digits leave no degrees, which parse_dms_coordinate refuses.
    const auto lon = parse_dms_coordinate(lon_text, lon_text.size() - 4);
    if (!lon || !on_the_earth(*lat, *lon)) return std::nullopt;
    const AcarsPosition position{place[0] == 'S' ? -*lat : *lat, place[k] == 'W' ? -*lon : *lon};
    const auto altitude = parse_altitude_feet(fields[3]);
    std::vector<std::string> parts;
    if (const auto celsius = parse_signed_temperature(fields[7])) parts.push_back(outside_air_part(*celsius));
    return position_report_words(position, altitude, parts, context);
}

std::optional<AcarsPlainWords> read_position_32(std::string_view text, const AcarsWordsContext& context) {
    if (!text.starts_with("P,H,")) return std::nullopt;
    const auto position = find_position_in_text(text);
    if (!position) return std::nullopt;
    const std::vector<std::string_view> fields = split_at(text, ',');
    std::optional<std::int32_t> altitude;
    // The altitude is the field after the first one that holds a whole position by itself. When a
    // comma splits latitude from longitude no single field matches, and the report goes out
    // without an altitude.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!find_position_in_text(fields[i])) continue;
        if (i + 1 < fields.size()) altitude = parse_altitude_feet(fields[i + 1]);
        break;
    }
    return position_report_words(position, altitude, {}, context);
}

// `text` must start at "POS", since the first three characters are skipped unread. Field 0 then
// holds the compact position, 1 and 2 the last waypoint and its time, 3 the altitude in hundreds
// of feet, 4 and 5 the next waypoint and its time, 7 the temperature and 8 the wind. Only the
// position is required.
std::optional<AcarsPlainWords> h1_position_report(std::string_view text, const AcarsWordsContext& context) {
    const std::vector<std::string_view> fields = split_at(text, ',');
    const auto position = parse_compact_position(slice(fields[0], 3));
    if (!position) return std::nullopt;
    const auto trimmed_field = [&](std::size_t i) -> std::optional<std::string_view> {
        if (const auto f = field(fields, i)) return trimmed(*f);
        return std::nullopt;
    };
    std::optional<std::int32_t> altitude;
    if (const auto f = trimmed_field(3); f && !f->empty() && f->size() <= 3 && all_digits(*f))
        altitude = static_cast<std::int32_t>(digits_value(*f)) * 100;

    std::vector<std::string> parts;
    if (const auto f = field(fields, 7)) {
        if (const auto celsius = parse_signed_temperature(*f)) parts.push_back(outside_air_part(*celsius));
    }
    // Three digits of direction and two or three of knots: "27085" is 270 degrees at 85 knots,
    // said as 98 miles per hour. A direction over 360 or a speed over 300 drops the wind alone.
    if (const auto f = trimmed_field(8); f && (f->size() == 5 || f->size() == 6) && all_digits(*f)) {
        const std::uint32_t direction = digits_value(f->substr(0, 3));
        const std::uint32_t knots = digits_value(f->substr(3));
        if (direction <= 360 && knots <= 300) parts.push_back(wind_words(direction, knots));
    }
    // Adds "passed" or "next" with a waypoint's name. A name that is blank, has other characters
    // than letters and digits, or has no capital letter, such as a bare number, is skipped. An
    // unreadable time only leaves out the " at" part.
    const auto waypoint = [&](std::size_t name_field, std::size_t time_field, std::string_view word) {
        const auto name = trimmed_field(name_field);
        if (!name || name->empty()) return;
        bool capital = false;
        for (const char c : *name) {
            if (!is_letter_or_digit(c)) return;
            capital = capital || is_capital(c);
        }
        if (!capital) return;
        std::string part = std::string(word) + " " + std::string(*name);
        if (const auto f = field(fields, time_field)) {
            if (const auto time = acars_clock_text(*f, context.utc_offset_minutes)) part += " at " + *time;
        }
        parts.push_back(std::move(part));
    };
    waypoint(1, 2, "passed");
    waypoint(4, 5, "next");
    return position_report_words(position, altitude, parts, context);
}

// ---- Weather reports ----

std::vector<std::string_view> metar_words(std::string_view line) {
    std::vector<std::string_view> words = words_of(line);
    std::erase_if(words, [](std::string_view w) { return w == "METAR" || w == "SPECI"; });
    return words;
}

namespace {

// Six digits and a Z, as in "251651Z".
bool is_time_group(std::string_view word) {
    return word.size() == 7 && word[6] == 'Z' && all_digits(word.substr(0, 6));
}

// "wind from the west at 17 miles per hour, gusting to 29", from a word ending in "KT".
std::optional<std::string> wind_part(std::string_view word) {
    // The caller has seen "KT" at the end, so the subtraction can't wrap. In "27015G25KT" the
    // group is "27015" and the gust 25 knots, said as 29 miles per hour.
    const std::string_view body = word.substr(0, word.size() - 2);
    std::string_view group = body;
    std::optional<double> gust;
    if (const std::size_t g = body.find('G'); g != std::string_view::npos) {
        // A gust that doesn't read leaves `gust` empty, and the wind is still told.
        gust = parse_finite(body.substr(g + 1));
        group = body.substr(0, g);
    }
    if (group.size() != 5) return std::nullopt;
    std::string text;
    if (group == "00000") {
        text = "wind calm";
    } else {
        // An unreadable speed becomes -1, so that the next line refuses it.
        const double knots = parse_finite(group.substr(3, 2)).value_or(-1.0);
        if (knots < 0.0) return std::nullopt;
        if (group.starts_with("VRB")) {
            text = "wind changing direction at " + mph_text(knots) + " miles per hour";
        } else {
            const auto direction = parse_finite(group.substr(0, 3));
            if (!direction || *direction > 360.0) return std::nullopt;
            text = wind_words(*direction, knots);
        }
    }
    if (gust) text += ", gusting to " + mph_text(*gust);
    return text;
}

// "10SM" gives "visibility 10 miles". Leading P and M letters are dropped, so "P6SM" reads as 6
// miles. A fraction such as "1/2SM" isn't all digits and gives no part.
std::optional<std::string> visibility_part(std::string_view word) {
    std::string_view body = word.substr(0, word.size() - 2);
    while (!body.empty() && (body[0] == 'P' || body[0] == 'M')) body.remove_prefix(1);
    if (body.empty() || !all_digits(body)) return std::nullopt;
    return "visibility " + std::string(body) + (body == "1" ? " mile" : " miles");
}

// Tells only the number before the slash: "22/17" gives 22 and "M05/M12" gives -5. Every word that
// is neither wind nor visibility comes here, so the strict places for the slash and the limit of
// seven characters, the length of "M05/M12", weed out the others.
std::optional<std::string> temperature_part(std::string_view word) {
    const std::size_t k = word.find('/');
    if (k == std::string_view::npos || k == 0 || word.size() > 7) return std::nullopt;
    std::optional<std::int32_t> celsius;
    if (word[0] == 'M') {
        if (k != 3) return std::nullopt;
        if (const auto v = parse_whole32(word.substr(1, 2))) celsius = -*v;
    } else {
        if (k != 2) return std::nullopt;
        celsius = parse_whole32(word.substr(0, 2));
    }
    if (!celsius) return std::nullopt;
    return temperature_text(*celsius);
}

}  // namespace

// A line counts as a weather report when an airport ident stands right before its first time
// group; words ahead of the ident are ignored. "KJFK 251651Z 27015G25KT 10SM 22/17" gives wind,
// visibility and temperature in that order, and words no reader knows are passed over.
std::optional<AcarsPlainWords> weather_report_words(std::string_view line, const AcarsWordsContext&) {
    const std::vector<std::string_view> words = metar_words(line);
    std::size_t t = 0;
    while (t < words.size() && !is_time_group(words[t])) ++t;
    // The test for t == 0 must come before words[t - 1] is read.
    if (t == words.size() || t == 0 || !is_airport_ident(words[t - 1])) return std::nullopt;
    std::vector<std::string> parts;
    for (std::size_t i = t + 1; i < words.size(); ++i) {
        const std::string_view w = words[i];
        std::optional<std::string> part;
        if (w.size() >= 2 && w.ends_with("KT"))
            part = wind_part(w);
        else if (w.size() >= 2 && w.ends_with("SM"))
            part = visibility_part(w);
        else
            part = temperature_part(w);
        if (part) parts.push_back(std::move(*part));
    }
    std::string text = "Weather report for " + airport_words(words[t - 1]);
    if (!parts.empty()) text += ": " + join_texts(parts, ", ");
    return words_only(std::move(text));
}

// ---- Gate events, link reports, pings and weather report requests ----

std::optional<std::string_view> link_name(char letter) {
    switch (letter) {
        case '2':
            return "VHF data radio";
        case 'H':
            return "HF radio";
        case 'S':
            return "satellite";
        case 'V':
            return "VHF radio";
        default:
            return std::nullopt;
    }
}

std::vector<std::string> link_names(std::string_view text) {
    std::vector<std::string> names;
    for (const char c : text)
        if (const auto name = link_name(c)) names.emplace_back(*name);
    return names;
}

AcarsPlainWords gate_event_words(std::string_view label, std::string_view text) {
    // The last case takes every label but the first three; the one caller passes only QP, QQ, QR
    // and QS.
    std::string words = label == "QP"   ? "Out of the gate"
                        : label == "QQ" ? "Took off"
                        : label == "QR" ? "Landed"
                                        : "In at the gate";
    const std::string_view line = trimmed(raw_first_line(text));
    if (line.size() >= 8) {
        const auto from = airport_name_by_ident(line.substr(0, 4));
        const auto to = airport_name_by_ident(line.substr(4, 4));
        // The airports are told only when both have known names, since the first eight characters
        // may be something else.
        if (from && to) words += ", " + *from + " to " + *to;
    }
    return words_only(std::move(words));
}

// Character 1 is E for a link that is up or L for one that is lost, 2 is the link's letter, 3 to 8
// the time, and from 9 on come the letters of the links still working. "0LV014500HS" tells that
// the VHF radio link was lost at 01:45 UTC, shifted to local time, with HF radio and satellite
// still working. Those last letters are read only for a lost link.
std::optional<AcarsPlainWords> data_link_report_words(std::string_view text, const AcarsWordsContext& context) {
    if (text.size() < 9 || (text[1] != 'E' && text[1] != 'L')) return std::nullopt;
    const auto link = link_name(text[2]);
    if (!link) return std::nullopt;
    const bool lost = text[1] == 'L';
    std::string words = "Data link report: " + std::string(*link) + " link " + (lost ? "lost" : "up");
    if (const auto time = acars_clock_text(text.substr(3, 6), context.utc_offset_minutes)) words += " at " + *time;
    if (lost) {
        const std::vector<std::string> working = link_names(text.substr(9));
        if (!working.empty()) words += ", " + join_names_with_and(working) + " still working";
    }
    return words_only(std::move(words));
}

AcarsPlainWords ground_station_ping_words(std::string_view text) {
    // The station's ident takes characters 7 to 10, hence the eleven. A text of another shape
    // still gives the bare ping, so this label gets an answer in any case.
    if (text.size() >= 11 && text[2] == 'X' && (text[3] == 'S' || text[3] == 'A')) {
        std::string words = "Ground station ping from the ";
        words += text[3] == 'S' ? "SITA" : "ARINC";
        words += " station";
        if (const auto place = airport_name_by_ident(text.substr(7, 4))) words += " at " + *place;
        return words_only(std::move(words));
    }
    return words_only("Ground station ping");
}

std::optional<AcarsPlainWords> atis_request_words(std::string_view text) {
    const std::size_t at = text.find(".TI2/");
    if (at == std::string_view::npos) return std::nullopt;
    // The marker is five characters and the three after it are skipped: ".TI2/024KJFKA" gives
    // "KJFK". A text that ends early gives a short or empty slice, which is_airport_ident refuses.
    const std::string_view ident = slice(text, at + 8, at + 12);
    if (!is_airport_ident(ident)) return std::nullopt;
    return words_only("Asks for the weather and runway report (ATIS) at " + airport_words(ident));
}

// ---- Cockpit terminal and company messages ----

std::optional<AcarsPlainWords> progress_report_words(std::string_view body, std::int32_t utc_offset_minutes) {
    for (const std::string_view segment : split_at(body, '/')) {
        if (!segment.starts_with("DT")) continue;
        const std::vector<std::string_view> fields = split_at(segment.substr(2), ',');
        const std::string_view ident = trimmed(fields[0]);
        if (!is_airport_ident(ident)) return std::nullopt;
        std::string words = "Progress report: landing at " + airport_words(ident);
        if (const auto f = field(fields, 1)) {
            const std::string_view runway = trimmed(*f);
            if (!runway.empty() && runway.size() <= 3 && is_digit(runway[0]))
                words += ", runway " + std::string(runway);
        }
        if (const auto f = field(fields, 3)) {
            if (const auto time = acars_clock_text(*f, utc_offset_minutes)) words += ", expected at " + *time;
        }
        return words_only(std::move(words));
    }
    return std::nullopt;
}

AcarsPlainWords cockpit_terminal_words(std::string_view text, const AcarsWordsContext& context) {
    std::optional<std::string_view> kind;
    std::string_view body = text;
    // The two characters after "#" are the kind, and the fourth character is dropped with them. A
    // text without this prefix is read whole and has no kind.
    if (text.starts_with('#') && text.size() >= 4) {
        kind = text.substr(1, 2);
        body = text.substr(4);
    }
    const bool computer = kind && kind->starts_with('M');
    if (const std::size_t pos = body.find("POS"); pos != std::string_view::npos) {
        auto report = h1_position_report(body.substr(pos), context);
        // A position counts only in a text without a kind or with one that starts with M. Under
        // another kind, such as "DF", it is ignored and the message gets its general sentence.
        if (report && (!kind || computer)) return std::move(*report);
    }
    if (computer && body.starts_with("PRG")) {
        if (auto progress = progress_report_words(body, context.utc_offset_minutes)) return std::move(*progress);
    }
    std::string_view lead = "Message to or from the cockpit terminal";
    if (kind == "M1" || kind == "M2" || kind == "M3")
        lead = "Message from the flight management computer";
    else if (kind == "DF")
        lead = "Engine and systems numbers from the flight data computer";
    else if (kind == "CF")
        lead = "Maintenance report from the fault computer";
    // Airports are looked for in the whole text, prefix included.
    return words_only(cant_be_put(lead) + mentions_text(text));
}

namespace {

std::optional<std::string_view> company_code_words(std::string_view code) {
    struct Code {
        std::string_view code;
        std::string_view words;
    };
    static constexpr Code codes[] = {
        {"LDG DATA REQ", "landing data request"},
        {"HOWGOZIT REQ", "flight progress request"},
        {"GATE REQ", "gate request"},
        {"EXP TIME", "expected arrival time"},
        {"DISP MSG", "message to the dispatcher"},
    };
    for (const Code& c : codes)
        if (c.code == code) return c.words;
    // The exact codes are tried first; after them, any code that contains "WX" counts as a weather
    // request.
    if (code.find("WX") != std::string_view::npos) return "weather request";
    return std::nullopt;
}

// The company message's words after the lead, or none when the text is not one the reader knows.
std::optional<std::string> company_message_body(std::string_view text, std::int32_t utc_offset_minutes) {
    if (!text.starts_with('/')) return std::nullopt;
    const std::string_view line = raw_first_line(text);
    const std::size_t p = line.find('/', 1);
    // The code starts at character 3, after the slash and two characters that aren't used, and
    // runs to the second slash. In "/01EXP TIME/KJFK KLAX /EON 0130" it is "EXP TIME", followed by
    // the two airports and the landing time.
    if (p == std::string_view::npos || p < 3) return std::nullopt;
    const std::string_view code = trimmed(line.substr(3, p - 3));
    const auto code_words = company_code_words(code);
    if (!code_words) return std::nullopt;
    std::string words(*code_words);

    const std::string_view rest = line.substr(p + 1);
    const std::vector<std::string_view> rest_words = words_of(rest);
    // Both idents must stand as whole words at the start. In "KJFK KLAX/EON 0130" the second word
    // is "KLAX/EON", so no route is told.
    if (rest_words.size() >= 2 && is_airport_ident(rest_words[0]) && is_airport_ident(rest_words[1]))
        words += ", from " + airport_words(rest_words[0]) + " to " + airport_words(rest_words[1]);

    for (const std::string_view segment : split_at(rest, '/')) {
        if (!segment.starts_with("EON ")) continue;
        // An "EON " part too short to hold a time refuses the whole message, which then gets the
        // general company sentence. A time that is long enough but doesn't read is just left out.
        if (segment.size() < 8) return std::nullopt;
        if (const auto time = acars_clock_text(segment.substr(4, 4), utc_offset_minutes))
            words += ", expected to land at " + *time;
        break;
    }

    // Only this code carries free text: the lines after the first are trimmed, blank ones dropped
    // and the rest joined with spaces. With no such text the words end without "says".
    if (code == "DISP MSG") {
        const std::size_t first_end = text.find('\n');
        std::string said;
        if (first_end != std::string_view::npos) {
            for (const std::string_view l : lines_of(text.substr(first_end + 1))) {
                const std::string_view t = trimmed(l);
                if (t.empty()) continue;
                if (!said.empty()) said += ' ';
                said += t;
            }
        }
        if (!said.empty()) words += ", says: " + said;
    }
    return words;
}

}  // namespace

AcarsPlainWords company_message_words(std::string_view text, const std::optional<std::string>& airline,
                                      const AcarsWordsContext& context) {
    const std::string lead = airline ? *airline + " company message" : "Company message";
    // A text that reads gets its full words. Otherwise the sentence says it can't be put in plain
    // words and adds the arrival time and airports that can be found anyway.
    if (const auto body = company_message_body(text, context.utc_offset_minutes))
        return words_only(lead + ", " + *body);
    return words_only(cant_be_put(lead) + eta_text(text, context.utc_offset_minutes) + mentions_text(text));
}

// ---- The message ----

std::optional<std::string> message_airline(const AcarsMessage& message, const AcarsWordsContext& context) {
    // The message's own flight number comes before the session's airline. A flight that doesn't
    // read, or whose code belongs to no known airline, falls back to the session.
    if (const auto flight = flight_to_icao(message.flight)) {
        if (const auto airline = airline_by_code(flight->code)) return std::string(airline->name);
    }
    return context.session_airline;
}

// The order of the tries matters: weather reports are recognised under any label, then the label
// picks a reader, and only what is left gets the general sentences. The views used throughout
// point into `message`, which must stay alive during the call.
AcarsPlainWords acars_plain_words(const AcarsMessage& message, const AcarsWordsContext& context) {
    const std::string_view text = trimmed(message.text);
    if (text.empty()) return words_only("Ping, no text");

    // Line by line, because a report may stand below other lines. The first line that reads is the
    // whole answer.
    for (const std::string_view line : lines_of(text)) {
        if (auto weather = weather_report_words(line, context)) return std::move(*weather);
    }

    const std::string_view label = message.label;
    if (label.size() == 2) {
        // SQ, the four gate labels and H1 return at once, as their readers have an answer for any
        // text. The others fill `read`, which stays empty when the layout doesn't match, and the
        // message goes on to the sentences below.
        std::optional<AcarsPlainWords> read;
        if (label == "SQ") return ground_station_ping_words(text);
        if (label == "QP" || label == "QQ" || label == "QR" || label == "QS") return gate_event_words(label, text);
        if (label == "H1") return cockpit_terminal_words(text, context);
        if (label == "SA") read = data_link_report_words(text, context);
        if (label == "B9") read = atis_request_words(text);
        if (label == "44") read = read_position_44(text, context);
        if (label == "15") read = read_position_15(text, context);
        if (label == "16") read = read_position_16(text, context);
        if (label == "21") read = read_position_21(text, context);
        if (label == "22") read = read_position_22(text, context);
        if (label == "32") read = read_position_32(text, context);
        if (read) return std::move(*read);
    }

    const std::optional<std::string> airline = message_airline(message, context);
    if (label == "5Z") return company_message_words(text, airline, context);

    const std::string kind = acars_label_kind(label);
    // Text from the ground is already in words, so it is given whole, on one line.
    if (kind == "free text from the ground") return words_only("Free text from the ground: " + words_joined(text));
    std::string lead;
    if (kind.starts_with("label ")) {
        // For these labels acars_label_kind gives "label " and the label as it should be shown;
        // the six characters are cut off so that it can be worded anew, with the airline when
        // there is one.
        const std::string shown = kind.substr(6);
        lead = airline ? *airline + " message (label " + shown + ")" : "A kind of message (label " + shown + ")";
    } else {
        lead = kind;
        // toupper is undefined for a negative char, hence the cast to unsigned char first.
        lead[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(lead[0])));
    }
    return words_only(cant_be_put(lead) + eta_text(text, context.utc_offset_minutes) + mentions_text(text));
}

}  // namespace bw
