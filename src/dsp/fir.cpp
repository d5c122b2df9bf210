#include "src/dsp/fir.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/lanes.h"

namespace bw {

namespace {

constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;

using lanes::Lanes;
using lanes::load;
using lanes::store;

// out[j] = sum over k of x[offset[k] + j] * taps[k], for j = 0 .. count - 1, summed from zero
// in tap order.
void dot_products(const float* x, const std::size_t* offset, const float* taps, std::size_t n_taps,
                  std::size_t count, float* out) {
    std::size_t j = 0;
    // Thirty-two outputs at a time: eight independent chains of additions keep both adders busy.
    for (; j + 32 <= count; j += 32) {
        Lanes a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        for (std::size_t k = 0; k < n_taps; ++k) {
            const float* p = x + offset[k] + j;
            const float t = taps[k];
            a0 = a0 + load(p) * t;
            a1 = a1 + load(p + 4) * t;
            a2 = a2 + load(p + 8) * t;
            a3 = a3 + load(p + 12) * t;
            a4 = a4 + load(p + 16) * t;
            a5 = a5 + load(p + 20) * t;
            a6 = a6 + load(p + 24) * t;
            a7 = a7 + load(p + 28) * t;
        }
        store(out + j, a0);
        store(out + j + 4, a1);
        store(out + j + 8, a2);
        store(out + j + 12, a3);
        store(out + j + 16, a4);
        store(out + j + 20, a5);
        store(out + j + 24, a6);
        store(out + j + 28, a7);
    }
    for (; j + 16 <= count; j += 16) {
        Lanes a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = 0; k < n_taps; ++k) {
            const float* p = x + offset[k] + j;
            const float t = taps[k];
            a0 = a0 + load(p) * t;
            a1 = a1 + load(p + 4) * t;
            a2 = a2 + load(p + 8) * t;
            a3 = a3 + load(p + 12) * t;
        }
        store(out + j, a0);
        store(out + j + 4, a1);
        store(out + j + 8, a2);
        store(out + j + 12, a3);
    }
    for (; j + 4 <= count; j += 4) {
        Lanes a = {0, 0, 0, 0};
        for (std::size_t k = 0; k < n_taps; ++k) a = a + load(x + offset[k] + j) * taps[k];
        store(out + j, a);
    }
    for (; j < count; ++j) {
        float y = 0.0f;
        for (std::size_t k = 0; k < n_taps; ++k) y += x[offset[k] + j] * taps[k];
        out[j] = y;
    }
}

}  // namespace

FirFilter::FirFilter(std::vector<float> taps, std::size_t decimation)
    : taps_(std::move(taps)), decimation_(std::max<std::size_t>(decimation, 1)) {
    if (taps_.empty()) taps_.push_back(0.0f);
}

void FirFilter::process(std::span<const float> input, std::vector<float>& output) {
    history_.insert(history_.end(), input.begin(), input.end());
    const std::size_t len = history_.size();
    const std::size_t n = taps_.size();
    if (len < n) return;
    const std::size_t d = decimation_;
    const std::size_t count = (len - n) / d + 1;  // windows at 0, d, 2d, ... that fit

    tap_offsets_.resize(n);
    const float* x = history_.data();
    if (d == 1) {
        for (std::size_t k = 0; k < n; ++k) tap_offsets_[k] = k;
    } else {
        // Phase p holds history[m * d + p] at p * stride + m, so window j's sample k is at
        // (k % d) * stride + k / d + j: neighbouring windows read neighbouring floats.
        const std::size_t stride = (len + d - 1) / d;
        phases_.resize(d * stride);  // every place a window reads is written below
        for (std::size_t p = 0; p < d; ++p) {
            float* dst = phases_.data() + p * stride;
            for (std::size_t m = 0, i = p; i < len; ++m, i += d) dst[m] = history_[i];
        }
        for (std::size_t k = 0; k < n; ++k) tap_offsets_[k] = (k % d) * stride + k / d;
        x = phases_.data();
    }

    const std::size_t first = output.size();
    output.resize(first + count);
    dot_products(x, tap_offsets_.data(), taps_.data(), n, count, output.data() + first);

    const std::size_t used = std::min(count * d, len);
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(used));
}

std::vector<float> design_fir_taps(std::size_t n, float cutoff, float rate, float centre) {
    std::vector<float> taps(n);
    const float last = static_cast<float>(n > 1 ? n - 1 : 1);
    for (std::size_t i = 0; i < n; ++i) {
        const float d = static_cast<float>(i) - centre;
        const float h = d != 0.0f ? std::sin(cutoff * two_pi / rate * d) / (d * pi) : 2.0f * cutoff / rate;
        const float a = static_cast<float>(i) * two_pi / last;
        const float w = 0.42f - 0.5f * std::cos(a) + 0.08f * std::cos(2.0f * a);
        taps[i] = h * w;
    }
    return taps;
}

std::vector<float> lowpass_taps(std::size_t n, float cutoff, float rate) {
    const float centre = static_cast<float>(n > 0 ? n - 1 : 0) * 0.5f;
    std::vector<float> taps = design_fir_taps(n, cutoff, rate, centre);
    float sum = 0.0f;
    for (float t : taps) sum += t;
    for (float& t : taps) t /= sum;
    return taps;
}

}  // namespace bw
