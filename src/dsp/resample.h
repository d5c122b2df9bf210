#pragma once
// Raising the sample rate by a whole factor: each input sample x becomes the factor inputs
// [gain × x, 0, …, 0] of a low-pass FIR filter (`gain` = the factor keeps the level).
#include <cstddef>
#include <span>
#include <vector>

namespace bw {

// The filter is run over the zero-stuffed stream without its zeros: every output sums only
// the taps that meet a real sample, in tap order, which gives the very bits a FirFilter fed the
// stuffed stream gives (its partial sums start at +0 and adding a zero product never changes
// one), at a factor's share of the work.
class Interpolator {
public:
    Interpolator(std::vector<float> taps, std::size_t factor, float gain);

    // Appends factor × in.size() outputs once the filter has filled (taps - 1 stuffed samples
    // fewer on the first call), as the stuffed filter would.
    void process(std::span<const float> in, std::vector<float>& out);
    void reset();

    const std::vector<float>& taps() const { return taps_; }

private:
    std::vector<float> taps_;
    std::size_t factor_;
    float gain_;
    // The input samples not yet passed by every window, already times gain; sample j stands at
    // stuffed position factor × j.
    std::vector<float> history_;
    std::size_t next_ = 0;  // stuffed position of the next output window's first tap
    std::vector<std::vector<float>> phase_taps_;  // per phase of a window, the taps that meet samples
    std::vector<std::size_t> offsets_;            // 0, 1, 2, …
    std::vector<float> phase_out_;                // work space
};

}  // namespace bw
