#pragma once
// The WWV/WWVH clock check: from AM sound at 48,000 samples a second it finds the second
// boundaries from the 100 Hz subcarrier's pulses, reads the BCD time code one symbol a second,
// and once a whole valid minute is held it reports that minute, the station (by the minute
// tone: 1000 Hz WWV, 1200 Hz WWVH) and how far the computer's clock is off.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/dsp/mixer.h"

namespace bw {

struct TimeCheck {
    std::string station;  // "WWV", "WWVH" or "WWV or WWVH"
    double offset = 0.0;  // seconds: the computer's clock minus the decoded time
    std::uint32_t year = 0;
    std::uint32_t day_of_year = 0;  // from 1
    std::uint32_t hour = 0;         // UTC
    std::uint32_t minute = 0;
};

// One decoded second of the time code.
struct TimeSymbol {
    double start;          // Unix seconds by the computer's clock
    std::uint32_t symbol;  // '0', '1', 'M' position marker, 'N' no clear pulse
    float tone_1000;       // mean 1000 Hz level over the second
    float tone_1200;       // mean 1200 Hz level
};

// The minute that 60 symbols (second 0 first) carry, when they pass every check of a frame.
std::optional<TimeCheck> decode_time_frame(std::span<const TimeSymbol, 60> symbols);

// Within 1,000 Hz of 2.5, 5, 10, 15, 20 or 25 MHz, both ends included.
bool is_time_station_frequency(std::uint32_t hz);

class TimeSignalDecoder {
public:
    // One block of sound (the left channel) and the Unix time at which the block was read, which
    // is the time just after its last sample. Gives the minute decoded in this block, if any.
    std::optional<TimeCheck> process(std::span<const float> sound, double block_time);

    bool locked() const { return locked_; }

private:
    struct Entry {
        double time;
        float subcarrier;
        float tone_1000;
        float tone_1200;
    };

    void millisecond(double t, std::optional<TimeCheck>& found);
    double boundary_offset() const;
    void read_second(double start);

    bool locked_ = false;
    double next_boundary_ = 0.0;
    std::deque<Entry> samples_;
    std::vector<TimeSymbol> symbols_;
    double rate_ = 48000.0;
    // Each tone mixed down to 0 Hz: 100, 1,000 and 1,200 Hz.
    Nco mixers_[3] = {Nco::for_frequency(-100.0, 48000.0), Nco::for_frequency(-1000.0, 48000.0),
                      Nco::for_frequency(-1200.0, 48000.0)};
    float filter_[3][2][2] = {};         // per tone: two one-pole stages of (I, Q)
    unsigned decimation_ = 48;           // one entry a millisecond
    unsigned counter_ = 0;
    std::vector<float> profile_ = std::vector<float>(1000, 0.0f);
    float smoothing_ = 0.0039193034f;  // 1 - e^(-2 pi x 30 / 48,000): a 30 Hz one-pole low-pass
    std::uint32_t seconds_seen_ = 0;
    int last_ms_ = -1;  // the millisecond index of the previous entry
};

// Unix seconds of a UTC minute given by its year, day of year (from 1), hour and minute.
double unix_time_from_day_of_year(std::uint32_t year, std::uint32_t day, std::uint32_t hour, std::uint32_t minute);

// "WWV: 14:07 UTC, March 5. Your computer's clock is 2.5 seconds fast."
std::string clock_check_text(const TimeCheck& check);
// "February 29", or "day 367" past the year's last day.
std::string time_check_date_text(std::uint32_t year, std::uint32_t day);
// "right on time, within a tenth of a second", "1 second slow", "1 minute 1.5 seconds fast".
std::string clock_offset_text(double offset);

}  // namespace bw
