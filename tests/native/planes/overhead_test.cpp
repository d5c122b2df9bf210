/*
 * Checks the sentences and the sums behind planes near home, mostly on a PlaneTable filled by
 * hand. Planes go in through add_plane, due north of home at a known distance, so the order, the
 * mileage and the bearing can be predicted. The announcing tests share a set of addresses already
 * spoken, which the announcing call fills and keep_announced_in_table trims. The others cover the
 * typed distance, the status lines, the nearest plane and the tray summary, with null and empty
 * tables among the inputs.
 */
#include "src/planes/overhead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <string>

#include "src/sky/texts.h"

namespace bw {
namespace {

// Used both for the table and for the text calls; the two must agree, or distances in the expected
// sentences would differ.
constexpr double home_lat = 40.0, home_lon = -80.0;

// The latitude `miles` due north of home on the table's great circle.
double north_of_home(double miles) {
    // Arc over radius: 2 * miles / 7917.6 is an angle in radians, then turned into degrees. For 40
    // miles that is 0.0101 radians or 0.579 degrees, giving latitude 40.579.
    return home_lat + 2.0 * miles / 7917.6 * 180.0 / std::numbers::pi;
}

// A plane heard twice (so that it is listed), `miles` north of home when given.
Plane& add_plane(PlaneTable& table, std::uint32_t address, std::optional<double> miles, const char* call_sign) {
    // One hearing puts a plane in the table but doesn't list it, so both calls are needed. The
    // second also gives the reference that is filled in below.
    table.heard(address, 0.0);
    Plane& plane = table.heard(address, 1.0);
    if (miles) plane.position = LatLon{north_of_home(*miles), home_lon};
    plane.call_sign = call_sign;
    plane.altitude = 12000;
    return plane;
}

TEST(AnnounceMiles, UpAndDownStepsAndTheTypedDistance) {
    struct Step {
        std::uint32_t miles, up, down;
    };
    // Steps go to the next multiple of 5, not by 5: 27 goes up to 30 and down to 25, while 25 goes
    // to 30 and 20. The ends are 1 and 250, so 5 goes down to 1 rather than 0.
    const Step steps[] = {{27, 30, 25},    {25, 30, 20}, {5, 10, 1},     {3, 5, 1},
                          {250, 250, 245}, {1, 5, 1},    {248, 250, 245}};
    for (const Step& s : steps) {
        EXPECT_EQ(announce_miles_up(s.miles), s.up) << s.miles;
        EXPECT_EQ(announce_miles_down(s.miles), s.down) << s.miles;
    }
    EXPECT_EQ(clamp_announce_miles(0), 1u);
    EXPECT_EQ(clamp_announce_miles(255), 250u);

    struct Typed {
        const char* text;
        std::optional<std::uint32_t> miles;
    };
    // Parsing only turns text into a whole number and leaves the range alone: 0 and 251 come
    // through although they are outside 1 to 250. The last entry is too large for 32 bits and
    // gives nothing rather than a wrapped number.
    const Typed typed[] = {
        {"+30", 30},         {"  30 ", 30}, {"30.5", std::nullopt}, {"-5", std::nullopt},         {"", std::nullopt},
        {"+", std::nullopt}, {"0", 0},      {"251", 251},           {"99999999999", std::nullopt}};
    for (const Typed& t : typed) EXPECT_EQ(parse_announce_miles(t.text), t.miles) << t.text;
    EXPECT_EQ(announce_miles_refused_text(), "Type a number of miles from 1 to 250.");
    EXPECT_EQ(announcing_within_text(30), "Announcing planes within 30 miles");
}

TEST(Announcements, NearestFirstOnceEachAndOnlyWithAPosition) {
    PlaneTable table(home_lat, home_lon);
    add_plane(table, 0xA00001, 40.0, "UAL1");
    add_plane(table, 0xA00002, 2.0, "UAL2");
    add_plane(table, 0xA00003, 5.0, "UAL3");
    add_plane(table, 0xA00004, std::nullopt, "UAL4");
    std::set<std::uint32_t> announced;

    // Of the four planes, the one at 40 miles is too far and the one without a position has no
    // distance to compare.
    const auto first = announce_new_planes(table, announced, 25);
    ASSERT_TRUE(first);
    const Plane& two = table.planes().at(0xA00002);
    const Plane& five = table.planes().at(0xA00003);
    EXPECT_EQ(*first, plane_state_text(two, home_lat, home_lon) + ". " + plane_state_text(five, home_lat, home_lon));
    EXPECT_EQ(announced, (std::set<std::uint32_t>{0xA00002, 0xA00003}));
    // Nothing twice; the far plane and the one without a position are not marked.
    EXPECT_EQ(announce_new_planes(table, announced, 25), std::nullopt);
    // Exactly at the distance is announced when it is widened.
    const auto wider = announce_new_planes(table, announced, 40);
    ASSERT_TRUE(wider);
    // The planes at 2 and 5 miles are within 40 too, but their addresses are already in the set,
    // so only the third is spoken.
    EXPECT_EQ(*wider, plane_state_text(table.planes().at(0xA00001), home_lat, home_lon));

    // A plane gone from the table is forgotten, so it is announced again when it comes back.
    table.planes().erase(0xA00002);
    // Trims the set to addresses still in the table: 0xA00002 goes, the other two stay.
    keep_announced_in_table(announced, table);
    EXPECT_EQ(announced, (std::set<std::uint32_t>{0xA00001, 0xA00003}));
}

TEST(PlanesStatus, CountsWordsAndTheRate) {
    // A null table reads as no planes, so the status can be asked for before there is a table.
    EXPECT_EQ(planes_status_text(nullptr, "starting", 0), "No planes yet, starting, 0 messages a second");
    PlaneTable table(home_lat, home_lon);
    add_plane(table, 1, 3.0, "A");
    EXPECT_EQ(planes_counts_text(&table), "1 plane, 1 with a position");
    add_plane(table, 2, 8.0, "B");
    add_plane(table, 3, std::nullopt, "C");
    // The rate is given a count, not a rate: 62 becomes 12, as 62 / 5 = 12.4 does in whole
    // numbers.
    EXPECT_EQ(planes_status_text(&table, "listening", 62),
              "3 planes, 2 with a position, listening, 12 messages a second");
}

TEST(NearestPlane, TheFirstListedPlaneOrNoneWhenOnlyPlanesHeardOnce) {
    PlaneTable table(home_lat, home_lon);
    EXPECT_EQ(nearest_plane_text(table), "No planes heard yet.");
    EXPECT_EQ(planes_tray_summary(&table), PlanesTraySummary{});
    // Heard once: in the table but not listed.
    table.heard(0xA00009, 0.0);
    EXPECT_EQ(nearest_plane_text(table), "No planes heard yet.");
    // The count takes in planes heard once, while the nearest plane is picked from listed ones
    // only.
    EXPECT_EQ(planes_tray_summary(&table).count, 1u);
    EXPECT_EQ(planes_tray_summary(&table).nearest, std::nullopt);

    // Without positions, the lowest address.
    add_plane(table, 0xA00005, std::nullopt, "DAL5");
    add_plane(table, 0xA00004, std::nullopt, "DAL4");
    EXPECT_EQ(nearest_plane_text(table), plane_state_text(table.planes().at(0xA00004), home_lat, home_lon));
    EXPECT_NE(nearest_plane_text(table).find("position not known yet"), std::string::npos);
    // The two differ here: the sentence falls back to the lowest address, but the summary names a
    // nearest plane only when one has a position.
    EXPECT_EQ(planes_tray_summary(&table).nearest, std::nullopt);

    add_plane(table, 0xA00006, 12.0, "DAL6");
    const PlanesTraySummary summary = planes_tray_summary(&table);
    // The plane heard once and the three added ones.
    EXPECT_EQ(summary.count, 4u);
    ASSERT_TRUE(summary.nearest);
    EXPECT_EQ(summary.nearest->second, "12 miles north");
    EXPECT_EQ(planes_tray_summary(nullptr), PlanesTraySummary{});
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

TEST(TalkingStatus, CountsAndTheFollowedPlane) {
    struct Case {
        bool session;
        // Overhead planes are part of rows; the rest are by ACARS only, so 3 rows with 1 overhead
        // leave 2.
        std::size_t rows, overhead;
        std::optional<std::string> followed;
        const char* status;
    };
    // The followed plane's sentence is added at the end in every state, even with no planes heard
    // or no session running.
    const Case cases[] = {
        {true, 0, 0, std::nullopt, "No planes heard now"},
        {true, 1, 1, std::nullopt, "1 plane heard now: 1 overhead, 0 by ACARS only"},
        {true, 3, 1, "United Airlines 42",
         "3 planes heard now: 1 overhead, 2 by ACARS only. Following United Airlines 42"},
        {true, 0, 0, "N123AB", "No planes heard now. Following N123AB"},
        {false, 0, 0, std::nullopt,
         "Planes and ACARS aren't listening now. Open Planes overhead with Ctrl+J or ACARS messages with "
         "Ctrl+Shift+J."},
        {false, 0, 0, "N123AB",
         "Planes and ACARS aren't listening now. Open Planes overhead with Ctrl+J or ACARS messages with Ctrl+Shift+J. "
         "Following N123AB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(talking_status_text(c.session, c.rows, c.overhead, c.followed), c.status) << c.status;
}

}  // namespace
}  // namespace bw
