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

// AX.25 sends each byte least significant bit first, as 0x7E the flag and 0x82 ('A' << 1).
TEST(BitBuffer, PacksBytesAndDropsTheTail) {
    BitBuffer b = from({0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0});
    EXPECT_EQ(b.bytes_lsb_first(), (std::vector<std::uint8_t>{0x7E, 0x82}));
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
