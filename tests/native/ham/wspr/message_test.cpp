/*
 * Checks the WSPR message layer in both directions: packed text becomes 50 bits and then 162
 * channel symbols, and the unpacker turns the bits back into call, grid and power, or refuses
 * them. The packing side comes from the test kit, so round trips set the unpacker against separate
 * code. Where the packer would refuse the input, the tests build the call number and the
 * locator-power number by hand and join them into bits. The last tests cover how a received spot
 * is put into words.
 */
#include "src/ham/wspr/message.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "src/ham/wspr/decode.h"
#include "testkit/wspr_signals.h"

namespace bw {
namespace {

// Each symbol is a tone number from 0 to 3, so one digit holds it and the text lines up with a
// printed symbol table.
std::string symbols_text(const WsprSymbols& symbols) {
    std::string text;
    for (const std::uint8_t s : symbols) text += static_cast<char>('0' + s);
    return text;
}

TEST(WsprMessage, ReferenceMessagePacksAndEncodesAsPublished) {
    const auto bits = testkit::wspr_pack_message("K1ABC FN42 37");
    ASSERT_TRUE(bits);
    // The first 28 bits are the call number; the other 22 are the locator number times 128, plus
    // the power, plus 64. Here the last seven bits, 1100101, are 101, which is 37 + 64.
    EXPECT_EQ(testkit::wspr_bits_text(*bits), "11110111000011000010001110001011000011010001100101");
    EXPECT_EQ(symbols_text(wspr_encode_symbols(*bits)),
              "3300200010201312221003231332202000320123220022321102332102213212220330303012102120321320033230322030"
              "20201023021112330231212221332000010320132222202332323320031222");
    EXPECT_EQ(wspr_unpack(*bits), (WsprMessage{"K1ABC", "FN42", 37}));
}

// A symbol is twice a code bit plus a synchronisation bit. The low bit therefore doesn't depend on
// the message, and the receiver can search for it before decoding anything.
TEST(WsprMessage, SynchronisationVectorIsTheLowBitOfEverySymbol) {
    const WsprSymbols symbols = wspr_encode_symbols(WsprMessageBits{});
    for (std::size_t k = 0; k < wspr_symbols; ++k) {
        EXPECT_LE(wspr_sync[k], 1);
        EXPECT_EQ(symbols[k] & 1, wspr_sync[k]) << k;
    }
}

TEST(WsprMessage, InterleavingOrderIsAPermutation) {
    const auto& order = wspr_interleave_order();
    // There are as many slots as entries, so a count of one in each slot proves that no position
    // is missing or repeated. The three fixed values below pin the order itself, the bit-reversed
    // index: 1 becomes 128 and 2 becomes 64.
    std::array<int, wspr_symbols> seen{};
    for (const std::uint8_t p : order) ++seen[p];
    for (const int n : seen) EXPECT_EQ(n, 1);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 128);
    EXPECT_EQ(order[2], 64);
}

// The call number of six character codes, as the unpacker takes them apart.
std::uint32_t call_number(int c1, int c2, int c3, int c4, int c5, int c6) {
    // A mixed-radix number: codes 0 to 9 are digits, 10 to 35 letters and 36 a blank. The third
    // place holds a digit, hence the factor 10; the last three hold a letter or blank, so 10 is
    // subtracted to give 0 to 26. " A1A  " gives 13,061 after three places and 257,080,391 in
    // full.
    return static_cast<std::uint32_t>(((((c1 * 36 + c2) * 10 + c3) * 27 + (c4 - 10)) * 27 + (c5 - 10)) * 27 +
                                      (c6 - 10));
}

TEST(WsprMessage, CallAndLocatorLimits) {
    const WsprMessage k1abc{"K1ABC", "FN42", 37};
    const auto reference = *testkit::wspr_pack_message("K1ABC FN42 37");
    std::uint32_t reference_m = 0;
    // Bits 28 to 49, most significant first, rebuild the locator-power number of FN42 at 37 dBm,
    // so that the call cases below vary the call alone.
    for (std::size_t i = 28; i < 50; ++i) reference_m = (reference_m << 1) | reference[i];
    EXPECT_EQ(wspr_unpack(reference), k1abc);

    // Both numbers are tried at their edges. Call numbers end below 37 * 36 * 10 * 27 * 27 * 27 =
    // 262,177,560, though 28 bits can hold more. Locators run from 0 to 32,399, so 4,147,199 is
    // the last locator with power 127 - 64 = 63, and 4,147,200 begins locator 32,400, which
    // doesn't exist.
    const struct {
        std::uint32_t n, m;
        std::optional<WsprMessage> out;
    } cases[] = {
        {262'177'560, reference_m, std::nullopt},  // N too large: refused before any character
        {0xFFFFFFF, reference_m, std::nullopt},
        // N = 262,177,559: c1 blank, c2 "Z", c3 9, c4-c6 blanks: "Z9" is too short.
        {262'177'559, reference_m, std::nullopt},
        {call_number(36, 36, 0, 36, 36, 36), reference_m, std::nullopt},  // " 0": too short once trimmed
        {call_number(36, 10, 1, 36, 10, 10), reference_m, std::nullopt},  // "A1 AA": a blank inside
        {call_number(36, 10, 1, 10, 36, 36), reference_m, (WsprMessage{"A1A", "FN42", 37})},
        {call_number(36, 10, 1, 36, 36, 36), reference_m, std::nullopt},  // "A1"
        {call_number(10, 10, 1, 10, 10, 10), reference_m, (WsprMessage{"AA1AAA", "FN42", 37})},
        {call_number(0, 0, 0, 10, 10, 10), reference_m, (WsprMessage{"000AAA", "FN42", 37})},
        {call_number(36, 10, 1, 10, 36, 36), 32'399 * 128 + 124, (WsprMessage{"A1A", "AR09", 60})},
        {call_number(36, 10, 1, 10, 36, 36), 4'147'199, std::nullopt},  // the locator passes, 63 dBm does not
        {call_number(36, 10, 1, 10, 36, 36), 4'147'200, std::nullopt},
        {call_number(36, 10, 1, 10, 36, 36), 0x3FFFFF, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = wspr_unpack(testkit::wspr_bits(c.n, c.m));
        EXPECT_EQ(got, c.out) << c.n << " " << c.m;
    }
    EXPECT_FALSE(wspr_unpack(std::span(reference).first(49))) << "fewer than 50 bits";
}

TEST(WsprMessage, PowersAndGrids) {
    const std::uint32_t n = *testkit::wspr_pack_call("K1ABC");
    const struct {
        int power;
        bool accepted;
    } powers[] = {{0, true},  {1, false}, {2, false},  {3, true},   {4, false},  {7, true},    {10, true},
                  {37, true}, {60, true}, {61, false}, {63, false}, {-1, false}, {-64, false}, {63 + 1, false}};
    for (const auto& p : powers) {
        // Adding 64 keeps the power field from going negative: -64 is stored as 0. A power of 64
        // gives 128, which carries into the locator, so the unpacker sees locator 32,001 with
        // power -64 and refuses it.
        const auto m = static_cast<std::uint32_t>(32'000 * 128 + p.power + 64);
        const auto got = wspr_unpack(testkit::wspr_bits(n, m));
        EXPECT_EQ(got.has_value(), p.accepted) << p.power;
        if (got) {
            EXPECT_EQ(got->power, p.power);
        }
    }
    // RA90 and AR09 are the ends of the locator numbering, 0 and 32,399, because longitude is
    // counted down from the east and latitude up from the south.
    for (const char* grid : {"AA00", "RR99", "FN42", "JO62", "QF56", "AR09", "RA90"}) {
        const auto bits = testkit::wspr_pack("K1ABC", grid, 30);
        ASSERT_TRUE(bits) << grid;
        EXPECT_EQ(wspr_unpack(*bits)->grid, grid);
    }
    // The packer refuses what no standard message holds.
    EXPECT_FALSE(testkit::wspr_pack("K1ABC", "SA00", 30));
    // Standard powers end in 0, 3 or 7, so 31 is refused. The two calls after it fail on form: one
    // has no digit, the other a digit where only letters or blanks may follow.
    EXPECT_FALSE(testkit::wspr_pack("K1ABC", "FN42", 31));
    EXPECT_FALSE(testkit::wspr_pack("KABCD", "FN42", 30));
    EXPECT_FALSE(testkit::wspr_pack("K1AB1", "FN42", 30));
    // The digit must fall in the third place, so "G4X" is packed with a blank in front and its
    // call comes back trimmed. "2E0ABC" fills all six places and may begin with a digit.
    EXPECT_EQ(wspr_unpack(*testkit::wspr_pack("G4X", "IO91", 20))->call, "G4X");
    EXPECT_EQ(wspr_unpack(*testkit::wspr_pack("2E0ABC", "IO91", 20))->call, "2E0ABC");
}

TEST(WsprMessage, CharacterCodes) {
    // The last code of each run and the first of the next. From 36 upwards everything reads as a
    // blank, so an out-of-range code can't index past the alphabet.
    const std::uint8_t codes[] = {0, 9, 10, 35, 36, 37, 255};
    EXPECT_EQ(wspr_char(codes), "09AZ   ");
    EXPECT_EQ(wspr_char({}), "");
}

// The words give nominal powers: 27 dBm is about 501.2 milliwatts but reads as 500. Anything under
// a milliwatt is held at 1, watts take over at 30 dBm, and a power too large for a signed 64-bit
// count stops at its maximum.
TEST(WsprTexts, EveryStandardPowerInWords) {
    const struct {
        int dbm;
        const char* text;
    } cases[] = {{0, "1 milliwatt"},     {3, "2 milliwatts"},
                 {7, "5 milliwatts"},    {10, "10 milliwatts"},
                 {13, "20 milliwatts"},  {17, "50 milliwatts"},
                 {20, "100 milliwatts"}, {23, "200 milliwatts"},
                 {27, "500 milliwatts"}, {30, "1 watt"},
                 {33, "2 watts"},        {37, "5 watts"},
                 {40, "10 watts"},       {43, "20 watts"},
                 {47, "50 watts"},       {50, "100 watts"},
                 {53, "200 watts"},      {57, "500 watts"},
                 {60, "1,000 watts"},    {-30, "1 milliwatt"},
                 {70, "10,000 watts"},   {2'000'000'000, "9,223,372,036,854,775,807 watts"}};
    for (const auto& c : cases) EXPECT_EQ(wspr_power_text(c.dbm), c.text) << c.dbm;
}

TEST(WsprTexts, BeaconText) {
    const HomeLocation home{42.5, -71.0};  // the centre of FN42
    // The last two numbers of a spot are power and signal. Distance and direction appear only with
    // a home and a valid four-character grid; S is past the last field letter, R. With no distance
    // the bearing falls to north, and a signal of zero is spoken as plus.
    const struct {
        WsprSpot spot;
        std::optional<HomeLocation> home;
        const char* text;
    } cases[] = {
        {{"K1ABC", "FN42", 1'500.0, 0.0, 37, -21}, std::nullopt, "K1ABC, grid FN42, 5 watts, signal minus 21"},
        {{"K1ABC", "FN42", 1'500.0, 0.0, 37, -1}, home, "K1ABC, grid FN42, 5 watts, 0 miles north, signal minus 1"},
        {{"W9XYZ", "EN52", 1'500.0, 0.0, 30, 0}, home, "W9XYZ, grid EN52, 1 watt, 915 miles west, signal plus 0"},
        {{"G4ABC", "IO91", 1'500.0, 0.0, 23, 4},
         home,
         "G4ABC, grid IO91, 200 milliwatts, 3,227 miles northeast, signal plus 4"},
        {{"X1AB", "SA00", 1'500.0, 0.0, 0, -30}, home, "X1AB, grid SA00, 1 milliwatt, signal minus 30"},
        {{"X1AB", "FNA2", 1'500.0, 0.0, 0, -30}, home, "X1AB, grid FNA2, 1 milliwatt, signal minus 30"},
        {{"X1AB", "FN4", 1'500.0, 0.0, 0, -30}, home, "X1AB, grid FN4, 1 milliwatt, signal minus 30"},
    };
    for (const auto& c : cases) EXPECT_EQ(wspr_spot_text(c.spot, c.home), c.text);
}

}  // namespace
}  // namespace bw
