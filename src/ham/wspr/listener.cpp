/*
 * Cuts the receiver's 375-a-second sample stream into two-minute turns and has each full one
 * decoded. Blocks pass from the stick through a receive chain into the turn cutter, which gives
 * nothing until a turn is complete; then the decoder runs and its spots go out as one event.
 * Blocks must come in time order, since the cutter appends them without looking for gaps.
 */
#include "src/ham/wspr/listener.h"

#include <cmath>
#include <memory>
#include <utility>

#include "src/ham/hf_listener.h"
#include "src/ham/wspr/receiver.h"

namespace bw {

std::optional<std::vector<std::complex<float>>> WsprTurns::add(double stamp,
                                                               std::span<const std::complex<float>> samples) {
    // The stamp marks the end of the read, so the block's length is taken off to find its first
    // sample's time. That sample alone decides the turn: a block straddling an even minute still
    // counts for the old one.
    const double start = stamp - static_cast<double>(samples.size()) / wspr_rate;
    const std::uint64_t k = start < 0.0 ? 0 : static_cast<std::uint64_t>(std::floor(start / wspr_turn_seconds));
    if (!known_ || k != turn_) {
        known_ = true;
        turn_ = k;
        buffer_.clear();
        decoded_ = false;
        const double late = (start - wspr_turn_seconds * static_cast<double>(k)) * wspr_rate;
        // Zeros stand in for the missed beginning so that each index keeps its moment: a block
        // starting 0.25 s late gets floor(93.75) = 93 of them.
        const std::size_t lead_in = late > 0.0 ? static_cast<std::size_t>(std::floor(late)) : 0;
        collecting_ = lead_in <= wspr_latest_start;
        if (!collecting_) return std::nullopt;
        buffer_.reserve(wspr_turn_samples + samples.size());
        buffer_.assign(lead_in, std::complex<float>{});
    } else if (!collecting_ || decoded_) {
        return std::nullopt;
    }
    buffer_.insert(buffer_.end(), samples.begin(), samples.end());
    if (buffer_.size() < wspr_turn_samples) return std::nullopt;
    buffer_.resize(wspr_turn_samples);
    decoded_ = true;
    std::vector<std::complex<float>> turn = std::move(buffer_);
    buffer_.clear();
    return turn;
}

void send_wspr_event(const WsprEventLink& link, WsprEvent event) {
    send_job_event(link, std::move(event));
}

void wspr_listener(std::uint32_t dial_hz, Receiver<StopRequest> stop, WsprEventLink link) {
    // One receive chain and one turn cutter per open stick.
    const auto new_stick = [&link] {
        struct Chain {
            WsprReceiver receiver;
            WsprTurns turns;
            std::vector<std::complex<float>> samples;
        };
        return HfBlockHandler([&link, chain = std::make_shared<Chain>()](double stamp, std::span<const std::uint8_t> iq,
                                                                         const HfStopTest& stopped) {
            chain->samples.clear();
            chain->receiver.process(iq, chain->samples);
            const auto turn = chain->turns.add(stamp, chain->samples);
            if (!turn) return true;
            std::optional<std::vector<WsprSpot>> spots = wspr_decode(*turn, stopped);
            // No value means the decode was stopped; a finished turn without beacons gives an
            // empty list, which is still sent.
            if (!spots) return false;
            send_wspr_event(link, listener::Results<WsprSpot>{std::move(*spots)});
            return true;
        });
    };
    try {
        hf_listener<WsprSpot>(Job::Wspr, dial_hz, stop, link, new_stick);
    } catch (...) {
        // Nothing may escape the thread; its reader was stopped and its stick given back on the way out.
    }
}

}  // namespace bw
