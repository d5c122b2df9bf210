/*
 * Checks how a listening session merges two streams, overhead plane reports and decoded ACARS
 * messages, into one list of planes, and what it then tells about them. A test feeds reports
 * through overhead() and acars() of the fixture, moves a fake clock between them, and reads the
 * planes, tracks, dates and counts back from the session. Later tests ask which planes are heard
 * now, in what order to list them, and which messages are spoken. Planes are addressed by their
 * index in session.planes, which follows the order they were first heard, so the order of calls in
 * a test decides the indexes it expects.
 */
#include "src/sky/skysession/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "src/sky/places.h"
#include "src/sky/skysession/plane_texts.h"
#include "testkit/fake_clock.h"

namespace bw {
namespace {

constexpr double home_lat = 40.0, home_lon = -80.0;
// Degrees of latitude in a mile on the program's sphere.
constexpr double degrees_a_mile = 360.0 / (7917.6 * 3.141592653589793);

// Rows are separated by newlines and fields by tabs. The first field is the three-letter code that
// starts a call sign, and the second is the name used in spoken sentences.
constexpr std::string_view fixture_airlines = "UAL\tUnited Airlines\tUNITED\nDAL\tDelta Air Lines\tDELTA\n";
// Links the two-letter prefix of an ACARS flight to the three-letter prefix of a call sign: UA1234
// becomes UAL1234. Tests that join the two streams by flight depend on these rows.
constexpr std::string_view fixture_designators = "UA\tUAL\nDL\tDAL\n";

// A plane `miles` north of home.
LatLon north_of_home(double miles) {
    // Ten miles is about 0.1447 degrees, giving latitude 40.1447. The longitude stays that of
    // home, so the bearing from home is 0 and the distance is exactly the miles asked for, within
    // rounding.
    return {home_lat + miles * degrees_a_mile, home_lon};
}
AcarsPosition reported(const LatLon& p) {
    return {p.latitude, p.longitude};
}

// Call sign, position and altitude stay empty unless given, which lets a test send a report that
// lacks one of them and check what the session keeps.
Plane overhead_plane(std::uint32_t address, std::optional<std::string> call_sign = {},
                     std::optional<LatLon> position = {}, std::optional<std::int32_t> altitude = {}) {
    Plane p;
    p.address = address;
    p.call_sign = std::move(call_sign);
    p.position = position;
    p.altitude = altitude;
    p.messages = 2;
    return p;
}

// The default text is not blank, so a message counts as a real one unless a test passes blank text
// to make a ping. The block id follows the direction: a digit from the plane, a letter to it.
AcarsMessage message(std::string tail, std::string flight, std::string text = "HELLO", bool from_plane = true) {
    AcarsMessage m;
    m.frequency = 131'550'000;
    m.mode = '2';
    m.tail = std::move(tail);
    m.label = "H1";
    m.block_id = from_plane ? '1' : 'A';
    m.flight = std::move(flight);
    m.text = std::move(text);
    m.from_plane = from_plane;
    return m;
}

// The arguments are in another order than the fields they fill: text comes first here because most
// callers give nothing else.
AcarsPlainWords words(std::string text, std::optional<AcarsPosition> position = {},
                      std::optional<std::int32_t> altitude = {}) {
    return {position, std::move(text), altitude};
}

// Members are built in the order declared, and that order matters. The fake clock must be in place
// before the session reads clock() for its start, and it outlives the session because destruction
// runs in reverse.
class Session : public ::testing::Test {
protected:
    testkit::ScopedFakeClock fake;
    // Only the airline and designator tables have rows; the first and last are left empty.
    testing::FixturePlaceTables tables{{{}, fixture_airlines, fixture_designators, {}}};
    SkySession session{clock_texts(), HomeLocation{home_lat, home_lon}, PlaneRecords{}, clock().steady_now()};

    // Seconds since the session started. The helpers below stamp each report with it, so a test
    // changes report times only through advance().
    double now() { return session_seconds(session); }
    void advance(double seconds) {
        // The cast to the clock's own duration drops any fraction finer than its tick.
        fake->advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
    }
    void overhead(std::initializer_list<Plane> planes) {
        // The pointers handed to the session point into this vector. It is filled before the first
        // address is taken and lives until note_planes returns, so they stay valid for the call.
        // All planes in one call share the same time.
        const std::vector<Plane> copies(planes);
        std::vector<const Plane*> list;
        for (const Plane& p : copies) list.push_back(&p);
        session.note_planes(list, now(), clock_texts());
    }
    void acars(const AcarsMessage& m, const AcarsPlainWords& w = words("Hello")) {
        session.note_acars(m, w, now(), clock_texts());
    }
    // Gives a reference to the live plane, which later reports change. A test that needs the
    // earlier state must copy it. An index past the end throws instead of reading beyond the list.
    const SessionPlane& plane(std::size_t i) { return session.planes.at(i); }
};

TEST_F(Session, ANewSessionHasHeardNothing) {
    PlaneRecords records;
    records[3] = PlaneRecord{"12 planes", "May 1, 2026", 12};
    // The start texts come from the argument, not from the fake clock, and the date also becomes
    // the first entry of dates. Track points refer to dates by index, so that list is never empty.
    const SkySession fresh({"3:07 PM", "December 18, 2026"}, std::nullopt, records, clock().steady_now());
    EXPECT_EQ(fresh.start_date_text, "December 18, 2026");
    EXPECT_EQ(fresh.start_time_text, "3:07 PM");
    EXPECT_EQ(fresh.dates, std::vector<std::string>{"December 18, 2026"});
    EXPECT_TRUE(fresh.planes.empty());
    EXPECT_FALSE(fresh.home);
    EXPECT_FALSE(fresh.report_path);
    EXPECT_EQ(fresh.records, records);
    EXPECT_EQ(fresh.acars_messages, 0u);
    EXPECT_EQ(fresh.acars_pings, 0u);
    EXPECT_FALSE(fresh.planes_listened);
    EXPECT_FALSE(fresh.acars_listened);
}

TEST_F(Session, SessionSecondsRunOnTheMonotonicClock) {
    EXPECT_EQ(now(), 0.0);
    advance(2.5);
    EXPECT_DOUBLE_EQ(now(), 2.5);
}

// The message has no tail number, so the plane starts without an address. Its flight UA1234
// corresponds to call sign UAL1234, and the overhead report with that call sign fills in the
// missing address instead of adding a second plane.
TEST_F(Session, AFlightHeardByAcarsBecomesThePlaneHeardOverhead) {
    acars(message("", "UA1234"));
    ASSERT_EQ(session.planes.size(), 1u);
    EXPECT_FALSE(plane(0).address);
    advance(5);
    overhead({overhead_plane(0x4CA123, "UAL1234")});
    ASSERT_EQ(session.planes.size(), 1u);
    EXPECT_EQ(plane(0).address, 0x4CA123u);
    EXPECT_EQ(plane(0).call_sign, "UAL1234");
    EXPECT_EQ(plane(0).flight, "UA1234");
    EXPECT_TRUE(plane(0).heard_overhead);
    // Each stream keeps its own last time, so the overhead report at 5 seconds leaves the ACARS
    // time at 0.
    EXPECT_EQ(plane(0).overhead_at, 5.0);
    EXPECT_EQ(plane(0).acars_at, 0.0);
}

// US addresses are computed from the tail number, counting up from 0xA00001 for N1. N10000 gives
// 0xA00725, so an overhead report with that address and no call sign still finds the plane.
TEST_F(Session, AUsTailNumberMakesItsAddressAtOnce) {
    acars(message(" N10000 ", ""));
    ASSERT_EQ(session.planes.size(), 1u);
    EXPECT_EQ(plane(0).address, 0xA00725u);
    EXPECT_EQ(plane(0).tail_number, "N10000") << "kept trimmed";
    overhead({overhead_plane(0xA00725)});
    EXPECT_EQ(session.planes.size(), 1u);
    EXPECT_TRUE(plane(0).heard_overhead);
}

TEST_F(Session, APlaneWithAnAddressIsNeverTakenByAnOverheadReport) {
    // Plane 0: overhead as UAL1234, then an ACARS message gives it the flight and a tail number.
    overhead({overhead_plane(0x4CA111, "UAL1234")});
    // The tail number would give address 0xA00725, which no plane has yet, so the flight decides
    // and leads to plane 0. The address heard overhead, 0x4CA111, is kept even though the tail
    // number gives another.
    acars(message("N10000", "UA1234"));
    ASSERT_EQ(session.planes.size(), 1u) << "found by its call sign: its tail number was not known yet";
    EXPECT_EQ(plane(0).tail_number, "N10000");
    EXPECT_EQ(plane(0).flight, "UA1234");
    // Another address with the same call sign, and the address of that tail number: new planes.
    overhead({overhead_plane(0x4CA222, "UAL1234"), overhead_plane(0xA00725)});
    ASSERT_EQ(session.planes.size(), 3u);
    EXPECT_EQ(plane(0).address, 0x4CA111u);
    EXPECT_EQ(plane(1).address, 0x4CA222u);
    EXPECT_EQ(plane(2).address, 0xA00725u);
}

// A flight joins a message to a plane only while their tail numbers do not contradict each other.
// Without this rule, two aircraft using one flight number would be merged into one.
TEST_F(Session, AnotherTailNumberIsNeverTakenByItsFlight) {
    acars(message("C-GABC", "UA1234"));
    acars(message("C-GXYZ", "UA1234"));
    ASSERT_EQ(session.planes.size(), 2u);
    EXPECT_EQ(plane(0).tail_number, "C-GABC");
    EXPECT_EQ(plane(1).tail_number, "C-GXYZ");
    // A US tail number that differs: a plane of its own address.
    acars(message("N1B", "UA1234"));
    ASSERT_EQ(session.planes.size(), 3u);
    EXPECT_EQ(plane(2).address, 0xA0001Bu);
    // The same tail number written another way, and a flight alone, land on the first plane.
    acars(message("cgabc", "UA1234"));
    EXPECT_EQ(session.planes.size(), 3u);
    // Tail numbers are compared without hyphens or letter case, but the stored text is the newest
    // spelling.
    EXPECT_EQ(plane(0).tail_number, "cgabc");
    EXPECT_EQ(plane(0).acars_count, 2u);
    // With no tail number to contradict it, the flight alone is enough. More than one plane has
    // this flight, and plane 0 receives the message.
    acars(message("", "UA1234"));
    EXPECT_EQ(plane(0).acars_count, 3u);
}

// Blank fields count as missing after trimming. Two such messages have nothing in common to match
// on, so they must not be merged just because both are empty.
TEST_F(Session, AMessageThatNamesNoPlaneMakesANewPlaneEachTime) {
    acars(message("  ", " "));
    acars(message("", ""));
    ASSERT_EQ(session.planes.size(), 2u);
    for (const auto& p : session.planes) {
        EXPECT_EQ(session_plane_name(p), "Unknown plane");
        EXPECT_EQ(p.acars_count, 1u);
        EXPECT_FALSE(p.tail_number);
        EXPECT_FALSE(p.flight);
        EXPECT_FALSE(p.address);
    }
    EXPECT_EQ(session.acars_messages, 2u);
}

TEST_F(Session, APingChangesNoPlaneAndIsNeverSpoken) {
    acars(message("N10000", "UA1234"));
    // A copy, because plane(0) would show any change the ping made and the comparison below would
    // prove nothing.
    const SessionPlane before = plane(0);
    const auto followed = plane_identity(before);
    // Moves to the next day before the ping, so that a message handled as usual would add a second
    // date.
    fake->set_local_time(LocalTime{2025, 3, 8, 9, 0, 0, 0, 6});
    const AcarsMessage ping = message("N10000", "UA1234", " \n \r\n");
    acars(ping, words("Ping, no text"));
    EXPECT_EQ(session.acars_pings, 1u);
    EXPECT_EQ(session.acars_messages, 1u);
    EXPECT_EQ(session.planes.size(), 1u);
    EXPECT_EQ(plane(0).acars_count, before.acars_count);
    EXPECT_EQ(plane(0).recent_acars, before.recent_acars);
    EXPECT_EQ(session.dates.size(), 1u) << "a ping adds no date";
    // Neither following the plane nor asking for every plane makes a ping spoken.
    for (const bool every : {false, true})
        EXPECT_EQ(acars_sentence_to_speak(session, followed, every, ping, words("Ping, no text"), now()), std::nullopt);
}

TEST_F(Session, PingsAreMessagesWithoutText) {
    EXPECT_TRUE(acars_is_ping(message("", "", "")));
    EXPECT_TRUE(acars_is_ping(message("", "", "  \n\n ")));
    EXPECT_FALSE(acars_is_ping(message("", "", ".")));
}

// A plane keeps its 20 newest messages, oldest first. After 21, the one from 12:01 is gone and the
// list runs from 12:02 to 12:21, while the counts still include it.
TEST_F(Session, TheTwentyFirstMessagePushesOutTheFirst) {
    for (int i = 1; i <= 21; ++i) {
        fake->set_local_time(LocalTime{2025, 3, 7, 12, i, 0, 0, 5});
        acars(message("N10000", ""), words("Message " + std::to_string(i)));
    }
    ASSERT_EQ(session.planes.size(), 1u);
    const auto& recent = plane(0).recent_acars;
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front(), (SessionAcarsMessage{"12:02 PM", "Message 2"}));
    EXPECT_EQ(recent.back(), (SessionAcarsMessage{"12:21 PM", "Message 21"}));
    EXPECT_EQ(plane(0).acars_count, 21u);
    EXPECT_EQ(session.acars_messages, 21u);
}

// An overhead report adds a point only when at least 4 seconds have passed since the last stored
// point and the position or height differs from that point.
TEST_F(Session, TrackPointsAtLeastFourSecondsApartAndOnlyWhenThePlaneMoved) {
    overhead({overhead_plane(0x4CA123, "UAL1", north_of_home(10), 30'000)});
    advance(3.9);
    overhead({overhead_plane(0x4CA123, std::nullopt, north_of_home(11), 30'100)});
    ASSERT_EQ(plane(0).track.size(), 1u) << "3.9 seconds after the point";
    EXPECT_EQ(plane(0).call_sign, "UAL1") << "a report without a call sign keeps the one stored";
    // The wait is measured from the stored point, not from the skipped report: 3.9 plus 0.1 makes
    // 4.0 seconds, and the limit itself is enough.
    advance(0.1);
    overhead({overhead_plane(0x4CA123, std::nullopt, north_of_home(12), 30'200)});
    ASSERT_EQ(plane(0).track.size(), 2u) << "4.0 seconds after the point";
    advance(10);
    overhead({overhead_plane(0x4CA123, std::nullopt, north_of_home(12), 30'200)});
    EXPECT_EQ(plane(0).track.size(), 2u) << "same place and height";
    advance(10);
    overhead({overhead_plane(0x4CA123, std::nullopt, north_of_home(12), std::nullopt)});
    // A height that becomes unknown counts as a change, so the track does not go on showing the
    // old height. Two unknown heights in a row count as equal.
    ASSERT_EQ(plane(0).track.size(), 3u) << "same place, height no longer known";
    advance(10);
    overhead({overhead_plane(0x4CA123, std::nullopt, north_of_home(12), std::nullopt)});
    EXPECT_EQ(plane(0).track.size(), 3u) << "same place, height still unknown";
    overhead({overhead_plane(0x4CA124)});
    EXPECT_TRUE(plane(1).track.empty()) << "no position";

    const TrackPoint& first = plane(0).track[0];
    EXPECT_EQ(first.at, 0.0);
    EXPECT_NEAR(first.miles, 10.0, 1e-6);
    EXPECT_NEAR(first.bearing, 0.0, 1e-6);
    EXPECT_EQ(first.altitude_feet, 30'000);
    // Minutes since local midnight: the fake clock starts at noon, and 12 times 60 is 720.
    EXPECT_EQ(first.minute_of_day, 720);
    EXPECT_EQ(first.date_index, 0);
    EXPECT_DOUBLE_EQ(plane(0).track[1].at, 4.0);
    EXPECT_TRUE(plane(0).hours[12]);
    EXPECT_FALSE(plane(0).hours[13]);
}

// Track points are stored as miles and bearing from home, so without one neither stream can add a
// point. The plane itself is still recorded.
TEST_F(Session, NoTrackWithoutAHome) {
    session.home.reset();
    overhead({overhead_plane(0x4CA123, "UAL1", north_of_home(10), 30'000)});
    acars(message("", "UA1"), words("Position report", AcarsPosition{41, -80}, 31'000));
    ASSERT_EQ(session.planes.size(), 1u);
    EXPECT_TRUE(plane(0).track.empty());
}

// Positions from ACARS are not held to the 4 second gap, since they come seldom. The test for an
// unchanged place and height still applies and stops a repeated position from adding a point.
TEST_F(Session, PlacesFromAcarsSkipOnlyThePlaneStandingStill) {
    overhead({overhead_plane(0x4CA123, "UAL1", north_of_home(10), 30'000)});
    advance(1);
    acars(message("", "UA1"), words("Position report", reported(north_of_home(10)), 30'000));
    EXPECT_EQ(plane(0).track.size(), 1u) << "unchanged";
    acars(message("", "UA1"), words("Position report", reported(north_of_home(20)), 30'000));
    ASSERT_EQ(plane(0).track.size(), 2u) << "taken one second after the last point";
    const TrackPoint& point = plane(0).track[1];
    // The decoded words carry a position and a height but no speed, so the field stays empty.
    EXPECT_FALSE(point.speed_knots);
    EXPECT_EQ(point.altitude_feet, 30'000);
    EXPECT_NEAR(point.miles, 20.0, 1e-6);
    EXPECT_DOUBLE_EQ(point.at, 1.0);
}

// Both limits are inclusive: 60 seconds overhead and 600 seconds by ACARS still count, and half a
// second more does not. Either stream alone keeps a plane in the list.
TEST_F(Session, HeardNowWithinAMinuteOverheadOrTenMinutesByAcars) {
    overhead({overhead_plane(0x4CA001, "UAL1", north_of_home(5))});
    acars(message("", "DL77"));
    ASSERT_EQ(session.planes.size(), 2u);
    advance(60);
    EXPECT_EQ(heard_now(session, now()), (std::vector<std::size_t>{0, 1}));
    advance(0.5);
    EXPECT_EQ(heard_now(session, now()), (std::vector<std::size_t>{1})) << "60.5 seconds after";
    advance(539.5);
    EXPECT_EQ(talking_planes_now(session, now()), (std::vector<std::size_t>{1})) << "600 seconds after";
    advance(0.5);
    EXPECT_TRUE(talking_planes_now(session, now()).empty());
    // Overhead 61 seconds ago with ACARS five minutes ago: heard now by ACARS alone.
    acars(message("", "UA1"));
    // The clock is now at 601.5 seconds. Plane 0 has a message 1 second old and counts again,
    // while the only message of plane 1 is 601.5 seconds old.
    advance(1);
    EXPECT_EQ(heard_now(session, now()), (std::vector<std::size_t>{0}));
}

TEST_F(Session, TalkingOrderOverheadNearestFirstThenAcarsNewestFirst) {
    // 0: ACARS only, older; 1: overhead 12 miles; 2: overhead, no position; 3: overhead 5 miles;
    // 4: ACARS only, newer; 5: overhead, no position, with an ACARS message.
    acars(message("C-GAAA", ""));
    // Separates the two ACARS-only planes in time; at equal times, newest first could not be told
    // apart.
    advance(1);
    overhead({overhead_plane(0x4CA001, std::nullopt, north_of_home(12)), overhead_plane(0x4CA002),
              overhead_plane(0x4CA003, std::nullopt, north_of_home(5))});
    acars(message("C-GBBB", ""));
    overhead({overhead_plane(0x4CA001, std::nullopt, north_of_home(12)), overhead_plane(0x4CA002),
              overhead_plane(0x4CA003, std::nullopt, north_of_home(5)), overhead_plane(0x4CA005, "DAL5")});
    acars(message("", "DL5"));
    ASSERT_EQ(session.planes.size(), 6u);
    // Overhead planes with a position come first by distance, 5 miles (3) before 12 miles (1).
    // Then come those without a position, the one with an ACARS message (5) before the one without
    // (2). Last are the ACARS-only planes, newest first (4, 0).
    EXPECT_EQ(talking_planes_now(session, now()), (std::vector<std::size_t>{3, 1, 5, 2, 4, 0}));
    // A plane must not come before itself. Standard sorting requires this of a comparison, and
    // breaking it is undefined behavior.
    EXPECT_FALSE(talking_order(session, now(), home_lat, home_lon, 3, 3));
}

TEST_F(Session, TalkingOrderTiesAndTheReferencePointWithoutAHome) {
    // Two planes at the same distance, one with an ACARS message; then one that joined later.
    overhead({overhead_plane(0x4CA001, std::nullopt, north_of_home(7)),
              overhead_plane(0x4CA002, "DAL2", north_of_home(7)),
              overhead_plane(0x4CA003, std::nullopt, north_of_home(7))});
    advance(1);
    acars(message("", "DL2"));
    // All three are 7 miles away, so plane 1 leads by its ACARS message, and planes 0 and 2 keep
    // the order of their indexes.
    EXPECT_EQ(talking_planes_now(session, now()), (std::vector<std::size_t>{1, 0, 2}));

    // Without a home, measured from latitude 0, longitude 0: the plane further south is nearer.
    session.home.reset();
    overhead({overhead_plane(0x4CA001, std::nullopt, LatLon{10, 0}),
              overhead_plane(0x4CA002, std::nullopt, LatLon{5, 0}),
              overhead_plane(0x4CA003, std::nullopt, LatLon{20, 0})});
    // The distances from the reference point are 5, 10 and 20 degrees. Measured from the fixture's
    // home the order would be 2, 0, 1, so this also shows that the old home is no longer used.
    EXPECT_EQ(talking_planes_now(session, now()), (std::vector<std::size_t>{1, 0, 2}));
}

TEST_F(Session, TalkingListsOfNoneOrOnePlane) {
    EXPECT_TRUE(talking_planes_now(session, now()).empty());
    acars(message("C-GAAA", ""));
    EXPECT_EQ(talking_planes_now(session, now()), (std::vector<std::size_t>{0}));
}

TEST_F(Session, ClearedTimesAreNotHeardNow) {
    overhead({overhead_plane(0x4CA001, "UAL1", north_of_home(5))});
    acars(message("", "UA1"));
    acars(message("C-GAAA", ""));
    // The ACARS window closes: the ACARS-only plane leaves the list at once.
    for (auto& p : session.planes) p.acars_at.reset();
    // Plane 0 stays by its overhead report. The clock still reads 0, so treating a missing time as
    // 0 would wrongly keep plane 1 in the list; missing has to mean not heard.
    EXPECT_EQ(talking_planes_now(session, now()), (std::vector<std::size_t>{0}));
}

// The fake clock's local time moves along with advance(), so 120 seconds after 23:59 it is 00:01
// on the next day. The first report after midnight adds the new date, and later points share its
// index.
TEST_F(Session, ASessionThatCrossesMidnightHasTwoDates) {
    fake->set_local_time(LocalTime{2025, 3, 7, 23, 59, 0, 0, 5});
    overhead({overhead_plane(0x4CA123, "UAL1", north_of_home(10))});
    advance(120);
    overhead({overhead_plane(0x4CA123, "UAL1", north_of_home(11))});
    acars(message("", "UA1"), words("Position report", reported(north_of_home(30)), 20'000));
    EXPECT_EQ(session.dates, (std::vector<std::string>{"March 7, 2025", "March 8, 2025"}));
    const auto& track = plane(0).track;
    ASSERT_EQ(track.size(), 3u);
    EXPECT_EQ(track[0].date_index, 0);
    // 23 times 60 plus 59 is 1439, the last minute of a day. The next point starts again at 1, so
    // minutes can only be ordered together with date_index.
    EXPECT_EQ(track[0].minute_of_day, 1'439);
    EXPECT_EQ(track[1].date_index, 1);
    EXPECT_EQ(track[1].minute_of_day, 1);
    EXPECT_EQ(track[2].date_index, 1);
    EXPECT_TRUE(plane(0).hours[23]);
    EXPECT_TRUE(plane(0).hours[0]);
    EXPECT_EQ(plane(0).recent_acars.back().time_text, "12:01 AM");
}

// The index is capped at 255 rather than wrapping round to an early date. One starting date, 300
// added here and today's make 302, so the true index would be 301.
TEST_F(Session, TheDateIndexStopsAt255) {
    for (int day = 0; day < 300; ++day) session.dates.push_back("day " + std::to_string(day));
    overhead({overhead_plane(0x4CA123, "UAL1", north_of_home(10))});
    // Today's date is already at index 0 but is added again, because the list is checked at its
    // end and not searched.
    EXPECT_EQ(session.dates.size(), 302u);
    EXPECT_EQ(plane(0).track.back().date_index, 255);
}

TEST_F(Session, WhichMessagesAreSpoken) {
    overhead({overhead_plane(0x4CA001, "UAL1", north_of_home(5), 12'000)});
    const AcarsMessage of_followed = message("", "UA1", "POS");
    const AcarsMessage of_other = message("C-GAAA", "DL9", "POS", false);
    // Built from the overhead report, which has no flight. The followed plane's message is
    // recognized because UA1 corresponds to its call sign UAL1.
    const PlaneIdentity followed = overhead_plane_identity(overhead_plane(0x4CA001, "UAL1"));
    // Both messages are noted before asking for sentences, as the sentence takes the plane's place
    // and height from the session. The second plane was never heard overhead, so its sentence has
    // neither.
    acars(of_followed, words("Position report"));
    acars(of_other, words("Free text"));
    const std::string followed_sentence =
        "United Airlines 1, from the plane 5 miles north at 12,000 feet: Position report";
    const std::string other_sentence = "Delta Air Lines 9, to the plane: Free text";
    struct Case {
        const char* name;
        bool following, every;
        const AcarsMessage* m;
        std::optional<std::string> spoken;
    };
    const Case cases[] = {
        {"the followed plane's message", true, false, &of_followed, followed_sentence},
        {"another plane's message", true, false, &of_other, std::nullopt},
        {"another plane's, every plane spoken", true, true, &of_other, other_sentence},
        {"nobody followed", false, false, &of_followed, std::nullopt},
        {"nobody followed, every plane spoken", false, true, &of_followed, followed_sentence},
    };
    for (const auto& c : cases) {
        // The spoken text comes from these plain words, not from the raw text POS in the message.
        const auto plain = c.m == &of_followed ? words("Position report") : words("Free text");
        const std::optional<PlaneIdentity> who = c.following ? std::optional(followed) : std::nullopt;
        EXPECT_EQ(acars_sentence_to_speak(session, who, c.every, *c.m, plain, now()), c.spoken) << c.name;
    }
}

// One matching name is enough, whichever it is. The display name is not compared, since it is only
// text for people, and here tail numbers must agree in letter case too.
TEST_F(Session, SamePlaneByAnyOfItsNames) {
    overhead({overhead_plane(0xA00725, "UAL1")});
    acars(message("N10000", "UA1"));
    const SessionPlane& p = plane(0);
    struct Case {
        const char* name;
        PlaneIdentity identity;
        bool same;
    };
    const Case cases[] = {
        {"the address", {"x", std::nullopt, std::nullopt, std::nullopt, 0xA00725u}, true},
        {"the tail number", {"x", "N10000", std::nullopt, std::nullopt, std::nullopt}, true},
        {"the tail number in other letters", {"x", "n10000", std::nullopt, std::nullopt, std::nullopt}, false},
        {"the flight", {"x", std::nullopt, std::nullopt, "UA1", std::nullopt}, true},
        {"the call sign", {"x", std::nullopt, "UAL1", std::nullopt, std::nullopt}, true},
        {"the name alone", {session_plane_name(p), std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false},
        {"all different", {"x", "N1", "UAL2", "UA2", 0xA00001u}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_plane(c.identity, p), c.same) << c.name;
    // Its own identity, and the identity of the tail number its address gives.
    EXPECT_TRUE(same_plane(plane_identity(p), p));
    SessionPlane by_address;
    by_address.address = 0xA00725;
    // The plane has no stored tail number, yet it matches because N10000 can be worked out from
    // its address.
    EXPECT_TRUE(same_plane({"x", "N10000", std::nullopt, std::nullopt, std::nullopt}, by_address));
}

// A name that differs does not rule out a match; one shared name outweighs it. Names missing on a
// side are skipped, so two identities do not match merely because both lack something.
TEST(PlaneIdentities, OnePlaneWhenAnyOfItsNamesMatches) {
    const PlaneIdentity followed{"United 1", "N10000", "UAL1", "UA1", 0xA00725u};
    const auto with = [](std::optional<std::string> tail, std::optional<std::string> call,
                         std::optional<std::string> flight, std::optional<std::uint32_t> address) {
        // The display name differs from the followed one on purpose, so no case can pass because
        // of it.
        return PlaneIdentity{"other", std::move(tail), std::move(call), std::move(flight), address};
    };
    struct Case {
        const char* name;
        PlaneIdentity other;
        bool same;
    };
    const Case cases[] = {
        {"all alike", followed, true},
        {"the address alone", with(std::nullopt, std::nullopt, std::nullopt, 0xA00725u), true},
        {"another address, the same tail number", with("N10000", std::nullopt, std::nullopt, 0xA00001u), true},
        {"another tail number, the same flight", with("C-GAAA", std::nullopt, "UA1", std::nullopt), true},
        {"everything else differs but the call sign", with("C-GAAA", "UAL1", "UA2", 0xA00001u), true},
        {"nothing in common", with("C-GAAA", "UAL2", "UA2", 0xA00001u), false},
        {"names missing on one side", with(std::nullopt, std::nullopt, std::nullopt, std::nullopt), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_identity(followed, c.other), c.same) << c.name;
        // The caller may pass the two identities in either order, so the result must not depend on
        // it.
        EXPECT_EQ(same_identity(c.other, followed), c.same) << c.name << ", the other way round";
    }
}

// A message matches by its tail number or by its flight. Unlike when a message is assigned to a
// plane, a different tail number does not stop a matching flight.
TEST_F(Session, MessagesOfAnIdentity) {
    const PlaneIdentity identity{"United Airlines 1", "C-GAAA", "UAL1", "UA0001", 0xA00725u};
    struct Case {
        const char* name;
        AcarsMessage m;
        bool matches;
    };
    // The identity's tail number and the one its address gives, N10000, are both accepted,
    // ignoring hyphens and letter case. The flight may equal the stored UA0001 or the UA1 derived
    // from call sign UAL1.
    const Case cases[] = {
        {"the tail number written another way", message("c-gaaa", ""), true},
        {"the US tail number of the address", message("N-10000", ""), true},
        {"the flight as stored", message("", " UA0001 "), true},
        {"the flight of the call sign", message("", "UA1"), true},
        {"another tail number, the same flight", message("C-GBBB", "UA1"), true},
        {"another tail number", message("C-GBBB", ""), false},
        {"another flight", message("", "UA2"), false},
        {"nothing", message("", ""), false},
    };
    for (const auto& c : cases) EXPECT_EQ(message_matches_identity(identity, c.m), c.matches) << c.name;
    // An identity with only a display name matches nothing, even when the message has both a tail
    // number and a flight.
    EXPECT_FALSE(message_matches_identity(PlaneIdentity{"x", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                          message("N10000", "UA1")));
}

TEST_F(Session, HoursOfTheMessagesAndTheCounts) {
    fake->set_local_time(LocalTime{2025, 3, 7, 0, 30, 0, 0, 5});
    acars(message("C-GAAA", ""));
    fake->set_local_time(LocalTime{2025, 3, 7, 13, 30, 0, 0, 5});
    acars(message("C-GAAA", ""));
    EXPECT_TRUE(plane(0).hours[0]);
    EXPECT_TRUE(plane(0).hours[13]);
    // Exactly two hours are marked, so the hours between the messages stay clear, and so does
    // noon, when the session started without hearing anything.
    EXPECT_EQ(std::count(plane(0).hours.begin(), plane(0).hours.end(), true), 2);
    EXPECT_FALSE(plane(0).heard_overhead);
}

}  // namespace
}  // namespace bw
