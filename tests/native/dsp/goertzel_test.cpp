/*
 * Checks the power Goertzel reports against a hand-written two-state recurrence and against the
 * closed-form power of a tone. Samples go in through process, whose state carries over from call
 * to call, and power reads the result, so a measurement of new samples needs reset first.
 */
#include "src/dsp/goertzel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace bw {
namespace {

TEST(Goertzel, MatchesThePlainRecurrenceHoweverTheBlockIsCut) {
    std::vector<float> x(2'400);
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(0.4 * std::sin(0.1374 * static_cast<double>(k)) + 0.01 * std::cos(0.9 * k));
    const float c = 2.0f * std::cos(6597.3447f / 48'000.0f);

    float s1 = 0.0f, s2 = 0.0f;
    for (const float v : x) {
        const float s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Written with the same operations on floats as the block is expected to use, because the
    // checks below ask for exact equality, not closeness.
    const float want = s1 * s1 + s2 * s2 - c * s1 * s2;

    Goertzel whole(c);
    whole.process(x);
    EXPECT_EQ(whole.power(), want);

    Goertzel pieces(c);
    pieces.process(std::span(x).first(7));
    pieces.process(std::span(x).subspan(7, 1'000));
    pieces.process(std::span(x).subspan(1'007));
    EXPECT_EQ(pieces.power(), want);

    pieces.reset();
    EXPECT_EQ(pieces.power(), 0.0f);
}

// A tone of amplitude A on a bin of an N-sample block has the power (A·N / 2)²; a tone on
// another bin next to nothing.
TEST(Goertzel, GivesTheKnownPowerOfATone) {
    constexpr std::size_t n = 400;
    constexpr float rate = 8'000.0f;
    const float a = 0.5f;
    auto tone = [&](float hz) {
        std::vector<float> x(n);
        for (std::size_t k = 0; k < n; ++k)
            x[k] = a * static_cast<float>(std::cos(2.0 * std::numbers::pi * hz * static_cast<double>(k) / rate));
        return x;
    };
    Goertzel g = Goertzel::for_frequency(1'000.0f, rate);
    g.process(tone(1'000.0f));
    // 0.5 × 400 / 2 = 100, squared 10,000, so the tolerance below is 10. Bins are 8,000 / 400 = 20
    // Hz apart: 1,000 Hz is bin 50 and 1,400 Hz bin 70.
    const float expected = (a * n / 2.0f) * (a * n / 2.0f);
    EXPECT_NEAR(g.power(), expected, expected * 1e-3f);

    g.reset();
    g.process(tone(1'400.0f));
    EXPECT_LT(g.power(), expected * 1e-4f);
}

}  // namespace
}  // namespace bw
