// A hundred first starts of the program in a row, each closed at another moment of its start-up
// questions (from at once to 1.5 seconds after its window appears): every one ends within
// 2 seconds with exit code 0, answers none of the questions and lets the single-copy mutex go.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/windows/program/program_run.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::ProgramRun;

TEST(StartAndClose, AHundredFirstStartsClosedDuringTheirQuestionsAllEnd) {
    constexpr int runs = 100;
    // 15 ms later each run: 0 to 1.485 seconds after the window appears.
    constexpr auto step = 15ms;
    ProgramRun run("start and close", L"BrindlewicksSDR.exe");
    if (!run.built()) GTEST_SKIP() << "the program isn't built";
    std::vector<std::string> failures;
    for (int i = 0; i < runs; ++i) {
        const auto delay = step * i;
        const std::string which = "run " + std::to_string(i + 1) + ", closed " + std::to_string(delay.count()) +
                                  " ms after its window appeared: ";
        std::error_code ec;
        std::filesystem::remove(run.file("settings.txt"), ec);
        std::filesystem::remove(run.file("presets.txt"), ec);
        if (!run.start()) {
            failures.push_back(which + "it didn't start");
            continue;
        }
        if (!run.wait_for_main_window(30s)) {
            failures.push_back(which + "its window didn't appear");
            continue;
        }
        Sleep(static_cast<DWORD>(delay.count()));
        PostMessageW(run.main_window(), WM_CLOSE, 0, 0);
        if (!run.ended_within(2s)) {
            failures.push_back(which + "it was still running 2 seconds after the close");
            continue;
        }
        if (run.exit_code() != 0) failures.push_back(which + "it ended with " + std::to_string(run.exit_code()));
        if (!testing::single_copy_mutex_free()) failures.push_back(which + "the single-copy mutex was held");
        if (run.read("presets.txt")) failures.push_back(which + "it answered the offer to bring presets in");
    }
    std::string listed;
    for (const std::string& failure : failures) listed += "\n" + failure;
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << runs << " runs failed:" << listed;
}

}  // namespace
}  // namespace bw
