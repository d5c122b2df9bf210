/*
 * Takes free text through the stages of a listening log: squeezed to one line, joined with time,
 * frequency, channel and station into an entry, appended to a file, and read back for a window.
 * The first three tests work on strings alone, while the fixture's tests go through a real folder
 * on disk. The file holds entries oldest first with a CR LF after each one. The window text turns
 * that order round and has no line end after its last line, so the same two entries are expected
 * in two different shapes.
 */
#include "testkit/temp_folder.h"
#include "src/shell/listening_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "src/base/files.h"
#include "src/base/text.h"

namespace bw {
namespace {

TEST(OneLineText, LineBreaksBecomeSpacesAndEndsAreTrimmed) {
    struct Case {
        const char* text;
        const char* line;
    };
    // Each CR and each LF becomes a space of its own, so "a\r\nb" has two spaces in the middle.
    // Breaks at either end go with the trim, and a text of nothing but breaks ends up empty.
    const Case cases[] = {
        {"plain", "plain"}, {"a\r\nb", "a  b"}, {"\nlead and trail\r", "lead and trail"}, {"  \t spaced \t ", "spaced"},
        {"\r\n\r\n", ""},   {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(one_line_text(c.text), c.line) << c.text;
}

TEST(ListeningLogEntry, PartsRepeatsAndNote) {
    struct Case {
        const char* name;
        const char* frequency;
        const char* channel;
        std::optional<std::string> station;
        const char* note;
        const char* line;
    };
    const char* t = "7:42 PM, June 3, 2025";
    // Parts are joined with commas and the note follows a colon. An empty or blank part leaves no
    // comma behind, and a part that repeats the one before it, whatever its case, is dropped:
    // "100.7 MHz" with channel "100.7 mhz" shows the frequency once.
    const Case cases[] = {
        {"all parts", "100.7 MHz", "FM broadcast", "KXYZ", "great show",
         "7:42 PM, June 3, 2025: 100.7 MHz, FM broadcast, KXYZ: great show"},
        {"frequency alone", " 123.4 MHz ", "", std::nullopt, "", "7:42 PM, June 3, 2025: 123.4 MHz"},
        {"channel equal to the frequency", "100.7 MHz", "100.7 mhz", std::nullopt, "",
         "7:42 PM, June 3, 2025: 100.7 MHz"},
        {"station equal to the channel but for case", "162.55 MHz", "Weather radio channel 3",
         "WEATHER RADIO CHANNEL 3", "", "7:42 PM, June 3, 2025: 162.55 MHz, Weather radio channel 3"},
        {"station of spaces", "100.7 MHz", "FM broadcast", "   ", "", "7:42 PM, June 3, 2025: 100.7 MHz, FM broadcast"},
        {"station trimmed", "100.7 MHz", "FM broadcast", "  KXYZ  ", "",
         "7:42 PM, June 3, 2025: 100.7 MHz, FM broadcast, KXYZ"},
        {"station name with line breaks", "100.7 MHz", "FM broadcast", "KX\r\nYZ\n", "",
         "7:42 PM, June 3, 2025: 100.7 MHz, FM broadcast, KX  YZ"},
        {"note with line breaks", "100.7 MHz", "", std::nullopt, "one\ntwo\r",
         "7:42 PM, June 3, 2025: 100.7 MHz: one two"},
        {"note of line breaks only", "100.7 MHz", "", std::nullopt, "\r\n", "7:42 PM, June 3, 2025: 100.7 MHz"},
    };
    for (const auto& c : cases) {
        const std::string line = listening_log_entry(t, c.frequency, c.channel, c.station, c.note);
        EXPECT_EQ(line, c.line) << c.name;
        // The file is split back into entries at its line ends, so a break left inside an entry
        // would turn it into two.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.name;
    }
}

TEST(ListeningLogText, NewestFirstWithoutEmptyLines) {
    struct Case {
        const char* name;
        const char* file;
        const char* shown;
    };
    // Lines are joined with CR LF whatever ended them in the file: "a\nb\n" gives "b\r\na". A line
    // of spaces or tabs counts as empty.
    const Case cases[] = {
        {"windows line ends, last line unended", "one\r\ntwo\r\nthree", "three\r\ntwo\r\none"},
        {"unix line ends", "a\nb\n", "b\r\na"},
        {"blank lines only", "\r\n\r\n\n", ""},
        {"spaces only", "   \r\n\t\r\n", ""},
        {"leading space kept, trailing dropped", "  indented  \r\nnext\r\n", "next\r\n  indented"},
        {"a line that isn't UTF-8 is left out", "good\r\nbad \xFF\r\nlast\r\n", "last\r\ngood"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(listening_log_text(c.file), c.shown) << c.name;
}

class ListeningLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = testkit::test_folder_path("life-log");
        // Lines left by a run that broke off would be added to this one's, so the folder is
        // cleared first. It isn't created here; a test that needs it makes it.
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(ListeningLogFile, AppendsLinesAndMakesTheFolder) {
    const auto path = folder_ / "deeper" / "listening log.txt";
    EXPECT_FALSE(listening_log_window_text(path));  // no file yet: the empty log

    EXPECT_EQ(save_listening_log_note(path, "9:00 AM, May 1, 2026", 100'700'000, Band::FmBroadcast, "KXYZ", ""),
              "Logged FM broadcast 100.7");
    // The unit follows the band: 760'000 Hz is written as 760 kHz, while the FM entry is in MHz.
    // The missing station leaves no gap in the entry.
    EXPECT_EQ(save_listening_log_note(path, "9:05 AM, May 1, 2026", 760'000, Band::AmBroadcast, std::nullopt,
                                      "news\r\nat nine"),
              "Logged AM broadcast 760");
    const auto bytes = read_file_bytes(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes,
              "9:00 AM, May 1, 2026: 100.7 MHz, FM broadcast, KXYZ\r\n"
              "9:05 AM, May 1, 2026: 760 kHz, AM broadcast: news  at nine\r\n");
    EXPECT_EQ(listening_log_window_text(path),
              "9:05 AM, May 1, 2026: 760 kHz, AM broadcast: news  at nine\r\n"
              "9:00 AM, May 1, 2026: 100.7 MHz, FM broadcast, KXYZ");
}

TEST_F(ListeningLogFile, AFolderThatCannotBeMadeGivesTheFailureSentence) {
    std::filesystem::create_directories(folder_);
    // The stream is a temporary, so the file is written and closed when this statement ends. With
    // a plain file under that name, no folder can be made there.
    std::ofstream(folder_ / "blocker") << "a file where the folder should be";
    const auto path = folder_ / "blocker" / "listening log.txt";
    EXPECT_FALSE(append_listening_log(path, "x"));
    EXPECT_EQ(save_listening_log_note(path, "t", 100'700'000, std::nullopt, std::nullopt, ""),
              "The listening log couldn't be saved.");
}

TEST_F(ListeningLogFile, AFileOfBlankLinesIsAnEmptyLog) {
    std::filesystem::create_directories(folder_);
    const auto path = folder_ / "listening log.txt";
    // Binary mode keeps these bytes as they are; text mode on Windows would add another CR before
    // each LF. The file exists and has bytes, yet the result is the same as for a missing file.
    std::ofstream(path, std::ios::binary) << "\r\n   \r\n";
    EXPECT_FALSE(listening_log_window_text(path));
}

}  // namespace
}  // namespace bw
