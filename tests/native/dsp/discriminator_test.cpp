#include "src/dsp/discriminator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace bw {
namespace {

// An FM carrier at 288,000 a second swept across ±120 kHz, so that every phase step from
// -2.6 to +2.6 rad comes by, with noise and a fading amplitude.
void swept_carrier(std::size_t n, std::vector<float>& i, std::vector<float>& q) {
    std::mt19937 rng(2);
    std::normal_distribution<float> g(0.0f, 0.02f);
    double phase = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double hz =
            120'000.0 * std::sin(2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
        phase += 2.0 * std::numbers::pi * hz / 288'000.0;
        const double a = 0.05 + 0.5 * std::abs(std::cos(3.0 * static_cast<double>(k) / static_cast<double>(n)));
        i.push_back(static_cast<float>(a * std::cos(phase)) + g(rng));
        q.push_back(static_cast<float>(a * std::sin(phase)) + g(rng));
    }
}

// The discriminator loop as the narrow and wide FM chains ran it before it became a block.
std::vector<float> old_loop(const std::vector<float>& i, const std::vector<float>& q, float gain) {
    std::vector<float> out;
    float pi = 0.0f, pq = 0.0f;
    for (std::size_t k = 0; k < i.size(); ++k) {
        out.push_back(std::atan2(pi * q[k] - pq * i[k], pi * i[k] + pq * q[k]) * gain);
        pi = i[k];
        pq = q[k];
    }
    return out;
}

std::vector<float> in_pieces(FmDiscriminator& d, const std::vector<float>& i, const std::vector<float>& q,
                             std::size_t piece) {
    std::vector<float> out;
    for (std::size_t at = 0; at < i.size(); at += piece) {
        const std::size_t n = std::min(piece, i.size() - at);
        d.process(std::span(i).subspan(at, n), std::span(q).subspan(at, n), out);
    }
    return out;
}

TEST(FmDiscriminator, ExactGivesTheBitsOfTheOldLoop) {
    std::vector<float> i, q;
    swept_carrier(50'000, i, q);
    const auto want = old_loop(i, q, 1.5278873f);
    for (std::size_t piece : {50'000u, 1'365u, 7u, 1u}) {
        SCOPED_TRACE(piece);
        FmDiscriminator d(1.5278873f, FmDiscriminator::Angle::Exact);
        const auto got = in_pieces(d, i, q, piece);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
    }
}

TEST(FmDiscriminator, FastIsWithinAMicroradianOfExactHoweverTheInputIsCut) {
    std::vector<float> i, q;
    swept_carrier(200'000, i, q);
    const float gain = 0.611155f;
    const auto want = old_loop(i, q, gain);
    FmDiscriminator whole(gain);
    const auto reference = in_pieces(whole, i, q, i.size());
    for (std::size_t piece : {200'000u, 8'192u, 5u, 3u, 1u}) {
        SCOPED_TRACE(piece);
        FmDiscriminator d(gain, FmDiscriminator::Angle::Fast);
        const auto got = in_pieces(d, i, q, piece);
        ASSERT_EQ(got.size(), want.size());
        float worst = 0.0f;
        for (std::size_t k = 0; k < got.size(); ++k) worst = std::max(worst, std::abs(got[k] - want[k]));
        // Both angles are rounded: the library's within 2.5e-7 rad, the polynomial's within
        // 3.6e-7 (5e-7 in its own test).
        EXPECT_LT(worst, 1e-6f * gain);
        // Four at a time or one at a time, the same bits.
        EXPECT_EQ(std::memcmp(got.data(), reference.data(), got.size() * sizeof(float)), 0);
    }
}

TEST(FmDiscriminator, ShorterInputSetsTheCountAndResetForgetsThePair) {
    FmDiscriminator d(1.0f);
    std::vector<float> out;
    const std::vector<float> i{1.0f, 0.0f, -1.0f}, q{0.0f, 1.0f};
    d.process(i, q, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], 0.0f);  // against (0, 0)
    EXPECT_NEAR(out[1], std::numbers::pi_v<float> / 2.0f, 1e-6f);
    d.reset();
    out.clear();
    d.process(std::span(i).first(1), std::span(q).first(1), out);
    EXPECT_EQ(out[0], 0.0f);
}

}  // namespace
}  // namespace bw
