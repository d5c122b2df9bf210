#pragma once
// The stereo matrix of an FM broadcast: left = sum + g × difference, right = sum - g ×
// difference, the gain g ramping between 0 (mono) and 1 (full stereo) by a fixed step a sample.
#include <span>
#include <vector>

namespace bw {

class StereoMatrix {
public:
    // step: how far the gain moves a sample, 1/960 for 20 ms at 48,000 a second.
    explicit StereoMatrix(float step) : step_(step) {}

    // For each output of the shorter input: the gain moves toward `target`, then left and right
    // are appended.
    void process(std::span<const float> sum, std::span<const float> difference, float target, std::vector<float>& left,
                 std::vector<float>& right);
    void reset() { gain_ = 0.0f; }
    float gain() const { return gain_; }

private:
    float step_;
    float gain_ = 0.0f;
};

// One step of a ramp toward the target. The last step may be up to 1 % longer than `step` (the
// rounding of many single-precision additions), so that a full ramp of 1/step steps ends exactly
// on the target rather than one sample later.
float move_toward(float value, float target, float step);

}  // namespace bw
