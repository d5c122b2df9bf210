#pragma once
// Our own orbit propagator of the published SGP4 model, near-Earth only (periods under 225
// minutes), with the WGS-72 constants the model's element sets are made for: the two-line element
// reader, the propagation constants made once per element set, and the position in the TEME frame
// (true equator, mean equinox) at a time in minutes after the epoch.
#include <cstdint>
#include <optional>
#include <string_view>

namespace bw::sgp4 {

// Lines 1 and 2 of a two-line element set, as read.
struct TwoLineElements {
    std::uint32_t catalogue = 0;
    // The epoch as a UTC calendar date and time of day.
    int year = 1970, month = 1, day = 1;
    std::int64_t seconds = 0;      // of the day, 0 to 86,399
    std::int64_t nanoseconds = 0;  // of the second
    double bstar = 0.0;            // per Earth radius
    double inclination = 0.0;      // degrees
    double node = 0.0;             // right ascension of the ascending node, degrees
    double eccentricity = 0.0;
    double perigee = 0.0;       // argument of perigee, degrees
    double mean_anomaly = 0.0;  // degrees
    double mean_motion = 0.0;   // revolutions a day
};

// Both lines at least 69 characters, each with its line number, a right mod-10 checksum in
// column 69, every field it reads a number, and one catalogue number; otherwise nothing.
std::optional<TwoLineElements> read_two_line_elements(std::string_view line1, std::string_view line2);

// The model's constants of one satellite, made once from its elements.
struct Constants {
    double no = 0, ecco = 0, inclo = 0, nodeo = 0, argpo = 0, mo = 0, bstar = 0;
    double con41 = 0, cc1 = 0, cc4 = 0, cc5 = 0, d2 = 0, d3 = 0, d4 = 0, delmo = 0, eta = 0;
    double argpdot = 0, omgcof = 0, sinmao = 0, t2cof = 0, t3cof = 0, t4cof = 0, t5cof = 0;
    double x1mth2 = 0, x7thm1 = 0, mdot = 0, nodedot = 0, xlcof = 0, xmcof = 0, nodecf = 0, aycof = 0;
    bool simple = false;  // perigee below 220 km: the drag terms of higher order are left out
};

// Nothing for elements the model refuses: deep-space periods, an eccentricity outside 0 up to 1,
// a mean motion of 0 or less, or an orbit that fails already at its epoch.
std::optional<Constants> make_constants(const TwoLineElements& elements);

struct Position {
    double x = 0, y = 0, z = 0;  // km, TEME
};

// Nothing when the model breaks down at that time (eccentricity out of range, a decayed orbit).
std::optional<Position> propagate(const Constants& constants, double minutes);

}  // namespace bw::sgp4
