/*
 * Turns sound into AX.25 frames. Each sample goes through both tone correlators, and the two
 * strengths go to every slicer, which makes its own level, bit clock and frame buffer from them.
 * Bits with a steady level are ones, flags cut the frames, and those with a matching FCS become
 * candidates. Since several slicers can read the same frame, demodulate drops copies of recent
 * ones. All state lasts between calls, so a frame may span blocks, and blocks must arrive in
 * order.
 */
#include "src/ham/aprs_demod.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace {

constexpr std::size_t shortest_frame_bits = 144;  // two addresses... at least 18 bytes with the FCS
constexpr std::size_t longest_frame_bits = 3'200;
constexpr std::uint64_t refresh_every = 480'000;  // ten seconds of sound
// One second at 48,000 samples a second.
constexpr std::uint64_t remember_samples = 48'000;

// The oscillator takes radians a sample: 1,200 Hz gives about 0.157, one full turn in the 40
// samples of a bit.
AprsToneCorrelator tone_correlator(float tone_hz) {
    return AprsToneCorrelator(AprsToneCorrelator::Oscillator(2.0f * 3.14159265f * tone_hz / 48'000.0f), 40);
}

}  // namespace

const CrcParameters& ax25_fcs_parameters() {
    static const CrcParameters parameters{16, 0x1021, 0xFFFF, true, 0xFFFF};
    return parameters;
}

AprsDemodulator::AprsDemodulator()
    : mark_(tone_correlator(1'200.0f)), space_(tone_correlator(2'200.0f)), fcs_(ax25_fcs_parameters()) {
    // Below 1 a slicer accepts a mark weaker than the space, above 1 it demands a stronger one: at
    // 0.6 a mark of 7 beats a space of 10, at 1.0 it does not.
    const float ratios[] = {0.6f, 1.0f, 1.6f, 2.5f};
    for (std::size_t i = 0; i < slicers_.size(); ++i) {
        slicers_[i].k = ratios[i];
        slicers_[i].bits.reserve(longest_frame_bits + 8);
    }
}

void AprsDemodulator::check_frame(const BitBuffer& bits, std::vector<std::vector<std::uint8_t>>& candidates) const {
    std::vector<std::uint8_t> bytes = bits.bytes_lsb_first();
    // Needs at least two bytes, or the subtraction wraps; handle_bit's minimum of 144 bits ensures
    // it.
    const std::size_t body = bytes.size() - 2;
    const std::uint16_t received = static_cast<std::uint16_t>(bytes[body] | (bytes[body + 1] << 8));
    if (fcs_.bytes(std::span(bytes).first(body)) != received) return;
    bytes.resize(body);
    candidates.push_back(std::move(bytes));
}

void AprsDemodulator::handle_bit(AprsSlicer& s, std::uint8_t bit, std::vector<std::vector<std::uint8_t>>& candidates) {
    const auto abandon = [&s] {
        s.bits.reset();
        s.in_frame = false;
    };
    if (bit) {
        ++s.ones;
        // Stuffing allows five ones in data and a flag has six, so seven end the frame until the
        // next flag.
        if (s.ones >= 7)
            abandon();
        else if (s.in_frame)
            s.bits.push(1);
        return;
    }
    if (s.ones == 5) {  // a stuffed zero
        s.ones = 0;
        return;
    }
    if (s.ones == 6) {  // a flag
        s.ones = 0;
        // The flag's first zero and six ones were already pushed as data, seven bits to take back.
        // Its last zero never was.
        if (s.in_frame && s.bits.size() >= 7) {
            s.bits.drop_last(7);
            if (s.bits.size() >= shortest_frame_bits && s.bits.size() % 8 == 0) check_frame(s.bits, candidates);
        }
        // One flag can both close a frame and open the next.
        s.bits.reset();
        s.in_frame = true;
        return;
    }
    s.ones = 0;
    if (s.in_frame) {
        const bool too_long = s.bits.size() >= longest_frame_bits;
        s.bits.push(0);
        if (too_long) abandon();
    }
}

std::vector<std::vector<std::uint8_t>> AprsDemodulator::demodulate(std::span<const float> samples) {
    std::vector<std::vector<std::uint8_t>> candidates;
    for (const float x : samples) {
        ++total_;
        // Fires on every 480,000th sample, counted across calls.
        if (++since_refresh_ > refresh_every - 1) {
            since_refresh_ = 0;
            mark_.refresh();
            space_.refresh();
        }
        mark_.push(x);
        space_.push(x);
        const float mark = mark_.strength();
        const float space = space_.strength();
        for (AprsSlicer& s : slicers_) {
            const bool level = mark > s.k * space;
            const bool change = level != s.level;
            s.level = level;
            if (s.clock.advance(change)) {
                // NRZI: the same level as at the previous bit is a one, a change is a zero.
                const std::uint8_t bit = s.level == s.previous ? 1 : 0;
                s.previous = s.level;
                handle_bit(s, bit, candidates);
            }
        }
    }
    // Ages are measured from the end of the block in which a frame was returned.
    std::erase_if(remembered_, [this](const AprsRemembered& r) { return total_ - r.at >= remember_samples; });
    std::vector<std::vector<std::uint8_t>> result;
    for (auto& candidate : candidates) {
        const bool seen = std::any_of(remembered_.begin(), remembered_.end(),
                                      [&](const AprsRemembered& r) { return r.frame == candidate; });
        if (seen) continue;
        // Remembered inside the loop, so another slicer's copy later in this block is caught too.
        remembered_.push_back({total_, candidate});
        result.push_back(std::move(candidate));
    }
    return result;
}

std::vector<std::vector<std::uint8_t>> aprs_demodulate(AprsDemodulator& demodulator, std::span<const float> samples) {
    return demodulator.demodulate(samples);
}

}  // namespace bw
