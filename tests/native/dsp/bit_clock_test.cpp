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

TEST(BitClock, BoundaryFormsMatchThePlainPullTowardTheNearerEdge) {
    struct Case {
        const char* name;
        BitClockPull rule;
        float step, pull;
    };
    // Steps of a quarter and an eighth put the phase on exactly 0.5 often, where the rules differ.
    const Case cases[] = {{"4,800 baud at 48,000, tie ahead", BitClockPull::BoundaryTieAhead, 0.1f, 0.25f},
                          {"134.4 baud at 1,200, tie back", BitClockPull::BoundaryTieBack, 0.112f, 0.15f},
                          {"quarter steps, tie ahead", BitClockPull::BoundaryTieAhead, 0.25f, 0.5f},
                          {"quarter steps, tie back", BitClockPull::BoundaryTieBack, 0.25f, 0.5f},
                          {"eighth steps, tie back", BitClockPull::BoundaryTieBack, 0.125f, 0.25f}};
    for (const Case& c : cases) {
        BitClock<float, BitClockPull::BoundaryTieAhead> ahead(c.step, c.pull);
        BitClock<float, BitClockPull::BoundaryTieBack> back(c.step, c.pull);
        float phase = 0.0f;
        for (int k = 0; k < 5'000; ++k) {
            const bool transition = (k * 7919) % 53 < 5;
            bool want = false;
            if (transition) {
                const bool toward_zero = c.rule == BitClockPull::BoundaryTieBack ? phase <= 0.5f : phase < 0.5f;
                if (toward_zero)
                    phase -= c.pull * phase;
                else
                    phase += c.pull * (1.0f - phase);
            }
            phase += c.step;
            if (phase >= 1.0f) {
                phase -= 1.0f;
                want = true;
            }
            const bool got =
                c.rule == BitClockPull::BoundaryTieBack ? back.advance(transition) : ahead.advance(transition);
            const float got_phase = c.rule == BitClockPull::BoundaryTieBack ? back.phase() : ahead.phase();
            ASSERT_EQ(got, want) << c.name << " " << k;
            ASSERT_EQ(got_phase, phase) << c.name << " " << k;
        }
    }
}

// At exactly half a bit the two rules part: one pulls back toward the edge behind, the other on
// toward the edge ahead.
TEST(BitClock, TheTieRuleDecidesAPullFromExactlyHalfway) {
    BitClock<double, BitClockPull::BoundaryTieBack> back(0.25, 0.5);
    BitClock<double, BitClockPull::BoundaryTieAhead> ahead(0.25, 0.5);
    for (int k = 0; k < 2; ++k) {
        EXPECT_FALSE(back.advance(false));
        EXPECT_FALSE(ahead.advance(false));
    }
    ASSERT_EQ(back.phase(), 0.5);
    ASSERT_EQ(ahead.phase(), 0.5);
    EXPECT_FALSE(back.advance(true));
    EXPECT_EQ(back.phase(), 0.5);  // 0.5 pulled halfway back to 0.25, then a step
    EXPECT_TRUE(ahead.advance(true));
    EXPECT_EQ(ahead.phase(), 0.0);  // 0.5 pulled halfway on to 0.75, then a step to the bit's end
}

// Edges every 40 samples pull the boundary form so that its bits end on the edges.
TEST(BitClock, BoundaryFormSettlesOnTheEdges) {
    BitClock<double, BitClockPull::BoundaryTieAhead> clock(1.0 / 40.0, 0.25);
    clock.set_phase(0.3);
    std::array<bool, 4'000> transitions{}, due{};
    for (std::size_t k = 13; k < transitions.size(); k += 40) transitions[k] = true;
    clock.process(transitions, due);
    std::vector<std::size_t> at;
    for (std::size_t k = 3'000; k < due.size(); ++k)
        if (due[k]) at.push_back(k);
    ASSERT_EQ(at.size(), 25u);
    for (const std::size_t k : at) {
        const std::size_t into_bit = (k + 40 - 13) % 40;
        EXPECT_TRUE(into_bit <= 1 || into_bit >= 39) << k;
    }
}

}  // namespace
}  // namespace bw
