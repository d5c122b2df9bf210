#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "src/base/geo.h"
#include "src/ham/iss.h"
#include "src/ham/sgp4.h"
#include "testkit/fake_clock.h"

namespace bw {
namespace {

constexpr const char* iss_line1 = "1 25544U 98067A   26100.50000000  .00016717  00000-0  30270-3 0  9991";
constexpr const char* iss_line2 = "2 25544  51.6399 120.0000 0005000  90.0000 270.0000 15.49500000500000";
constexpr double iss_epoch = 1'775'822'400.0;

// The line with its mod-10 checksum in column 69 made right.
std::string with_checksum(std::string line) {
    line.resize(69, ' ');
    int sum = 0;
    for (std::size_t i = 0; i < 68; ++i) {
        if (line[i] >= '0' && line[i] <= '9') sum += line[i] - '0';
        if (line[i] == '-') sum += 1;
    }
    line[68] = static_cast<char>('0' + sum % 10);
    return line;
}

OrbitElements iss_orbit() {
    const auto orbit = parse_orbit_elements(std::string(iss_line1) + "\n" + iss_line2 + "\n");
    EXPECT_TRUE(orbit);
    return orbit.value_or(OrbitElements{});
}

double norm(double x, double y, double z) {
    return std::sqrt(x * x + y * y + z * z);
}

sgp4::Position at(const OrbitElements& orbit, double minutes) {
    const auto p = sgp4::propagate(orbit.constants, minutes);
    EXPECT_TRUE(p) << minutes;
    return p.value_or(sgp4::Position{});
}

TEST(Sgp4, TheStationsReferencePositions) {
    const OrbitElements orbit = iss_orbit();
    EXPECT_EQ(orbit.epoch, iss_epoch);
    struct Case {
        double minutes, x, y, z;
    };
    const Case cases[] = {
        {0, -3388.567, 5892.177, -14.525},
        {720, 3693.419, 2052.784, -5333.204},
        {2880, -2596.669, 6270.823, 358.776},
    };
    for (const auto& c : cases) {
        const sgp4::Position p = at(orbit, c.minutes);
        EXPECT_LT(norm(p.x - c.x, p.y - c.y, p.z - c.z), 0.010) << c.minutes << ": " << p.x << " " << p.y << " " << p.z;
    }
}

// The model's published near-Earth verification cases.
TEST(Sgp4, ThePublishedVerificationCases) {
    struct Case {
        const char* name;
        std::string line1, line2;
        double minutes, x, y, z, tolerance_km;
    };
    // The test set of the original report (its lines have no checksums that count) and an
    // eccentric orbit of the later verification set.
    const std::string report1 = with_checksum("1 88888U          80275.98708465  .00073094  13844-3  66816-4 0    8");
    const std::string report2 = with_checksum("2 88888  72.8435 115.9689 0086731  52.6988 110.5714 16.05824518   10");
    const std::string eccentric1 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753";
    const std::string eccentric2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667";
    const Case cases[] = {
        {"report, epoch", report1, report2, 0, 2328.97048951, -5995.22076416, 1719.97067261, 0.05},
        {"report, 6 hours", report1, report2, 360, 2456.10705566, -6071.93853760, 1222.89727783, 0.5},
        {"report, 12 hours", report1, report2, 720, 2567.56195068, -6112.50384522, 713.96397400, 0.5},
        {"report, 18 hours", report1, report2, 1080, 2663.09078980, -6115.48229980, 196.39640427, 0.5},
        {"report, a day", report1, report2, 1440, 2742.55133057, -6079.67144775, -326.38095856, 0.5},
        {"eccentric, epoch", eccentric1, eccentric2, 0, 7022.46529266, -1400.08296755, 0.03995155, 0.01},
    };
    for (const auto& c : cases) {
        const auto orbit = parse_orbit_elements(c.line1 + "\n" + c.line2);
        ASSERT_TRUE(orbit) << c.name;
        const sgp4::Position p = at(*orbit, c.minutes);
        EXPECT_LT(norm(p.x - c.x, p.y - c.y, p.z - c.z), c.tolerance_km)
            << c.name << ": " << p.x << " " << p.y << " " << p.z;
    }
}

TEST(Sgp4, AStationLikeOrbitKeepsItsRadiusPeriodAndEnergy) {
    const OrbitElements orbit = iss_orbit();
    constexpr double mu = 398'600.8;
    const double period = 1440.0 / 15.495;
    double lowest = 1e9, highest = 0, energy_first = 0, energy_low = 1e9, energy_high = -1e9;
    for (double t = 0; t <= 3 * 1440.0; t += 1.0) {
        const sgp4::Position p = at(orbit, t);
        const double r = norm(p.x, p.y, p.z);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
        // Speed from one second either side; then the orbital energy, which only drag and the
        // Earth's flattening move.
        const sgp4::Position a = at(orbit, t - 1.0 / 120.0), b = at(orbit, t + 1.0 / 120.0);
        const double v = norm(b.x - a.x, b.y - a.y, b.z - a.z);
        EXPECT_GT(v, 7.5) << t;
        EXPECT_LT(v, 7.8) << t;
        const double energy = v * v / 2.0 - mu / r;
        if (t == 0) energy_first = energy;
        energy_low = std::min(energy_low, energy);
        energy_high = std::max(energy_high, energy);
    }
    EXPECT_GT(lowest, 6378.0 + 380.0);
    EXPECT_LT(highest, 6378.0 + 460.0);
    EXPECT_LT((energy_high - energy_low) / std::fabs(energy_first), 2e-3);
    // After one period the station is back near where it started; the node's drift of about
    // 5 degrees a day moves it by some tens of km.
    const sgp4::Position p0 = at(orbit, 100.0), p1 = at(orbit, 100.0 + period);
    EXPECT_LT(norm(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z), 100.0);
    const sgp4::Position half = at(orbit, 100.0 + period / 2);
    EXPECT_GT(norm(half.x - p0.x, half.y - p0.y, half.z - p0.z), 13'000.0);
}

TEST(Sgp4, TheTrackIsContinuousAndStaysWithinTheInclination) {
    const OrbitElements orbit = iss_orbit();
    double northmost = -90, southmost = 90;
    sgp4::Position last = at(orbit, 0);
    for (double t = 0.01; t <= 2 * 1440.0; t += 0.5) {
        const sgp4::Position p = at(orbit, t);
        const double step = norm(p.x - last.x, p.y - last.y, p.z - last.z);
        EXPECT_LT(step, 7.8 * 31.0) << t;
        const double latitude = std::asin(p.z / norm(p.x, p.y, p.z)) * 180.0 / std::numbers::pi;
        northmost = std::max(northmost, latitude);
        southmost = std::min(southmost, latitude);
        last = p;
    }
    EXPECT_NEAR(northmost, 51.64, 0.2);
    EXPECT_NEAR(southmost, -51.64, 0.2);
    // Tiny steps move it by tiny amounts: no jump in the model's angles.
    for (double t : {0.0, 93.0, 1000.0, 4000.0}) {
        const sgp4::Position a = at(orbit, t), b = at(orbit, t + 1e-4);
        EXPECT_LT(norm(b.x - a.x, b.y - a.y, b.z - a.z), 0.05) << t;
    }
}

TEST(Sgp4, RefusedElements) {
    const std::string l1 = iss_line1, l2 = iss_line2;
    struct Case {
        const char* name;
        std::string line1, line2;
    };
    auto replace = [](std::string line, std::size_t column, const std::string& text) {
        line.replace(column - 1, text.size(), text);
        return with_checksum(line);
    };
    const Case cases[] = {
        {"line 1 shorter than 69", l1.substr(0, 68), l2},
        {"line 2 shorter than 69", l1, l2.substr(0, 68)},
        {"a wrong checksum on line 1", l1.substr(0, 68) + "2", l2},
        {"a wrong checksum on line 2", l1, l2.substr(0, 68) + "9"},
        {"the inclination not a number", l1, replace(l2, 9, "51.6x99")},
        {"the mean motion not a number", l1, replace(l2, 53, "15.4950000O")},
        {"the eccentricity with a point", l1, replace(l2, 27, "0.00500")},
        {"B* not packed", l1, replace(l1, 54, " 3027a-3")},
        {"the epoch day not a number", replace(l1, 21, "1o0.50000000"), l2},
        {"day 366 of a common year", replace(l1, 21, "366.50000000"), l2},
        {"two catalogue numbers", l1, replace(l2, 3, "25545")},
        {"a period of 225 minutes is deep space", l1, replace(l2, 53, " 6.40000000")},
        {"a geostationary orbit", l1, replace(l2, 53, " 1.00270000")},
        {"the lines swapped", l2, l1},
    };
    for (const auto& c : cases) EXPECT_FALSE(parse_orbit_elements(c.line1 + "\n" + c.line2)) << c.name;
    // A period just under 225 minutes is still near-Earth.
    EXPECT_TRUE(parse_orbit_elements(l1 + "\n" + replace(l2, 53, " 6.45000000")));
}

TEST(ParseOrbitElements, FindingTheLines) {
    const std::string l1 = iss_line1, l2 = iss_line2;
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"three lines with CRLF", "ISS (ZARYA)\r\n" + l1 + "\r\n" + l2 + "\r\n", true},
        {"blank lines between", "ISS (ZARYA)\r\n\r\n   \r\n" + l1 + "\n\n\n" + l2 + "  \t\n\n", true},
        {"two lines without an end", l1 + "\n" + l2, true},
        {"a blank before the 1", " " + l1 + "\n" + l2 + "\n", false},
        {"a 1 line then a name", l1 + "\nISS (ZARYA)\n" + l2 + "\n", false},
        {"a lone 1 line before a valid pair", l1 + "\nISS\n" + l1 + "\n" + l2 + "\n", false},
        {"a 1 line last", "ISS\n" + l1 + "\n", false},
        {"a web page", "<html><body>Not found</body></html>", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_orbit_elements(c.text).has_value(), c.parses) << c.name;
}

TEST(ParseOrbitElements, TheEpochToTheMicrosecond) {
    auto replace_epoch = [](const std::string& epoch) {
        std::string line = iss_line1;
        line.replace(18, 14, epoch);
        return with_checksum(line);
    };
    struct Case {
        const char* epoch;
        double unix_seconds;
    };
    const Case cases[] = {
        {"26100.50000000", 1'775'822'400.0},
        // 1 January of 2000 and 1999: years from 57 are of the 1900s.
        {"00001.00000000", 946'684'800.0},
        {"99001.00000000", 915'148'800.0},
        // Leap day: 29 February 2024 is day 60.
        {"24060.00000000", 1'709'164'800.0},
        // 0.00000001 day is 864 microseconds.
        {"26100.00000001", 1'775'779'200.000864},
    };
    for (const auto& c : cases) {
        const auto orbit = parse_orbit_elements(replace_epoch(c.epoch) + "\n" + iss_line2);
        ASSERT_TRUE(orbit) << c.epoch;
        EXPECT_DOUBLE_EQ(orbit->epoch, c.unix_seconds) << c.epoch;
    }
}

// The station's Earth-fixed position by the same rotation the look angles use.
struct Fixed {
    double x, y, z;
};
Fixed earth_fixed(const OrbitElements& orbit, double time) {
    const sgp4::Position p = at(orbit, (time - orbit.epoch) / 60.0);
    const double t = (time - 946'728'000.0) / 31'557'600.0 / 100.0;
    const double gmst = 67'310.54841 + 3'164'400'184.812866 * t + 0.093104 * t * t - 0.0000062 * t * t * t;
    const double theta = std::fmod(gmst * std::numbers::pi / 180.0 / 240.0, 2 * std::numbers::pi);
    return {std::cos(theta) * p.x + std::sin(theta) * p.y, -std::sin(theta) * p.x + std::cos(theta) * p.y, p.z};
}

// Geodetic latitude and longitude of an Earth-fixed point, by fixed-point steps.
LatLon geodetic(const Fixed& f) {
    constexpr double a = 6378.137, e2 = 0.0066943799901413165;
    const double p = std::hypot(f.x, f.y);
    double lat = std::atan2(f.z, p * (1 - e2));
    for (int i = 0; i < 20; ++i) {
        const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
        const double h = p / std::cos(lat) - n;
        lat = std::atan2(f.z, p * (1 - e2 * n / (n + h)));
    }
    return {lat * 180 / std::numbers::pi, std::atan2(f.y, f.x) * 180 / std::numbers::pi};
}

TEST(LookAngles, KnownGeometries) {
    const OrbitElements orbit = iss_orbit();
    for (double time : {iss_epoch, iss_epoch + 5'000.0, iss_epoch + 100'000.0}) {
        const Fixed f = earth_fixed(orbit, time);
        const LatLon below = geodetic(f);
        // Right under it: overhead, at its height.
        const auto overhead = look_angles(orbit, below.latitude, below.longitude, time).value();
        EXPECT_GT(overhead.elevation, 89.99) << time;
        EXPECT_NEAR(overhead.range, 420.0, 40.0) << time;
        // On the far side of the Earth: straight down.
        const auto far = look_angles(orbit, -below.latitude, below.longitude + 180.0, time).value();
        EXPECT_LT(far.elevation, -89.5) << time;
        // A few hundred km south and a little east: the station stands low, just west of north,
        // where the great circle towards the point under it points; so -10 comes out as 350.
        const double lat = below.latitude - 4.0;
        const double lon = below.longitude + 0.8;
        const auto seen = look_angles(orbit, lat, lon, time).value();
        const double bearing = distance_and_bearing(lat, lon, below.latitude, below.longitude).degrees;
        EXPECT_GT(bearing, 340.0) << time;
        EXPECT_NEAR(seen.azimuth, bearing, 0.5) << time;
        EXPECT_GE(seen.azimuth, 0.0);
        EXPECT_LT(seen.azimuth, 360.0);
        // The elevation as the angle between the line of sight and the local vertical, worked out
        // another way: the ellipsoid's normal at the observer.
        constexpr double a = 6378.137, e2 = 0.0066943799901413165;
        const double phi = lat * std::numbers::pi / 180, lambda = lon * std::numbers::pi / 180;
        const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        const double ox = n * std::cos(phi) * std::cos(lambda), oy = n * std::cos(phi) * std::sin(lambda),
                     oz = n * (1 - e2) * std::sin(phi);
        const double dx = f.x - ox, dy = f.y - oy, dz = f.z - oz;
        const double range = norm(dx, dy, dz);
        const double nx = std::cos(phi) * std::cos(lambda), ny = std::cos(phi) * std::sin(lambda), nz = std::sin(phi);
        const double elevation = 90.0 - std::acos((dx * nx + dy * ny + dz * nz) / range) * 180 / std::numbers::pi;
        EXPECT_NEAR(seen.elevation, elevation, 1e-6);
        EXPECT_NEAR(seen.range, range, 1e-6);
    }
}

// Up or down at one moment, as the pass search counts it.
bool up(const OrbitElements& orbit, double lat, double lon, double t) {
    const auto a = look_angles(orbit, lat, lon, t);
    return a && a->elevation >= 0;
}

constexpr double place_lat = 45.52, place_lon = -122.68;

TEST(FindPasses, MatchASearchSecondBySecond) {
    const OrbitElements orbit = iss_orbit();
    const double start = iss_epoch + 3'600.0;
    const auto passes = find_passes(orbit, place_lat, place_lon, start, 48.0);
    ASSERT_GE(passes.size(), 4u);
    // Every crossing of the horizon in the same span, one second at a time.
    std::vector<std::pair<double, double>> brute;
    bool was_up = up(orbit, place_lat, place_lon, start);
    double rise = was_up ? start : 0;
    for (double t = start + 1; t <= start + 48 * 3'600.0; t += 1) {
        const bool now_up = up(orbit, place_lat, place_lon, t);
        if (now_up && !was_up) rise = t;
        if (!now_up && was_up) brute.emplace_back(rise, t);
        was_up = now_up;
    }
    ASSERT_EQ(passes.size(), brute.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const IssPass& p = passes[i];
        EXPECT_NEAR(p.rise, brute[i].first, 1.0) << i;
        EXPECT_NEAR(p.set, brute[i].second, 1.0) << i;
        // The first moment found up and the first found down, each less than a second late.
        EXPECT_TRUE(up(orbit, place_lat, place_lon, p.rise)) << i;
        EXPECT_FALSE(up(orbit, place_lat, place_lon, p.rise - 1.0)) << i;
        EXPECT_FALSE(up(orbit, place_lat, place_lon, p.set)) << i;
        EXPECT_TRUE(up(orbit, place_lat, place_lon, p.set - 1.0)) << i;
        if (i > 0) {
            EXPECT_GT(p.rise, passes[i - 1].set);
        }
        // The peak on the 5-s grid from the rise, the highest of that grid.
        EXPECT_GE(p.highest_time, p.rise);
        EXPECT_LE(p.highest_time, p.set);
        const double steps = (p.highest_time - p.rise) / 5.0;
        EXPECT_EQ(steps, std::floor(steps)) << i;
        EXPECT_GE(p.highest_elevation, 0.0);
        double best = -90;
        for (double s = p.rise; s <= p.set; s += 5)
            best = std::max(best, look_angles(orbit, place_lat, place_lon, s)->elevation);
        EXPECT_EQ(p.highest_elevation, std::max(best, 0.0));
        EXPECT_DOUBLE_EQ(look_angles(orbit, place_lat, place_lon, p.highest_time)->elevation, best);
        EXPECT_DOUBLE_EQ(p.rise_azimuth, look_angles(orbit, place_lat, place_lon, p.rise)->azimuth);
        EXPECT_DOUBLE_EQ(p.set_azimuth, look_angles(orbit, place_lat, place_lon, p.set)->azimuth);
    }
}

TEST(FindPasses, APassUnderWayAtTheStartAndOneUnfinishedAtTheEnd) {
    const OrbitElements orbit = iss_orbit();
    const double start = iss_epoch + 3'600.0;
    const auto passes = find_passes(orbit, place_lat, place_lon, start, 48.0);
    ASSERT_GE(passes.size(), 2u);
    const IssPass& p = passes[1];
    // Started in the middle of it: it rises at the start exactly and sets as before.
    const auto from_middle = find_passes(orbit, place_lat, place_lon, p.highest_time, 2.0);
    ASSERT_FALSE(from_middle.empty());
    EXPECT_EQ(from_middle[0].rise, p.highest_time);
    EXPECT_NEAR(from_middle[0].set, p.set, 1.0);
    // Ended in the middle of it: it is left out; the one before stays.
    const auto to_middle = find_passes(orbit, place_lat, place_lon, start, (p.highest_time - start) / 3'600.0);
    ASSERT_EQ(to_middle.size(), 1u);
    EXPECT_EQ(to_middle[0], passes[0]);
    // A span that is not a multiple of 30 s and ends a moment before the set leaves it out too.
    const auto just_before = find_passes(orbit, place_lat, place_lon, start, (p.set - 0.1 - start) / 3'600.0);
    EXPECT_EQ(just_before.size(), 1u);
    EXPECT_TRUE(find_passes(orbit, place_lat, place_lon, start, 0.0).empty());
}

TEST(Doppler, ApproachingIsHeardHigherAndLeavingLower) {
    const OrbitElements orbit = iss_orbit();
    const auto passes = find_passes(orbit, place_lat, place_lon, iss_epoch, 24.0);
    ASSERT_FALSE(passes.empty());
    const IssPass& p = passes[0];
    const HomeLocation home{place_lat, place_lon};
    constexpr std::uint32_t sent = 437'800'000;
    const auto rising = doppler_frequency(orbit, place_lat, place_lon, sent, p.rise).value();
    const auto setting = doppler_frequency(orbit, place_lat, place_lon, sent, p.set).value();
    // At 7.7 km/s and 437.8 MHz the shift near the horizon is about 10 kHz.
    EXPECT_GT(rising, sent + 5'000);
    EXPECT_LT(rising, sent + 12'000);
    EXPECT_LT(setting, sent - 5'000);
    EXPECT_EQ(doppler_offset(sent, orbit, home, p.rise), static_cast<std::int32_t>(rising - sent));
    EXPECT_GT(doppler_offset(sent, orbit, home, p.rise), 0);
    EXPECT_LT(doppler_offset(sent, orbit, home, p.set), 0);
    // The range rate is the change of the range over one second about the time.
    const double rate = look_angles(orbit, place_lat, place_lon, p.rise + 0.5)->range -
                        look_angles(orbit, place_lat, place_lon, p.rise - 0.5)->range;
    EXPECT_EQ(rising, static_cast<std::uint32_t>(std::round((1 - rate / 299'792.458) * sent)));
}

TEST(Doppler, MissingPiecesAndFailures) {
    const OrbitElements orbit = iss_orbit();
    const HomeLocation home{place_lat, place_lon};
    EXPECT_EQ(doppler_offset(437'800'000, std::nullopt, home, iss_epoch), 0);
    EXPECT_EQ(doppler_offset(437'800'000, orbit, std::nullopt, iss_epoch), 0);
    EXPECT_EQ(doppler_tuning(437'800'000, std::nullopt, home), std::make_pair(437'550'000u, 0));
    EXPECT_EQ(doppler_tuning(437'800'000, orbit, std::nullopt), std::make_pair(437'550'000u, 0));
    EXPECT_EQ(doppler_tuning(200'000, std::nullopt, std::nullopt), std::make_pair(0u, 0));

    // Years after its epoch the model has given up on the orbit: no look, no partial offset.
    double failed = 0;
    for (double t = iss_epoch; t < iss_epoch + 40 * 365 * 86'400.0; t += 86'400.0) {
        if (!look_angles(orbit, place_lat, place_lon, t)) {
            failed = t;
            break;
        }
    }
    ASSERT_NE(failed, 0.0);
    EXPECT_FALSE(doppler_frequency(orbit, place_lat, place_lon, 437'800'000, failed));
    EXPECT_EQ(doppler_offset(437'800'000, orbit, home, failed), 0);
    EXPECT_TRUE(find_passes(orbit, place_lat, place_lon, failed, 2.0).empty());

    // On the clock: the centre 250 kHz below the heard frequency.
    testkit::ScopedFakeClock fake;
    const auto passes = find_passes(orbit, place_lat, place_lon, iss_epoch, 24.0);
    ASSERT_FALSE(passes.empty());
    fake->set_wall_time(WallTime(std::chrono::seconds(static_cast<std::int64_t>(passes[0].rise))));
    const auto [centre, offset] = doppler_tuning(437'800'000, orbit, home);
    EXPECT_GT(offset, 0);
    EXPECT_EQ(centre, static_cast<std::uint32_t>(437'800'000 + offset - 250'000));
}

}  // namespace
}  // namespace bw
