#pragma once
// Gain control with a fast attack and a slow release, for sound without a carrier to measure
// (single sideband and CW): a level G follows |y|, quickly up and slowly down, and each sample
// becomes clamp(y × target / G, -1, 1).
#include <span>
#include <vector>

namespace bw {

class GainControl {
public:
    // attack and decay: G's share of |y| - G when |y| is above G and when not; floor: the least G.
    GainControl(float attack, float decay, float floor, float target, float start)
        : attack_(attack), decay_(decay), floor_(floor), target_(target), start_(start), gain_(start) {}

    void process(std::span<const float> in, std::vector<float>& out);
    void reset() { gain_ = start_; }
    float level() const { return gain_; }

private:
    float attack_, decay_, floor_, target_, start_;
    float gain_;
};

}  // namespace bw
