#pragma once
// The two scanner records that the radio thread steps, and the operations over them: the
// channel-list scan (`Scanner`) visits channels one by one; the find-signals range scan
// (`RangeScan`) tunes once to a centre that sees the whole range, looks at its spectrum and
// jumps from signal to signal.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/base/clock.h"
#include "src/presets/bands.h"

namespace bw {

struct ScanChannel {
    std::uint32_t frequency = 0;  // Hz
    Mode mode = Mode::Am;
};

// What a channel-list scan is started with (the main window's StartScan command).
struct StartScan {
    std::vector<ScanChannel> channels;  // in scan order; an empty list starts nothing
    Duration pause{};                   // how long a hit must stay quiet before the scan moves on
    std::uint64_t start_index = 0;
    std::uint32_t level = 0;            // dB; a reading at or above it stops the scan
    std::uint8_t direction = 1;         // 1 up the list, 0 down
};

struct Scanner {
    std::vector<ScanChannel> channels;
    Duration pause{};
    std::uint64_t start_index = 0;
    std::uint32_t scan_level = 0;
    std::uint8_t direction = 1;
    std::optional<SteadyTime> quiet_since;
    std::uint64_t index = 0;
    bool stopped = false;

    // What a level reading or a quiet check decided.
    struct Step {
        enum class Kind : std::uint8_t { Hit, Moved, Stay };
        Kind kind = Kind::Stay;
        std::uint64_t index = 0;
    };

    // Copies the command; the index is the start index clamped to the last channel.
    static Scanner create(const StartScan& command);
    // Sets the direction and moves one channel that way, wrapping; returns the new index.
    std::uint64_t turn(std::uint8_t direction);
    // A hit when the leak flag is clear and the level reaches the scan level, else one channel on.
    Step check_level(float level, bool neighbour_leak);
    // Stays while the level is within 3 dB of the scan level or the pause has not run out.
    Step wait_for_quiet(float level, SteadyTime now);
};

struct RangeScan {
    std::string range_name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t step = 0;
    Mode mode = Mode::Am;
    std::vector<std::uint32_t> skip_list;
    bool inside = false;
    std::uint32_t current_frequency = 0;
    Duration pause{};
    std::optional<SteadyTime> quiet_since;
    std::uint32_t tuning_centre = 0;
    std::uint32_t level = 0;
    std::uint8_t direction = 1;
    bool stopped = false;
    bool wrapped = false;

    // The current frequency when inside the range, else its start.
    std::uint32_t current() const;
    // True once a resting scan's signal has stayed below the level less 3 dB for the pause.
    bool signal_gone(float level, SteadyTime now);
    // The next signal at least the mode's gap away in the scan's direction, wrapping around.
    std::optional<std::pair<std::uint32_t, float>> next_signal(
        const std::vector<std::pair<std::uint32_t, float>>& signals);
};

// The signals of the range in a look's spectra (6 of 16,384 bins over 1,152,000 Hz, the stick
// centred 250,000 Hz below the tuning centre).
std::vector<std::pair<std::uint32_t, float>> find_signals(const std::vector<std::vector<float>>& spectra,
                                                          std::uint32_t tuning_centre, const RangeScan& scan,
                                                          float level);

}  // namespace bw
