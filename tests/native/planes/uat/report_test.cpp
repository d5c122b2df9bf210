/*
 * Checks how a UAT payload is read into a report and how reports change the table of planes. The
 * first half encodes chosen field values with the test kit, parses the bytes and compares what
 * comes out, including which values are absent. The second half applies reports to a PlaneTable
 * one after another and looks at the plane stored under the key the report yields. There the order
 * of calls matters, because a value missing from a report may leave the earlier one standing.
 */
#include "src/planes/uat/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testkit/modes_signals.h"
#include "testkit/uat_signals.h"

namespace bw {
namespace {

using testkit::UatPayloadFields;

// The common starting point: a report with position, altitude, velocity, vertical rate and call
// sign all present. A test changes only the field it is about, so a value that goes missing can be
// traced to that change.
UatPayloadFields airborne(std::uint32_t address = 0xA1B2C3) {
    UatPayloadFields f;
    f.type_code = 1;
    f.address = address;
    f.latitude = 40.5;
    f.longitude = -75.25;
    f.altitude_feet = 12'500;
    testkit::set_uat_velocity(f, 300.0, 400.0, -1280);
    f.call_sign = "UAL123";
    return f;
}

UatReport parsed(const UatPayloadFields& f) {
    const auto r = parse_uat_report(testkit::uat_payload(f));
    EXPECT_TRUE(r);
    // An empty result is reported as a failure by the line above; the fallback lets the test go on
    // without reading an empty optional.
    return r.value_or(UatReport{});
}

TEST(UatReport, StateVectorOfALongFrame) {
    const UatReport r = parsed(airborne());
    EXPECT_EQ(r.address, 0xA1B2C3u);
    EXPECT_EQ(r.address_qualifier, 0);
    ASSERT_TRUE(r.position);
    // The tolerance is one step of an angle coded in 24 bits, 360 / 2^24 or about 0.00002 degrees,
    // since the encoded position can only be that close.
    EXPECT_NEAR(r.position->latitude, 40.5, 360.0 / 16'777'216.0);
    EXPECT_NEAR(r.position->longitude, -75.25, 360.0 / 16'777'216.0);
    EXPECT_EQ(r.altitude, 12'500);
    // 300 knots north and 400 east make a speed of 500, and exactly so, as the sum of squares is
    // 250,000.
    EXPECT_EQ(r.speed, 500.0);
    ASSERT_TRUE(r.track);
    // The track is measured clockwise from north, so east comes first in the arctangent: here
    // about 53.13 degrees.
    EXPECT_NEAR(*r.track, std::atan2(400.0, 300.0) * 57.29577951308232, 1e-12);
    EXPECT_EQ(r.vertical_rate, -1280);
    EXPECT_EQ(r.call_sign, "UAL123");
    EXPECT_FALSE(r.on_ground);
}

TEST(UatReport, FieldCases) {
    struct Case {
        const char* name;
        // The lambdas capture nothing and so convert to plain function pointers. One edits the
        // fields before encoding, the other looks at the parsed report.
        void (*change)(UatPayloadFields&);
        void (*check)(const UatReport&);
    };
    const Case cases[] = {
        {"south and west", [](UatPayloadFields& f) { f.latitude = -33.75, f.longitude = -151.5; },
         [](const UatReport& r) {
             EXPECT_NEAR(r.position->latitude, -33.75, 1e-4);
             EXPECT_NEAR(r.position->longitude, -151.5, 1e-4);
         }},
        {"north and east", [](UatPayloadFields& f) { f.latitude = 89.9, f.longitude = 179.9; },
         [](const UatReport& r) {
             EXPECT_NEAR(r.position->latitude, 89.9, 1e-4);
             EXPECT_NEAR(r.position->longitude, 179.9, 1e-4);
         }},
        {"no position: integrity, latitude and longitude all 0",
         [](UatPayloadFields& f) { f.latitude.reset(), f.longitude.reset(), f.integrity = 0; },
         [](const UatReport& r) { EXPECT_FALSE(r.position); }},
        {"0, 0 with an integrity category is a position",
         [](UatPayloadFields& f) { f.latitude.reset(), f.longitude.reset(), f.integrity = 1; },
         [](const UatReport& r) {
             // Coded angles of 0 mean a missing position only when the integrity category is 0 as
             // well. With a category of 1 the same bits are the point at 0, 0.
             EXPECT_EQ(r.position, (LatLon{0.0, 0.0}));
         }},
        {"no altitude", [](UatPayloadFields& f) { f.altitude_feet.reset(); },
         [](const UatReport& r) { EXPECT_FALSE(r.altitude); }},
        {"lowest altitude", [](UatPayloadFields& f) { f.altitude_feet = -1000; },
         [](const UatReport& r) { EXPECT_EQ(r.altitude, -1000); }},
        {"speed 0 without track", [](UatPayloadFields& f) { f.north_south = 1, f.east_west = 1; },
         [](const UatReport& r) {
             // A speed field holds the speed plus one, so 1 is a speed of 0 and 0 means no
             // information. Without movement there is no direction, hence no track.
             EXPECT_EQ(r.speed, 0.0);
             EXPECT_FALSE(r.track);
         }},
        {"speed 0 going south and west has no track either",
         [](UatPayloadFields& f) { f.north_south = 1, f.east_west = 1, f.south = true, f.west = true; },
         [](const UatReport& r) {
             // The direction bits are set, yet both parts are 0. The track must be left out here
             // too, where an arctangent of two negative zeros would give an angle.
             EXPECT_EQ(r.speed, 0.0);
             EXPECT_FALSE(r.track);
         }},
        {"no north speed: neither speed nor track", [](UatPayloadFields& f) { f.north_south = 0; },
         [](const UatReport& r) {
             // One missing part makes the whole velocity unknown, but the vertical rate is coded
             // separately and survives.
             EXPECT_FALSE(r.speed);
             EXPECT_FALSE(r.track);
             EXPECT_EQ(r.vertical_rate, -1280);
         }},
        {"due west", [](UatPayloadFields& f) { testkit::set_uat_velocity(f, 0.0, -250.0, std::nullopt); },
         [](const UatReport& r) {
             EXPECT_EQ(r.speed, 250.0);
             // Due west must come out as 270 and not as -90, so tracks are brought into the range
             // from 0 up to 360. If the track were absent, the fallback of 0 would fail the
             // comparison.
             EXPECT_NEAR(r.track.value_or(0), 270.0, 1e-9);
             EXPECT_FALSE(r.vertical_rate);
         }},
        {"due south", [](UatPayloadFields& f) { testkit::set_uat_velocity(f, -120.0, 0.0, 64); },
         [](const UatReport& r) {
             EXPECT_NEAR(r.track.value_or(0), 180.0, 1e-9);
             EXPECT_EQ(r.vertical_rate, 64);
         }},
        {"four-knot steps",
         [](UatPayloadFields& f) { f.air_ground = 1, testkit::set_uat_velocity(f, 1200.0, 1600.0, 0); },
         [](const UatReport& r) {
             // In air/ground state 1 the speed fields count in steps of four knots. 1,200 and
             // 1,600 are multiples of four, so the result is exactly 2,000.
             EXPECT_EQ(r.speed, 2000.0);
             EXPECT_EQ(r.vertical_rate, 0);
         }},
        {"on the ground: no velocity or vertical rate", [](UatPayloadFields& f) { f.air_ground = 2; },
         [](const UatReport& r) {
             // In this state the velocity fields are not read as speeds north and east, while the
             // position still is.
             EXPECT_TRUE(r.on_ground);
             EXPECT_FALSE(r.speed);
             EXPECT_FALSE(r.track);
             EXPECT_FALSE(r.vertical_rate);
             EXPECT_TRUE(r.position);
         }},
        {"reserved air/ground state", [](UatPayloadFields& f) { f.air_ground = 3; },
         [](const UatReport& r) {
             // State 3 is treated as neither airborne nor on the ground: no velocity is read, and
             // the flag stays clear.
             EXPECT_FALSE(r.on_ground);
             EXPECT_FALSE(r.speed);
             EXPECT_FALSE(r.vertical_rate);
         }},
        {"type 10 still has a state vector", [](UatPayloadFields& f) { f.type_code = 10; },
         [](const UatReport& r) {
             EXPECT_TRUE(r.position);
             // The encoded fields still hold a call sign, but type 10 is not one of the types that
             // carry it.
             EXPECT_FALSE(r.call_sign);
         }},
        {"type 11 and up: address and qualifier only", [](UatPayloadFields& f) { f.type_code = 11, f.qualifier = 5; },
         [](const UatReport& r) {
             // Comparing the whole report with one that has just these two fields set shows that
             // nothing else was filled in.
             UatReport only;
             only.address = 0xA1B2C3;
             only.address_qualifier = 5;
             EXPECT_EQ(r, only);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so changes do not add up from case to case.
        UatPayloadFields f = airborne();
        c.change(f);
        c.check(parsed(f));
    }
}

TEST(UatReport, CallSigns) {
    struct Case {
        const char* name;
        unsigned type_code;
        bool long_frame;
        const char* sent;
        bool flag;
        // What the report should hold: trailing spaces removed, and no value at all if nothing
        // remains or a character is not allowed.
        std::optional<std::string> call_sign;
    };
    const Case cases[] = {
        {"eight characters", 1, true, "N12345AB", true, "N12345AB"},
        {"six and two spaces", 1, true, "AB1234  ", true, "AB1234"},
        {"leading spaces stay", 3, true, "  N123", true, "  N123"},
        {"spaces only", 1, true, "        ", true, std::nullopt},
        {"a full stop", 1, true, "N12.4", true, std::nullopt},
        {"flag clear", 1, true, "N12345", false, std::nullopt},
        {"payload type 3", 3, true, "SWA42", true, "SWA42"},
        {"payload type 2 has none", 2, true, "SWA42", true, std::nullopt},
        {"payload type 4 has none", 4, true, "SWA42", true, std::nullopt},
        {"payload type 0 has none", 0, true, "SWA42", true, std::nullopt},
        {"a basic frame has none", 1, false, "SWA42", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UatPayloadFields f = airborne();
        f.type_code = c.type_code;
        f.long_frame = c.long_frame;
        f.call_sign = c.sent;
        f.call_sign_flag = c.flag;
        if (!c.long_frame) {
            // Whatever follows a basic frame's 18 bytes is never read as a call sign.
            UatPayloadFields l = f;
            l.long_frame = true;
            const auto whole = testkit::uat_payload(l);
            EXPECT_FALSE(parse_uat_report(std::span(whole).first(18))->call_sign);
        }
        EXPECT_EQ(parsed(f).call_sign, c.call_sign);
    }
    // The second space and the second full stop of the alphabet (codes 37 and 39).
    auto bytes = testkit::uat_payload(airborne());
    // Two bytes hold three characters in base 40. Code 10 is A and 37 the second space, so this is
    // 10 * 1600 + 37 * 40 + 37 = 17,517, or 0x44 and 0x6D. The pair before it is left alone and
    // still supplies "UA".
    bytes[19] = static_cast<std::uint8_t>((10 * 1600 + 37 * 40 + 37) >> 8);
    bytes[20] = static_cast<std::uint8_t>(10 * 1600 + 37 * 40 + 37);
    bytes[21] = bytes[22] = 0;
    bytes[22] = 37;  // "0" "0" then the second space
    // Spaces inside the call sign stay and only the one at the end goes: "UA", "A" and two spaces,
    // then "00" and the removed space.
    EXPECT_EQ(parse_uat_report(bytes)->call_sign, "UAA  00");
    bytes[22] = 39;
    EXPECT_EQ(parse_uat_report(bytes)->call_sign, std::nullopt);
}

TEST(UatReport, ShortFramesGiveNothing) {
    const auto bytes = testkit::uat_payload(airborne());
    // 18 bytes, the payload of a basic frame, are the least that is accepted.
    EXPECT_FALSE(parse_uat_report(std::span(bytes).first(17)));
    EXPECT_FALSE(parse_uat_report({}));
    EXPECT_TRUE(parse_uat_report(std::span(bytes).first(18)));
    // One byte short of a long payload still gives a report and is not refused.
    EXPECT_TRUE(parse_uat_report(std::span(bytes).first(33)));
}

// ---- Applying reports ----------------------------------------------------------------------

constexpr double home_latitude = 40.0, home_longitude = -75.0;

TEST(UatApply, KeysByAddressQualifier) {
    struct Case {
        std::uint8_t qualifier;
        std::optional<std::uint32_t> key;
        bool relayed;
    };
    // Qualifiers 0, 2 and 6 use the bare 24-bit address. 1 and 3 put the qualifier above it, 0x01
    // and 0x03 in the top byte, so that such an address can't meet an equal one of the other kind.
    // 4, 5 and 7 have no key. Only 2 and 3 mark the plane as relayed.
    const Case cases[] = {
        {0, 0xA1B2C3, false},     {1, 0x01A1B2C3, false},   {2, 0xA1B2C3, true},  {3, 0x03A1B2C3, true},
        {4, std::nullopt, false}, {5, std::nullopt, false}, {6, 0xA1B2C3, false}, {7, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.qualifier));
        UatReport r = parsed(airborne());
        r.address_qualifier = c.qualifier;
        EXPECT_EQ(uat_plane_key(r), c.key);
        PlaneTable table(home_latitude, home_longitude);
        apply_uat_report(table, r, 5.0);
        if (!c.key) {
            // A report without a key leaves the table empty; it does not add a plane under some
            // default key.
            EXPECT_TRUE(table.planes().empty());
            continue;
        }
        ASSERT_EQ(table.planes().size(), 1u);
        const Plane& p = table.planes().at(*c.key);
        EXPECT_EQ(p.address, *c.key);
        EXPECT_TRUE(p.heard_on_978);
        EXPECT_EQ(p.relayed, c.relayed);
        EXPECT_EQ(p.messages, 1u);
        EXPECT_EQ(p.first_heard, 5.0);
        EXPECT_EQ(p.last_heard, 5.0);
        EXPECT_EQ(p.call_sign, "UAL123");
    }
}

TEST(UatApply, SharesThePlaneHeardOn1090AndUpdatesIt) {
    PlaneTable table(home_latitude, home_longitude);
    // The 1090 frame and the UAT report carry the same address, and qualifier 2 yields the bare
    // address as key. Both must therefore land on one plane: two messages, first heard at 2.0 and
    // last at 3.0.
    const auto id = testkit::df17_frame(0xA1B2C3, testkit::identification_me("DAL9"));
    ModeSFrame frame;
    std::copy(id.begin(), id.end(), frame.begin());
    apply_adsb_frame(table, frame, 2.0);
    UatReport r = parsed(airborne());
    r.address_qualifier = 2;
    apply_uat_report(table, r, 3.0);
    const Plane& p = table.planes().at(0xA1B2C3);
    EXPECT_EQ(p.messages, 2u);
    EXPECT_EQ(p.first_heard, 2.0);
    EXPECT_EQ(p.last_heard, 3.0);
    EXPECT_EQ(p.call_sign, "UAL123");
    EXPECT_TRUE(p.relayed);
    // The plane's own report afterwards: relayed is set afresh; no call sign keeps the old one.
    r.address_qualifier = 0;
    r.call_sign.reset();
    apply_uat_report(table, r, 4.0);
    EXPECT_FALSE(table.planes().at(0xA1B2C3).relayed);
    EXPECT_EQ(table.planes().at(0xA1B2C3).call_sign, "UAL123");
    EXPECT_TRUE(table.planes().at(0xA1B2C3).heard_on_978);
    r.call_sign = "";
    apply_uat_report(table, r, 4.5);
    EXPECT_EQ(table.planes().at(0xA1B2C3).call_sign, "UAL123");
}

TEST(UatApply, PositionWithinThreeHundredMiles) {
    // 1 degree of latitude is 69.09 miles on a sphere 7,917.6 miles across.
    struct Case {
        const char* name;
        double latitude;
        bool taken;
    };
    // The test moves along home's own meridian, so the distance depends on latitude alone: 299
    // miles are about 4.33 degrees and 301 about 4.36, on either side of the limit.
    const Case cases[] = {
        {"at home", 40.0, true},
        {"299 miles north", 40.0 + 299.0 / 69.0940, true},
        {"301 miles north", 40.0 + 301.0 / 69.0940, false},
        {"far south", -10.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaneTable table(home_latitude, home_longitude);
        UatReport first = parsed(airborne());
        // This first position is close to home and is taken. It is what must remain if the second
        // one is refused.
        first.position = LatLon{40.1, -75.1};
        apply_uat_report(table, first, 1.0);
        UatReport r = parsed(airborne());
        r.position = LatLon{c.latitude, -75.0};
        r.altitude = 20'000;
        apply_uat_report(table, r, 2.0);
        const Plane& p = table.planes().begin()->second;
        const LatLon want = c.taken ? LatLon{c.latitude, -75.0} : LatLon{40.1, -75.1};
        EXPECT_EQ(p.position, want);
        EXPECT_EQ(p.altitude, 20'000);  // everything but the position is taken
        EXPECT_EQ(p.last_heard, 2.0);
        EXPECT_EQ(p.messages, 2u);
    }
    // A plane first heard too far away has no position at all.
    PlaneTable table(home_latitude, home_longitude);
    UatReport far = parsed(airborne());
    far.position = LatLon{-40.0, 100.0};
    apply_uat_report(table, far, 1.0);
    // With no earlier position to fall back on, refusal leaves the field empty, though the plane
    // itself is in the table.
    EXPECT_FALSE(table.planes().begin()->second.position);
}

TEST(UatApply, ClimbFollowsReportsWithASpeedOrAVerticalRate) {
    // One table is used to the end of the test, and each step builds on the values the step before
    // left behind.
    PlaneTable table(home_latitude, home_longitude);
    const std::uint32_t key = 0xA1B2C3;
    UatReport r = parsed(airborne());
    apply_uat_report(table, r, 1.0);
    EXPECT_EQ(table.planes().at(key).climb, -1280);
    EXPECT_EQ(table.planes().at(key).speed, 500.0);
    EXPECT_TRUE(table.planes().at(key).heading);

    // On the ground (no speed, no vertical rate): the climb, speed and heading stay.
    UatPayloadFields ground = airborne();
    ground.air_ground = 2;
    apply_uat_report(table, parsed(ground), 2.0);
    EXPECT_EQ(table.planes().at(key).climb, -1280);
    EXPECT_EQ(table.planes().at(key).speed, 500.0);
    // Payload type 11: the same, and it still counts as a message.
    UatPayloadFields other = airborne();
    other.type_code = 11;
    apply_uat_report(table, parsed(other), 3.0);
    EXPECT_EQ(table.planes().at(key).climb, -1280);
    EXPECT_EQ(table.planes().at(key).messages, 3u);
    EXPECT_EQ(table.planes().at(key).last_heard, 3.0);
    // A speed without a vertical rate empties the climb.
    UatPayloadFields level = airborne();
    testkit::set_uat_velocity(level, 0.0, 100.0, std::nullopt);
    apply_uat_report(table, parsed(level), 4.0);
    // A report with a speed but no vertical rate counts as news that the rate is unknown, so the
    // old -1280 must not stay beside the new speed.
    EXPECT_FALSE(table.planes().at(key).climb);
    EXPECT_EQ(table.planes().at(key).speed, 100.0);
    EXPECT_NEAR(table.planes().at(key).heading.value_or(0), 90.0, 1e-9);
    // A vertical rate without a speed sets it; the speed and heading stay.
    UatPayloadFields climbing = airborne();
    testkit::set_uat_velocity(climbing, 0.0, 0.0, 320);
    // Has to come after the velocity call, which fills this field. The 0 marks the north speed as
    // missing and takes speed and track away, while the rate of 320 remains.
    climbing.north_south = 0;
    apply_uat_report(table, parsed(climbing), 5.0);
    EXPECT_EQ(table.planes().at(key).climb, 320);
    EXPECT_EQ(table.planes().at(key).speed, 100.0);
    // Speed 0 without a track: the heading stays as it was.
    UatPayloadFields still = airborne();
    still.north_south = 1;
    still.east_west = 1;
    apply_uat_report(table, parsed(still), 6.0);
    EXPECT_EQ(table.planes().at(key).speed, 0.0);
    // The heading of 90 comes from the step at time 4.0. A plane that has stopped keeps it,
    // because a report without a track has nothing to replace it with.
    EXPECT_NEAR(table.planes().at(key).heading.value_or(0), 90.0, 1e-9);
}

}  // namespace
}  // namespace bw
