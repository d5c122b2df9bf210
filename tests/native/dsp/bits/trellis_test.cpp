#include "src/dsp/bits/trellis.h"

#include <gtest/gtest.h>

#include <random>

namespace bw {
namespace {

// The rate 1/2 code of the P25 data blocks: four-bit code symbols for dibit inputs.
constexpr TrellisTable<4> half_rate = {{{2, 12, 1, 15}, {14, 0, 13, 3}, {9, 7, 10, 4}, {5, 11, 6, 8}}};

// The coder the decoder undoes: the code symbols of `inputs` (each below States) from state 0.
template <std::size_t States>
void trellis_encode(const TrellisTable<States>& code, std::span<const std::uint8_t> inputs,
                    std::span<std::uint8_t> symbols) {
    std::size_t state = 0;
    for (std::size_t i = 0; i < inputs.size() && i < symbols.size(); ++i) {
        const std::size_t d = inputs[i] % States;
        symbols[i] = code[state][d];
        state = d;
    }
}

TEST(Trellis, EncodesFromStateZeroByTheTable) {
    const std::uint8_t inputs[] = {0, 3, 1, 1, 2, 0};
    std::uint8_t symbols[6] = {};
    trellis_encode(half_rate, inputs, symbols);
    // 0→0: 2; 0→3: 15; 3→1: 11; 1→1: 0; 1→2: 13; 2→0: 9.
    const std::uint8_t expected[] = {2, 15, 11, 0, 13, 9};
    EXPECT_TRUE(std::equal(std::begin(symbols), std::end(symbols), std::begin(expected)));
}

TEST(Trellis, DecodesCleanAndScatteredErrorsBack) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 200; ++trial) {
        std::array<std::uint8_t, 49> inputs{};
        for (std::size_t i = 0; i < 48; ++i) inputs[i] = static_cast<std::uint8_t>(rng() % 4);
        inputs[48] = 0;  // the flush
        std::array<std::uint8_t, 49> symbols{};
        trellis_encode(half_rate, inputs, symbols);
        unsigned errors = 99;
        EXPECT_EQ(trellis_decode(half_rate, std::span<const std::uint8_t, 49>(symbols), &errors), inputs);
        EXPECT_EQ(errors, 0u);
        // One wrong bit in every seventh symbol is well inside what the code corrects.
        for (std::size_t i = trial % 7; i < 49; i += 7) symbols[i] ^= static_cast<std::uint8_t>(1u << (rng() % 4));
        EXPECT_EQ(trellis_decode(half_rate, std::span<const std::uint8_t, 49>(symbols), &errors), inputs);
        EXPECT_EQ(errors, (49u - trial % 7 + 6) / 7);
    }
}

TEST(Trellis, TiesGoToTheLowerState) {
    // 0000 is one bit from both 2 (input 0) and 1 (input 2) of state 0's row; 0011 likewise.
    for (std::uint8_t received : {std::uint8_t{0}, std::uint8_t{3}}) {
        const std::array<std::uint8_t, 1> symbols = {received};
        unsigned errors = 0;
        EXPECT_EQ(trellis_decode(half_rate, std::span<const std::uint8_t, 1>(symbols), &errors)[0], 0u);
        EXPECT_EQ(errors, 1u);
    }
}

}  // namespace
}  // namespace bw
