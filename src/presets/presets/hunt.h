#pragma once
// The control-channel hunt: while the radio plays a learned P25 control channel of a bank, it
// watches the decoder's frame and control-data counts; after 10 seconds without any frame it
// moves to the bank's next trunking candidate, round the bank, until control data comes back.
// One step function run by the 2-second tick, with the tick's learning of control channels and
// its choice of the bank beside it. Nothing here touches a window or a file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/presets/bands.h"
#include "src/presets/presets.h"

namespace bw {

// Seconds without any P25 frame before the hunt moves on.
inline constexpr double hunt_silence_seconds = 10.0;

struct ControlChannelHunt {
    std::string bank_name;                 // empty while idle
    std::optional<std::uint32_t> channel;  // Hz, the control channel watched
    std::uint64_t frames_seen = 0;         // the frame count when it last changed
    std::uint64_t control_data_seen = 0;   // the control-data count when it last changed
    double since = 0;                      // when data last arrived or the hunt last moved
    std::uint64_t misses = 0;              // moves since control data last arrived
    bool moved = false;                    // the hunt tuned here itself and heard no control data yet
    bool said = false;                     // "No control channel in ..." said since control data last came

    bool operator==(const ControlChannelHunt&) const = default;
};

// One trunking candidate of the hunted bank.
struct HuntCandidate {
    std::uint32_t frequency;     // Hz
    std::string frequency_text;  // preset_frequency_text of its preset
    bool operator==(const HuntCandidate&) const = default;
};

struct HuntBank {
    std::string name;
    std::vector<HuntCandidate> candidates;  // slot order
    bool operator==(const HuntBank&) const = default;
};

// What the hunt asks for: nothing, a sentence, or a tune with or without a sentence.
struct HuntDecision {
    std::optional<std::string> sentence = std::nullopt;
    std::optional<std::uint32_t> tune_to = std::nullopt;  // Hz
    bool operator==(const HuntDecision&) const = default;
};

// One step. `now` is seconds since a fixed point of a monotonic clock; `frames` and `control_data`
// are the decoder's running totals; with no bank the hunt goes idle and asks nothing.
HuntDecision hunt_control_channel(ControlChannelHunt& hunt, double now, std::uint32_t tuned, std::uint64_t frames,
                                  std::uint64_t control_data, bool learned, const std::optional<HuntBank>& bank);

// ---- The 2-second tick around the hunt ----

// The frequency and control-data count the last tick stored; frequency 0 while the radio had not
// caught up with the tuned frequency.
struct HuntLearning {
    std::uint32_t frequency = 0;
    std::uint64_t control_data = 0;
    bool operator==(const HuntLearning&) const = default;
};

// The main radio runs, says it plays, no scan runs, and the mode is narrow FM or P25.
bool hunt_eligible(bool radio_running, std::string_view status_text, bool scan_running, Mode mode);

// The bank to hunt the tuned frequency in: among the banks whose candidates hold it, the one named
// as the hunt's bank, else the open bank when it is one of them, else the first; none without any.
std::optional<std::size_t> hunt_bank_for(const Presets& presets, std::uint32_t hz, std::string_view hunt_bank_name,
                                         std::optional<std::size_t> open_bank);
// The bank's name and its candidates with their frequency texts.
HuntBank hunt_bank_of(const Presets& presets, std::size_t bank);

struct HuntTickReadings {
    bool eligible = false;
    std::uint32_t tuned = 0;            // Hz, the main window's frequency
    std::uint32_t radio_frequency = 0;  // Hz, the frequency the radio was last retuned to
    std::uint64_t frames = 0;
    std::uint64_t control_data = 0;
    std::optional<std::size_t> open_bank;  // the bank the presets list shows
};

struct HuntTickOutcome {
    bool save_presets = false;            // a control channel was learned
    std::optional<std::string> sentence;  // to announce
    std::optional<Preset> move_to;        // the candidate preset to tune to, with its band and mode
    bool operator==(const HuntTickOutcome&) const = default;
};

// The tick's trunking step: learning, the bank, the hunt, and the candidate a move goes to.
HuntTickOutcome hunt_on_tick(ControlChannelHunt& hunt, HuntLearning& learning, Presets& presets, double now,
                             const HuntTickReadings& readings);

}  // namespace bw
