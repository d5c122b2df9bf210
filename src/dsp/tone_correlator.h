#pragma once
// The strength of one AFSK tone: the running sum of the last `length` products of the sound with
// the tone's oscillator, all in `Real`. A running sum drifts by its rounding, so the owner calls
// `refresh` now and then to add the ring up again.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "src/dsp/mixer.h"

namespace bw {

template <class Real, NcoWrap Wrap>
class ToneCorrelator {
public:
    using Oscillator = BasicNco<Real, Real, Wrap>;

    // length: at least 1 (0 is taken as 1).
    ToneCorrelator(Oscillator oscillator, std::size_t length)
        : oscillator_(std::move(oscillator)), re_(length > 0 ? length : 1), im_(re_.size()) {}

    // Takes one sample: its product with the oscillator replaces the oldest one in the sum.
    void push(Real x) {
        Real c, s;
        oscillator_.next(c, s);
        const Real re = x * c, im = x * s;
        sum_re_ += re - re_[oldest_];
        sum_im_ += im - im_[oldest_];
        re_[oldest_] = re;
        im_[oldest_] = im;
        oldest_ = oldest_ + 1 == re_.size() ? 0 : oldest_ + 1;
    }
    // Each sample pushed, its power written to `power_out` (at least as long as `samples`).
    void process(std::span<const Real> samples, std::span<Real> power_out) {
        for (std::size_t k = 0; k < samples.size(); ++k) {
            push(samples[k]);
            power_out[k] = power();
        }
        oscillator_.end_block();
    }

    // |sum|² and |sum|.
    Real power() const { return sum_re_ * sum_re_ + sum_im_ * sum_im_; }
    Real strength() const { return std::sqrt(power()); }

    // The sum added up afresh from the ring, in ring order.
    void refresh() {
        sum_re_ = 0;
        sum_im_ = 0;
        for (std::size_t k = 0; k < re_.size(); ++k) {
            sum_re_ += re_[k];
            sum_im_ += im_[k];
        }
    }
    void reset() {
        oscillator_.reset();
        std::fill(re_.begin(), re_.end(), Real{0});
        std::fill(im_.begin(), im_.end(), Real{0});
        oldest_ = 0;
        sum_re_ = sum_im_ = 0;
    }
    void end_block() { oscillator_.end_block(); }

    std::size_t length() const { return re_.size(); }

private:
    Oscillator oscillator_;
    std::vector<Real> re_, im_;
    std::size_t oldest_ = 0;
    Real sum_re_ = 0, sum_im_ = 0;
};

}  // namespace bw
