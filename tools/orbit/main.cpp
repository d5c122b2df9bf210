// orbit ELEMENTS MINUTES...
// orbit ELEMENTS --passes LAT LON START HOURS
// Runs the program's own propagator on a file of two-line elements, for comparing it with other
// propagators: per time (minutes after the epoch) "{minutes} {x} {y} {z}" in km in the TEME frame
// with six decimals, or "{minutes} failed"; with --passes, each pass over the place from START
// (Unix seconds) for HOURS as "{rise} {set} {highest time} {highest elevation} {rise azimuth}
// {set azimuth}", HOURS at most a year. Unreadable elements or a bad command line give one line on
// standard error and exit code 2.
#include <cstdio>
#include <string>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/ham/iss.h"

namespace {

int usage(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
}

// Numbers as typed, in the C locale's form whatever the system's.
bool parse_number(const char* text, double& value) {
    const auto number = bw::parse_decimal(text);
    if (!number) return false;
    value = *number;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage("usage: orbit ELEMENTS MINUTES... | orbit ELEMENTS --passes LAT LON START HOURS");
    const auto bytes = bw::read_file_bytes(argv[1]);
    if (!bytes) return usage(std::string("orbit: ") + argv[1] + " couldn't be read: " + bytes.error());
    const auto orbit = bw::parse_orbit_elements(bw::valid_utf8(*bytes));
    if (!orbit) return usage(std::string("orbit: ") + argv[1] + " holds no elements the propagator takes");

    if (std::string(argv[2]) == "--passes") {
        double lat = 0, lon = 0, start = 0, hours = 0;
        if (argc != 7 || !parse_number(argv[3], lat) || !parse_number(argv[4], lon) || !parse_number(argv[5], start) ||
            !parse_number(argv[6], hours))
            return usage("usage: orbit ELEMENTS --passes LAT LON START HOURS");
        // The search steps 30 s at a time: a year is some seconds of work, and elements that old
        // say little.
        if (!(hours >= 0.0 && hours <= 8'760.0)) return usage(std::string("orbit: HOURS is 0 to 8760, not ") + argv[6]);
        for (const bw::IssPass& p : bw::find_passes(*orbit, lat, lon, start, hours))
            std::printf("%.6f %.6f %.6f %.6f %.6f %.6f\n", p.rise, p.set, p.highest_time, p.highest_elevation,
                        p.rise_azimuth, p.set_azimuth);
        return 0;
    }
    for (int i = 2; i < argc; ++i) {
        double minutes = 0;
        if (!parse_number(argv[i], minutes)) return usage(std::string("orbit: not a number of minutes: ") + argv[i]);
        if (const auto p = bw::sgp4::propagate(orbit->constants, minutes))
            std::printf("%s %.6f %.6f %.6f\n", argv[i], p->x, p->y, p->z);
        else
            std::printf("%s failed\n", argv[i]);
    }
    return 0;
}
