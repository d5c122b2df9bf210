/*
 * Checks the helpers for text, files, processes and the clock against Windows itself, either by
 * asking the system the same thing or by looking at real files in the temporary folder. Some tests
 * need other processes: a small helper program that sleeps and ends, and copies of this test
 * program. An environment registered before the tests run turns such a copy into a writer when it
 * finds its job in an environment variable. Tests that use a folder empty it first and remove it
 * at the end, so a run that broke off doesn't disturb the next.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/unicode.h"
#include "src/base/text.h"
#include "testkit/writer_copy_environment.h"

namespace bw {
namespace {

// A read that lets another process rename over the file meanwhile. A plain one can't be opened
// in the moment of a rename, and while it is open the rename waits.
Result<std::string> read_letting_it_be_replaced(const std::filesystem::path& file) {
    // Sharing for deletion is what permits a rename over the file while this handle is open. The
    // handle then still reads the old file to its end, so a reader gets one whole text.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failure("can't open, error " + std::to_string(GetLastError()));
    std::string bytes;
    char buffer[16 * 1024];
    // At the end of the file ReadFile succeeds with zero bytes, so the loop needs the count as
    // well as the result.
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

// A copy of this program started by a test below writes its file and ends here.
::testing::Environment* const writer_copy =
    ::testing::AddGlobalTestEnvironment(new testkit::WriterCopyEnvironment(&read_letting_it_be_replaced));

// Holds two open handles, for the process and its thread, and doesn't close them itself. Copies
// share the same handles, so they are to be closed once.
struct Child {
    PROCESS_INFORMATION info{};
    bool started = false;
};

// bw_exit_with, sleeping so many milliseconds before it ends.
Child start_child(const wchar_t* sleep_ms) {
    const std::filesystem::path program = running_program_path().parent_path() / "bw_exit_with.exe";
    // The child is given no environment of its own and so inherits this process's. The variable is
    // set just before the start and removed right after it, which lets two children get different
    // times.
    SetEnvironmentVariableW(L"BW_EXIT_SLEEP_MS", sleep_ms);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    Child child;
    // CreateProcessW may write into the command line, so it gets a string of its own that can be
    // changed. The quotes keep a path with spaces in one piece.
    std::wstring line = L"\"" + program.wstring() + L"\"";
    child.started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                   &child.info) != FALSE;
    SetEnvironmentVariableW(L"BW_EXIT_SLEEP_MS", nullptr);
    return child;
}

TEST(WindowsPlatform, Utf16ConversionAgreesWithTheSystem) {
    // Covers characters of one, two, three and four UTF-8 bytes. The last one lies above U+FFFF
    // and becomes two UTF-16 units.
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
    // The second write has to replace the file, since the first has already made it.
    ASSERT_TRUE(write_file_whole(file, "two\r\n"));
    EXPECT_EQ(*read_file_bytes(file), "two\r\n");
    // The Pages folder doesn't exist yet, so saving has to make it. It also adds .txt to the name
    // and ends the text with a line end and an empty line.
    ASSERT_TRUE(save_text_file(dir / "Pages", "2025-03-07", "a"));
    EXPECT_EQ(*read_file_bytes(dir / "Pages" / "2025-03-07.txt"), "a\r\n\r\n");
    std::filesystem::remove_all(dir);
}

TEST(WindowsPlatform, WholeFileWriterRemovesAStaleTemporaryAndKeepsOneOfAnotherFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / path_from_utf8("bw stale caf\u00E9");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / path_from_utf8("r\u00E9glages.txt");
    // A leftover is known by the name of its target followed by .tmp. Writing the settings file
    // may clear only its own, so the one of presets.txt has to stay.
    ASSERT_TRUE(write_file_to_disk(dir / path_from_utf8("r\u00E9glages.txt.tmp9"), "left by a killed writer"));
    ASSERT_TRUE(write_file_to_disk(dir / "presets.txt.tmp9", "another file's"));
    ASSERT_TRUE(write_file_whole(file, "new\r\n"));
    EXPECT_EQ(*read_file_bytes(file), "new\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / path_from_utf8("r\u00E9glages.txt.tmp9")));
    EXPECT_TRUE(std::filesystem::exists(dir / "presets.txt.tmp9"));
    std::filesystem::remove_all(dir);
}

// While a handle to an ended process is open its id is given to no other, so the test can trust it.
TEST(WindowsPlatform, OnlyARunningProcesssTemporaryIsSpared) {
    // One child sleeps for a minute, long enough to be alive during the checks, and the other ends
    // at once. Waiting for the second makes sure it is over before its id is tested.
    const Child running = start_child(L"60000");
    const Child ended = start_child(L"0");
    ASSERT_TRUE(running.started && ended.started);
    ASSERT_EQ(WaitForSingleObject(ended.info.hProcess, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(process_running(GetCurrentProcessId()));
    EXPECT_TRUE(process_running(running.info.dwProcessId));
    EXPECT_FALSE(process_running(ended.info.dwProcessId));

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bw stale by process";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The process id stands between .tmp and the dash: a writer with id 4321 would leave
    // settings.txt.tmp4321-0. The write below must keep the file of the living process and remove
    // the other.
    const std::string live_name = "settings.txt.tmp" + std::to_string(running.info.dwProcessId) + "-0";
    const std::string dead_name = "settings.txt.tmp" + std::to_string(ended.info.dwProcessId) + "-0";
    ASSERT_TRUE(write_file_to_disk(dir / live_name, "being written"));
    ASSERT_TRUE(write_file_to_disk(dir / dead_name, "left by a killed writer"));
    ASSERT_TRUE(write_file_whole(dir / "settings.txt", "new\r\n"));
    EXPECT_TRUE(std::filesystem::exists(dir / live_name));
    EXPECT_FALSE(std::filesystem::exists(dir / dead_name));

    // Ends the sleeper instead of waiting out its minute. The handles are closed only after the
    // file checks, which rely on the ended id not being given out again.
    TerminateProcess(running.info.hProcess, 0);
    WaitForSingleObject(running.info.hProcess, 30000);
    for (const Child& c : {running, ended}) {
        CloseHandle(c.info.hThread);
        CloseHandle(c.info.hProcess);
    }
    std::filesystem::remove_all(dir);
}

// Two copies of this program write one file 100 times each at once: every write succeeds, every
// read between them finds one copy's whole text, and nothing is left beside the file.
TEST(WindowsPlatform, TwoProcessesWritingOneFileNeverMixOrFailTheirWrites) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bw two writers";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const testkit::WriterJob job{dir, 100};
    const std::u16string value = utf8_to_utf16(testkit::writer_job_text(job));
    const std::u16string name = utf8_to_utf16(testkit::writer_copy_variable);
    // Set in this process so that the copies it starts inherit their job. It is removed
    // afterwards, so no child started later takes itself for a writer.
    ASSERT_TRUE(SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name.c_str()),
                                        reinterpret_cast<const wchar_t*>(value.c_str())));
    const std::vector<std::string> faults = testkit::two_writer_faults(job, testkit::running_test_filter());
    SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name.c_str()), nullptr);
    // Each fault is reported as a failure of its own, and an empty list passes.
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    std::filesystem::remove_all(dir);
}

TEST(WindowsPlatform, LocalClockReadsTheSystemTime) {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    const LocalTime t = clock().local_now();
    // The two clock readings are taken a moment apart, so only the slow parts are compared
    // exactly. The hour is just checked to be between 0 and 23.
    EXPECT_EQ(t.year, st.wYear);
    EXPECT_EQ(t.month, st.wMonth);
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
}

}  // namespace
}  // namespace bw
