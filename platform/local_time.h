#pragma once
// Local calendar time from the operating system (GCC 12 has no time-zone database).
#include "src/base/clock.h"

namespace bw {
LocalTime platform_local_time(WallTime t);
}
