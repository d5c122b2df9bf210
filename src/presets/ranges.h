#pragma once
// Scan ranges: a named stretch of spectrum with a step and a mode, the checks every range must
// pass, the one tuning of the stick that sees a whole range, the texts that name a range, the
// step the user types, and "scan ranges.txt" with the 27 built-in amateur-band ranges that stand
// in when there is no file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/base/result.h"
#include "src/listening/scan.h"
#include "src/presets/bands.h"

namespace bw {

// The most frequencies a range may be stepped through when it doesn't fit one tuning.
inline constexpr std::uint32_t max_range_steps = 50'000;

// Half the width of a signal of the mode, Hz: how far a range is widened by the edges of its
// outermost signals when it is fitted into one tuning.
std::uint32_t mode_half_width(Mode mode);
// "AM", "narrow FM", "wide FM", "P25 digital", "upper sideband", "lower sideband", "CW".
std::string_view mode_name(Mode mode);

// The frequency when `use_current` is set and the range holds it, else the range's start.
std::uint32_t clamp_to_range(const ScanRange& range, bool use_current, std::uint32_t hz);

// Nothing for a valid range, else the one sentence that says what is wrong.
std::optional<std::string> check_range(const ScanRange& range);

// Where the radio tunes for a look at the whole range, and the stick's own tuning then, 250 kHz
// lower; none when no tuning sees the range. The stick's tuning stays at least 3 kHz below a
// narrow range and falls between two channels of a wide one, away from the spike it puts there.
struct RangeTuning {
    std::uint32_t look_frequency = 0;
    std::uint32_t look_centre = 0;
    bool operator==(const RangeTuning&) const = default;
};
std::optional<RangeTuning> tuning_centre(std::uint32_t start, std::uint32_t end, std::uint32_t step, Mode mode);
std::optional<RangeTuning> fits_one_tuning(const ScanRange& range);

// start, start + step, ... up to end, each with the range's mode; at most 50,000.
std::vector<std::pair<std::uint32_t, Mode>> range_frequencies(const ScanRange& range);

// A typed step: "12.5" is 12,500 Hz (kHz unless a unit says otherwise), "25 kHz", "1 MHz",
// "500hz"; valid from 10 Hz to 10 MHz.
std::optional<std::uint32_t> parse_step(std::string_view text);

// MHz with at least three decimals: "146.520", "462.5625".
std::string mhz_digits(std::uint32_t hz);
// "2 meter simplex, 146.400 to 146.580, narrow FM".
std::string range_label(const ScanRange& range);
// "2 meter simplex, 146.400 to 146.580".
std::string range_short_label(const ScanRange& range);
// The main window's status line while a range scan runs.
std::string scan_status_text(const ScanRange& range, bool find_signals, std::string_view first_text,
                             std::string_view second_text, std::uint32_t volume, bool muted);

// The user's ranges as read from the file. When the file exists but couldn't be read, the
// built-in ranges stand in for it, and the file must never be written over with them.
struct ScanRangeList {
    std::vector<ScanRange> ranges;
    bool standing_in = false;
};

std::filesystem::path scan_ranges_path();
// The file's ranges; the built-in ranges when there is no file, marked as standing in when the
// file is there but can't be read.
ScanRangeList load_scan_ranges(const std::filesystem::path& path);
std::vector<ScanRange> parse_scan_ranges(std::string_view text);
std::string format_scan_ranges(const std::vector<ScanRange>& ranges);
// Writes the file whole; refuses a list that stands in for a file that couldn't be read.
Status write_scan_ranges(const std::filesystem::path& path, const ScanRangeList& list);

// The 27 built-in amateur-band ranges, in their order.
std::vector<ScanRange> ham_band_ranges();

}  // namespace bw
