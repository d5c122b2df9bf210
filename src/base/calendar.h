#pragma once
// Calendar fields in UTC, beside the clock's local ones.
#include "src/base/clock.h"

namespace bw {

// The calendar fields of a wall-clock time in UTC.
LocalTime utc_calendar(WallTime t);

}  // namespace bw
