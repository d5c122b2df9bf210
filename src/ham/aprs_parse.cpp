// The AX.25 address field and the APRS information field read into an AprsReport.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "src/base/geo.h"
#include "src/base/unicode.h"
#include "src/ham/aprs.h"

namespace bw {

namespace {

// Speeds arrive in knots and are kept in miles an hour: 36 knots become about 41.4.
constexpr double knots_to_mph = 1.150779;

std::string trimmed(std::string_view text) {
    return std::string(trim_white_space(text));
}

bool is_digit(char c) {
    // A plain comparison also takes a negative char, which std::isdigit must not be given.
    return c >= '0' && c <= '9';
}

// The whole text as a signed 32-bit number.
std::optional<std::int32_t> whole_number(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Anything left over fails, so "12 " is refused and callers trim first. Numbers too large for
    // 32 bits fail as well.
    if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

// The whole text as a decimal number.
std::optional<double> decimal_number(std::string_view text) {
    // from_chars would accept "inf" and "nan"; this test on the first character stops them, and
    // isfinite below stops "-inf".
    if (text.empty() || !(is_digit(text[0]) || text[0] == '.' || text[0] == '-')) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A value in feet cut towards zero and held within the signed 32-bit range.
std::int32_t feet(double value) {
    // Only NaN differs from itself. It must go before the cast, where converting it is undefined.
    if (!(value == value)) return 0;
    constexpr double low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), low, high));
}

// Spaces in the degree and minute fields count as 5 (position ambiguity).
std::optional<double> ambiguous_number(std::string_view field) {
    std::string digits(field);
    // Minutes of "03.  " become "03.55", near the middle of the range the sender left open.
    std::replace(digits.begin(), digits.end(), ' ', '5');
    return decimal_number(digits);
}

// The course/speed extension, weather, altitude and comment after a position.
void read_position_rest(std::string rest, AprsReport& report) {
    // Callers must set the symbol before this call, because it decides how the first seven
    // characters are read.
    const bool weather_station = report.symbol_code == U'_';
    if (rest.size() > 6 && is_digit(rest[0]) && is_digit(rest[1]) && is_digit(rest[2]) && rest[3] == '/' &&
        is_digit(rest[4]) && is_digit(rest[5]) && is_digit(rest[6])) {
        const int first = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
        const int second = (rest[4] - '0') * 100 + (rest[5] - '0') * 10 + (rest[6] - '0');
        if (weather_station) {
            // For a weather station the pair is wind direction and speed. It is rewritten with
            // letters so that aprs_parse_weather reads it with the rest: "220/004t077" becomes
            // "c220s004t077".
            char head[16];
            std::snprintf(head, sizeof head, "c%03ds%03d", first, second);
            rest = head + rest.substr(7);
        } else {
            // "088/036" gives course 88 and 36 knots. A zero in either place leaves that field
            // unset.
            if (first >= 1 && first <= 360) report.course = static_cast<std::uint32_t>(first);
            if (second != 0) report.speed = second * knots_to_mph;
            rest = rest.substr(7);
        }
    }
    // Comes after the rewrite above and before the altitude search, because weather fields are
    // read from the very start of the text.
    if (weather_station) rest = aprs_parse_weather(rest, report);
    if (const auto at = rest.find("/A="); at != std::string::npos) {
        std::size_t end = at + 3;
        while (end < rest.size() && (is_digit(rest[end]) || rest[end] == '-')) ++end;
        // "/A=001234" gives 1234 feet and is cut out of the comment. If the number can't be read,
        // the text stays in the comment.
        if (const auto altitude = whole_number(std::string_view(rest).substr(at + 3, end - at - 3))) {
            report.altitude = *altitude;
            rest.erase(at, end - at);
        }
    }
    // This view points into `rest`, which must not change from here on.
    std::string_view comment = trim_white_space(rest);
    while (!comment.empty() && comment.front() == '/') comment.remove_prefix(1);
    report.comment = trimmed(comment);
}

// An uncompressed position begins with a latitude digit, so its first character tells the two
// forms apart.
bool compressed_start(char c) {
    return c == '/' || c == '\\' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'j');
}

}  // namespace

std::string printable_text(std::span<const std::uint8_t> bytes) {
    // Bytes that can't be printed keep the space set here. The text is as long as the input, so
    // byte offsets hold in both.
    std::string text(bytes.size(), ' ');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] >= 32 && bytes[i] <= 126) text[i] = static_cast<char>(bytes[i]);
    return text;
}

std::string printable_text(std::string_view bytes) {
    return printable_text(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string decode_ax25_address(std::span<const std::uint8_t> bytes) {
    // Too short for an address gives an empty string, not an error.
    if (bytes.size() < 7) return {};
    std::uint8_t shifted[6];
    // Address characters are sent shifted left by one bit: 0x82 is 'A', 0x41.
    for (std::size_t i = 0; i < 6; ++i) shifted[i] = static_cast<std::uint8_t>(bytes[i] >> 1);
    // A shifted byte can still be a control character: such bytes become spaces like any text.
    const std::string call = trimmed(printable_text(std::span(shifted)));
    // The SSID sits in bits 1 to 4: 0x72 gives 9, written "-9". Zero adds no suffix.
    const unsigned ssid = (bytes[6] >> 1) & 15;
    return ssid != 0 ? call + "-" + std::to_string(ssid) : call;
}

// Reads a compressed position of 13 characters or a plain one of 19, then hands the rest to
// read_position_rest. Every check comes before the first write, so a bad position leaves the
// report as it was.
void aprs_parse_position(std::string_view text, AprsReport& report) {
    if (text.size() < 13) return;
    if (compressed_start(text[0])) {
        // Base-91 digits run from '!' for 0 to '{' for 90.
        for (std::size_t i = 1; i <= 8; ++i)
            if (text[i] < '!' || text[i] > '{') return;
        const auto base91 = [&](std::size_t at) {
            double value = 0;
            // "NNNN" has four digits of 45 and gives 34,287,480: latitude about -0.01, or
            // longitude about 0.02.
            for (std::size_t i = at; i < at + 4; ++i) value = value * 91 + (text[i] - 33);
            return value;
        };
        // Four base-91 digits reach a little past each pole and past the date line.
        const double latitude = 90.0 - base91(1) / 380'926.0, longitude = base91(5) / 190'463.0 - 180.0;
        if (!on_the_earth(latitude, longitude)) return;
        report.position = std::pair{latitude, longitude};
        report.symbol_table = static_cast<unsigned char>(text[0]);
        report.symbol_code = static_cast<unsigned char>(text[9]);
        const int c = static_cast<unsigned char>(text[10]), s = static_cast<unsigned char>(text[11]);
        const int t = static_cast<unsigned char>(text[12]);
        // A space, 32, in either place means that neither course and speed nor altitude was sent.
        if (c >= 33 && s >= 33) {
            // Bits 3 and 4 choose the meaning of c and s. Taking off 1 leaves them as taking off
            // the full 33 would, since 32 doesn't touch them. A t of '1' gives 0x30, so altitude.
            if (((t - 1) & 0x18) == 0x10) {
                // Digits of 43 and 87 make the exponent 4,000, about 2,957 feet.
                report.altitude = feet(std::pow(1.002, (c - 33) * 91 + (s - 33)));
            } else if (c <= 'z') {
                // '!' to 'z' give 0 to 356 degrees in steps of 4. North is stored as 360 because
                // `course` runs from 1 to 360.
                const int course = (c - 33) * 4;
                report.course = static_cast<std::uint32_t>(course == 0 ? 360 : course);
                // For an s of 'E' the exponent is 36: about 15 knots, or 17 mph.
                report.speed = (std::pow(1.08, s - 33) - 1.0) * knots_to_mph;
            }
        }
        read_position_rest(std::string(text.substr(13)), report);
        return;
    }
    // Eight characters of latitude, the symbol table, nine of longitude and the symbol code.
    if (text.size() < 19) return;
    const auto lat_degrees = ambiguous_number(text.substr(0, 2)), lat_minutes = ambiguous_number(text.substr(2, 5));
    const auto lon_degrees = ambiguous_number(text.substr(9, 3)), lon_minutes = ambiguous_number(text.substr(12, 5));
    const char ns = text[7], ew = text[17];
    const bool north = ns == 'N' || ns == 'n', south = ns == 'S' || ns == 's';
    const bool east = ew == 'E' || ew == 'e', west = ew == 'W' || ew == 'w';
    if (!(north || south) || !(east || west) || !lat_degrees || !lat_minutes || !lon_degrees || !lon_minutes) return;
    // "5130.00N/00007.50W>" gives 51 + 30/60 = 51.5 and -(0 + 7.5/60) = -0.125.
    const double latitude = (*lat_degrees + *lat_minutes / 60.0) * (south ? -1 : 1);
    const double longitude = (*lon_degrees + *lon_minutes / 60.0) * (west ? -1 : 1);
    if (!on_the_earth(latitude, longitude)) return;
    report.position = std::pair{latitude, longitude};
    report.symbol_table = static_cast<unsigned char>(text[8]);
    report.symbol_code = static_cast<unsigned char>(text[18]);
    read_position_rest(std::string(text.substr(19)), report);
}

// The six characters of the destination carry the latitude digits, the hemispheres and a longitude
// offset. The information, passed without its type byte, carries longitude, speed, course and
// symbol.
void aprs_parse_mic_e(std::string_view destination, std::span<const std::uint8_t> information, AprsReport& report) {
    const std::string_view dest = destination.substr(0, destination.find('-'));
    // Six data bytes and two symbol bytes are read below without further checks.
    if (dest.size() != 6 || information.size() <= 7) return;
    int digits[6];
    // One digit can be written from several ranges, and the range itself is a flag read further
    // down. K, L and Z stand for a blank digit, taken as 5 as in ambiguous_number.
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = dest[i];
        if (c >= '0' && c <= '9')
            digits[i] = c - '0';
        else if (c >= 'A' && c <= 'J')
            digits[i] = c - 'A';
        else if (c >= 'P' && c <= 'Y')
            digits[i] = c - 'P';
        else if (c == 'K' || c == 'L' || c == 'Z')
            digits[i] = 5;
        else
            return;
    }
    // Digits 4, 2, 3, 0, 1, 5 are 42 degrees 30.15 minutes, or 42.5025.
    double latitude =
        digits[0] * 10 + digits[1] + (digits[2] * 10 + digits[3] + (digits[4] * 10 + digits[5]) / 100.0) / 60.0;
    // Digits and A to L mean south; P to Z mean north.
    if (dest[3] < 'M') latitude = -latitude;
    const int b[6] = {information[0] - 28, information[1] - 28, information[2] - 28,
                      information[3] - 28, information[4] - 28, information[5] - 28};
    int d = b[0] + (dest[4] > 'O' ? 100 : 0);
    // Folds the two top ranges back: 188 becomes 108 and 195 becomes 5.
    if (d >= 180 && d <= 189)
        d -= 80;
    else if (d >= 190 && d <= 199)
        d -= 190;
    // Minutes may be sent with 60 added: 65 is 5.
    const int m = b[1] >= 60 ? b[1] - 60 : b[1];
    double longitude = d + (m + b[2] / 100.0) / 60.0;
    if (dest[5] >= 'P') longitude = -longitude;
    if (!on_the_earth(latitude, longitude)) return;
    report.position = std::pair{latitude, longitude};
    // The middle byte is shared: its tens are the units of speed, its last digit the hundreds of
    // the course. Values of 82, 36 and 51 give 823 and 651, and with the offsets of 800 and 400
    // taken off, 23 knots and course 251.
    int speed = b[3] * 10 + b[4] / 10;
    if (speed >= 800) speed -= 800;
    if (speed > 0) report.speed = speed * knots_to_mph;
    int course = (b[4] % 10) * 100 + b[5];
    if (course >= 400) course -= 400;
    if (course >= 1 && course <= 360) report.course = static_cast<std::uint32_t>(course);
    // Code first, then table: the reverse of their order in the other position forms.
    report.symbol_code = information[6];
    report.symbol_table = information[7];
    std::string rest = printable_text(information.subspan(8));
    // Three base-91 digits before the brace give metres counted up from -10,000. Digits 1, 22 and
    // 17 make 10,300, so 300 metres, stored as 984 feet.
    if (const auto brace = rest.find('}'); brace != std::string::npos && brace >= 3) {
        const auto ok = [](char c) { return c >= '!' && c <= '{'; };
        if (ok(rest[brace - 3]) && ok(rest[brace - 2]) && ok(rest[brace - 1])) {
            const double metres =
                (rest[brace - 3] - 33) * 8281.0 + (rest[brace - 2] - 33) * 91.0 + (rest[brace - 1] - 33) - 10'000.0;
            report.altitude = feet(metres * 3.2808);
            rest.erase(brace - 3, 4);
        }
    }
    std::string_view comment = rest;
    // Marks at the front of the text are dropped, so they don't show in the comment.
    while (!comment.empty() && (comment[0] == '\'' || comment[0] == '>' || comment[0] == ']' || comment[0] == '`'))
        comment.remove_prefix(1);
    report.comment = trimmed(comment);
}

// Reads fields of one letter and a fixed number of characters until something doesn't fit, and
// returns the text from there on.
std::string aprs_parse_weather(std::string_view text, AprsReport& report) {
    if (text.empty()) return {};
    // Starts from weather already in the report, so fields absent from this text keep their
    // values.
    AprsWeather weather = report.weather.value_or(AprsWeather{});
    bool any = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const char letter = text[at];
        std::size_t width = 0;
        AprsWeatherValue* field = nullptr;
        switch (letter) {
            case 'b':
                width = 5, field = &weather.pressure;
                break;
            case 'h':
                width = 2, field = &weather.humidity;
                break;
            case 't':
                width = 3, field = &weather.temperature;
                break;
            case 'c':
                width = 3, field = &weather.wind_direction;
                break;
            case 's':
                width = 3, field = &weather.wind_speed;
                break;
            case 'g':
                width = 3, field = &weather.gust;
                break;
            case 'r':
                width = 3, field = &weather.rain_hour;
                break;
            case 'P':
                width = 3, field = &weather.rain_midnight;
                break;
            // Known but not kept: stepping over them lets the fields behind them be read.
            case '#':
            case 'L':
            case 'l':
            case 'p':
                width = 3;
                break;
            default:
                break;
        }
        // Stops at an unknown letter or a field cut short.
        if (width == 0 || at + 1 + width > text.size()) break;
        const std::string_view characters = text.substr(at + 1, width);
        // Keeps words out of the weather: in "cloudy" the c is followed by "lou", so the text
        // stays for the comment.
        if (!std::all_of(characters.begin(), characters.end(),
                         [](char c) { return is_digit(c) || c == ' ' || c == '-' || c == '.'; }))
            break;
        // "077" gives 77 and "-05" gives -5. Dots or spaces, sent for no reading, give no value
        // and mark the field invalid.
        const auto value = whole_number(trim_white_space(characters));
        if (field) {
            field->valid = value.has_value();
            field->value = value.value_or(0);
            // Two digits can't hold 100, so "00" stands for it.
            if (letter == 'h' && field->valid && field->value == 0) field->value = 100;
        }
        any = true;
        at += 1 + width;
    }
    // Without a single field the report gets no weather, which would otherwise make its kind
    // "weather station".
    if (any) report.weather = weather;
    return std::string(text.substr(at));
}

std::optional<AprsReport> aprs_parse_packet(std::span<const std::uint8_t> frame) {
    // Two addresses, the control byte and the protocol byte take 16 bytes.
    if (frame.size() <= 15) return std::nullopt;
    AprsReport report;
    report.destination = decode_ax25_address(frame.subspan(0, 7));
    report.source = decode_ax25_address(frame.subspan(7, 7));
    std::size_t at = 14;
    // The low bit of an address's last byte marks the end of the address field; until then
    // digipeaters follow.
    while ((frame[at - 1] & 1) == 0) {
        if (frame.size() - at < 7) return std::nullopt;
        const auto address = frame.subspan(at, 7);
        at += 7;
        // The top bit is set once that digipeater has repeated the packet. Those still waiting are
        // left out.
        if ((address[6] & 0x80) == 0) continue;
        std::string digi = decode_ax25_address(address);
        if (digi.size() >= 4 && digi.starts_with("WIDE")) continue;
        report.path.push_back(std::move(digi));
    }
    // Only UI frames without a layer 3 protocol go on. Requiring a third byte makes info[0] below
    // valid.
    if (frame.size() - at < 3 || frame[at] != 0x03 || frame[at + 1] != 0xF0) return std::nullopt;
    const auto info = frame.subspan(at + 2);
    report.information = std::string(trim_end_white_space(printable_text(info)));
    const std::size_t len = info.size();
    // For unknown or too short forms: a '!' among the first 40 characters may still start a
    // position, otherwise all of it is the comment.
    const auto other = [&] {
        const std::string text = printable_text(info);
        if (const auto bang = text.find('!'); bang != std::string::npos && bang < 40)
            aprs_parse_position(std::string_view(text).substr(bang + 1), report);
        else
            report.comment = trimmed(text);
    };
    switch (info[0]) {
        case 0x1C:
        case 0x1D:
        case 0x27:
        case 0x60:
            aprs_parse_mic_e(report.destination, info.subspan(1), report);
            break;
        case '!':
        case '=':
            aprs_parse_position(printable_text(info.subspan(1)), report);
            break;
        case '/':
        case '@':
            // The type byte and a seven-character time come before the position.
            if (len > 8)
                aprs_parse_position(printable_text(info.subspan(8)), report);
            else
                other();
            break;
        case ')': {
            const std::string text = printable_text(info.subspan(1));
            const auto mark = text.find_first_of("!_");
            // An item's name ends at its '!' or '_' and has at least three characters.
            if (mark != std::string::npos && mark >= 3) {
                report.object_name = trimmed(std::string_view(text).substr(0, mark));
                aprs_parse_position(std::string_view(text).substr(mark + 1), report);
            }
            break;
        }
        case ';':
            // Type byte, nine characters of name, one state mark and seven of time make 18 before
            // the position.
            if (len >= 19) {
                report.object_name = trimmed(printable_text(info.subspan(1, 9)));
                aprs_parse_position(printable_text(info.subspan(18)), report);
            } else {
                other();
            }
            break;
        case ':':
            // The addressee is padded to nine characters, so the second colon has a fixed place. A
            // '{' in the text starts the message number, which is cut off.
            if (len >= 11 && info[10] == ':') {
                const std::string text = printable_text(info.subspan(11));
                report.message = std::pair{trimmed(printable_text(info.subspan(1, 9))),
                                           trimmed(std::string_view(text).substr(0, text.find('{')))};
            } else {
                other();
            }
            break;
        case '>':
            report.status = trimmed(printable_text(info.subspan(1)));
            break;
        case '_':
            // Weather without a position: the type byte and eight characters of time are skipped.
            // The symbol is filled in because none is sent.
            if (len >= 10) {
                report.symbol_table = U'/';
                report.symbol_code = U'_';
                report.comment = trimmed(aprs_parse_weather(printable_text(info.subspan(9)), report));
            } else {
                other();
            }
            break;
        default:
            other();
            break;
    }
    // A report whose information could not be read still comes back, with its addresses and raw
    // text.
    return report;
}

std::vector<AprsReport> parse_aprs_frames(const std::vector<std::vector<std::uint8_t>>& frames) {
    std::vector<AprsReport> reports;
    // Frames that aren't APRS packets are skipped, so reports and frames need not line up by
    // index.
    for (const auto& frame : frames)
        if (auto report = aprs_parse_packet(frame)) reports.push_back(std::move(*report));
    return reports;
}

}  // namespace bw
