#include "src/base/clock.h"

#include <atomic>
#include <ctime>
#include <thread>

#ifdef _WIN32
#include "platform/local_time.h"
#endif

namespace bw {

namespace {
SystemClock system_clock_instance;
std::atomic<Clock*> current_clock{nullptr};
}  // namespace

Clock& clock() {
    Clock* c = current_clock.load(std::memory_order_acquire);
    return c ? *c : system_clock_instance;
}

void set_clock(Clock* c) { current_clock.store(c, std::memory_order_release); }

WallTime SystemClock::wall_now() { return std::chrono::system_clock::now(); }

SteadyTime SystemClock::steady_now() { return std::chrono::steady_clock::now(); }

LocalTime SystemClock::local_now() { return to_local_time(wall_now()); }

void SystemClock::sleep_until(SteadyTime when) { std::this_thread::sleep_until(when); }

bool SystemClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline,
                             const std::function<bool()>& ready) {
    return cv.wait_until(lock, deadline, ready);
}

double unix_seconds(WallTime t) {
    double s = std::chrono::duration<double>(t.time_since_epoch()).count();
    return s > 0.0 ? s : 0.0;
}

LocalTime to_local_time(WallTime t) {
#ifdef _WIN32
    return platform_local_time(t);
#else
    auto secs = std::chrono::time_point_cast<std::chrono::seconds>(t);
    if (secs > t) secs -= std::chrono::seconds(1);
    std::time_t tt = std::chrono::system_clock::to_time_t(secs);
    std::tm tm{};
    localtime_r(&tt, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    lt.millisecond = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t - secs).count());
    return lt;
#endif
}

}  // namespace bw
