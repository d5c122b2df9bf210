#pragma once
// Calendar fields in UTC, beside the clock's local ones.
#include <cstdint>

#include "src/base/clock.h"

namespace bw {

// The calendar fields of a wall-clock time in UTC.
LocalTime utc_calendar(WallTime t);

// Days from a fixed origin to the date: consecutive dates give consecutive numbers, across
// months, years and leap days.
std::int64_t calendar_day_number(int year, int month, int day);
// Local time minus UTC in minutes, rounded to a multiple of 15 (two clock readings a minute
// apart still give the whole offset).
std::int32_t utc_offset_minutes(const LocalTime& local, const LocalTime& utc);
// The same from the clock seam's local and UTC readings of now.
std::int32_t local_utc_offset();

}  // namespace bw
