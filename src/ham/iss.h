#pragma once
// The space station's helpers; here the wall clock in seconds since 1970 that stamps sample
// blocks and decoder results, and the great-circle distance the ham texts measure with.
#include <utility>

namespace bw {

// Seconds since 1970-01-01 00:00 UTC from the process clock; 0.0 for a clock set before 1970.
double unix_now_seconds();

// (statute miles, initial bearing in degrees 0 up to 360) from the first place to the second,
// all four in degrees, north and east positive.
std::pair<double, double> great_circle_miles(double lat1, double lon1, double lat2, double lon2);

}  // namespace bw
