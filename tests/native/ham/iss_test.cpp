/*
 * Pins down great_circle_miles, which gives the miles and the bearing in degrees from one place to
 * another. Chosen pairs cover the compass directions, the date line and identical places, where
 * the bearing must still be a number from 0 up to but not including 360. Grid square centres are
 * then measured from their antipodes, where rounding is most troublesome.
 */
#include "src/ham/iss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "src/ham/ft8/message.h"

namespace bw {
namespace {

// A sphere 7917.6 miles across is about 24,874 miles around, so a mile is about 0.01447 degrees
// and a degree about 69.1 miles, the distance expected below.
constexpr double mile_of_latitude_degrees = 360.0 / (7917.6 * std::numbers::pi);

TEST(GreatCircleMiles, DistancesAndBearings) {
    struct Case {
        const char* name;
        double lat1, lon1, lat2, lon2;
        double miles, bearing;
        double tolerance;
    };
    const Case cases[] = {
        {"identical places", 45.52, -122.68, 45.52, -122.68, 0.0, 0.0, 1e-9},
        {"due north", 10.0, 20.0, 10.0 + 100 * mile_of_latitude_degrees, 20.0, 100.0, 0.0, 1e-6},
        {"due south", 10.0, 20.0, 10.0 - 100 * mile_of_latitude_degrees, 20.0, 100.0, 180.0, 1e-6},
        {"due west is 270, never -90", 0.0, 0.0, 0.0, -1.0, 69.1, 270.0, 0.05},
        {"due east", 0.0, 0.0, 0.0, 1.0, 69.1, 90.0, 0.05},
        {"across the date line", 0.0, 179.0, 0.0, -179.0, 138.2, 90.0, 0.05},
        {"across the date line westward", 0.0, -179.0, 0.0, 179.0, 138.2, 270.0, 0.05},
    };
    for (const auto& c : cases) {
        const auto [miles, bearing] = great_circle_miles(c.lat1, c.lon1, c.lat2, c.lon2);
        // The tolerance grows with distance beyond 100 miles: 0.05 becomes about 0.069 at 138.2.
        EXPECT_NEAR(miles, c.miles, c.tolerance * std::max(1.0, c.miles / 100)) << c.name;
        EXPECT_NEAR(bearing, c.bearing, 1e-6) << c.name;
        EXPECT_GE(bearing, 0.0) << c.name;
        EXPECT_LT(bearing, 360.0) << c.name;
    }
}

TEST(GreatCircleMiles, TheFarSideOfAGridSquareIsANumber) {
    // Every grid square's centre against its antipode: a just over 1 from rounding must not
    // give not-a-number.
    for (char l1 = 'A'; l1 <= 'R'; ++l1) {
        for (char d2 = '0'; d2 <= '9'; ++d2) {
            const char grid[] = {l1, 'J', '5', d2, '\0'};
            const auto centre = grid_to_lat_lon(grid).value();
            const auto [miles, bearing] =
                great_circle_miles(-centre.latitude, centre.longitude + 180.0, centre.latitude, centre.longitude);
            ASSERT_FALSE(std::isnan(miles)) << grid;
            // Half of 24,874 miles. Every direction leads to an antipode, so the bearing's value
            // isn't checked.
            EXPECT_NEAR(miles, 12'437.0, 0.5) << grid;
            EXPECT_FALSE(std::isnan(bearing)) << grid;
        }
    }
}

}  // namespace
}  // namespace bw
