#include "src/dsp/deemphasis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "src/dsp/dcblock.h"
#include "src/dsp/envelope.h"

namespace bw {
namespace {

std::vector<float> wave(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = 0.3f + 0.6f * std::sin(0.05f * static_cast<float>(k)) * std::cos(0.0007f * static_cast<float>(k));
    return x;
}

TEST(Deemphasis, SeventyFiveMicrosecondsAtFortyEightThousandAndItsStepResponse) {
    EXPECT_EQ(Deemphasis::alpha_for(75e-6, 48'000.0), 0.24253488f);
    Deemphasis d(0.24253488f);
    std::vector<float> out;
    const std::vector<float> ones(200, 1.0f);
    d.process(ones, out);
    ASSERT_EQ(out.size(), 200u);
    EXPECT_EQ(out[0], 0.24253488f);
    // Sample k of a step is 1 - e^(-(k + 1) / 3.6): 1 - 1/e of the way after τ.
    for (int k = 0; k < 20; ++k) EXPECT_NEAR(out[k], 1.0 - std::exp(-(k + 1) / 3.6), 1e-6) << k;
    EXPECT_NEAR(out.back(), 1.0f, 1e-6f);
    const std::vector<float> big(50, 3.0f);
    d.process(big, out);
    EXPECT_GT(d.state(), 2.9f);
    d.reset();
    EXPECT_EQ(d.state(), 0.0f);
}

// The narrow FM chain's running mean and de-emphasis and the AM chain's detector, as they were
// written inline, against the blocks fed in pieces.
TEST(OnePoleBlocks, GiveTheBitsOfTheOldLoopsAcrossCalls) {
    const auto x = wave(5'000);
    const auto y = wave(5'003);
    float mean = 0.0f, y_prev = 0.0f, carrier = 0.0f;
    std::vector<float> want_dc, want_de, want_am;
    for (std::size_t k = 0; k < x.size(); ++k) {
        mean += (x[k] - mean) * (1.0f / 12'000.0f);
        want_dc.push_back(x[k] - mean);
        y_prev = y_prev + 0.24253488f * (x[k] - y_prev);
        want_de.push_back(y_prev);
        const float a = std::sqrt(x[k] * x[k] + y[k] * y[k]);
        carrier += (a - carrier) * (1.0f / 12'000.0f);
        want_am.push_back(std::clamp(((a - carrier) / std::max(carrier, 0.0001f)) * 0.7f, -1.0f, 1.0f));
    }
    DcBlock dc(1.0f / 12'000.0f);
    Deemphasis de(0.24253488f);
    AmEnvelope am(1.0f / 12'000.0f, 0.7f, 0.0001f);
    std::vector<float> got_dc, got_de, got_am;
    for (std::size_t at = 0; at < x.size(); at += 777) {
        const std::size_t n = std::min<std::size_t>(777, x.size() - at);
        dc.process(std::span(x).subspan(at, n), got_dc);
        de.process(std::span(x).subspan(at, n), got_de);
        am.process(std::span(x).subspan(at, n), std::span(y).subspan(at, n + (at + n == x.size() ? 3 : 0)), got_am);
    }
    EXPECT_EQ(got_dc, want_dc);
    EXPECT_EQ(got_de, want_de);
    EXPECT_EQ(got_am, want_am);
    EXPECT_EQ(dc.mean(), mean);
    EXPECT_EQ(am.carrier(), carrier);
}

TEST(AmEnvelope, ASteadyCarrierIsSilentAndDepthIsHeard) {
    AmEnvelope am(1.0f / 12'000.0f, 0.7f, 0.0001f);
    // Eight quarter seconds for the carrier average to settle.
    std::vector<float> i(96'000, 0.4f), q(96'000, 0.0f), out;
    am.process(i, q, out);
    EXPECT_NEAR(am.carrier(), 0.4f, 0.001f);
    EXPECT_LT(std::abs(out.back()), 0.001f);
    // A depth of 50 % on it plays at 0.7 × 0.5.
    const std::vector<float> louder(1, 0.6f), zero(1, 0.0f);
    out.clear();
    am.process(louder, zero, out);
    EXPECT_NEAR(out[0], 0.35f, 0.001f);
    // Silence stays silent: no carrier to divide by.
    AmEnvelope quiet(1.0f / 12'000.0f, 0.7f, 0.0001f);
    const std::vector<float> zeros(100, 0.0f);
    out.clear();
    quiet.process(zeros, zeros, out);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace bw
