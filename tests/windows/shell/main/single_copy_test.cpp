#include "src/shell/main/single_copy.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>

#include "src/base/clock.h"
#include "tests/windows/shell/life_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::LifeTest;
using testing::pump;

// A clock whose sleeps pass at once and run a step of the test at each moment they reach.
class SteppingClock final : public Clock {
public:
    std::function<void(Duration)> at;  // called with the time slept so far
    Duration slept{};

    WallTime wall_now() override { return WallTime{} + slept; }
    SteadyTime steady_now() override { return SteadyTime{} + slept; }
    LocalTime local_now() override { return {}; }
    void sleep_until(SteadyTime when) override {
        slept = when - SteadyTime{};
        if (at) at(slept);
    }
    bool wait_until(std::condition_variable&, std::unique_lock<std::mutex>&, SteadyTime deadline,
                    const std::function<bool()>& ready) override {
        sleep_until(deadline);
        return ready();
    }
};

class ClockInPlace {
public:
    explicit ClockInPlace(Clock& c) { set_clock(&c); }
    ~ClockInPlace() { set_clock(nullptr); }
};

// The old copy's mutex, as another process would hold it.
HANDLE old_copy() {
    return CreateMutexW(nullptr, FALSE, single_copy_mutex_name);
}

TEST(SingleCopy, UpdatedWaitsForTheOldCopyAndAPlainStartDoesNot) {
    SteppingClock clock;
    ClockInPlace in_place(clock);

    // No old copy: on at once, no wait even with --updated.
    auto first = take_single_copy({"--updated"});
    ASSERT_TRUE(first);
    EXPECT_EQ(clock.slept, Duration{});
    CloseHandle(*first);

    // The old copy lets go after 2 seconds: the new copy starts after 2 to 2.3 seconds.
    HANDLE old = old_copy();
    clock.at = [&](Duration slept) {
        if (old && slept >= 2s) {
            CloseHandle(old);
            old = nullptr;
        }
    };
    auto updated = take_single_copy({"other", "--updated"});
    ASSERT_TRUE(updated);
    EXPECT_GE(clock.slept, 2s);
    EXPECT_LE(clock.slept, 2300ms);

    // Now this one is the running copy; a plain second start ends without a wait, and so does
    // an updated one after 50 tries of 0.3 s.
    clock.slept = {};
    clock.at = {};
    EXPECT_FALSE(take_single_copy({}));
    EXPECT_EQ(clock.slept, Duration{});
    EXPECT_FALSE(take_single_copy({"--updated"}));
    EXPECT_EQ(clock.slept, 15s);
    CloseHandle(*updated);
}

// A window of another program, titled like the main window, that counts the messages it gets.
struct Decoy {
    static inline int come_backs = 0;
    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == RegisterWindowMessageW(come_back_message_name)) {
            ++come_backs;
            return come_back_reply;
        }
        return DefWindowProcW(w, m, wp, lp);
    }
    Decoy() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"SomeOtherProgramWindow";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"Brindlewick's SDR", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~Decoy() { DestroyWindow(window); }
    HWND window;
};

TEST_F(LifeTest, TheComeBackReachesOnlyTheProgramsMainWindow) {
    Decoy decoy;
    Decoy::come_backs = 0;
    ASSERT_TRUE(decoy.window);
    ShowWindow(main(), SW_MINIMIZE);
    pump();
    EXPECT_EQ(find_running_copy_window(), main());
    EXPECT_TRUE(ask_running_copy_to_come_back());
    EXPECT_EQ(Decoy::come_backs, 0) << "another class with the same title is never asked";
    EXPECT_FALSE(IsIconic(main()));

    // From the tray, the come-back shows the windows as a tray click does.
    hide();
    ASSERT_FALSE(IsWindowVisible(main()));
    EXPECT_TRUE(ask_running_copy_to_come_back());
    EXPECT_TRUE(IsWindowVisible(main()));
    EXPECT_FALSE(app->in_tray.get());
}

TEST_F(LifeTest, AWindowThatDoesNotAnswerWithTheReplyDoesNotCount) {
    app->life->window_messages_binding.reset();  // the main window no longer answers the come-back message
    EXPECT_FALSE(ask_running_copy_to_come_back());
}

}  // namespace
}  // namespace bw
