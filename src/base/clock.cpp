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

LocalTime to_local_time(WallTime t) { return system_local_time(t); }

}  // namespace bw
