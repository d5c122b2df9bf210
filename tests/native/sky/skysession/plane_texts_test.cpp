/*
 * Pins down the words spoken and shown about planes: names, distances, list rows, details, hours
 * and record values, and the context used to put ACARS messages in plain words. The tests build
 * SessionPlane values by hand and push them straight into session.planes, so each one decides
 * exactly what is known of a plane. Ages are plain seconds handed to the functions, while local
 * time and the UTC offset come from the fake clock. Airline names are looked up in two small
 * tables that the fixture sets up before it makes the session.
 */
#include "src/sky/skysession/plane_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "src/base/calendar.h"
#include "src/sky/places.h"
#include "testkit/fake_clock.h"
#include "testkit/point_away.h"

namespace bw {
namespace {

// Both the session's home and the origin of away(), so the miles given to a helper are the miles
// the text should state.
constexpr double home_lat = 40.0, home_lon = -80.0;

// Columns are split by tabs and rows by line feeds. An ACARS flight needs both tables: "UA42" goes
// from UA to UAL in the designators, then from UAL to "United Airlines" here. A call sign such as
// "UAL1234" already starts with the three-letter code.
constexpr std::string_view fixture_airlines = "UAL\tUnited Airlines\tUNITED\nDAL\tDelta Air Lines\tDELTA\n";
constexpr std::string_view fixture_designators = "UA\tUAL\nDL\tDAL\n";

// The point `miles` from home on the initial bearing.
LatLon away(double miles, double bearing) {
    return testkit::point_away(home_lat, home_lon, miles, bearing);
}

// The block id follows the direction, a digit for a message from the plane and a letter for one to
// it, so the two fields agree in each message built here.
AcarsMessage message(std::string tail, std::string flight, bool from_plane = true) {
    AcarsMessage m;
    m.tail = std::move(tail);
    m.flight = std::move(flight);
    m.text = "TEXT";
    m.from_plane = from_plane;
    m.block_id = from_plane ? '2' : 'B';
    return m;
}

// A plane last listed overhead at `at`, `miles` from home on the bearing.
SessionPlane overhead_at(double at, std::optional<std::string> call_sign, double miles, double bearing,
                         std::optional<std::int32_t> altitude = {}) {
    SessionPlane p;
    Plane seen;
    // Copied, not moved, because the same argument is moved into the plane further down. Moving it
    // here would leave the plane with a moved-from call sign.
    seen.call_sign = call_sign;
    seen.position = away(miles, bearing);
    seen.altitude = altitude;
    // The listing, its time and the heard flag go together: the distance texts work from the
    // listing and judge its age by overhead_at.
    p.overhead = seen;
    p.overhead_at = at;
    p.heard_overhead = true;
    p.call_sign = std::move(call_sign);
    return p;
}

// Members are built in the order written: first the fake clock, then the tables, then the session,
// whose constructor arguments already read the clock. They are destroyed in reverse, so the
// session goes first. Keep that order when adding a member.
class SessionPlaneTexts : public ::testing::Test {
protected:
    testkit::ScopedFakeClock fake;
    // Only the airline and designator tables are filled. Tail numbers are still found from
    // addresses, as N10000 is from 0xA00725.
    testing::FixturePlaceTables tables{{{}, fixture_airlines, fixture_designators, {}}};
    SkySession session{clock_texts(), HomeLocation{home_lat, home_lon}, PlaneRecords{}, clock().steady_now()};

    // Returns the plane's index, which is how the row and detail functions are told which plane is
    // meant. The index stays right when more planes are added behind it.
    std::size_t add(SessionPlane p) {
        session.planes.push_back(std::move(p));
        return session.planes.size() - 1;
    }
};

// The first source that gives a name wins: call sign, ACARS flight, tail number, address, then a
// fixed phrase. Most cases also fill in a later source, so a wrong order would show.
TEST_F(SessionPlaneTexts, NamesByWhatIsKnown) {
    struct Case {
        const char* name;
        std::optional<std::string> call_sign, flight, tail;
        std::optional<std::uint32_t> address;
        const char* spoken;
    };
    const Case cases[] = {
        {"the call sign first", "UAL1234", "DL1", "N10000", 0xA00725u, "United Airlines 1234"},
        {"the ACARS flight", std::nullopt, "DL0042", "N10000", 0xA00725u, "Delta Air Lines 42"},
        {"an empty flight", std::nullopt, "", "C-GABC", std::nullopt, "C-GABC"},
        {"the tail number", std::nullopt, std::nullopt, "C-GABC", 0xA00725u, "C-GABC"},
        {"the address", std::nullopt, std::nullopt, std::nullopt, 0x00A1B2u, "Plane 00A1B2"},
        {"a made-up address", std::nullopt, std::nullopt, std::nullopt, 0x1A00725u, "Unknown plane"},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Unknown plane"},
    };
    for (const auto& c : cases) {
        SessionPlane p;
        p.call_sign = c.call_sign;
        p.flight = c.flight;
        p.tail_number = c.tail;
        p.address = c.address;
        EXPECT_EQ(session_plane_name(p), c.spoken) << c.name;
    }
}

// An identity can be made from a held plane, from a message or from a live listing. Its values
// stand in this order: spoken name, tail number, call sign, ACARS flight, address.
TEST_F(SessionPlaneTexts, IdentitiesOfPlanesAndMessages) {
    SessionPlane p;
    p.address = 0xA00725;
    p.call_sign = "UAL1";
    EXPECT_EQ(plane_identity(p), (PlaneIdentity{"United Airlines 1", "N10000", "UAL1", std::nullopt, 0xA00725u}));
    // A stored tail number goes before the one worked out from the address, which would still be
    // N10000.
    p.tail_number = "N-STORED";
    EXPECT_EQ(plane_identity(p).tail_number, "N-STORED");

    struct Case {
        const char* name;
        AcarsMessage m;
        PlaneIdentity identity;
    };
    // Tail and flight are trimmed first, and one that is blank after that counts as absent. Here
    // the address is worked out from the tail number, the other way round from above: N10000 gives
    // 0xA00725, while C-GABC gives no address.
    const Case cases[] = {
        {"both",
         message(" N10000 ", " UA42 "),
         {"United Airlines 42, N10000", "N10000", std::nullopt, "UA42", 0xA00725u}},
        {"the flight", message("", "UA42"), {"United Airlines 42", std::nullopt, std::nullopt, "UA42", std::nullopt}},
        {"the tail number", message("C-GABC", ""), {"C-GABC", "C-GABC", std::nullopt, std::nullopt, std::nullopt}},
        {"neither",
         message(" ", ""),
         {"a plane with no tail number or flight", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(message_identity(c.m), c.identity) << c.name;

    // A listing without a call sign is named "Unknown flight" even when its tail number is known.
    // It doesn't fall back to the tail number as session_plane_name does.
    Plane seen;
    seen.address = 0xA00725;
    EXPECT_EQ(overhead_plane_identity(seen),
              (PlaneIdentity{"Unknown flight", "N10000", std::nullopt, std::nullopt, 0xA00725u}));
    seen.address = 0x4CA001;
    seen.call_sign = "DAL5";
    EXPECT_EQ(overhead_plane_identity(seen),
              (PlaneIdentity{"Delta Air Lines 5", std::nullopt, "DAL5", std::nullopt, 0x4CA001u}));
}

// A listing made at 0 still counts at 60 seconds and no longer at 60.5, so the limit itself is
// included.
TEST_F(SessionPlaneTexts, DistanceWhileListedInTheLastMinute) {
    struct Case {
        const char* name;
        double miles, bearing;
        const char* text;
    };
    // At 0.4 miles the text gives no direction. Further out the miles are rounded, 1.2 to 1 and
    // 1.6 to 2, with "mile" for one. Each of the eight directions covers 45 degrees around its
    // point, so north begins at 337.5: 350 is north and 337.4 is still northwest.
    const Case cases[] = {
        {"0.4 miles", 0.4, 90, "right overhead"},
        {"1.2 miles", 1.2, 90, "1 mile east"},
        {"1.6 miles", 1.6, 90, "2 miles east"},
        {"350 degrees", 10, 350, "10 miles north"},
        {"337.4 degrees", 10, 337.4, "10 miles northwest"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(session_plane_distance_text(overhead_at(0, std::nullopt, c.miles, c.bearing), home_lat, home_lon, 60),
                  c.text)
            << c.name;
    // The height is joined with "at" in this phrase, where a list row uses a comma.
    EXPECT_EQ(session_plane_distance_text(overhead_at(0, std::nullopt, 10, 0, 35'000), home_lat, home_lon, 0),
              "10 miles north at 35,000 feet");
    EXPECT_EQ(session_plane_distance_text(overhead_at(0, std::nullopt, 10, 0), home_lat, home_lon, 60.5), std::nullopt);
    // A fresh listing may lack a position. There is then no phrase at all, rather than one with a
    // part missing.
    SessionPlane unplaced = overhead_at(0, std::nullopt, 10, 0);
    unplaced.overhead->position.reset();
    EXPECT_EQ(session_plane_distance_text(unplaced, home_lat, home_lon, 0), std::nullopt);
}

// A sentence is built from the name, the direction of the message, the place if one can be given,
// and the plain words. "UA1" has to find the plane held as "UAL1", which takes the designator
// table.
TEST_F(SessionPlaneTexts, SpokenSentenceOfAMessage) {
    SessionPlane near = overhead_at(0, "UAL1", 5, 0, 12'000);
    add(near);
    SessionPlane acars_only;
    acars_only.tail_number = "C-GABC";
    add(acars_only);
    // Only the words are filled in. The place in the expected sentence therefore comes from the
    // session's listing of the plane, not from the message.
    const AcarsPlainWords plain{std::nullopt, "Landed at Pittsburgh", std::nullopt};
    EXPECT_EQ(acars_speech_text(session, message("", "UA1"), plain, 10),
              "United Airlines 1, from the plane 5 miles north at 12,000 feet: Landed at Pittsburgh");
    // This plane was never listed overhead, so there is no place to speak.
    EXPECT_EQ(acars_speech_text(session, message("C-GABC", "", false), plain, 10),
              "C-GABC, to the plane: Landed at Pittsburgh");
    EXPECT_EQ(acars_speech_text(session, message("", "DL9", false), plain, 10),
              "Delta Air Lines 9, to the plane: Landed at Pittsburgh")
        << "a plane the session doesn't hold is named from the message";
    // The listing is 61 seconds old here. Only the place drops out, and the rest of the sentence
    // stays.
    EXPECT_EQ(acars_speech_text(session, message("", "UA1"), plain, 61),
              "United Airlines 1, from the plane: Landed at Pittsburgh");
    // Without a home there is nothing to measure from. The height goes along with the distance,
    // although the listing is only 10 seconds old.
    session.home.reset();
    EXPECT_EQ(acars_speech_text(session, message("", "UA1"), plain, 10),
              "United Airlines 1, from the plane: Landed at Pittsburgh");
}

// A row joins what is known with commas: the name, the tail number unless it is the name already,
// the place and height, the message count and the follow mark. The listings made at 100 are 60
// seconds old at 160, which still counts, and too old at 161.
TEST_F(SessionPlaneTexts, RowsOfTheTalkingList) {
    SessionPlane full = overhead_at(100, "UAL1", 5, 0, 12'000);
    // The row's N10000 comes from this address, as tail_number is left unset.
    full.address = 0xA00725;
    full.acars_count = 2;
    const std::size_t a = add(full);
    SessionPlane tail_named;
    tail_named.tail_number = "N123AB";
    tail_named.acars_count = 1;
    tail_named.acars_at = 150;
    const std::size_t b = add(tail_named);
    // With no ACARS messages the row leaves the count out instead of saying 0.
    SessionPlane unnamed = overhead_at(100, std::nullopt, 5, 90);
    unnamed.address = 0x4CA001;
    const std::size_t c = add(unnamed);

    EXPECT_EQ(session_plane_row_text(session, a, 160, true),
              "United Airlines 1, N10000, 5 miles north, 12,000 feet, 2 ACARS messages, following");
    EXPECT_EQ(session_plane_row_text(session, b, 160, false),
              "N123AB, ACARS only, not heard overhead now, 1 ACARS message")
        << "the tail number once";
    EXPECT_EQ(session_plane_row_text(session, c, 160, false), "Plane 4CA001, 5 miles east");
    EXPECT_EQ(session_plane_row_text(session, a, 161, false),
              "United Airlines 1, N10000, ACARS only, not heard overhead now, 2 ACARS messages")
        << "listed 61 seconds ago";
    // The row needs a distance to call a plane overhead. With no home it uses the words for an old
    // listing, even at 100, the very second of the listing.
    session.home.reset();
    EXPECT_EQ(session_plane_row_text(session, c, 100, false), "Plane 4CA001, ACARS only, not heard overhead now");
}

// Lines are joined by CR LF with none after the last. A fact that isn't known drops its whole
// line, but the overhead and ACARS lines have wording of their own for nothing.
TEST_F(SessionPlaneTexts, DetailsOfAPlane) {
    SessionPlane p = overhead_at(0, "UAL1", 5, 0, 12'000);
    p.address = 0xA00725;
    p.flight = "UA0001";
    // The count is the session's total, while recent_acars holds just twenty messages here, 6 to
    // 25, oldest first. The details must state 25 and list those twenty in reverse, from 1:35 PM
    // back to 1:16 PM.
    p.acars_count = 25;
    p.acars_at = 30;
    for (int i = 6; i <= 25; ++i)
        p.recent_acars.push_back({"1:" + std::to_string(10 + i) + " PM", "Words " + std::to_string(i)});
    const std::size_t i = add(p);
    std::string expected =
        "United Airlines 1\r\n"
        "Airline: United Airlines\r\n"
        "Tail number: N10000\r\n"
        "ID code: A00725\r\n"
        "Flight number overhead: UAL1\r\n"
        "Flight number by ACARS: UA0001\r\n"
        "Overhead now: United Airlines 1, 5 miles north, 12,000 feet\r\n"
        "ACARS messages this session: 25, newest first:";
    for (int n = 25; n >= 6; --n) expected += "\r\n1:" + std::to_string(10 + n) + " PM: Words " + std::to_string(n);
    EXPECT_EQ(plane_details(session, i, 40), expected);

    // Heard overhead, but 61 seconds ago.
    const std::string later = plane_details(session, i, 61);
    // Searched for with the breaks on both sides, so the phrase has to be a line of its own.
    EXPECT_NE(later.find("\r\nNot heard overhead now\r\n"), std::string::npos) << later;

    // With no call sign, both the name and the airline come from the ACARS flight, through DL and
    // DAL.
    SessionPlane by_flight;
    by_flight.flight = "DL0042";
    by_flight.address = 0x1A00725;  // a made-up 978 MHz address: no ID code
    const std::size_t j = add(by_flight);
    EXPECT_EQ(plane_details(session, j, 0),
              "Delta Air Lines 42\r\n"
              "Airline: Delta Air Lines\r\n"
              "Flight number by ACARS: DL0042\r\n"
              "Not heard overhead now\r\n"
              "No ACARS messages this session");

    SessionPlane unknown_airline;
    unknown_airline.call_sign = "QQQ1";
    unknown_airline.flight = "UA7";
    const std::size_t k = add(unknown_airline);
    // The first 32 characters are exactly two lines: 6 for "QQQ1" and its break, 26 for the
    // airline line and its break.
    EXPECT_EQ(plane_details(session, k, 0).substr(0, 32), "QQQ1\r\nAirline: United Airlines\r\n")
        << "the flight's airline when the call sign's is unknown";

    SessionPlane nothing;
    const std::size_t n = add(nothing);
    EXPECT_EQ(plane_details(session, n, 0),
              "Unknown plane\r\nNot heard overhead now\r\nNo ACARS messages this session");
}

// The offset is local time less UTC in minutes, rounded to the nearest quarter hour. A minute that
// turns between two clock readings makes 299 or 301 of a true 300, and the rounding takes that
// out.
TEST_F(SessionPlaneTexts, UtcOffsetsToTheQuarterHour) {
    struct Case {
        const char* name;
        LocalTime local, utc;
        std::int32_t minutes;
    };
    // The dates have to count as well as the hours. 21:00 on the 6th against 2:00 on the 7th is
    // -300 minutes, but the hours alone would give 1,140.
    const Case cases[] = {
        {"UTC-5", {2025, 3, 7, 7, 0}, {2025, 3, 7, 12, 0}, -300},
        {"UTC+5:30", {2025, 3, 7, 17, 30}, {2025, 3, 7, 12, 0}, 330},
        {"read as 299 minutes", {2025, 3, 7, 16, 59}, {2025, 3, 7, 12, 0}, 300},
        {"read as 301 minutes", {2025, 3, 7, 17, 1}, {2025, 3, 7, 12, 0}, 300},
        {"local date a day earlier", {2025, 3, 6, 21, 0}, {2025, 3, 7, 2, 0}, -300},
        {"local date a day later", {2025, 3, 8, 3, 30}, {2025, 3, 7, 22, 0}, 330},
        {"across a year", {2024, 12, 31, 19, 0}, {2025, 1, 1, 0, 0}, -300},
        {"UTC", {2025, 3, 7, 12, 0}, {2025, 3, 7, 12, 0}, 0},
        {"UTC+14", {2025, 3, 8, 2, 0}, {2025, 3, 7, 12, 0}, 840},
    };
    for (const auto& c : cases) EXPECT_EQ(utc_offset_minutes(c.local, c.utc), c.minutes) << c.name;
}

TEST_F(SessionPlaneTexts, ContextOfThePlainWords) {
    // The fake clock: 12:00 UTC on March 7, 2025; its local time 7:00 is UTC-5.
    fake->set_local_time(LocalTime{2025, 3, 7, 7, 0, 0, 0, 5});
    SessionPlane p;
    p.call_sign = "UAL1";
    add(p);
    const HomeLocation home{home_lat, home_lon};
    // The airline is that of the plane the session holds, found by matching "UA1" to "UAL1". For
    // "DL1" no plane is held, so the airline stays empty although the tables know DL.
    EXPECT_EQ(plain_words_context(&session, home, message("", "UA1")),
              (AcarsWordsContext{home, "United Airlines", -300}));
    EXPECT_EQ(plain_words_context(&session, std::nullopt, message("", "DL1")),
              (AcarsWordsContext{std::nullopt, std::nullopt, -300}))
        << "a plane the session doesn't know yet";
    // A null session is allowed. Just the airline is lost, as the home is passed in and the offset
    // comes from the clock.
    EXPECT_EQ(plain_words_context(nullptr, home, message("", "UA1")), (AcarsWordsContext{home, std::nullopt, -300}));
    // 17:31 against 12:00 UTC is 331 minutes, rounded to 330.
    fake->set_local_time(LocalTime{2025, 3, 7, 17, 31, 0, 0, 5});
    EXPECT_EQ(local_utc_offset(), 330);
}

TEST_F(SessionPlaneTexts, PlainWordsOfAMessage) {
    fake->set_local_time(LocalTime{2025, 3, 7, 7, 0, 0, 0, 5});
    SessionPlane p;
    p.tail_number = "N123AB";
    p.call_sign = "DAL5";
    add(p);
    AcarsMessage m = message("N123AB", "");
    m.label = "80";
    // The time in the message is taken as UTC: 14:30 less five hours is the 9:30 AM expected
    // below.
    m.text = "HELLO/ETA 1430";
    EXPECT_EQ(plain_words_for_message(&session, std::nullopt, m).words,
              "Delta Air Lines message (label 80), can't be put in plain words, expected arrival 9:30 AM")
        << "the session's airline and the clock's offset";
    // With no session there is no airline to name, so the sentence opens with a general phrase.
    // The arrival is still told in local time.
    EXPECT_EQ(plain_words_for_message(nullptr, std::nullopt, m).words,
              "A kind of message (label 80), can't be put in plain words, expected arrival 9:30 AM");
    m.label = "44";
    // The position is the home itself, so the distance is zero and reads "right overhead". The 350
    // is in hundreds of feet, which gives 35,000.
    m.text = "POS,N40000W080000,350";
    EXPECT_EQ(plain_words_for_message(&session, HomeLocation{home_lat, home_lon}, m),
              (AcarsPlainWords{AcarsPosition{40.0, -80.0}, "Position report: right overhead, 35,000 feet", 35'000}))
        << "measured from the user's place";
}

// Hours wrap round after 24: 36 is read as 12 and 47 as 23. The hours 0 and 12 get words, which
// avoids the unclear 12 AM and 12 PM.
TEST_F(SessionPlaneTexts, HoursOfTheDay) {
    struct Case {
        unsigned hour;
        const char* text;
    };
    const Case cases[] = {{0, "midnight"}, {24, "midnight"}, {12, "noon"},  {36, "noon"}, {1, "1 AM"},
                          {11, "11 AM"},   {13, "1 PM"},     {23, "11 PM"}, {47, "11 PM"}};
    for (const auto& c : cases) EXPECT_EQ(hour_text(c.hour), c.text) << c.hour;
}

TEST_F(SessionPlaneTexts, RecordValues) {
    // The text says 182 miles and the value is 182.5, so the expected 183 shows that the number is
    // made from the value and not taken from the text.
    const PlaneRecord farthest{"Plane A1B2C3, 182 miles northwest", "then", 182.5};
    EXPECT_EQ(record_value_text(RecordKind::FarthestPlane, farthest), "183 miles") << "a half away from zero";
    EXPECT_EQ(record_value_text(RecordKind::HighestPlane, {"x", "y", 37'000.4}), "37,000 feet");
    // Turning a NaN into a whole number is undefined in C++, so it must be caught before that. It
    // reads as 0.
    EXPECT_EQ(record_value_text(RecordKind::FastestPlane, {"x", "y", std::nan("")}), "0 miles per hour");
    EXPECT_EQ(record_value_text(RecordKind::MostPlanes, {"12 planes", "May 1, 2026", 12}), "12 planes");
    EXPECT_EQ(record_value_text(RecordKind::MostAcarsMessages, {"1,024 messages", "x", 1'024}), "1,024 messages");
}

}  // namespace
}  // namespace bw
