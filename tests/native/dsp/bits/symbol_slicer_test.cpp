/*
 * Checks that a slicer turns soft values into symbols by comparing them with ascending thresholds,
 * one value at a time or a whole span. The edge inputs matter most: a value equal to a threshold
 * belongs to the level below it.
 */
#include "src/dsp/bits/symbol_slicer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace bw {
namespace {

// C4FM levels as dibits: +3 is 1, +1 is 0, -1 is 2, -3 is 3, the thresholds between them strict.
TEST(SymbolSlicer, ReadsFourLevelsWithStrictThresholds) {
    // Symbols are listed from the lowest level up: 0.3 lies above two thresholds and so takes
    // entry 2, which is 0. A NaN is above none of them and takes entry 0, which is 3.
    const SymbolSlicer<4> slicer({-2.0f / 3.0f, 0.0f, 2.0f / 3.0f}, {3, 2, 0, 1});
    struct Case {
        const char* name;
        float x;
        std::uint8_t symbol;
    };
    const Case cases[] = {
        {"+3", 1.0f, 1},
        {"on the upper threshold", 2.0f / 3.0f, 0},
        {"+1", 0.3f, 0},
        {"zero", 0.0f, 2},
        {"-1", -0.3f, 2},
        {"on the lower threshold", -2.0f / 3.0f, 3},
        {"-3", -1.0f, 3},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 3},
        {"infinity", std::numeric_limits<float>::infinity(), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(slicer.slice(c.x), c.symbol) << c.name;

    const std::vector<float> values = {1.0f, 0.3f, -0.3f, -1.0f};
    std::vector<std::uint8_t> out(values.size());
    slicer.process(values, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 0, 2, 3}));
}

TEST(SymbolSlicer, TwoLevelsAreABitDecision) {
    const SymbolSlicer<2> slicer({0.0f}, {0, 1});
    EXPECT_EQ(slicer.slice(0.5f), 1);
    EXPECT_EQ(slicer.slice(0.0f), 0);
    EXPECT_EQ(slicer.slice(-0.5f), 0);
}

}  // namespace
}  // namespace bw
