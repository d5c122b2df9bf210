// ctest runs every test as a process of its own, several at once. These tests share the files
// beside the program (settings.txt, pagers.txt) and the desktop's foreground window, so each
// process waits for the others of this program before it starts.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>

namespace {

class OneAtATime final : public ::testing::Environment {
public:
    void SetUp() override {
        // A death test's child runs inside its parent's turn.
        if (wcsstr(GetCommandLineW(), L"gtest_internal_run_death_test")) return;
        mutex_ = CreateMutexW(nullptr, FALSE, L"Brindlewicks SDR shell tests one at a time");
        if (mutex_) WaitForSingleObject(mutex_, 240'000);
    }
    void TearDown() override {
        if (mutex_) {
            ReleaseMutex(mutex_);
            CloseHandle(mutex_);
        }
    }

private:
    HANDLE mutex_ = nullptr;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new OneAtATime);

}  // namespace
