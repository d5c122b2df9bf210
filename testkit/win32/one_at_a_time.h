#pragma once
// ctest runs every test as a process of its own, possibly several at once. The tests that start
// the program share the files beside it (settings.txt, pagers.txt) and the desktop's foreground
// window, so each process waits for the others before it starts.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>

namespace bw::test_order {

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

// One registration for each test program that includes this header.
inline const auto* const one_at_a_time_registered = ::testing::AddGlobalTestEnvironment(new OneAtATime);

}  // namespace bw::test_order
