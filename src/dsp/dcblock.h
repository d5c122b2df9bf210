#pragma once
// Removes a slowly moving offset: a running mean m += (x - m) × rate, and each output is x - m
// with the mean already moved by x (the narrow FM discriminator's carrier offset).
#include <span>
#include <vector>

namespace bw {

class DcBlock {
public:
    // rate: the mean's share of each new sample, 1/12,000 for a quarter second at 48,000 a second.
    explicit DcBlock(float rate) : rate_(rate) {}

    // Appends one output per input.
    void process(std::span<const float> in, std::vector<float>& out) {
        const std::size_t first = out.size();
        out.resize(first + in.size());
        float* o = out.data() + first;
        float m = mean_;
        for (std::size_t k = 0; k < in.size(); ++k) {
            m += (in[k] - m) * rate_;
            o[k] = in[k] - m;
        }
        mean_ = m;
    }
    void reset() { mean_ = 0.0f; }
    float mean() const { return mean_; }

private:
    float rate_;
    float mean_ = 0.0f;
};

}  // namespace bw
