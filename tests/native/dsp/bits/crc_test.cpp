/*
 * Runs the same nine-character message through the Crc entry points and expects one check value
 * from all of them, across parameter sets that differ in width, start value, bit order and final
 * inversion. Two further tests cover a parity field that cancels to zero and a bit count that ends
 * inside a byte. The two helpers turn text into bytes and bytes into single bits, which is how the
 * bitwise input is matched to the bytewise one.
 */
#include "src/dsp/bits/crc.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace bw {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Bits in the order a byte-wise check takes them: most significant first, or least significant
// first for a reflected one.
std::vector<std::uint8_t> bits_of(std::span<const std::uint8_t> bytes, bool lsb_first) {
    std::vector<std::uint8_t> bits;
    for (std::uint8_t b : bytes) {
        // 0x31 becomes 1,0,0,0,1,1,0,0 with the least significant bit first and 0,0,1,1,0,0,0,1
        // otherwise.
        for (int k = 0; k < 8; ++k) bits.push_back((b >> (lsb_first ? k : 7 - k)) & 1);
    }
    return bits;
}

struct Case {
    const char* name;
    CrcParameters parameters;
    std::uint64_t check;  // of "123456789"
};

const Case cases[] = {
    {"CRC-32 as PNG and zip use it", {32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF}, 0xCBF43926},
    {"CRC-16 CCITT from all ones", {16, 0x1021, 0xFFFF, false, 0}, 0x29B1},
    {"CRC-16 reflected from zero", {16, 0x1021, 0, true, 0}, 0x2189},
    {"CRC-8", {8, 0x07, 0, false, 0}, 0xF4},
    {"CRC-24 with a start value", {24, 0x864CFB, 0xB704CE, false, 0}, 0x21CF02},
    {"CRC-4 reflected", {4, 0x3, 0, true, 0}, 0x7},
    {"CRC-5 narrower than a byte", {5, 0x09, 0x09, false, 0}, 0x00},
    {"CRC-64 reflected", {64, 0x42F0E1EBA9EA3693, ~0ULL, true, ~0ULL}, 0x995DC9BBDF1939FA},
};

TEST(Crc, KnownCheckValuesByBytesBitsAndPieces) {
    const auto data = as_bytes("123456789");
    for (const auto& c : cases) {
        const Crc crc(c.parameters);
        EXPECT_EQ(crc.bytes(data), c.check) << c.name;
        EXPECT_EQ(crc.bits(bits_of(data, c.parameters.reflected)), c.check) << c.name;
        // The raw register is carried from the first four bytes to the other five; finish comes
        // once, at the end, since a final inversion in between would corrupt the running value.
        EXPECT_EQ(crc.finish(crc.update(crc.update(crc.start(), data.first(4)), data.subspan(4))), c.check) << c.name;
        // Packed bits are taken most significant first, which does not match a reflected check.
        if (!c.parameters.reflected) {
            EXPECT_EQ(crc.packed_bits(data, data.size() * 8), c.check) << c.name;
        }
    }
}

TEST(Crc, ModeSParityLeavesNoRemainderOverAWholeFrame) {
    // An extended squitter as sent: 88 bits of message, then 24 bits of parity.
    const std::uint8_t frame[] = {0x8D, 0x48, 0x40, 0xD6, 0x20, 0x2C, 0xC3, 0x71, 0xC3, 0x2C, 0xE0, 0x57, 0x60, 0x98};
    const Crc crc({24, 0xFFF409, 0, false, 0});
    EXPECT_EQ(crc.bytes(frame), 0u);
    // Over the first 11 bytes alone the remainder is the parity itself, the last three bytes 57 60
    // 98.
    EXPECT_EQ(crc.packed_bits(frame, 88), 0x576098u);
    std::uint8_t damaged[14];
    std::copy(std::begin(frame), std::end(frame), damaged);
    damaged[5] ^= 0x10;
    EXPECT_NE(crc.bytes(damaged), 0u);
}

TEST(Crc, PackedBitsStopAtTheCountInsideAByte) {
    const Crc crc({14, 0x2757, 0, false, 0});
    const std::uint8_t data[] = {0xA5, 0x3C, 0xFF};
    std::vector<std::uint8_t> bits = bits_of(data, false);
    // 13 bits are the whole of 0xA5 and the top five of 0x3C, so 0xFF must not count.
    bits.resize(13);
    EXPECT_EQ(crc.packed_bits(data, 13), crc.bits(bits));
    EXPECT_EQ(crc.packed_bits(data, 0), crc.bits({}));
}

}  // namespace
}  // namespace bw
