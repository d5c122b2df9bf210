#pragma once
// The AFSK 1200 demodulator: Bell 202 tones (mark 1,200 Hz, space 2,200 Hz) at 1,200 baud in
// narrow FM sound at 48,000 samples a second, read by four slicers side by side that differ in
// how much stronger the mark must be than the space, NRZI and HDLC bit stuffing undone, frames cut
// at the flags, and each frame with a good FCS returned once (without its FCS).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "src/dsp/bit_clock.h"
#include "src/dsp/bits/bit_buffer.h"
#include "src/dsp/bits/crc.h"
#include "src/dsp/tone_correlator.h"

namespace bw {

// The strength of one tone over the last 40 samples (one bit), kept as a running sum of the
// products of the sound with the tone, all in single precision; the phase wraps each sample.
using AprsToneCorrelator = ToneCorrelator<float, NcoWrap::EachSample>;

struct AprsSlicer {
    BitBuffer bits;
    std::uint32_t ones = 0;
    bool in_frame = false;
    float k = 1.0f;
    // A bit each 40 samples, pulled 30 % of the way to the middle at each change of tone.
    BitClock<float> clock{0.025f, 0.3f};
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
    void check_frame(const BitBuffer& bits, std::vector<std::vector<std::uint8_t>>& candidates) const;

    AprsToneCorrelator mark_;
    AprsToneCorrelator space_;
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
