#include "src/dsp/tone_correlator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace bw {
namespace {

std::vector<float> afsk(std::size_t n, float hz, float rate, float amplitude) {
    std::vector<float> x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(k) / rate));
    return x;
}

// The sum of the last L products kept the plain way: a ring, a running sum, a phase wrapped by
// one subtraction.
TEST(ToneCorrelator, MatchesAPlainRingAndRunningSumBitForBit) {
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0.0f, 0.5f);
    std::vector<float> x(20'000);
    for (auto& v : x) v = g(rng);

    const float step = 2.0f * 3.14159265f * 1'200.0f / 48'000.0f;
    using Correlator = ToneCorrelator<float, NcoWrap::EachSample>;
    Correlator block(Correlator::Oscillator(step), 40);
    std::vector<float> power(x.size());
    block.process(std::span(x).first(999), std::span(power).first(999));
    block.refresh();
    block.process(std::span(x).subspan(999), std::span(power).subspan(999));

    float ring_re[40] = {}, ring_im[40] = {};
    std::size_t oldest = 0;
    float sum_re = 0.0f, sum_im = 0.0f, phase = 0.0f;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (k == 999) {
            sum_re = sum_im = 0.0f;
            for (std::size_t i = 0; i < 40; ++i) {
                sum_re += ring_re[i];
                sum_im += ring_im[i];
            }
        }
        const float p = phase;
        const float next = p + step;
        phase = next >= 6.2831855f ? next - 6.2831855f : next;
        const float re = std::cos(p) * x[k], im = std::sin(p) * x[k];
        sum_re += re - ring_re[oldest];
        sum_im += im - ring_im[oldest];
        ring_re[oldest] = re;
        ring_im[oldest] = im;
        oldest = (oldest + 1) % 40;
        ASSERT_EQ(power[k], sum_re * sum_re + sum_im * sum_im) << k;
    }
    EXPECT_EQ(block.strength(), std::sqrt(sum_re * sum_re + sum_im * sum_im));
}

// Over a whole number of cycles a tone of amplitude A gives |sum| = A·L / 2, the other tone of
// the pair next to nothing.
TEST(ToneCorrelator, HearsItsToneAndNotTheOther) {
    using Correlator = ToneCorrelator<double, NcoWrap::Table>;
    Correlator mark(Correlator::Oscillator::turning(1, 40), 40);   // 1,200 Hz at 48,000
    Correlator space(Correlator::Oscillator::turning(1, 20), 40);  // 2,400 Hz
    for (const float v : afsk(400, 1'200.0f, 48'000.0f, 0.8f)) {
        mark.push(v);
        space.push(v);
    }
    EXPECT_NEAR(mark.strength(), 0.8 * 40 / 2, 1e-3);
    EXPECT_LT(space.strength(), 0.05);

    mark.reset();
    EXPECT_EQ(mark.power(), 0.0);
    mark.push(1.0);
    EXPECT_EQ(mark.power(), 1.0);  // the first product is x × cos 0
}

}  // namespace
}  // namespace bw
