#pragma once
// The power of one frequency over a block of samples by the Goertzel recurrence
// s = x + c·s1 − s2 with c = 2 cos(2π f / rate), in single precision.
#include <cmath>
#include <numbers>
#include <span>

namespace bw {

class Goertzel {
public:
    explicit Goertzel(float coefficient) : coefficient_(coefficient) {}
    static Goertzel for_frequency(float hz, float rate) {
        return Goertzel(2.0f * std::cos(2.0f * std::numbers::pi_v<float> * hz / rate));
    }

    // Runs the recurrence on over `samples`.
    void process(std::span<const float> samples) {
        float s1 = s1_, s2 = s2_;
        for (const float x : samples) {
            const float s = x + coefficient_ * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        s1_ = s1;
        s2_ = s2;
    }
    // s1² + s2² − c·s1·s2 over the samples since the last reset.
    float power() const { return s1_ * s1_ + s2_ * s2_ - coefficient_ * s1_ * s2_; }
    void reset() { s1_ = s2_ = 0.0f; }

    float coefficient() const { return coefficient_; }

private:
    float coefficient_;
    float s1_ = 0.0f, s2_ = 0.0f;
};

}  // namespace bw
