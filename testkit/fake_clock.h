#pragma once
// A clock for tests: time stands still until the test (or an auto-advancing sleep) moves it.
// Threads waiting on deadlines wake as soon as the time passes them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include "src/base/clock.h"

namespace bw::testkit {

// The calendar fields of a count of seconds since 1970-01-01 00:00, without a zone.
LocalTime calendar_of_seconds(std::int64_t seconds);

class FakeClock final : public Clock {
public:
    // Starts at a fixed wall time (2025-03-07 12:00:00 UTC) and local calendar time.
    FakeClock();
    ~FakeClock() override;

    WallTime wall_now() override;
    SteadyTime steady_now() override;
    LocalTime local_now() override;
    // Without a zone: the offset between the local and the wall time now, for every moment.
    LocalTime local_at(WallTime t) override;
    void sleep_until(SteadyTime when) override;
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline,
                    const std::function<bool()>& ready) override;

    // Moves both clocks forward and wakes every waiter whose deadline has come.
    void advance(Duration d);
    // When on, a sleep moves the time to its end at once instead of waiting for advance().
    void set_auto_advance(bool on) { auto_advance_ = on; }
    void set_local_time(const LocalTime& t);
    void set_wall_time(WallTime t);
    // A zone: its offset from UTC in seconds at each moment. The local time then follows the wall
    // time by it, now and at every other moment; an empty function puts the set local time back.
    void set_zone(std::function<std::int64_t(WallTime)> offset_seconds);
    // Number of threads now blocked in a sleep or a deadline wait.
    int waiting() const { return waiting_.load(); }
    // Of those, the threads that have looked at the time since it last moved and wait on: a test
    // that waits until its thread is counted here knows the thread has seen the new time and
    // found nothing due.
    int waiting_at_current_time() const;
    // Waits in real time (at most 10 s) until exactly `threads` threads wait and every one of them
    // has looked at the current time; false when that doesn't come.
    bool wait_settled(int threads);

private:
    using Look = std::multiset<std::uint64_t>::iterator;
    // Under `mutex_`: forgets the waiter's last look and, when `when` is still to come, notes a
    // look at the current time; gives whether it is still to come.
    bool still_to_come(std::optional<Look>& look, SteadyTime when);
    void forget_look(std::optional<Look>& look);

    mutable std::mutex mutex_;
    std::condition_variable moved_;
    Duration elapsed_{};
    WallTime wall_base_;
    LocalTime local_base_;
    Duration local_set_at_{};
    std::function<std::int64_t(WallTime)> zone_;  // under mutex_
    std::atomic<bool> auto_advance_{false};
    std::atomic<int> waiting_{0};
    std::uint64_t moves_ = 0;            // how often the time moved; under mutex_
    std::multiset<std::uint64_t> looks_;  // per blocked waiter, `moves_` at its last look; under mutex_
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
