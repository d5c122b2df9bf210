/*
 * Rebuilds left and right from the sum and difference signals. The difference is scaled by a gain
 * that creeps towards its target, so stereo fades in or out without a jump.
 */
#include "src/dsp/stereo.h"

#include <algorithm>
#include <cmath>

namespace bw {

float move_toward(float value, float target, float step) {
    const float gap = target - value;
    // The 1% slack absorbs rounding, so the last step lands exactly on the target.
    if (std::abs(gap) <= step * 1.01f) return target;
    return value + (gap > 0.0f ? step : -step);
}

void StereoMatrix::process(std::span<const float> sum, std::span<const float> difference, float target,
                           std::vector<float>& left, std::vector<float>& right) {
    const std::size_t n = std::min(sum.size(), difference.size());
    const std::size_t first_l = left.size();
    const std::size_t first_r = right.size();
    left.resize(first_l + n);
    right.resize(first_r + n);
    float* l = left.data() + first_l;
    float* r = right.data() + first_r;
    float g = gain_;
    for (std::size_t k = 0; k < n; ++k) {
        g = move_toward(g, target, step_);
        const float d = difference[k] * g;
        l[k] = sum[k] + d;
        r[k] = sum[k] - d;
    }
    // Kept so the next block resumes the fade.
    gain_ = g;
}

}  // namespace bw
