/*
 * Tests the Unicode helpers and the file helpers, above all the writer that replaces a whole file.
 * That writer fills a temporary beside the target, named with ".tmp", a process id and a number,
 * and then renames it over the target, so many tests look at what is left in the folder. Some need
 * real processes: the parent, one that has ended, and copies of this program, which the
 * environment registered at start-up turns into writers. The copies get their job through an
 * environment variable.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "testkit/temp_folder.h"
#include "testkit/writer_copy_environment.h"
#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/unicode.h"

// POSIX leaves it to the program to declare this; posix_spawn takes the child's environment as an
// explicit argument.
extern char** environ;

namespace bw {
namespace {

// A copy of this program started by a test below writes its file and ends here.
::testing::Environment* const writer_copy =
    ::testing::AddGlobalTestEnvironment(new testkit::WriterCopyEnvironment(&read_file_bytes));

// The id of a process that ran and ended; ids are not given out again until they wrap around.
std::uint32_t ended_process_id() {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // Until it is waited for, an ended child stays on as a zombie that still holds its id, and a
    // look-up of that id would still find it.
    waitpid(pid, &status, 0);
    return static_cast<std::uint32_t>(pid);
}

TEST(Unicode, TrimsEveryWhiteSpaceButNothingElse) {
    // The no-break space and the ideographic space take two and three bytes in UTF-8, so trimming
    // has to work on whole characters and not on single bytes.
    EXPECT_EQ(trim_white_space("\t\u00A0 abc \u3000\r\n"), "abc");
    EXPECT_EQ(trim_white_space("\u200Bx"), "\u200Bx");  // zero width space is not White_Space
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_end_white_space("a\u2029"), "a");
}

TEST(Unicode, AlphabeticCoversLettersOfCommonScripts) {
    // Hebrew, Chinese and Korean letters have no upper and lower case, so having a case pair can't
    // be the test for a letter.
    for (char32_t c : {U'a', U'Z', U'\u00E9', U'\u00B5', U'\u03A9', U'\u0416', U'\u05D0', U'\u4E2D', U'\uAC00'})
        EXPECT_TRUE(is_unicode_alphabetic(c)) << static_cast<unsigned>(c);
    // The multiplication sign U+00D7 stands in the middle of the Latin-1 letters, so one unbroken
    // range over them would wrongly let it in.
    for (char32_t c : {U'0', U' ', U'.', U'\t', U'\u00D7', U'\u2013', U'-'})
        EXPECT_FALSE(is_unicode_alphabetic(c)) << static_cast<unsigned>(c);
}

TEST(Unicode, SimpleCaseFoldingMatchesTheLettersOfEveryCommonScript) {
    // Simple folding gives one character for one, so the capital sharp s becomes U+00DF and not
    // "ss". The distance differs from script to script: U+00C9 moves up by 32, U+0141 by 1, U+0178
    // moves down to U+00FF, and Cherokee goes from small letters to capitals.
    struct Case {
        const char* name;
        char32_t letter, folded;
    };
    const Case cases[] = {
        {"ASCII", U'Q', U'q'},
        {"a lower-case letter is its own fold", U'q', U'q'},
        {"a digit is its own fold", U'7', U'7'},
        {"Latin-1", U'\u00C9', U'\u00E9'},
        {"the multiplication sign is no letter", U'\u00D7', U'\u00D7'},
        {"micro sign as Greek mu", U'\u00B5', U'\u03BC'},
        {"Latin Extended-A L with stroke", U'\u0141', U'\u0142'},
        {"Latin Extended-A, an odd pair", U'\u0179', U'\u017A'},
        {"long s", U'\u017F', U's'},
        {"Y with diaeresis, far from its pair", U'\u0178', U'\u00FF'},
        {"dotted capital I has no one-letter fold", U'\u0130', U'\u0130'},
        {"Latin Extended-B DZ with caron", U'\u01C4', U'\u01C6'},
        {"and its title case", U'\u01C5', U'\u01C6'},
        {"Greek capital sigma", U'\u03A3', U'\u03C3'},
        {"Greek final sigma", U'\u03C2', U'\u03C3'},
        {"Greek omega with tonos", U'\u038F', U'\u03CE'},
        {"Cyrillic De", U'\u0414', U'\u0434'},
        {"Cyrillic Io", U'\u0401', U'\u0451'},
        {"Cyrillic Supplement", U'\u0500', U'\u0501'},
        {"Armenian", U'\u0531', U'\u0561'},
        {"Latin Extended Additional", U'\u1E9E', U'\u00DF'},
        {"Vietnamese A with dot below", U'\u1EA0', U'\u1EA1'},
        {"Greek Extended with prosgegrammeni", U'\u1F88', U'\u1F80'},
        {"ohm sign", U'\u2126', U'\u03C9'},
        {"Cherokee folds to its capitals", U'\uAB70', U'\u13A0'},
        {"fullwidth", U'\uFF21', U'\uFF41'},
        {"beyond the table", U'\U00010400', U'\U00010400'},
    };
    for (const Case& c : cases) EXPECT_EQ(simple_case_fold(c.letter), c.folded) << c.name;
    // A fold folds to itself: the runs never chain.
    for (char32_t c = 0; c < 0x10000; ++c) {
        const char32_t once = simple_case_fold(c);
        // A chain would leave two forms of one letter unequal after a single fold. ASSERT stops at
        // the first bad letter, where EXPECT could report thousands.
        ASSERT_EQ(simple_case_fold(once), once) << static_cast<unsigned>(c);
    }
}

TEST(Unicode, Utf16RoundTripAndBadInput) {
    const std::string text = "Caf\u00E9 \U0001F4FB radio";
    const std::u16string wide = utf8_to_utf16(text);
    // "Café" is 4 units, the two spaces 2, the emoji 2 and "radio" 5.
    EXPECT_EQ(wide.size(), 13u);  // the emoji is a surrogate pair
    EXPECT_EQ(utf16_to_utf8(wide), text);
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), "\uFFFD");
    // A properly encoded U+FFFD is valid text, so finding one after decoding doesn't prove that
    // the input was bad.
    EXPECT_TRUE(is_valid_utf8("plain \u00E9 \uFFFD"));
    EXPECT_FALSE(is_valid_utf8("bad \xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\x80"));      // an overlong NUL
}

TEST(Unicode, BadBytesReadAsReplacementCharactersCostNothingElse) {
    EXPECT_EQ(valid_utf8("plain \u00E9"), "plain \u00E9");
    EXPECT_EQ(valid_utf8("a\xFF" "b\xC3"), "a\uFFFDb\uFFFD");
    // E2 82 begins a three-byte character that x doesn't continue. Both bytes are replaced one by
    // one, and x survives.
    EXPECT_EQ(valid_utf8("\xE2\x82" "x"), "\uFFFD\uFFFDx");
}

// Gives each test an empty folder of its own. SetUp clears it as well as TearDown, because a run
// that was killed never got to TearDown, and the tests that count entries need to start from none.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("files");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(FilesTest, WholeFileWriterReplacesAndLeavesNoTemporaryFile) {
    const auto file = dir / "settings.txt";
    ASSERT_TRUE(write_file_whole(file, "first\r\n"));
    ASSERT_TRUE(write_file_whole(file, "second\r\n"));
    EXPECT_EQ(*read_file_bytes(file), "second\r\n");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    // Counting the entries finds a leftover temporary whatever its name is.
    EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, WholeFileWriterFailsIntoMissingFolderAndKeepsNothing) {
    auto r = write_file_whole(dir / "missing" / "x.txt", "data");
    EXPECT_FALSE(r);
    // Unlike save_text_file, this writer doesn't make missing folders, and a failed write mustn't
    // leave one behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST_F(FilesTest, WholeFileWriterRemovesOnlyTheStaleTemporariesOfItsOwnFile) {
    const auto file = dir / "settings.txt";
    const std::string own = std::to_string(current_process_id());
    // The process that started this one runs as long as it does.
    const std::string running = std::to_string(::getppid());
    const std::string ended = std::to_string(ended_process_id());
    using std::chrono::minutes;
    // What makes a temporary stale: its process has ended, it bears this process's id but isn't
    // being written, or it is old. For a running process 50 minutes is still young and 120 is old,
    // since an ended writer's id may by then belong to another process. A name that doesn't fit
    // the pattern to its last character stays, and so does a folder.
    struct Entry {
        const char* name;
        std::string file;
        minutes age;  // since it was last written
        bool folder;
        bool stays;
    };
    // The id 99999999999 is more than 32 bits hold (4,294,967,295). It must neither wrap round to
    // a real id nor count as a name that doesn't fit: the file has to go.
    const Entry entries[] = {
        {"an ended process's", "settings.txt.tmp" + ended + "-0", minutes(0), false, false},
        {"a running process's", "settings.txt.tmp" + running + "-0", minutes(0), false, true},
        {"a running process's, 50 minutes old", "settings.txt.tmp" + running + "-1", minutes(50), false, true},
        {"a running process's, two hours old", "settings.txt.tmp" + running + "-2", minutes(120), false, false},
        {"this process's, not being written", "settings.txt.tmp" + own + "-999999", minutes(0), false, false},
        {"an id no process has", "settings.txt.tmp99999999999-1", minutes(0), false, false},
        {"a number no counter reaches", "settings.txt.tmp" + running + "-99999999999", minutes(0), false, false},
        {"earlier builds' name", "settings.txt.tmp3", minutes(0), false, false},
        {"earlier builds' first name", "settings.txt.tmp0", minutes(0), false, false},
        {"earlier builds' name, more digits than any counter", "settings.txt.tmp123456789012345678901234", minutes(0),
         false, false},
        {"no number", "settings.txt.tmp", minutes(0), false, true},
        {"not digits", "settings.txt.tmpx", minutes(0), false, true},
        {"more after the number", "settings.txt.tmp4.bak", minutes(0), false, true},
        {"no number after the dash", "settings.txt.tmp" + ended + "-", minutes(0), false, true},
        {"no id before the dash", "settings.txt.tmp-5", minutes(0), false, true},
        {"more after the dash's number", "settings.txt.tmp" + ended + "-3x", minutes(0), false, true},
        {"a folder", "settings.txt.tmp" + ended + "-4", minutes(120), true, true},
        {"another file's", "presets.txt.tmp" + ended + "-2", minutes(0), false, true},
        {"a longer name's", "old settings.txt.tmp2", minutes(0), false, true},
    };
    // File times have a clock of their own, and an age can only be taken off a time from that same
    // clock.
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& e : entries) {
        if (e.folder)
            std::filesystem::create_directory(dir / e.file);
        else
            std::ofstream(dir / e.file) << "left by a killed writer";
        // This has to follow the writing, which would set the time back to now. The unnamed stream
        // is closed at the end of its statement, so nothing is flushed afterwards.
        std::filesystem::last_write_time(dir / e.file, now - e.age);
    }
    ASSERT_TRUE(write_file_whole(file, "new\r\n"));
    EXPECT_EQ(*read_file_bytes(file), "new\r\n");
    for (const auto& e : entries) EXPECT_EQ(std::filesystem::exists(dir / e.file), e.stays) << e.name;
}

TEST(Files, ProcessesRunUntilTheyEnd) {
    EXPECT_TRUE(process_running(current_process_id()));
    EXPECT_TRUE(process_running(static_cast<std::uint32_t>(::getppid())));
    EXPECT_FALSE(process_running(ended_process_id()));
    EXPECT_FALSE(process_running(0)) << "this process group";
    // As a signed process id this is -1, which kill() takes to mean every process it may signal,
    // so it needs refusing before any such call.
    EXPECT_FALSE(process_running(0xFFFFFFFFu)) << "every process";
}

// Two copies of this program write one file 300 times each at once: every write succeeds, every
// read between them finds one copy's whole text, and nothing is left beside the file.
TEST_F(FilesTest, TwoProcessesWritingOneFileNeverMixOrFailTheirWrites) {
    const testkit::WriterJob job{dir, 300};
    // The copies inherit this variable, so it is set before they start. It is removed afterwards
    // so that children started by later tests don't take it for their own job.
    ASSERT_EQ(::setenv(testkit::writer_copy_variable, testkit::writer_job_text(job).c_str(), 1), 0);
    const std::vector<std::string> faults = testkit::two_writer_faults(job, testkit::running_test_filter());
    ::unsetenv(testkit::writer_copy_variable);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

// Inside a write, with its temporary on the disk, a second write of the same file runs.
std::filesystem::path outer_temporary;
// Kept outside the test because the hook is a plain function that is handed only the temporary's
// path.
bool outer_survived = false;
void write_again_inside(const std::filesystem::path& temporary) {
    // The inner write runs this hook again. By then the path is filled in, so that second call
    // returns at once; without this, or with the path stored after the inner write, the writes
    // would nest without end.
    if (!outer_temporary.empty()) return;
    outer_temporary = temporary;
    // The outer temporary bears this process's own id, so only knowing that it is still being
    // written keeps the inner write's clean-up from removing it.
    outer_survived = write_file_whole(temporary.parent_path() / "settings.txt", "inner").has_value() &&
                     std::filesystem::exists(temporary);
}

TEST_F(FilesTest, WholeFileWriterLeavesTheTemporaryOfALiveWriterOfTheSameFile) {
    files_testing::set_before_rename(&write_again_inside);
    const bool written = write_file_whole(dir / "settings.txt", "outer").has_value();
    files_testing::set_before_rename(nullptr);
    EXPECT_TRUE(written);
    EXPECT_TRUE(outer_survived);
    // The inner write ends before the outer rename, so the outer text lands last and wins.
    EXPECT_EQ(*read_file_bytes(dir / "settings.txt"), "outer");
    EXPECT_FALSE(std::filesystem::exists(outer_temporary));
}

TEST_F(FilesTest, AFailedWholeFileWriteKeepsTheOldFileAndNoTemporary) {
    // A folder where the file should be: the temporary is written, the rename over it fails.
    std::filesystem::create_directories(dir / "x.txt" / "inside");
    EXPECT_FALSE(write_file_whole(dir / "x.txt", "data"));
    EXPECT_TRUE(std::filesystem::exists(dir / "x.txt" / "inside"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    // The one entry is the folder x.txt itself; the iterator doesn't go down into it.
    EXPECT_EQ(entries, 1);
}

TEST(Files, AWriteTheDiskRefusesIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // This device opens like a file but refuses the bytes as a full disk would. The lower-level
    // writer is called directly because write_file_whole would work through a temporary in /dev.
    const auto written = write_file_to_disk("/dev/full", "bytes");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("the file couldn't be written: ")) << written.error();
}

TEST_F(FilesTest, ReaderSkipsOnlyLinesThatAreNotUtf8) {
    const auto file = dir / "radios.txt";
    ASSERT_TRUE(write_file_whole(file, "\xEF\xBB\xBFgood=1\r\nbad=\xFF\r\n\r\nlast=\u00E9"));
    auto lines = read_text_lines(file);
    ASSERT_TRUE(lines);
    // The byte order mark is taken off the first line, the line with the bad byte is dropped
    // whole, the empty line stays, and the last line counts without a line end.
    EXPECT_EQ(*lines, (std::vector<std::string>{"good=1", "", "last=\u00E9"}));
    EXPECT_FALSE(read_text_lines(dir / "none.txt"));
}

TEST_F(FilesTest, OnlyTheSystemsNotFoundLeavesANameFree) {
    std::filesystem::create_directories(dir / "folder");
    ASSERT_TRUE(write_file_whole(dir / "file.txt", "x"));
    // Following this link to itself fails with an error other than "not found", while following
    // the dangling one does end in "not found".
    std::filesystem::create_symlink("loop.txt", dir / "loop.txt");
    std::filesystem::create_symlink("nowhere.txt", dir / "dangling.txt");
    EXPECT_FALSE(path_taken(dir / "none.txt"));
    EXPECT_TRUE(path_taken(dir / "file.txt"));
    EXPECT_TRUE(path_taken(dir / "folder"));
    EXPECT_TRUE(path_taken(dir / "loop.txt")) << "its details can't be had";
    // exists() follows links and would call this name free, so the link itself has to be looked
    // at.
    EXPECT_TRUE(path_taken(dir / "dangling.txt")) << "the link itself is there";
}

TEST_F(FilesTest, RenameWithoutReplacingNeverTakesAUsedName) {
    ASSERT_TRUE(write_file_whole(dir / "old.txt", "old"));
    ASSERT_TRUE(write_file_whole(dir / "taken.txt", "keep"));
    std::filesystem::create_symlink("loop.txt", dir / "loop.txt");
    // A plain POSIX rename replaces an existing file without complaint, so refusing takes more
    // than that call.
    EXPECT_FALSE(rename_without_replacing(dir / "old.txt", dir / "taken.txt"));
    EXPECT_FALSE(rename_without_replacing(dir / "old.txt", dir / "loop.txt"));
    EXPECT_EQ(*read_file_bytes(dir / "taken.txt"), "keep");
    // A rename over a link replaces the link and not its target, so the link itself is read back.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "loop.txt"), "loop.txt");
    ASSERT_TRUE(rename_without_replacing(dir / "old.txt", dir / "free.txt"));
    EXPECT_EQ(*read_file_bytes(dir / "free.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "old.txt"));
}

TEST(Files, SplitAndJoinLines) {
    EXPECT_EQ(split_lines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // A line end closes a line and doesn't open another, so an empty text has no lines, where
    // split_at gives one empty piece. join_crlf ends the last line too, so splitting its text
    // gives the same lines back.
    EXPECT_EQ(split_lines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(split_lines("").empty());
    EXPECT_EQ(join_crlf({"x", "y"}), "x\r\ny\r\n");
}

}  // namespace
}  // namespace bw
