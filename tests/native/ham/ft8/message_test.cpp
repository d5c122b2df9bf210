/*
 * Turns 77-bit FT8 payloads into messages, and messages into display text and spoken words, and
 * compares each stage with what is expected. Payloads come from the testkit's packers or, for
 * numbers the packers never make, from raw bit fields. One large table sends its payloads through
 * unpacking, text and words in one pass; smaller tests take single steps, with call numbers,
 * grids, home places and hand-built reports. A last test sends random payloads down the same path.
 */
#include "src/ham/ft8/message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>

#include "testkit/ft8_signals.h"

namespace bw {
namespace {

using testkit::ft8_put_bits;

// Bits first to first + width - 1 of a payload. The value is 128 bits wide because free text takes
// 71 bits and one case fills 74, more than a 64-bit integer holds.
struct Field {
    unsigned first, width;
    unsigned __int128 value;
};

// A payload of raw fields, for what the packers never make.
Ft8Payload fields(std::initializer_list<Field> list) {
    // Bits that no field names stay 0, and the results depend on it: an empty list is i3 0 with
    // subtype 0, which is free text.
    Ft8Payload p{};
    for (const auto& f : list) ft8_put_bits(p, f.first, f.width, f.value);
    return p;
}

Ft8Payload message(const char* text) {
    const auto p = testkit::ft8_pack_message(text);
    EXPECT_TRUE(p) << text;
    return p.value_or(Ft8Payload{});
}

Ft8Payload standard(const char* first, const char* second, const char* third) {
    const auto p = testkit::ft8_pack_standard(first, second, third);
    EXPECT_TRUE(p) << first << " " << second << " " << third;
    return p.value_or(Ft8Payload{});
}

// The call number sits at bits 12 to 69, the order flag at 70, nrpt at 71 and 72 and the CQ flag
// at 73. As the cases show, flip puts the spelt call first, nrpt 0 to 3 gives nothing, RRR, RR73
// and 73, and cq puts CQ in place of the other call. That other call otherwise reads <...>, so the
// 0x5A5 never shows. value() throws if the packer refuses the call.
Ft8Payload nonstandard(const char* call, bool flip, unsigned nrpt, bool cq) {
    return testkit::ft8_pack_nonstandard(call, 0x5A5, flip, nrpt, cq).value();
}

// A standard message (i3 = 1) from raw call numbers and grid field.
Ft8Payload calls(std::uint32_t n1, std::uint32_t n2, std::uint32_t g, bool r = false, unsigned i3 = 1) {
    // Bits 28 and 57, the suffix flags, stay 0. A grid number is (first letter * 18 + second
    // letter) * 100 + digits with A as 0, so FN42 is (5 * 18 + 13) * 100 + 42 = 10,342. Then
    // 32,401 to 32,404 are nothing, RRR, RR73 and 73, and higher numbers are reports offset by
    // 32,435: 32,405 is -30 and 32,767 is +332.
    return fields({{0, 28, n1}, {29, 28, n2}, {58, 1, r}, {59, 15, g}, {74, 3, i3}});
}

// The two call numbers must be defined before the table of cases: file-scope objects in one source
// file are initialised in the order of their definitions, and the table reads these while it is
// built.
const std::uint32_t k1abc = testkit::ft8_pack_call("K1ABC").value();
const std::uint32_t w9xyz = testkit::ft8_pack_call("W9XYZ").value();

// Whole-number power, because the limits must be exact to the last unit: 42^13 - 1 is the largest
// free text and 42^13 is already none, and a double can't hold an odd number of that size. In base
// 42, 13 * 42^11 sets only the second of 13 characters, to C, and the spaces around it are
// trimmed.
unsigned __int128 power(unsigned base, unsigned exponent) {
    unsigned __int128 p = 1;
    while (exponent-- > 0) p *= base;
    return p;
}

const Ft8Message other = Ft8Other{};

struct Case {
    const char* name;
    Ft8Payload payload;
    Ft8Message message;
    const char* text;
    const char* words;  // without the user's place
};

// Call numbers by range: 1 is QRZ, 2 is CQ, and 3 to 1,002 are CQ 000 to CQ 999. From 1,003 come
// four base-27 characters with a space as 0, so 1,004 is CQ A and 1,003 + 27^4 - 1 = 532,443 is CQ
// ZZZZ. Numbers from 532,444 to 2,063,591 are no call. The next 2^22, up to 6,257,895, are hashes
// shown as <...>, and ordinary calls follow.
const Case cases[] = {
    // Calls and the tokens in the first field.
    {"CQ with a grid", message("CQ K1ABC FN42"), Ft8Standard{"CQ", "K1ABC", "FN42"}, "CQ K1ABC FN42",
     "K1ABC calls CQ, grid FN42"},
    {"CQ alone", message("CQ K1ABC"), Ft8Standard{"CQ", "K1ABC", ""}, "CQ K1ABC", "K1ABC calls CQ"},
    {"DE", standard("DE", "K1ABC", ""), Ft8Standard{"DE", "K1ABC", ""}, "DE K1ABC", "K1ABC to DE"},
    {"QRZ", standard("QRZ", "K1ABC", "FN42"), Ft8Standard{"QRZ", "K1ABC", "FN42"}, "QRZ K1ABC FN42",
     "K1ABC to QRZ: grid FN42"},
    {"CQ 000", calls(3, k1abc, 10'342), Ft8Standard{"CQ 000", "K1ABC", "FN42"}, "CQ 000 K1ABC FN42",
     "K1ABC calls CQ 000, grid FN42"},
    {"CQ 999", calls(1'002, k1abc, 32'401), Ft8Standard{"CQ 999", "K1ABC", ""}, "CQ 999 K1ABC", "K1ABC calls CQ 999"},
    {"CQ with letters", message("CQ DX K1ABC FN42"), Ft8Standard{"CQ DX", "K1ABC", "FN42"}, "CQ DX K1ABC FN42",
     "K1ABC calls CQ DX, grid FN42"},
    {"CQ with the last letters", calls(532'443, k1abc, 32'401), Ft8Standard{"CQ ZZZZ", "K1ABC", ""}, "CQ ZZZZ K1ABC",
     "K1ABC calls CQ ZZZZ"},
    {"CQ with one letter", calls(1'003 + 1, k1abc, 32'401), Ft8Standard{"CQ A", "K1ABC", ""}, "CQ A K1ABC",
     "K1ABC calls CQ A"},
    {"a call beginning with CQ is called, not calling", standard("CQ7ABC", "K1ABC", "-05"),
     Ft8Standard{"CQ7ABC", "K1ABC", "-05"}, "CQ7ABC K1ABC -05", "K1ABC to CQ7ABC: signal report minus 5"},
    {"first number that is no call", calls(532'444, k1abc, 32'401), other, "(a contest or data message)",
     "(a contest or data message)"},
    {"last number that is no call", calls(k1abc, 2'063'591, 32'401), other, "(a contest or data message)",
     "(a contest or data message)"},
    {"first hashed call", calls(2'063'592, k1abc, 32'403), Ft8Standard{"<...>", "K1ABC", "RR73"}, "<...> K1ABC RR73",
     "K1ABC to <...>: roger, 73 (all done, best wishes)"},
    {"last hashed call", calls(k1abc, 6'257'895, 32'402), Ft8Standard{"K1ABC", "<...>", "RRR"}, "K1ABC <...> RRR",
     "<...> to K1ABC: roger"},
    {"3DA0 is sent short", standard("3DA0XYZ", "K1ABC", "-10"), Ft8Standard{"3DA0XYZ", "K1ABC", "-10"},
     "3DA0XYZ K1ABC -10", "K1ABC to 3DA0XYZ: signal report minus 10"},
    {"3X is sent as Q", standard("CQ", "3XY1AB", "IJ40"), Ft8Standard{"CQ", "3XY1AB", "IJ40"}, "CQ 3XY1AB IJ40",
     "3XY1AB calls CQ, grid IJ40"},
    {"/R on the first call", message("K1ABC/R W9XYZ RR73"), Ft8Standard{"K1ABC/R", "W9XYZ", "RR73"},
     "K1ABC/R W9XYZ RR73", "W9XYZ to K1ABC/R: roger, 73 (all done, best wishes)"},
    {"/P on the second call", message("CQ W9XYZ/P EN37"), Ft8Standard{"CQ", "W9XYZ/P", "EN37"}, "CQ W9XYZ/P EN37",
     "W9XYZ/P calls CQ, grid EN37"},
    {"no suffix on a token", fields({{0, 28, 2}, {28, 1, 1}, {29, 28, k1abc}, {59, 15, 32'401}, {74, 3, 1}}),
     Ft8Standard{"CQ", "K1ABC", ""}, "CQ K1ABC", "K1ABC calls CQ"},
    {"no suffix on a hash", fields({{0, 28, 3'000'000}, {28, 1, 1}, {29, 28, k1abc}, {59, 15, 32'401}, {74, 3, 2}}),
     Ft8Standard{"<...>", "K1ABC", ""}, "<...> K1ABC", "K1ABC to <...>"},
    {"a call of two characters", standard("K1", "W9XYZ", ""), other, "(a contest or data message)",
     "(a contest or data message)"},
    {"a call of three characters", standard("K1A", "W9XYZ", ""), Ft8Standard{"K1A", "W9XYZ", ""}, "K1A W9XYZ",
     "W9XYZ to K1A"},
    // The grid or report field.
    {"the last grid number reads AA00", calls(w9xyz, k1abc, 32'400), Ft8Standard{"W9XYZ", "K1ABC", "AA00"},
     "W9XYZ K1ABC AA00", "K1ABC to W9XYZ: grid AA00"},
    {"R and a grid", message("K1ABC W9XYZ R EN37"), Ft8Standard{"K1ABC", "W9XYZ", "R EN37"}, "K1ABC W9XYZ R EN37",
     "W9XYZ to K1ABC: roger, grid EN37"},
    {"nothing", calls(w9xyz, k1abc, 32'401), Ft8Standard{"W9XYZ", "K1ABC", ""}, "W9XYZ K1ABC", "K1ABC to W9XYZ"},
    {"RRR", calls(w9xyz, k1abc, 32'402), Ft8Standard{"W9XYZ", "K1ABC", "RRR"}, "W9XYZ K1ABC RRR", "K1ABC to W9XYZ: roger"},
    {"RR73", calls(w9xyz, k1abc, 32'403), Ft8Standard{"W9XYZ", "K1ABC", "RR73"}, "W9XYZ K1ABC RR73",
     "K1ABC to W9XYZ: roger, 73 (all done, best wishes)"},
    {"73", calls(w9xyz, k1abc, 32'404), Ft8Standard{"W9XYZ", "K1ABC", "73"}, "W9XYZ K1ABC 73",
     "K1ABC to W9XYZ: 73 (best wishes)"},
    {"the R flag does nothing to 73", calls(w9xyz, k1abc, 32'404, true), Ft8Standard{"W9XYZ", "K1ABC", "73"},
     "W9XYZ K1ABC 73", "K1ABC to W9XYZ: 73 (best wishes)"},
    {"report +00", calls(w9xyz, k1abc, 32'435), Ft8Standard{"W9XYZ", "K1ABC", "+00"}, "W9XYZ K1ABC +00",
     "K1ABC to W9XYZ: signal report plus 0"},
    {"report -05", message("W9XYZ K1ABC -05"), Ft8Standard{"W9XYZ", "K1ABC", "-05"}, "W9XYZ K1ABC -05",
     "K1ABC to W9XYZ: signal report minus 5"},
    {"report R+12", message("W9XYZ K1ABC R+12"), Ft8Standard{"W9XYZ", "K1ABC", "R+12"}, "W9XYZ K1ABC R+12",
     "K1ABC to W9XYZ: roger, signal report plus 12"},
    {"lowest report", calls(w9xyz, k1abc, 32'405), Ft8Standard{"W9XYZ", "K1ABC", "-30"}, "W9XYZ K1ABC -30",
     "K1ABC to W9XYZ: signal report minus 30"},
    {"highest report", calls(w9xyz, k1abc, 32'767, true), Ft8Standard{"W9XYZ", "K1ABC", "R+332"}, "W9XYZ K1ABC R+332",
     "K1ABC to W9XYZ: roger, signal report plus 332"},
    // Free text.
    {"free text", message("TNX BOB 73 GL"), Ft8FreeText{"TNX BOB 73 GL"}, "TNX BOB 73 GL", "Free text: TNX BOB 73 GL"},
    {"free text trimmed", fields({{0, 71, 13 * power(42, 11)}}), Ft8FreeText{"C"}, "C", "Free text: C"},
    {"free text of 13 spaces", fields({}), Ft8FreeText{""}, "", "Free text: "},
    {"the largest free text", fields({{0, 71, power(42, 13) - 1}}), Ft8FreeText{"?????????????"}, "?????????????",
     "Free text: ?????????????"},
    {"free text past the character set", fields({{0, 71, power(42, 13)}}), other, "(a contest or data message)",
     "(a contest or data message)"},
    {"the largest 71-bit number", fields({{0, 71, power(2, 71) - 1}}), other, "(a contest or data message)",
     "(a contest or data message)"},
    {"i3 0 with a subtype", fields({{71, 3, 5}}), other, "(a contest or data message)", "(a contest or data message)"},
    // One non-standard call.
    {"non-standard call first", nonstandard("PJ4/K1ABC", true, 2, false), Ft8Standard{"PJ4/K1ABC", "<...>", "RR73"},
     "PJ4/K1ABC <...> RR73", "<...> to PJ4/K1ABC: roger, 73 (all done, best wishes)"},
    {"non-standard call second", nonstandard("PJ4/K1ABC", false, 1, false), Ft8Standard{"<...>", "PJ4/K1ABC", "RRR"},
     "<...> PJ4/K1ABC RRR", "PJ4/K1ABC to <...>: roger"},
    {"non-standard call with nothing", nonstandard("YW18FIFA", false, 0, false), Ft8Standard{"<...>", "YW18FIFA", ""},
     "<...> YW18FIFA", "YW18FIFA to <...>"},
    {"non-standard call with 73", nonstandard("YW18FIFA", true, 3, false), Ft8Standard{"YW18FIFA", "<...>", "73"},
     "YW18FIFA <...> 73", "<...> to YW18FIFA: 73 (best wishes)"},
    {"non-standard call calls CQ", nonstandard("YW18FIFA", false, 0, true), Ft8Standard{"CQ", "YW18FIFA", ""},
     "CQ YW18FIFA", "YW18FIFA calls CQ"},
    {"a non-standard call of spaces calling CQ", fields({{73, 1, 1}, {74, 3, 4}}), other,
     "(a contest or data message)", "(a contest or data message)"},
    {"a non-standard call of two characters", nonstandard("AB", true, 0, false), other, "(a contest or data message)",
     "(a contest or data message)"},
    {"a non-standard call of three characters", nonstandard("A/B", true, 0, false), Ft8Standard{"A/B", "<...>", ""},
     "A/B <...>", "<...> to A/B"},
    {"call number past the character set", fields({{12, 58, power(38, 11)}, {74, 3, 4}}), other,
     "(a contest or data message)", "(a contest or data message)"},
    {"the largest 58-bit call number", fields({{12, 58, power(2, 58) - 1}, {71, 2, 3}, {74, 3, 4}}), other,
     "(a contest or data message)", "(a contest or data message)"},
    // The kinds that are not unpacked.
    {"i3 3", fields({{0, 28, k1abc}, {74, 3, 3}}), other, "(a contest or data message)", "(a contest or data message)"},
    {"i3 5", fields({{74, 3, 5}}), other, "(a contest or data message)", "(a contest or data message)"},
    {"i3 6", fields({{74, 3, 6}}), other, "(a contest or data message)", "(a contest or data message)"},
    {"i3 7", fields({{0, 74, power(2, 74) - 1}, {74, 3, 7}}), other, "(a contest or data message)",
     "(a contest or data message)"},
};

TEST(Ft8Message, PayloadsToMessagesTextsAndPlainWords) {
    for (const auto& c : cases) {
        // Text and words are made from this unpacked message, not from the expected one, so a
        // single wrong unpack can fail all three comparisons.
        const Ft8Message m = ft8_unpack_message(c.payload);
        EXPECT_EQ(m, c.message) << c.name;
        EXPECT_EQ(ft8_message_text(m), c.text) << c.name;
        EXPECT_EQ(ft8_plain_words(m, std::nullopt), c.words) << c.name;
    }
}

TEST(Ft8Message, EverySubtypeOfFreeTextButZeroIsOther) {
    // The 71 text bits stay the same and would be valid free text under subtype 0, so only the
    // three bits at 71 can turn the result into other.
    for (unsigned subtype = 1; subtype < 8; ++subtype) {
        EXPECT_EQ(ft8_unpack_message(fields({{0, 71, 12'345}, {71, 3, subtype}})), other) << subtype;
    }
}

TEST(Ft8Message, CallsWithTheirSuffixes) {
    // The arguments are the number, the suffix flag and i3. The flag says whether there is a
    // suffix and i3 picks it: 1 for /R, 2 for /P. Tokens such as QRZ ignore the flag.
    EXPECT_EQ(ft8_unpack_call(k1abc, true, 1), "K1ABC/R");
    EXPECT_EQ(ft8_unpack_call(k1abc, true, 2), "K1ABC/P");
    EXPECT_EQ(ft8_unpack_call(k1abc, false, 2), "K1ABC");
    EXPECT_EQ(ft8_unpack_call(1, true, 1), "QRZ");
    EXPECT_EQ(ft8_unpack_call(500, true, 2), "CQ 497");
    EXPECT_EQ(ft8_unpack_call(6'257'896, false, 1), std::nullopt);  // six spaces
    // The six places of a call have 37 * 36 * 10 * 27 * 27 * 27 = 262,177,560 combinations, which
    // exactly fill the numbers from 6,257,896 to 2^28 - 1. The highest number therefore has the
    // last character in every place.
    EXPECT_EQ(ft8_unpack_call((1u << 28) - 1, false, 1), "ZZ9ZZZ");
    EXPECT_EQ(ft8_unpack_call(0xFFFF'FFFFu, false, 1), std::nullopt);  // past the 28 bits
}

TEST(Ft8Message, GridOfAMessage) {
    struct GridCase {
        const char* third;
        std::optional<std::string> grid;
    };
    // RR73 has the shape of a grid but means roger and 73, so it must give none. SA00 fails
    // because grid letters end at R, and the lone R with a space has nothing behind its prefix.
    const GridCase grid_cases[] = {
        {"FN42", "FN42"}, {"R FN42", "FN42"}, {"R+05", std::nullopt}, {"RR73", std::nullopt}, {"RRR", std::nullopt},
        {"73", std::nullopt}, {"", std::nullopt}, {"-05", std::nullopt}, {"SA00", std::nullopt}, {"R ", std::nullopt},
    };
    for (const auto& c : grid_cases) EXPECT_EQ(ft8_message_grid(Ft8Standard{"CQ", "K1ABC", c.third}), c.grid) << c.third;
    EXPECT_EQ(ft8_message_grid(Ft8FreeText{"FN42"}), std::nullopt);
    EXPECT_EQ(ft8_message_grid(other), std::nullopt);
}

TEST(Ft8Message, GridSquareCentres) {
    struct GridCase {
        const char* grid;
        std::optional<LatLon> centre;
    };
    // A square is 2 degrees of longitude by 1 of latitude, and the centre adds half of each. FN42
    // gives -180 + 5 * 20 + 4 * 2 + 1 = -71 and -90 + 13 * 10 + 2 + 0.5 = 42.5. Letters after the
    // fourth character change nothing, while lower case in the first two is refused.
    const GridCase grid_cases[] = {
        {"FN42", LatLon{42.5, -71.0}}, {"AA00", LatLon{-89.5, -179.0}}, {"RR99", LatLon{89.5, 179.0}},
        {"FN42hd", LatLon{42.5, -71.0}}, {"fn42", std::nullopt},         {"SA00", std::nullopt},
        {"AS00", std::nullopt},          {"FN4", std::nullopt},           {"FNX2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : grid_cases) EXPECT_EQ(grid_to_lat_lon(c.grid), c.centre) << c.grid;
}

TEST(Ft8Message, PlainWordsWithTheUsersPlace) {
    const HomeLocation boston{42.36, -71.06};
    const HomeLocation denver{39.74, -104.99};
    // The antipode of FN42's centre: half the Earth away, not "nan miles".
    const HomeLocation far_side{-42.5, 109.0};
    struct PlaceCase {
        const char* message;
        HomeLocation home;
        const char* words;
    };
    // At the antipode rounding can push the argument of an arc function just past 1, which gives
    // nan. All directions are equally short from there, so west only pins down what the formula
    // yields. Messages without a grid read the same as with no home.
    const PlaceCase place_cases[] = {
        {"CQ K1ABC FN42", boston, "K1ABC calls CQ, grid FN42, 10 miles north"},
        {"CQ K1ABC FN42", denver, "K1ABC calls CQ, grid FN42, 1,768 miles east"},
        {"W9XYZ K1ABC R FN42", denver, "K1ABC to W9XYZ: roger, grid FN42, 1,768 miles east"},
        {"CQ DX K1ABC FN42", far_side, "K1ABC calls CQ DX, grid FN42, 12,437 miles west"},
        {"W9XYZ K1ABC -05", denver, "K1ABC to W9XYZ: signal report minus 5"},
        {"TNX BOB 73 GL", denver, "Free text: TNX BOB 73 GL"},
    };
    for (const auto& c : place_cases) {
        EXPECT_EQ(ft8_plain_words(ft8_unpack_message(message(c.message)), c.home), c.words) << c.message;
    }
}

TEST(Ft8Message, ReportsThatDoNotReadAsNumbersStandAsTheyAre) {
    struct ReplyCase {
        const char* third;
        const char* words;
    };
    // The third part is set by hand here, without a payload. -2147483648 is the lowest signed
    // 32-bit integer and its size doesn't fit the same type, so speaking it without the minus
    // needs a wider one. +2147483648 is one past the highest and stays as written.
    const ReplyCase reply_cases[] = {
        {"-00", "K1ABC to W9XYZ: signal report plus 0"},
        {"R-07", "K1ABC to W9XYZ: roger, signal report minus 7"},
        {"R", "K1ABC to W9XYZ: R"},
        {"+", "K1ABC to W9XYZ: +"},
        {"R-", "K1ABC to W9XYZ: R-"},
        {"+-5", "K1ABC to W9XYZ: +-5"},
        {"5X", "K1ABC to W9XYZ: 5X"},
        {"-2147483648", "K1ABC to W9XYZ: signal report minus 2147483648"},
        {"+2147483648", "K1ABC to W9XYZ: +2147483648"},
    };
    for (const auto& c : reply_cases) {
        EXPECT_EQ(ft8_plain_words(Ft8Standard{"W9XYZ", "K1ABC", c.third}, std::nullopt), c.words) << c.third;
    }
}

TEST(Ft8Message, RandomPayloadsUnpackWithoutHarm) {
    std::mt19937_64 random(2024);
    const HomeLocation home{-33.87, 151.21};
    std::size_t standard_count = 0;
    for (int i = 0; i < 100'000; ++i) {
        Ft8Payload p{};
        const std::uint64_t a = random(), b = random();
        for (int k = 0; k < 8; ++k) p[k] = static_cast<std::uint8_t>(a >> (8 * k));
        p[8] = static_cast<std::uint8_t>(b);
        // The 77 bits end five bits into the tenth byte; its low three bits belong to no field and
        // are kept 0.
        p[9] = static_cast<std::uint8_t>(b >> 8) & 0xF8;
        const Ft8Message m = ft8_unpack_message(p);
        const std::string text = ft8_message_text(m);
        const std::string words = ft8_plain_words(m, home);
        if (std::holds_alternative<Ft8Standard>(m)) {
            ++standard_count;
            EXPECT_FALSE(text.empty());
            // Calls are in capitals, so a lower-case nan would have to come from a distance that
            // couldn't be worked out.
            EXPECT_EQ(words.find("nan"), std::string::npos) << words;
        }
        if (std::holds_alternative<Ft8FreeText>(m)) {
            EXPECT_LE(text.size(), 13u);
        }
    }
    // i3 1 and 2 make up a quarter of random payloads, about 25,000 before bad call numbers are
    // taken off, so this floor shows that the checks for standard messages really ran.
    EXPECT_GT(standard_count, 10'000u);
}

}  // namespace
}  // namespace bw
