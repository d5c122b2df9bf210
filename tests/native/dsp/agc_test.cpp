#include "src/dsp/agc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bw {
namespace {

TEST(GainControl, GivesTheBitsOfTheSidebandChainsLoop) {
    std::vector<float> y(6'000);
    for (std::size_t k = 0; k < y.size(); ++k)
        y[k] = (k < 3'000 ? 0.02f : 0.4f) * std::sin(0.3f * static_cast<float>(k)) + (k % 700 == 0 ? 0.9f : 0.0f);
    float gain = 0.001f;
    std::vector<float> want;
    for (float v : y) {
        const float a = std::abs(v);
        gain += (a - gain) * (a > gain ? 0.05f : 0.0002f);
        gain = std::max(gain, 0.00001f);
        want.push_back(std::clamp(v * 0.3f / gain, -1.0f, 1.0f));
    }
    GainControl agc(0.05f, 0.0002f, 0.00001f, 0.3f, 0.001f);
    std::vector<float> got;
    for (std::size_t at = 0; at < y.size(); at += 341)
        agc.process(std::span(y).subspan(at, std::min<std::size_t>(341, y.size() - at)), got);
    EXPECT_EQ(got, want);
    EXPECT_EQ(agc.level(), gain);
}

TEST(GainControl, QuickUpSlowDownAndAFloor) {
    GainControl agc(0.05f, 0.0002f, 0.00001f, 0.3f, 0.001f);
    std::vector<float> out;
    // A loud burst lifts the level within a hundred samples.
    const std::vector<float> loud(100, 0.5f);
    agc.process(loud, out);
    EXPECT_GT(agc.level(), 0.49f);
    EXPECT_NEAR(out.back(), 0.3f, 0.01f);
    // A thousand quiet samples let it fall by less than a fifth.
    const std::vector<float> quiet(1'000, 0.0f);
    agc.process(quiet, out);
    EXPECT_GT(agc.level(), 0.4f);
    // Long silence ends at the floor, not at zero.
    const std::vector<float> silence(200'000, 0.0f);
    agc.process(silence, out);
    EXPECT_EQ(agc.level(), 0.00001f);
    agc.reset();
    EXPECT_EQ(agc.level(), 0.001f);
}

}  // namespace
}  // namespace bw
