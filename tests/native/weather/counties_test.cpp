/*
 * Checks the county table: reading its tab-separated lines, looking counties up by code, state or
 * position, and the contents of the built-in text. The lookups take the table text as an optional
 * last argument, so the first test runs them on a small fixture and the second on the built-in
 * table. Lines that don't parse are skipped without failing the rest.
 */
#include "src/weather/counties.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/base/files.h"

namespace bw {
namespace {

// A small table of the built-in format, with lines that must be skipped.
constexpr std::string_view fixture =
    "01001\tAutauga County\t32.5349\t-86.6427\r\n"
    "01003\tBaldwin County\t30.7272\t-87.7225\r\n"
    "bad line\r\n"
    "1005\tShort Code\t1\t2\r\n"
    "01007\tNo Number\tx\t2\r\n"
    "01009\tAbbeville\t10\t10\r\n"
    "01011\tAbbeville County\t10\t12\r\n"
    "48453\tTravis County\t30.3338\t-97.7829\textra\r\n"
    "48491\tWilliamson County\t30.6480\t-97.6010\n";

TEST(Counties, LinesLookupsAndStates) {
    const auto table = counties_table(fixture);
    // Nine lines give six counties: the line without tabs, the four-digit code and the latitude
    // "x" drop out. The Travis line stays although it has a fifth field, and the last line may end
    // in a bare line feed.
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0], (County{"01001", "Autauga County", 32.5349, -86.6427}));
    EXPECT_FALSE(parse_county_line("01001\tOnly\t1"));
    EXPECT_FALSE(parse_county_line("0100A\tA\t1\t2"));
    EXPECT_EQ(parse_county_line(" 01001 \t Spaced \t 1.5 \t -2 ")->name, "Spaced");

    EXPECT_EQ(county_by_code("48453", fixture)->name, "Travis County");
    EXPECT_FALSE(county_by_code("48455", fixture));
    // Six digits is the form of a location in an alert header; this lookup takes the five-digit
    // county code only.
    EXPECT_FALSE(county_by_code("048453", fixture));
    EXPECT_EQ(county_state("48453"), "48");
    EXPECT_EQ(state_name("72"), "Puerto Rico");
    EXPECT_EQ(state_name("48"), "Texas");
    EXPECT_FALSE(state_name("03"));
    // Fifty states, the District of Columbia and Puerto Rico.
    EXPECT_EQ(state_codes().size(), 52u);

    const auto alabama = counties_in_state("01", fixture);
    // The result is sorted by name, not in table order: Autauga comes first in the fixture but
    // third here.
    ASSERT_EQ(alabama.size(), 4u);
    EXPECT_EQ(alabama[0].name, "Abbeville");  // a shorter name before a longer one it starts
    EXPECT_EQ(alabama[1].name, "Abbeville County");
    EXPECT_EQ(alabama[2].name, "Autauga County");
    // The state must be exactly two digits; a shorter or longer text is not treated as a prefix of
    // the county code.
    EXPECT_TRUE(counties_in_state("1", fixture).empty());
    EXPECT_TRUE(counties_in_state("011", fixture).empty());

    // Exactly halfway between two centres: the earlier in the table.
    EXPECT_EQ(nearest_county(10.0, 11.0, fixture)->code, "01009");
    EXPECT_EQ(nearest_county(30.3, -97.7, fixture)->code, "48453");
    EXPECT_FALSE(nearest_county(0, 0, "no counties here"));
}

TEST(Counties, TheBuiltInTable) {
    const std::string_view text = built_in_county_text();
    const auto lines = split_lines(text);
    // The line end after the last county adds no empty line to the count.
    EXPECT_EQ(lines.size(), 3'222u);
    const auto table = counties_table();
    ASSERT_EQ(table.size(), 3'222u);  // every line reads
    std::set<std::string> states;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(table[i - 1].code, table[i].code);  // sorted and unique
        }
        EXPECT_TRUE(state_name(county_state(table[i].code))) << table[i].code;
        states.insert(std::string(county_state(table[i].code)));
        EXPECT_GE(table[i].latitude, 17.0) << table[i].code;
        EXPECT_LE(table[i].latitude, 72.0) << table[i].code;
    }
    EXPECT_EQ(states.size(), 52u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Austin, Texas lies in Travis County.
    EXPECT_EQ(nearest_county(30.2672, -97.7431)->code, "48453");
    EXPECT_EQ(county_by_code("48453")->name, "Travis County");
    EXPECT_EQ(county_by_code("72001")->name, "Adjuntas Municipio");
    EXPECT_EQ(county_by_code("22071")->name, "Orleans Parish");
    // The District of Columbia counts as a single county.
    EXPECT_EQ(counties_in_state("11").size(), 1u);
}

}  // namespace
}  // namespace bw
