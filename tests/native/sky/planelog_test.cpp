/*
 * Checks the lookups that turn bare codes into readable names: US aircraft addresses to N-numbers
 * and back, call signs to airlines, and ACARS labels to kinds. A few fixed pairs pin down the ends
 * of the address block, then a walk through the whole block in both directions leaves no gap
 * between the samples.
 */
#include "src/sky/planelog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/sky/places.h"

namespace bw {
namespace {

TEST(TailNumbers, AddressesOfTheUsBlock) {
    struct Case {
        std::uint32_t address;
        const char* tail;
    };
    // N1 is followed by its 600 suffixes, 24 letters and 24 * 24 pairs, so N10 comes 601 places
    // later, at 0xA0025A. N10 and N100 take 601 places too, but N1000 has room for one letter and
    // takes 25, which puts N10000 at 0xA00725.
    const Case cases[] = {
        {0xA00001, "N1"},   {0xA00002, "N1A"}, {0xA00003, "N1AA"}, {0xA0001A, "N1AZ"},   {0xA0001B, "N1B"},
        {0xA00259, "N1ZZ"}, {0xA0025A, "N10"}, {0xA0025B, "N10A"}, {0xA00725, "N10000"}, {0xADF7C7, "N99999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(n_number_from_icao(c.address), c.tail) << std::hex << c.address;
        EXPECT_EQ(icao_from_n_number(c.tail), c.address) << c.tail;
        std::string lower = c.tail;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(icao_from_n_number(" " + lower + "\t"), c.address) << c.tail << " in lower case with spaces";
    }
    // The block's two neighbours come first. 0x1A00001 would pass for N1 if the bits above the
    // lowest 24 were cut off.
    for (const std::uint32_t outside : {0xA00000u, 0xADF7C8u, 0u, 0xFFFFFFFFu, 0x1A00001u})
        EXPECT_EQ(n_number_from_icao(outside), std::nullopt) << std::hex << outside;
}

TEST(TailNumbers, EveryAddressOfTheBlockComesBack) {
    std::set<std::string> seen;
    for (std::uint32_t address = 0xA00001; address <= 0xADF7C7; ++address) {
        const auto tail = n_number_from_icao(address);
        ASSERT_TRUE(tail) << std::hex << address;
        ASSERT_LE(tail->size(), 6u) << *tail;
        ASSERT_EQ(tail->find_first_of("IO"), std::string::npos) << *tail;
        ASSERT_EQ(icao_from_n_number(*tail), address) << *tail;
        seen.insert(*tail);
    }
    // Nine first digits with 101,711 tail numbers each. A smaller set would mean that two
    // addresses share one.
    EXPECT_EQ(seen.size(), 915'399u);
}

TEST(TailNumbers, TextsThatAreNoTailNumber) {
    for (const char* text : {"N0", "N", "N1I", "N1234I", "N12345A", "N123456", "N1AAA", "N1A1", "N1O", "NI", "12345",
                             "", "  ", "N 1", "N1-A", "X12345", "N01"})
        EXPECT_EQ(icao_from_n_number(text), std::nullopt) << '"' << text << '"';
}

TEST(TailNumbers, SuffixesOfAnOffset) {
    EXPECT_EQ(n_number_suffix(0), "");
    // Each letter takes 25 places, itself and its 24 pairs: A is 1, AZ 25, B 26, and ZZ 24 * 25 =
    // 600.
    EXPECT_EQ(n_number_suffix(1), "A");
    EXPECT_EQ(n_number_suffix(2), "AA");
    EXPECT_EQ(n_number_suffix(25), "AZ");
    EXPECT_EQ(n_number_suffix(26), "B");
    EXPECT_EQ(n_number_suffix(600), "ZZ");
}

TEST(AirlineOfCallSign, AKnownCodeFollowedByADigit) {
    const testing::FixturePlaceTables tables{{{}, "UAL\tUnited Airlines\tUNITED\nQZX\tExample / Air\t\n", {}, {}}};
    struct Case {
        const char* call_sign;
        std::optional<std::string> airline;
    };
    // The code must be in capitals with a digit right behind it. The slash stays in the name here;
    // it drops out when a file name is made.
    const Case cases[] = {
        {"UAL123", "United Airlines"}, {"  UAL123 ", "United Airlines"},
        {"UAL1", "United Airlines"},   {"QZX9", "Example / Air"},
        {"ual123", std::nullopt},      {"UA1234", std::nullopt},
        {"UAL", std::nullopt},         {"UALX12", std::nullopt},
        {"QQQ123", std::nullopt},      {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(airline_name_of_call_sign(c.call_sign), c.airline) << c.call_sign;
}

TEST(AcarsLabelKinds, NamedLabelsAndTheRest) {
    struct Case {
        const char* label;
        const char* kind;
    };
    // Labels aren't trimmed, so "H1 " isn't H1. Dots count bytes: é is two bytes in UTF-8 and
    // gives two.
    const Case cases[] = {
        {"_d", "ping"},
        {"Q0", "ping"},
        {"SQ", "ground station ping"},
        {"H1", "message to or from the terminal"},
        {"44", "position report"},
        {"4J", "position and weather"},
        {"40", "free text from the ground"},
        {":;", "radio frequency change"},
        {"MA", "media advisory"},
        {"5Z", "label 5Z"},
        {"q0", "label q0"},
        {"h1", "label h1"},
        {"H", "label H"},
        {"H1 ", "label H1 "},
        {"", "label "},
        // The decoder keeps a label's characters as they came; the text shows the unprintable ones as dots.
        {"\x03\x17", "label .."},
        {"\x13" "A", "label .A"},
        {"_\x7f", "label _."},
        {"\xc3\xa9", "label .."},
    };
    for (const auto& c : cases) EXPECT_EQ(acars_label_kind(c.label), c.kind) << "[" << c.label << "]";
}

}  // namespace
}  // namespace bw
