/*
 * Checks how distance_and_direction_text puts two latitude and longitude pairs into words. The
 * first test walks from a fixed point with destination() and expects the text to give the same
 * bearing and distance back, so both sides have to work on a sphere of the same size. The second
 * covers the 180 degree meridian and two exactly opposite points.
 */
#include "src/ham/aprs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "src/ham/ft8/message.h"

namespace bw {
namespace {

constexpr double radians = std::numbers::pi / 180.0;

// The place `miles` from (lat, lon) along the initial bearing `degrees`, on the same sphere.
std::pair<double, double> destination(double lat, double lon, double degrees, double miles) {
    // 3958.8 is the sphere's radius in miles, so d is the angle travelled as seen from the centre:
    // 12 miles is about 0.00303 radians.
    const double d = miles / 3958.8, p1 = lat * radians, b = degrees * radians;
    const double p2 = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(b));
    const double l2 = lon * radians + std::atan2(std::sin(b) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
    return {p2 / radians, l2 / radians};
}

TEST(DistanceAndDirectionText, DistancesAndCompassWords) {
    struct Case {
        const char* name;
        double bearing, miles;
        const char* text;
    };
    // The factor 1 + 1e-9 keeps rounding in the sines and arcsines from bringing 1.5 miles back as
    // slightly less, which would read as 1 mile.
    const Case cases[] = {
        {"identical places", 0.0, 0.0, "less than a mile away"},
        {"just under half a mile", 45.0, 0.49, "less than a mile away"},
        {"over half a mile is a mile", 45.0, 0.6, "1 mile northeast"},
        {"still a mile", 90.0, 1.49, "1 mile east"},
        {"a mile and a half is two miles", 90.0, 1.5 * (1 + 1e-9), "2 miles east"},
        {"due north", 0.0, 12.0, "12 miles north"},
        {"just west of north", 350.0, 12.0, "12 miles north"},
        {"north up to 22.5 degrees", 22.4, 12.0, "12 miles north"},
        {"northeast from 22.5 degrees", 22.6, 12.0, "12 miles northeast"},
        {"south", 180.0, 300.0, "300 miles south"},
        {"west", 270.0, 1'000.0, "1000 miles west"},
        {"southwest", 225.0, 40.0, "40 miles southwest"},
        {"northwest", 315.0, 40.0, "40 miles northwest"},
    };
    const double lat = 40.0, lon = -100.0;
    for (const auto& c : cases) {
        const auto [lat2, lon2] = destination(lat, lon, c.bearing, c.miles);
        EXPECT_EQ(distance_and_direction_text(lat, lon, lat2, lon2), c.text) << c.name;
    }
}

TEST(DistanceAndDirectionText, AcrossTheDateLineAndToTheFarSide) {
    // Two degrees along the equator are 2 x pi / 180 x 3958.8, about 138.2 miles, and the short
    // way runs east across the meridian.
    EXPECT_EQ(distance_and_direction_text(0.0, 179.0, 0.0, -179.0), "138 miles east");
    // The far side of grid square FN42: half the Earth, not "nan miles".
    const auto fn42 = grid_to_lat_lon("FN42").value();
    EXPECT_EQ(distance_and_direction_text(-fn42.latitude, fn42.longitude + 180.0, fn42.latitude, fn42.longitude),
              "12437 miles west");
}

}  // namespace
}  // namespace bw
