/*
 * Checks the Reed-Solomon code of UAT frames from the bottom up: field arithmetic, then the pieces
 * of the decoder, then whole frames. The expected values come from the test kit's own field
 * functions and from frames given parity there, so the codec is not measured against itself.
 * Frames are built, damaged in a known number of bytes and decoded in place, and both the result
 * and the bytes left behind are checked.
 */
#include "src/planes/uat/reed_solomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "testkit/uat_signals.h"

namespace bw {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_frame(std::mt19937& rng, std::size_t payload) {
    Bytes p(payload);
    for (auto& b : p) b = static_cast<std::uint8_t>(rng());
    return testkit::uat_frame_with_parity(p);
}

// `count` distinct positions of a frame of `size`, each changed by a non-zero value.
Bytes corrupt(Bytes frame, std::size_t count, std::mt19937& rng) {
    std::vector<std::size_t> positions(frame.size());
    std::iota(positions.begin(), positions.end(), 0);
    // Shuffling the list of all positions and taking the first ones gives distinct places, so
    // exactly that many bytes are wrong. The count must not exceed the frame's size.
    std::shuffle(positions.begin(), positions.end(), rng);
    // The value is between 1 and 255. A 0 would leave the byte as it was and make the number of
    // errors smaller than asked for.
    for (std::size_t k = 0; k < count; ++k) frame[positions[k]] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    return frame;
}

TEST(UatReedSolomon, TablesOfTheField) {
    const UatRsCodec codec(uat_long_parity);
    EXPECT_EQ(codec.parity(), 14u);
    EXPECT_EQ(codec.antilog(0), 1);
    // The eighth power is the first that no longer fits in a byte: 0x100 is reduced by the field
    // polynomial 0x187 and leaves 0x87.
    EXPECT_EQ(codec.antilog(8), 0x87);
    for (unsigned i = 0; i < 255; ++i) {
        // The powers repeat after 255. Indexes up to 509 are asked for here, so the sum of two
        // logarithms can be looked up without reducing it first.
        EXPECT_EQ(codec.antilog(i + 255), codec.antilog(i));
        EXPECT_EQ(codec.log(codec.antilog(i)), i);
        EXPECT_EQ(codec.antilog(i), testkit::uat_field_power(i));
    }
    std::mt19937 rng(1);
    for (int n = 0; n < 1000; ++n) {
        const auto a = static_cast<std::uint8_t>(rng()), b = static_cast<std::uint8_t>(rng());
        ASSERT_EQ(codec.multiply(a, b), testkit::uat_field_multiply(a, b));
        // Division by 0 has no result in the field, so it is not tried.
        if (b != 0) {
            ASSERT_EQ(codec.multiply(codec.divide(a, b), b), a);
        }
    }
}

TEST(UatReedSolomon, SyndromesAndOddTerms) {
    const UatRsCodec codec(uat_basic_parity);
    std::mt19937 rng(2);
    const Bytes frame = random_frame(rng, 18);
    // A frame without errors is a multiple of the generator polynomial and therefore has 0 for all
    // twelve syndromes.
    EXPECT_EQ(rs_syndromes(codec, frame, 0, 12), Bytes(12, 0));
    Bytes damaged = frame;
    damaged[29] ^= 0x01;  // the constant term: every syndrome is 1
    EXPECT_EQ(rs_syndromes(codec, damaged, 0, 12), Bytes(12, 1));
    damaged = frame;
    damaged[28] ^= 0x01;  // x: the syndrome at α^(120 + i) is α^(120 + i)
    // The range is half open, so 3 to 6 yields the syndromes 3, 4 and 5. The undamaged part of the
    // frame contributes nothing, which leaves the value of the error alone.
    const Bytes some = rs_syndromes(codec, damaged, 3, 6);
    EXPECT_EQ(some, (Bytes{codec.antilog(123), codec.antilog(124), codec.antilog(125)}));
    EXPECT_TRUE(rs_syndromes(codec, damaged, 5, 5).empty());
    // Beyond 255 the powers wrap: α^((i + 120) mod 255).
    EXPECT_EQ(rs_syndromes(codec, Bytes{1, 0}, 134, 136), (Bytes{codec.antilog(254), 1}));

    // Each place in the half-open range keeps its coefficient if its index is odd and becomes 0 if
    // it is even. Over a field of characteristic 2 these odd terms are x times the derivative.
    // Indexes past the end count as 0, as the last of the three lines shows.
    EXPECT_EQ(rs_odd_terms(Bytes{1, 2, 3, 4, 5}, 1, 5), (Bytes{2, 0, 4, 0}));
    EXPECT_EQ(rs_odd_terms(Bytes{1, 2, 3, 4, 5}, 0, 3), (Bytes{0, 2, 0}));
    EXPECT_EQ(rs_odd_terms(Bytes{7, 9}, 1, 4), (Bytes{9, 0, 0}));
}

TEST(UatReedSolomon, CorrectsUpToHalfTheParityAndRefusesOneMore) {
    struct Case {
        const char* name;
        std::size_t payload;
        unsigned parity;
        unsigned most;
    };
    const Case cases[] = {{"long", 34, 14, 7}, {"basic", 18, 12, 6}};
    std::mt19937 rng(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UatRsCodec codec(c.parity);
        for (unsigned errors = 0; errors <= c.most + 1; ++errors) {
            for (int trial = 0; trial < 60; ++trial) {
                const Bytes frame = random_frame(rng, c.payload);
                const Bytes damaged = corrupt(frame, errors, rng);
                Bytes work = damaged;
                // The decoder corrects its argument in place, so it gets a copy and the damaged
                // frame stays for comparison.
                const RsDecoded r = uat_rs_decode(codec, work);
                if (errors <= c.most) {
                    ASSERT_TRUE(r.ok) << errors << " errors";
                    EXPECT_EQ(r.corrected, errors);
                    ASSERT_EQ(work, frame);
                } else {
                    EXPECT_FALSE(r.ok) << errors << " errors";
                    EXPECT_EQ(work, damaged);  // left as it was
                }
            }
        }
        // Every single position, the first and the last byte among them.
        const Bytes frame = random_frame(rng, c.payload);
        for (std::size_t j = 0; j < frame.size(); ++j) {
            Bytes work = frame;
            work[j] ^= 0xFF;
            const RsDecoded r = uat_rs_decode(codec, work);
            ASSERT_TRUE(r.ok) << "byte " << j;
            EXPECT_EQ(r.corrected, 1u);
            EXPECT_EQ(work, frame);
        }
        // The most errors as one run at the end, where the parity is.
        Bytes work = frame;
        // For the long frame these are bytes 41 to 47, all of them parity. Errors there must be
        // repaired and counted just like errors in the payload.
        for (std::size_t j = frame.size() - c.most; j < frame.size(); ++j) work[j] ^= 0x5A;
        EXPECT_EQ(uat_rs_decode(codec, work).corrected, c.most);
        EXPECT_EQ(work, frame);
    }
}

TEST(UatReedSolomon, CleanFramesAndOddInput) {
    const UatRsCodec codec(uat_long_parity);
    std::mt19937 rng(4);
    Bytes frame = random_frame(rng, 34);
    const Bytes kept = frame;
    const RsDecoded clean = uat_rs_decode(codec, frame);
    EXPECT_TRUE(clean.ok);
    EXPECT_EQ(clean.corrected, 0u);
    EXPECT_EQ(frame, kept);
    Bytes zeros(48, 0);
    // The code is linear, so the word of all zeros is a codeword and passes without correction.
    EXPECT_TRUE(uat_rs_decode(codec, zeros).ok);
    // Too short to hold the parity, or longer than the code: refused.
    Bytes short_one(14, 1), long_one(256, 1);
    EXPECT_FALSE(uat_rs_decode(codec, short_one).ok);
    EXPECT_FALSE(uat_rs_decode(codec, long_one).ok);
    // Random words almost never lie within 7 bytes of a codeword.
    int accepted = 0;
    for (int n = 0; n < 2000; ++n) {
        Bytes word(48);
        for (auto& b : word) b = static_cast<std::uint8_t>(rng());
        accepted += uat_rs_decode(codec, word).ok ? 1 : 0;
    }
    // The words within 7 bytes of a codeword are about one in a billion of all 48-byte words, so
    // 2,000 draws should give none.
    EXPECT_EQ(accepted, 0);
}

}  // namespace
}  // namespace bw
