/*
 * Checks that StereoMatrix forms sum plus and minus a scaled difference, with the gain creeping
 * towards its target sample by sample. The gain persists between process calls until reset, so a
 * ramp can run across blocks.
 */
#include "src/dsp/stereo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bw {
namespace {

TEST(StereoMatrix, SumAndDifferenceWithTheGainRampedSampleBySample) {
    std::vector<float> sum(3'000), difference(3'100);
    for (std::size_t k = 0; k < sum.size(); ++k) sum[k] = std::sin(0.01f * static_cast<float>(k));
    for (std::size_t k = 0; k < difference.size(); ++k) difference[k] = 0.5f * std::cos(0.03f * static_cast<float>(k));
    StereoMatrix matrix(0.0010416667f);
    std::vector<float> left, right;
    float g = 0.0f;
    std::vector<float> want_l, want_r;
    for (std::size_t k = 0; k < sum.size(); ++k) {
        // The gain moves before it is used, so even the first sample carries one step of the
        // difference.
        g = move_toward(g, 1.0f, 0.0010416667f);
        want_l.push_back(sum[k] + difference[k] * g);
        want_r.push_back(sum[k] - difference[k] * g);
    }
    // The difference is 100 samples longer than the sum; that tail stays unused.
    for (std::size_t at = 0; at < sum.size(); at += 1'000)
        matrix.process(std::span(sum).subspan(at, 1'000), std::span(difference).subspan(at, 1'000), 1.0f, left, right);
    EXPECT_EQ(left, want_l);
    EXPECT_EQ(right, want_r);
    EXPECT_EQ(matrix.gain(), 1.0f);
}

TEST(StereoMatrix, NineHundredAndSixtyStepsFromMonoToStereoAndBack) {
    float g = 0.0f;
    int steps = 0;
    // The step is about 1 / 960. The cap ends the loop should the gain not land exactly on 1.
    while (g != 1.0f && steps < 2'000) {
        g = move_toward(g, 1.0f, 0.0010416667f);
        ++steps;
    }
    EXPECT_EQ(steps, 960);
    while (g != 0.0f && steps < 4'000) {
        g = move_toward(g, 0.0f, 0.0010416667f);
        ++steps;
    }
    // The count runs on from the way up, so 1,920 means another 960 steps down.
    EXPECT_EQ(steps, 1'920);
    StereoMatrix matrix(0.0010416667f);
    std::vector<float> l, r;
    const std::vector<float> s(10, 0.5f), d(10, 0.25f);
    matrix.process(s, d, 0.0f, l, r);
    EXPECT_EQ(l, r);  // mono: the difference is not heard
    matrix.reset();
    EXPECT_EQ(matrix.gain(), 0.0f);
}

}  // namespace
}  // namespace bw
