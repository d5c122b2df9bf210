#include "src/dsp/fir.h"

#include <algorithm>
#include <cmath>

#include "src/dsp/dot.h"
#include "src/dsp/lanes.h"

namespace bw {

namespace {

constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;

using lanes::Lanes;

// Splits x[0 … len) into its four phases, sixteen samples at a time as a 4 × 4 transpose:
// phase p gets x[4m + p] at p × stride + m. Returns how many m it has done.
std::size_t split_by_four(const float* x, std::size_t len, std::size_t stride, float* phases) {
    std::size_t m = 0;
    for (; 4 * m + 16 <= len; m += 4) {
        const float* src = x + 4 * m;
        const Lanes a = lanes::load(src), b = lanes::load(src + 4), c = lanes::load(src + 8), e = lanes::load(src + 12);
        const Lanes ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5),
                    ce_low = __builtin_shufflevector(c, e, 0, 4, 1, 5);
        const Lanes ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7),
                    ce_high = __builtin_shufflevector(c, e, 2, 6, 3, 7);
        lanes::store(phases + m, __builtin_shufflevector(ab_low, ce_low, 0, 1, 4, 5));
        lanes::store(phases + stride + m, __builtin_shufflevector(ab_low, ce_low, 2, 3, 6, 7));
        lanes::store(phases + 2 * stride + m, __builtin_shufflevector(ab_high, ce_high, 0, 1, 4, 5));
        lanes::store(phases + 3 * stride + m, __builtin_shufflevector(ab_high, ce_high, 2, 3, 6, 7));
    }
    return m;
}

// One stream through the taps: `history` is the input not yet used, `work` and `offsets` work
// space reused between calls.
void run_fir(const std::vector<float>& taps, std::size_t decimation, std::vector<float>& history,
             std::vector<float>& work, std::vector<std::size_t>& offsets, std::span<const float> input,
             std::vector<float>& output) {
    const std::size_t held = history.size();
    const std::size_t len = held + input.size();
    const std::size_t n = taps.size();
    if (len < n) {
        history.insert(history.end(), input.begin(), input.end());
        return;
    }
    const std::size_t d = decimation;
    const std::size_t count = (len - n) / d + 1;  // windows at 0, d, 2d, ... that fit
    const std::size_t first = output.size();
    output.resize(first + count);
    offsets.resize(n);

    if (d == 1) {
        history.insert(history.end(), input.begin(), input.end());
        for (std::size_t k = 0; k < n; ++k) offsets[k] = k;
        dot_products(history.data(), offsets.data(), taps.data(), n, count, output.data() + first);
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(count));
        return;
    }

    // Phase p holds sample m * d + p of the history followed by the input at p * stride + m, so
    // window j's sample k is at (k % d) * stride + k / d + j: neighbouring windows read
    // neighbouring floats. The input goes straight into its phases, not through the history.
    const std::size_t stride = (len + d - 1) / d;
    work.resize(d * stride);  // every place a window reads is written below
    float* phases = work.data();
    const auto split = [&](std::size_t from, std::size_t to) {
        for (std::size_t p = 0; p < d; ++p) {
            std::size_t i = from + (p + d - from % d) % d;  // the first index of phase p from `from` on
            float* dst = phases + p * stride + i / d;
            for (const std::size_t end = std::min(to, held); i < end; i += d) *dst++ = history[i];
            for (; i < to; i += d) *dst++ = input[i - held];
        }
    };
    if (d == 4) {
        // Sixteen at a time from the first input sample that starts a row of four.
        const std::size_t aligned = std::min((held + 3) / 4 * 4, len);
        split(0, aligned);
        const std::size_t done =
            4 * split_by_four(input.data() + (aligned - held), len - aligned, stride, phases + aligned / 4);
        split(aligned + done, len);
    } else {
        split(0, len);
    }
    for (std::size_t k = 0; k < n; ++k) offsets[k] = (k % d) * stride + k / d;
    dot_products(phases, offsets.data(), taps.data(), n, count, output.data() + first);

    // Keep what the next window needs: the samples from the first window that did not fit.
    const std::size_t used = std::min(count * d, len);
    if (used >= held) {
        history.assign(input.begin() + static_cast<std::ptrdiff_t>(used - held), input.end());
    } else {
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(used));
        history.insert(history.end(), input.begin(), input.end());
    }
}

}  // namespace

FirFilter::FirFilter(std::vector<float> taps, std::size_t decimation)
    : taps_(std::move(taps)), decimation_(std::max<std::size_t>(decimation, 1)) {
    if (taps_.empty()) taps_.push_back(0.0f);
}

void FirFilter::process(std::span<const float> input, std::vector<float>& output) {
    run_fir(taps_, decimation_, history_, phases_, tap_offsets_, input, output);
}

void FirFilter::reset() {
    history_.clear();
}

ComplexFir::ComplexFir(std::vector<float> taps, std::size_t decimation)
    : taps_(std::move(taps)), decimation_(std::max<std::size_t>(decimation, 1)) {
    if (taps_.empty()) taps_.push_back(0.0f);
}

void ComplexFir::process(std::span<const float> i, std::span<const float> q, std::vector<float>& i_out,
                         std::vector<float>& q_out) {
    const std::size_t n = std::min(i.size(), q.size());
    run_fir(taps_, decimation_, history_i_, phases_, tap_offsets_, i.first(n), i_out);
    run_fir(taps_, decimation_, history_q_, phases_, tap_offsets_, q.first(n), q_out);
}

void ComplexFir::reset() {
    history_i_.clear();
    history_q_.clear();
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
