#include "src/dsp/discriminator.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/angle.h"
#include "src/dsp/lanes.h"

namespace bw {

void FmDiscriminator::process(std::span<const float> i, std::span<const float> q, std::vector<float>& out) {
    const std::size_t n = std::min(i.size(), q.size());
    if (n == 0) return;
    const std::size_t first = out.size();
    out.resize(first + n);
    float* o = out.data() + first;
    const float g = gain_;

    if (angle_ == Angle::Exact) {
        float pi = prev_i_, pq = prev_q_;
        for (std::size_t k = 0; k < n; ++k) {
            o[k] = std::atan2(pi * q[k] - pq * i[k], pi * i[k] + pq * q[k]) * g;
            pi = i[k];
            pq = q[k];
        }
        prev_i_ = pi;
        prev_q_ = pq;
        return;
    }

    // The first pair against the one kept from the last call; after it, four pairs at a time,
    // each against its neighbour in the same input.
    o[0] = fast_atan2(prev_i_ * q[0] - prev_q_ * i[0], prev_i_ * i[0] + prev_q_ * q[0]) * g;
    std::size_t k = 1;
    for (; k + 4 <= n; k += 4) {
        using lanes::load;
        const lanes::Lanes ci = load(i.data() + k), cq = load(q.data() + k);
        const lanes::Lanes pi = load(i.data() + k - 1), pq = load(q.data() + k - 1);
        lanes::store(o + k, fast_atan2(pi * cq - pq * ci, pi * ci + pq * cq) * g);
    }
    for (; k < n; ++k) o[k] = fast_atan2(i[k - 1] * q[k] - q[k - 1] * i[k], i[k - 1] * i[k] + q[k - 1] * q[k]) * g;
    prev_i_ = i[n - 1];
    prev_q_ = q[n - 1];
}

}  // namespace bw
