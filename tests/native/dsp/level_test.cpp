#include "src/dsp/level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace bw {
namespace {

std::vector<float> noise(std::size_t n, float rms, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, rms);
    std::vector<float> x(n);
    for (auto& v : x) v = g(rng);
    return x;
}

TEST(ChainLevel, MovesAQuarterOfTheWayEachBlock) {
    ChainLevel level;
    level.update(40.0f);
    EXPECT_EQ(level.block_level, 40.0f);
    EXPECT_EQ(level.level, 10.0f);
    level.update(40.0f);
    EXPECT_EQ(level.level, 17.5f);
}

TEST(ChannelLevel, PowersAndTheirSignalToNoise) {
    const std::vector<float> i{3.0f, 0.0f, 1.0f}, q{4.0f, 1.0f};
    // Over the shorter list, divided by the first's length.
    EXPECT_EQ(mean_power(i, q), (25.0f + 1.0f) / 3.0f);
    EXPECT_EQ(mean_power({}, {}), 0.0f);
    struct Case {
        const char* name;
        float p_wide, p_chan, width;
        float want;
    };
    const Case cases[] = {
        // The channel holds 16 of the 80 kHz and all the power but the noise's share.
        {"noise alone", 1.0f, 0.2f, 16'000.0f, 0.0f},
        {"a signal 20 dB up", 1.0f, 0.99f, 16'000.0f, 10.0f * std::log10((0.99f / 16'000.0f) / (0.01f / 64'000.0f))},
        // Everything in the channel: the floor is a thousandth of the band's power.
        {"nothing outside", 1.0f, 1.0f, 16'000.0f, 10.0f * std::log10((1.0f / 16'000.0f) / (0.001f / 64'000.0f))},
        {"silence", 0.0f, 0.0f, 16'000.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(channel_level(c.p_wide, c.p_chan, c.width, 80'000.0f), c.want, 1e-4f);
    }
}

// What the wide FM chain computed inline: the whole history and block as one window list,
// the residual at each window's centre, its mean square.
TEST(NoiseLevel, EqualsTheWindowedResidualAndWaitsForItsFirstWindow) {
    const auto taps = lowpass_taps(63, 100'000.0f, 288'000.0f);
    const auto x = noise(20'000, 0.3f, 4);
    NoiseLevel level(taps, 1e-9f);
    // 52 samples are too few for a window of 63.
    EXPECT_FALSE(level.process(std::span(x).first(52)).has_value());
    std::vector<float> held(x.begin(), x.begin() + 52);
    for (std::size_t at = 52; at < x.size(); at += 8'192) {
        const std::size_t n = std::min<std::size_t>(8'192, x.size() - at);
        const auto got = level.process(std::span(x).subspan(at, n));
        std::vector<float> window = held;
        window.insert(window.end(), x.begin() + at, x.begin() + at + n);
        float sum = 0.0f;
        for (std::size_t u = 0; u + 63 <= window.size(); ++u) {
            float predicted = 0.0f;
            for (std::size_t k = 0; k < 63; ++k) predicted += window[u + k] * taps[k];
            const float r = window[u + 31] - predicted;
            sum += r * r;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, std::max(sum / static_cast<float>(window.size() - 62), 1e-9f));
        held.assign(window.end() - 62, window.end());
    }
    // A silent block reads the floor.
    level.reset();
    const std::vector<float> silence(1'000, 0.0f);
    EXPECT_EQ(level.process(silence), 1e-9f);
}

}  // namespace
}  // namespace bw
