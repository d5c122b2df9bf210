/*
 * Turns a wall-clock time into local calendar fields, down to the millisecond, by way of FILETIME
 * and SYSTEMTIME.
 */
#include "src/base/system.h"

#include <windows.h>

namespace bw {

LocalTime system_local_time(WallTime t) {
    // FILETIME counts 100 ns steps from 1601.
    const long long unix_100ns =
        std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(t.time_since_epoch()).count();
    // The added number is the span from 1601 to 1970, so Unix time 0 becomes 116444736000000000.
    const unsigned long long ft_value = static_cast<unsigned long long>(unix_100ns + 116444736000000000LL);
    FILETIME ft{static_cast<DWORD>(ft_value & 0xFFFFFFFFu), static_cast<DWORD>(ft_value >> 32)};
    SYSTEMTIME utc{}, local{};
    FileTimeToSystemTime(&ft, &utc);
    // Null means the current time zone; if the conversion fails, the fields are in UTC.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    LocalTime lt;
    lt.year = local.wYear;
    lt.month = local.wMonth;
    lt.day = local.wDay;
    lt.hour = local.wHour;
    lt.minute = local.wMinute;
    lt.second = local.wSecond;
    lt.millisecond = local.wMilliseconds;
    lt.weekday = local.wDayOfWeek;
    return lt;
}

}  // namespace bw
