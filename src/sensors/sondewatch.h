#pragma once
// The balloon job's side of the stick: the receive chain that turns a followed radiosonde's I/Q
// into FM discriminator values for the RS41 demodulator.
#include <cstdint>
#include <span>
#include <vector>

#include "src/dsp/discriminator.h"
#include "src/dsp/fir.h"
#include "src/dsp/mixer.h"

namespace bw {

inline constexpr std::uint32_t sonde_stick_rate = 1'152'000;
// The stick is tuned this far below the followed signal.
inline constexpr std::uint32_t sonde_offset_hz = 250'000;
inline constexpr std::uint32_t sonde_sound_rate = 48'000;

// 8-bit I/Q at 1,152,000 pairs a second with the signal 250 kHz above the centre: mixed down by
// -125/576 of a turn a pair, low-passed to 40 kHz and cut to 288,000 a second, low-passed to
// 9 kHz and cut to 48,000 a second, then the phase step between neighbouring values in radians
// (positive above the followed frequency).
class SondeReceiver {
public:
    SondeReceiver();

    // Appends this block's discriminator values to `out`; an odd last byte is ignored.
    void process(std::span<const std::uint8_t> iq, std::vector<float>& out);

private:
    Mixer mixer_;
    FirFilter first_i_, first_q_;
    FirFilter second_i_, second_q_;
    FmDiscriminator discriminator_;
    std::vector<float> mixed_i_, mixed_q_, first_i_out_, first_q_out_, second_i_out_, second_q_out_;
};

}  // namespace bw
