#pragma once
// The AFSK 1200 demodulator: Bell 202 tones (mark 1,200 Hz, space 2,200 Hz) at 1,200 baud in
// narrow FM sound at 48,000 samples a second, read by four slicers side by side that differ in
// how much stronger the mark must be than the space, NRZI and HDLC bit stuffing undone, frames cut
// at the flags, and each frame with a good FCS returned once (without its FCS).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "src/dsp/bits/crc.h"

namespace bw {

// The strength of one tone over the last 40 samples (one bit), kept as a running sum of the
// products of the sound with the tone.
struct ToneCorrelator {
    std::array<float, 40> ring_re{};
    std::array<float, 40> ring_im{};
    std::uint32_t oldest = 0;
    float sum_re = 0.0f;
    float sum_im = 0.0f;
    float step = 0.0f;
    float phase = 0.0f;

    explicit ToneCorrelator(float tone_hz);
    // Takes one sample and returns the tone's strength.
    float push(float x);
    void refresh();
};

struct AprsSlicer {
    std::vector<std::uint8_t> bits;
    std::uint32_t ones = 0;
    bool in_frame = false;
    float k = 1.0f;
    float clock = 0.0f;
    bool level = false;
    bool previous = false;
};

struct AprsRemembered {
    std::uint64_t at = 0;
    std::vector<std::uint8_t> frame;
};

class AprsDemodulator {
public:
    AprsDemodulator();

    // The good frames completed in this block of sound, in order, each from its first address byte
    // to the byte before its FCS.
    std::vector<std::vector<std::uint8_t>> demodulate(std::span<const float> samples);

private:
    void handle_bit(AprsSlicer& slicer, std::uint8_t bit, std::vector<std::vector<std::uint8_t>>& candidates);
    void check_frame(const std::vector<std::uint8_t>& bits, std::vector<std::vector<std::uint8_t>>& candidates) const;

    ToneCorrelator mark_;
    ToneCorrelator space_;
    std::array<AprsSlicer, 4> slicers_;
    std::vector<AprsRemembered> remembered_;
    std::uint64_t total_ = 0;
    std::uint64_t since_refresh_ = 0;
    Crc fcs_;
};

std::vector<std::vector<std::uint8_t>> aprs_demodulate(AprsDemodulator& demodulator, std::span<const float> samples);

// The HDLC frame check of AX.25: CRC-16-CCITT reflected, from 0xFFFF, complemented at the end;
// sent low byte first.
const CrcParameters& ax25_fcs_parameters();

}  // namespace bw
