#pragma once
// The program's one great-circle distance, bearing and compass word: planes, airports, ACARS,
// FT8, WSPR, APRS, the space station and the balloons all measure from the user's place with
// these.
#include <string>
#include <string_view>

namespace bw {

// A point on the Earth in degrees, north and east positive.
struct LatLon {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const LatLon&) const = default;
};

struct DistanceAndBearing {
    double miles = 0.0;
    double degrees = 0.0;  // initial bearing, 0 <= degrees < 360, clockwise from true north
};

// Great circle on a sphere of 7,917.6 miles across, from (from_lat, from_lon) to (to_lat, to_lon),
// all in degrees, north and east positive.
DistanceAndBearing distance_and_bearing(double from_lat, double from_lon, double to_lat, double to_lon);

// "north", "northeast", ... "northwest": each word covers 45 degrees centred on its direction.
std::string_view compass_word(double degrees);

// The whole miles with their unit: "1 mile" below 1.5 miles, else "12 miles", the number rounded
// with a half going to the even number.
std::string whole_miles_text(double miles);

// Where a point lies from the user: "right overhead" below half a mile, else the whole miles and
// the compass word of the bearing, "12 miles northwest".
std::string distance_phrase(double miles, double degrees);

}  // namespace bw
