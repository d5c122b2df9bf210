#pragma once
// The small text and file helpers every subsystem uses: frequencies in MHz, grouped numbers,
// clock texts, the program folder and the append-only daily logs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/base/clock.h"
#include "src/base/result.h"

namespace bw {

std::string mhz_text(std::uint32_t hz);
std::optional<std::uint32_t> parse_mhz(std::string_view text);
std::string_view strip_unit(std::string_view text);
// A decimal number as typed: optional sign, digits, optional point and fraction, optional
// exponent, nothing else (no hex, "nan" or "inf"). Too large a number reads as infinite.
std::optional<double> parse_decimal(std::string_view text);
// A whole number from 0 to `largest`: white space trimmed, an optional "+", then decimal digits
// only. None for anything else: a "-", an empty text, a lone "+", a value past `largest`.
std::optional<std::uint64_t> parse_plain_whole(std::string_view text, std::uint64_t largest);
std::string grouped_number_text(std::int64_t value);
// Rounded to the nearest whole number, halves away from zero; saturates, and not-a-number is 0.
std::int64_t rounded_whole(double value);
// A number with a fixed count of decimals, a half going to the even digit (2.5 gives "2", 0.25
// with one decimal "0.2"); never "-0". Not-a-number and infinities read "0".
std::string decimal_text(double value, int decimals);

// Every CR and LF made a space, then white space trimmed at both ends.
std::string one_line_text(std::string_view text);

// A name the user gave (a preset, a bank, a range, a pager, a talkgroup, a sensor), fit to keep in
// one field of a data file and to be read out: a byte that is not UTF-8 reads as U+FFFD, every
// control character (C0 with tab, CR and LF, DEL, C1) becomes a space, and white space is trimmed
// at both ends. Empty when nothing readable is left; each caller then keeps its own placeholder
// or refuses the name. Cleaning a cleaned name changes nothing.
std::string clean_name(std::string_view text);
// The same without the trimming, for a file whose names are written as they are: every control
// character a space and bad UTF-8 as U+FFFD, nothing else changed.
std::string controls_as_spaces(std::string_view text);

// The parts with `between` after each but the last.
std::string join_texts(const std::vector<std::string>& parts, std::string_view between);
// Every piece of the text between the separators, empty ones included: "a,,b" gives "a", "" and
// "b"; an empty text gives one empty piece.
std::vector<std::string_view> split_at(std::string_view text, char separator);

// The clock time ("3:07 PM") and the date ("December 18, 2026") of one moment, as
// format_clock_time gives them.
struct ClockTexts {
    std::string time;
    std::string date;
    bool operator==(const ClockTexts&) const = default;
};
ClockTexts clock_texts();
ClockTexts clock_texts(const LocalTime& t);

// (time text, date text) from one reading of the local clock.
std::pair<std::string, std::string> time_stamp_text();
std::pair<std::string, std::string> format_clock_time();
// The same from given calendar fields.
std::pair<std::string, std::string> time_stamp_text(const LocalTime& t);
std::pair<std::string, std::string> format_clock_time(const LocalTime& t);
// "1:07 PM" from a 24-hour clock reading.
std::string twelve_hour_text(int hour, int minute);
// "January" ... "December"; empty outside 1-12.
std::string_view month_name(int month);

std::filesystem::path program_folder();
std::filesystem::path pages_folder();

// Appends `entry`, CR LF and an empty line to "{name}.txt" in `folder`, making the folder.
Status save_text_file(const std::filesystem::path& folder, std::string_view name, std::string_view entry);

}  // namespace bw
