/*
 * Checks the geography helpers: compass words, distance and bearing between two points, the spoken
 * phrase built from them, and the handling of positions that lie off the usual ranges. Most tests
 * walk a table whose rows sit on or just beside a boundary, because that is where rounding,
 * wrapping and refusal change the answer. Angles are in degrees and distances in miles.
 */
#include "src/base/geo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace bw {
namespace {

TEST(Geo, CompassWordsCoverFortyFiveDegreesEach) {
    struct Case {
        double degrees;
        const char* word;
    };
    // Each word covers 22.5 degrees either side of its direction, and the lower edge belongs to
    // it: 22.5 is already northeast and 337.5 is north again. Bearings outside 0 to 360 are
    // wrapped first, so -90 reads as 270, west, and 765 as 45, northeast.
    const Case cases[] = {
        {0, "north"},       {22.4, "north"},     {22.5, "northeast"}, {67.4, "northeast"}, {90, "east"},
        {180, "south"},     {270, "west"},       {315, "northwest"},  {337.4, "northwest"}, {337.5, "north"},
        {360, "north"},     {-10, "north"},      {-90, "west"},       {720 + 45, "northeast"},
    };
    for (const auto& c : cases) EXPECT_EQ(compass_word(c.degrees), c.word) << c.degrees;
}

TEST(Geo, DistanceAndBearingOnTheSphere) {
    // A degree of latitude is 7,917.6 * pi / 360 miles.
    const auto north = distance_and_bearing(0, 0, 1, 0);
    EXPECT_NEAR(north.miles, 7917.6 * 3.141592653589793 / 360.0, 1e-9);
    EXPECT_NEAR(north.degrees, 0.0, 1e-12);
    const auto west = distance_and_bearing(0, 0, 0, -1);
    EXPECT_NEAR(west.degrees, 270.0, 1e-9);  // never -90
    const auto same = distance_and_bearing(45.5, -122.6, 45.5, -122.6);
    EXPECT_EQ(same.miles, 0.0);
    // Across the date line on the equator: 2 degrees of longitude.
    const auto across = distance_and_bearing(0, 179, 0, -179);
    EXPECT_NEAR(across.miles, 138.2, 0.1);
    EXPECT_NEAR(across.degrees, 90.0, 1e-9);
}

TEST(Geo, OppositeSidesOfTheEarthAreHalfItsCircumferenceApart) {
    // At opposite points rounding can carry the usual great-circle formula just outside the range
    // of its inverse function and give NaN, hence the check before the distance. Half the
    // circumference is about 12,436.9 miles. Every direction leads to the opposite point, so the
    // bearing is only held to its range. Longitudes here run up to 331.21, unfolded.
    for (const auto& [lat, lon] : {std::pair{0.0, 0.0}, {42.5, -71.0}, {-33.87, 151.21}, {89.9, 10.0}}) {
        const auto d = distance_and_bearing(lat, lon, -lat, lon + 180.0);
        ASSERT_FALSE(std::isnan(d.miles)) << lat << " " << lon;
        EXPECT_NEAR(d.miles, 7917.6 * 3.141592653589793 / 2.0, 0.5) << lat << " " << lon;
        EXPECT_GE(d.degrees, 0.0);
        EXPECT_LT(d.degrees, 360.0);
    }
}

TEST(Geo, DistancePhraseSaysWholeMilesAndTheWord) {
    struct Case {
        const char* name;
        double miles, degrees;
        const char* phrase;
    };
    // The limit for "right overhead" is tested on the distance itself, before rounding. Halves go
    // to the even number, so 1.5 and 2.5 both give 2, while 3.5 gives 4.
    const Case cases[] = {
        {"just under half a mile", 0.49, 45, "right overhead"},
        {"nothing at all", 0.0, 0, "right overhead"},
        {"one mile", 1.2, 45, "1 mile northeast"},
        {"a mile and a half is two", 1.5, 90, "2 miles east"},
        {"just under a mile and a half", 1.49, 180, "1 mile south"},
        {"a half goes to the even number", 2.5, 270, "2 miles west"},
        {"and up from an odd one", 3.5, 270, "4 miles west"},
        {"far", 12.3, 350, "12 miles north"},
        {"no thousands comma", 2345.4, 337.4, "2345 miles northwest"},
    };
    for (const auto& c : cases) EXPECT_EQ(distance_phrase(c.miles, c.degrees), c.phrase) << c.name;
    EXPECT_EQ(whole_miles_text(0.7), "1 mile");
    EXPECT_EQ(whole_miles_text(0.4), "0 mile") << "the unit follows the distance, not the rounded number";
}

TEST(Geo, PositionsAreFoldedOntoTheEarthOrRefused) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double latitude, longitude;
        std::optional<LatLon> position;
    };
    // Longitude is brought back by whole turns: 234.9 - 360 is -125.1, 602.6 - 720 is -117.4 and
    // -725 + 720 is -5. Both 180 and -180 stay as given. Latitude is not folded, so anything past
    // a pole is refused, as are NaN and infinity.
    const Case cases[] = {
        {"an ordinary place", 52.2572, 3.919, LatLon{52.2572, 3.919}},
        {"just past the date line going west", 52.0, -180.05, LatLon{52.0, 179.95}},
        {"just past the date line going east", 52.0, 180.05, LatLon{52.0, -179.95}},
        {"the date line itself stays", 10.0, 180.0, LatLon{10.0, 180.0}},
        {"and from the west too", 10.0, -180.0, LatLon{10.0, -180.0}},
        {"more than half a turn", -89.5, 234.9, LatLon{-89.5, -125.1}},
        {"more than a turn", -89.5, 602.6, LatLon{-89.5, -117.4}},
        {"whole turns west", 0.0, -725.0, LatLon{0.0, -5.0}},
        {"the poles are on the Earth", -90.0, 0.0, LatLon{-90.0, 0.0}},
        {"past the south pole", -92.9, 10.0, std::nullopt},
        {"past the north pole", 90.0001, 10.0, std::nullopt},
        {"latitude not a number", nan, 10.0, std::nullopt},
        {"longitude not a number", 10.0, nan, std::nullopt},
        {"longitude endless", 10.0, inf, std::nullopt},
        {"latitude endless", -inf, 10.0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = earth_position(c.latitude, c.longitude);
        ASSERT_EQ(got.has_value(), c.position.has_value()) << c.name;
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->latitude, c.position->latitude) << c.name;
        // Adding or taking away turns leaves a small rounding error in the longitude, so it gets a
        // tolerance; the latitude comes back as given.
        EXPECT_NEAR(got->longitude, c.position->longitude, 1e-9) << c.name;
    }
}

TEST(Geo, WrittenDegreesAreTakenAsTheyStandOrRefused) {
    EXPECT_TRUE(on_the_earth(90.0, -180.0));
    EXPECT_TRUE(on_the_earth(-45.5, 179.99));
    EXPECT_FALSE(on_the_earth(-90.02, 10.0));
    EXPECT_FALSE(on_the_earth(10.0, 180.04)) << "a written longitude is not folded";
    EXPECT_FALSE(on_the_earth(std::nan(""), 0.0));
    EXPECT_EQ(folded_longitude(179.5), 179.5);
    // 540 is 180 plus one turn, yet it lands on -180, whereas a plain 180 passes through
    // earth_position unchanged.
    EXPECT_NEAR(folded_longitude(540.0), -180.0, 1e-12);
}

}  // namespace
}  // namespace bw
