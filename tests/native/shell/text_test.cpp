/*
 * Checks the helpers that turn hertz into megahertz text, read typed megahertz back into hertz and
 * strip a unit from the end of a text. Parsing gives no value for text that isn't a number or lies
 * outside 0.1 to 1750 MHz, while writing covers the whole 32-bit range.
 */
#include <gtest/gtest.h>

#include <optional>

#include "src/shell/main/text.h"

namespace bw {
namespace {

// The megahertz texts that settings.txt writes and reads back.
TEST(MhzText, ShortestExactText) {
    struct Case { std::uint32_t hz; const char* text; };
    // Trailing zeros and a bare point are dropped, but no hertz is lost: 1 Hz needs all six
    // decimals.
    const Case cases[] = {
        {100'700'000, "100.7"}, {100'000'000, "100"},          {162'550'000, "162.55"}, {1'090'000'000, "1090"},
        {144'390'000, "144.39"}, {462'562'500, "462.5625"},    {1, "0.000001"},         {0, "0"},
        {4'294'967'295u, "4294.967295"},
    };
    for (const auto& c : cases) EXPECT_EQ(mhz_text(c.hz), c.text) << c.hz;
}

TEST(ParseMhz, UnitsBlanksRoundingAndRange) {
    struct Case { const char* name; const char* text; std::optional<std::uint32_t> hz; };
    // The range applies after rounding to whole hertz: 1750.0000005 MHz is half a hertz too high
    // and rounds up out of range. Since the unit is ignored, "2500 kHz" means 2500 MHz and fails
    // too.
    const Case cases[] = {
        {"space and unit", "100.7 MHz", 100'700'000},
        {"blanks around a glued unit", "  100.7mhz ", 100'700'000},
        {"tab before the unit", "100.7\tMHz", 100'700'000},
        {"lowest", "0.1", 100'000},
        {"just below the lowest", "0.0999994", std::nullopt},
        {"highest", "1750", 1'750'000'000},
        {"rounds above the highest", "1750.0000005", std::nullopt},
        {"exponent", "1e2", 100'000'000},
        {"point first", ".5", 500'000},
        {"letters are dropped, not converted", "2500 kHz", std::nullopt},
        {"kHz dropped", "760 kHz", 760'000'000},
        {"empty", "", std::nullopt},
        {"unit alone", "MHz", std::nullopt},
        {"comma as the point", "100,7", std::nullopt},
        {"negative", "-5", std::nullopt},
        {"no number", "abc1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_mhz(c.text), c.hz) << c.name;
}

TEST(StripUnit, LettersAndSpacesAtTheEndOnly) {
    struct Case { const char* text; const char* stripped; };
    // A tab is neither letter nor space here, so it stays and also ends the stripping.
    const Case cases[] = {
        {"162.55 MHz", "162.55"}, {"12 abc ", "12"},        {"MHz", ""},          {"5\t", "5\t"},
        {"5\tkHz", "5\t"},       {"abc 12", "abc 12"},      {"7 \u00B5", "7"},    {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_unit(c.text), c.stripped) << c.text;
}

}  // namespace
}  // namespace bw
