/*
 * Keeps one count of elapsed fake time and derives the wall, steady and local times from it.
 * advance() and auto-advancing sleeps raise the count and moves_, while blocked threads compare
 * their deadlines with it on waking or after a short real pause. Each blocked waiter keeps in
 * looks_ the moves_ value it last saw, which is how wait_settled knows that the threads have
 * noticed the current time. mutex_ guards this state and isn't recursive, so methods that call
 * each other must release it first.
 */
#include "testkit/fake_clock.h"

#include <cmath>
#include <thread>

namespace bw::testkit {

namespace {
// Real time between looks at the fake time while a thread waits; short, so tests stay quick.
constexpr auto poll = std::chrono::microseconds(500);

LocalTime add_seconds(LocalTime t, long long seconds) {
    // Enough calendar arithmetic for tests that run minutes, not months.
    long long total = t.hour * 3600LL + t.minute * 60LL + t.second + seconds;
    // 23:59:50 plus 15 s is 86,405 s: one day carried and 00:00:05 left.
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

LocalTime calendar_of_seconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86'400;
    std::int64_t rest = seconds % 86'400;
    // Division rounds toward zero, so times before 1970 need this step: -1 gives day 0 and rest
    // -1, which becomes day -1 at 23:59:59.
    if (rest < 0) {
        rest += 86'400;
        --days;
    }
    LocalTime t;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    // 1970-01-01 was a Thursday.
    t.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
    // Days are counted from 0000-03-01, so that a leap day ends its year, and split into eras of
    // 400 years. For day 0, z is 719,468, era 4, day_of_era 135,080, year_of_era 369 and
    // day_of_year 306; mp is then 10, which gives January 1, and the year is 369 + 1,600 + 1 =
    // 1970.
    const std::int64_t z = days + 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t day_of_era = z - era * 146'097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    t.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(year_of_era + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

FakeClock::FakeClock() {
    // Both bases name the same moment, so the local offset is 0 until a setter or a zone changes
    // it.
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
    // The steady time starts at one hour, not zero; sleep_until and still_to_come use the same
    // hour and must change with it.
    return SteadyTime(elapsed_) + std::chrono::hours(1);
}

LocalTime FakeClock::local_now() {
    std::unique_lock lock(mutex_);
    if (zone_) {
        // local_at and wall_now lock mutex_ themselves, so holding it here would deadlock.
        lock.unlock();
        return local_at(wall_now());
    }
    // Local time runs from the moment it was set: 1,500 ms later it is the base plus 1 s, with 500
    // in the millisecond field.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed_ - local_set_at_).count();
    LocalTime t = add_seconds(local_base_, ms / 1000);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

LocalTime FakeClock::local_at(WallTime t) {
    const auto whole_seconds = [](WallTime w) {
        return std::chrono::floor<std::chrono::seconds>(w.time_since_epoch()).count();
    };
    std::function<std::int64_t(WallTime)> zone;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the function runs without the lock and may itself ask this clock for the
        // time.
        zone = zone_;
    }
    std::int64_t offset = 0;
    if (zone) {
        offset = zone(t);
    } else {
        const WallTime wall = wall_now();
        const double difference = static_cast<double>(seconds_of_calendar(local_now()) - whole_seconds(wall));
        // local_now drops the part of a second, so the difference can be a second off; rounding to
        // whole minutes removes that, as 3,599 becomes 3,600.
        offset = static_cast<std::int64_t>(std::round(difference / 60.0)) * 60;
    }
    return calendar_of_seconds(whole_seconds(t) + offset);
}

void FakeClock::set_zone(std::function<std::int64_t(WallTime)> offset_seconds) {
    std::lock_guard lock(mutex_);
    zone_ = std::move(offset_seconds);
}

void FakeClock::sleep_until(SteadyTime when) {
    if (auto_advance_) {
        std::lock_guard lock(mutex_);
        const Duration target = when.time_since_epoch() - std::chrono::hours(1);
        // A time already past leaves the clock alone, so it never runs backwards here.
        if (target > elapsed_) {
            elapsed_ = target;
            ++moves_;
        }
        moved_.notify_all();
        return;
    }
    ++waiting_;
    std::unique_lock lock(mutex_);
    // The loop ends only when still_to_come returns false, and by then it has erased the look, so
    // no cleanup follows.
    std::optional<Look> look;
    while (still_to_come(look, when)) moved_.wait_for(lock, poll);
    --waiting_;
}

// The caller holds `lock` on entry and gets it back held; ready() is run under it and never under
// mutex_.
bool FakeClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline,
                           const std::function<bool()>& ready) {
    ++waiting_;
    std::optional<Look> look;
    for (;;) {
        if (ready()) break;
        if (!auto_advance_) {
            bool waits;
            {
                std::lock_guard time(mutex_);
                waits = still_to_come(look, deadline);
            }
            if (!waits) break;
            // advance() doesn't notify the caller's cv, so the wait is cut into short pieces to
            // notice a moved time.
            cv.wait_for(lock, poll);
            continue;
        }
        if (steady_now() >= deadline) break;
        // Give other threads a real moment to deliver, then let the deadline come.
        cv.wait_for(lock, poll * 4);
        if (ready()) break;
        lock.unlock();
        sleep_until(deadline);
        lock.lock();
    }
    {
        // Leaving because ready() turned true can leave a look behind, which would still be
        // counted as a waiter.
        std::lock_guard time(mutex_);
        forget_look(look);
    }
    --waiting_;
    // Asked once more, so a condition met just as the deadline came still counts as success.
    return ready();
}

bool FakeClock::still_to_come(std::optional<Look>& look, SteadyTime when) {
    forget_look(look);
    if (SteadyTime(elapsed_) + std::chrono::hours(1) >= when) return false;
    look = looks_.insert(moves_);
    return true;
}

void FakeClock::forget_look(std::optional<Look>& look) {
    // Several waiters may hold equal values; erasing by iterator removes this waiter's entry
    // alone.
    if (look) looks_.erase(*look);
    look.reset();
}

int FakeClock::waiting_at_current_time() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(looks_.count(moves_));
}

bool FakeClock::wait_settled(int threads) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both counts are needed: a thread may be waiting but not yet have looked since the last move.
    while (!(waiting() == threads && waiting_at_current_time() == threads)) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

void FakeClock::advance(Duration d) {
    {
        std::lock_guard lock(mutex_);
        elapsed_ += d;
        ++moves_;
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
    // The elapsed time is taken off so that wall_now gives t at this moment: with 5 s elapsed,
    // setting 12:00:00 stores 11:59:55.
    wall_base_ = t - std::chrono::duration_cast<WallTime::duration>(elapsed_);
}

}  // namespace bw::testkit
