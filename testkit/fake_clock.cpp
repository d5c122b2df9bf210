#include "testkit/fake_clock.h"

#include <thread>

namespace bw::testkit {

namespace {
// Real time between looks at the fake time while a thread waits; short, so tests stay quick.
constexpr auto poll = std::chrono::microseconds(500);

LocalTime add_seconds(LocalTime t, long long seconds) {
    // Enough calendar arithmetic for tests that run minutes, not months.
    long long total = t.hour * 3600LL + t.minute * 60LL + t.second + seconds;
    long long days = total / 86400;
    total %= 86400;
    t.hour = static_cast<int>(total / 3600);
    t.minute = static_cast<int>(total / 60 % 60);
    t.second = static_cast<int>(total % 60);
    t.day += static_cast<int>(days);
    t.weekday = static_cast<int>((t.weekday + days) % 7);
    return t;
}
}  // namespace

FakeClock::FakeClock() {
    wall_base_ = std::chrono::system_clock::time_point(std::chrono::seconds(1741348800));
    local_base_ = LocalTime{2025, 3, 7, 12, 0, 0, 0, 5};
}

FakeClock::~FakeClock() = default;

WallTime FakeClock::wall_now() {
    std::lock_guard lock(mutex_);
    return wall_base_ + std::chrono::duration_cast<WallTime::duration>(elapsed_);
}

SteadyTime FakeClock::steady_now() {
    std::lock_guard lock(mutex_);
    return SteadyTime(elapsed_) + std::chrono::hours(1);
}

LocalTime FakeClock::local_now() {
    std::lock_guard lock(mutex_);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_ - local_set_at_).count();
    LocalTime t = add_seconds(local_base_, ms / 1000);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

void FakeClock::sleep_until(SteadyTime when) {
    if (auto_advance_) {
        std::lock_guard lock(mutex_);
        const Duration target = when.time_since_epoch() - std::chrono::hours(1);
        if (target > elapsed_) {
            elapsed_ = target;
            ++generation_;
        }
        moved_.notify_all();
        return;
    }
    ++waiting_;
    const std::uint64_t waiter = add_waiter();
    std::unique_lock lock(mutex_);
    while (SteadyTime(elapsed_) + std::chrono::hours(1) < when) {
        looked_[waiter] = generation_.load();
        moved_.wait_for(lock, poll);
    }
    looked_.erase(waiter);
    lock.unlock();
    --waiting_;
}

std::uint64_t FakeClock::add_waiter() {
    std::lock_guard lock(mutex_);
    return next_waiter_++;
}

void FakeClock::remove_waiter(std::uint64_t waiter) {
    std::lock_guard lock(mutex_);
    looked_.erase(waiter);
}

void FakeClock::note_look(std::uint64_t waiter, SteadyTime deadline) {
    std::lock_guard lock(mutex_);
    if (SteadyTime(elapsed_) + std::chrono::hours(1) < deadline) looked_[waiter] = generation_.load();
}

int FakeClock::settled() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [waiter, generation] : looked_) n += generation == generation_.load();
    return n;
}

bool FakeClock::wait_settled(int threads) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(waiting() == threads && settled() == threads)) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

bool FakeClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline,
                           const std::function<bool()>& ready) {
    ++waiting_;
    const std::uint64_t waiter = add_waiter();
    for (;;) {
        if (ready()) break;
        if (steady_now() >= deadline) {
            if (!auto_advance_) break;
        }
        if (auto_advance_ && steady_now() < deadline) {
            // Give other threads a real moment to deliver, then let the deadline come.
            cv.wait_for(lock, poll * 4);
            if (ready()) break;
            lock.unlock();
            sleep_until(deadline);
            lock.lock();
            continue;
        }
        if (auto_advance_) break;
        note_look(waiter, deadline);
        cv.wait_for(lock, poll);
    }
    remove_waiter(waiter);
    --waiting_;
    return ready();
}

void FakeClock::advance(Duration d) {
    {
        std::lock_guard lock(mutex_);
        elapsed_ += d;
        ++generation_;
    }
    moved_.notify_all();
    // Let waiting threads see the new time before the test goes on.
    std::this_thread::sleep_for(poll * 2);
}

void FakeClock::set_local_time(const LocalTime& t) {
    std::lock_guard lock(mutex_);
    local_base_ = t;
    local_set_at_ = elapsed_;
}

void FakeClock::set_wall_time(WallTime t) {
    std::lock_guard lock(mutex_);
    wall_base_ = t - std::chrono::duration_cast<WallTime::duration>(elapsed_);
}

}  // namespace bw::testkit
