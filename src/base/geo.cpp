/*
 * Measures great circles between points in degrees and puts the result into words. A heard
 * position goes through earth_position, which folds the longitude and refuses what can't be on the
 * Earth; distance_and_bearing checks nothing itself, so its callers must pass finite degrees. The
 * phrase functions then round the miles and turn the bearing into one of eight words. Nothing is
 * kept between calls.
 */
#include "src/base/geo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "src/base/text.h"

namespace bw {

namespace {

constexpr double earth_diameter_miles = 7917.6;
constexpr double radians_a_degree = 0.017453292519943295;
constexpr double degrees_a_radian = 57.29577951308232;

constexpr std::array<std::string_view, 8> compass_words{"north", "northeast", "east", "southeast",
                                                        "south", "southwest", "west", "northwest"};

// Into 0 <= d < 360; fmod keeps the dividend's sign.
double reduced_degrees(double d) {
    double r = std::fmod(d, 360.0);
    if (r < 0.0) r += 360.0;
    if (r >= 360.0) r -= 360.0;  // -1e-17 + 360 rounds to 360
    return r;
}

}  // namespace

double folded_longitude(double longitude) {
    // Returning early keeps 180 as it is; the arithmetic below would make it -180. Outside the
    // range, -190 becomes -10, then 350, then 170.
    if (longitude >= -180.0 && longitude <= 180.0) return longitude;
    double r = std::fmod(longitude + 180.0, 360.0);
    if (r < 0.0) r += 360.0;
    return r - 180.0;
}

bool on_the_earth(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 180.0;
}

std::optional<LatLon> earth_position(double latitude, double longitude) {
    if (!std::isfinite(longitude)) return std::nullopt;
    const LatLon folded{latitude, folded_longitude(longitude)};
    if (!on_the_earth(folded.latitude, folded.longitude)) return std::nullopt;
    return folded;
}

DistanceAndBearing distance_and_bearing(double from_lat, double from_lon, double to_lat, double to_lon) {
    const double p1 = from_lat * radians_a_degree, l1 = from_lon * radians_a_degree;
    const double p2 = to_lat * radians_a_degree, l2 = to_lon * radians_a_degree;
    const double sin_dp = std::sin((p2 - p1) / 2.0), sin_dl = std::sin((l2 - l1) / 2.0);
    // The haversine form stays precise for points close together, where the arccosine of the
    // cosine rule loses digits.
    double a = sin_dp * sin_dp + std::cos(p1) * std::cos(p2) * sin_dl * sin_dl;
    // Rounding lifts `a` just above 1 for points on opposite sides of the Earth, and asin of that
    // is not a number.
    a = std::clamp(a, 0.0, 1.0);
    DistanceAndBearing out;
    out.miles = earth_diameter_miles * std::asin(std::sqrt(a));
    // The east and north parts of the starting direction; with y first, atan2 measures clockwise
    // from north. Due west gives -90, reduced to 270, and two equal points give 0.
    const double y = std::sin(l2 - l1) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(l2 - l1);
    out.degrees = reduced_degrees(std::atan2(y, x) * degrees_a_radian);
    return out;
}

std::string_view compass_word(double degrees) {
    if (!std::isfinite(degrees)) return compass_words[0];
    const double b = reduced_degrees(degrees);
    // Adding half a sector centres each word on its direction, and the remainder wraps the top
    // one: 350 gives 372.5 / 45, floor 8, index 0, north.
    const auto index = static_cast<std::size_t>(std::floor((b + 22.5) / 45.0)) % compass_words.size();
    return compass_words[index];
}

std::string whole_miles_text(double miles) {
    return decimal_text(miles, 0) + (miles < 1.5 ? " mile" : " miles");
}

std::string distance_and_direction_text(double lat1, double lon1, double lat2, double lon2) {
    const DistanceAndBearing d = distance_and_bearing(lat1, lon1, lat2, lon2);
    if (d.miles < 0.5) return "less than a mile away";
    return whole_miles_text(d.miles) + " " + std::string(compass_word(d.degrees));
}

std::string distance_phrase(double miles, double degrees) {
    if (miles < 0.5) return "right overhead";
    return whole_miles_text(miles) + " " + std::string(compass_word(degrees));
}

}  // namespace bw
