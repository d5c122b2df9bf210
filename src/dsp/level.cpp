/*
 * Reduces blocks of samples to level readings. Mean powers become a signal-to-noise figure in dB,
 * which ChainLevel smooths, while NoiseLevel measures what its FIR predictor leaves unexplained,
 * lining each prediction up with samples carried over between blocks.
 */
#include "src/dsp/level.h"

#include <algorithm>
#include <cmath>

namespace bw {

void ChainLevel::update(float block) {
    block_level = block;
    // From 0, two blocks at 8 dB give 2 and then 3.5.
    level += (block - level) * 0.25f;
}

float mean_power(std::span<const float> i, std::span<const float> q) {
    const std::size_t n = std::min(i.size(), q.size());
    float sum = 0.0f;
    for (std::size_t k = 0; k < n; ++k) sum += i[k] * i[k] + q[k] * q[k];
    return sum / static_cast<float>(std::max<std::size_t>(i.size(), 1));
}

float channel_level(float p_wide, float p_chan, float channel_width, float band_width) {
    float n0 = std::max(p_wide - p_chan, 0.001f * p_wide) / (band_width - channel_width);
    // Keeps the division finite on silence; a p_chan of 0 then gives log10(0), minus infinity,
    // which the outer max turns into 0 dB.
    n0 = std::max(n0, 1e-12f);
    return std::max(0.0f, 10.0f * std::log10((p_chan / channel_width) / n0));
}

NoiseLevel::NoiseLevel(std::vector<float> taps, float floor) : predictor_(std::move(taps), 1), floor_(floor) {}

std::optional<float> NoiseLevel::process(std::span<const float> x) {
    const std::vector<float>& held = predictor_.history();
    const std::size_t n = predictor_.taps().size();
    const std::size_t total = held.size() + x.size();
    predicted_.clear();
    if (total < n) {
        predictor_.process(x, predicted_);
        return std::nullopt;
    }
    // `held` refers to the predictor's own history, so it is copied before process() moves that
    // history on.
    window_.assign(held.begin(), held.end());
    window_.insert(window_.end(), x.begin(), x.end());
    predictor_.process(x, predicted_);
    const std::size_t centre = (n - 1) / 2;
    float sum = 0.0f;
    for (std::size_t u = 0; u < predicted_.size(); ++u) {
        const float r = window_[u + centre] - predicted_[u];
        sum += r * r;
    }
    // total is at least n here, so the divisor is at least 1: 10 samples under 5 taps make 6
    // windows.
    return std::max(sum / static_cast<float>(total - (n - 1)), floor_);
}

void NoiseLevel::reset() { predictor_ = FirFilter(predictor_.taps(), 1); }

}  // namespace bw
