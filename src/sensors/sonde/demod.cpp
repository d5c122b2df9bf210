/*
 * Turns discriminator samples into unmasked RS41 frames, one bit at a time. The sample loop
 * removes the slow offset, sums the signal over each bit period and passes the sign of the sum to
 * handle_bit, which either looks for a header or fills the current frame. All progress lives in
 * the Rs41Demod, so blocks must be given in order, with one demodulator for each signal.
 */
#include "src/sensors/sonde/demod.h"

#include <bit>

#include "src/dsp/finite.h"

namespace bw {

const std::array<std::uint8_t, 64> rs41_mask = {
    0x96, 0x83, 0x3E, 0x51, 0xB1, 0x49, 0x08, 0x98, 0x32, 0x05, 0x59, 0x0E, 0xF9, 0x44, 0xC6, 0x26,
    0x21, 0x60, 0xC2, 0xEA, 0x79, 0x5D, 0x6D, 0xA1, 0x54, 0x69, 0x47, 0x0C, 0xDC, 0xE8, 0x5C, 0xF1,
    0xF7, 0x76, 0x82, 0x7F, 0x07, 0x99, 0xA2, 0x2C, 0x93, 0x7C, 0x30, 0x63, 0xF5, 0x10, 0x2E, 0x61,
    0xD0, 0xBC, 0xB4, 0xB6, 0x06, 0xAA, 0xF4, 0x23, 0x78, 0x6E, 0x3B, 0xAE, 0xBF, 0x7B, 0x4C, 0xC1,
};

namespace {

constexpr float dc_factor = 0.0005f;
constexpr int most_header_errors = 3;

void handle_bit(Rs41Demod& d, unsigned bit, std::vector<std::vector<std::uint8_t>>& frames) {
    d.history = (d.history << 1) | bit;
    if (!d.frame) {
        // Differing bits are counted: 2 means an upright header with two wrong bits, 62 an
        // inverted one with two wrong bits.
        const int errors = std::popcount(d.history ^ rs41_header_bits);
        if (errors <= most_header_errors || errors >= 64 - most_header_errors) {
            // The frame starts with the known header, not the bits heard, so its wrong bits are
            // mended and the mask index below starts at 8.
            d.frame.emplace(rs41_header.begin(), rs41_header.end());
            d.frame->reserve(rs41_long_length);
            d.inverted = errors >= 64 - most_header_errors;
            d.byte = 0;
            d.bit_count = 0;
        }
        return;
    }
    const unsigned data = bit ^ (d.inverted ? 1u : 0u);
    // Bits arrive lowest first. Header byte 0x86 masked with 0x96 is 0x10, heard as 00001000, the
    // 0x08 that opens rs41_header_bits.
    d.byte = static_cast<std::uint8_t>(d.byte | (data << d.bit_count));
    if (++d.bit_count < 8) return;
    auto& frame = *d.frame;
    frame.push_back(static_cast<std::uint8_t>(d.byte ^ rs41_mask[frame.size() % 64]));
    d.byte = 0;
    d.bit_count = 0;
    // The length depends on byte 56, which exists only once 57 bytes are in.
    if (frame.size() <= rs41_frame_type_position) return;
    const std::size_t wanted =
        frame[rs41_frame_type_position] == rs41_long_frame_type ? rs41_long_length : rs41_standard_length;
    if (frame.size() >= wanted) {
        frames.push_back(std::move(frame));
        d.frame.reset();
    }
}

}  // namespace

std::vector<std::vector<std::uint8_t>> rs41_demodulate(Rs41Demod& d, std::span<const float> samples) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const float raw : samples) {
        const float x = finite_or_silence(raw);
        d.dc += (x - d.dc) * dc_factor;
        const float y = x - d.dc;
        const bool transition = (d.previous > 0.0f) != (y > 0.0f);
        d.previous = y;
        d.integrator += y;
        if (d.clock.advance(transition)) {
            const unsigned bit = d.integrator > 0.0f ? 1u : 0u;
            d.integrator = 0.0f;
            handle_bit(d, bit, frames);
        }
    }
    return frames;
}

}  // namespace bw
