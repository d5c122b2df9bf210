#pragma once
// The AM detector: the envelope √(I² + Q²) against its own running average (the carrier), so
// that the sound is the modulation depth whatever the signal's strength.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace bw {

class AmEnvelope {
public:
    // rate: the carrier average's share of each new sample; gain: the output for a depth of 1;
    // floor: the least carrier divided by, so that silence stays silent.
    AmEnvelope(float rate, float gain, float floor) : rate_(rate), gain_(gain), floor_(floor) {}

    // For each pair of the shorter input appends clamp(((a - c) / max(c, floor)) × gain, -1, 1),
    // a the envelope and c the carrier average already moved by it.
    void process(std::span<const float> i, std::span<const float> q, std::vector<float>& out) {
        const std::size_t n = std::min(i.size(), q.size());
        const std::size_t first = out.size();
        out.resize(first + n);
        float* o = out.data() + first;
        float c = carrier_;
        for (std::size_t k = 0; k < n; ++k) {
            const float a = std::sqrt(i[k] * i[k] + q[k] * q[k]);
            c += (a - c) * rate_;
            o[k] = std::clamp(((a - c) / std::max(c, floor_)) * gain_, -1.0f, 1.0f);
        }
        carrier_ = c;
    }
    void reset() { carrier_ = 0.0f; }
    float carrier() const { return carrier_; }

private:
    float rate_, gain_, floor_;
    float carrier_ = 0.0f;
};

}  // namespace bw
