#include "src/dsp/bits/bit_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace bw {
namespace {

BitBuffer from(const std::vector<std::uint8_t>& bits) {
    BitBuffer b;
    b.process(bits);
    return b;
}

TEST(BitBuffer, ReadsFieldsEitherWayRound) {
    // 1011 0010 1
    const BitBuffer b = from({1, 0, 1, 1, 0, 0, 1, 0, 1});
    struct Case {
        const char* name;
        std::size_t first, count;
        std::uint64_t msb, lsb;
    };
    const Case cases[] = {
        {"one bit", 0, 1, 1, 1},
        {"a nibble", 0, 4, 0b1011, 0b1101},
        {"from the middle", 3, 4, 0b1001, 0b1001},
        {"past the end reads 0", 7, 4, 0b0100, 0b0010},
        {"nothing", 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b.read_msb_first(c.first, c.count), c.msb) << c.name;
        EXPECT_EQ(b.read_lsb_first(c.first, c.count), c.lsb) << c.name;
    }
    BitBuffer ones;
    for (int k = 0; k < 64; ++k) ones.push(1);
    EXPECT_EQ(ones.read_msb_first(0, 64), ~std::uint64_t{0});
    EXPECT_EQ(ones.read_lsb_first(0, 64), ~std::uint64_t{0});
}

// AX.25 sends each byte least significant bit first, as 0x7E the flag and 0x82 ('A' << 1).
TEST(BitBuffer, PacksBytesAndDropsTheTail) {
    BitBuffer b = from({0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0});
    EXPECT_EQ(b.bytes_lsb_first(), (std::vector<std::uint8_t>{0x7E, 0x82}));
    EXPECT_EQ(b.bytes_msb_first(), (std::vector<std::uint8_t>{0x7E, 0x41}));
    b.drop_last(3);
    EXPECT_EQ(b.size(), 16u);
    b.drop_last(100);
    EXPECT_TRUE(b.empty());
    b.push(7);  // any non-zero value is a 1
    EXPECT_EQ(b[0], 1);
    b.reset();
    EXPECT_TRUE(b.bytes_lsb_first().empty());
}

}  // namespace
}  // namespace bw
