#include <gtest/gtest.h>

#include <string>

#include "src/ham/wspr.h"
#include "testkit/wspr_signals.h"

namespace bw {
namespace {

std::string symbols_text(const WsprSymbols& symbols) {
    std::string text;
    for (const std::uint8_t s : symbols) text += static_cast<char>('0' + s);
    return text;
}

TEST(WsprMessage, ReferenceMessagePacksAndEncodesAsPublished) {
    const auto bits = testkit::wspr_pack_message("K1ABC FN42 37");
    ASSERT_TRUE(bits);
    EXPECT_EQ(testkit::wspr_bits_text(*bits), "11110111000011000010001110001011000011010001100101");
    EXPECT_EQ(symbols_text(wspr_encode_symbols(*bits)),
              "3300200010201312221003231332202000320123220022321102332102213212220330303012102120321320033230322030"
              "20201023021112330231212221332000010320132222202332323320031222");
    EXPECT_EQ(wspr_unpack(*bits), (WsprMessage{"K1ABC", "FN42", 37}));
}

TEST(WsprMessage, SynchronisationVectorIsTheLowBitOfEverySymbol) {
    const WsprSymbols symbols = wspr_encode_symbols(WsprMessageBits{});
    for (std::size_t k = 0; k < wspr_symbols; ++k) {
        EXPECT_LE(wspr_sync[k], 1);
        EXPECT_EQ(symbols[k] & 1, wspr_sync[k]) << k;
    }
}

TEST(WsprMessage, InterleavingOrderIsAPermutation) {
    const auto& order = wspr_interleave_order();
    std::array<int, wspr_symbols> seen{};
    for (const std::uint8_t p : order) ++seen[p];
    for (const int n : seen) EXPECT_EQ(n, 1);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 128);
    EXPECT_EQ(order[2], 64);
}

}  // namespace
}  // namespace bw
