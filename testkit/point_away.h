#pragma once
// A point a given distance away on a given initial bearing, on the program's sphere, for tests
// that need a plane or a place so many miles in some direction from the user.
#include <cmath>
#include <numbers>

#include "src/base/geo.h"

namespace bw::testkit {

inline LatLon point_away(double latitude, double longitude, double miles, double bearing) {
    constexpr double radius = 7917.6 / 2.0;
    constexpr double r = std::numbers::pi / 180.0;
    const double p1 = latitude * r, l1 = longitude * r, t = bearing * r, d = miles / radius;
    const double p2 = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(t));
    const double l2 =
        l1 + std::atan2(std::sin(t) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
    return {p2 / r, l2 / r};
}

}  // namespace bw::testkit
