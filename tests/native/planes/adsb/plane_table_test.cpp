/*
 * Checks the table that turns single ADS-B frames into aircraft, from decoding compact position
 * codes up to pruning and listing. Frames are built with known contents and applied with times
 * chosen by the test, so no clock is involved. A plane's first position needs an even and an odd
 * frame close in time; later ones are decoded from one frame against the position already held.
 * Both must lie within 300 miles of home, while altitude and time of hearing are taken even when
 * the position is refused.
 */
#include "src/planes/adsb/plane_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/base/geo.h"
#include "testkit/modes_signals.h"

namespace bw {
namespace {

// The home most tables below are built with. Distances from it decide whether a position is
// accepted, so the offsets in the tests are measured from here.
constexpr double home_lat = 40.0, home_lon = -75.0;
constexpr std::uint32_t address = 0xA0B0C0;

// Copies the full frame length without checking, so the bytes passed in must hold at least 14.
ModeSFrame frame_of(const testkit::ModeSBytes& bytes) {
    ModeSFrame f{};
    std::copy_n(bytes.begin(), f.size(), f.begin());
    return f;
}

ModeSFrame from_hex(const char* hex) {
    return frame_of(testkit::modes_from_hex(hex));
}

// Encodes a true place into the even or odd code, so a test can compare the decoded position with
// the one it started from. An empty feet stands for a frame without an altitude.
ModeSFrame position_frame(double lat, double lon, bool odd, std::optional<int> feet = 30'000,
                          std::uint32_t plane = address) {
    return frame_of(testkit::airborne_position_frame(plane, lat, lon, odd, feet));
}

ModeSFrame identification_frame(const char* call_sign, std::uint32_t plane = address) {
    return frame_of(testkit::df17_frame(plane, testkit::identification_me(call_sign)));
}

ModeSFrame velocity_frame(double east, double north, std::optional<int> climb, std::uint32_t plane = address) {
    return frame_of(testkit::df17_frame(plane, testkit::velocity_me(testkit::ground_velocity(east, north, climb))));
}

// Looks the plane up with at, so a missing address throws and fails the test instead of adding an
// empty plane. The result is a reference, and frames applied later show through it.
const Plane& plane_of(const PlaneTable& table, std::uint32_t a = address) {
    return table.planes().at(a);
}

// Degrees of latitude in a mile on the program's sphere.
constexpr double degrees_a_mile = 360.0 / (7917.6 * 3.141592653589793);

double miles_between(const LatLon& a, double lat, double lon) {
    return distance_and_bearing(a.latitude, a.longitude, lat, lon).miles;
}

TEST(PlaneTable, ZonesOfLongitude) {
    struct Case {
        double latitude;
        int nl;
    };
    // The sign of the latitude makes no difference, 87 itself still has 2 zones, and the last two
    // cases differ by 0.0000002 degrees to pin the change from 59 to 58.
    const Case cases[] = {{0, 59},   {1e-10, 59}, {10, 59}, {-10, 59}, {45, 42}, {-45, 42},        {80, 10},
                          {86.9, 2}, {87, 2},     {-87, 2}, {87.5, 1}, {90, 1},  {10.4704712, 59}, {10.4704714, 58}};
    for (const auto& c : cases) EXPECT_EQ(cpr_nl(c.latitude), c.nl) << c.latitude;
}

TEST(PlaneTable, PublishedPositionPair) {
    const auto even = from_hex("8D40621D58C382D690C8AC2863A7");
    const auto odd = from_hex("8D40621D58C386435CC412692AD6");
    // The even one on its own, against a point near it.
    const LatLon local = *cpr_local_decode(false, 93'000, 51'372, 52.258, 3.918);
    EXPECT_NEAR(local.latitude, 52.2572, 5e-5);
    EXPECT_NEAR(local.longitude, 3.9194, 5e-5);
    // Both together, the even one heard last.
    const auto global = cpr_global_decode(93'000, 51'372, 74'158, 50'194, false);
    ASSERT_TRUE(global);
    EXPECT_DOUBLE_EQ(global->latitude, 52.2572021484375);
    EXPECT_DOUBLE_EQ(global->longitude, 3.91937255859375);
    // The same codes with the odd frame last give a slightly different place: odd cells are 360 /
    // 59 degrees high, and 8.565781 of them make 52.26578.
    const auto odd_last = cpr_global_decode(93'000, 51'372, 74'158, 50'194, true);
    ASSERT_TRUE(odd_last);
    EXPECT_NEAR(odd_last->latitude, 52.26578, 1e-5);
    EXPECT_NEAR(odd_last->longitude, 3.93891, 1e-5);

    PlaneTable table(52.258, 3.918);
    apply_adsb_frame(table, odd, 1.0);
    // One frame is not enough for a first position, even with home this close to the plane.
    EXPECT_FALSE(plane_of(table, 0x40621D).position);
    apply_adsb_frame(table, even, 2.0);
    const Plane& plane = plane_of(table, 0x40621D);
    ASSERT_TRUE(plane.position);
    EXPECT_NEAR(plane.position->latitude, 52.2572, 5e-5);
    EXPECT_NEAR(plane.position->longitude, 3.9194, 5e-5);
    // The table's answer from the pair has to agree with the even frame decoded on its own,
    // because the even frame was applied last.
    EXPECT_NEAR(plane.position->latitude, local.latitude, 1e-9);
    EXPECT_NEAR(plane.position->longitude, local.longitude, 1e-9);
    EXPECT_EQ(plane.altitude, 38'000);
}

TEST(PlaneTable, FramesFillThePlane) {
    PlaneTable table(home_lat, home_lon);
    apply_adsb_frame(table, from_hex("8D4840D6202CC371C32CE0576098"), 5.0);
    const Plane& klm = plane_of(table, 0x4840D6);
    EXPECT_EQ(klm.call_sign, "KLM1023");
    EXPECT_EQ(klm.messages, 1u);
    EXPECT_EQ(klm.first_heard, 5.0);
    // A plane heard once is held in the table but not listed, so a single stray frame does not
    // show up as an aircraft.
    EXPECT_TRUE(planes_by_distance(table).empty());
    // Any second frame lists it, one of no kind the table reads as well.
    testkit::AdsbMe surface{};
    // The kind of message sits in the top five bits of the first byte, hence the shift by 3.
    surface[0] = 6 << 3;
    apply_adsb_frame(table, frame_of(testkit::df17_frame(0x4840D6, surface)), 6.0);
    EXPECT_EQ(klm.messages, 2u);
    // The second frame moves last_heard on and must leave first_heard at the time of the first.
    EXPECT_EQ(klm.first_heard, 5.0);
    EXPECT_EQ(klm.last_heard, 6.0);
    ASSERT_EQ(planes_by_distance(table).size(), 1u);

    // An identification of fill alone keeps the call sign.
    testkit::AdsbMe fill{};
    // The rest of the message stays zero, so no character of the call sign holds a letter or a
    // digit.
    fill[0] = 4 << 3;
    apply_adsb_frame(table, frame_of(testkit::df17_frame(0x4840D6, fill)), 7.0);
    EXPECT_EQ(klm.call_sign, "KLM1023");
    apply_adsb_frame(table, identification_frame("KLM1024", 0x4840D6), 7.0);
    EXPECT_EQ(klm.call_sign, "KLM1024");

    // A velocity without a vertical rate empties the climb.
    apply_adsb_frame(table, from_hex("8D485020994409940838175B284F"), 8.0);
    const Plane& moving = plane_of(table, 0x485020);
    // Speed and heading come from the east and north parts: a heading just over 180 means flying
    // south and very slightly west.
    EXPECT_NEAR(*moving.speed, 159.2, 0.05);
    EXPECT_NEAR(*moving.heading, 182.88, 0.01);
    EXPECT_EQ(moving.climb, -832);
    apply_adsb_frame(table, velocity_frame(100, 0, std::nullopt, 0x485020), 9.0);
    // 100 to the east and 0 to the north is a speed of 100 on heading 90, as headings count
    // clockwise from north.
    EXPECT_NEAR(*moving.speed, 100.0, 1e-9);
    EXPECT_NEAR(*moving.heading, 90.0, 1e-9);
    // The earlier -832 must go. Keeping it would show an old climb beside a new speed.
    EXPECT_EQ(moving.climb, std::nullopt);
    EXPECT_FALSE(moving.heard_on_978);
    EXPECT_FALSE(moving.relayed);
}

TEST(PlaneTable, AFirstPositionComesFromAnEvenAndAnOddFrame) {
    // 250 miles north: decoded against home alone, the odd frame would land a zone south of home,
    // inside the 300-mile gate.
    const double lat = home_lat + 250.0 * degrees_a_mile, lon = home_lon + 0.3;
    const auto odd_codes = testkit::cpr_encode(lat, lon, true);
    // 250 miles are 3.62 degrees, more than half of the 6.10-degree odd cell, so the copy nearest
    // home is one cell too low: 43.62 - 6.10 = 37.52, south of home at 40. The distance check
    // alone would let it through, which is why a first position needs a pair.
    const LatLon wrong = *cpr_local_decode(true, odd_codes.latitude_code, odd_codes.longitude_code, home_lat, home_lon);
    EXPECT_LT(wrong.latitude, home_lat);
    EXPECT_LT(miles_between(wrong, home_lat, home_lon), 300.0);

    PlaneTable table(home_lat, home_lon);
    apply_adsb_frame(table, position_frame(lat, lon, false), 0.0);
    EXPECT_FALSE(plane_of(table).position);
    // Altitude needs no pair and is taken from the first frame, before there is a position.
    EXPECT_EQ(plane_of(table).altitude, 30'000);
    apply_adsb_frame(table, position_frame(lat, lon, true, 30'100), 2.0);
    const Plane& plane = plane_of(table);
    ASSERT_TRUE(plane.position);
    // The 0.05 mile leaves room for the rounding of the position codes.
    EXPECT_LT(miles_between(*plane.position, lat, lon), 0.05);
    EXPECT_EQ(plane.altitude, 30'100);

    // Later frames are decoded against the plane's own position, so it stays where it flies.
    const double later = lat + 0.05;
    // A single even frame now suffices, because the reference is the plane's last position a few
    // miles away and no longer home.
    apply_adsb_frame(table, position_frame(later, lon, false), 4.0);
    EXPECT_LT(miles_between(*plane.position, later, lon), 0.05);
    apply_adsb_frame(table, position_frame(later + 0.05, lon + 0.05, true), 6.0);
    EXPECT_LT(miles_between(*plane.position, later + 0.05, lon + 0.05), 0.05);
}

TEST(PlaneTable, ANearPlaneGetsWhatDecodingAgainstHomeGives) {
    const double lat = home_lat + 1.0, lon = home_lon + 1.2;  // about 95 miles
    PlaneTable table(home_lat, home_lon);
    apply_adsb_frame(table, position_frame(lat, lon, true), 10.0);
    // The even frame goes in last, so the pair yields its position and can be set against the same
    // even codes decoded from home. One degree north is well within half of a 6-degree cell, so
    // home is a good enough reference here.
    apply_adsb_frame(table, position_frame(lat, lon, false), 11.0);
    const auto codes = testkit::cpr_encode(lat, lon, false);
    const LatLon local = *cpr_local_decode(false, codes.latitude_code, codes.longitude_code, home_lat, home_lon);
    const Plane& plane = plane_of(table);
    ASSERT_TRUE(plane.position);
    EXPECT_NEAR(plane.position->latitude, local.latitude, 1e-9);
    EXPECT_NEAR(plane.position->longitude, local.longitude, 1e-9);
}

TEST(PlaneTable, PairsThatGiveNoFirstPosition) {
    const double lat = home_lat + 1.0, lon = home_lon;
    // A lone even frame, however often.
    {
        PlaneTable table(home_lat, home_lon);
        // Twenty even frames, at 0 to 19 seconds, add to the message count but never make a pair.
        for (double t = 0; t < 20; t += 1.0) apply_adsb_frame(table, position_frame(lat, lon, false), t);
        EXPECT_FALSE(plane_of(table).position);
        EXPECT_EQ(plane_of(table).messages, 20u);
    }
    // More than 10 seconds apart: no pair until the next even frame comes soon enough after the odd one.
    {
        PlaneTable table(home_lat, home_lon);
        apply_adsb_frame(table, position_frame(lat, lon, false), 0.0);
        apply_adsb_frame(table, position_frame(lat, lon, true), 10.5);
        EXPECT_FALSE(plane_of(table).position);
        // Pairs with the odd frame at 10.5, exactly 10 seconds earlier, so the limit itself still
        // counts as close enough. The even frame at 0 was 10.5 seconds away and did not.
        apply_adsb_frame(table, position_frame(lat, lon, false), 20.5);
        EXPECT_TRUE(plane_of(table).position);
    }
    // Latitudes on two sides of a change in the zone count wait for the next pair.
    {
        const double edge = 10.4704713;  // 59 zones south of it, 58 north
        PlaneTable table(10.0, 0.5);
        // The even frame lies at 10.46847, with 59 zones, and the odd one at 10.47247, with 58.
        // Their longitude codes are cut on different grids and cannot be combined.
        apply_adsb_frame(table, position_frame(edge - 0.002, 0.5, false), 0.0);
        apply_adsb_frame(table, position_frame(edge + 0.002, 0.5, true), 1.0);
        EXPECT_FALSE(plane_of(table).position);
        // The odd frame outlives the failed pair: this even frame at 10.47347 also has 58 zones,
        // so the two give a position at once.
        apply_adsb_frame(table, position_frame(edge + 0.003, 0.5, false), 2.0);
        ASSERT_TRUE(plane_of(table).position);
        EXPECT_NEAR(plane_of(table).position->latitude, edge + 0.003, 1e-4);
    }
    // A pair that decodes 300 miles or more from home gives nothing, yet counts its altitude.
    {
        // 305 miles are about 4.41 degrees of latitude, just past the limit, so the pair decodes
        // properly and is refused for distance alone.
        const double far = home_lat + 305.0 * degrees_a_mile;
        PlaneTable table(home_lat, home_lon);
        apply_adsb_frame(table, position_frame(far, lon, false, 41'000), 0.0);
        apply_adsb_frame(table, position_frame(far, lon, true, 41'000), 1.0);
        EXPECT_FALSE(plane_of(table).position);
        EXPECT_EQ(plane_of(table).altitude, 41'000);
        EXPECT_EQ(plane_of(table).last_heard, 1.0);
    }
    // Frames kept for a pair go with a pruned plane.
    {
        PlaneTable table(home_lat, home_lon);
        apply_adsb_frame(table, position_frame(lat, lon, false), 0.0);
        prune_planes(table, 70.0, 60.0);
        apply_adsb_frame(table, position_frame(lat, lon, true), 70.0);
        EXPECT_FALSE(plane_of(table).position);
        // The count starts again at 1, showing that the frame made a new plane and did not revive
        // the old one.
        EXPECT_EQ(plane_of(table).messages, 1u);
    }
}

TEST(PlaneTable, ALaterPositionBeyondThreeHundredMilesIsDropped) {
    // Seven miles apart, on either side of the limit. The step is short enough for the second
    // place to decode correctly against the first, so it is the distance from home that refuses
    // it.
    const double near = home_lat + 295.0 * degrees_a_mile, far = home_lat + 302.0 * degrees_a_mile;
    PlaneTable table(home_lat, home_lon);
    apply_adsb_frame(table, position_frame(near, home_lon, false), 0.0);
    apply_adsb_frame(table, position_frame(near, home_lon, true), 0.5);
    ASSERT_TRUE(plane_of(table).position);
    // A copy, not a reference, since it has to hold the old position while the plane is updated.
    const LatLon kept = *plane_of(table).position;
    apply_adsb_frame(table, position_frame(far, home_lon, false, 39'000), 1.0);
    EXPECT_EQ(plane_of(table).position, kept);
    // The frame still counts as heard and its altitude is used; just the position stays as it was.
    EXPECT_EQ(plane_of(table).altitude, 39'000);
    EXPECT_EQ(plane_of(table).last_heard, 1.0);
}

TEST(PlaneTable, LocalDecodingStaysOnTheEarth) {
    struct Case {
        const char* name;
        bool odd;
        double latitude, longitude;                      // where the plane is
        double reference_latitude, reference_longitude;  // what it is decoded against
        std::optional<LatLon> decoded;
    };
    // Decoding picks the copy of the place nearest the reference and then folds it. Plane -179.98
    // against 179.99 first gives 180.02, then -179.98; plane 60 against 350 gives 420, then 60.
    // For a plane at -85 and a reference of -89.5 the nearest even copy is -91, which is past the
    // pole, so there is no result.
    const Case cases[] = {
        {"east over the date line", false, 52.0, -179.98, 52.0, 179.99, LatLon{52.0, -179.98}},
        {"west over the date line", true, 52.0, 179.95, 52.0, -179.9, LatLon{52.0, 179.95}},
        {"on the date line", false, 0.0, 180.0, 0.0, -179.99, LatLon{0.0, -180.0}},
        {"near the pole, a turn out", false, -89.8, -120.0, -89.9, 100.0, LatLon{-89.8, -120.0}},
        {"an unfolded reference", true, -89.6, 60.0, -89.4, 350.0, LatLon{-89.6, 60.0}},
        {"a zone off, past the south pole", false, -85.0, 10.0, -89.5, 10.0, std::nullopt},
        {"a zone off, past the north pole", true, 85.0, 10.0, 89.5, 10.0, std::nullopt},
        {"an ordinary place", false, 52.2572, 3.9194, 52.258, 3.918, LatLon{52.2572, 3.9194}},
    };
    for (const auto& c : cases) {
        const auto codes = testkit::cpr_encode(c.latitude, c.longitude, c.odd);
        const auto got = cpr_local_decode(c.odd, codes.latitude_code, codes.longitude_code, c.reference_latitude,
                                          c.reference_longitude);
        ASSERT_EQ(got.has_value(), c.decoded.has_value()) << c.name;
        if (!got) continue;
        EXPECT_NEAR(got->latitude, c.decoded->latitude, 1e-4) << c.name;
        const double lon_off = std::fabs(got->longitude - c.decoded->longitude);
        // A difference of 360 counts as a match because -180 and 180 are the same meridian.
        EXPECT_TRUE(lon_off < 0.01 || std::fabs(lon_off - 360.0) < 0.01) << c.name << " " << got->longitude;
        EXPECT_GE(got->longitude, -180.0) << c.name;
        EXPECT_LE(got->longitude, 180.0) << c.name;
    }
}

TEST(PlaneTable, APlaneCrossingTheDateLineKeepsALongitudeOnTheEarth) {
    // Home and plane are 0.2 degrees of longitude apart across the date line, so a plain
    // subtraction, 359.8, would put the plane far outside the 300 miles.
    PlaneTable table(52.0, -179.9);
    apply_adsb_frame(table, position_frame(52.0, 179.9, false), 0.0);
    apply_adsb_frame(table, position_frame(52.0, 179.9, true), 0.5);
    ASSERT_TRUE(plane_of(table).position);
    EXPECT_NEAR(plane_of(table).position->longitude, 179.9, 0.001);
    apply_adsb_frame(table, position_frame(52.0, 179.99, false), 1.0);
    // From 179.99 the nearest copy of this place is 180.05, which must be stored as -179.95. The
    // next frame then goes back over the line the other way.
    apply_adsb_frame(table, position_frame(52.0, -179.95, true), 2.0);
    EXPECT_NEAR(plane_of(table).position->longitude, -179.95, 0.001);
    apply_adsb_frame(table, position_frame(52.0, 179.95, false), 3.0);
    EXPECT_NEAR(plane_of(table).position->longitude, 179.95, 0.001);
}

TEST(PlaneTable, AHomeNearTheSouthPoleGivesPositionsOnTheEarth) {
    PlaneTable table(-89.5, 0.0);
    apply_adsb_frame(table, position_frame(-89.0, 150.0, false), 0.0);
    apply_adsb_frame(table, position_frame(-89.0, 150.0, true), 0.5);
    ASSERT_TRUE(plane_of(table).position);
    // Flying on over the pole and out the other side, then a frame that decodes past the pole.
    const double path[][2] = {{-89.6, 200.0}, {-89.9, 300.0}, {-89.7, 60.0}, {-89.2, 10.0}};
    double t = 1.0;
    for (const auto& p : path) {
        apply_adsb_frame(table, position_frame(p[0], p[1], t > 2.0), t);
        t += 1.0;
        const LatLon at = *plane_of(table).position;
        EXPECT_GE(at.latitude, -90.0);
        EXPECT_GE(at.longitude, -180.0);
        EXPECT_LE(at.longitude, 180.0);
        // Compared by distance because longitudes mean little this close to the pole: at -89.9 a
        // whole degree of longitude is about 0.12 miles.
        EXPECT_LT(miles_between(at, p[0], p[1]), 1.0) << p[0] << " " << p[1];
    }
    const LatLon kept = *plane_of(table).position;
    // Against the last position at -89.2 the even copies are -85.6, 3.6 degrees away, and -91.6,
    // 2.4 away. The nearer one is past the pole, so the frame gives no position and the old one
    // stays.
    apply_adsb_frame(table, position_frame(-85.6, 10.0, false), t);
    EXPECT_EQ(plane_of(table).position, kept);
}

TEST(PlaneTable, PruningDropsPlanesSilentTooLong) {
    PlaneTable table(home_lat, home_lon);
    table.heard(1, 39.9);
    table.heard(2, 40.0);
    table.heard(3, 99.0);
    // Comparisons with a NaN time come out false, so a prune that looked for silence over the
    // limit would keep this plane for good. It has to go along with the silent ones.
    table.heard(4, std::numeric_limits<double>::quiet_NaN());
    // At 100 with a limit of 60, plane 1 has been silent 60.1 seconds and goes, while plane 2 at
    // exactly 60 stays.
    prune_planes(table, 100.0, 60.0);
    std::vector<std::uint32_t> left;
    for (const auto& [a, p] : table.planes()) left.push_back(a);
    EXPECT_EQ(left, (std::vector<std::uint32_t>{2, 3}));
    // One that comes back later starts again.
    const Plane& again = table.heard(1, 120.0);
    EXPECT_EQ(again.messages, 1u);
    EXPECT_EQ(again.first_heard, 120.0);
}

TEST(PlaneTable, ClosestFirstThenByAddressThenThoseWithoutAPosition) {
    PlaneTable table(0.0, 0.0);
    auto place = [&](std::uint32_t a, std::optional<LatLon> position, int messages = 2) {
        // Heard twice by default, since the list leaves out planes heard once. The position is
        // then set directly, which passes by the decoding and the 300-mile check.
        for (int k = 0; k < messages; ++k) table.heard(a, 1.0);
        table.planes().at(a).position = position;
    };
    place(0x300, LatLon{1.0, 0.0});
    place(0x200, LatLon{-1.0, 0.0});  // as far as 0x300
    place(0x999, LatLon{0.5, 0.0});
    place(0x100, std::nullopt);
    // Added after 0x100 but expected before it, so planes without a position must be sorted by
    // address and not left in the order they came.
    place(0x050, std::nullopt);
    place(0x001, LatLon{0.1, 0.0}, 1);  // heard once: not listed
    place(0x400, LatLon{-40.0, 170.0});
    std::vector<std::uint32_t> order;
    for (const Plane* p : planes_by_distance(table)) order.push_back(p->address);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x999, 0x200, 0x300, 0x400, 0x050, 0x100}));

    EXPECT_EQ(plane_distance_miles(std::nullopt, 0.0, 0.0), std::nullopt);
    // One degree of latitude on a sphere 7917.6 miles across is 24,873.9 / 360, about 69.09 miles.
    EXPECT_NEAR(*plane_distance_miles(LatLon{1.0, 0.0}, 0.0, 0.0), 7917.6 * 3.141592653589793 / 360.0, 1e-9);
}

}  // namespace
}  // namespace bw
