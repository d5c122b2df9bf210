#pragma once
// FT8 from one 15-second slot of upper-sideband audio at 12,800 samples a second: 8-tone FSK at
// 6.25 Hz spacing, 0.16 s symbols (2,048 samples), 79 symbols with a 7-tone Costas array at
// symbols 0, 36 and 72 and 58 data symbols of 3 Gray-coded bits, the (174,91) LDPC code and a
// 14-bit CRC over the 77-bit message.
//
// The decoder is a pure function: a waterfall of power spectra on a grid of half symbols and
// half tones, a search that scores the three Costas arrays at every grid position, and for the
// best 140 positions soft bits, belief-propagation LDPC decoding and the CRC.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bw {

inline constexpr double ft8_sample_rate = 12'800.0;
inline constexpr std::size_t ft8_slot_samples = 192'000;  // 15 s
inline constexpr std::size_t ft8_symbol_samples = 2'048;  // 0.16 s
inline constexpr std::size_t ft8_max_candidates = 140;

// 77 message bits, most significant bit of byte 0 first; the last 3 bits of byte 9 are zero.
using Ft8Payload = std::array<std::uint8_t, 10>;

// Short-time power spectra in decibels on a grid of half symbols (time sub-steps) and half tones
// (frequency sub-steps). Bin b of frequency sub-step s stands for (32 + b) x 6.25 + s x 3.125 Hz:
// 200 Hz to 2,996.875 Hz.
struct Ft8Waterfall {
    static constexpr std::size_t bins = 448;
    static constexpr std::size_t lowest_bin = 32;  // in 6.25 Hz units: 200 Hz

    std::size_t blocks = 0;  // one block is a symbol
    // Block-major: ((block x 2 + time sub-step) x 2 + frequency sub-step) x 448 + bin.
    std::vector<float> magnitudes;

    float at(std::size_t block, unsigned time_sub, unsigned freq_sub, std::size_t bin) const {
        return magnitudes[((block * 2 + time_sub) * 2 + freq_sub) * bins + bin];
    }
};

// A grid position worth decoding.
struct Ft8Candidate {
    unsigned time_sub = 0;     // 0 or 1
    unsigned freq_offset = 0;  // bin of the lowest tone, 0 to 440
    unsigned freq_sub = 0;     // 0 or 1
    float score = 0.0f;        // decibels
    int time_offset = 0;       // blocks, -10 to 19
};

struct Ft8Decode {
    float tone_hz = 0.0f;        // the lowest tone, above the dial frequency
    float time_offset_s = 0.0f;  // from the start of the slot buffer
    Ft8Payload payload{};
};

Ft8Waterfall ft8_waterfall(std::span<const float> samples);

// The positions scoring 2.0 or more, best first (equal scores in search order), at most 140.
std::vector<Ft8Candidate> ft8_candidates(const Ft8Waterfall& waterfall);

// Every signal read in the slot, best candidate first, each payload once. Never fails.
std::vector<Ft8Decode> ft8_decode(std::span<const float> samples);

// The FT8 CRC-14 of the 77 payload bits (taken with 5 zero bits after them).
std::uint16_t ft8_crc(const Ft8Payload& payload);

}  // namespace bw
