#pragma once
// A clock for tests: time stands still until the test (or an auto-advancing sleep) moves it.
// Threads waiting on deadlines wake as soon as the time passes them.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "src/base/clock.h"

namespace bw::testkit {

class FakeClock final : public Clock {
public:
    // Starts at a fixed wall time (2025-03-07 12:00:00 UTC) and local calendar time.
    FakeClock();
    ~FakeClock() override;

    WallTime wall_now() override;
    SteadyTime steady_now() override;
    LocalTime local_now() override;
    void sleep_until(SteadyTime when) override;
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline,
                    const std::function<bool()>& ready) override;

    // Moves both clocks forward and wakes every waiter whose deadline has come.
    void advance(Duration d);
    // When on, a sleep moves the time to its end at once instead of waiting for advance().
    void set_auto_advance(bool on) { auto_advance_ = on; }
    void set_local_time(const LocalTime& t);
    void set_wall_time(WallTime t);
    // Number of threads now blocked in a sleep or a deadline wait.
    int waiting() const { return waiting_.load(); }
    // Of those, the threads that have looked at the time since it last moved and gone back to
    // waiting, their deadline still ahead: they stay blocked until the time moves again.
    int settled() const;
    // Waits in real time (at most 10 s) until exactly `threads` threads wait and every one of
    // them has settled; false when that doesn't come. A test that then finds nothing done knows
    // the threads saw the time and chose to wait on.
    bool wait_settled(int threads);

private:
    mutable std::mutex mutex_;
    std::condition_variable moved_;
    Duration elapsed_{};
    WallTime wall_base_;
    LocalTime local_base_;
    Duration local_set_at_{};
    std::atomic<bool> auto_advance_{false};
    std::atomic<int> waiting_{0};
    std::atomic<std::uint64_t> generation_{0};  // grows with every move of the time
    // For each waiting thread (by a number of its own), the generation at which it last found
    // its deadline still ahead.
    std::map<std::uint64_t, std::uint64_t> looked_;
    std::uint64_t next_waiter_ = 0;

    std::uint64_t add_waiter();
    void remove_waiter(std::uint64_t waiter);
    // Notes that the waiter has seen the time now, if its deadline is still ahead.
    void note_look(std::uint64_t waiter, SteadyTime deadline);
};

// Puts a FakeClock in place for the life of the object.
class ScopedFakeClock {
public:
    ScopedFakeClock() { set_clock(&clock_); }
    ~ScopedFakeClock() { set_clock(nullptr); }
    FakeClock& operator*() { return clock_; }
    FakeClock* operator->() { return &clock_; }

private:
    FakeClock clock_;
};

}  // namespace bw::testkit
