/*
 * Turns wall time into UTC calendar fields and works out how far local time stands from UTC.
 * utc_offset_minutes counts whole days with calendar_day_number, so midnight and the ends of
 * months and years need no special case.
 */
#include "src/base/calendar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace bw {

LocalTime utc_calendar(WallTime t) {
    using namespace std::chrono;
    // Floor, not truncation, keeps in_day at 0 or more before 1970: one second before the epoch is
    // 23:59:59 on 31 December 1969.
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const auto in_day = duration_cast<seconds>(t - day).count();
    LocalTime out;
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    out.hour = static_cast<int>(in_day / 3600);
    out.minute = static_cast<int>(in_day / 60 % 60);
    out.second = static_cast<int>(in_day % 60);
    out.weekday = static_cast<int>(weekday{day}.c_encoding());
    return out;
}

std::int64_t calendar_day_number(int year, int month, int day) {
    // Years run from March, so the leap day comes last: 29 February 2024 is day 366 of 2023, and 1
    // March is day 1 of 2024.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t from_march = month > 2 ? (153 * month - 457) / 5 : (153 * month + 1379) / 5;
    return era * 146'097 + yoe * 365 + yoe / 4 - yoe / 100 + from_march + day;
}

std::int32_t utc_offset_minutes(const LocalTime& local, const LocalTime& utc) {
    const double days = static_cast<double>(calendar_day_number(local.year, local.month, local.day) -
                                            calendar_day_number(utc.year, utc.month, utc.day));
    // Local 00:10 on 1 January against UTC 18:40 on 31 December gives 1440 + 10 - 1120 = 330
    // minutes.
    const double offset = days * 1440.0 + (local.hour * 60.0 + local.minute) - (utc.hour * 60.0 + utc.minute);
    const double rounded = std::round(offset / 15.0) * 15.0;
    // Converting a double outside the int32 range is undefined, hence the clamp.
    const double lowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    const double highest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::clamp(rounded, lowest, highest));
}

std::int32_t local_utc_offset() {
    return utc_offset_minutes(clock().local_now(), utc_calendar(clock().wall_now()));
}

}  // namespace bw
