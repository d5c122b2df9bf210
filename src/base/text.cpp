/*
 * Converts between text and numbers, words times and dates, appends entries to text files, and
 * splits, joins and tidies strings. The parsers take the whole text or give nothing, so a caller
 * never gets a number from half-read input. The time functions without arguments read the process
 * clock once and pass the fields to the overload that formats them, which keeps time and date from
 * the same moment. The clean-up functions work on UTF-8, by whole characters where a byte alone
 * could mislead.
 */
#include "src/base/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include "src/base/system.h"
#include "src/base/unicode.h"

namespace bw {

std::string mhz_text(std::uint32_t hz) {
    char buffer[32];
    // Six decimals show every hertz. Zeros go before the point, so those of the whole part
    // survive: 10000000 gives "10.000000", then "10.", then "10".
    std::snprintf(buffer, sizeof buffer, "%.6f", static_cast<double>(hz) / 1'000'000.0);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string_view strip_unit(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Steps back over continuation bytes (10xxxxxx) to the first byte of the last character,
        // four bytes at most, the longest UTF-8 form. "7.074 MHz" loses z, H, M and the space, and
        // stops at the 4.
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t pos = start;
        const char32_t c = next_code_point(text, pos);
        if (pos != end) break;  // a stray byte is not a letter
        if (c != U' ' && !is_unicode_alphabetic(c)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::optional<std::uint64_t> parse_plain_whole(std::string_view text, std::uint64_t largest) {
    std::string_view s = trim_white_space(text);
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Both limits are tested before the arithmetic, so the value can't wrap even when
        // `largest` is the greatest 64-bit number. With 255, "256" reaches 250 and then fails
        // because 6 is more than the 5 left.
        if (value > largest / 10) return std::nullopt;
        value *= 10;
        if (digit > largest - value) return std::nullopt;
        value += digit;
    }
    return value;
}

// The form is checked by hand because strtod alone would also take leading spaces, "inf", "nan",
// hexadecimal and trailing text. ".5" and "5." pass; "." and "1e" don't.
std::optional<double> parse_decimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // strtod needs a terminating zero, which a view doesn't promise. An exponent too large comes
    // back as infinity, so callers must test for it.
    const std::string copy(s);
    return std::strtod(copy.c_str(), nullptr);
}

std::optional<std::uint32_t> parse_mhz(std::string_view text) {
    // The inner trim lets strip_unit start at the unit, and the outer one removes white space it
    // stops at, such as a tab before "MHz".
    std::string_view s = trim_white_space(strip_unit(trim_white_space(text)));
    const auto number = parse_decimal(s);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    const double mhz = *number;
    // Rounding comes before the range test and the cast, since the product may fall just short of
    // a whole hertz. The range also keeps the cast within 32 bits; "7074", meant as kilohertz, is
    // refused as 7,074 MHz.
    const double hz = std::round(mhz * 1'000'000.0);
    if (!(hz >= 100'000.0 && hz <= 1'750'000'000.0)) return std::nullopt;
    return static_cast<std::uint32_t>(hz);
}

std::int64_t rounded_whole(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    // The limit is 2^63, as the largest 64-bit integer has no exact double. Casting a double at or
    // beyond it would be undefined, hence >= and the clamped results.
    if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::string grouped_number_text(std::int64_t value) {
    const bool negative = value < 0;
    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    const std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    if (negative) out.push_back('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 has 6 left at
        // index 1 and 3 at index 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string decimal_text(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    decimals = std::clamp(decimals, 0, 17);
    // Large enough for the 309 digits of the largest double and the decimals.
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, written.ptr);
    // A small negative value can round to nothing but zeros: -0.001 with two decimals is "-0.00"
    // and loses its sign here.
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

std::string_view month_name(int month) {
    static constexpr std::array<std::string_view, 12> names{"January", "February", "March",     "April",
                                                            "May",     "June",     "July",      "August",
                                                            "September", "October", "November", "December"};
    if (month < 1 || month > 12) return {};
    return names[static_cast<std::size_t>(month - 1)];
}

std::string twelve_hour_text(int hour, int minute) {
    // Hours 0 and 12 both show as 12, told apart by AM and PM; 13 shows as 1 PM.
    const int dial = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d %s", dial, minute, hour < 12 ? "AM" : "PM");
    return buffer;
}

std::pair<std::string, std::string> time_stamp_text(const LocalTime& t) {
    char date[32];
    std::snprintf(date, sizeof date, "%d-%02d-%02d", t.year, t.month, t.day);
    return {twelve_hour_text(t.hour, t.minute), date};
}

std::pair<std::string, std::string> format_clock_time(const LocalTime& t) {
    std::string date(month_name(t.month));
    date += " " + std::to_string(t.day) + ", " + std::to_string(t.year);
    return {twelve_hour_text(t.hour, t.minute), date};
}

ClockTexts clock_texts(const LocalTime& t) {
    auto [time, date] = format_clock_time(t);
    return {std::move(time), std::move(date)};
}

ClockTexts clock_texts() { return clock_texts(clock().local_now()); }

std::pair<std::string, std::string> time_stamp_text() { return time_stamp_text(clock().local_now()); }

std::pair<std::string, std::string> format_clock_time() { return format_clock_time(clock().local_now()); }

std::filesystem::path program_folder() {
    const std::filesystem::path program = running_program_path();
    if (program.empty() || !program.has_parent_path()) return {};
    return program.parent_path();
}

// When the program's folder can't be had, this is the relative path "Pages", looked up from the
// current directory.
std::filesystem::path pages_folder() { return program_folder() / "Pages"; }

Status save_text_file(const std::filesystem::path& folder, std::string_view name, std::string_view entry) {
    std::error_code ec;
    // An empty folder means the current directory, and create_directories would report an error
    // for an empty path.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return failure(ec.message());
    }
    std::filesystem::path file = folder / path_from_utf8(std::string(name) + ".txt");
    // Appending keeps earlier entries, and binary mode stops Windows from turning each LF of the
    // CR LF pairs into another CR LF.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) return failure(std::string("the file couldn't be opened: ") + std::strerror(errno));
    out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    out.write("\r\n\r\n", 4);
    // Closing writes out what is still buffered, so a full disk may show only now; the stream is
    // tested after it for that reason.
    out.close();
    if (!out) return failure("the file couldn't be written");
    return {};
}

std::string join_texts(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += between;
        out += parts[i];
    }
    return out;
}

// The pieces point into the caller's text, which must outlive them. Empty pieces are kept: "a,,b"
// gives three, and an empty text gives one.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string one_line_text(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return std::string(trim_white_space(out));
}

std::string clean_name(std::string_view text) {
    // Controls become spaces first, so that those at either end are trimmed away too.
    return std::string(trim_white_space(controls_as_spaces(text)));
}

std::string controls_as_spaces(std::string_view text) {
    const std::string valid = valid_utf8(text);
    std::string out;
    out.reserve(valid.size());
    std::size_t pos = 0;
    while (pos < valid.size()) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(valid, pos);
        // The test is on characters, not bytes: 0x80 to 0x9F also occur as continuation bytes
        // inside ordinary letters. A control of that range takes two bytes and becomes one space.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            out += ' ';
        else
            out.append(valid, start, pos - start);
    }
    return out;
}

}  // namespace bw
