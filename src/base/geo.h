#pragma once
// The program's one great-circle distance, bearing and compass word: planes, airports, ACARS,
// FT8, WSPR, APRS, the space station and the balloons all measure from the user's place with
// these. And the one check of a position heard from the air, which keeps every stored place on
// the Earth.
#include <optional>
#include <string>
#include <string_view>

namespace bw {

// A point on the Earth in degrees, north and east positive.
struct LatLon {
    double latitude = 0.0;
    double longitude = 0.0;
    bool operator==(const LatLon&) const = default;
};

// A longitude brought into -180 ... 180 by whole turns: 180.05 becomes -179.95, 602.6 becomes
// -117.4. A longitude already in that range, 180 and -180 included, comes back as it is.
double folded_longitude(double longitude);

// True for a latitude of at most 90 and a longitude of at most 180 in size, both finite: a point
// written as degrees on the Earth, taken as it stands.
bool on_the_earth(double latitude, double longitude);

// A position worked out from what a decoder heard, with its longitude folded; nothing when it
// cannot be on the Earth (a latitude beyond a pole, or a value that is not a finite number).
std::optional<LatLon> earth_position(double latitude, double longitude);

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

// Where a heard position lies from the user's place, all four in degrees: "less than a mile away"
// below half a mile, else the whole miles and the compass word as whole_miles_text and
// compass_word give them, "1 mile west", "12 miles southeast".
std::string distance_and_direction_text(double lat1, double lon1, double lat2, double lon2);

// Where a point lies from the user: "right overhead" below half a mile, else the whole miles and
// the compass word of the bearing, "12 miles northwest".
std::string distance_phrase(double miles, double degrees);

}  // namespace bw
