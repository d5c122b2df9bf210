/*
 * Pins down the exact sentences, positions and heights that come out of ACARS messages. Most
 * tables of cases go through check, which builds a message, runs acars_plain_words on it and
 * compares all three results, so they also cover which reader gets a text and what is said when
 * none fits. The later tests call the shared parsers and single readers directly, where a refusal
 * shows as an empty optional instead of a fallback sentence. The tests share the small place
 * tables held by the PlainWords fixture and a few constant contexts that set home, airline and
 * clock offset. A change of wording, rounding or accepted range in the readers has to be matched
 * here.
 */
#include "src/sky/acarsplain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "src/acars/acars/demod.h"
#include "testkit/point_away.h"
#include "tests/native/sky/acarsplain_fixture.h"

namespace bw {
namespace {

const AcarsWordsContext plain{};
// The offset is in minutes from the message's clock to local time: 1430 is minute 870, and 870 -
// 300 = 570 is 9:30 AM.
const AcarsWordsContext eastern{std::nullopt, std::nullopt, -300};
// The airline here stands for the session's. It is used when the message's own flight gives none.
const AcarsWordsContext delta{std::nullopt, "Delta Air Lines", 0};
// Right where the label-44 examples put the plane.
const AcarsWordsContext at_the_plane{HomeLocation{40.25, -73.75}, std::nullopt, 0};

// Takes the strings by value and moves them into the message. The other fields keep their
// defaults, and the flight may be left out, which makes it empty.
AcarsMessage message(std::string label, std::string text, std::string flight = {}) {
    AcarsMessage m;
    m.label = std::move(label);
    m.text = std::move(text);
    m.flight = std::move(flight);
    return m;
}

// GoogleTest builds a new fixture object for each test, so the tables member is made before each
// test body and destroyed after it. A test that speaks airport or airline names has to use TEST_F
// with this class.
class PlainWords : public ::testing::Test {
protected:
    testing::FixturePlaceTables tables{testkit::plain_words_tables()};
};

// One whole message with its expected result. The rows fill the fields by order, so a new field in
// the middle would shift the values in every table. An empty position or altitude means that the
// reader must give none, not that the value goes unchecked.
struct Case {
    const char* name;
    const char* label;
    const char* text;
    const char* flight;
    AcarsWordsContext context;
    const char* words;
    std::optional<AcarsPosition> position;
    std::optional<std::int32_t> altitude;
};

// Words and altitude use EXPECT, so one run shows both differences. The presence of a position
// uses ASSERT because the lines after it dereference got.position, which would be undefined if it
// were empty. The row's name is added to each failure, as the line number is the same for all
// rows.
void check(const Case& c) {
    const AcarsPlainWords got = acars_plain_words(message(c.label, c.text, c.flight), c.context);
    EXPECT_EQ(got.words, c.words) << c.name;
    EXPECT_EQ(got.altitude, c.altitude) << c.name;
    ASSERT_EQ(got.position.has_value(), c.position.has_value()) << c.name;
    if (c.position) {
        // The tolerance of 1e-9 degrees takes up floating-point differences between the reader's
        // arithmetic and the fractions written in the rows, and is still far finer than any unit
        // in the messages.
        EXPECT_NEAR(got.position->latitude, c.position->latitude, 1e-9) << c.name;
        EXPECT_NEAR(got.position->longitude, c.position->longitude, 1e-9) << c.name;
    }
}

// Typed names for the two empty optionals, so that a row ending in them says which result is
// missing.
constexpr std::optional<AcarsPosition> nowhere = std::nullopt;
constexpr std::optional<std::int32_t> no_height = std::nullopt;

// Shows the order in which a text is tried. A weather report line wins under any label, even on
// the second line; then comes the label's own layout, and last a fallback sentence that names the
// kind of message. An unknown kind starts with the flight's airline, else the session's, else "A
// kind of message": B60123 gives JetBlue even in the Delta context, while ZZ0123 leaves Delta.
TEST_F(PlainWords, ReaderOrderFallbacksAndKinds) {
    // Speeds are turned from knots into miles per hour and rounded: 15 knots are 17.3, said as 17,
    // and a gust of 25 is 28.8, said as 29. A fallback still picks up an arrival time and known
    // airports from the text. The label has to match in full, so "44 " with a trailing space
    // doesn't reach the layout of 44.
    const Case cases[] = {
        {"weather report on the second line of a cockpit message", "H1",
         "#M1BREQ WX\nKBOS 121854Z 27015G25KT 10SM FEW050 22/12 A3001", "", plain,
         "Weather report for Logan in Boston: wind from the west at 17 miles per hour, gusting to 29, visibility 10 "
         "miles, 72 degrees Fahrenheit, 22 Celsius",
         nowhere, no_height},
        {"weather report under any label", "80", "ATIS REQUEST\nKBOS 121854Z 27015KT", "", plain,
         "Weather report for Logan in Boston: wind from the west at 17 miles per hour", nowhere, no_height},
        {"a ping with text", "_d", "HELLO", "", plain, "Ping, can't be put in plain words", nowhere, no_height},
        {"Q0 is a ping too", "Q0", "X", "", plain, "Ping, can't be put in plain words", nowhere, no_height},
        {"an unknown label without an airline", "80", "HELLO", "", plain,
         "A kind of message (label 80), can't be put in plain words", nowhere, no_height},
        {"an unknown label with the session's airline", "80", "HELLO", "", delta,
         "Delta Air Lines message (label 80), can't be put in plain words", nowhere, no_height},
        {"the flight's airline before the session's", "80", "HELLO", "B60123", delta,
         "JetBlue Airways message (label 80), can't be put in plain words", nowhere, no_height},
        {"an unknown designator leaves the session's airline", "80", "HELLO", "ZZ0123", delta,
         "Delta Air Lines message (label 80), can't be put in plain words", nowhere, no_height},
        {"free text on two lines", "40", "GO\nAROUND  ", "", plain, "Free text from the ground: GO AROUND", nowhere,
         no_height},
        {"free text runs of white space", "40", "  CLEARED \t TO\r\n\n LAND ", "", plain,
         "Free text from the ground: CLEARED TO LAND", nowhere, no_height},
        {"arrival time and two airports", "MA", "KBOS TO KJFK/ETA 1430", "", plain,
         "Media advisory, can't be put in plain words, expected arrival 2:30 PM; mentions Logan in Boston and John F "
         "Kennedy in New York",
         nowhere, no_height},
        {"arrival time in local time", "4J", "X/ETA 1430", "", eastern,
         "Position and weather, can't be put in plain words, expected arrival 9:30 AM", nowhere, no_height},
        {"radio frequency change", ":;", "136975", "", plain, "Radio frequency change, can't be put in plain words",
         nowhere, no_height},
        {"15 not starting FST01", "15", "FST02KJFKKBOSN401500W0734500350", "", plain,
         "A kind of message (label 15), can't be put in plain words", nowhere, no_height},
        {"44 with coordinates in the wrong form", "44", "POS,4015N07345W,350", "", plain,
         "Position report, can't be put in plain words", nowhere, no_height},
        {"a label of three characters reads no layout", "44 ", "POS,N40150W073450,350", "", plain,
         "A kind of message (label 44 ), can't be put in plain words", nowhere, no_height},
        {"an empty label", "", "HELLO", "", plain, "A kind of message (label ), can't be put in plain words", nowhere,
         no_height},
    };
    for (const Case& c : cases) check(c);
}

// White space alone counts as no text, and this is decided before the label matters: even labels
// with their own readers or fallback wording give the ping.
TEST_F(PlainWords, EmptyTextIsAPingWhateverTheLabel) {
    for (const char* label : {"_d", "H1", "44", "5Z", "SQ", "QQ", "SA", "40", "80", ""}) {
        for (const char* text : {"", "   ", "\n", " \n \r\n\t "}) {
            const AcarsPlainWords got = acars_plain_words(message(label, text), plain);
            // Compares the whole struct, so a stray position or altitude on an empty message fails
            // as well as wrong words.
            EXPECT_EQ(got, (AcarsPlainWords{std::nullopt, "Ping, no text", std::nullopt})) << label;
        }
    }
}

// The labels write coordinates in different ways, so the same digits don't mean the same place.
// Under 44, N40150 is 40 degrees and 15.0 minutes, or 40.25. Under 15, N401500 is ten-thousandths
// of a degree, or 40.15. Under 22, N401530 is 40 degrees, 15 minutes and 30 seconds, or about
// 40.258. Swapping one parser for another would still give believable but wrong positions.
TEST_F(PlainWords, PositionReports) {
    // A bad optional field is left out and the rest of the report stays, while a bad required one
    // refuses the whole layout. Under 44 a flight level of 350 means 35,000 feet and "+05" means
    // 500, but four characters give no height. Under 32 the height is the fourth comma field: a
    // comma inside the position pushes W73.25 into that place, so the position is read and the
    // height is not.
    const Case cases[] = {
        {"44 with route and arrival, no home", "44", "POS,N40150W073450,350,KJFK,KBOS,,,1830", "", plain,
         "Position report: 40.25 north, 73.75 west, 35,000 feet, from John F Kennedy in New York to Logan in Boston, "
         "expected at 6:30 PM",
         AcarsPosition{40.25, -73.75}, 35'000},
        {"44 latitude 40.205 written as stored", "44", "POS,N40123W073456", "", plain,
         "Position report: 40.20 north, 73.76 west", AcarsPosition{40.205, -73.76}, no_height},
        {"44 right over the user", "44", "POS,N40150W073450,350", "", at_the_plane,
         "Position report: right overhead, 35,000 feet", AcarsPosition{40.25, -73.75}, 35'000},
        {"44 south and east, a flight level with a sign", "44", "POS,S33520E151100,+05", "", plain,
         "Position report: 33.87 south, 151.17 east, 500 feet", AcarsPosition{-(33 + 52.0 / 60), 151 + 10.0 / 60}, 500},
        {"44 flight level of four characters", "44", "POS,N40150W073450,3500,KJFK", "", plain,
         "Position report: 40.25 north, 73.75 west", AcarsPosition{40.25, -73.75}, no_height},
        {"44 idents in lower case are no route", "44", "POS,N40150W073450,350,kjfk,KBOS", "", plain,
         "Position report: 40.25 north, 73.75 west, 35,000 feet", AcarsPosition{40.25, -73.75}, 35'000},
        {"44 unknown idents are spoken as airports", "44", "POS,N40150W073450,,KXUN,KQQQ", "", plain,
         "Position report: 40.25 north, 73.75 west, from airport KXUN to airport KQQQ", AcarsPosition{40.25, -73.75},
         no_height},
        {"15 fixed layout with outside air", "15", "FST01KJFKKBOSN401500W0734500350 M45C 1234", "", plain,
         "Position report: 40.15 north, 73.45 west, 35,000 feet, from John F Kennedy in New York to Logan in Boston, "
         "outside air -49 degrees Fahrenheit, -45 Celsius",
         AcarsPosition{40.15, -73.45}, 35'000},
        {"15 only the first four-character C word is tried", "15", "FST01KJFKKBOSN401500W0734500ABC X12C M45C", "",
         plain, "Position report: 40.15 north, 73.45 west, from John F Kennedy in New York to Logan in Boston",
         AcarsPosition{40.15, -73.45}, no_height},
        {"15 pieces that are no idents", "15", "FST01ab c1234S401500E0734500350", "", plain,
         "Position report: 40.15 south, 73.45 east, 35,000 feet, from airport ab c to airport 1234",
         AcarsPosition{-40.15, 73.45}, 35'000},
        {"16", "16", "123456,35000,N 40.5 W 73.25,X", "", plain,
         "Position report: 40.50 north, 73.25 west, 35,000 feet", AcarsPosition{40.5, -73.25}, 35'000},
        {"16 needs its height", "16", "123456,FL350,N 40.5 W 73.25,X", "", plain,
         "A kind of message (label 16), can't be put in plain words", nowhere, no_height},
        {"16 needs six digits first", "16", "12345,35000,N 40.5 W 73.25,X", "", plain,
         "A kind of message (label 16), can't be put in plain words", nowhere, no_height},
        {"21 landing with a time", "21", "POS N4030.5,W07315.0,123,35000,X,Y,-40,1830,KSFO", "", plain,
         "Position report: 40.51 north, 73.25 west, 35,000 feet, outside air -40 degrees Fahrenheit, -40 Celsius, "
         "landing at San Francisco at 6:30 PM",
         AcarsPosition{40.5 + 0.5 / 60, -73.25}, 35'000},
        {"21 too cold to be true and no time", "21", "POS N4030.5,W07315.0,123,35000,X,Y,-95,,KSFO", "", plain,
         "Position report: 40.51 north, 73.25 west, 35,000 feet, going to San Francisco",
         AcarsPosition{40.5 + 0.5 / 60, -73.25}, 35'000},
        {"21 a temperature of many digits", "21", "POS N40.5 W73.25,,,,,,99999999999999999999,,", "", plain,
         "Position report: 40.50 north, 73.25 west", AcarsPosition{40.5, -73.25}, no_height},
        {"22 degrees, minutes and seconds", "22", "N401530W0734512,X,Y,35000,A,B,C,M45C", "", plain,
         "Position report: 40.26 north, 73.75 west, 35,000 feet, outside air -49 degrees Fahrenheit, -45 Celsius",
         AcarsPosition{40 + 15.0 / 60 + 30.0 / 3600, -(73 + 45.0 / 60 + 12.0 / 3600)}, 35'000},
        {"22 south and east with a short longitude", "22", " S335200E54512 ,,,,,,,P05", "", plain,
         "Position report: 33.87 south, 5.75 east, outside air 41 degrees Fahrenheit, 5 Celsius",
         AcarsPosition{-(33 + 52.0 / 60), 5 + 45.0 / 60 + 12.0 / 3600}, no_height},
        {"32", "32", "P,H,N40.5 W73.25,35000", "", plain, "Position report: 40.50 north, 73.25 west, 35,000 feet",
         AcarsPosition{40.5, -73.25}, 35'000},
        {"32 with the position across two fields has no height", "32", "P,H,N40.5,W73.25,35000", "", plain,
         "Position report: 40.50 north, 73.25 west", AcarsPosition{40.5, -73.25}, no_height},
        {"32 must start P,H,", "32", "P,X,N40.5 W73.25,35000", "", plain,
         "A kind of message (label 32), can't be put in plain words", nowhere, no_height},
    };
    // In the 21 layout the fourth field is the height, the seventh the temperature, the eighth the
    // time and the ninth the airport. Without a usable time the words change from "landing at" to
    // "going to".
    for (const Case& c : cases) check(c);
}

// Numbers that a lenient reader takes as not-a-number, infinite or beyond the poles give no
// reading, so no such position reaches the session's track.
TEST_F(PlainWords, PositionsBeyondTheGlobeOrNotNumbersAreNoReading) {
    // The limits apply to the value and not to its spelling. In the 15 layout 4.01e5 is 401,000
    // ten-thousandths, or 40.1 degrees, and is read, while 9e9999 overflows to infinity and is
    // refused. In the 22 layout the last four digits are minutes and seconds and the rest are
    // degrees, so a long run of leading zeros still gives 73 degrees, but thirty nines must be
    // refused without overflowing.
    const Case cases[] = {
        {"15 latitude nan", "15", "FST01KJFKKBOSNnan000W0734500350", "", plain,
         "A kind of message (label 15), can't be put in plain words", nowhere, no_height},
        {"15 latitude infinite", "15", "FST01KJFKKBOSN9e9999W0734500350", "", plain,
         "A kind of message (label 15), can't be put in plain words", nowhere, no_height},
        {"15 latitude beyond the pole", "15", "FST01KJFKKBOSN9e+300W0734500350", "", plain,
         "A kind of message (label 15), can't be put in plain words", nowhere, no_height},
        {"15 latitude 95", "15", "FST01KJFKKBOSN950000W0734500350", "", plain,
         "A kind of message (label 15), can't be put in plain words", nowhere, no_height},
        {"15 longitude 190", "15", "FST01KJFKKBOSN401500W1900000350", "", plain,
         "A kind of message (label 15), can't be put in plain words", nowhere, no_height},
        {"15 exponents that stay on the globe still read", "15", "FST01KJFKKBOSN4.01e5W7.345e5350", "", plain,
         "Position report: 40.10 north, 73.45 west, 35,000 feet, from John F Kennedy in New York to Logan in Boston",
         AcarsPosition{40.1, -73.45}, 35'000},
        {"22 latitude of 99 degrees", "22", "N991530W0734512,,,,,,,", "", plain,
         "A kind of message (label 22), can't be put in plain words", nowhere, no_height},
        {"22 longitude of 181 degrees", "22", "N401530W1814512,,,,,,,", "", plain,
         "A kind of message (label 22), can't be put in plain words", nowhere, no_height},
        {"22 longitude of thirty degree digits", "22", "N401530W9999999999999999999999999999994512,,,,,,,", "", plain,
         "A kind of message (label 22), can't be put in plain words", nowhere, no_height},
        {"22 leading zeros of the degrees", "22", "N401530W00000000000734512,,,,,,,", "", plain,
         "Position report: 40.26 north, 73.75 west",
         AcarsPosition{40 + 15.0 / 60 + 30.0 / 3600, -(73 + 45.0 / 60 + 12.0 / 3600)}, no_height},
        {"16 degrees and minutes past the pole", "16", "123456,35000,N9030.0 W73.25,X", "", plain,
         "A kind of message (label 16), can't be put in plain words", nowhere, no_height},
    };
    // A refused position takes its whole report with it: the row expects the fallback sentence and
    // no altitude, even where the height itself could be read.
    for (const Case& c : cases) check(c);
}

// A text may start with # and a terminal code, as in #M1B, before its body. Position and progress
// reports are taken from the flight computer's codes; behind #DF the same body is ignored and the
// fallback names that terminal instead. A position report also works with no prefix at all, and
// POS may come later in the body.
TEST_F(PlainWords, CockpitTerminalMessages) {
    // After POS the comma fields are position, waypoint passed, its time, flight level, next
    // waypoint and its time, with outside air eighth and wind ninth. Wind 270150 is 270 degrees at
    // 150 knots, or 173 miles per hour, while 350 knots is refused. A time is spoken only after a
    // valid waypoint name, but a name stays when its time is bad.
    const Case cases[] = {
        {"flight computer position report", "H1", "#M1BPOS N40150W073450,ABCDE,1432,350", "", plain,
         "Position report: 40.25 north, 73.75 west, 35,000 feet, passed ABCDE at 2:32 PM", AcarsPosition{40.25, -73.75},
         35'000},
        {"position report of another terminal is dropped", "H1", "#DFBPOS N40150W073450", "", plain,
         "Engine and systems numbers from the flight data computer, can't be put in plain words", nowhere, no_height},
        {"position report without a terminal", "H1", "POS N40150W073450", "", plain,
         "Position report: 40.25 north, 73.75 west", AcarsPosition{40.25, -73.75}, no_height},
        {"three characters have no terminal", "H1", "#M1", "", plain,
         "Message to or from the cockpit terminal, can't be put in plain words", nowhere, no_height},
        {"POS later in the body", "H1", "#M2BREQPOS N40150W073450", "", plain,
         "Position report: 40.25 north, 73.75 west", AcarsPosition{40.25, -73.75}, no_height},
        {"outside air and wind", "H1", "POS N40150W073450,,,,,,,M45C,270150", "", plain,
         "Position report: 40.25 north, 73.75 west, outside air -49 degrees Fahrenheit, -45 Celsius, wind from the "
         "west "
         "at 173 miles per hour",
         AcarsPosition{40.25, -73.75}, no_height},
        {"350 knots of wind is no wind", "H1", "POS N40150W073450,,,,,,,,270350", "", plain,
         "Position report: 40.25 north, 73.75 west", AcarsPosition{40.25, -73.75}, no_height},
        {"passed and next waypoints", "H1", "POS N40150W073450,ABCDE,1432,350,FGH12,1500", "", eastern,
         "Position report: 40.25 north, 73.75 west, 35,000 feet, passed ABCDE at 9:32 AM, next FGH12 at 10:00 AM",
         AcarsPosition{40.25, -73.75}, 35'000},
        {"waypoint names need a capital and a time needs a name", "H1", "POS N40150W073450,abcde,1432,,,1500", "",
         plain, "Position report: 40.25 north, 73.75 west", AcarsPosition{40.25, -73.75}, no_height},
        {"a waypoint without a time", "H1", "POS N40150W073450, ABCDE ,99", "", plain,
         "Position report: 40.25 north, 73.75 west, passed ABCDE", AcarsPosition{40.25, -73.75}, no_height},
        {"progress report", "H1", "#M1BPRG/FNXX123/DTKSFO,28R,,1830", "", plain,
         "Progress report: landing at San Francisco, runway 28R, expected at 6:30 PM", nowhere, no_height},
        {"progress report with an unknown airport and a long runway", "H1", "#M3BPRG/DTKQQQ,1234", "", plain,
         "Progress report: landing at airport KQQQ", nowhere, no_height},
        {"progress report ident in lower case", "H1", "#M1BPRG/DTksfo,28R", "", plain,
         "Message from the flight management computer, can't be put in plain words", nowhere, no_height},
        {"only the first DT segment is tried", "H1", "#M1BPRG/DTX/DTKSFO", "", plain,
         "Message from the flight management computer, can't be put in plain words", nowhere, no_height},
        {"progress only from the flight computer", "H1", "#DFBPRG/DTKSFO", "", plain,
         "Engine and systems numbers from the flight data computer, can't be put in plain words", nowhere, no_height},
        {"fault computer mentioning an airport", "H1", "#CFBENGINE FAULT KBOS", "", plain,
         "Maintenance report from the fault computer, can't be put in plain words; mentions Logan in Boston", nowhere,
         no_height},
        {"another terminal", "H1", "#T2BHELLO", "", plain,
         "Message to or from the cockpit terminal, can't be put in plain words", nowhere, no_height},
    };
    // Only the first DT segment of a progress report is looked at, so DTX hides the good DTKSFO
    // behind it. The segment holds the airport, the runway and, in its fourth place, the time. A
    // runway of four characters is left out without losing the airport.
    for (const Case& c : cases) check(c);
}

// The request is found between the second slash and the one that opens the text. The B6 written in
// the text doesn't name the airline: that comes from the message's flight or from the session, so
// with neither the sentence starts with "Company message".
TEST_F(PlainWords, CompanyMessages) {
    // A time after EON that is too short drops the whole reading, not just the time. A route needs
    // two separate airport words, so in "KJFK KBOS/EON 1830" the second word runs on and no route
    // is given, though the landing time still is. In the last row 0100 is minute 60; less 300 and
    // wrapped by a day of 1,440 that is minute 1,200, or 8:00 PM.
    const Case cases[] = {
        {"gate request with landing time", "5Z", "/B6 GATE REQ/EON 1830", "", plain,
         "Company message, gate request, expected to land at 6:30 PM", nowhere, no_height},
        {"the airline of the flight", "5Z", "/B6 GATE REQ/EON 1830", "B60042", eastern,
         "JetBlue Airways company message, gate request, expected to land at 1:30 PM", nowhere, no_height},
        {"the airline of the session", "5Z", "/B6 EXP TIME/", "", delta,
         "Delta Air Lines company message, expected arrival time", nowhere, no_height},
        {"message to the dispatcher", "5Z", "/B6 DISP MSG/\nPLS CALL\n\n  OPS  ", "", plain,
         "Company message, message to the dispatcher, says: PLS CALL OPS", nowhere, no_height},
        {"a landing time too short drops everything", "5Z", "/B6 GATE REQ/EON 18", "", plain,
         "Company message, can't be put in plain words", nowhere, no_height},
        {"weather request", "5Z", "/B6 METAR WX/", "", plain, "Company message, weather request", nowhere, no_height},
        {"unknown code", "5Z", "/B6 HELLO/", "", plain, "Company message, can't be put in plain words", nowhere,
         no_height},
        {"no slash", "5Z", "HELLO", "", plain, "Company message, can't be put in plain words", nowhere, no_height},
        {"second slash too early", "5Z", "/B/GATE REQ/", "", plain, "Company message, can't be put in plain words",
         nowhere, no_height},
        {"route", "5Z", "/B6 LDG DATA REQ/ KJFK KBOS", "", plain,
         "Company message, landing data request, from John F Kennedy in New York to Logan in Boston", nowhere,
         no_height},
        {"no route when the second word runs on", "5Z", "/B6 LDG DATA REQ/KJFK KBOS/EON 1830", "", plain,
         "Company message, landing data request, expected to land at 6:30 PM", nowhere, no_height},
        {"progress request", "5Z", "/B6 HOWGOZIT REQ/", "", plain, "Company message, flight progress request", nowhere,
         no_height},
        {"fallback with arrival and mentions", "5Z", "HELLO KSEA/ETA 0100", "", eastern,
         "Company message, can't be put in plain words, expected arrival 8:00 PM; mentions Seattle-Tacoma", nowhere,
         no_height},
    };
    for (const Case& c : cases) check(c);
}

// These are short layouts read by character position. A gate event takes two airport idents from
// the first line and speaks the route only when both have spoken names. Its digits are not spoken,
// and without a route the event is still named.
TEST_F(PlainWords, GateEventsLinkReportsPingsAndAtisRequests) {
    // In a link report the second character is L for lost or E for up, the third names the link,
    // the next six are the time and the rest list the links still working. In 0LS1430XXH2H the six
    // are 1430XX, which is no time, so it is left out; H, 2 and H then follow, with the repeat
    // kept. An unknown state or link letter refuses the whole report.
    const Case cases[] = {
        {"took off with both airports", "QQ", "KBOSKJFK1432", "", plain,
         "Took off, Logan in Boston to John F Kennedy in New York", nowhere, no_height},
        {"out of the gate", "QP", "KSFOKSEA", "", plain, "Out of the gate, San Francisco to Seattle-Tacoma", nowhere,
         no_height},
        {"landed, an ident without a name", "QR", "KBOSXXXX1432", "", plain, "Landed", nowhere, no_height},
        {"in at the gate, a short first line", "QS", "KBOS\nKJFK", "", plain, "In at the gate", nowhere, no_height},
        {"link lost with the others working", "SA", "0L2143000HSV", "", plain,
         "Data link report: VHF data radio link lost at 2:30 PM, HF radio, satellite and VHF radio still working",
         nowhere, no_height},
        {"link up has no working list", "SA", "0E2143000HSV", "", plain,
         "Data link report: VHF data radio link up at 2:30 PM", nowhere, no_height},
        {"link lost, time out of range", "SA", "0L2999999", "", plain, "Data link report: VHF data radio link lost",
         nowhere, no_height},
        {"link lost, repeats kept and other letters skipped", "SA", "0LS1430XXH2H", "", eastern,
         "Data link report: satellite link lost, HF radio, VHF data radio and HF radio still working", nowhere,
         no_height},
        {"no link state", "SA", "0X2143000", "", plain, "A kind of message (label SA), can't be put in plain words",
         nowhere, no_height},
        {"no link letter", "SA", "0L7143000", "", plain, "A kind of message (label SA), can't be put in plain words",
         nowhere, no_height},
        {"ARINC station ping", "SQ", "02XAATLKATL", "", plain,
         "Ground station ping from the ARINC station at Hartsfield Jackson Atlanta", nowhere, no_height},
        {"SITA station ping, unknown place", "SQ", "02XSXXXKQQQ", "", plain,
         "Ground station ping from the SITA station", nowhere, no_height},
        {"other network letter", "SQ", "02XQATLKATL", "", plain, "Ground station ping", nowhere, no_height},
        {"short ping", "SQ", "PING", "", plain, "Ground station ping", nowhere, no_height},
        {"ATIS request", "B9", "/ABC.TI2/024KBOSA", "", plain,
         "Asks for the weather and runway report (ATIS) at Logan in Boston", nowhere, no_height},
        {"ATIS request of an unknown airport", "B9", ".TI2/024KQQQ", "", plain,
         "Asks for the weather and runway report (ATIS) at airport KQQQ", nowhere, no_height},
        {"ATIS request cut short", "B9", ".TI2/024KBO", "", plain,
         "A kind of message (label B9), can't be put in plain words", nowhere, no_height},
    };
    // An ATIS request is found by its marker .TI2/, and the airport ident comes after three more
    // characters: 024KBOSA gives KBOS, and the last letter is ignored. A station ping gives its
    // network for A or S in the fourth place, and its airport only when that has a spoken name.
    for (const Case& c : cases) check(c);
}

TEST_F(PlainWords, WeatherReportLines) {
    // An empty words field means that the line is not a weather report at all, which differs from
    // a report whose groups can't be read.
    struct Line {
        const char* line;
        std::optional<std::string> words;
    };
    // A report needs an airport ident, then six digits and a Z as the very next word; METAR and
    // SPECI are skipped first. After that each group stands alone, and one that doesn't fit is
    // passed over, leaving at least the airport. Wind from 370 degrees is refused but 360 is
    // north. A bad gust loses only the gust, so 27015GnanKT still gives the wind at 17 miles per
    // hour. Fractions of a mile are not read.
    const Line cases[] = {
        {"METAR KBOS 121854Z 27015G25KT 10SM FEW050 22/12 A3001",
         "Weather report for Logan in Boston: wind from the west at 17 miles per hour, gusting to 29, visibility 10 "
         "miles, 72 degrees Fahrenheit, 22 Celsius"},
        {"KJFK 121851Z 00000KT 1SM M05/M10",
         "Weather report for John F Kennedy in New York: wind calm, visibility 1 mile, 23 degrees Fahrenheit, -5 "
         "Celsius"},
        {"KSEA 121853Z VRB04KT P6SM",
         "Weather report for Seattle-Tacoma: wind changing direction at 5 miles per hour, visibility 6 miles"},
        {"SPECI KSFO SPECI 121853Z 00000G10KT", "Weather report for San Francisco: wind calm, gusting to 12"},
        {"121854Z KBOS 27015KT", std::nullopt},
        {"KBO5 121854Z 27015KT", std::nullopt},
        {"kbos 121854Z 27015KT", std::nullopt},
        {"KBOS 12185Z 27015KT", std::nullopt},
        {"KBOS 1218544 27015KT", std::nullopt},
        {"KBOS T3XT 121854Z KBOS 121855Z", std::nullopt},
        {"KXYZ 121854Z", "Weather report for airport KXYZ"},
        {"KXUN 121854Z", "Weather report for airport KXUN"},
        {"KBOS 121854Z 27015KT", "Weather report for Logan in Boston: wind from the west at 17 miles per hour"},
        {"KBOS 121854Z 270115KT 27015G", "Weather report for Logan in Boston"},
        {"KBOS 121854Z 36010KT", "Weather report for Logan in Boston: wind from the north at 12 miles per hour"},
        {"KBOS 121854Z 37010KT", "Weather report for Logan in Boston"},
        {"KBOS 121854Z 1/2SM M1/4SM", "Weather report for Logan in Boston"},
        {"KBOS 121854Z PM5SM", "Weather report for Logan in Boston: visibility 5 miles"},
        {"KBOS 121854Z M5/M10 R04/2000FT M05/M10X", "Weather report for Logan in Boston"},
        {"KBOS 121854Z KT SM", "Weather report for Logan in Boston"},
        {"KBOS 121854Z 270-5KT", "Weather report for Logan in Boston"},
        // Numbers a lenient reader takes: no direction, no speed, no gust.
        {"KBOS 121854Z nan15KT inf15KT 270nanKT", "Weather report for Logan in Boston"},
        {"KBOS 121854Z 27015GnanKT", "Weather report for Logan in Boston: wind from the west at 17 miles per hour"},
        {"KBOS 121854Z 27015G1e999KT", "Weather report for Logan in Boston: wind from the west at 17 miles per hour"},
        {"KBOS 121854Z 27015GinfinityKT",
         "Weather report for Logan in Boston: wind from the west at 17 miles per hour"},
    };
    for (const Line& c : cases) {
        const auto got = weather_report_words(c.line, plain);
        ASSERT_EQ(got.has_value(), c.words.has_value()) << c.line;
        // A line that is rightly refused has no words to compare, and going on would dereference
        // an empty optional.
        if (!got) continue;
        EXPECT_EQ(got->words, *c.words) << c.line;
        EXPECT_FALSE(got->position) << c.line;
        EXPECT_FALSE(got->altitude) << c.line;
    }
    // The two report words are dropped wherever they stand, not only in front, and tabs and line
    // feeds separate words as spaces do.
    EXPECT_EQ(metar_words(" METAR\tKBOS  SPECI 121854Z\n"), (std::vector<std::string_view>{"KBOS", "121854Z"}));
}

// ---- Shared pieces and readers ----

TEST_F(PlainWords, ClockTexts) {
    // An empty local field means that the text is not a time. The offset is in minutes and may be
    // longer than a day.
    struct Clock {
        const char* text;
        std::int32_t offset;
        std::optional<std::string> local;
    };
    // Four or six digits are read once outer spaces are gone, and seconds don't change the minute.
    // The sum wraps both ways: 2359 with 60 is 1,439 + 60 = 1,499, less 1,440 is minute 59, or
    // 12:59 AM; 0000 with -300 becomes 1,140, or 7:00 PM. Offsets of several days must wrap too. A
    // sign or a colon is refused even when the length is right.
    const Clock cases[] = {
        {"2359", 60, "12:59 AM"},        {"0000", -300, "7:00 PM"},  {"1200", 0, "12:00 PM"},
        {"0930", -300, "4:30 AM"},       {"0005", 0, "12:05 AM"},    {"1305", 0, "1:05 PM"},
        {" 143000 ", 0, "2:30 PM"},      {"235959", 330, "5:29 AM"}, {"1200", 1440 * 3 + 15, "12:15 PM"},
        {"1200", -1440 * 5, "12:00 PM"}, {"123", 0, std::nullopt},   {"12345", 0, std::nullopt},
        {"2400", 0, std::nullopt},       {"1260", 0, std::nullopt},  {"12:0", 0, std::nullopt},
        {"+120", 0, std::nullopt},       {"", 0, std::nullopt},      {"1234567", 0, std::nullopt},
    };
    for (const Clock& c : cases) EXPECT_EQ(acars_clock_text(c.text, c.offset), c.local) << c.text << " " << c.offset;
}

// These endings are added to a fallback sentence, so each brings its own leading comma or
// semicolon and is empty when there is nothing to say.
TEST_F(PlainWords, ArrivalAndMentionEndings) {
    EXPECT_EQ(eta_text("ARR/ETA 1630", 0), ", expected arrival 4:30 PM");
    EXPECT_EQ(eta_text("ARR/ETA 1630", -300), ", expected arrival 11:30 AM");
    EXPECT_EQ(eta_text("/ETA 16", 0), "");
    EXPECT_EQ(eta_text("/ETA 2500 /ETA 1630", 0), "") << "only the first marker counts";
    EXPECT_EQ(eta_text("ETA 1630", 0), "");
    EXPECT_EQ(eta_text("/ETA 163045", 0), ", expected arrival 4:30 PM") << "four characters are read";

    struct Mention {
        const char* text;
        const char* words;
    };
    // A mention has to be a whole word in capitals, with punctuation ending a word as a space
    // does. Each airport is named once, and one without a spoken name is left out instead of being
    // read as an ident.
    const Mention mentions[] = {
        {"KBOS TO KBOS", "; mentions Logan in Boston"},
        {"kbos KBOSX XKBOS KBOS1", ""},
        {"KBOS,KJFK/KSFO", "; mentions Logan in Boston, John F Kennedy in New York and San Francisco"},
        {"KXUN KQQQ", ""},
        {"", ""},
    };
    for (const Mention& m : mentions) EXPECT_EQ(mentions_text(m.text), m.words) << m.text;
    // Names come in the order of their first appearance in the text, not sorted, and the second
    // KSEA adds nothing.
    EXPECT_EQ(airports_mentioned("KSEA KATL KSEA"),
              (std::vector<std::string>{"Seattle-Tacoma", "Hartsfield Jackson Atlanta"}));
}

// Covers the helpers that the sentences are built from. In a list the last two names are joined by
// "and" with no comma before it.
TEST_F(PlainWords, SmallPieces) {
    EXPECT_EQ(join_names_with_and({}), "");
    EXPECT_EQ(join_names_with_and({"A"}), "A");
    EXPECT_EQ(join_names_with_and({"A", "B"}), "A and B");
    EXPECT_EQ(join_names_with_and({"A", "B", "C"}), "A, B and C");
    EXPECT_EQ(join_names_with_and({"A", "B", "C", "D"}), "A, B, C and D");

    struct Temperature {
        std::int32_t celsius;
        const char* text;
    };
    // Fahrenheit is rounded to the nearest whole degree, also below zero: -21 gives -5.8, said as
    // -6, where cutting off the fraction would give -5. For -18 the result is -0.4, which must be
    // said as 0 and not as -0.
    const Temperature temperatures[] = {
        {-5, "23 degrees Fahrenheit, -5 Celsius"},    {-3, "27 degrees Fahrenheit, -3 Celsius"},
        {-40, "-40 degrees Fahrenheit, -40 Celsius"}, {22, "72 degrees Fahrenheit, 22 Celsius"},
        {-45, "-49 degrees Fahrenheit, -45 Celsius"}, {0, "32 degrees Fahrenheit, 0 Celsius"},
        {-18, "0 degrees Fahrenheit, -18 Celsius"},   {-21, "-6 degrees Fahrenheit, -21 Celsius"},
    };
    for (const auto& t : temperatures) EXPECT_EQ(temperature_text(t.celsius), t.text) << t.celsius;

    // Speeds go in as knots. A speed of 0 is still spoken as a number here; the word "calm"
    // belongs to the weather report reader. Directions outside the circle wrap, so -10 is 350 and
    // counts as north, and 22.5, right on the border between two names, goes to northeast.
    EXPECT_EQ(wind_words(270, 15), "wind from the west at 17 miles per hour");
    EXPECT_EQ(wind_words(-10, 0), "wind from the north at 0 miles per hour");
    EXPECT_EQ(wind_words(22.5, 10), "wind from the northeast at 12 miles per hour");
    EXPECT_EQ(wind_words(360, 300), "wind from the north at 345 miles per hour");

    // An ident is exactly four capital letters, so a digit is enough to refuse it. The function
    // airport_words doesn't make this check: it reads out whatever it gets after the word
    // "airport" when no spoken name is found.
    EXPECT_TRUE(is_airport_ident("KBOS"));
    for (const char* no : {"KBO", "KBOSX", "kbos", "KB0S", ""}) EXPECT_FALSE(is_airport_ident(no)) << no;
    EXPECT_EQ(airport_words("KBOS"), "Logan in Boston");
    EXPECT_EQ(airport_words("KXUN"), "airport KXUN") << "an airport without a tower has no spoken name";
    EXPECT_EQ(airport_words("ab c"), "airport ab c");

    EXPECT_EQ(link_name('2'), "VHF data radio");
    EXPECT_EQ(link_name('H'), "HF radio");
    EXPECT_EQ(link_name('S'), "satellite");
    EXPECT_EQ(link_name('V'), "VHF radio");
    // Link letters depend on case. In a list, characters that name no link are skipped without
    // ending it, so "V-v2" still reaches the 2.
    EXPECT_EQ(link_name('h'), std::nullopt);
    EXPECT_EQ(link_names("V-v2"), (std::vector<std::string>{"VHF radio", "VHF data radio"}));
}

// With a home the place is spoken as distance and direction from it, without one as coordinates.
TEST_F(PlainWords, PlaceFromTheUser) {
    const HomeLocation home{40.0, -80.0};
    struct Place {
        double miles;
        double bearing;
        const char* text;
    };
    // Miles are rounded to whole ones, and what rounds to zero is overhead with no direction. One
    // mile takes the singular. The 1.5001 sits just past the half, so a tiny error in the distance
    // can't tip it down to 1. Each direction name covers 45 degrees, which puts a bearing of 44 in
    // northeast and 300 in northwest.
    const Place places[] = {
        {0.0, 0.0, "right overhead"},
        {0.4, 90.0, "right overhead"},
        {1.2, 45.0, "1 mile northeast of you"},
        {1.5001, 180.0, "2 miles south of you"},
        {12.0, 44.0, "12 miles northeast of you"},
        {250.0, 300.0, "250 miles northwest of you"},
    };
    for (const Place& p : places) {
        // The place is worked out from the home by distance and bearing, so the rows can state
        // miles and degrees directly and the code under test has to find them again.
        const LatLon at = testkit::point_away(home.latitude, home.longitude, p.miles, p.bearing);
        EXPECT_EQ(position_from_home_text(at.latitude, at.longitude, home), p.text) << p.miles;
    }
    EXPECT_EQ(position_from_home_text(40.7128, -74.006, std::nullopt), "40.71 north, 74.01 west");
    // The side comes from the sign of the value before rounding, so -0.004 is "0.00 south". Zero
    // itself counts as north and east.
    EXPECT_EQ(position_from_home_text(-0.004, 0.0, std::nullopt), "0.00 south, 0.00 east");
    EXPECT_EQ(position_from_home_text(0.0, -180.0, std::nullopt), "0.00 north, 180.00 west");

    // With nothing to add, the colon is left out as well.
    EXPECT_EQ(position_report_words(std::nullopt, std::nullopt, {}, plain),
              (AcarsPlainWords{std::nullopt, "Position report", std::nullopt}));
    // A height of 0 is a reading and must be spoken, so the code has to ask whether a height is
    // present and not whether it is non-zero. Extra parts follow in the order given.
    EXPECT_EQ(position_report_words(std::nullopt, 0, {"a", "b"}, plain),
              (AcarsPlainWords{std::nullopt, "Position report: 0 feet, a, b", 0}));
}

// The compact form is a side letter with five digits for latitude and one with six for longitude,
// where the last three digits are minutes and tenths. N40123 is 40 degrees and 12.3 minutes, or
// 40.205, and W073456 is 73 degrees and 45.6 minutes, or -73.76.
TEST_F(PlainWords, CompactPositions) {
    struct Compact {
        const char* text;
        std::optional<AcarsPosition> position;
    };
    // Spaces and commas between the pieces are allowed, and so is more text after the last digit.
    // The poles and 180 degrees are accepted, but a tenth of a minute beyond them is not. Minutes
    // must stay below 60, so 40600 is refused and not carried over to 41 degrees.
    const Compact cases[] = {
        {"N40123W073456", AcarsPosition{40 + 12.3 / 60, -(73 + 45.6 / 60)}},
        {" N 40123, W 073456 ", AcarsPosition{40 + 12.3 / 60, -(73 + 45.6 / 60)}},
        {"S33520E151100XYZ", AcarsPosition{-(33 + 52.0 / 60), 151 + 10.0 / 60}},
        {"N90000W180000", AcarsPosition{90.0, -180.0}},
        {"N90001W073456", std::nullopt},
        {"N40123W180001", std::nullopt},
        {"N40600W073456", std::nullopt},
        {"N40123W073600", std::nullopt},
        {"N4012W0734567", std::nullopt},
        {"X40123W073456", std::nullopt},
        {"N40123W07345", std::nullopt},
        {"N40123W07345X", std::nullopt},
        {"N4O123W073456", std::nullopt},
        {"", std::nullopt},
    };
    for (const Compact& c : cases) {
        const auto got = parse_compact_position(c.text);
        ASSERT_EQ(got.has_value(), c.position.has_value()) << c.text;
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->latitude, c.position->latitude) << c.text;
        EXPECT_DOUBLE_EQ(got->longitude, c.position->longitude) << c.text;
    }
    // Stored just below 40.205, so two decimals give 40.20.
    EXPECT_EQ(position_from_home_text(parse_compact_position("N40123W073456")->latitude, 0.0, std::nullopt),
              "40.20 north, 0.00 east");
}

TEST_F(PlainWords, CoordinateNumbers) {
    using K = CoordinateKind;
    // The kind matters because the number of digits before the point tells degrees from degrees
    // with minutes, and that number differs between latitude and longitude.
    struct Number {
        const char* text;
        K kind;
        std::optional<double> degrees;
    };
    // The point is required. With few digits before it the number is plain degrees, as in 40.5;
    // with more, the last two are minutes, so 4030.5 is 40 + 30.5 / 60, about 40.508. Three digits
    // fit a longitude, as in 173.25, but not a latitude. Minutes of 75 are refused, and the range
    // is checked on the sum: 9000.0 is exactly 90 and passes, 9030.0 is 90.5 and doesn't.
    const Number cases[] = {
        {"4030.5", K::Latitude, 40 + 30.5 / 60},
        {"40.5", K::Latitude, 40.5},
        {"95.0", K::Latitude, std::nullopt},
        {"4075.0", K::Latitude, std::nullopt},
        {"40", K::Latitude, std::nullopt},
        {"403.5", K::Latitude, std::nullopt},
        {"04030.5", K::Latitude, 40 + 30.5 / 60},
        {"9030.0", K::Latitude, std::nullopt},
        {"9000.0", K::Latitude, 90.0},
        {"173.25", K::Longitude, 173.25},
        {"07315.0", K::Longitude, 73.25},
        {"18100.0", K::Longitude, std::nullopt},
        {"18030.0", K::Longitude, std::nullopt},
        {"180.5", K::Longitude, std::nullopt},
        {"123456.0", K::Longitude, std::nullopt},
        {"40.5.1", K::Latitude, std::nullopt},
        {".5", K::Latitude, 0.5},
        {"nan.", K::Latitude, std::nullopt},
        {"1.e999", K::Latitude, std::nullopt},
        {"1.5e1", K::Latitude, 15.0},
    };
    for (const Number& c : cases) {
        const auto got = parse_coordinate_number(c.text, c.kind);
        ASSERT_EQ(got.has_value(), c.degrees.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.degrees) << c.text;
        }
    }
}

// Looks for a position anywhere in a text, with spaces and commas allowed between its pieces. The
// two halves must come as latitude and then longitude, each with its side letter.
TEST_F(PlainWords, PositionsInFreeText) {
    struct Free {
        const char* text;
        std::optional<AcarsPosition> position;
    };
    // The first pair that is fully valid wins, and a failed start doesn't end the search: after
    // N95.0 is refused, the later N40.5W73.25 is found. A side letter inside a word doesn't count,
    // so XN40.5 is passed over. Texts that break off right after a letter must end the search
    // without reading past the end.
    const Free cases[] = {
        {"WIND N 40.5, W 73.25", AcarsPosition{40.5, -73.25}},
        {"N4030.5,W07315.0", AcarsPosition{40 + 30.5 / 60, -73.25}},
        {"AT S 12.5 ,, E 100.25 NOW", AcarsPosition{-12.5, 100.25}},
        {"XN40.5 W73.25 N41.0 E001.0", AcarsPosition{41.0, 1.0}},
        {"N95.0 W73.25 N40.5W73.25", AcarsPosition{40.5, -73.25}},
        {"N40.5 X73.25", std::nullopt},
        {"N40.5 W", std::nullopt},
        {"N", std::nullopt},
        {"NOTHING HERE", std::nullopt},
    };
    for (const Free& c : cases) {
        const auto got = find_position_in_text(c.text);
        ASSERT_EQ(got.has_value(), c.position.has_value()) << c.text;
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->latitude, c.position->latitude) << c.text;
        EXPECT_DOUBLE_EQ(got->longitude, c.position->longitude) << c.text;
    }
}

TEST_F(PlainWords, DegreesMinutesSecondsHeightsAndTemperatures) {
    // The caller says how many degree digits to expect, and the text must be that many plus four
    // for minutes and seconds.
    struct Dms {
        const char* text;
        std::size_t degree_digits;
        std::optional<double> degrees;
    };
    // For example, 0734512 with three degree digits is 73 + 45/60 + 12/3600, about 73.753. Outer
    // spaces are dropped. The length must fit exactly, zero degree digits are refused, and so are
    // 60 minutes or 60 seconds.
    const Dms dms[] = {
        {"401530", 2, 40 + 15.0 / 60 + 30.0 / 3600},
        {" 0734512 ", 3, 73 + 45.0 / 60 + 12.0 / 3600},
        {"4512", 0, std::nullopt},
        {"406030", 2, std::nullopt},
        {"401560", 2, std::nullopt},
        {"40153", 2, std::nullopt},
        {"40153X", 2, std::nullopt},
        {"4015300", 2, std::nullopt},
        {"54512", 1, 5 + 45.0 / 60 + 12.0 / 3600},
    };
    for (const Dms& c : dms) {
        const auto got = parse_dms_coordinate(c.text, c.degree_digits);
        ASSERT_EQ(got.has_value(), c.degrees.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.degrees) << c.text;
        }
    }

    struct Number {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Heights are whole feet from 0 to 60,000 with an optional plus sign. The value 4294967296 is
    // 2 to the power of 32, which would become 0 if it were cut to 32 bits, so the range has to be
    // checked before narrowing.
    const Number heights[] = {
        {"0", 0},
        {" 35000 ", 35'000},
        {"+60000", 60'000},
        {"60001", std::nullopt},
        {"-5", std::nullopt},
        {"350.0", std::nullopt},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
    };
    for (const Number& c : heights) EXPECT_EQ(parse_altitude_feet(c.text), c.value) << c.text;

    // The letter gives the sign, M for minus and P for plus, and is required. One or two digits
    // follow, and any C at the end is dropped. A space is allowed right after the sign letter but
    // not between the digits and the C.
    const Number temperatures[] = {
        {"M45C", -45},          {"P05", 5},
        {" M 7CC ", -7},        {"M7 C", std::nullopt},
        {"M105", std::nullopt}, {"45C", std::nullopt},
        {"M", std::nullopt},    {"MC", std::nullopt},
        {"P-5", std::nullopt},  {"m45", std::nullopt},
    };
    for (const Number& c : temperatures) EXPECT_EQ(parse_signed_temperature(c.text), c.value) << c.text;
}

// A reader called directly must report a misfit by an empty result, because that is what lets the
// caller go on to the fallback. Through acars_plain_words these texts would give a sentence, which
// would hide which step refused them.
TEST_F(PlainWords, ReadersByThemselvesGiveNoReadingForTextsThatDontFit) {
    EXPECT_FALSE(read_position_44("POS", plain));
    EXPECT_FALSE(read_position_44("XYZ,N40150W073450", plain));
    EXPECT_FALSE(read_position_15("FST01KJFKKBOSN401500W07345003", plain)) << "30 characters";
    EXPECT_FALSE(read_position_15("FST01KJFKKBOSX401500W0734500350", plain));
    // The 21 layout needs nine comma fields, even when the later ones are empty. The 22 layout
    // below needs eight.
    EXPECT_FALSE(read_position_21("POS N40.5 W73.25,,,,,,,", plain)) << "8 fields";
    EXPECT_FALSE(read_position_21("XPOS N40.5 W73.25,,,,,,,,", plain));
    EXPECT_FALSE(read_position_22("N401530W0734512,,,,,,", plain)) << "7 fields";
    EXPECT_FALSE(read_position_22("401530W0734512,,,,,,,", plain));
    EXPECT_FALSE(read_position_22("N401530X0734512,,,,,,,", plain));
    EXPECT_FALSE(read_position_22("N401530W512,,,,,,,", plain));
    // Four digits are just enough for minutes and seconds, so at least one more is needed for the
    // degrees.
    EXPECT_FALSE(read_position_22("N401530W4512,,,,,,,", plain)) << "no degree digits";
    EXPECT_FALSE(h1_position_report("POS", plain));
    EXPECT_FALSE(data_link_report_words("0L214300", plain)) << "8 characters";
    EXPECT_FALSE(atis_request_words("KBOS"));
    EXPECT_FALSE(progress_report_words("PRG/FN123", 0));
    // This reader has no refusal: the label alone already says what happened, so a text too short
    // for two airports only loses the route.
    EXPECT_EQ(gate_event_words("QQ", "KBOS").words, "Took off");
}

}  // namespace
}  // namespace bw
