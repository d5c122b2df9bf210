#pragma once
// The decimating FIR filter every receive chain is built from, and its windowed-sinc taps.
#include <cstddef>
#include <span>
#include <vector>

namespace bw {

// Keeps the input it has not yet used; each call emits one dot product per window that fits,
// windows starting `decimation` samples apart, the next window always at the start of the
// history. Taps are applied in stored order (every filter in use is symmetric).
class FirFilter {
public:
    // taps: never empty; decimation: at least 1 (0 is taken as 1).
    FirFilter(std::vector<float> taps, std::size_t decimation);

    // Consumes `input` and appends the outputs to `output`, which it never clears.
    void process(std::span<const float> input, std::vector<float>& output);

    const std::vector<float>& taps() const { return taps_; }
    const std::vector<float>& history() const { return history_; }
    std::size_t decimation() const { return decimation_; }

private:
    std::vector<float> taps_;
    std::vector<float> history_;
    std::size_t decimation_;
    // Work space only, reused between calls: the history split into its decimation phases, so
    // that neighbouring outputs read neighbouring samples and can be summed side by side.
    std::vector<float> phases_;
    std::vector<std::size_t> tap_offsets_;
};

// The raw Blackman-windowed sinc, not normalised: n taps around `centre`.
std::vector<float> design_fir_taps(std::size_t n, float cutoff, float rate, float centre);

// n-tap low-pass for `cutoff` at `rate`, scaled so the taps sum to 1.
std::vector<float> lowpass_taps(std::size_t n, float cutoff, float rate);

}  // namespace bw
