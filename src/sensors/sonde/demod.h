#pragma once
// RS41 radiosondes send a frame every second by GFSK at 4,800 baud. The demodulator takes the
// FM discriminator's output (any scale; the sign gives the bit), slices it into bits on a clock
// nudged at each sign change, finds the frame header upright or inverted with up to three wrong
// bits, assembles the bytes and removes the sonde's whitening, and hands on each complete frame
// of 320 or 518 bytes. A frame may span any number of blocks. Nothing here checks or repairs the
// frame: its blocks carry their own checks.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/dsp/bit_clock.h"

namespace bw {

// The sonde's whitening sequence: byte k of a frame is sent XORed with this at k mod 64.
extern const std::array<std::uint8_t, 64> rs41_mask;
// The frame's first eight bytes, unmasked.
inline constexpr std::array<std::uint8_t, 8> rs41_header = {0x86, 0x35, 0xF4, 0x40, 0x93, 0xDF, 0x1A, 0x60};
// The header as the last 64 bits heard, the newest in the lowest bit.
inline constexpr std::uint64_t rs41_header_bits = 0x086D53884469481FULL;
inline constexpr std::size_t rs41_standard_length = 320;
inline constexpr std::size_t rs41_long_length = 518;
// Byte 56 holds this in a long frame.
inline constexpr std::size_t rs41_frame_type_position = 56;
inline constexpr std::uint8_t rs41_long_frame_type = 0xF0;

struct Rs41Demod {
    explicit Rs41Demod(float sample_rate) : sample_rate(sample_rate), clock(4800.0f / sample_rate, 0.25f) {}

    float sample_rate;
    float dc = 0.0f;
    // In bit periods, a bit ending each time it reaches 1; a sign change pulls it a quarter of the
    // way to the nearer bit boundary, a change exactly halfway going on to the next.
    BitClock<float, BitClockPull::BoundaryTieAhead> clock;
    float integrator = 0.0f;
    float previous = 0.0f;  // the last DC-free sample
    std::uint64_t history = 0;
    std::optional<std::vector<std::uint8_t>> frame;  // absent while searching for a header
    bool inverted = false;
    std::uint8_t byte = 0;
    std::uint8_t bit_count = 0;
};

// The frames completed in this block, in order, each of 320 or 518 bytes with the header first
// and every byte unmasked.
std::vector<std::vector<std::uint8_t>> rs41_demodulate(Rs41Demod& demod, std::span<const float> samples);

}  // namespace bw
