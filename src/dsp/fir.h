#pragma once
// The decimating FIR filter, its I/Q form, and its windowed-sinc taps.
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

    // Forgets the input held back.
    void reset();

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

// The same filter on I/Q pairs: one set of taps for both parts, each part with its own history,
// so that the outputs are exactly those of two `FirFilter`s with these taps.
class ComplexFir {
public:
    ComplexFir(std::vector<float> taps, std::size_t decimation);

    // Consumes the first min(i.size(), q.size()) pairs and appends the outputs, which it never
    // clears.
    void process(std::span<const float> i, std::span<const float> q, std::vector<float>& i_out,
                 std::vector<float>& q_out);
    void reset();

    const std::vector<float>& taps() const { return taps_; }
    std::size_t decimation() const { return decimation_; }
    // Input pairs held back for the next call.
    std::size_t held() const { return history_i_.size(); }

private:
    std::vector<float> taps_;
    std::size_t decimation_;
    std::vector<float> history_i_, history_q_;
    std::vector<float> phases_;  // work space, as in FirFilter
    std::vector<std::size_t> tap_offsets_;
};

// The raw Blackman-windowed sinc, not normalised: n taps around `centre`.
std::vector<float> design_fir_taps(std::size_t n, float cutoff, float rate, float centre);

// n-tap low-pass for `cutoff` at `rate`, scaled so the taps sum to 1.
std::vector<float> lowpass_taps(std::size_t n, float cutoff, float rate);

}  // namespace bw
