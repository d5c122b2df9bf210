/*
 * Parses, checks, fits and formats scan ranges. Loading splits the file's text into lines and
 * fields and lets a line through only when check_range has no complaint; writing lays out the same
 * five fields in the same order. check_range asks tuning_centre, by way of fits_one_tuning, before
 * it counts steps. No state is kept between calls: standing_in travels inside ScanRangeList from
 * loading to writing, so a caller has to keep it together with the ranges.
 */
#include "src/presets/ranges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

constexpr std::uint32_t min_range_hz = 100'000;
constexpr std::uint32_t max_range_hz = 1'750'000'000;
constexpr std::uint32_t min_step_hz = 10;
constexpr std::uint32_t max_step_hz = 10'000'000;
// The stick changes its receiving path at 25 MHz: no look may straddle it.
constexpr std::int64_t direct_sampling_edge = 25'000'000;
// A look sees 506 kHz to either side of the stick's tuning, and stays 3 kHz clear of its spike.
constexpr std::int64_t usable_span = 506'000;
constexpr std::int64_t spike_guard = 3'000;
constexpr std::int64_t look_offset = 250'000;

// The leading "#" makes parse_scan_ranges pass over this line when the file is read back.
constexpr std::string_view file_header =
    "# Brindlewick's SDR scan ranges: name, start (Hz), end (Hz), step (Hz), mode. Tabs between.";

// n / d rounded to the nearest whole number, halves away from zero; d > 0.
std::int64_t rounded_division(std::int64_t n, std::int64_t d) {
    // C++ division cuts toward zero, so a negative n is rounded as a positive number and negated
    // again: 5 / 2 gives 12 / 4 = 3, and -5 / 2 gives -3.
    return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

bool on_low_side(std::int64_t hz) { return hz < direct_sampling_edge; }

// An unsigned 32-bit decimal, a leading "+" allowed, nothing else.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // The largest 32-bit value, 4294967295, has ten digits, and ten digits can't overflow the
    // 64-bit sum below. Leading zeros count toward the ten.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

struct BuiltInRange {
    std::string_view name;
    std::uint32_t start, end, step;
    Mode mode;
};

// ham_band_ranges hands these rows out without running check_range, so a new row has to keep the
// limits by itself: one that broke them would be listed at first, then dropped when the saved file
// is read again. Change the 27 along with the rows, since spare places would become nameless
// ranges of zeros.
constexpr std::array<BuiltInRange, 27> built_in_ranges{{
    {"10 meter CW", 28'000'000, 28'070'000, 200, Mode::Cw},
    {"10 meter beacons", 28'200'000, 28'300'000, 200, Mode::Cw},
    {"10 meter sideband voice", 28'300'000, 29'000'000, 1'000, Mode::Usb},
    {"10 meter AM", 29'000'000, 29'200'000, 5'000, Mode::Am},
    {"10 meter FM, simplex and repeaters", 29'520'000, 29'700'000, 10'000, Mode::Nfm},
    {"6 meter CW and beacons", 50'000'000, 50'100'000, 200, Mode::Cw},
    {"6 meter sideband voice", 50'100'000, 50'300'000, 1'000, Mode::Usb},
    {"6 meter FM repeater outputs", 52'500'000, 52'980'000, 20'000, Mode::Nfm},
    {"2 meter CW", 144'050'000, 144'100'000, 200, Mode::Cw},
    {"2 meter sideband voice", 144'200'000, 144'275'000, 1'000, Mode::Usb},
    {"2 meter simplex", 146'400'000, 146'580'000, 15'000, Mode::Nfm},
    {"2 meter repeater outputs", 146'610'000, 147'390'000, 15'000, Mode::Nfm},
    {"160 meter CW", 1'810'000, 1'838'000, 200, Mode::Cw},
    {"80 meter CW", 3'500'000, 3'570'000, 200, Mode::Cw},
    {"40 meter CW", 7'000'000, 7'070'000, 200, Mode::Cw},
    {"30 meter CW", 10'100'000, 10'130'000, 200, Mode::Cw},
    {"20 meter CW", 14'000'000, 14'070'000, 200, Mode::Cw},
    {"17 meter CW", 18'068'000, 18'095'000, 200, Mode::Cw},
    {"15 meter CW", 21'000'000, 21'070'000, 200, Mode::Cw},
    {"12 meter CW", 24'890'000, 24'910'000, 200, Mode::Cw},
    {"160 meter voice", 1'843'000, 2'000'000, 1'000, Mode::Lsb},
    {"75 meter voice", 3'600'000, 4'000'000, 1'000, Mode::Lsb},
    {"40 meter voice", 7'125'000, 7'300'000, 1'000, Mode::Lsb},
    {"20 meter voice", 14'150'000, 14'350'000, 1'000, Mode::Usb},
    {"17 meter voice", 18'110'000, 18'168'000, 1'000, Mode::Usb},
    {"15 meter voice", 21'200'000, 21'450'000, 1'000, Mode::Usb},
    {"12 meter voice", 24'930'000, 24'990'000, 1'000, Mode::Usb},
}};

}  // namespace

std::uint32_t mode_half_width(Mode mode) {
    switch (mode) {
        case Mode::Am: return 5'000;
        case Mode::Nfm: return 8'000;
        case Mode::Wfm: return 100'000;
        case Mode::P25: return 8'000;
        case Mode::Usb: return 1'400;
        case Mode::Lsb: return 1'400;
        case Mode::Cw: return 250;
    }
    return 0;
}

std::string_view mode_name(Mode mode) {
    switch (mode) {
        case Mode::Am: return "AM";
        case Mode::Nfm: return "narrow FM";
        case Mode::Wfm: return "wide FM";
        case Mode::P25: return "P25 digital";
        case Mode::Usb: return "upper sideband";
        case Mode::Lsb: return "lower sideband";
        case Mode::Cw: return "CW";
    }
    return "";
}

std::uint32_t clamp_to_range(const ScanRange& range, bool use_current, std::uint32_t hz) {
    return use_current && range.contains(hz) ? hz : range.start;
}

// The first rule broken gives the sentence, and later steps lean on earlier ones: the subtraction
// near the end can't wrap because the start is known to be below the end, and the divisor is at
// least 10.
std::optional<std::string> check_range(const ScanRange& range) {
    if (clean_name(range.name).empty()) return "Type a name for the range.";
    if (range.start < min_range_hz || range.end > max_range_hz) {
        return "The start and end have to be between 0.1 and 1750 MHz.";
    }
    if (range.start >= range.end) return "The end has to be above the start.";
    if (range.step < min_step_hz || range.step > max_step_hz) return "Type a step from 0.01 kHz (10 Hz) up.";
    if (fits_one_tuning(range)) return std::nullopt;
    // The start itself adds one to the quotient, hence "<": 49,999 means 50,000 frequencies, the
    // most allowed. 146.4 to 146.58 MHz in 15 kHz steps gives 12, so 13 frequencies.
    if ((range.end - range.start) / range.step < max_range_steps) return std::nullopt;
    return "That's more than 50000 steps. Make the step bigger or the range smaller.";
}

// The centre goes below the widened range when there is room for the spike guard, otherwise inside
// it. The sums use signed 64-bit numbers because widening can pass either end of the 32-bit range
// before it is clamped.
std::optional<RangeTuning> tuning_centre(std::uint32_t start, std::uint32_t end, std::uint32_t step, Mode mode) {
    if (end <= start) return std::nullopt;
    const std::int64_t h = mode_half_width(mode);
    const std::int64_t lo = std::max<std::int64_t>(std::int64_t{start} - h, 0);
    const std::int64_t hi = std::min<std::int64_t>(std::int64_t{end} + h, std::numeric_limits<std::uint32_t>::max());
    if (on_low_side(lo) != on_low_side(hi)) return std::nullopt;
    std::int64_t centre = 0;
    if ((hi - lo) + spike_guard <= usable_span) {
        if (lo < spike_guard) return std::nullopt;
        // The centre goes 250 kHz below the lower edge, which puts the look on that edge: 146.4 to
        // 146.58 MHz in narrow FM widens to 146,392,000 to 146,588,000 and gets the centre
        // 146,142,000. Past a widened width of 256 kHz the upper edge would be out of sight, so hi
        // - usable_span takes over: at 400 kHz the centre is 106 kHz below the lower edge.
        centre = std::min(lo - spike_guard, std::max({lo - look_offset, hi - usable_span, std::int64_t{0}}));
        if (centre < hi - usable_span) return std::nullopt;
    } else {
        const std::int64_t s = std::max<std::int64_t>(step, 1);
        // Channels lie whole steps from the start, so half a step more falls between two of them.
        // For 28.3 to 29 MHz upper sideband in 1 kHz steps, base is 28,300,500, the middle is
        // 349.5 steps further on, k rounds to 350 and the centre is 28,650,500.
        const std::int64_t base = std::int64_t{start} + s / 2;
        const std::int64_t k = rounded_division(lo + (hi - lo) / 2 - base, s);
        bool found = false;
        for (const std::int64_t kk : {k, k - 1, k + 1}) {
            const std::int64_t m = base + kk * s;
            // Both edges have to lie within 506 kHz of the centre, so a widened range of more than
            // 1,012 kHz finds none.
            if (m - usable_span <= lo && m >= hi - usable_span) {
                centre = m;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    const std::int64_t look = centre + look_offset;
    // The look lies 250 kHz above the centre, so it can cross the 25 MHz edge even when the range
    // doesn't.
    if (on_low_side(lo) != on_low_side(look)) return std::nullopt;
    if (centre < 0 || look > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return RangeTuning{static_cast<std::uint32_t>(look), static_cast<std::uint32_t>(centre)};
}

std::optional<RangeTuning> fits_one_tuning(const ScanRange& range) {
    return tuning_centre(range.start, range.end, range.step, range.mode);
}

std::vector<std::pair<std::uint32_t, Mode>> range_frequencies(const ScanRange& range) {
    std::vector<std::pair<std::uint32_t, Mode>> out;
    // A zero step would otherwise repeat the start until the cap is reached.
    if (range.step == 0 || range.end < range.start) return out;
    // The 64-bit counter can't wrap when a step passes the top of 32 bits. The end is included
    // only when a step lands on it: 100,000 to 100,025 in steps of 10 stops at 100,020.
    for (std::uint64_t f = range.start; f <= range.end && out.size() < max_range_steps; f += range.step) {
        out.emplace_back(static_cast<std::uint32_t>(f), range.mode);
    }
    return out;
}

std::optional<std::uint32_t> parse_step(std::string_view text) {
    std::string s;
    for (char c : trim_white_space(text)) {
        if (c == ' ') continue;
        s.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    double factor = 1'000.0;
    const auto ends_with = [&](std::string_view unit) {
        return s.size() >= unit.size() && std::string_view(s).substr(s.size() - unit.size()) == unit;
    };
    // "mhz" and "khz" also end in "hz", so they are tested first; otherwise "25 kHz" would leave
    // "25k" to be read as a number.
    if (s.size() > 2 && ends_with("mhz")) {
        factor = 1'000'000.0;
        s.resize(s.size() - 3);
    } else if (s.size() > 2 && ends_with("khz")) {
        s.resize(s.size() - 3);
    } else if (ends_with("hz")) {
        factor = 1.0;
        s.resize(s.size() - 2);
    }
    const auto number = parse_decimal(s);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    // Rounding comes before the limits: 0.0096 kHz is 9.6 Hz, becomes 10 and passes.
    const double v = std::round(factor * *number);
    if (!(v >= min_step_hz && v <= max_step_hz)) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

std::string mhz_digits(std::uint32_t hz) {
    char buffer[32];
    // Six decimals of a megahertz are whole hertz, so nothing is lost. 146,520,000 gives
    // "146.520000", is stripped to "52" after the point and padded back to "520".
    std::snprintf(buffer, sizeof buffer, "%.6f", static_cast<double>(hz) / 1'000'000.0);
    std::string_view text = buffer;
    const auto point = text.find('.');
    std::string whole(text.substr(0, point));
    std::string decimals(text.substr(point + 1));
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    while (decimals.size() < 3) decimals.push_back('0');
    return whole + "." + decimals;
}

std::string range_label(const ScanRange& range) {
    return range_short_label(range) + ", " + std::string(mode_name(range.mode));
}

std::string range_short_label(const ScanRange& range) {
    return range.name + ", " + mhz_digits(range.start) + " to " + mhz_digits(range.end);
}

std::string scan_status_text(const ScanRange& range, bool find_signals, std::string_view first_text,
                             std::string_view second_text, std::uint32_t volume, bool muted) {
    const std::string what =
        std::string(find_signals ? "finding signals in" : "scanning") + " " + range_short_label(range) + " MHz";
    return what + ", " + std::string(first_text) + std::string(second_text) + ", volume " + std::to_string(volume) +
           (muted ? ", muted" : "");
}

std::filesystem::path scan_ranges_path() { return program_folder() / "scan ranges.txt"; }

ScanRangeList load_scan_ranges(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Only a file that is truly not there makes the built-in ranges the user's list: one that is
    // there but can't be read keeps its place, and they only stand in for it.
    const bool missing = status.type() == std::filesystem::file_type::not_found &&
                         (!ec || ec == std::errc::no_such_file_or_directory);
    auto bytes = read_file_bytes(path);
    // A folder at this path counts as there but unreadable. With no file at all the built-in
    // ranges are not marked as standing in, so the first save may create it.
    if (!bytes || status.type() != std::filesystem::file_type::regular) {
        return ScanRangeList{ham_band_ranges(), !missing};
    }
    // A file that reads well but holds no valid line gives an empty list, not the built-in ranges.
    return ScanRangeList{parse_scan_ranges(valid_utf8(*bytes)), false};
}

// Lines that break a rule are skipped silently. Because the file is written whole from the list,
// the next save drops them for good, along with the user's own comments and any field past the
// fifth.
std::vector<ScanRange> parse_scan_ranges(std::string_view text) {
    std::vector<ScanRange> out;
    for (const std::string& line : split_lines(text)) {
        if (trim_white_space(line).empty() || line.front() == '#') continue;
        std::vector<std::string_view> fields;
        std::string_view rest = line;
        while (true) {
            const auto tab = rest.find('\t');
            fields.push_back(rest.substr(0, tab));
            if (tab == std::string_view::npos) break;
            rest.remove_prefix(tab + 1);
        }
        if (fields.size() < 5) continue;
        const auto start = parse_u32(trim_white_space(fields[1]));
        const auto end = parse_u32(trim_white_space(fields[2]));
        const auto step = parse_u32(trim_white_space(fields[3]));
        const auto mode = mode_from_key(fields[4]);
        if (!start || !end || !step || !mode) continue;
        ScanRange range = ScanRange::create(fields[0], *start, *end, *step, *mode);
        if (check_range(range)) continue;
        out.push_back(std::move(range));
    }
    return out;
}

std::string format_scan_ranges(const std::vector<ScanRange>& ranges) {
    std::string text(file_header);
    text += "\r\n";
    for (const auto& r : ranges) {
        // The reader takes a line that begins with "#" for a comment; a space before such a name
        // keeps its line a range, and the reader trims the space off again.
        std::string name = clean_name(r.name);
        if (name.starts_with('#')) name.insert(0, 1, ' ');
        text += name + "\t" + std::to_string(r.start) + "\t" + std::to_string(r.end) + "\t" + std::to_string(r.step) +
                "\t" + std::string(mode_key(r.mode)) + "\r\n";
    }
    return text;
}

Status write_scan_ranges(const std::filesystem::path& path, const ScanRangeList& list) {
    if (list.standing_in) return failure("the scan ranges file couldn't be read, so it is not written over");
    return write_file_whole(path, format_scan_ranges(list.ranges));
}

std::vector<ScanRange> ham_band_ranges() {
    std::vector<ScanRange> out;
    out.reserve(built_in_ranges.size());
    for (const auto& r : built_in_ranges) out.push_back(ScanRange{std::string(r.name), r.start, r.end, r.step, r.mode});
    return out;
}

}  // namespace bw
