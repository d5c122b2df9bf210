/*
 * Checks the hash from three sides: the one-call sha256() against known digests, the piecewise
 * Sha256 against sha256(), and the hex text against a digest filled by hand. The piecewise test
 * takes sha256() as its reference, so its result means something only while the known digests
 * pass.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/base/sha256.h"

namespace bw {
namespace {

// The published FIPS 180-4 examples and the usual extra vectors.
TEST(Sha256, PublishedVectors) {
    struct Case { const char* name; std::string message; const char* digest; };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"four hundred and ninety-six bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a", std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(sha256_hex(sha256(c.message)), c.digest) << c.name;
}

TEST(Sha256, PiecesOfEveryLengthGiveTheWholeDigest) {
    // Lengths around the 55/56/64-byte edges of the padding, fed in uneven pieces.
    std::string message;
    for (int i = 0; i < 200; ++i) message += static_cast<char>('A' + i % 26);
    for (std::size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
        const std::string whole = message.substr(0, length);
        Sha256 hash;
        // The last substr is cut short: 57 bytes go in as eight pieces of 7 and one of 1. For
        // length 0 the loop never runs, so finish() has to work on a hash that was given nothing.
        for (std::size_t at = 0; at < whole.size(); at += 7) hash.add(std::string_view(whole).substr(at, 7));
        EXPECT_EQ(hash.finish(), sha256(whole)) << length;
    }
}

TEST(Sha256, HexIsLowerCaseTwoDigitsAByteInOrder) {
    Sha256Digest d{};
    d[0] = 0x0A;
    d[1] = 0xF0;
    d[31] = 0xFF;
    const std::string hex = sha256_hex(d);
    ASSERT_EQ(hex.size(), 64u);
    // 0x0A has to keep its leading zero, and byte 31 fills digits 62 and 63.
    EXPECT_EQ(hex.substr(0, 4), "0af0");
    EXPECT_EQ(hex.substr(62), "ff");
}

}  // namespace
}  // namespace bw
