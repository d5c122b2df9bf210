/*
 * Appends one scaled sample to `out` for each input sample, carrying the level in gain_ across
 * calls so that block size does not matter.
 */
#include "src/dsp/agc.h"

#include <algorithm>
#include <cmath>

namespace bw {

void GainControl::process(std::span<const float> in, std::vector<float>& out) {
    const std::size_t first = out.size();
    out.resize(first + in.size());
    float* o = out.data() + first;
    float g = gain_;
    for (std::size_t k = 0; k < in.size(); ++k) {
        const float y = in[k];
        const float a = std::abs(y);
        g += (a - g) * (a > g ? attack_ : decay_);
        // Silence would otherwise pull the divisor toward zero.
        g = std::max(g, floor_);
        o[k] = std::clamp(y * target_ / g, -1.0f, 1.0f);
    }
    gain_ = g;
}

}  // namespace bw
