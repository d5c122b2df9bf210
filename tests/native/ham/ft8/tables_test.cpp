/*
 * Holds the FT8 constant tables against their own structure, against each other and against the
 * text files in data/ft8. The two parity tables must describe the same 522 links between 83 checks
 * and 174 bits, listed once by check and once by bit. Codewords that the testkit makes from
 * payloads must then pass every one of those checks.
 */
#include "src/ham/ft8/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "testkit/ft8_signals.h"

namespace bw {
namespace {

TEST(Ft8Tables, CostasAndGrayArePermutationsOfTheEightTones) {
    std::set<unsigned> costas(ft8_costas.begin(), ft8_costas.end());
    // Seven different values with none above 7, so the pattern uses seven of the eight tones once
    // each.
    EXPECT_EQ(costas.size(), 7u);
    EXPECT_LE(*costas.rbegin(), 7u);
    std::set<unsigned> gray(ft8_gray.begin(), ft8_gray.end());
    EXPECT_EQ(gray.size(), 8u);
    EXPECT_EQ(*gray.rbegin(), 7u);
    // Neighbouring values differ in one bit.
    for (unsigned v = 0; v < 8; ++v) {
        for (unsigned w = 0; w < 8; ++w) {
            // Values sent as adjacent tones must differ in one bit only, so that taking a tone for
            // its neighbour costs a single bit.
            if (ft8_gray[v] + 1 == ft8_gray[w]) {
                EXPECT_EQ(std::popcount(v ^ w), 1) << v << " " << w;
            }
        }
    }
}

TEST(Ft8Tables, TheParityCheckMatrixHasItsPublishedShape) {
    std::size_t entries = 0, sixes = 0, sevens = 0;
    std::vector<int> per_bit(174, 0);
    for (const auto& check : ft8_ldpc_checks) {
        std::set<unsigned> bits;
        for (std::size_t j = 0; j < 7; ++j) {
            // Bits are numbered from 1, which leaves 0 free to mark the empty seventh place of a
            // six-bit check.
            if (check[j] == 0) {
                EXPECT_EQ(j, 6u) << "only the seventh entry may be empty";
                continue;
            }
            // This has to stop the test, because the entry indexes per_bit two lines on.
            ASSERT_LE(check[j], 174);
            bits.insert(check[j]);
            ++per_bit[check[j] - 1];
            ++entries;
        }
        EXPECT_EQ(bits.size(), check[6] == 0 ? 6u : 7u) << "a bit twice in one check";
        (check[6] == 0 ? sixes : sevens) += 1;
    }
    // 59 * 6 + 24 * 7 = 522, and 174 bits in three checks each give 522 as well.
    EXPECT_EQ(entries, 522u);
    EXPECT_EQ(sixes, 59u);
    EXPECT_EQ(sevens, 24u);
    for (std::size_t n = 0; n < 174; ++n) EXPECT_EQ(per_bit[n], 3) << "bit " << n + 1;
}

TEST(Ft8Tables, TheTwoFormsAreEachOthersTranspose) {
    std::set<std::pair<unsigned, unsigned>> by_check, by_bit;
    for (unsigned m = 0; m < 83; ++m) {
        for (unsigned bit : ft8_ldpc_checks[m]) {
            if (bit != 0) by_check.insert({m + 1, bit});
        }
    }
    for (unsigned n = 0; n < 174; ++n) {
        for (unsigned check : ft8_ldpc_bits[n]) by_bit.insert({check, n + 1});
    }
    // Equal sets alone wouldn't show that each bit has three different checks; 174 * 3 distinct
    // pairs do.
    EXPECT_EQ(by_bit.size(), 522u);
    EXPECT_EQ(by_check, by_bit);
}

TEST(Ft8Tables, EveryCodewordOfTheGeneratorSatisfiesEveryCheck) {
    for (const auto& row : ft8_ldpc_generator) {
        ASSERT_EQ(row.size(), 91u);
        EXPECT_EQ(row.find_first_not_of("01"), std::string_view::npos);
    }
    // Each payload bit alone, then random payloads.
    std::vector<Ft8Payload> payloads;
    for (unsigned bit = 0; bit < 77; ++bit) {
        Ft8Payload p{};
        testkit::ft8_put_bits(p, bit, 1, 1);
        payloads.push_back(p);
    }
    std::mt19937 random(77);
    for (int i = 0; i < 200; ++i) {
        Ft8Payload p{};
        for (auto& b : p) b = static_cast<std::uint8_t>(random());
        // Clears the three bits that follow the 77 of the payload.
        p[9] &= 0xF8;
        payloads.push_back(p);
    }
    for (const auto& p : payloads) {
        const auto c = testkit::ft8_codeword(p);
        for (unsigned m = 0; m < 83; ++m) {
            unsigned parity = 0;
            for (unsigned bit : ft8_ldpc_checks[m]) {
                if (bit != 0) parity ^= c[bit - 1];
            }
            ASSERT_EQ(parity, 0u) << "check " << m + 1 << " of " << testkit::ft8_bits_text(p);
        }
    }
}

TEST(Ft8Tables, TheBuiltTablesHoldTheDataFilesNumbers) {
    auto rows = [](const char* name) {
        std::ifstream in(std::string(BW_SOURCE_DIR) + "/data/ft8/" + name);
        std::vector<std::vector<unsigned>> out;
        for (std::string line; std::getline(in, line);) {
            std::istringstream numbers(line);
            out.emplace_back();
            for (unsigned v; numbers >> v;) out.back().push_back(v);
        }
        return out;
    };
    const auto costas = rows("costas.txt");
    ASSERT_EQ(costas.size(), 1u);
    // The four-iterator form of std::equal compares lengths too, so a line with too few or too
    // many numbers fails.
    EXPECT_TRUE(std::equal(costas[0].begin(), costas[0].end(), ft8_costas.begin(), ft8_costas.end()));
    const auto checks = rows("ldpc_checks.txt");
    ASSERT_EQ(checks.size(), 83u);
    for (std::size_t m = 0; m < 83; ++m) {
        EXPECT_TRUE(std::equal(checks[m].begin(), checks[m].end(), ft8_ldpc_checks[m].begin(), ft8_ldpc_checks[m].end()));
    }
    std::ifstream generator(std::string(BW_SOURCE_DIR) + "/data/ft8/ldpc_generator.txt");
    std::size_t row = 0;
    for (std::string line; std::getline(generator, line); ++row) {
        // Stops at an extra line before it indexes past the table; the count after the loop
        // catches a short or unopened file.
        ASSERT_LT(row, 83u);
        EXPECT_EQ(line, ft8_ldpc_generator[row]);
    }
    EXPECT_EQ(row, 83u);
}

}  // namespace
}  // namespace bw
