#include "src/ham/iss.h"

#include "src/base/clock.h"
#include "src/base/geo.h"

namespace bw {

double unix_now_seconds() {
    return unix_seconds(clock().wall_now());
}

std::pair<double, double> great_circle_miles(double lat1, double lon1, double lat2, double lon2) {
    const DistanceAndBearing d = distance_and_bearing(lat1, lon1, lat2, lon2);
    return {d.miles, d.degrees};
}

}  // namespace bw
