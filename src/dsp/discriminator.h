#pragma once
// The FM discriminator: the phase step from one I/Q pair to the next, scaled so that the
// channel's full deviation reads 1.0 (gain = rate / (2π × deviation)).
#include <span>
#include <vector>

namespace bw {

class FmDiscriminator {
public:
    // Exact: the library's atan2, one pair at a time. Fast: `fast_atan2` four pairs at a time,
    // within 5e-7 rad of the exact angle (before the gain).
    enum class Angle { Exact, Fast };

    explicit FmDiscriminator(float gain, Angle angle = Angle::Fast) : gain_(gain), angle_(angle) {}

    // For each pair of the shorter input, appends
    // atan2(Ip·Q - Qp·I, Ip·I + Qp·Q) × gain, (Ip, Qp) being the previous pair ((0, 0) at first).
    void process(std::span<const float> i, std::span<const float> q, std::vector<float>& out);
    void reset() { prev_i_ = prev_q_ = 0.0f; }
    // The pair the first input is measured against (until then (0, 0)).
    void set_previous(float i, float q) {
        prev_i_ = i;
        prev_q_ = q;
    }

private:
    float gain_;
    Angle angle_;
    float prev_i_ = 0.0f, prev_q_ = 0.0f;
};

}  // namespace bw
