#include <gtest/gtest.h>

#include <fstream>

#include "testkit/temp_folder.h"
#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/unicode.h"

namespace bw {
namespace {

TEST(Unicode, TrimsEveryWhiteSpaceButNothingElse) {
    EXPECT_EQ(trim_white_space("\t\u00A0 abc \u3000\r\n"), "abc");
    EXPECT_EQ(trim_white_space("\u200Bx"), "\u200Bx");  // zero width space is not White_Space
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_end_white_space("a\u2029"), "a");
}

TEST(Unicode, AlphabeticCoversLettersOfCommonScripts) {
    for (char32_t c : {U'a', U'Z', U'\u00E9', U'\u00B5', U'\u03A9', U'\u0416', U'\u05D0', U'\u4E2D', U'\uAC00'})
        EXPECT_TRUE(is_unicode_alphabetic(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'0', U' ', U'.', U'\t', U'\u00D7', U'\u2013', U'-'})
        EXPECT_FALSE(is_unicode_alphabetic(c)) << static_cast<unsigned>(c);
}

TEST(Unicode, Utf16RoundTripAndBadInput) {
    const std::string text = "Caf\u00E9 \U0001F4FB radio";
    const std::u16string wide = utf8_to_utf16(text);
    EXPECT_EQ(wide.size(), 13u);  // the emoji is a surrogate pair
    EXPECT_EQ(utf16_to_utf8(wide), text);
    EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), "\uFFFD");
    EXPECT_TRUE(is_valid_utf8("plain \u00E9 \uFFFD"));
    EXPECT_FALSE(is_valid_utf8("bad \xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\x80"));      // an overlong NUL
}

TEST(Unicode, BadBytesReadAsReplacementCharactersCostNothingElse) {
    EXPECT_EQ(valid_utf8("plain \u00E9"), "plain \u00E9");
    EXPECT_EQ(valid_utf8("a\xFF" "b\xC3"), "a\uFFFDb\uFFFD");
    EXPECT_EQ(valid_utf8("\xE2\x82" "x"), "\uFFFD\uFFFDx");
}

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
    EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, WholeFileWriterFailsIntoMissingFolderAndKeepsNothing) {
    auto r = write_file_whole(dir / "missing" / "x.txt", "data");
    EXPECT_FALSE(r);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST_F(FilesTest, WholeFileWriterRemovesOnlyTheStaleTemporariesOfItsOwnFile) {
    const auto file = dir / "settings.txt";
    struct Entry {
        const char* name;
        bool folder;
        bool stays;
    };
    const Entry entries[] = {
        {"settings.txt.tmp3", false, false},
        {"settings.txt.tmp0", false, false},
        {"settings.txt.tmp123456789012345678901234", false, false},
        {"settings.txt.tmp", false, true},
        {"settings.txt.tmpx", false, true},
        {"settings.txt.tmp4.bak", false, true},
        {"settings.txt.tmp5", true, true},
        {"presets.txt.tmp2", false, true},
        {"old settings.txt.tmp2", false, true},
    };
    for (const auto& e : entries) {
        if (e.folder)
            std::filesystem::create_directory(dir / e.name);
        else
            std::ofstream(dir / e.name) << "left by a killed writer";
    }
    ASSERT_TRUE(write_file_whole(file, "new\r\n"));
    EXPECT_EQ(*read_file_bytes(file), "new\r\n");
    for (const auto& e : entries) EXPECT_EQ(std::filesystem::exists(dir / e.name), e.stays) << e.name;
}

// Inside a write, with its temporary on the disk, a second write of the same file runs.
std::filesystem::path outer_temporary;
bool outer_survived = false;
void write_again_inside(const std::filesystem::path& temporary) {
    if (!outer_temporary.empty()) return;
    outer_temporary = temporary;
    outer_survived = write_file_whole(temporary.parent_path() / "settings.txt", "inner").has_value() &&
                     std::filesystem::exists(temporary);
}

TEST_F(FilesTest, WholeFileWriterLeavesTheTemporaryOfALiveWriterOfTheSameFile) {
    files_testing::set_before_rename(&write_again_inside);
    const bool written = write_file_whole(dir / "settings.txt", "outer").has_value();
    files_testing::set_before_rename(nullptr);
    EXPECT_TRUE(written);
    EXPECT_TRUE(outer_survived);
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
    EXPECT_EQ(entries, 1);
}

TEST(Files, AWriteTheDiskRefusesIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const auto written = write_file_to_disk("/dev/full", "bytes");
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("the file couldn't be written: ")) << written.error();
}

TEST_F(FilesTest, ReaderSkipsOnlyLinesThatAreNotUtf8) {
    const auto file = dir / "radios.txt";
    ASSERT_TRUE(write_file_whole(file, "\xEF\xBB\xBFgood=1\r\nbad=\xFF\r\n\r\nlast=\u00E9"));
    auto lines = read_text_lines(file);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"good=1", "", "last=\u00E9"}));
    EXPECT_FALSE(read_text_lines(dir / "none.txt"));
}

TEST_F(FilesTest, OnlyTheSystemsNotFoundLeavesANameFree) {
    std::filesystem::create_directories(dir / "folder");
    ASSERT_TRUE(write_file_whole(dir / "file.txt", "x"));
    std::filesystem::create_symlink("loop.txt", dir / "loop.txt");
    std::filesystem::create_symlink("nowhere.txt", dir / "dangling.txt");
    EXPECT_FALSE(path_taken(dir / "none.txt"));
    EXPECT_TRUE(path_taken(dir / "file.txt"));
    EXPECT_TRUE(path_taken(dir / "folder"));
    EXPECT_TRUE(path_taken(dir / "loop.txt")) << "its details can't be had";
    EXPECT_TRUE(path_taken(dir / "dangling.txt")) << "the link itself is there";
}

TEST_F(FilesTest, RenameWithoutReplacingNeverTakesAUsedName) {
    ASSERT_TRUE(write_file_whole(dir / "old.txt", "old"));
    ASSERT_TRUE(write_file_whole(dir / "taken.txt", "keep"));
    std::filesystem::create_symlink("loop.txt", dir / "loop.txt");
    EXPECT_FALSE(rename_without_replacing(dir / "old.txt", dir / "taken.txt"));
    EXPECT_FALSE(rename_without_replacing(dir / "old.txt", dir / "loop.txt"));
    EXPECT_EQ(*read_file_bytes(dir / "taken.txt"), "keep");
    EXPECT_EQ(std::filesystem::read_symlink(dir / "loop.txt"), "loop.txt");
    ASSERT_TRUE(rename_without_replacing(dir / "old.txt", dir / "free.txt"));
    EXPECT_EQ(*read_file_bytes(dir / "free.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "old.txt"));
}

TEST(Files, SplitAndJoinLines) {
    EXPECT_EQ(split_lines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split_lines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(split_lines("").empty());
    EXPECT_EQ(join_crlf({"x", "y"}), "x\r\ny\r\n");
}

}  // namespace
}  // namespace bw
