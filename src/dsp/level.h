#pragma once
// Level readings of a receive chain: the smoothed signal-to-noise level in dB that the radio
// shows, scans and squelches on, the power measures it is made from, and the noise estimate of
// a wide FM multiplex.
#include <optional>
#include <span>
#include <vector>

#include "src/dsp/fir.h"

namespace bw {

struct ChainLevel {
    float level = 0.0f;        // smoothed, dB
    float block_level = 0.0f;  // the last block's, dB
    // Takes a block's level: block_level = it, level moves a quarter of the way to it.
    void update(float block);
};

// The sum of i² + q² over the shorter list, divided by the length of the first (at least 1).
float mean_power(std::span<const float> i, std::span<const float> q);

// Signal-to-noise in dB, at least 0: the channel's power density (p_chan over channel_width Hz)
// against the noise density of the rest of a front band of band_width Hz
// (p_wide - p_chan, at least a thousandth of p_wide, over band_width - channel_width Hz, at
// least 1e-12).
float channel_level(float p_wide, float p_chan, float channel_width, float band_width);

// The noise of a wide FM multiplex: for each window of the taps' length, what the low-pass
// predictor cannot explain of the sample at the window's centre; the block's noise is the
// mean square of that over the windows that fit, at least `floor`. The last taps - 1 samples
// wait for the next block's windows.
class NoiseLevel {
public:
    NoiseLevel(std::vector<float> taps, float floor);

    // Nothing while fewer samples than taps have gathered: they wait and the block says
    // nothing about the noise.
    std::optional<float> process(std::span<const float> x);
    void reset();

private:
    FirFilter predictor_;
    float floor_;
    std::vector<float> window_, predicted_;
};

}  // namespace bw
