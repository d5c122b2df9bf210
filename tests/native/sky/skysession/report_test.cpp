/*
 * Checks the session report and the records file beside it, by playing hearings into a real
 * SkySession under a fake clock and comparing the text. Overhead readings build up a track for
 * each plane, and reading_agreement decides which of them another reading of the same plane bears
 * out. Just those count for the farthest, highest, fastest and closest planes and for the record
 * candidates. Saving writes the report first and then merges the candidates into the stored
 * records. The local time has to be set before a session is made, because the session takes its
 * start from it.
 */
#include "src/sky/skysession/report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "src/sky/places.h"
#include "testkit/fake_clock.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

// Test planes are put due north of home, so only the latitude changes and a distance is simply
// miles times degrees_a_mile. The sphere is 7,917.6 miles across and about 24,874 around, which
// makes a mile about 0.01447 degrees.
constexpr double home_lat = 40.0, home_lon = -80.0;
// Degrees of latitude in a mile on the program's sphere.
constexpr double degrees_a_mile = 360.0 / (7917.6 * 3.141592653589793);

// Three airlines are enough to show both the ranking by number of planes and the order among
// equals.
constexpr std::string_view fixture_airlines =
    "UAL\tUnited Airlines\tUNITED\nDAL\tDelta Air Lines\tDELTA\nAAL\tAmerican Airlines\tAMERICAN\n";
constexpr std::string_view fixture_designators = "UA\tUAL\nDL\tDAL\nAA\tAAL\n";

// The address and the tail number N123AB belong to one plane. An ACARS message with that tail
// therefore joins the plane heard overhead instead of adding another.
constexpr std::uint32_t united = 0xA05ED9;  // N123AB
constexpr std::uint32_t delta = 0x4CA123;
constexpr std::uint32_t once = 0x3C1234;

// Speed is in knots here, while the report gives miles per hour: 410 knots are about 471.8.
struct Reading {
    double miles = 0.0;
    std::optional<std::int32_t> altitude;
    std::optional<double> knots;
};

Plane overhead_plane(std::uint32_t address, std::optional<std::string> call_sign, std::optional<Reading> r = {}) {
    Plane p;
    p.address = address;
    p.call_sign = std::move(call_sign);
    // Without a reading the plane still counts as heard, but has no position, height or speed. The
    // tests on hours and airlines need no more than that.
    if (r) {
        p.position = LatLon{home_lat + r->miles * degrees_a_mile, home_lon};
        p.altitude = r->altitude;
        p.speed = r->knots;
    }
    p.messages = 2;
    return p;
}

// The default text makes this a message that counts. A blank text makes it an empty ping, which
// the report counts apart.
AcarsMessage message(std::string tail, std::string flight, std::string text = "HELLO") {
    AcarsMessage m;
    m.frequency = 131'550'000;
    m.mode = '2';
    m.tail = std::move(tail);
    m.label = "H1";
    m.block_id = '1';
    m.flight = std::move(flight);
    m.text = std::move(text);
    m.from_plane = true;
    return m;
}

std::vector<std::string> lines_of(const std::string& text) {
    return split_lines(text);
}

// The lines after the one that starts with `first`, up to the next empty line, that one included.
std::vector<std::string> block(const std::string& text, std::string_view first) {
    // Stays empty when no line starts with the given words, so a missing section fails the
    // comparison instead of passing unseen.
    std::vector<std::string> out;
    for (const auto& line : lines_of(text)) {
        // Looks for the start only until the first line is taken. The lines after it needn't begin
        // the same way.
        if (out.empty() && !line.starts_with(first)) continue;
        if (line.empty()) break;
        out.push_back(line);
    }
    return out;
}

// The first match wins. When there is none, the returned text names what was looked for, so a
// failed comparison explains itself.
std::string line_starting(const std::string& text, std::string_view start) {
    for (const auto& line : lines_of(text))
        if (line.starts_with(start)) return line;
    return "(no line starting " + std::string(start) + ")";
}

// The session is held by pointer so that a test can replace it with a fresh one halfway through.
class Report : public ::testing::Test {
protected:
    Report() {
        // Must come before the session is made: clock_texts() is read for the session's start, and
        // the expected 2:40 AM and date depend on it.
        fake->set_local_time(LocalTime{2026, 12, 18, 2, 40, 0, 0, 5});
        session = std::make_unique<SkySession>(clock_texts(), HomeLocation{home_lat, home_lon}, PlaneRecords{},
                                               clock().steady_now());
    }

    double now() { return session_seconds(*session); }
    // Moves the local time along with the session's seconds, so enough hearings can carry a
    // reading into the next minute.
    void advance(double seconds) {
        fake->advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
    }
    // Starts an empty session at the clock's present time. The clock isn't set back, and the
    // stored records start empty again.
    void restart() {
        session = std::make_unique<SkySession>(clock_texts(), HomeLocation{home_lat, home_lon}, PlaneRecords{},
                                               clock().steady_now());
    }
    // Sets the local time to ten past the hour on the same date, and may go backwards. It is
    // advance() that makes the session older.
    void at_hour(int hour) { fake->set_local_time(LocalTime{2026, 12, 18, hour, 10, 0, 0, 5}); }
    void overhead(std::initializer_list<Plane> planes) {
        // The session takes a list of pointers, so the planes are copied into a vector that is
        // complete before their addresses are taken and that lives until the call returns.
        const std::vector<Plane> copies(planes);
        std::vector<const Plane*> list;
        for (const Plane& p : copies) list.push_back(&p);
        session->note_planes(list, now(), clock_texts());
    }
    // The plain words are the same for each message, since the report texts checked here don't
    // contain them.
    void acars(const AcarsMessage& m) {
        session->note_acars(m, {std::nullopt, "Hello.", std::nullopt}, now(), clock_texts());
    }
    // One plane heard at these readings, `seconds` apart.
    void track(std::uint32_t address, std::optional<std::string> call_sign, std::initializer_list<Reading> readings,
               double seconds = 10.0) {
        // The clock moves after each hearing, the last one included. A second call therefore goes
        // on later than the first, and never at the same second with the default spacing.
        for (const Reading& r : readings) {
            overhead({overhead_plane(address, call_sign, r)});
            advance(seconds);
        }
    }
    // The length is passed in rather than taken from the clock, so a test can ask for a report of
    // 90 minutes without moving any reading. The time of making the report is fixed for the same
    // reason.
    std::string text(bool stopped = true, double elapsed = 60.0) {
        return session_report_text(*session, elapsed, {"4:10 AM", "December 18, 2026"}, stopped);
    }

    // The clock and the tables are declared before the session, so they are ready when the
    // constructor's body makes it and still there when it is destroyed.
    testkit::ScopedFakeClock fake;
    testing::FixturePlaceTables tables{{{}, fixture_airlines, fixture_designators, {}}};
    std::unique_ptr<SkySession> session;
};

// An empty session keeps all its sections, each with its own words for nothing. The default flags
// say that neither planes nor ACARS were listened to.
TEST_F(Report, ASessionWithNoPlanes) {
    EXPECT_EQ(text(false, 29.0),
              "Planes and ACARS session report\r\n"
              "\r\n"
              "Started: December 18, 2026, 2:40 AM\r\n"
              "Still listening. This report was made December 18, 2026, 4:10 AM, and is brought up to date again "
              "when the planes and ACARS windows close.\r\n"
              "Length: less than a minute\r\n"
              "Listened to: nothing\r\n"
              "\r\n"
              "Planes heard: 0 (0 overhead, 0 by ACARS, 0 by both)\r\n"
              "Positions received: 0\r\n"
              "\r\n"
              "Farthest planes: none with a position that could be checked\r\n"
              "\r\n"
              "Highest: no height that could be checked\r\n"
              "Fastest: no speed that could be checked\r\n"
              "Closest: no position that could be checked\r\n"
              "\r\n"
              "ACARS: not listened to this session\r\n"
              "Planes heard both overhead and by ACARS: 0\r\n"
              "\r\n"
              "Airlines: none heard\r\n"
              "\r\n"
              "Busiest hour: no planes heard\r\n"
              "\r\n"
              "No records broken this session.\r\n");

    // Listening without hearing anything must read differently from not listening: the ACARS line
    // now gives a count of zero.
    session->acars_listened = true;
    const std::string acars_opened = text(true, 29.0);
    EXPECT_EQ(line_starting(acars_opened, "Listened to:"), "Listened to: ACARS only");
    EXPECT_EQ(line_starting(acars_opened, "ACARS:"), "ACARS: 0 messages from 0 planes (0 empty pings not counted)");
    EXPECT_EQ(line_starting(acars_opened, "St"), "Started: December 18, 2026, 2:40 AM");
    // The fourth line, after the title, a blank line and the start. A stopped session has just the
    // time here, without the words about a later update.
    EXPECT_EQ(lines_of(acars_opened)[3], "Stopped: December 18, 2026, 4:10 AM");
}

TEST_F(Report, AWholeSession) {
    session->planes_listened = session->acars_listened = true;
    // Slots are farthest, highest, fastest, most planes and most messages. The session reaches 121
    // miles and 4 planes, which beats 100 and 1, but only equals the 35,000 feet, so the highest
    // plane isn't listed as broken. The two empty slots give "the first one kept".
    session->records[0] = PlaneRecord{"Plane 3C1234, 100 miles north, 30,000 feet", "December 1, 2026, 1:00 PM", 100};
    session->records[1] = PlaneRecord{"Plane 3C1234, 35,000 feet", "December 1, 2026, 1:00 PM", 35000};
    session->records[3] = PlaneRecord{"1 plane", "May 1, 2026", 1};

    // The third plane is heard this one time. Its 200 miles would lead the list, but no second
    // reading bears them out, so it is the 1 left out of 5 positions.
    overhead({overhead_plane(united, "UAL123", Reading{120, 35000, 400}),
              overhead_plane(delta, "DAL42", Reading{31, 10000, 250}),
              overhead_plane(once, {}, Reading{200, 1000, 90})});
    advance(10);
    // Ten seconds later both planes have moved one mile, well within the limit, so all four of
    // their readings agree.
    overhead({overhead_plane(united, "UAL123", Reading{121, 35000, 410}),
              overhead_plane(delta, "DAL42", Reading{30, 10000, 250})});
    advance(10);
    // The first message joins the plane heard overhead and the second adds a fourth plane, so 3
    // overhead and 2 by ACARS with 1 in both make 4. The third has a blank text and counts as a
    // ping, not a message.
    acars(message("N123AB", "UA0123"));
    acars(message("C-FABC", "AC0100"));
    acars(message("C-FABC", "AC0100", " "));

    // 5,430 seconds are 90.5 minutes, rounded up to 1 hour 31 minutes. The airlines have one plane
    // each, so they stand in alphabetical order and not in the order heard. The flight "AC0100"
    // has no row in the designators, so its plane and the one without a call sign are the two with
    // no airline.
    EXPECT_EQ(text(true, 5430.0),
              "Planes and ACARS session report\r\n"
              "\r\n"
              "Started: December 18, 2026, 2:40 AM\r\n"
              "Stopped: December 18, 2026, 4:10 AM\r\n"
              "Length: 1 hour 31 minutes\r\n"
              "Listened to: planes overhead and ACARS\r\n"
              "\r\n"
              "Planes heard: 4 (3 overhead, 2 by ACARS, 1 by both)\r\n"
              "Positions received: 5 (1 left out of the farthest, closest and records, because no other reading of "
              "the same plane agreed with it: a plane heard only once, or a garbled reading)\r\n"
              "\r\n"
              "The 2 farthest planes:\r\n"
              "1. United Airlines 123, 121 miles north, 35,000 feet, at 2:40 AM\r\n"
              "2. Delta Air Lines 42, 31 miles north, 10,000 feet, at 2:40 AM\r\n"
              "\r\n"
              "Highest: United Airlines 123, 35,000 feet, at 2:40 AM\r\n"
              "Fastest: United Airlines 123, 472 miles per hour, at 2:40 AM\r\n"
              "Closest: Delta Air Lines 42, 30 miles north, 10,000 feet, at 2:40 AM\r\n"
              "\r\n"
              "ACARS: 2 messages from 2 planes (1 empty ping not counted)\r\n"
              "Planes heard both overhead and by ACARS: 1\r\n"
              "\r\n"
              "Airlines:\r\n"
              "Delta Air Lines: 1 plane\r\n"
              "United Airlines: 1 plane\r\n"
              "No airline known (private planes, or no flight number heard): 2 planes\r\n"
              "\r\n"
              "Busiest hour: 2 AM to 3 AM, 4 planes\r\n"
              "\r\n"
              "Records broken this session:\r\n"
              "Farthest plane ever: 121 miles (United Airlines 123, 121 miles north, 35,000 feet; was 100 miles, "
              "Plane 3C1234, 100 miles north, 30,000 feet, December 1, 2026, 1:00 PM)\r\n"
              "Fastest plane ever: 472 miles per hour (United Airlines 123, 472 miles per hour; the first one kept)\r\n"
              "Most planes in a session ever: 4 planes (was 1 plane, May 1, 2026)\r\n"
              "Most ACARS messages in a session ever: 2 messages (the first one kept)\r\n");
}

// A reading that is left out still counts as received. The report gives the number, so that the
// total and the lists can be squared with each other.
TEST_F(Report, ReadingsLeftOutAreCounted) {
    track(once, {}, {{200, 1000, 90}});
    EXPECT_EQ(line_starting(text(), "Positions"),
              "Positions received: 1 (1 left out of the farthest, closest and records, because no other reading of "
              "the same plane agreed with it: a plane heard only once, or a garbled reading)");
    EXPECT_EQ(block(text(), "Farthest"),
              std::vector<std::string>{"Farthest planes: none with a position that could be checked"});
    EXPECT_EQ(line_starting(text(), "Closest"), "Closest: no position that could be checked");
    // A garbled reading far from the plane's others.
    track(delta, "DAL42", {{30, 10000, 250}, {31, 10000, 250}, {90, 10000, 250}});
    // 30 and 31 miles agree, but 90 is 59 miles from its neighbour after 10 seconds. With the
    // single reading from before, that makes 2 left out of 4, and the wording changes from "it" to
    // "them".
    EXPECT_TRUE(line_starting(text(), "Positions")
                    .starts_with("Positions received: 4 (2 left out of the farthest, "
                                 "closest and records, because no other reading of the "
                                 "same plane agreed with them: "));
    // The garbled 90 miles must not win, so the plane is listed at 31. With one plane the heading
    // takes the singular and no number.
    EXPECT_EQ(block(text(), "The farthest"),
              (std::vector<std::string>{"The farthest plane:",
                                        "1. Delta Air Lines 42, 31 miles north, 10,000 feet, at 2:40 AM"}));
}

// The allowed distance grows with the time between two readings. The cases fit 2 miles plus a
// quarter of a mile for each second: 4.5 at 10 seconds and 77 at 300. A distance right at the
// limit agrees. Past 300 seconds nothing does, not even a plane that hasn't moved.
TEST_F(Report, ReadingsAgreeWithinTheirLimits) {
    struct Case {
        double miles_apart, seconds;
        bool agree;
    };
    const Case cases[] = {{4.49, 10, true}, {4.5, 10, true},    {4.5001, 10, false}, {4.6, 10, false},
                          {77, 300, true},  {77.1, 300, false}, {0, 301, false},     {0, 300, true}};
    for (const auto& c : cases) {
        // This vector hides the fixture's track() within the loop. The hearings after the loop use
        // the method again.
        std::vector<TrackPoint> track(2);
        track[0].latitude = track[1].latitude = home_lat;
        track[1].latitude += c.miles_apart * degrees_a_mile;
        track[1].at = c.seconds;
        const auto agreed = reading_agreement(track);
        // Agreement goes both ways: with two readings, each is the other's only witness.
        EXPECT_EQ(agreed[0].position, c.agree) << c.miles_apart << " miles at " << c.seconds << " seconds";
        EXPECT_EQ(agreed[1].position, c.agree) << c.miles_apart << " miles at " << c.seconds << " seconds";
    }
    // The same through the session: two hearings 10 seconds apart.
    track(delta, "DAL42", {{30, {}, {}}, {34.6, {}, {}}});
    // The readings are 4.6 miles apart after 10 seconds, just over the 4.5 allowed, so neither can
    // be used.
    EXPECT_EQ(line_starting(text(), "Closest"), "Closest: no position that could be checked");
}

TEST_F(Report, HeightsAndSpeedsAgreeWithinTheirLimits) {
    struct Height {
        std::int32_t a, b;
        double seconds;
        bool a_agrees;
    };
    // A height counts from -1,500 to 60,000 feet, both included. That range is asked of the
    // reading itself and not of its witness: 59,000 is borne out by 62,000 after 20 seconds,
    // though 61,000 fails beside an equal height. At 20 seconds a difference of 3,000 feet passes
    // and 3,001 doesn't.
    const Height heights[] = {{60000, 60000, 10, true},  {60001, 60001, 10, false}, {-1500, -1500, 10, true},
                              {-1501, -1501, 10, false}, {61000, 61000, 10, false}, {59000, 62000, 20, true},
                              {59000, 62001, 20, false}, {10000, 10000, 301, false}};
    for (const auto& h : heights) {
        std::vector<TrackPoint> track(2);
        track[0].altitude_feet = h.a;
        track[1].altitude_feet = h.b;
        track[1].at = h.seconds;
        EXPECT_EQ(reading_agreement(track)[0].height, h.a_agrees) << h.a << " and " << h.b;
    }
    struct Speed {
        double a, b, seconds;
        bool a_agrees;
    };
    // As with heights, the range is asked of the reading itself: 750 knots are borne out by 760,
    // while 760 fails beside 760, and so does a speed below zero. The two may differ by 100 knots
    // but not by 100.5. The same 300 seconds apply.
    const Speed speeds[] = {{760, 760, 10, false},  {750, 760, 10, true}, {400, 480, 300, true},
                            {400, 480, 301, false}, {400, 500, 10, true}, {400, 500.5, 10, false},
                            {-1, -1, 10, false}};
    for (const auto& s : speeds) {
        std::vector<TrackPoint> track(2);
        track[0].speed_knots = s.a;
        track[1].speed_knots = s.b;
        track[1].at = s.seconds;
        EXPECT_EQ(reading_agreement(track)[0].speed, s.a_agrees) << s.a << " and " << s.b << " at " << s.seconds;
    }
    // A reading without a height agrees with nobody's height, and gives none.
    std::vector<TrackPoint> no_height(2);
    no_height[1].altitude_feet = 1000;
    EXPECT_FALSE(reading_agreement(no_height)[0].height);
    // This point has a height, but its only neighbour has none to bear it out, so it fails as
    // well.
    EXPECT_FALSE(reading_agreement(no_height)[1].height);
}

TEST_F(Report, HeightsThatCanBeChecked) {
    // Both readings stand at the upper limit and agree, so 60,000 feet can be reported.
    track(0xA00001, {}, {{10, 60000, {}}, {11, 60000, {}}});
    EXPECT_EQ(line_starting(text(), "Highest"), "Highest: Plane A00001, 60,000 feet, at 2:40 AM");
    track(0xA00002, {}, {{12, 60001, {}}, {13, 60001, {}}});
    EXPECT_EQ(line_starting(text(), "Highest"), "Highest: Plane A00001, 60,000 feet, at 2:40 AM");
    // A height out of range costs the plane its height and not its position. The second plane
    // still leads at 13 miles, with its height given as not known.
    EXPECT_EQ(block(text(), "The 2"),
              (std::vector<std::string>{
                  "The 2 farthest planes:", "1. Plane A00002, 13 miles north, height not known, at 2:40 AM",
                  "2. Plane A00001, 11 miles north, 60,000 feet, at 2:40 AM"}));

    // Starts over for the lower limit, because the 60,000 feet from before would stay the highest.
    restart();
    track(0xA00001, {}, {{10, -1500, {}}, {11, -1500, {}}});
    EXPECT_EQ(line_starting(text(), "Highest"), "Highest: Plane A00001, -1,500 feet, at 2:40 AM");
    // A position heard without a height.
    track(0xA00003, {}, {{20, {}, {}}, {21, {}, {}}});
    // The restart didn't set the clock back. Six hearings of 10 seconds each came before this
    // plane, so its readings fall in the minute after 2:40.
    EXPECT_EQ(line_starting(text(), "1. "), "1. Plane A00003, 21 miles north, height not known, at 2:41 AM");
}

TEST_F(Report, TheFarthestPlanesRankedUpToFive) {
    // Seven planes at 10 to 70 miles, each in a call of its own but all at the same second.
    for (std::uint32_t i = 0; i < 7; ++i) overhead({overhead_plane(0x100000 + i, {}, Reading{10.0 + 10 * i, {}, {}})});
    advance(10);
    // Hearing each plane again at the same place makes its position count. The height comes in
    // this round only and has no second height to agree with, so the lists say it isn't known.
    for (std::uint32_t i = 0; i < 7; ++i)
        overhead({overhead_plane(0x100000 + i, {}, Reading{10.0 + 10 * i, 20000, {}})});
    EXPECT_EQ(block(text(), "The 5"), (std::vector<std::string>{
                                          "The 5 farthest planes:",
                                          "1. Plane 100006, 70 miles north, height not known, at 2:40 AM",
                                          "2. Plane 100005, 60 miles north, height not known, at 2:40 AM",
                                          "3. Plane 100004, 50 miles north, height not known, at 2:40 AM",
                                          "4. Plane 100003, 40 miles north, height not known, at 2:40 AM",
                                          "5. Plane 100002, 30 miles north, height not known, at 2:40 AM",
                                      }));
    // The closest plane is sought among all seven, so it can be one that the list of five leaves
    // out.
    EXPECT_EQ(line_starting(text(), "Closest"), "Closest: Plane 100000, 10 miles north, height not known, at 2:40 AM");
}

TEST_F(Report, EqualDistancesStayInSessionOrder) {
    // This call fixes the session's order: 200000 first, although its address is the higher one.
    overhead({overhead_plane(0x200000, {}, Reading{25, {}, {}}), overhead_plane(0x100000, {}, Reading{25, {}, {}})});
    advance(10);
    // The planes now come the other way round, which must not change the order. Both reach 25.1
    // miles, so the tie for farthest goes to the plane that joined the session first, and so does
    // the tie for closest at 25.
    overhead(
        {overhead_plane(0x100000, {}, Reading{25.1, {}, {}}), overhead_plane(0x200000, {}, Reading{25.1, {}, {}})});
    EXPECT_EQ(block(text(), "The 2"), (std::vector<std::string>{
                                          "The 2 farthest planes:",
                                          "1. Plane 200000, 25 miles north, height not known, at 2:40 AM",
                                          "2. Plane 100000, 25 miles north, height not known, at 2:40 AM",
                                      }));
    EXPECT_EQ(line_starting(text(), "Closest"), "Closest: Plane 200000, 25 miles north, height not known, at 2:40 AM");
}

TEST_F(Report, TheBusiestHour) {
    // These hours cover the words at both ends of a range: midnight and noon can each be the start
    // or the end.
    const std::pair<int, const char*> hours[] = {
        {0, "midnight to 1 AM"}, {11, "11 AM to noon"}, {12, "noon to 1 PM"}, {23, "11 PM to midnight"}};
    for (const auto& [hour, words] : hours) {
        restart();
        at_hour(hour);
        overhead({overhead_plane(0x100000, {}), overhead_plane(0x100001, {})});
        // A second hour with one plane, to lose against the two. When midnight is tested the other
        // hour has to be 1, or both hearings would fall in the same hour.
        at_hour(hour == 0 ? 1 : 0);
        overhead({overhead_plane(0x100000, {})});
        EXPECT_EQ(line_starting(text(), "Busiest"), std::string("Busiest hour: ") + words + ", 2 planes");
    }
    // One plane each in two hours is a tie. The earlier hour of the day wins, even though 3 PM was
    // heard first.
    restart();
    at_hour(15);
    overhead({overhead_plane(0x100000, {})});
    at_hour(9);
    overhead({overhead_plane(0x200000, {})});
    EXPECT_EQ(line_starting(text(), "Busiest"), "Busiest hour: 9 AM to 10 AM, 1 plane");
}

TEST_F(Report, Airlines) {
    // Three American planes come before two each of Delta and United. When each plane has an
    // airline, the line for those without one is left out.
    overhead({overhead_plane(0x100001, "DAL1"), overhead_plane(0x100002, "UAL2"), overhead_plane(0x100003, "AAL3"),
              overhead_plane(0x100004, "UAL4"), overhead_plane(0x100005, "AAL5"), overhead_plane(0x100006, "AAL6"),
              overhead_plane(0x100007, "DAL7")});
    EXPECT_EQ(block(text(), "Airlines"),
              (std::vector<std::string>{"Airlines:", "American Airlines: 3 planes", "Delta Air Lines: 2 planes",
                                        "United Airlines: 2 planes"}));

    restart();
    // Lower case, a letter fourth, or an unknown code: the flight heard by ACARS names the airline.
    acars(message("", "DL0042"));
    // Written straight into the plane that the message just made, which is at index 0 because the
    // session is new. Its airline can then come only from the flight DL0042.
    session->planes[0].call_sign = "dal42";
    overhead({overhead_plane(0x100002, "UALX")});
    overhead({overhead_plane(0x100003, "ZZZ9")});
    // The other two planes sent no ACARS flight to fall back on, so both go to the last line.
    EXPECT_EQ(block(text(), "Airlines"),
              (std::vector<std::string>{"Airlines:", "Delta Air Lines: 1 plane",
                                        "No airline known (private planes, or no flight number heard): 2 planes"}));
}

TEST_F(Report, RecordsBrokenAgainstTheStoredOnes) {
    // There are no stored records yet, so each candidate is the first one kept. No ACARS message
    // was heard, so the list has no line for messages.
    track(united, "UAL123", {{120, 35000, 400}, {121, 35000, 410}});
    const std::vector<std::string> first_kept{
        "Records broken this session:",
        "Farthest plane ever: 121 miles (United Airlines 123, 121 miles north, 35,000 feet; the first one kept)",
        "Highest plane ever: 35,000 feet (United Airlines 123, 35,000 feet; the first one kept)",
        "Fastest plane ever: 472 miles per hour (United Airlines 123, 472 miles per hour; the first one kept)",
        "Most planes in a session ever: 1 plane (the first one kept)"};
    EXPECT_EQ(block(text(), "Records"), first_kept);

    // Stored records equal to the candidates: nothing broken.
    session->records = session_statistics(*session);
    EXPECT_EQ(block(text(), "No records"), std::vector<std::string>{"No records broken this session."});

    // The session's 410 knots are 471.819 miles per hour, a little over this. Values are compared
    // unrounded, so the record is broken although both read 472 in the text.
    session->records[2]->value = 471.8;
    session->records[3] = PlaneRecord{"0 planes", "May 1, 2026", 0.5};
    EXPECT_EQ(block(text(), "Records"),
              (std::vector<std::string>{"Records broken this session:",
                                        "Fastest plane ever: 472 miles per hour (United Airlines 123, 472 miles per "
                                        "hour; was 472 miles per hour, United Airlines 123, 472 miles per hour, "
                                        "December 18, 2026, 2:40 AM)",
                                        "Most planes in a session ever: 1 plane (was 0 planes, May 1, 2026)"}));
}

TEST_F(Report, SessionLengths) {
    // Lengths are rounded to the nearest minute, so 29 seconds give none and 30 give one. A full
    // hour drops its minutes, and 5,430 seconds, which are 90.5 minutes, round up to 91.
    const std::pair<double, const char*> lengths[] = {
        {29, "less than a minute"}, {30, "1 minute"}, {3600, "1 hour"}, {5430, "1 hour 31 minutes"}};
    for (const auto& [seconds, words] : lengths)
        EXPECT_EQ(line_starting(text(false, seconds), "Length"), std::string("Length: ") + words) << seconds;
}

TEST_F(Report, TheCandidatesOfASession) {
    // Before anything is heard: none.
    for (const auto& candidate : session_statistics(*session)) EXPECT_FALSE(candidate);
    track(united, "UAL123", {{120, 35000, 400}, {121, 35000, 410}});
    // This single reading would beat the other plane in distance, height and speed. It counts for
    // nothing but the number of planes, which becomes 2.
    track(once, {}, {{500, 50000, 700}});
    acars(message("N123AB", "UA0123"));
    const auto stats = session_statistics(*session);
    ASSERT_TRUE(stats[0] && stats[1] && stats[2] && stats[3] && stats[4]);
    // The value is the track's own distance, unrounded, while the text beside it is rounded to 121
    // miles. The second reading, track[1], is the farther one.
    EXPECT_EQ(*stats[0], (PlaneRecord{"United Airlines 123, 121 miles north, 35,000 feet", "December 18, 2026, 2:40 AM",
                                      session->planes[0].track[1].miles}));
    // Of equal heights the first stays.
    EXPECT_EQ(stats[1]->when, "December 18, 2026, 2:40 AM");
    EXPECT_EQ(stats[1]->value, 35000);
    // Knots times 1.150779 give miles per hour, and the candidate keeps the full result. Rounding
    // comes with the text or the file.
    EXPECT_DOUBLE_EQ(stats[2]->value, 410 * 1.150779);
    EXPECT_EQ(stats[2]->what, "United Airlines 123, 472 miles per hour");
    // Counts belong to the session as a whole, so they have a date without a time of day.
    EXPECT_EQ(*stats[3], (PlaneRecord{"2 planes", "December 18, 2026", 2}));
    EXPECT_EQ(*stats[4], (PlaneRecord{"1 message", "December 18, 2026", 1}));

    // Planes but no ACARS message: no message candidate.
    restart();
    // One reading has nothing to agree with, so the number of planes is the only candidate left.
    track(delta, "DAL42", {{30, {}, {}}});
    const auto fewer = session_statistics(*session);
    EXPECT_FALSE(fewer[0] || fewer[1] || fewer[2] || fewer[4]);
    EXPECT_TRUE(fewer[3]);
}

TEST(ReadingTexts, DatesAndClockTimes) {
    const std::vector<std::string> dates{"December 18, 2026", "December 19, 2026"};
    // A time is kept as an index into the dates and a minute of the day: 907 is 15 hours and 7
    // minutes, or 3:07 PM. Minutes 0 and 720 are both written with 12.
    EXPECT_EQ(reading_time_text(dates, 0, 907), "December 18, 2026, 3:07 PM");
    EXPECT_EQ(reading_time_text(dates, 1, 0), "December 19, 2026, 12:00 AM");
    EXPECT_EQ(reading_time_text(dates, 1, 720), "December 19, 2026, 12:00 PM");
    EXPECT_EQ(reading_time_text(dates, 1, 719), "December 19, 2026, 11:59 AM");
    // An index past the end of the list gives an empty date instead of reading beyond it. The
    // clock time, 61 minutes or 1:01 AM, is still written.
    EXPECT_EQ(reading_time_text(dates, 255, 61), ", 1:01 AM");

    SessionPlane plane;
    plane.address = 0x4CA123;
    TrackPoint p;
    // The one distance phrase of the program: an exact half goes to the even number.
    const std::pair<double, const char*> places[] = {
        {0.49, "right overhead"}, {0.5, "0 mile"},  {0.51, "1 mile"},     {1.49, "1 mile"},     {1.5, "2 miles"},
        {2.5, "2 miles"},         {3.5, "4 miles"}, {182.3, "182 miles"}, {182.5, "182 miles"}, {183.5, "184 miles"}};
    // These phrases round differently from the records: 182.5 is 182 miles here, but 183 in
    // record_value_text.
    for (const auto& [miles, words] : places) {
        p.miles = miles;
        p.bearing = 315;
        // "Right overhead" stands alone. From half a mile up the direction follows.
        const std::string where = miles < 0.5 ? words : std::string(words) + " northwest";
        EXPECT_EQ(farthest_reading_text(plane, p, true, 37000), "Plane 4CA123, " + where + ", 37,000 feet");
        EXPECT_EQ(farthest_reading_text(plane, p, false, 37000), "Plane 4CA123, " + where + ", height not known");
    }
    p.miles = 10;
    // Directions change at 22.5 degrees and every 45 after that. A bearing past 360 wraps round,
    // so 719 is read as 359 and is north.
    for (const auto& [bearing, word] : std::initializer_list<std::pair<double, const char*>>{
             {22.4, "north"}, {22.6, "northeast"}, {337.6, "north"}, {719.0, "north"}, {180, "south"}}) {
        p.bearing = bearing;
        EXPECT_EQ(farthest_reading_text(plane, p, false, 0),
                  std::string("Plane 4CA123, 10 miles ") + word + ", height not known")
            << bearing;
    }
}

// Writing the report and the records.

class ReportFiles : public Report {
protected:
    // The folder is removed but not made, so that writing a report has to make it. The session is
    // set up in the base class's constructor, so overriding SetUp here loses nothing.
    void SetUp() override { std::filesystem::remove_all(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Read as bytes, so that CR LF is compared as it stands on the disk. A file that can't be
    // opened gives an empty text.
    std::string read(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        std::error_code ec;
        // With the error code passed in, a missing folder gives an empty set instead of an
        // exception. The set also sorts the names, since a folder lists its files in no fixed
        // order.
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            names.insert(e.path().filename().string());
        return names;
    }

    const std::filesystem::path folder = testkit::test_folder_path("reports") / "Plane reports";
    const ClockTexts at_410{"4:10 AM", "December 18, 2026"};
};

TEST_F(ReportFiles, SessionsOfOneMinuteGetNumberedNames) {
    for (int i = 0; i < 3; ++i) {
        // Each session starts at the same fake minute, so all three ask for the same file name.
        // The later ones get a number in brackets instead of writing over the first. The time is
        // written 2-40 because Windows allows no colon in a file name.
        SkySession s(clock_texts(), std::nullopt, PlaneRecords{}, clock().steady_now());
        const auto written = write_session_report(s, folder, 10.0, at_410, true);
        ASSERT_TRUE(written) << written.error();
        // The session keeps the path it was given, which is how a later save finds its own file
        // again.
        EXPECT_EQ(s.report_path, *written);
    }
    EXPECT_EQ(files(), (std::set<std::string>{"Planes and ACARS report, December 18, 2026, 2-40 AM.txt",
                                              "Planes and ACARS report, December 18, 2026, 2-40 AM (2).txt",
                                              "Planes and ACARS report, December 18, 2026, 2-40 AM (3).txt",
                                              "Plane records.txt"}));
    // The number is in the file name only. The text is the same as that of any session started in
    // this minute and as short.
    EXPECT_EQ(read(folder / "Planes and ACARS report, December 18, 2026, 2-40 AM (3).txt"),
              session_report_text(SkySession(clock_texts(), std::nullopt, PlaneRecords{}, clock().steady_now()), 10.0,
                                  at_410, true));
}

TEST_F(ReportFiles, ASecondSaveRewritesTheSameFile) {
    track(united, "UAL123", {{120, 35000, 400}, {121, 35000, 410}});
    const auto first = write_session_report(*session, folder, 60.0, at_410, false);
    ASSERT_TRUE(first) << first.error();
    const std::string records = read(folder / "Plane records.txt");
    // The file rounds 471.819 to 471.8, and no message was heard, so it has no line for messages.
    EXPECT_EQ(records,
              "Planes and ACARS records, kept by Brindlewick's SDR. Each line: the record, its number, what it was, "
              "and when.\r\n\r\n"
              "Farthest plane: 121 | United Airlines 123, 121 miles north, 35,000 feet | December 18, 2026, 2:40 AM\r\n"
              "Highest plane: 35000 | United Airlines 123, 35,000 feet | December 18, 2026, 2:40 AM\r\n"
              "Fastest plane: 471.8 | United Airlines 123, 472 miles per hour | December 18, 2026, 2:40 AM\r\n"
              "Most planes in a session: 1 | 1 plane | December 18, 2026\r\n");
    EXPECT_TRUE(
        read(*first).starts_with("Planes and ACARS session report\r\n\r\nStarted: December 18, 2026, 2:40 "
                                 "AM\r\nStill listening."));

    const auto second = write_session_report(*session, folder, 120.0, at_410, true);
    ASSERT_TRUE(second) << second.error();
    // The second save uses the path kept by the first. Without it the name would look taken and a
    // file with (2) would appear. The two files are the report and the records.
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(files().size(), 2u);
    EXPECT_EQ(read(*second), session_report_text(*session, 120.0, at_410, true));
    // The stored 471.8 is a little below the session's unrounded 471.819. Merging the session
    // again must still leave the same bytes.
    EXPECT_EQ(read(folder / "Plane records.txt"), records);
}

TEST_F(ReportFiles, ARecordIsReplacedOnlyByAGreaterValue) {
    track(united, "UAL123", {{120, 35000, 400}, {121, 35000, 410}});
    acars(message("N123AB", "UA0123"));
    // The records have to be there before the save, so the test makes the folder itself.
    std::filesystem::create_directories(folder);
    {
        // The braces close the stream before the report is written, so that all the bytes are in
        // the file by then.
        std::ofstream out(folder / "Plane records.txt", std::ios::binary);
        // One line for each outcome: 500 miles is above the session's 121 and stays, 35,000 feet
        // is equal and stays, 100 and 0.5 are lower and are replaced. Most planes is missing and
        // gets added. The line that isn't UTF-8 is dropped, and the heading is written anew.
        out << "Planes and ACARS records\r\n\r\n"
               "Farthest plane: 500 | Far away | May 1, 2026, 1:00 PM\r\n"
               "Highest plane: 35000 | The older one | May 1, 2026, 1:00 PM\r\n"
               "Fastest plane: 100 | Slow | May 1, 2026, 1:00 PM\r\n"
               "Most ACARS messages in a session: 0.5 | none | May 1, 2026\r\n"
               "\xff\xfe not a line\r\n";
    }
    ASSERT_TRUE(write_session_report(*session, folder, 60.0, at_410, true));
    EXPECT_EQ(read(folder / "Plane records.txt"),
              "Planes and ACARS records, kept by Brindlewick's SDR. Each line: the record, its number, what it was, "
              "and when.\r\n\r\n"
              "Farthest plane: 500 | Far away | May 1, 2026, 1:00 PM\r\n"
              "Highest plane: 35000 | The older one | May 1, 2026, 1:00 PM\r\n"
              "Fastest plane: 471.8 | United Airlines 123, 472 miles per hour | December 18, 2026, 2:40 AM\r\n"
              "Most planes in a session: 1 | 1 plane | December 18, 2026\r\n"
              "Most ACARS messages in a session: 1 | 1 message | December 18, 2026\r\n");
}

TEST_F(ReportFiles, RecordsThatCantBeReadAreLeftAlone) {
    // Where the records should be, something nothing can be read from.
    std::filesystem::create_directories(folder / "Plane records.txt");
    // A file inside shows whether the folder was emptied or replaced, which the folder's name
    // alone wouldn't.
    std::ofstream(folder / "Plane records.txt" / "inside", std::ios::binary) << "kept";
    track(united, "UAL123", {{120, 35000, 400}, {121, 35000, 410}});
    const auto written = write_session_report(*session, folder, 60.0, at_410, true);
    // The records are a side matter: when they can't be read, the report is still written and the
    // call succeeds.
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read(*written), session_report_text(*session, 60.0, at_410, true));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Plane records.txt"));
    EXPECT_EQ(read(folder / "Plane records.txt" / "inside"), "kept");
}

TEST_F(ReportFiles, FailuresComeBack) {
    // The folder can't be made: a file stands where it should be.
    std::filesystem::create_directories(folder.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // report is tried.
    std::ofstream(folder, std::ios::binary) << "a file";
    const auto no_folder = write_session_report(*session, folder, 60.0, at_410, true);
    EXPECT_FALSE(no_folder);
    // A failed save leaves no path behind, so the next one isn't tied to a file that was never
    // made.
    EXPECT_FALSE(session->report_path);
    std::filesystem::remove(folder);

    // The report's file is a folder: it can't be written, and the records aren't touched.
    std::filesystem::create_directories(folder / "Planes and ACARS report, December 18, 2026, 2-40 AM.txt");
    // Set by hand so that the save aims at this folder. A session with no path would pass over the
    // taken name and pick a numbered one.
    session->report_path = folder / "Planes and ACARS report, December 18, 2026, 2-40 AM.txt";
    EXPECT_FALSE(write_session_report(*session, folder, 60.0, at_410, true));
    // The records come after the report, so a report that fails must leave no records file.
    EXPECT_FALSE(std::filesystem::exists(folder / "Plane records.txt"));
}

}  // namespace
}  // namespace bw
