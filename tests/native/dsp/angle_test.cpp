/*
 * Holds fast_atan2 to three things: it stays close to the double-precision angle, its four-lane
 * form gives the very bits of the single form, and zeros, axes and signs come out as in the
 * library. The first two tests share the points of sweep(), stored as y before x like the
 * arguments of atan2.
 */
#include "src/dsp/angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace bw {
namespace {

// == would take 0.0 and -0.0 as equal and a NaN as unequal to itself.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Points all round the circle at radii from 1e-6 to 1e3, the axes and diagonals included.
std::vector<std::pair<float, float>> sweep() {
    std::vector<std::pair<float, float>> points;
    for (float r : {1e-6f, 0.003f, 0.5f, 1.0f, 7.0f, 1e3f})
        for (int k = 0; k < 100'000; ++k) {
            const double a = 2.0 * std::numbers::pi * k / 100'000.0;
            points.push_back({static_cast<float>(r * std::sin(a)), static_cast<float>(r * std::cos(a))});
        }
    // The fixed seed gives the same points on every run, so a failing index can be found again.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int k = 0; k < 200'000; ++k) points.push_back({u(rng), u(rng)});
    return points;
}

TEST(FastAtan2, WithinFiveTenthsOfAMicroradianOfTheExactAngle) {
    double worst = 0.0, worst_library = 0.0;
    for (const auto& [y, x] : sweep()) {
        // The angle is taken from the floats after rounding, so only the function's own error is
        // measured, not that of the points.
        const double exact = std::atan2(static_cast<double>(y), static_cast<double>(x));
        worst = std::max(worst, std::abs(fast_atan2(y, x) - exact));
        worst_library = std::max(worst_library, std::abs(std::atan2(y, x) - exact));
    }
    EXPECT_LT(worst, 5e-7);
    // The library's single-precision atan2 is within half a step of π's rounding.
    EXPECT_LT(worst_library, 2.5e-7);
}

TEST(FastAtan2, FourLanesGiveTheBitsOfOneAtATime) {
    const auto points = sweep();
    // Six radii of 100,000 points and 200,000 random ones make 800,000, a multiple of 4, so no
    // point is left over.
    for (std::size_t k = 0; k + 4 <= points.size(); k += 4) {
        const lanes::Lanes y = {points[k].first, points[k + 1].first, points[k + 2].first, points[k + 3].first};
        const lanes::Lanes x = {points[k].second, points[k + 1].second, points[k + 2].second, points[k + 3].second};
        const lanes::Lanes r = fast_atan2(y, x);
        for (int j = 0; j < 4; ++j)
            ASSERT_TRUE(same_bits(r[j], fast_atan2(points[k + j].first, points[k + j].second))) << k + j;
    }
}

TEST(FastAtan2, AxesZerosAndSignsAsTheLibrary) {
    const float inf_free[][2] = {
        {0.0f, 0.0f},  {-0.0f, 0.0f}, {0.0f, -0.0f}, {-0.0f, -0.0f}, {0.0f, 1.0f},   {-0.0f, 1.0f},
        {0.0f, -1.0f}, {-0.0f, -1.0f}, {1.0f, 0.0f}, {-1.0f, 0.0f},  {1.0f, 1.0f},   {-1.0f, -1.0f},
        {1.0f, -1.0f}, {-1.0f, 1.0f},  {3.0f, -0.0f}, {1e-30f, -1.0f}, {-1e-30f, -1.0f},
    };
    for (const auto& p : inf_free) {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        const float want = std::atan2(p[0], p[1]);
        const float got = fast_atan2(p[0], p[1]);
        EXPECT_NEAR(got, want, 3e-7f);
        // EXPECT_NEAR can't tell -0.0 from 0.0, yet y = -0.0 with x = 1 has to give -0.0.
        EXPECT_EQ(std::signbit(got), std::signbit(want));
        const lanes::Lanes four =
            fast_atan2(lanes::Lanes{p[0], p[0], p[0], p[0]}, lanes::Lanes{p[1], p[1], p[1], p[1]});
        EXPECT_TRUE(same_bits(four[2], got));
    }
}

}  // namespace
}  // namespace bw
