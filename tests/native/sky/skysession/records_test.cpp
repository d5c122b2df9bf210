/*
 * Pins the text format that carries the best-ever figures from one session to the next, by parsing
 * lines, writing records and feeding each result to the other. Records sit in an array indexed by
 * kind, where an empty slot means there is no such record. The central rule is that whatever is
 * written reads back: values are rounded to a tenth, and texts lose whatever would end their line
 * or split their field. The tests on real files separate a missing file, which means no records,
 * from one that can't be read, which is an error.
 */
#include "src/sky/skysession/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "src/base/files.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

// Compared to the letter, since the tests check whole outputs. The reader doesn't need it, as
// other tests parse lines without it. It holds a colon and a space like a record line, but the
// words before them are no record's name, so it gives nothing.
constexpr std::string_view header_line =
    "Planes and ACARS records, kept by Brindlewick's SDR. Each line: the record, its number, what it was, and when.";

PlaneRecord record(const char* what, const char* when, double value) {
    return {what, when, value};
}

// The header with blank lines after it is what the writer gives for no records, so it has to read
// back as none.
TEST(PlaneRecords, NoFileOrNoLinesGiveNoRecords) {
    EXPECT_EQ(parse_plane_records(""), PlaneRecords{});
    EXPECT_EQ(parse_plane_records(std::string(header_line) + "\r\n\r\n"), PlaneRecords{});
    const auto folder = testkit::test_folder_path("records");
    // Makes sure that even the folder is absent. That still counts as a successful read with no
    // records.
    std::filesystem::remove_all(folder);
    const auto missing = read_plane_records(folder);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, PlaneRecords{});
}

// A line is a name, a colon and a space, a number, then up to two texts set off by a bar between
// spaces. Names must match in case, while extra spaces around the name or number do no harm.
TEST(PlaneRecords, LinesReadByTheirGrammar) {
    struct Case {
        const char* name;
        const char* line;
        RecordKind kind;
        std::optional<PlaneRecord> read;
    };
    // The number may have a sign and an exponent, so +1.5e2 is 150, but no thousands comma. One
    // too large for a double drops the line instead of becoming the largest double. Missing texts
    // are read as empty ones, and pieces past the third are ignored.
    const Case cases[] = {
        {"a whole line", "Farthest plane: 182.3 | Plane A1B2C3, 182 miles northwest | December 18, 2026, 3:07 PM",
         RecordKind::FarthestPlane, record("Plane A1B2C3, 182 miles northwest", "December 18, 2026, 3:07 PM", 182.3)},
        {"a name in lower case", "farthest plane: 10 | x | y", RecordKind::FarthestPlane, std::nullopt},
        {"spaces around the name and the number", "Farthest plane :  10 | x | y", RecordKind::FarthestPlane,
         record("x", "y", 10)},
        {"a thousands comma", "Highest plane: 35,000 | x | y", RecordKind::HighestPlane, std::nullopt},
        {"the name and a number only", "Fastest plane: 512.3", RecordKind::FastestPlane, record("", "", 512.3)},
        {"pieces past the third", "Most planes in a session: 12 | 12 planes | May 1, 2026 | extra",
         RecordKind::MostPlanes, record("12 planes", "May 1, 2026", 12)},
        {"a sign and an exponent", "Most ACARS messages in a session: +1.5e2 | many | then",
         RecordKind::MostAcarsMessages, record("many", "then", 150)},
        {"no colon and space", "Farthest plane:10 | x | y", RecordKind::FarthestPlane, std::nullopt},
        {"no number", "Farthest plane:  | x | y", RecordKind::FarthestPlane, std::nullopt},
        {"a number too large for a double", "Farthest plane: 1e999 | x | y", RecordKind::FarthestPlane, std::nullopt},
        {"an unknown name", "Slowest plane: 3 | x | y", RecordKind::FarthestPlane, std::nullopt},
    };
    for (const auto& c : cases) {
        const PlaneRecords read = parse_plane_records(std::string(header_line) + "\r\n\r\n" + c.line + "\r\n");
        // The loop after this check makes sure that the line filled no other slot. For a line that
        // gives nothing the kind hardly matters, since every slot has to be empty.
        EXPECT_EQ(read[static_cast<std::size_t>(c.kind)], c.read) << c.name;
        for (std::size_t k = 0; k < record_kinds; ++k) {
            if (k != static_cast<std::size_t>(c.kind)) {
                EXPECT_FALSE(read[k]) << c.name;
            }
        }
    }
}

TEST(PlaneRecords, ALaterLineOfTheSameNameWins) {
    // The later line replaces the whole record, texts as well as value. It would win with a
    // smaller number too if only the order counts, so slot 1, the highest plane, is checked in
    // full.
    const auto read = parse_plane_records("Highest plane: 1 | a | b\nHighest plane: 2 | c | d\n");
    EXPECT_EQ(read[1], record("c", "d", 2));
}

TEST(PlaneRecords, WritingThenReadingGivesTheRecordsToATenth) {
    PlaneRecords records;
    // Writing rounds to one decimal, 182.34 to 182.3 and 123.45 to 123.5, and a whole number gets
    // no decimal point or comma. Slot 3 stays empty and so has no line in the file.
    records[0] = record("Plane A1B2C3, 182 miles northwest, 37,000 feet", "December 18, 2026, 3:07 PM", 182.34);
    records[1] = record("United Airlines 42, 41,000 feet", "December 18, 2026, 3:09 PM", 41'000);
    records[2] = record("Plane A1B2C3, 512 miles per hour", "December 18, 2026, 3:10 PM", 123.45);
    records[4] = record("1,024 messages", "December 18, 2026", 1'024);
    const std::string text = write_plane_records(records);
    EXPECT_EQ(text, std::string(header_line) +
                        "\r\n\r\n"
                        "Farthest plane: 182.3 | Plane A1B2C3, 182 miles northwest, 37,000 feet | December 18, 2026, "
                        "3:07 PM\r\n"
                        "Highest plane: 41000 | United Airlines 42, 41,000 feet | December 18, 2026, 3:09 PM\r\n"
                        "Fastest plane: 123.5 | Plane A1B2C3, 512 miles per hour | December 18, 2026, 3:10 PM\r\n"
                        "Most ACARS messages in a session: 1024 | 1,024 messages | December 18, 2026\r\n");
    // Reading gives the rounded values, so the expected ones are changed to match. The texts must
    // come back untouched.
    PlaneRecords rounded = records;
    rounded[0]->value = 182.3;
    rounded[2]->value = 123.5;
    EXPECT_EQ(parse_plane_records(text), rounded);

    PlaneRecords small;
    // Filled in the opposite order, to show that lines follow the order of the kinds.
    small[3] = record("12 planes", "May 1, 2026", 12);
    small[0] = record("x", "y", 0.45);
    EXPECT_EQ(write_plane_records(small), std::string(header_line) +
                                              "\r\n\r\nFarthest plane: 0.5 | x | y\r\n"
                                              "Most planes in a session: 12 | 12 planes | May 1, 2026\r\n");
    EXPECT_EQ(write_plane_records(PlaneRecords{}), std::string(header_line) + "\r\n\r\n");
}

TEST(PlaneRecords, ALineBreakInANameStaysOnItsLine) {
    PlaneRecords records;
    // Left as it is, the break would start a new line that reads as a fastest plane of 9999. Each
    // CR and each LF becomes one space, so CR LF leaves two.
    records[0] = record("UAL1\nFastest plane: 9999", "today\r\nlater", 10);
    const auto read = parse_plane_records(write_plane_records(records));
    EXPECT_EQ(read[0], record("UAL1 Fastest plane: 9999", "today  later", 10));
    EXPECT_FALSE(read[2]);
}

// Every record saves, and every record that a file gives saves and reads back as it was read.
TEST(PlaneRecords, EveryRecordSavesAndReadsBackEqual) {
    // Infinity is written as this value, because the reader refuses numbers outside the range of a
    // double.
    constexpr double largest = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        PlaneRecord kept;
        PlaneRecord read;  // what the next session reads
        const char* line;  // the record's line as written
    };
    // From two to the 52nd on a double has no fraction, so rounding to a tenth must leave two to
    // the 53rd plus 2 exactly as it is. A NaN is written as 0, and -0.04 as 0 without a sign. A
    // bar between spaces would split the field, so it becomes a broken bar. "A |" needs that too,
    // because the separator's space follows it. The bars in "|A |B| C|" touch a letter on one side
    // and stay.
    const Case cases[] = {
        {"ordinary", record("Plane A1B2C3, 182 miles", "May 1, 2026", 182.3),
         record("Plane A1B2C3, 182 miles", "May 1, 2026", 182.3), "182.3 | Plane A1B2C3, 182 miles | May 1, 2026"},
        {"a whole count", record("12 planes", "May 1", 12), record("12 planes", "May 1", 12), "12 | 12 planes | May 1"},
        {"about 1.8e307", record("x", "y", 1.8e307), record("x", "y", 1.8e307), "1.8e+307 | x | y"},
        {"the largest double", record("x", "y", largest), record("x", "y", largest), "1.7976931348623157e+308 | x | y"},
        {"past two to the 52nd", record("x", "y", 0x1p53 + 2), record("x", "y", 0x1p53 + 2),
         "9007199254740994 | x | y"},
        {"infinity", record("x", "y", std::numeric_limits<double>::infinity()), record("x", "y", largest),
         "1.7976931348623157e+308 | x | y"},
        {"not a number", record("x", "y", std::nan("")), record("x", "y", 0), "0 | x | y"},
        {"a small positive value", record("x", "y", 0.04), record("x", "y", 0), "0 | x | y"},
        {"a small negative value", record("x", "y", -0.04), record("x", "y", 0), "0 | x | y"},
        {"a negative value", record("x", "y", -12.34), record("x", "y", -12.3), "-12.3 | x | y"},
        {"a bar between spaces in the what", record("A | B", "y", 1), record("A \xC2\xA6 B", "y", 1),
         "1 | A \xC2\xA6 B | y"},
        {"a what that ends in a bar", record("A |", "y", 1), record("A \xC2\xA6", "y", 1), "1 | A \xC2\xA6 | y"},
        {"a bar between spaces in the when", record("x", "May 1 | 3 PM", 1), record("x", "May 1 \xC2\xA6 3 PM", 1),
         "1 | x | May 1 \xC2\xA6 3 PM"},
        {"bars that read as they are", record("|A |B| C|", "| y |", 1), record("|A |B| C|", "| y |", 1),
         "1 | |A |B| C| | | y |"},
        {"empty texts", record("", "", 5), record("", "", 5), "5 |  | "},
        {"a line break and a tab", record("a\r\nb\tc", "d\re", 1), record("a  b\tc", "d e", 1), "1 | a  b\tc | d e"},
    };
    for (const auto& c : cases) {
        PlaneRecords records;
        records[1] = c.kept;
        const std::string text = write_plane_records(records);
        EXPECT_EQ(text, std::string(header_line) + "\r\n\r\nHighest plane: " + c.line + "\r\n") << c.name;
        const PlaneRecords read = parse_plane_records(text);
        EXPECT_EQ(read[1], c.read) << c.name;
        // A second round must change nothing, or a record would drift a little with each session.
        EXPECT_EQ(parse_plane_records(write_plane_records(read)), read) << c.name;
    }

    // Lines of a file, as hand editing may leave them: what they give, saved, reads back the same.
    struct Line {
        const char* line;
        double saved;  // the value once written
    };
    const Line lines[] = {
        {"Farthest plane: 123.45 | x | y", 123.5},
        {"Farthest plane: -0 | x | y", 0},
        {"Farthest plane: 1.7976931348623157e308 | x | y", largest},
        {"Farthest plane: 1 | A |\t | y", 1},
        {"Farthest plane: 1 | x | y |", 1},
        {"Farthest plane: 1 | x | y | z", 1},
        {"Farthest plane: 1 | a\rb | c\x01z", 1},
        {"Farthest plane: 1 |   | ", 1},
        {"Farthest plane: 1", 1},
    };
    for (const auto& l : lines) {
        const PlaneRecords read = parse_plane_records(l.line);
        // Stops the test if the line gave no record, since the slot's value is set just below and
        // needs one to be there.
        ASSERT_TRUE(read[0]) << l.line;
        // After one save only the value may differ, because reading keeps 123.45 as it stands and
        // writing rounds it to 123.5. The texts must come back just as they were first read.
        PlaneRecords expected = read;
        expected[0]->value = l.saved;
        const PlaneRecords again = parse_plane_records(write_plane_records(read));
        EXPECT_EQ(again, expected) << l.line;
        EXPECT_EQ(parse_plane_records(write_plane_records(again)), again) << l.line;
    }
}

// Gives each test a real, empty folder. It is cleared beforehand as well as afterwards, so files
// left by a run that was cut short can't change a result.
class PlaneRecordsFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Binary mode writes the bytes as given. In text mode Windows would put another CR before each
    // LF.
    void write(std::string_view bytes) {
        std::ofstream out(folder / "Plane records.txt", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::filesystem::path folder = testkit::test_folder_path("records");
};

TEST_F(PlaneRecordsFile, ALineThatIsNotUtf8IsSkippedAlone) {
    // The bytes FF and FE occur nowhere in UTF-8, while C3 A9 is a valid letter. Only the line
    // with the bad bytes may go, so the lines before and after it are both checked.
    write(std::string(header_line) +
          "\r\n\r\n"
          "Farthest plane: 182.3 | Plane A1B2C3 | December 18, 2026, 3:07 PM\r\n"
          "Highest plane: 41000 | Plane \xFF\xFE | December 18, 2026\r\n"
          "Fastest plane: 512 | Caf\xC3\xA9 Air 1 | December 19, 2026\r\n");
    const auto read = read_plane_records(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[0], record("Plane A1B2C3", "December 18, 2026, 3:07 PM", 182.3));
    EXPECT_FALSE((*read)[1]);
    EXPECT_EQ((*read)[2], record("Caf\xC3\xA9 Air 1", "December 19, 2026", 512));
}

// If this came back as no records, a save that followed would take the session's own figures for
// the first ever and lose the stored ones.
TEST_F(PlaneRecordsFile, AFileThatCantBeReadIsNotTakenForNoRecords) {
    // A folder where the file should be: there, but nothing can be read from it.
    std::filesystem::create_directories(folder / "Plane records.txt");
    const auto read = read_plane_records(folder);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "the plane records file couldn't be read");
}

}  // namespace
}  // namespace bw
