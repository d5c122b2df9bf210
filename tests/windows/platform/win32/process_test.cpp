#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "testkit/win32/standins.h"

namespace bw {
namespace {

TEST(SystemProgram, FromSystemRootElseTheWindowsFolder) {
    testkit::StandIns standins;
    EXPECT_EQ(system_program("tar.exe"), standins.root / "System32" / "tar.exe");
    SetEnvironmentVariableW(L"SystemRoot", nullptr);
    EXPECT_EQ(system_program("tar.exe"), std::filesystem::path(L"C:\\Windows\\System32\\tar.exe"));
}

TEST(RunProcess, ArgumentsWithSpacesQuotesAndBackslashesArriveUnchanged) {
    testkit::StandIns standins;
    // These are the hard cases of Windows command-line quoting: inner quotes, a backslash just
    // before the closing quote, an empty argument and a non-ASCII letter.
    const std::vector<std::string> args = {"-A", "a \"quoted\" word", "-H", "ends with a backslash\\", "-H",
                                           "C:\\path with space\\", "-H", "", "https://x.test/ü"};
    const ProcessRun run = run_process(system_program("curl.exe"), args, 1000);
    EXPECT_TRUE(run.started);
    const auto runs = standins.curl_runs();
    ASSERT_EQ(runs.size(), 1u);
    // An empty argument leaves an empty field between two tabs.
    EXPECT_EQ(runs[0], args);
    EXPECT_FALSE(run_process(standins.root / "no such.exe", {}, 10).started);
}

TEST(RunProcess, OutputPastTheLimitEndsTheProgramWhileItStillWrites) {
    testkit::StandIns standins;
    standins.serve("https://x.test/endless", "endless.bin", std::string(8'000'000, 'x'), false);
    // The body is 8,000,000 bytes against a limit of 1,000,000. Going over it discards the output
    // and gives a nonzero exit code.
    const ProcessRun run = run_process(system_program("curl.exe"), {"https://x.test/endless"}, 1'000'000);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.over_limit);
    EXPECT_TRUE(run.output.empty());
    EXPECT_NE(run.exit_code, 0u);
}

}  // namespace
}  // namespace bw
