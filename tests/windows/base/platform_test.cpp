#include <gtest/gtest.h>

#include <windows.h>

#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/unicode.h"
#include "src/base/text.h"

namespace bw {
namespace {

TEST(WindowsPlatform, Utf16ConversionAgreesWithTheSystem) {
    const std::string text = "Brindlewick\u2019s SDR \u00E9 \U0001F4FB";
    const std::u16string ours = utf8_to_utf16(text);
    wchar_t system[64]{};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), system, 64);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(system), static_cast<std::size_t>(n)), ours);
}

TEST(WindowsPlatform, ProgramFolderIsTheFolderOfTheRunningProgram) {
    wchar_t module[MAX_PATH]{};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::filesystem::path expected = std::filesystem::path(module).parent_path();
    EXPECT_EQ(program_folder(), expected);
    EXPECT_EQ(pages_folder(), expected / "Pages");
}

TEST(WindowsPlatform, WholeFileWriterReplacesAnExistingFileWithAUnicodeName) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / path_from_utf8("bw caf\u00E9 test");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / path_from_utf8("r\u00E9glages.txt");
    ASSERT_TRUE(write_file_whole(file, "one\r\n"));
    ASSERT_TRUE(write_file_whole(file, "two\r\n"));
    EXPECT_EQ(*read_file_bytes(file), "two\r\n");
    ASSERT_TRUE(save_text_file(dir / "Pages", "2025-03-07", "a"));
    EXPECT_EQ(*read_file_bytes(dir / "Pages" / "2025-03-07.txt"), "a\r\n\r\n");
    std::filesystem::remove_all(dir);
}

TEST(WindowsPlatform, WholeFileWriterRemovesAStaleTemporaryAndKeepsOneOfAnotherFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / path_from_utf8("bw stale caf\u00E9");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / path_from_utf8("r\u00E9glages.txt");
    ASSERT_TRUE(write_file_to_disk(dir / path_from_utf8("r\u00E9glages.txt.tmp9"), "left by a killed writer"));
    ASSERT_TRUE(write_file_to_disk(dir / "presets.txt.tmp9", "another file's"));
    ASSERT_TRUE(write_file_whole(file, "new\r\n"));
    EXPECT_EQ(*read_file_bytes(file), "new\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / path_from_utf8("r\u00E9glages.txt.tmp9")));
    EXPECT_TRUE(std::filesystem::exists(dir / "presets.txt.tmp9"));
    std::filesystem::remove_all(dir);
}

TEST(WindowsPlatform, LocalClockReadsTheSystemTime) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    const LocalTime t = clock().local_now();
    EXPECT_EQ(t.year, st.wYear);
    EXPECT_EQ(t.month, st.wMonth);
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
}

}  // namespace
}  // namespace bw
