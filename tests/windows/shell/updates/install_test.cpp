#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/unicode.h"
#include "src/shell/updates/install.h"
#include "testkit/stored_zip.h"
#include "testkit/win32/standins.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using testkit::stored_zip;

// Shared by zips refused for their entries and by those whose unpacked content is wrong, so the
// sentence alone doesn't tell the two apart.
const char* const not_as_expected = "The update didn't hold the program as expected, so it wasn't used.";

// A program in a folder of its own, with the stand-in tar.exe as the unpacker.
class Install : public ::testing::Test {
protected:
    // The folder name holds spaces and an apostrophe, so each install also exercises the quoting
    // of paths passed to tar.exe.
    void SetUp() override {
        folder = standins.root / "Brindlewick's SDR";
        fs::create_directories(folder);
        program = folder / "BrindlewicksSDR.exe";
        write(program, "old program");
        write(folder / "manual.html", "old manual");
        write(folder / "Change log.txt", "old change log");
    }
    static void write(const fs::path& p, const std::string& bytes) {
        // Creates missing parent folders, so tests can write nested files directly. Binary mode
        // keeps the bytes exactly as given.
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A missing file reads as a marker text, so a comparison fails with a clear message.
    static std::string read(const fs::path& p) { return read_file_bytes(p).value_or("(missing)"); }
    // Built from the current value of `program` at each call, because one test moves the folder.
    InstallPlace place(bool refuse_build_folder = false) const {
        return InstallPlace{program, system_program("tar.exe"), refuse_build_folder};
    }
    void expect_untouched(const Result<fs::path>& result, const char* sentence) {
        // In a helper, this leaves only the helper; the calling test goes on, so the other cases
        // in a loop still run.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), sentence);
        EXPECT_EQ(read(program), "old program");
        EXPECT_FALSE(fs::exists(old_program_path(program)));
        EXPECT_FALSE(fs::exists(folder / "update in progress"));
    }

    testkit::StandIns standins;
    fs::path folder, program;
};

TEST_F(Install, TheProgramAndItsCompanionsFromASubFolder) {
    const std::string zip = stored_zip({
        {"Brindlewick's SDR 0.7.2/", ""},
        {"Brindlewick's SDR 0.7.2/BrindlewicksSDR.exe", "new program"},
        {"Brindlewick's SDR 0.7.2/manual.html", "new manual"},
        {"Brindlewick's SDR 0.7.2/libwdi LICENSE.txt", "licence"},
        {"Brindlewick's SDR 0.7.2/tunerworks changed files/tuner.txt", "changed"},
        {"Brindlewick's SDR 0.7.2/tunerworks changed files/deeper/not copied.txt", "deep"},
        {"Brindlewick's SDR 0.7.2/elsewhere.txt", "not a companion"},
    });
    // A leftover from an interrupted install and a ".old" from an earlier one.
    write(folder / "update in progress" / "unpacked" / "stale.exe", "stale");
    // This older copy must give way: afterwards the name holds "old program", the version just
    // replaced.
    write(old_program_path(program), "older program");
    const auto installed = install_update(zip, place());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, program);
    EXPECT_EQ(read(program), "new program");
    EXPECT_EQ(read(old_program_path(program)), "old program");
    EXPECT_EQ(read(folder / "manual.html"), "new manual");
    EXPECT_EQ(read(folder / "libwdi LICENSE.txt"), "licence");
    EXPECT_EQ(read(folder / "Change log.txt"), "old change log") << "a companion missing from the zip stays";
    EXPECT_FALSE(fs::exists(folder / "elsewhere.txt"));
    EXPECT_EQ(read(folder / "tunerworks changed files" / "tuner.txt"), "changed");
    // The file directly inside the folder is copied, but its sub-folder is not.
    EXPECT_FALSE(fs::exists(folder / "tunerworks changed files" / "deeper")) << "one level deep only";
    EXPECT_FALSE(fs::exists(folder / "update in progress"));
    const auto tar = standins.tar_runs();
    // Stops here on a wrong count, since tar[0] is read next.
    ASSERT_EQ(tar.size(), 1u);
    EXPECT_EQ(tar[0], (std::vector<std::string>{"-xf", path_to_utf8(folder / "update in progress" / "update.zip"), "-C",
                                                path_to_utf8(folder / "update in progress" / "unpacked")}));
}

TEST_F(Install, RefusedZipsLeaveTheProgramAndNoWorkFolder) {
    struct Case {
        const char* name;
        std::string zip;
        const char* sentence;
    };
    // The first two have harmless names, so only their unpacked content gives them away. The
    // upper-case helper.EXE counts as a second program file, so the extension is compared without
    // regard to case. The rest are refused for an entry's path or link attributes, or for not
    // being a zip.
    const Case cases[] = {
        {"two program files", stored_zip({{"a/BrindlewicksSDR.exe", "new"}, {"a/helper.EXE", "x"}}), not_as_expected},
        {"no program file", stored_zip({{"a/manual.html", "x"}}), not_as_expected},
        {"a name going up", stored_zip({{"../BrindlewicksSDR.exe", "new"}}), not_as_expected},
        {"an absolute name", stored_zip({{"/BrindlewicksSDR.exe", "new"}}), not_as_expected},
        {"a drive letter", stored_zip({{"C:BrindlewicksSDR.exe", "new"}}), not_as_expected},
        {"a link", stored_zip({{"a/BrindlewicksSDR.exe", "new"}, {"a/up", "..", 0x0314, testkit::unix_link_attributes}}),
         not_as_expected},
        {"no zip at all", "just bytes", not_as_expected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, which works because each of them has to leave it unchanged.
        expect_untouched(install_update(c.zip, place()), c.sentence);
    }
    // The unsafe ones were refused before tar.exe ever ran: only the first two reached it.
    EXPECT_EQ(standins.tar_runs().size(), 2u);
}

TEST_F(Install, AFailingTarLeavesTheProgram) {
    standins.tar_fails(true);
    expect_untouched(install_update(stored_zip({{"BrindlewicksSDR.exe", "new"}}), place()),
                     "The update couldn't be unpacked.");
    standins.tar_fails(false);
    // Now tar.exe can't be started at all, which is reported with the same sentence as a run that
    // fails.
    fs::remove(standins.root / "System32" / "tar.exe");
    expect_untouched(install_update(stored_zip({{"BrindlewicksSDR.exe", "new"}}), place()),
                     "The update couldn't be unpacked.");
}

TEST_F(Install, TheBuildFolderRuleBothWays) {
    const fs::path target = standins.root / "Target" / "sdr";
    fs::create_directories(target);
    fs::rename(folder, target / "Brindlewick's SDR");
    // Both paths must follow the move, since place() and the checks read them.
    folder = target / "Brindlewick's SDR";
    program = folder / "BrindlewicksSDR.exe";
    // The same location is refused with the rule on and accepted below with it off, so the flag
    // alone makes the difference.
    expect_untouched(install_update(stored_zip({{"BrindlewicksSDR.exe", "new"}}), place(true)),
                     "This copy runs from the program's build folder, so it can't be updated. To test updating, copy "
                     "it into a folder of its own.");
    EXPECT_TRUE(standins.tar_runs().empty());
    const auto installed = install_update(stored_zip({{"BrindlewicksSDR.exe", "new"}}), place(false));
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read(program), "new");
}

TEST_F(Install, WithoutItsOwnFileNothingIsTouched) {
    // The build folder rule is on here too, yet the missing path is what gets reported.
    const auto result = install_update(stored_zip({{"BrindlewicksSDR.exe", "new"}}), InstallPlace{{}, system_program("tar.exe"), true});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "This program couldn't find its own file.");
    EXPECT_TRUE(standins.tar_runs().empty());
}

TEST_F(Install, ARunningProgramFileIsRenamedAside) {
    // The program file open for running, as the system keeps it: renaming still works.
    const HANDLE running = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle shares deletion, which Windows requires of an open file before it allows a
    // rename. Without that flag the install would fail on a sharing violation.
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    const auto installed = install_update(stored_zip({{"BrindlewicksSDR.exe", "new"}}), place());
    // Closed before the assertions, so a failed one can't leave the file open while the folder is
    // being cleaned up.
    CloseHandle(running);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read(program), "new");
    EXPECT_EQ(read(old_program_path(program)), "old program");
}

TEST_F(Install, AProgramFileThatIsRunningIsReplacedAndTheOldOneKept) {
    // A real running program at the program's name: the system lets it be renamed, not replaced.
    const fs::path child = running_program_path().parent_path() / "bw_exit_with.exe";
    // The helper program must have been built beside the test program.
    ASSERT_TRUE(fs::exists(child));
    fs::copy_file(child, program, fs::copy_options::overwrite_existing);
    // Read before the install, because the old file is now a real executable and not the short
    // text from SetUp.
    const std::string old_bytes = read(program);
    // A child gets its environment when it is created, so the variable is set just before and
    // removed right after, and later children don't inherit it.
    SetEnvironmentVariableW(L"BW_EXIT_SLEEP_MS", L"30000");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to its command line, so it needs a buffer that can be changed. The
    // quotes keep a path with spaces together as one argument.
    std::wstring line = L"\"" + program.wstring() + L"\"";
    const BOOL started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(L"BW_EXIT_SLEEP_MS", nullptr);
    ASSERT_TRUE(started);
    const auto installed =
        install_update(stored_zip({{"sdr/BrindlewicksSDR.exe", "new"}, {"sdr/manual.html", "new manual"}}), place());
    // Ended and waited for before the assertions: termination is asynchronous, and the file can't
    // be deleted until the process is gone.
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read(program), "new");
    EXPECT_EQ(read(old_program_path(program)), old_bytes);
    EXPECT_EQ(read(folder / "manual.html"), "new manual");
    // No temporary file may remain beside the program after a successful install.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(e.path().filename().wstring().find(L".tmp"), std::wstring::npos) << e.path();
}

}  // namespace
}  // namespace bw
