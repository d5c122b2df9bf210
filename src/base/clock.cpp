/*
 * Gives the program one replaceable source of time, with conversions between wall time, calendar
 * fields and seconds. clock() hands out what set_clock stored last, or the system clock when that
 * is null.
 */
#include "src/base/clock.h"

#include <atomic>
#include <ctime>
#include <thread>

#include "src/base/system.h"

namespace bw {

namespace {
SystemClock system_clock_instance;
std::atomic<Clock*> current_clock{nullptr};
}  // namespace

Clock& clock() {
    Clock* c = current_clock.load(std::memory_order_acquire);
    return c ? *c : system_clock_instance;
}

// Just the pointer is kept, so the clock must outlive its use; null brings the system clock back.
// Release here pairs with acquire in clock(), so another thread sees the object fully built.
void set_clock(Clock* c) { current_clock.store(c, std::memory_order_release); }

WallTime SystemClock::wall_now() { return std::chrono::system_clock::now(); }

SteadyTime SystemClock::steady_now() { return std::chrono::steady_clock::now(); }

LocalTime SystemClock::local_now() { return to_local_time(wall_now()); }

void SystemClock::sleep_until(SteadyTime when) { std::this_thread::sleep_until(when); }

bool SystemClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline,
                             const std::function<bool()>& ready) {
    // The predicate is tested again after each wake-up, so a spurious one doesn't end the wait.
    // The result is the predicate's last value, and the lock is held on return.
    return cv.wait_until(lock, deadline, ready);
}

double unix_seconds(WallTime t) {
    double s = std::chrono::duration<double>(t.time_since_epoch()).count();
    // Times before 1970 give 0.
    return s > 0.0 ? s : 0.0;
}

double unix_now_seconds() {
    return unix_seconds(clock().wall_now());
}

LocalTime to_local_time(WallTime t) { return system_local_time(t); }

LocalTime Clock::local_at(WallTime t) { return to_local_time(t); }

std::int64_t days_from_civil(int year, int month, int day) {
    // Years counted from March, so that the leap day ends a year.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t year_of_era = y - era * 400;
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // For 1 January 1970, era 4 gives 584,388 and day_of_era is 135,080; taking off 719,468 leaves
    // 0.
    return era * 146'097 + day_of_era - 719'468;
}

std::int64_t seconds_of_calendar(const LocalTime& t) {
    // The fields count as they stand, without a time zone: 01:00:05 on 2 January 1970 gives 86,400
    // + 3,600 + 5 = 90,005.
    return days_from_civil(t.year, t.month, t.day) * 86'400 + t.hour * 3600LL + t.minute * 60LL + t.second;
}

}  // namespace bw
