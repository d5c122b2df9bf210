#include "src/dsp/bit_clock.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace bw {
namespace {

TEST(BitClock, MatchesThePlainPullAndStep) {
    struct Case {
        const char* name;
        float step, pull;
    };
    const Case cases[] = {{"1,200 baud at 48,000", 0.025f, 0.3f}, {"halfway pull", 0.0108507f, 0.5f}};
    for (const Case& c : cases) {
        BitClock<float> clock(c.step, c.pull);
        float phase = 0.0f;
        for (int k = 0; k < 5'000; ++k) {
            const bool transition = (k * 7919) % 53 < 2;
            bool want = false;
            if (transition) phase += (0.5f - phase) * c.pull;
            phase += c.step;
            if (phase >= 1.0f) {
                phase -= 1.0f;
                want = true;
            }
            ASSERT_EQ(clock.advance(transition), want) << c.name << " " << k;
            ASSERT_EQ(clock.phase(), phase) << c.name << " " << k;
        }
    }
}

// Transitions every 40 samples pull the clock so that its bits fall halfway between them,
// wherever it started.
TEST(BitClock, SettlesInTheMiddleOfTheBits) {
    BitClock<double> clock(1.0 / 40.0, 0.3);
    std::array<bool, 4'000> transitions{}, due{};
    for (std::size_t k = 13; k < transitions.size(); k += 40) transitions[k] = true;
    clock.process(transitions, due);
    std::vector<std::size_t> at;
    for (std::size_t k = 3'000; k < due.size(); ++k)
        if (due[k]) at.push_back(k);
    ASSERT_EQ(at.size(), 25u);
    for (const std::size_t k : at) {
        const std::size_t into_bit = (k + 40 - 13) % 40;
        EXPECT_NEAR(static_cast<double>(into_bit), 20.0, 1.0) << k;
    }
    clock.reset();
    EXPECT_EQ(clock.phase(), 0.0);
}

}  // namespace
}  // namespace bw
