/*
 * Checks the lookups of ZIP codes, airlines and flight numbers, and the reading of coordinates and
 * locations typed by hand. The Places tests run on small made-up tables, put in place by
 * FixturePlaceTables for the life of the test. A flight number goes through two of them: its
 * designator leads to a three-letter code, and the code to an airline. The coordinate tests use no
 * table. The tests at the end read the built-in tables, so their counts have to change along with
 * the data.
 */
#include "src/sky/places.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace bw {
namespace {

// Small tables with made-up rows, in the built-in tables' formats.
constexpr std::string_view fixture_zips =
    "00501 40.8154 -73.0451\n"
    "15213 40.4443 -79.9553\n"
    "15213 1.0 2.0\n"  // a repeated code: the first line wins
    "15214x 1.0 2.0\n"
    "16001 41 x\n"  // a coordinate that doesn't read
    "99950 55.5 -131.5\n";
// QZXY shows that a code must be followed directly by its tab, ABC lacks the call sign field, and
// the second UAL must never be found.
constexpr std::string_view fixture_airlines =
    "QZX\tExample Air Lines\tEXAMPLE\n"
    "QZXY\tNot a code\tNOPE\n"
    "ABC\tNo Call Sign Air\n"
    "UAL\tUnited Airlines\tUNITED\n"
    "UAL\tSecond United\tSECOND\n";
constexpr std::string_view fixture_designators =
    "QZ\tQZX\n"
    "UA\tUAL\n"
    "U2\tQZX\n"
    "UA\tABC\n";  // searched from the first row: never reached

// Each test gets its own object, so the made-up tables are in place for its whole body and the
// earlier ones return afterwards. The airports text is empty, as nothing here looks one up.
class Places : public ::testing::Test {
protected:
    testing::FixturePlaceTables tables{{fixture_zips, fixture_airlines, fixture_designators, {}}};
};

// White space around the code is cut off first; then exactly five digits are needed before the
// table is searched. A missing code and a line that doesn't read both give no place.
TEST_F(Places, ZipLocationTrimsAndLooksUpOnlyFiveDigits) {
    struct Case {
        const char* name;
        const char* zip;
        std::optional<HomeLocation> place;
    };
    // The result for 15213 comes from its first line, not from the later one at 1.0 2.0. 15214
    // finds nothing although a line starts with those digits, because an x follows them where the
    // space should be.
    const Case cases[] = {
        {"a code", "15213", HomeLocation{40.4443, -79.9553}},
        {"padded with white space", " \t00501 \n", HomeLocation{40.8154, -73.0451}},
        {"the last line", "99950", HomeLocation{55.5, -131.5}},
        {"four digits", "1521", std::nullopt},
        {"six digits", "152130", std::nullopt},
        {"a letter in it", "15a13", std::nullopt},
        {"only the start of a longer code", "15214", std::nullopt},
        {"a line whose coordinates don't read", "16001", std::nullopt},
        {"five digits not in the table", "12345", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zip_location(c.zip), c.place);
    }
}

// The code is compared whole and in capitals: "QZ" is the start of a line but finds nothing, and
// neither does "qzx". A line without a call sign still gives an airline, with that field empty.
TEST_F(Places, AirlineByCodeTakesTheFirstLineOfTheCode) {
    EXPECT_EQ(airline_by_code("QZX"), (Airline{"Example Air Lines", "EXAMPLE"}));
    EXPECT_EQ(airline_by_code("UAL"), (Airline{"United Airlines", "UNITED"}));
    EXPECT_EQ(airline_by_code("ABC"), (Airline{"No Call Sign Air", ""})) << "a line without a third field";
    EXPECT_EQ(airline_by_code("QZY"), std::nullopt);
    EXPECT_EQ(airline_by_code("QZ"), std::nullopt) << "a code is three letters";
    EXPECT_EQ(airline_by_code("qzx"), std::nullopt);
}

// The first two characters are looked up as the designator, the zeros after them are skipped, and
// the rest becomes the number. A digit has to follow the designator directly and something has to
// be left after the zeros.
TEST_F(Places, FlightToIcaoReadsTheDesignatorAndTheNumber) {
    struct Case {
        const char* name;
        const char* flight;
        std::optional<IcaoFlight> result;
    };
    // QZ0042 splits into QZ and 0042, giving QZX and 42. In "U2 5" a space follows the designator,
    // so it is refused, while U205 reads as U2 and 05 and gives 5. UA has two rows, and the first
    // one, UAL, counts.
    const Case cases[] = {
        {"zeros after the designator skipped", "QZ0042", IcaoFlight{"QZX", "42"}},
        {"letters after the digits stay", "QZ12B", IcaoFlight{"QZX", "12B"}},
        {"trimmed", "  UA7 ", IcaoFlight{"UAL", "7"}},
        {"the first row of a designator", "UA100", IcaoFlight{"UAL", "100"}},
        {"a designator with a digit", "U2 5", std::nullopt},
        {"a designator with a digit and a number", "U205", IcaoFlight{"QZX", "5"}},
        {"two characters only", "QZ", std::nullopt},
        {"only zeros after it", "QZ000", std::nullopt},
        {"a letter after it", "QZA12", std::nullopt},
        {"a small-letter designator", "qz42", std::nullopt},
        {"an unknown designator", "XX42", std::nullopt},
        {"one character", "Q", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flight_to_icao(c.flight), c.result);
    }
}

// The flight is turned into code and number first; then the trimmed call sign must have the same
// code and, after its own zeros, exactly the same rest. Zeros on either side therefore don't
// matter.
TEST_F(Places, FlightMatchesCallsignWithTheCallSignsZerosSkipped) {
    struct Case {
        const char* flight;
        const char* callsign;
        bool matches;
    };
    // The rest is compared to its end, so 42 matches neither 420 nor 42A. XX42 has no row in the
    // designators and matches nothing, however alike the call sign looks.
    const Case cases[] = {
        {"QZ0042", "QZX42", true},    {"QZ0042", "QZX042", true},  {"QZ0042", "QZX0042", true},
        {"QZ0042", " QZX42  ", true}, {"QZ0042", "QZX420", false}, {"QZ0042", "QZX42A", false},
        {"QZ12B", "QZX012B", true},   {"QZ0042", "UAL42", false},  {"XX42", "XXX42", false},
        {"QZ42", "QZ", false},        {"QZ42", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flight) + " / " + c.callsign);
        EXPECT_EQ(flight_matches_callsign(c.flight, c.callsign), c.matches);
    }
}

// Two readers with different input: flight_text takes a three-letter code and keeps the zeros of
// the number, acars_flight_text takes a two-character designator and drops them. What can't be
// read comes back trimmed but otherwise unchanged, so " XX042 " keeps its zero.
TEST_F(Places, FlightTextsNameTheAirline) {
    struct Case {
        const char* name;
        // A pointer to the function under test, so that both can share one list of cases; they
        // have the same signature.
        std::string (*text)(std::string_view);
        const char* given;
        const char* words;
    };
    // U205 takes both steps: U2 leads to QZX, 05 becomes 5, and QZX is Example Air Lines. UALX42
    // is left alone because a digit has to follow the code.
    const Case cases[] = {
        {"a known call sign keeps its zeros", flight_text, "UAL042", "United Airlines 042"},
        {"trimmed first", flight_text, "  QZX7 ", "Example Air Lines 7"},
        {"the fourth character not a digit", flight_text, "UALX42", "UALX42"},
        {"a code not in the table", flight_text, "QZY42", "QZY42"},
        {"small letters", flight_text, "ual42", "ual42"},
        {"three characters", flight_text, "UAL", "UAL"},
        {"empty stays empty", flight_text, "   ", ""},
        {"a flight number drops its zeros", acars_flight_text, "UA0042", "United Airlines 42"},
        {"letters after the number stay", acars_flight_text, "QZ12B", "Example Air Lines 12B"},
        {"an unknown designator", acars_flight_text, " XX042 ", "XX042"},
        {"a designator whose code has no airline", acars_flight_text, "U205", "Example Air Lines 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(c.given), c.words);
    }
}

// One to three numbers are read as degrees, minutes and seconds, and a sign or a letter gives the
// side. Minutes and seconds must be below 60, and the limits of 90 and 180 degrees themselves are
// allowed. A letter of the other axis is refused.
TEST(PlacesLatLon, ParseLatLonReadsDegreesMinutesSecondsAndHemispheres) {
    struct Case {
        const char* text;
        bool is_latitude;
        bool west_when_unsigned;
        bool valid;
        double degrees;
    };
    // A minus and an S each turn the value round, so "-40 30 S" is 40.5 again. A comma only
    // separates: "40,5" is 40 degrees 5 minutes. 40°30'36" is 40 + 30/60 + 36/3600 = 40.51.
    // west_when_unsigned acts only on longitudes with neither sign nor letter, so "80 15 0" is
    // -80.25, yet latitude 40.5 stays positive.
    const Case cases[] = {
        // Latitudes
        {"40.5", true, true, true, 40.5},
        {"40 30 0 N", true, true, true, 40.5},
        {"40 30 0 s", true, true, true, -40.5},
        {"-40 30 S", true, true, true, 40.5},
        {"40 60", true, true, false, 0},
        {"90.0001", true, true, false, 0},
        {"-90", true, true, true, -90},
        {"90", true, true, true, 90},
        {"40 30 E", true, true, false, 0},
        {"40,5", true, true, true, 40 + 5 / 60.0},
        {"  40°30'36\" N ", true, true, true, 40.51},
        {"12", true, false, true, 12},
        {"40 30 60", true, true, false, 0},
        // Longitudes
        {"80 15 0", false, true, true, -80.25},
        {"80 15 0 E", false, true, true, 80.25},
        {"-80.25", false, true, true, -80.25},
        {"80.25", false, false, true, 80.25},
        {"181", false, true, false, 0},
        {"180", false, false, true, 180},
        {"80.1.5", false, true, false, 0},
        {"80 15 N", false, true, false, 0},
        {"80w", false, false, true, -80},
        // Neither
        {"", true, true, false, 0},
        {"N", true, true, false, 0},
        {"1 2 3 4", true, true, false, 0},
        {"-", false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.is_latitude ? " latitude" : " longitude"));
        const LatLonReading r = parse_lat_lon(c.text, c.is_latitude, c.west_when_unsigned);
        EXPECT_EQ(r.valid, c.valid);
        // The degrees count only for a valid reading; the 0 in the refused rows is a filler and is
        // not compared. The small tolerance is for the rounding in sums such as 40 + 5/60.
        if (c.valid) {
            EXPECT_NEAR(r.degrees, c.degrees, 1e-12);
        }
    }
}

// Cuts out the runs of digits and points and leaves signs and letters to the caller, which is why
// "-30" gives 30 here.
TEST(PlacesLatLon, LatLonNumbersCutsAtEveryOtherCharacter) {
    EXPECT_EQ(lat_lon_numbers("40d30m15.5sN"), (std::vector<double>{40, 30, 15.5}));
    EXPECT_EQ(lat_lon_numbers("+40°-30'"), (std::vector<double>{40, 30}));
    // No number at all is an empty list, not an error; turning that into a refusal is left to
    // parse_lat_lon.
    EXPECT_EQ(lat_lon_numbers("no digits here"), std::vector<double>{});
    EXPECT_EQ(lat_lon_numbers(""), std::vector<double>{});
    EXPECT_EQ(lat_lon_numbers("40. .5"), (std::vector<double>{40, 0.5}));
    // A run that doesn't read spoils the whole text, even with good numbers on both sides, and the
    // error quotes that run.
    const auto two_points = lat_lon_numbers("40 1.2.3 5");
    ASSERT_FALSE(two_points);
    EXPECT_EQ(two_points.error(), "\"1.2.3\" is not a number");
    EXPECT_FALSE(lat_lon_numbers("40 . 5")) << "a lone point";
}

// The first argument decides which boxes are read, and what stands in the others is ignored: the
// ZIP rows succeed or fail whatever the coordinate boxes hold. A failure carries its message and
// the box it belongs to.
TEST_F(Places, TheTypedLocationReadsTheBoxesOfTheChoice) {
    struct Case {
        const char* name;
        bool by_latitude_and_longitude;
        const char* zip;
        const char* latitude;
        const char* longitude;
        std::expected<TypedLocation, LocationProblem> result;
    };
    using Problem = std::unexpected<LocationProblem>;
    // The stored ZIP code is the trimmed one, and a location from coordinates stores none, even
    // with 15213 in the ZIP box. With 91 and 181 both out of range only the latitude is reported,
    // since it is read first.
    const Case cases[] = {
        {"a ZIP code padded with spaces, stored without them", false, "  15213 ", "x", "x",
         TypedLocation{{40.4443, -79.9553}, "15213"}},
        {"a ZIP code not in the list", false, "12345", "40", "-80", Problem({zip_problem, LocationBox::Zip})},
        {"not five digits", false, "1521", "", "", Problem({zip_problem, LocationBox::Zip})},
        {"an empty ZIP box", false, "", "", "", Problem({zip_problem, LocationBox::Zip})},
        {"a longitude without a sign counts as west", true, "15213", "40 30 0 N", "80 15 0",
         TypedLocation{{40.5, -80.25}, std::nullopt}},
        {"east kept", true, "", "40.5", "80 15 0 E", TypedLocation{{40.5, 80.25}, std::nullopt}},
        {"the latitude first", true, "", "91", "181", Problem({latitude_problem, LocationBox::Latitude})},
        {"then the longitude", true, "", "40", "80 15 N", Problem({longitude_problem, LocationBox::Longitude})},
        {"empty boxes", true, "15213", "", "", Problem({latitude_problem, LocationBox::Latitude})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_typed_location(c.by_latitude_and_longitude, c.zip, c.latitude, c.longitude), c.result);
    }
}

// Guards the other tests: a swap that outlived its object would leave the later tests reading
// made-up data.
TEST(PlacesFixture, TheBuiltInTablesComeBackWhenTheFixtureGoes) {
    const auto before = place_tables_generation();
    {
        // Empty braces make all four texts empty, so even an airline that the built-in table has
        // can't be found.
        testing::FixturePlaceTables empty{{}};
        EXPECT_EQ(airline_by_code("UAL"), std::nullopt);
        // Only a rise is required, not by how much. The number lets code that holds something made
        // from the texts see that they have changed.
        EXPECT_GT(place_tables_generation(), before);
    }
    ASSERT_TRUE(airline_by_code("UAL"));
    EXPECT_EQ(airline_by_code("UAL")->name, "United Airlines");
}

// ---- The built-in tables ----

std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the given text, which has to outlive them. A closing newline adds no
    // empty line: "a\nb\n" and "a\nb" both give a and b.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        // Has to come before the cut below: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would never end.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

TEST(PlacesBuiltIn, TheZipTableHoldsEveryCodeOnceInOrderAndEachReads) {
    const std::string_view text = place_table_texts().zips;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 33'791u);
    // Starts empty, which sorts before every code, so the first line needs no special case. All
    // codes have five characters, so comparing them as text gives their order as numbers.
    std::string_view previous;
    for (const std::string_view line : lines) {
        // Room for the five digits, the space and at least one character more; the cut below
        // relies on it.
        ASSERT_GT(line.size(), 6u) << line;
        const std::string_view code = line.substr(0, 5);
        ASSERT_LT(previous, code) << "ascending and unique";
        previous = code;
    }
    // Every line reads: each put in place alone, so that the lookup finds it at once.
    for (const std::string_view line : lines) {
        // Named and declared before the swap, so that the text is still alive when the swap is
        // undone at the end of the turn.
        const std::string alone = std::string(line) + "\n";
        testing::FixturePlaceTables one{{alone, {}, {}, {}}};
        const auto place = zip_location(line.substr(0, 5));
        ASSERT_TRUE(place) << line;
        ASSERT_LE(std::fabs(place->latitude), 90.0) << line;
        ASSERT_LE(std::fabs(place->longitude), 180.0) << line;
    }
    // The last one-line table went with the loop, so this lookup searches the whole built-in table
    // again.
    const auto pittsburgh = zip_location("15213");
    ASSERT_TRUE(pittsburgh);
    EXPECT_NEAR(pittsburgh->latitude, 40.44, 0.05);
    EXPECT_NEAR(pittsburgh->longitude, -79.95, 0.05);
}

// Stricter than the lookup, which takes the first of repeated codes and allows a missing call
// sign: the built-in table may have neither.
TEST(PlacesBuiltIn, TheAirlineTableHasUniqueCodesNamesAndCallSigns) {
    const auto lines = lines_of(place_table_texts().airlines);
    ASSERT_EQ(lines.size(), 5'185u);
    std::set<std::string_view> codes;
    for (const std::string_view line : lines) {
        ASSERT_GE(line.size(), 4u) << line;
        const std::string_view code = line.substr(0, 3);
        for (const char c : code) ASSERT_TRUE(c >= 'A' && c <= 'Z') << line;
        // insert gives false in second when the code is already in the set.
        ASSERT_TRUE(codes.insert(code).second) << "twice: " << code;
        // Searched in the full table, unlike the ZIP codes above. The codes seen so far are
        // unique, so the line found is this one and not an earlier one with the same code.
        const auto airline = airline_by_code(code);
        ASSERT_TRUE(airline) << line;
        EXPECT_FALSE(airline->name.empty()) << line;
        EXPECT_FALSE(airline->call_sign.empty()) << line;
    }
    EXPECT_EQ(flight_text("AAL1234"), "American Airlines 1234");
    EXPECT_EQ(flight_text("ASA12"), "Alaska Airlines 12");
}

// Follows every row through both steps, since a designator whose code is missing from the airlines
// would give a flight without a name.
TEST(PlacesBuiltIn, EveryDesignatorLeadsToAnAirline) {
    const auto lines = lines_of(place_table_texts().designators);
    ASSERT_EQ(lines.size(), 62u);
    std::set<std::string_view> designators, codes;
    int with_a_digit = 0;
    for (const std::string_view line : lines) {
        // Two characters, a tab and three letters make six; the fixed cuts below depend on it.
        ASSERT_EQ(line.size(), 6u) << line;
        ASSERT_EQ(line[2], '\t') << line;
        const std::string_view designator = line.substr(0, 2), code = line.substr(3);
        EXPECT_TRUE(designators.insert(designator).second) << designator;
        codes.insert(code);
        // The comparison adds 0 or 1. These rows are worth counting because their digit stands
        // right before the digits of the flight number and must not be taken for part of it.
        with_a_digit +=
            (designator[0] >= '0' && designator[0] <= '9') || (designator[1] >= '0' && designator[1] <= '9');
        EXPECT_TRUE(airline_by_code(code)) << code << " is not an airline";
        // The zero in front makes the number part usual for a real flight, and a designator ending
        // in a digit must still be split after two characters.
        const auto icao = flight_to_icao(std::string(designator) + "0101");
        ASSERT_TRUE(icao) << designator;
        EXPECT_EQ(icao->code, code);
    }
    // One less than the 62 designators, because two of them share a code: NW and DL both lead to
    // DAL, as the checks below show.
    EXPECT_EQ(codes.size(), 61u);
    EXPECT_EQ(with_a_digit, 10);
    EXPECT_EQ(flight_to_icao("NW0042")->code, "DAL");
    EXPECT_EQ(acars_flight_text("UA0042"), "United Airlines 42");
    EXPECT_TRUE(flight_matches_callsign("DL0042", "DAL42"));
}

}  // namespace
}  // namespace bw
