#include "src/ham/aprs.h"

#include <cmath>
#include <cstdio>

#include "src/base/geo.h"

namespace bw {

std::string distance_and_direction_text(double lat1, double lon1, double lat2, double lon2) {
    const DistanceAndBearing d = distance_and_bearing(lat1, lon1, lat2, lon2);
    if (d.miles < 0.5) return "less than a mile away";
    char buffer[64];
    // The nearest whole mile, halves away from zero: half a mile reads "1 mile".
    std::snprintf(buffer, sizeof buffer, "%.0f %s %s", std::round(d.miles), d.miles < 1.5 ? "mile" : "miles",
                  std::string(compass_word(d.degrees)).c_str());
    return buffer;
}

}  // namespace bw
