/*
 * Pins down the helpers that turn numbers, frequencies, times and names into text and back, and
 * the writer that appends entries to a text file. The tests mostly run a table of inputs and
 * expected results through one loop, so a new case is usually one more row. Parsers answer refused
 * text with an empty optional, which the tables write as nullopt. The tests that use the clock or
 * the disk put a fake clock or a folder of their own in place first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "src/base/files.h"
#include "src/base/text.h"
#include "testkit/fake_clock.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

// The megahertz texts that settings.txt writes and reads back.
TEST(MhzText, ShortestExactText) {
    // Zeros at the end are cut, and the point goes too when nothing follows it: 100,000,000 Hz
    // gives "100", while 1 Hz needs all six decimals. The largest row is the top of 32 bits.
    struct Case { std::uint32_t hz; const char* text; };
    const Case cases[] = {
        {100'700'000, "100.7"}, {100'000'000, "100"},          {162'550'000, "162.55"}, {1'090'000'000, "1090"},
        {144'390'000, "144.39"}, {462'562'500, "462.5625"},    {1, "0.000001"},         {0, "0"},
        {4'294'967'295u, "4294.967295"},
    };
    for (const auto& c : cases) EXPECT_EQ(mhz_text(c.hz), c.text) << c.hz;
}

TEST(ParseMhz, UnitsBlanksRoundingAndRange) {
    // The value is read as megahertz whatever letters follow, and both ends of the range, 0.1 and
    // 1750, are allowed. So "760 kHz" gives 760,000,000 Hz, and "2500 kHz" is refused because 2500
    // is over 1750, not because of its unit. "1750.0000005" is half a hertz too high and must not
    // be rounded down into the range.
    struct Case { const char* name; const char* text; std::optional<std::uint32_t> hz; };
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
        {"plus sign", "+100.7", 100'700'000},
        {"hexadecimal is not a number", "0x10", std::nullopt},
        {"nan", "nan", std::nullopt},
        {"infinity", "inf", std::nullopt},
        {"overflowing exponent", "1e999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_mhz(c.text), c.hz) << c.name;
}

TEST(ParsePlainWhole, DigitsWithAnOptionalPlusUpToTheLargest) {
    // The limit itself is accepted. The text one above the 64-bit maximum has to be caught as an
    // overflow: wrapped round it would become 0, which is within the limit.
    struct Case {
        std::string_view text;
        std::uint64_t largest;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {" 7 ", 60, 7},
        {"+0", 60, 0},
        {"60", 60, 60},
        {"61", 60, std::nullopt},
        {"-1", 60, std::nullopt},
        {"", 60, std::nullopt},
        {"+", 60, std::nullopt},
        {"5s", 60, std::nullopt},
        {"65535", 65'535, 65'535},
        {"65536", 65'535, std::nullopt},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", std::numeric_limits<std::uint64_t>::max(), std::nullopt},
        {"1", 0, std::nullopt},
        {"0", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_plain_whole(c.text, c.largest), c.value) << c.text;
}

TEST(StripUnit, LettersAndSpacesAtTheEndOnly) {
    // A tab is neither a letter nor a space here, so it stops the stripping: "5\tkHz" loses "kHz"
    // but keeps the tab. The micro sign goes, so letters outside ASCII count too.
    struct Case { const char* text; const char* stripped; };
    const Case cases[] = {
        {"162.55 MHz", "162.55"}, {"12 abc ", "12"},        {"MHz", ""},          {"5\t", "5\t"},
        {"5\tkHz", "5\t"},       {"abc 12", "abc 12"},      {"7 \u00B5", "7"},    {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_unit(c.text), c.stripped) << c.text;
}

TEST(GroupedNumberText, CommasBetweenGroupsOfThree) {
    // The smallest 64-bit value has no positive counterpart, so simply negating it before grouping
    // would overflow. 999 and -1234 guard the front: no comma may come before the first group or
    // right after the minus sign.
    struct Case { std::int64_t value; const char* text; };
    const Case cases[] = {
        {0, "0"}, {100, "100"}, {999, "999"}, {1000, "1,000"}, {1'000'000, "1,000,000"}, {-1234, "-1,234"},
        {-1000, "-1,000"}, {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(grouped_number_text(c.value), c.text) << c.value;
}

TEST(ClockTexts, TwelveHourDialAndBothDates) {
    // Hours 0 and 12 both show as 12, and only AM or PM tells them apart; 13 shows as 1. Minutes
    // keep two digits, hours don't.
    struct Case { int hour, minute; const char* time; };
    const Case cases[] = {{0, 5, "12:05 AM"}, {12, 0, "12:00 PM"}, {23, 59, "11:59 PM"}, {13, 7, "1:07 PM"}, {9, 30, "9:30 AM"}};
    for (const auto& c : cases) {
        const LocalTime t{2025, 3, 7, c.hour, c.minute, 0, 0, 5};
        EXPECT_EQ(time_stamp_text(t), std::make_pair(std::string(c.time), std::string("2025-03-07")));
        EXPECT_EQ(format_clock_time(t), std::make_pair(std::string(c.time), std::string("March 7, 2025")));
    }
    // Months count from 1, so 0 and 13 are the nearest numbers outside the year; they give an
    // empty text.
    EXPECT_EQ(month_name(0), "");
    EXPECT_EQ(month_name(13), "");
}

TEST(DecimalText, FixedDecimalsWithHalvesToTheEvenDigit) {
    // 12.25 and -1.25 are exact in binary, so they are true halves and go to the even digit 2. A
    // result that rounds to zero loses its minus sign, as -0.4 does, and NaN reads as zero.
    struct Case { double value; int decimals; const char* text; };
    const Case cases[] = {
        {0.5, 0, "0"}, {1.5, 0, "2"}, {2.5, 0, "2"}, {-2.5, 0, "-2"}, {2.6, 0, "3"}, {12.25, 1, "12.2"},
        {12.3, 1, "12.3"}, {359.7, 0, "360"}, {7, 1, "7.0"}, {-0.4, 0, "0"}, {-0.04, 1, "0.0"}, {-1.25, 1, "-1.2"},
        {std::nan(""), 1, "0.0"}, {1e20, 0, "100000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(decimal_text(c.value, c.decimals), c.text) << c.value;
}

TEST(JoinAndSplit, EmptyPiecesKept) {
    EXPECT_EQ(join_texts({}, ", "), "");
    EXPECT_EQ(join_texts({"a"}, ", "), "a");
    EXPECT_EQ(join_texts({"a", "", "b"}, ", "), "a, , b");
    using Pieces = std::vector<std::string_view>;
    // One separator more means one piece more, so a text without any is a single piece, even when
    // it is empty. The result therefore has at least one element.
    EXPECT_EQ(split_at("", ','), (Pieces{""}));
    EXPECT_EQ(split_at("a,,b", ','), (Pieces{"a", "", "b"}));
    EXPECT_EQ(split_at(",a,", ','), (Pieces{"", "a", ""}));
    EXPECT_EQ(split_at("a b", ','), (Pieces{"a b"}));
}

// Every file of the user's keeps names through this one cleaning, so what it gives must fit one
// field of a line, be readable, and come back the same when cleaned again.
TEST(CleanName, ControlCharactersBecomeSpacesAndTheEndsAreTrimmed) {
    struct Case {
        const char* name;
        // A view carries its own length; a plain C string would end the "a\0b" row at the NUL.
        std::string_view typed;
        std::string_view kept;
    };
    // Each control character gives one space and runs are not merged, so CR LF leaves two. A C1
    // control is two bytes in UTF-8 but still one space. Bad UTF-8 costs one replacement character
    // a byte: the cut-off E2 80 gives two.
    const Case cases[] = {
        {"plain", "Fire dispatch", "Fire dispatch"},
        {"ends trimmed", "  Fire \t", "Fire"},
        {"tab inside", "Fire\tPolice", "Fire Police"},
        {"line ends inside", "Fire\r\n200\tPolice", "Fire  200 Police"},
        {"a lone CR", "a\rb", "a b"},
        {"NUL inside", std::string_view("a\0b", 3), "a b"},
        {"DEL and other C0", "a\x7f\x01\x1fz", "a   z"},
        {"C1 controls", "a\xc2\x80\xc2\x85\xc2\x9fz", "a   z"},
        {"no-break space is not a control", "a\xc2\xa0z", "a\xc2\xa0z"},
        {"only controls", "\x01\x02\r\n\t", ""},
        {"only white space", " \xe2\x80\x83 ", ""},
        {"empty", "", ""},
        {"bad UTF-8 is a replacement character", "a\xffz", "a\xef\xbf\xbdz"},
        {"a cut-off sequence at the end", "ab\xe2\x80", "ab\xef\xbf\xbd\xef\xbf\xbd"},
        {"letters of other scripts stay", "\xd0\x9f\xd0\xbe\xd0\xb6\xd0\xb0\xd1\x80 #1",
         "\xd0\x9f\xd0\xbe\xd0\xb6\xd0\xb0\xd1\x80 #1"},
        {"a hash stays", "#1 repeaters", "#1 repeaters"},
    };
    for (const auto& c : cases) {
        const std::string kept = clean_name(c.typed);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(clean_name(kept), kept) << c.name;
    }
}

TEST(ClockTexts, ClockTimeAndDateOfOneMoment) {
    EXPECT_EQ(clock_texts(LocalTime{2026, 12, 18, 15, 7, 0, 0, 5}), (ClockTexts{"3:07 PM", "December 18, 2026"}));
    // Called without a moment, clock_texts() asks the clock, so the fake has to be in place before
    // the call. It starts at noon on March 7, 2025.
    testkit::ScopedFakeClock fake;
    EXPECT_EQ(clock_texts(), (ClockTexts{"12:00 PM", "March 7, 2025"}));
}

TEST(SaveTextFile, MakesTheFoldersAndAppendsEntriesWithAnEmptyLine) {
    const auto root = testkit::test_folder_path("text");
    // Entries are appended, so a file left by a run that was stopped would spoil the exact
    // comparison below.
    std::filesystem::remove_all(root);
    const auto folder = root / "Pages" / "deeper";
    ASSERT_TRUE(save_text_file(folder, "2025-03-07", "a"));
    ASSERT_TRUE(save_text_file(folder, "2025-03-07", "b"));
    // Each entry is followed by two line ends, one closing its line and one making the empty line.
    // The ".txt" is added by save_text_file.
    EXPECT_EQ(*read_file_bytes(folder / "2025-03-07.txt"), "a\r\n\r\nb\r\n\r\n");
    // A file standing where the folder should be: the error is returned and nothing is written.
    ASSERT_TRUE(write_file_whole(root / "blocked", "x"));
    EXPECT_FALSE(save_text_file(root / "blocked" / "Pages", "log", "entry"));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace bw
