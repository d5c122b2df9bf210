#include "src/dsp/resample.h"

#include <algorithm>

#include "src/dsp/dot.h"

namespace bw {

Interpolator::Interpolator(std::vector<float> taps, std::size_t factor, float gain)
    : taps_(std::move(taps)), factor_(std::max<std::size_t>(factor, 1)), gain_(gain) {
    if (taps_.empty()) taps_.push_back(0.0f);
    // A window starting at stuffed position w ≡ r (mod factor) meets real samples at its taps
    // (factor - r) % factor, that plus factor, …: the taps of phase r.
    const std::size_t n = taps_.size();
    phase_taps_.resize(factor_);
    for (std::size_t r = 0; r < factor_; ++r)
        for (std::size_t k = (factor_ - r) % factor_; k < n; k += factor_) phase_taps_[r].push_back(taps_[k]);
    std::size_t longest = 0;
    for (const auto& t : phase_taps_) longest = std::max(longest, t.size());
    offsets_.resize(longest);
    for (std::size_t k = 0; k < longest; ++k) offsets_[k] = k;
}

void Interpolator::reset() {
    history_.clear();
    next_ = 0;
}

void Interpolator::process(std::span<const float> in, std::vector<float>& out) {
    for (float x : in) history_.push_back(gain_ * x);
    const std::size_t n = taps_.size();
    const std::size_t length = factor_ * history_.size();  // of the stuffed stream held
    if (next_ + n > length) return;
    const std::size_t count = length - n - next_ + 1;
    const std::size_t first = out.size();
    out.resize(first + count);
    float* o = out.data() + first;
    // The windows of each phase read neighbouring samples, so each phase's outputs are summed
    // side by side and then put back in order.
    for (std::size_t r = 0; r < factor_; ++r) {
        const std::size_t w = next_ + (r + factor_ - next_ % factor_) % factor_;  // its first window
        if (w >= next_ + count) continue;
        const std::size_t outputs = (next_ + count - 1 - w) / factor_ + 1;
        const std::size_t sample = w / factor_ + (r == 0 ? 0 : 1);  // met by its first tap
        phase_out_.resize(outputs);
        dot_products(history_.data() + sample, offsets_.data(), phase_taps_[r].data(), phase_taps_[r].size(), outputs,
                     phase_out_.data());
        for (std::size_t j = 0; j < outputs; ++j) o[w - next_ + j * factor_] = phase_out_[j];
    }
    next_ += count;
    const std::size_t passed = next_ / factor_;
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(passed));
    next_ -= passed * factor_;
}

}  // namespace bw
