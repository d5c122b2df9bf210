#pragma once
// Every wait and every reading of the time goes through here, so that tests can run seconds of a
// thread's timing without waiting for them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace bw {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// Calendar fields of the local time.
struct LocalTime {
    int year = 1970;
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;     // 0-23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;  // 0 Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime wall_now() = 0;
    virtual SteadyTime steady_now() = 0;
    virtual LocalTime local_now() = 0;
    // The local calendar of any moment, in the zone's rules for that moment (a summer-time change
    // between now and then counts).
    virtual LocalTime local_at(WallTime t);
    virtual void sleep_until(SteadyTime when) = 0;
    // Waits on `cv` (with `lock` held) until `ready()` or the deadline; returns ready().
    virtual bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline,
                            const std::function<bool()>& ready) = 0;

    void sleep_for(Duration d) { sleep_until(steady_now() + d); }
    bool wait_for(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration d,
                  const std::function<bool()>& ready) {
        return wait_until(cv, lock, steady_now() + d, ready);
    }
};

// The process-wide clock: the real one unless a test put another in place.
Clock& clock();
// Puts `c` in place (nullptr restores the real clock). Tests only, before threads start.
void set_clock(Clock* c);

// The real clock; local time through the platform.
class SystemClock final : public Clock {
public:
    WallTime wall_now() override;
    SteadyTime steady_now() override;
    LocalTime local_now() override;
    void sleep_until(SteadyTime when) override;
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline,
                    const std::function<bool()>& ready) override;
};

// Seconds since 1970 as a double; 0.0 for a clock set before 1970.
double unix_seconds(WallTime t);

// Seconds since 1970-01-01 00:00 UTC from the process clock; 0.0 for a clock set before 1970. The
// readers stamp their sample blocks with it, and the space station's look-ups take it.
double unix_now_seconds();

// Local calendar fields of a wall-clock time (Windows API on Windows, localtime_r elsewhere).
LocalTime to_local_time(WallTime t);

// Days from 1970-01-01 to a date of the Gregorian calendar, negative before it.
std::int64_t days_from_civil(int year, int month, int day);
// The seconds since 1970-01-01 00:00 of calendar fields, without a zone (milliseconds ignored).
std::int64_t seconds_of_calendar(const LocalTime& t);

}  // namespace bw
