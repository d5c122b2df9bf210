/*
 * Checks an in-place FFT on separate real and imaginary arrays, and a power spectrum built on it
 * from interleaved unsigned I/Q bytes. The transform is held to a direct double-precision sum
 * within a tolerance, and to a plain butterfly loop bit for bit, so a faster form may not change
 * even the rounding. The spectrum is checked for bin order, scale, averaging over chunks and short
 * input, then rebuilt by hand from window, transform and reordering.
 */
#include "src/dsp/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace bw {
namespace {

TEST(Fft, AgreesWithADirectTransform) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::size_t len : {2u, 4u, 8u, 64u, 256u, 1024u}) {
        SCOPED_TRACE(len);
        std::vector<float> re(len), im(len);
        for (std::size_t i = 0; i < len; ++i) {
            re[i] = u(rng);
            im[i] = u(rng);
        }
        std::vector<std::complex<double>> direct(len);
        // The product k * t is reduced modulo len before it becomes an angle. Whole turns change
        // nothing, and an angle below one turn keeps the reference sine and cosine accurate.
        for (std::size_t k = 0; k < len; ++k)
            for (std::size_t t = 0; t < len; ++t)
                direct[k] += std::complex<double>(re[t], im[t]) *
                             std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * t % len) /
                                                 static_cast<double>(len));
        fft(re, im);
        // Single-precision rounding grows with log2(len) stages over sums of about sqrt(len).
        const double tolerance = 1e-5 * std::sqrt(static_cast<double>(len)) * std::log2(static_cast<double>(len));
        for (std::size_t k = 0; k < len; ++k) {
            EXPECT_NEAR(re[k], direct[k].real(), tolerance) << k;
            EXPECT_NEAR(im[k], direct[k].imag(), tolerance) << k;
        }
    }
}

TEST(Fft, ImpulseExponentialAndTooShortInputs) {
    std::vector<float> re(16, 0.0f), im(16, 0.0f);
    // A one at time 0 meets a phase of zero in every bin, so the whole transform is 1 + 0i.
    re[0] = 1.0f;
    fft(re, im);
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(re[k], 1.0f);
        EXPECT_NEAR(im[k], 0.0f, 1e-7f);
    }

    // 37 whole cycles fit the 512 samples, so the unit tone adds up to 512 in bin 37 and cancels
    // in the others. The transform has no 1/len scaling.
    const std::size_t len = 512, bin = 37;
    re.resize(len);
    im.resize(len);
    for (std::size_t t = 0; t < len; ++t) {
        const double a = 2.0 * std::numbers::pi * static_cast<double>(bin * t) / static_cast<double>(len);
        re[t] = static_cast<float>(std::cos(a));
        im[t] = static_cast<float>(std::sin(a));
    }
    fft(re, im);
    for (std::size_t k = 0; k < len; ++k) {
        EXPECT_NEAR(re[k], k == bin ? 512.0f : 0.0f, 2e-3f) << k;
        EXPECT_NEAR(im[k], 0.0f, 2e-3f) << k;
    }

    // A single value is its own transform, so length 1 must come back untouched.
    std::vector<float> one_re{3.0f}, one_im{-2.0f};
    fft(one_re, one_im);
    EXPECT_EQ(one_re[0], 3.0f);
    EXPECT_EQ(one_im[0], -2.0f);
    std::vector<float> none;
    fft(none, none);
    // Lengths outside the contract are left alone rather than read out of bounds.
    std::vector<float> three_re{1, 2, 3}, three_im{0, 0, 0};
    fft(three_re, three_im);
    EXPECT_EQ(three_re, (std::vector<float>{1, 2, 3}));
}

// Bytes of a complex tone at `cycles_per_pair` of the rate, amplitude in byte units.
std::vector<std::uint8_t> tone_bytes(std::size_t pairs, double cycles_per_pair, double amplitude) {
    // 127.5 is the zero level of an unsigned byte. Amplitude 100 stays between 28 and 228 after
    // rounding; an amplitude above 127.5 would leave the byte range and wrap in the cast. A
    // negative frequency turns the I/Q pair the other way.
    std::vector<std::uint8_t> iq(2 * pairs);
    for (std::size_t t = 0; t < pairs; ++t) {
        const double a = 2.0 * std::numbers::pi * cycles_per_pair * static_cast<double>(t);
        iq[2 * t] = static_cast<std::uint8_t>(std::lround(127.5 + amplitude * std::cos(a)));
        iq[2 * t + 1] = static_cast<std::uint8_t>(std::lround(127.5 + amplitude * std::sin(a)));
    }
    return iq;
}

std::size_t peak(const std::vector<float>& v) {
    // With equal maxima the first index wins, and an empty vector gives 0.
    return static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
}

TEST(PowerSpectrum, BinsRunFromMinusHalfTheRateToPlusHalf) {
    const std::size_t n = 1024;
    struct Case {
        const char* name;
        double cycles_per_pair;
        std::size_t element;
    };
    // The element is n / 2 plus the frequency times n: a quarter of the rate is 512 + 256 = 768,
    // and 511/1024 lands on the last element, 1023. Each tone has whole cycles per chunk, so its
    // peak falls exactly on one bin.
    const Case cases[] = {
        {"plus a quarter of the rate", 0.25, 3 * n / 4},
        {"minus a quarter of the rate", -0.25, n / 4},
        {"just above the tuned frequency", 10.0 / 1024.0, n / 2 + 10},
        {"just below half the rate", 511.0 / 1024.0, n - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Four chunks go in, yet the expected height is that of one chunk, because the spectrum is
        // a mean and not a sum.
        const auto s = power_spectrum(tone_bytes(4 * n, c.cycles_per_pair, 100.0), n);
        ASSERT_EQ(s.size(), n);
        EXPECT_EQ(peak(s), c.element);
        // Unscaled bytes: a tone of amplitude A gives (A * n / 2)^2 under the Hann window.
        EXPECT_NEAR(s[c.element] / std::pow(100.0 * n / 2.0, 2.0), 1.0, 0.01);
    }
}

TEST(PowerSpectrum, ConstantBytesAverageChunksAndShortInput) {
    const std::size_t n = 256;
    // 128 is 0.5 above the 127.5 zero: all power in the 0 Hz bin and, through the window, its
    // two neighbours.
    const std::vector<std::uint8_t> flat(2 * n * 3, 128);
    const auto s = power_spectrum(flat, n);
    float total = 0.0f;
    for (float v : s) total += v;
    EXPECT_GT(s[n / 2 - 1] + s[n / 2] + s[n / 2 + 1], 0.999f * total);
    EXPECT_GT(s[n / 2], 0.0f);

    // Fewer than n pairs: n zeros.
    const auto none = power_spectrum(std::vector<std::uint8_t>(2 * n - 1, 200), n);
    EXPECT_EQ(none, std::vector<float>(n, 0.0f));

    // Two chunks average; a trailing partial chunk is ignored.
    auto a = tone_bytes(n, 0.25, 100.0);
    // Half the amplitude carries about a quarter of the power, so the mean of the two chunks is
    // clearly different from either spectrum alone.
    auto b = tone_bytes(n, 0.25, 50.0);
    std::vector<std::uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    const auto sa = power_spectrum(a, n);
    const auto sb = power_spectrum(b, n);
    auto with_tail = both;
    // 510 bytes are 255 pairs, one short of a third chunk. At full scale they would show in the
    // result if they were read.
    with_tail.insert(with_tail.end(), 2 * n - 2, 255);
    const auto sboth = power_spectrum(with_tail, n);
    for (std::size_t l = 0; l < n; ++l) EXPECT_FLOAT_EQ(sboth[l], (sa[l] + sb[l]) / 2.0f) << l;
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// Random bytes and a memcmp pin down the exact sequence of float operations: a change in the
// window formula or in the order of the additions can fail here while the tolerance tests still
// pass.
TEST(PowerSpectrum, EqualsTheWindowedTransformOfEachChunkBitForBit) {
    const std::size_t n = 2'048;
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> iq(2 * n * 2);
    for (auto& b : iq) b = static_cast<std::uint8_t>(byte(rng));
    std::vector<float> expected(n, 0.0f);
    for (std::size_t c = 0; c < 2; ++c) {
        std::vector<float> re(n), im(n);
        for (std::size_t j = 0; j < n; ++j) {
            // The window divides by n and not n - 1, so it is periodic: zero at j = 0 and 1 at j =
            // n / 2, without a second zero at the last sample. It is computed in float throughout,
            // as double would round differently.
            const float w = 0.5f - 0.5f * std::cos(static_cast<float>(j) * 6.2831855f / static_cast<float>(n));
            re[j] = (static_cast<float>(iq[c * 2 * n + 2 * j]) - 127.5f) * w;
            im[j] = (static_cast<float>(iq[c * 2 * n + 2 * j + 1]) - 127.5f) * w;
        }
        fft(re, im);
        for (std::size_t l = 0; l < n; ++l) {
            // The halves are exchanged: element 0 reads bin 1024, minus half the rate, and element
            // 1024 reads bin 0, the tuned frequency.
            const std::size_t s = (l + n / 2) % n;
            expected[l] += re[s] * re[s] + im[s] * im[s];
        }
    }
    for (float& v : expected) v /= 2.0f;
    const auto got = power_spectrum(iq, n);
    ASSERT_EQ(got.size(), n);
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), n * sizeof(float)), 0);
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// The transform exactly as defined: swap loop, then per group a fresh twiddle recurrence.
void plain_fft(std::vector<float>& re, std::vector<float>& im) {
    const std::size_t len = re.size();
    // j runs through the bit-reversed values of i by adding one from the top bit down: leading
    // ones are cleared, then the first zero is set. For length 8 it goes 4, 2, 6, 1, 5, 3, 7.
    for (std::size_t i = 1, j = 0; i < len; ++i) {
        std::size_t b = len / 2;
        while (j & b) {
            j &= ~b;
            b /= 2;
        }
        j |= b;
        // Each pair comes up twice, once from either side; swapping only when i < j keeps the
        // second visit from undoing the first.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Each stage joins pairs of transforms of length m / 2 into one of length m, so the stages
    // must run from short to long.
    for (std::size_t m = 2; m <= len; m *= 2) {
        const double theta = -2.0 * std::numbers::pi / static_cast<double>(m);
        const float wr = static_cast<float>(std::cos(theta)), wi = static_cast<float>(std::sin(theta));
        for (std::size_t g = 0; g < len; g += m) {
            // The twiddle starts again at 1 for each group and is advanced by multiplication. Its
            // rounding error grows along the group and is part of the expected bits, so a table of
            // directly computed sines would not match.
            float gr = 1.0f, fi = 0.0f;
            for (std::size_t j = 0; j < m / 2; ++j) {
                const std::size_t a = g + j, b = a + m / 2;
                const float tr = gr * re[b] - fi * im[b];
                const float ti = gr * im[b] + fi * re[b];
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] = re[a] + tr;
                im[a] = im[a] + ti;
                // Both parts are computed from the old twiddle before either is overwritten.
                const float nr = gr * wr - fi * wi, ni = fi * wr + gr * wi;
                gr = nr;
                fi = ni;
            }
        }
    }
}

TEST(Fft, EqualsThePlainButterflyLoopBitForBit) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    for (std::size_t len : {2u, 4u, 8u, 16u, 2'048u, 16'384u}) {
        SCOPED_TRACE(len);
        std::vector<float> re(len), im(len);
        for (std::size_t i = 0; i < len; ++i) {
            re[i] = u(rng);
            im[i] = u(rng);
        }
        // The input is copied first because both transforms overwrite their arrays.
        auto pre = re, pim = im;
        plain_fft(pre, pim);
        fft(re, im);
        // memcmp also tells 0.0 from -0.0, which a float comparison would treat as equal.
        EXPECT_EQ(std::memcmp(re.data(), pre.data(), len * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(im.data(), pim.data(), len * sizeof(float)), 0);
    }
}

}  // namespace
}  // namespace bw
