/*
 * Turns counts and session lengths into English wording, and reads short texts back into values
 * that can be compared. duration_text words its hours and minutes through count_text, which takes
 * its digits from count_number_text, so thousands are grouped alike in both. identity_key is
 * letters_and_digits followed by an upper-casing pass. Nothing here keeps state, and input that
 * can't be read gives a fallback value, not an error.
 */
#include "src/sky/skysession/shared_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

bool is_ascii_letter_or_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Digits only, fitting 16 bits.
std::optional<std::uint16_t> read_u16(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so value never passes 655359 and the 32-bit sum can't
        // overflow, however long the text is.
        if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string count_number_text(std::uint64_t count) {
    if (count <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return grouped_number_text(static_cast<std::int64_t>(count));
    // Beyond the signed range: group the digits here.
    const std::string digits = std::to_string(count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three: in "1234" that is at i = 1, giving "1,234".
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::filesystem::path plane_reports_folder() {
    return program_folder() / "Plane reports";
}

std::string duration_text(double seconds) {
    // 29 seconds round to 0 and 30 to 1. The test below is false for a NaN, which becomes 0, and
    // the 1e15 cap keeps the cast in range for infinity.
    const double rounded = std::round(seconds / 60.0);
    // Negative, not a number or beyond any session: the ends of the scale.
    const std::uint64_t m = rounded > 0.0 ? static_cast<std::uint64_t>(std::min(rounded, 1e15)) : 0;
    if (m == 0) return "less than a minute";
    if (m < 60) return count_text(m, "minute", "minutes");
    const std::string hours = count_text(m / 60, "hour", "hours");
    if (m % 60 == 0) return hours;
    return hours + " " + count_text(m % 60, "minute", "minutes");
}

std::string count_text(std::uint64_t count, std::string_view singular, std::string_view plural) {
    return count_number_text(count) + " " + std::string(count == 1 ? singular : plural);
}

std::string letters_and_digits(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (is_ascii_letter_or_digit(c)) out.push_back(c);
    return out;
}

std::string identity_key(std::string_view text) {
    std::string key = letters_and_digits(text);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

std::uint16_t clock_text_minutes(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    const auto space = t.find(' ');
    const std::string_view clock = t.substr(0, space);
    const std::string_view half = space == std::string_view::npos ? std::string_view("AM") : t.substr(space + 1);
    const auto colon = clock.find(':');
    const std::string_view hour_text = colon == std::string_view::npos ? std::string_view("0") : clock.substr(0, colon);
    const std::string_view minute_text =
        colon == std::string_view::npos ? std::string_view("0") : clock.substr(colon + 1);
    // The remainder turns 12 into 0 before PM adds its 12 hours: "12:30 AM" gives 30 and "12:30
    // PM" gives 750. The largest result is 23 * 60 + 59 = 1439.
    unsigned hour = read_u16(trim_white_space(hour_text)).value_or(0) % 12u;
    const unsigned minute = std::min<unsigned>(read_u16(trim_white_space(minute_text)).value_or(0), 59u);
    const std::string_view h = trim_white_space(half);
    if (h.size() == 2 && (h[0] == 'p' || h[0] == 'P') && (h[1] == 'm' || h[1] == 'M')) hour += 12;
    return static_cast<std::uint16_t>(hour * 60 + minute);
}

}  // namespace bw
