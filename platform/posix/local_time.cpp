/*
 * Splits a wall time into local calendar fields and milliseconds.
 */
#include <ctime>

#include "src/base/system.h"

namespace bw {

LocalTime system_local_time(WallTime t) {
    auto secs = std::chrono::time_point_cast<std::chrono::seconds>(t);
    // The cast cuts toward zero, so times before 1970 need a step down: -0.3 s becomes 0, then -1,
    // which leaves 700 ms instead of -300.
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
}

}  // namespace bw
