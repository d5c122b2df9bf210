/*
 * Checks Interpolator against the long way round: stuffing zeros between the samples and running a
 * plain FirFilter over them. Both get the same taps and the same pieces of input, so history kept
 * between calls is tested along with the arithmetic.
 */
#include "src/dsp/resample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "src/dsp/fir.h"

namespace bw {
namespace {

std::vector<float> random_samples(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = u(rng);
    // Some exact zeros too, whose products are the zeros the stuffed filter adds.
    for (std::size_t k = 0; k < n; k += 17) x[k] = 0.0f;
    return x;
}

// The interpolation as the SSB chain ran it: each sample times the gain and then factor - 1
// zeros, through a plain FirFilter.
TEST(Interpolator, GivesTheBitsOfTheZeroStuffedFilterHoweverTheInputIsCut) {
    struct Case {
        const char* name;
        std::size_t taps, factor;
        float gain;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        {"the SSB chain's 64 taps by 4", 64, 4, 4.0f, {341, 342, 341, 1, 0, 15, 16, 1'000}},
        {"the first call shorter than the taps", 64, 4, 4.0f, {3, 5, 7, 100}},
        {"odd taps by 3", 31, 3, 3.0f, {10, 11, 1, 1, 1, 50}},
        {"factor 1 is a plain filter", 9, 1, 1.0f, {4, 4, 4, 20}},
        {"more taps than a phase holds", 7, 8, 8.0f, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto taps = random_samples(c.taps, 2);
        Interpolator up(taps, c.factor, c.gain);
        FirFilter stuffed_filter(taps, 1);
        std::vector<float> got, want, stuffed;
        unsigned seed = 10;
        for (std::size_t n : c.pieces) {
            const auto x = random_samples(n, seed++);
            const std::size_t before = got.size();
            up.process(x, got);
            stuffed.assign(c.factor * n, 0.0f);
            // With factor 4 and gain 4, the inputs a, b become 4a, 0, 0, 0, 4b, 0, 0, 0. The gain
            // is applied before filtering, as the order affects rounding.
            for (std::size_t k = 0; k < n; ++k) stuffed[c.factor * k] = c.gain * x[k];
            stuffed_filter.process(stuffed, want);
            // Checked after every piece, so that output coming too early or too late is caught at
            // once; equal sizes also keep the memcmp below within both vectors.
            ASSERT_EQ(got.size(), want.size()) << "after a piece of " << n << " (" << before << " before)";
        }
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
    }
}

TEST(Interpolator, ResetEmptiesTheHistory) {
    Interpolator up(std::vector<float>(8, 0.125f), 4, 4.0f);
    std::vector<float> out;
    const std::vector<float> ones(10, 1.0f);
    up.process(ones, out);
    // Ten samples count as 40 stuffed ones, and the first output needs eight, so the first seven
    // give none.
    EXPECT_EQ(out.size(), 40u - 7u);
    // Were the history kept, the single sample below would complete four more windows and give
    // four outputs.
    up.reset();
    out.clear();
    up.process(std::span(ones).first(1), out);
    EXPECT_TRUE(out.empty());  // four stuffed samples, eight taps
}

}  // namespace
}  // namespace bw
