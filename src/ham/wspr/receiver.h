#pragma once
// The WSPR receive chain from the stick's 8-bit I/Q down to the decoder's 375 samples a second,
// and the WSPR band plan.
#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/dsp/fir.h"
#include "src/dsp/mixer.h"
#include "src/ham/ft8watch.h"

namespace bw {

inline constexpr std::uint32_t wspr_stick_rate = 1'152'000;
// The baseband's 0 Hz above the stick's centre: the dial's 250 kHz plus 1,500 Hz.
inline constexpr double wspr_mix_hz = 251'500.0;

// 8-bit I/Q at 1,152,000 pairs a second, the dial 250 kHz above the centre, to complex samples
// at 375 a second whose 0 Hz is dial + 1,500 Hz: mixed down, then low-passed and decimated by
// 16 (20 kHz), 16 (1,200 Hz) and 12 (150 Hz). One per opened stick.
class WsprReceiver {
public:
    WsprReceiver();

    // Appends the block's samples to `out` (an odd last byte is ignored): about 10.7 for
    // 65,536 bytes, as the decimators' phase allows.
    void process(std::span<const std::uint8_t> iq, std::vector<std::complex<float>>& out);

private:
    Mixer mixer_;
    ComplexFir first_, second_, third_;
    std::vector<float> mixed_i_, mixed_q_, a_i_, a_q_, b_i_, b_q_, c_i_, c_q_;
};

// The ten WSPR dial frequencies, 160 meters first.
std::span<const BandPlanEntry> wspr_band_plan();
// "20 meters, 14.0956 MHz"; "WSPR, 14.095 MHz" for a dial not in the plan.
std::string wspr_band_text(std::uint32_t dial_hz);

}  // namespace bw
