#pragma once
// De-emphasis: the one-pole low-pass y += α (x - y) that undoes a transmitter's pre-emphasis.
// Its state is kept unclamped; the chain clamps what it plays.
#include <cmath>
#include <span>
#include <vector>

namespace bw {

class Deemphasis {
public:
    explicit Deemphasis(float alpha) : alpha_(alpha) {}
    // α = 1 - e^(-1 / (rate × τ)), rounded to single: 0.24253488 for 75 µs at 48,000 a second.
    static float alpha_for(double tau_seconds, double rate) {
        return static_cast<float>(1.0 - std::exp(-1.0 / (rate * tau_seconds)));
    }

    // Appends one output per input.
    void process(std::span<const float> in, std::vector<float>& out) {
        const std::size_t first = out.size();
        out.resize(first + in.size());
        float* o = out.data() + first;
        float y = y_;
        for (std::size_t k = 0; k < in.size(); ++k) {
            y = y + alpha_ * (in[k] - y);
            o[k] = y;
        }
        y_ = y;
    }
    void reset() { y_ = 0.0f; }
    float state() const { return y_; }

private:
    float alpha_;
    float y_ = 0.0f;
};

}  // namespace bw
