#pragma once
// The WSPR listener: the baseband cut into the two-minute turns of the wall clock, and the job's
// thread that decodes each turn and sends what it heard to its window.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/base/channel.h"
#include "src/ham/wspr/decode.h"
#include "src/sticks/job_link.h"
#include "src/sticks/sticks/listener.h"

namespace bw {

using WsprEvent = ListenerEvent<WsprSpot>;
using WsprEventLink = JobEventLink<WsprEvent>;

inline constexpr double wspr_turn_seconds = 120.0;
// A turn whose first sample comes later than this after its even minute (0.496 s) is skipped.
inline constexpr std::size_t wspr_latest_start = 186;

// The baseband of one open stick cut into the turns of the wall clock: sample j of a turn's
// buffer stands for the moment 120 k + j / 375 seconds since 1970.
class WsprTurns {
public:
    // The samples of one block whose read ended at `stamp` (seconds since 1970). Gives the turn's
    // first 42,750 samples when this block completed them; the rest of that turn is dropped.
    std::optional<std::vector<std::complex<float>>> add(double stamp, std::span<const std::complex<float>> samples);

    std::uint64_t turn() const { return turn_; }
    bool collecting() const { return collecting_; }
    bool decoded() const { return decoded_; }
    std::size_t buffered() const { return buffer_.size(); }

private:
    std::vector<std::complex<float>> buffer_;
    std::uint64_t turn_ = 0;
    bool known_ = false, collecting_ = false, decoded_ = false;
};

// Puts the event on the channel (dropped without a word when the window is gone), then signals
// the window's notice.
void send_wspr_event(const WsprEventLink& link, WsprEvent event);

// The WSPR job's thread: Started with the dial once it has a stick, Results for every collected
// turn (empty ones too), NoRadio, Say and Unplugged as its stick record tells. A stop message,
// or the window dropping its sender, ends it, a decode under way included; a turn whose decode a
// stop cut short sends nothing.
void wspr_listener(std::uint32_t dial_hz, Receiver<StopRequest> stop, WsprEventLink link);

}  // namespace bw
