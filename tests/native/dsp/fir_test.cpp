/*
 * Checks the decimating FIR filter, its I/Q form and the functions that design their taps.
 * Streaming is the main concern: a filter keeps unused samples between calls, so cutting the input
 * into pieces must give the same bits as one call. A plain loop over the whole input serves as the
 * reference, and the number of samples held back is checked against the window arithmetic. The
 * designed taps are judged by their sum, symmetry and frequency response.
 */
#include "src/dsp/fir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace bw {
namespace {

// One output at a time, straight from the definition: the result every faster form must equal.
std::vector<float> plain_fir(const std::vector<float>& taps, std::size_t d, const std::vector<float>& x) {
    std::vector<float> out;
    // Only complete windows give an output, and each starts d samples after the last. Tap 0 meets
    // the oldest sample of the window. The products are added in tap order, and another order
    // could round differently.
    for (std::size_t start = 0; start + taps.size() <= x.size(); start += d) {
        float y = 0.0f;
        for (std::size_t k = 0; k < taps.size(); ++k) y += x[start + k] * taps[k];
        out.push_back(y);
    }
    return out;
}

std::vector<float> random_samples(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = u(rng);
    return x;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    // The sizes are compared first, since memcmp would otherwise read past the shorter vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(FirFilter, MatchesThePlainLoopBitForBitHoweverTheInputIsSplit) {
    struct Case {
        const char* name;
        std::size_t taps;
        std::size_t decimation;
        std::size_t total;
        std::size_t piece;  // input handed over in calls of this many samples
    };
    // Pieces shorter than the tap count make calls that yield nothing, and piece sizes that are no
    // multiple of the decimation make windows start at changing offsets within a call.
    const Case cases[] = {
        {"front filter, whole block", 48, 4, 32768, 32768},
        {"front filter, odd pieces", 48, 4, 5000, 333},
        {"wide front filter", 96, 4, 20000, 4096},
        {"channel filter", 128, 6, 9000, 1000},
        {"audio filter, no decimation", 64, 1, 3001, 97},
        {"sideband filter", 255, 1, 2000, 1999},
        {"fewer outputs than one group", 9, 2, 40, 7},
        {"one-sample pieces", 7, 3, 200, 1},
        {"single tap", 1, 1, 50, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto taps = random_samples(c.taps, 7);
        const auto x = random_samples(c.total, 11);
        FirFilter f(taps, c.decimation);
        std::vector<float> out;
        for (std::size_t at = 0; at < x.size(); at += c.piece) {
            // The last piece may be short: 5000 samples in pieces of 333 end with one of 5.
            const std::size_t n = std::min(c.piece, x.size() - at);
            f.process(std::span(x).subspan(at, n), out);
        }
        EXPECT_TRUE(same_bits(out, plain_fir(taps, c.decimation, x)));
        // The history keeps exactly what the next window needs.
        const std::size_t windows = x.size() < c.taps ? 0 : (x.size() - c.taps) / c.decimation + 1;
        // For 9 taps by 2 over 40 samples there are 16 windows, which use up 32 samples and leave
        // 8. The min keeps the unsigned subtraction from wrapping, which could only happen with a
        // step longer than the taps.
        EXPECT_EQ(f.history().size(), x.size() - std::min(windows * c.decimation, x.size()));
    }
}

TEST(FirFilter, WaitsUntilItHasAsManySamplesAsTaps) {
    // With taps of 1 the output is the sum of the window, so nine ones and a two give 11.
    FirFilter f(std::vector<float>(10, 1.0f), 3);
    std::vector<float> out;
    const std::vector<float> nine(9, 1.0f);
    f.process(nine, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(f.history().size(), 9u);
    const std::vector<float> one{2.0f};
    f.process(one, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 11.0f);
    // The window advanced by the decimation step; the other 7 samples wait.
    EXPECT_EQ(f.history().size(), 7u);
}

TEST(FirFilter, NinetySixTapsByFourOverAThousandSamples) {
    const auto taps = lowpass_taps(96, 115'000.0f, 1'152'000.0f);
    const auto x = random_samples(1000, 3);
    FirFilter whole(taps, 4);
    FirFilter pieces(taps, 4);
    std::vector<float> a, b;
    whole.process(x, a);
    for (int i = 0; i < 10; ++i) pieces.process(std::span(x).subspan(i * 100, 100), b);
    // (1000 - 96) / 4 + 1 = 227 windows; they advance 908 samples and leave 92.
    EXPECT_EQ(a.size(), 227u);
    EXPECT_EQ(whole.history().size(), 92u);
    EXPECT_TRUE(same_bits(a, b));
}

TEST(FirFilter, AppendsWithoutClearingTheOutput) {
    // A single tap of 1 passes the samples through, so the 5 already in the vector shows that
    // output is added behind it.
    FirFilter f({1.0f}, 1);
    std::vector<float> out{5.0f};
    const std::vector<float> x{1.0f, 2.0f};
    f.process(x, out);
    EXPECT_EQ(out, (std::vector<float>{5.0f, 1.0f, 2.0f}));
}

// Gain in dB of the taps at a frequency.
double response_db(const std::vector<float>& taps, double hz, double rate) {
    // This is the Fourier sum of the taps at one frequency. At 0 Hz it is the plain sum, so taps
    // adding up to 1 give 0 dB.
    std::complex<double> sum = 0.0;
    for (std::size_t k = 0; k < taps.size(); ++k)
        sum += static_cast<double>(taps[k]) * std::polar(1.0, -2.0 * std::numbers::pi * hz / rate * static_cast<double>(k));
    return 20.0 * std::log10(std::abs(sum));
}

TEST(LowpassTaps, UnityGainSymmetricAndLowPass) {
    struct Case {
        const char* name;
        std::size_t n;
        float cutoff, rate;
        double pass_hz, stop_hz;
    };
    const Case cases[] = {
        {"front", 48, 40'000.0f, 1'152'000.0f, 10'000.0, 200'000.0},
        {"wide front", 96, 115'000.0f, 1'152'000.0f, 60'000.0, 230'000.0},
        {"channel", 128, 8'000.0f, 288'000.0f, 3'000.0, 20'000.0},
        {"sideband", 255, 1'400.0f, 12'000.0f, 1'000.0, 1'900.0},
        {"audio", 64, 3'500.0f, 48'000.0f, 1'000.0, 8'000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto taps = lowpass_taps(c.n, c.cutoff, c.rate);
        ASSERT_EQ(taps.size(), c.n);
        float sum = 0.0f;
        for (float t : taps) sum += t;
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
        // Mirror symmetry gives linear phase: every frequency is delayed by the same (n - 1) / 2
        // samples.
        for (std::size_t k = 0; k < c.n; ++k) EXPECT_NEAR(taps[k], taps[c.n - 1 - k], 1e-6f) << k;
        EXPECT_NEAR(response_db(taps, c.pass_hz, c.rate), 0.0, 0.5);
        // The cutoff is the point of half amplitude, about -6 dB, and not the edge of the flat
        // passband. A signal that must pass unweakened has to lie well below it.
        EXPECT_NEAR(response_db(taps, c.cutoff, c.rate), -6.0, 1.0);
        EXPECT_LT(response_db(taps, c.stop_hz, c.rate), -50.0);
    }
}

TEST(DesignFirTaps, CentreTapIsTwiceCutoffOverRateTimesTheWindow) {
    // Odd n: the middle tap sits at the centre, where the Blackman window is 1.
    const auto odd = design_fir_taps(9, 1'000.0f, 8'000.0f, 4.0f);
    // 2 * 1000 / 8000 = 0.25. The last argument is the centre (n - 1) / 2, which is 4 for nine
    // taps and 4.5 for ten.
    EXPECT_NEAR(odd[4], 0.25f, 1e-6f);
    // The ends of the window are 0.42 - 0.5 + 0.08 = 0.
    EXPECT_NEAR(odd[0], 0.0f, 1e-6f);
    // Even n: no tap at the centre, the middle two are equal and below 2 * cutoff / rate.
    const auto even = design_fir_taps(10, 1'000.0f, 8'000.0f, 4.5f);
    // Taps 4 and 5 lie half a sample to either side of 4.5, so sinc and window are the same for
    // both and slightly below their peak.
    EXPECT_FLOAT_EQ(even[4], even[5]);
    EXPECT_LT(even[4], 0.25f);
    EXPECT_GT(even[4], 0.0f);
}

// The I/Q form must give exactly what two filters with the same taps give, at every decimation
// the receive chains use and however the blocks are cut.
TEST(ComplexFir, GivesTheBitsOfTwoFiltersHoweverTheInputIsSplit) {
    struct Case {
        const char* name;
        std::size_t taps, decimation;
    };
    const Case cases[] = {
        {"no decimation", 63, 1}, {"by two", 81, 2}, {"by four", 48, 4}, {"by six", 128, 6}, {"by twelve", 121, 12},
    };
    // The blocks of 1 and 5 come first and are shorter than the shortest tap set, 48, so the
    // filters must collect input over several calls before their first output.
    const std::vector<std::size_t> blocks = {1, 5, 1'000, 37, 8'192, 3, 4'096};
    std::size_t total = 0;
    for (const std::size_t b : blocks) total += b;
    const auto i = random_samples(total, 1);
    const auto q = random_samples(total, 2);
    for (const Case& c : cases) {
        const auto taps = lowpass_taps(c.taps, 3'000.0f, 48'000.0f);
        ComplexFir pair(taps, c.decimation);
        FirFilter fi(taps, c.decimation), fq(taps, c.decimation);
        std::vector<float> oi, oq, wi, wq;
        std::size_t at = 0;
        for (const std::size_t b : blocks) {
            pair.process(std::span(i).subspan(at, b), std::span(q).subspan(at, b), oi, oq);
            fi.process(std::span(i).subspan(at, b), wi);
            fq.process(std::span(q).subspan(at, b), wq);
            at += b;
            // Comparing the held count after each block catches a drift in the bookkeeping at the
            // call where it begins, not only in the final output.
            ASSERT_EQ(pair.held(), fi.history().size()) << c.name;
        }
        EXPECT_TRUE(same_bits(oi, wi)) << c.name;
        EXPECT_TRUE(same_bits(oq, wq)) << c.name;
        // The pair and the two filters could share a mistake, so one part is also compared with
        // the plain loop over the uncut input.
        EXPECT_TRUE(same_bits(oi, plain_fir(taps, c.decimation, i))) << c.name;
    }
}

TEST(ComplexFir, TakesTheShorterPartAndStartsAgainOnReset) {
    const auto taps = lowpass_taps(8, 3'000.0f, 48'000.0f);
    const auto i = random_samples(20, 3);
    const auto q = random_samples(30, 4);
    ComplexFir pair(taps, 2);
    std::vector<float> oi, oq;
    pair.process(i, q, oi, oq);
    // Only 20 pairs count, as i is the shorter part: (20 - 8) / 2 + 1 = 7 outputs, which use up 14
    // samples and leave 6.
    EXPECT_EQ(oi.size(), 7u);
    EXPECT_EQ(oq.size(), 7u);
    EXPECT_EQ(pair.held(), 6u);
    pair.reset();
    EXPECT_EQ(pair.held(), 0u);
    // Fresh vectors are needed because process appends. Had the six held samples survived the
    // reset, the windows would start earlier and the outputs would differ.
    std::vector<float> again_i, again_q;
    pair.process(i, q, again_i, again_q);
    EXPECT_TRUE(same_bits(oi, again_i));
}

}  // namespace
}  // namespace bw
