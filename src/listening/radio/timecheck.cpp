/*
 * Decodes a time station's broadcast minute from sound and compares it with the computer's clock.
 * Samples pass through three mixers and low-pass filters, shrink to one entry a millisecond, and
 * feed both a folded one-second profile and a short history. The profile says where seconds begin.
 * The history is then cut into seconds, each classed as one symbol, and the newest 60 symbols are
 * tried as a frame. Filters, profile, history and symbols persist between blocks, so blocks must
 * arrive in order. The remaining functions are stateless: frame decoding, calendar arithmetic and
 * wording.
 */
#include "src/listening/radio/timecheck.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "src/base/text.h"
#include "src/dsp/mixer.h"

namespace bw {

namespace {

constexpr std::uint32_t time_station_hz[] = {2'500'000, 5'000'000, 10'000'000, 15'000'000, 20'000'000, 25'000'000};
constexpr std::size_t max_entries = 3000;  // 3 s of millisecond entries
constexpr std::size_t max_symbols = 200;

// Gregorian rule: 2024 and 2000 are leap years, 2100 is not.
bool leap_year(std::uint32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::uint32_t days_in_year(std::uint32_t y) {
    return leap_year(y) ? 366 : 365;
}

}  // namespace

bool is_time_station_frequency(std::uint32_t hz) {
    for (std::uint32_t station : time_station_hz) {
        // The smaller value is taken from the larger because an unsigned difference would
        // otherwise wrap. 2,499,000 matches 2.5 MHz; 2,498,999 does not.
        const std::uint32_t distance = hz > station ? hz - station : station - hz;
        if (distance <= 1000) return true;
    }
    return false;
}

std::optional<TimeCheck> TimeSignalDecoder::process(std::span<const float> sound, double block_time) {
    std::optional<TimeCheck> found;
    const double n = static_cast<double>(sound.size());
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const float x = sound[i];
        for (int k = 0; k < 3; ++k) {
            float c, s;
            mixers_[k].next(c, s);
            const float re = x * c;
            const float im = x * s;
            float(&first)[2] = filter_[k][0];
            float(&second)[2] = filter_[k][1];
            first[0] += smoothing_ * (re - first[0]);
            first[1] += smoothing_ * (im - first[1]);
            second[0] += smoothing_ * (first[0] - second[0]);
            second[1] += smoothing_ * (first[1] - second[1]);
        }
        // The count carries over between blocks, so a block need not hold a multiple of 48
        // samples.
        if (++counter_ < decimation_) continue;
        counter_ = 0;
        // Counts back from the block's end. With 480 samples, i = 47 gives block_time - 0.009 and
        // the last sample gives block_time itself.
        const double t = block_time - n / rate_ + static_cast<double>(i + 1) / rate_;
        // A block without a usable time cannot be placed in the second.
        if (std::isfinite(t)) millisecond(t, found);
    }
    for (Nco& mixer : mixers_) mixer.end_block();
    return found;
}

void TimeSignalDecoder::millisecond(double t, std::optional<TimeCheck>& found) {
    auto magnitude = [](const float(&v)[2]) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); };
    const double fraction = t - std::floor(t);
    int ms = static_cast<int>(fraction * 1000.0);
    // For a tiny negative t the fraction can round to 1.0, which would index slot 1000, one past
    // the profile.
    if (ms > 999) ms = 999;
    if (ms < 0) ms = 0;
    const float subcarrier = magnitude(filter_[0][1]);
    // Each slot is touched about once a second, so this averages the same millisecond over
    // successive seconds. A steady level of 1 reaches about 0.47 after six updates, and older
    // seconds fade.
    profile_[static_cast<std::size_t>(ms)] = 0.9f * profile_[static_cast<std::size_t>(ms)] + 0.1f * subcarrier;
    // A second is counted when the index reaches 999, or when it wraps without having landed on
    // 999: entries that fall right on millisecond edges can round to 998 and then 0.
    if (ms == 999 || (ms < last_ms_ && last_ms_ != 999)) seconds_seen_ += 1;
    last_ms_ = ms;
    samples_.push_back({t, subcarrier, magnitude(filter_[1][1]), magnitude(filter_[2][1])});
    while (samples_.size() > max_entries) samples_.pop_front();

    // Until six seconds are counted the profile is too thin to search, but entries and averages
    // are already being collected.
    if (seconds_seen_ < 6) return;
    if (!locked_) {
        double boundary = std::floor(t) + boundary_offset();
        // Picks the latest boundary not after t. With t = 100.30 and an offset of 0.60, 100.60
        // becomes 99.60 and the next boundary is 100.60.
        if (boundary > t) boundary -= 1.0;
        next_boundary_ = boundary + 1.0;
        locked_ = true;
        return;
    }
    // Waits until the whole second has passed, with a small margin, so that read_second finds its
    // entries in samples_.
    if (t < next_boundary_ + 1.02) return;

    // A fresh search, held within half a second of the boundary expected.
    double s = std::floor(next_boundary_) + boundary_offset();
    // The fraction may cross zero between searches. If 100.98 is expected and the new offset is
    // 0.01, s starts at 100.01 and moves to 101.01; without this a second would be read twice or
    // skipped.
    if (s - next_boundary_ > 0.5)
        s -= 1.0;
    else if (next_boundary_ - s > 0.5)
        s += 1.0;
    next_boundary_ = s + 1.0;
    read_second(s);
    if (symbols_.size() < 60) return;
    // The window slides by one symbol a second, so no minute start is needed beforehand:
    // decode_time_frame rejects windows that are out of step.
    const std::span<const TimeSymbol, 60> newest(symbols_.data() + (symbols_.size() - 60), 60);
    if (auto check = decode_time_frame(newest)) found = std::move(check);
}

// The boundary as a fraction of the second: where the profile rises from the 40 ms hole around
// the tick into the 170 ms that every pulse fills, less the 8 ms the two 30 Hz stages lag.
double TimeSignalDecoder::boundary_offset() const {
    // Running sums over the profile taken twice around, so each window's sum is one difference.
    std::array<double, 2001> sums;
    sums[0] = 0.0;
    for (std::size_t k = 0; k < 2000; ++k) sums[k + 1] = sums[k] + profile_[k % 1000];
    auto window = [&](std::size_t from, std::size_t count) { return sums[from + count] - sums[from]; };
    std::size_t best = 0;
    double best_score = 0.0;
    for (std::size_t j = 0; j < 1000; ++j) {
        // Both windows wrap around the second. The running sums cover two turns, so a window
        // starting near slot 999 needs no split.
        const double pulse = window(j + 30 >= 1000 ? j + 30 - 1000 : j + 30, 170) / 170.0;
        const double hole = window(j >= 10 ? j - 10 : j + 990, 40) / 40.0;
        const double score = pulse - hole;
        if (j == 0 || score > best_score) {
            best = j;
            best_score = score;
        }
    }
    const double offset = static_cast<double>(best) / 1000.0 - 0.008;
    // Brings the result back into 0 to 1: a best slot of 3 gives -0.005, which becomes 0.995.
    return offset - std::floor(offset);
}

// Appends exactly one symbol per call, even when nothing is readable, because decode_time_frame
// takes position as the second's number.
void TimeSignalDecoder::read_second(double start) {
    struct Mean {
        double sum = 0.0;
        std::size_t count = 0;
        void add(float v) {
            sum += v;
            ++count;
        }
        float value() const { return count ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f; }
    };
    Mean early, mid, late, off, tone_1000, tone_1200;
    for (const auto& e : samples_) {
        const double at = e.time - start;
        if (at < 0.0 || at >= 0.99) continue;
        // The windows sit between the possible pulse ends, leaving gaps for the filters to settle.
        // The last one measures the level with the pulse over.
        if (at >= 0.04 && at < 0.18) early.add(e.subcarrier);
        if (at >= 0.30 && at < 0.48) mid.add(e.subcarrier);
        if (at >= 0.60 && at < 0.78) late.add(e.subcarrier);
        if (at >= 0.85) off.add(e.subcarrier);
        if (at >= 0.05 && at < 0.70) {
            tone_1000.add(e.tone_1000);
            tone_1200.add(e.tone_1200);
        }
    }
    std::uint32_t symbol = 'N';
    const float early_level = early.value();
    const float off_level = off.value();
    // The start must be at least twice the end level. The small floor makes silence, or a second
    // without entries, read as 'N'.
    if (!(2.0f * std::max(off_level, 0.000001f) > early_level)) {
        // The threshold is halfway between on and off. With early 1.0 and off 0.2 it is 0.6: mid
        // 0.5 gives '0', mid 0.9 with late 0.3 gives '1', and both at 0.9 give 'M'.
        const float level = (early_level + off_level) / 2.0f;
        if (mid.value() < level)
            symbol = '0';
        else if (late.value() < level)
            symbol = '1';
        else
            symbol = 'M';
    }
    symbols_.push_back({start, symbol, tone_1000.value(), tone_1200.value()});
    // Dropping 100 at once leaves 101, still more than the 60 a frame needs.
    if (symbols_.size() > max_symbols) symbols_.erase(symbols_.begin(), symbols_.begin() + 100);
}

std::optional<TimeCheck> decode_time_frame(std::span<const TimeSymbol, 60> s) {
    if (s[0].symbol != 'N' || s[1].symbol != '0') return std::nullopt;
    for (int k = 2; k < 60; ++k) {
        const std::uint32_t v = s[k].symbol;
        if (k % 10 == 9) {
            if (v != 'M') return std::nullopt;
        } else if (v != '0' && v != '1') {
            return std::nullopt;
        }
    }
    // Positions that must be '0' in a valid frame. Seconds 2, 3, 50 and 55 to 58 may be either bit
    // and are not used.
    for (int k : {8, 14, 18, 24, 27, 28, 34, 42, 43, 44, 45, 46, 47, 48})
        if (s[k].symbol != '0') return std::nullopt;

    auto bit = [&](int k) -> std::uint32_t { return s[k].symbol == '1' ? 1 : 0; };
    auto digit = [&](int first, int bits) {
        std::uint32_t value = 0;
        // The lowest bit comes first: '1', '1', '1', '0' from second 10 on is 7.
        for (int b = 0; b < bits; ++b) value |= bit(first + b) << b;
        return value;
    };
    const std::uint32_t minute_units = digit(10, 4), minute_tens = digit(15, 3);
    const std::uint32_t hour_units = digit(20, 4), hour_tens = digit(25, 2);
    const std::uint32_t day_units = digit(30, 4), day_tens = digit(35, 4), day_hundreds = digit(40, 2);
    const std::uint32_t year_units = digit(4, 4), year_tens = digit(51, 4);
    // Four-bit fields can hold 10 to 15, which are no decimal digits. The shorter tens and
    // hundreds fields are caught by the range checks below.
    if (minute_units > 9 || hour_units > 9 || day_units > 9 || day_tens > 9 || year_units > 9 || year_tens > 9)
        return std::nullopt;
    const std::uint32_t minute = minute_units + 10 * minute_tens;
    const std::uint32_t hour = hour_units + 10 * hour_tens;
    const std::uint32_t day = day_units + 10 * day_tens + 100 * day_hundreds;
    if (minute > 59 || hour > 23 || day < 1 || day > 366) return std::nullopt;
    const std::uint32_t year = 2000 + year_units + 10 * year_tens;

    TimeCheck check;
    // One tone must be more than double the other in second 0; otherwise both stations stay
    // possible.
    if (s[0].tone_1000 > 2.0f * s[0].tone_1200)
        check.station = "WWV";
    else if (s[0].tone_1200 > 2.0f * s[0].tone_1000)
        check.station = "WWVH";
    else
        check.station = "WWV or WWVH";
    check.offset = s[0].start - unix_time_from_day_of_year(year, day, hour, minute);
    check.year = year;
    check.day_of_year = day;
    check.hour = hour;
    check.minute = minute;
    return check;
}

double unix_time_from_day_of_year(std::uint32_t year, std::uint32_t day, std::uint32_t hour, std::uint32_t minute) {
    // Converted before subtracting, so day 0 gives -1 and does not wrap. Year 1971, day 2, 01:01
    // is 366 days plus 3,660 s, or 31,626,060.
    double days = static_cast<double>(day) - 1.0;
    for (std::uint32_t y = 1970; y < year; ++y) days += days_in_year(y);
    return days * 86400.0 + static_cast<double>(hour) * 3600.0 + static_cast<double>(minute) * 60.0;
}

std::string time_check_date_text(std::uint32_t year, std::uint32_t day) {
    static constexpr std::array<std::uint32_t, 12> month_days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day >= 1 && day <= days_in_year(year)) {
        std::uint32_t left = day;
        for (int m = 0; m < 12; ++m) {
            const std::uint32_t length = month_days[static_cast<std::size_t>(m)] + (m == 1 && leap_year(year) ? 1 : 0);
            // Day 60 leaves 29 after January: February 29 in 2024, but March 1 in 2023.
            if (left <= length) return std::string(month_name(m + 1)) + " " + std::to_string(left);
            left -= length;
        }
    }
    return "day " + std::to_string(day);
}

std::string clock_offset_text(double offset) {
    // Rounding comes before the split into minutes, so 59.96 becomes 1 minute 0 seconds and never
    // "60.0 seconds". 61.46 becomes 615 tenths: 1 minute and a rest of 15, printed as 1.5 seconds.
    const double tenths = std::round(std::fabs(offset) * 10.0);
    if (!(tenths / 10.0 >= 0.1)) return "right on time, within a tenth of a second";
    const char* direction = offset > 0.0 ? "fast" : "slow";
    const double minutes = std::floor(tenths / 10.0 / 60.0);
    const double rest = tenths - 600.0 * minutes;  // tenths of a second past the minutes
    std::string seconds;
    // The rest is a whole number of tenths, so comparing it exactly works.
    if (rest == 10.0) {
        seconds = "1 second";
    } else {
        char buffer[64];
        if (std::fmod(rest, 10.0) == 0.0)
            std::snprintf(buffer, sizeof buffer, "%.0f seconds", rest / 10.0);
        else
            std::snprintf(buffer, sizeof buffer, "%.1f seconds", rest / 10.0);
        seconds = buffer;
    }
    char buffer[160];
    if (minutes == 0.0)
        std::snprintf(buffer, sizeof buffer, "%s %s", seconds.c_str(), direction);
    else if (minutes == 1.0)
        std::snprintf(buffer, sizeof buffer, "1 minute %s %s", seconds.c_str(), direction);
    else
        std::snprintf(buffer, sizeof buffer, "%.0f minutes %s %s", minutes, seconds.c_str(), direction);
    return buffer;
}

std::string clock_check_text(const TimeCheck& check) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u", check.hour, check.minute);
    return check.station + ": " + buffer + " UTC, " + time_check_date_text(check.year, check.day_of_year) +
           ". Your computer's clock is " + clock_offset_text(check.offset) + ".";
}

}  // namespace bw
