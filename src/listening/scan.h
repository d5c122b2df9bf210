#pragma once
// The two scanner records that the radio thread steps, and the operations over them: the
// channel-list scan (`Scanner`) visits channels one by one, stops on the first whose level
// reaches the scan level and goes on once it has been quiet for the pause; the find-signals range
// scan (`RangeScan`) tunes once to a centre that sees the whole range, looks at its spectrum,
// lets `find_signals` pick out the signals and jumps from one to the next. Neither has a thread,
// a lock or a timer of its own.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/base/clock.h"
#include "src/listening/mode.h"

namespace bw {

// A named range of frequencies, start to end by the step, listened to in one mode.
struct ScanRange {
    std::string name;
    std::uint32_t start = 0;  // Hz
    std::uint32_t end = 0;    // Hz
    std::uint32_t step = 0;   // Hz
    Mode mode = Mode::Am;

    // The name as clean_name keeps it: control characters (a tab among them) made spaces, trimmed.
    static ScanRange create(std::string_view name, std::uint32_t start, std::uint32_t end, std::uint32_t step,
                            Mode mode);
    bool contains(std::uint32_t hz) const { return start <= hz && hz <= end; }

    bool operator==(const ScanRange&) const = default;
};

// One channel as the radio tunes it during a list scan.
struct ChannelTuning {
    std::uint32_t frequency = 0;  // Hz
    Mode mode = Mode::Am;
    bool operator==(const ChannelTuning&) const = default;
};

// What a channel-list scan is started with (the main window's StartScan command).
struct StartScan {
    std::vector<ChannelTuning> channels;  // in scan order; an empty list starts nothing
    Duration pause{};                     // how long a hit must stay quiet before the scan moves on
    std::uint64_t start_index = 0;
    std::uint32_t level = 0;              // dB; a reading at or above it stops the scan
    std::uint8_t direction = 1;           // 1 up the list, 0 down
};

// What a scanner operation decided.
struct ScanStep {
    enum class Kind : std::uint8_t { Moved, Stopped, Holding };
    Kind kind = Kind::Holding;
    std::uint64_t index = 0;  // Moved and Stopped: the channel the scan is on now
    bool operator==(const ScanStep&) const = default;
};

struct Scanner {
    std::vector<ChannelTuning> channels;  // never empty
    Duration pause{};
    std::uint32_t level = 0;
    std::uint8_t direction = 1;
    std::optional<SteadyTime> quiet_since;
    std::uint64_t index = 0;
    bool stopped = false;

    // The command's list, pause, level and direction; the start index clamped to the last channel.
    static Scanner create(const StartScan& command);
    // A fresh reading while the scan moves: Stopped when the neighbour-leak flag is clear and the
    // reading reaches the level, else Moved one channel on.
    ScanStep check_level(float reading, bool neighbour_leak);
    // While stopped on a channel: Holding while the level stays within 3 dB of the scan level or
    // the pause has not run out since it last fell below, else Moved one channel on.
    ScanStep wait_for_quiet(float level_now, SteadyTime now);
    // The user's command to scan on up (1) or down (0): always one channel that way.
    ScanStep turn(std::uint8_t new_direction);

private:
    std::uint64_t next_position() const;
};

// Where a band or stepped-range scan starts from the tuned frequency: one past the channel on it,
// else the nearest channel above (up) or below (down) by frequency, wrapping.
std::uint64_t next_band_channel(std::span<const ChannelTuning> channels, std::uint32_t current, bool up);
// Where a scan of banks or airport channels starts, counted among the channels not on the skip
// list: the first kept channel after the one on the tuned frequency, else 0.
std::uint64_t scan_start_index(std::span<const std::uint32_t> frequencies, std::span<const std::uint32_t> skip_list,
                               std::uint32_t current);
// "scanning up the Aviation band".
std::string band_scan_text(bool up, std::string_view band_name);
// "Scanning up the Aviation band".
std::string band_scan_text_spoken(bool up, std::string_view band_name);

// A signal `find_signals` found: a frequency as a listener tunes it, and its strength in dB
// above the noise.
struct FoundSignal {
    std::uint32_t frequency = 0;
    float strength = 0.0f;
    bool operator==(const FoundSignal&) const = default;
};

struct RangeScan {
    ScanRange range;
    std::vector<std::uint32_t> skip_list;
    bool has_current = false;
    std::uint32_t current = 0;  // the signal last tuned to, or where the scan started
    Duration pause{};
    std::optional<SteadyTime> quiet_since;
    std::uint32_t look_frequency = 0;  // where the radio tunes for a look
    std::uint32_t look_centre = 0;     // the stick's own tuning then, the centre of the look's spectra
    std::uint32_t level = 0;           // dB
    std::uint8_t direction = 1;        // 1 up
    bool stopped = false;              // parked on a signal
    bool exhausted = false;            // the last look found nothing beyond the gap

    // Where the radio stays when the scan ends: the current frequency when it is known and in
    // the range, else the range's start.
    std::uint32_t current_frequency() const;
    // Whether the signal the radio is parked on has been quiet for the pause; the record then
    // leaves the stopped state.
    bool signal_gone(float level_now, SteadyTime now);
    // The signal to tune to, after which the record is parked on it; or nothing, after which
    // it is exhausted.
    std::optional<FoundSignal> next_signal(std::span<const FoundSignal> found);
};

// The found signals not within the mode's skip tolerance of a skip-list frequency, in order.
std::vector<FoundSignal> next_signal_not_skipped(std::span<const FoundSignal> found,
                                                 std::span<const std::uint32_t> skip_list, Mode mode);
// The frequency more than `gap` beyond `current` in the direction, wrapping; with nothing there
// and `exhausted` set, the nearest one.
std::optional<std::uint32_t> next_frequency_with_gap(std::span<const std::uint32_t> frequencies, bool has_current,
                                                     std::uint32_t current, bool up, std::uint32_t gap,
                                                     bool exhausted);
// The gap a next signal must clear, and the skip tolerance, of a mode (Hz).
std::uint32_t next_signal_gap(Mode mode);

// The signals on the air in the range, from one look: power spectra of d bins each over
// 1,152,000 Hz, the stick tuned to `centre` (bin d/2). Sorted by frequency, no two closer than
// the mode's merge distance; empty when the look can't be used.
std::vector<FoundSignal> find_signals(std::span<const std::vector<float>> looks, std::uint32_t centre,
                                      const RangeScan& scan, float level);
// max(0, mean[bin] - 1.5 x noise[bin]): the weight of a bin in the centroids and sideband sums.
float level_above_noise(std::span<const float> mean, std::span<const float> noise, std::size_t bin);

// Where `find_signals` works in spectra of d bins: the window as wide as a channel, the bins in
// use (first to last), how far the noise floor looks to each side, and how far a peak must
// stand above its neighbours. None when the range leaves no room for one window.
struct LookGeometry {
    std::size_t window = 0;
    std::size_t half = 0;
    std::size_t usable_low = 0, usable_high = 0;
    std::size_t first = 0, last = 0;
    std::size_t noise_reach = 0;
    std::size_t peak_radius = 0;
};
std::optional<LookGeometry> look_geometry(std::size_t d, std::uint32_t centre, const ScanRange& range);

// How a found signal's frequency is rounded the way a listener tunes it: AM and FM onto the
// range's step grid when near it, else to 500 Hz; a sideband carrier to 100 Hz, or the whole kHz
// when within 150 Hz; a CW note to 50 Hz.
std::uint32_t rounded_channel_frequency(double hz, const ScanRange& range);
std::uint32_t rounded_sideband_frequency(double carrier);
std::uint32_t rounded_cw_frequency(double hz);
// The strongest of signals within the mode's merge distance of each other stays; the rest go.
// The answer is sorted by frequency.
std::vector<FoundSignal> merge_found_signals(std::span<const FoundSignal> signals, Mode mode);

}  // namespace bw
