/*
 * Checks how lines of the airports text become airports, and how these become spoken names,
 * channel lists, presets and the choice a command makes. Most tests first put a made-up text in
 * place of the built-in one through FixturePlaceTables, and airports_table() then serves what was
 * read from it. The swap lasts as long as that object lives, so it has to be made before the first
 * lookup and kept until the last. The parsing tests hand their text straight to the parser and
 * need no table. The closing test makes no swap and therefore sees the built-in airports.
 */
#include "src/sky/airband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "src/sky/places.h"

namespace bw {
namespace {

// Made-up airports around a home at 40, -80 (one degree of latitude is 69.1 miles).
constexpr std::string_view fixture_airports =
    "AAA1\tWeather Only Airport\tNorthville\t40.0100\t-80.0000\tAWOS=118325,ASOS=135975\n"
    "BBB2\tQuiet Field\t\t40.0200\t-80.0000\tCTAF=122800,UNIC=122800\n"
    "CCC3\tTowered Regional Airport\tTowerton\t40.5000\t-80.0000\tTWR=118300,GND=121900,GND=121650,ATIS=127250\n"
    "DDD4\tfour tabs only\tX\t40.0\t-80.0\n"
    "EEE5\tBad Latitude\tX\t12.3x\t-80.0\tCTAF=122800\n"
    "FFF6\tTowerton East\tTowerton\t39.5000\t-80.0000\tTWR=119100,CD=120350,CLD=121700\r\n"
    "GGG7\tFar Tower\tFarville\t45.0000\t-80.0000\tTWR=118700\n"
    "HHH8\tEmpty Frequencies\tX\t10.0\t10.0\t\n";

// GoogleTest makes a new object for each test, so the swapped table is in place before the test
// body starts and goes when the test ends, also when an ASSERT leaves the body early.
class Airband : public ::testing::Test {
protected:
    // The texts go in the order ZIP codes, airlines, designators, airports. The first three are
    // empty because nothing looked up through this fixture needs them.
    testing::FixturePlaceTables tables{{{}, {}, {}, fixture_airports}};

    // Returns a reference into the table itself, so a test that wants to alter an airport has to
    // copy it first.
    const Airport& airport(std::string_view ident) {
        for (const Airport& a : airports_table())
            if (a.ident == ident) return a;
        // ADD_FAILURE instead of an ASSERT macro: those return without a value and don't compile
        // in a function that returns something. The test goes on with an empty airport and is
        // still marked as failed.
        ADD_FAILURE() << ident << " not in the table";
        // Static, so that the returned reference stays good after the function ends.
        static const Airport none;
        return none;
    }
};

// A piece is a kind, one equals sign and a whole number that fits 32 bits. The kind may be empty
// and is not checked against a list; the number may carry a plus, but not a minus, a space or a
// second equals sign.
TEST(AirbandParse, FrequencyPiecesReadAsKindAndKilohertz) {
    struct Case {
        const char* piece;
        std::optional<AirportFrequency> result;
    };
    // The two long numbers mark the edge: 4294967295 is the largest 32-bit value and reads, while
    // 4294967296 is refused instead of wrapping round to 0.
    const Case cases[] = {
        {"TWR=118300", AirportFrequency{"TWR", 118'300}},
        {"=118300", AirportFrequency{"", 118'300}},
        {"TWR=+118300", AirportFrequency{"TWR", 118'300}},
        {"A/D=4294967295", AirportFrequency{"A/D", 4'294'967'295u}},
        {"X=Y=1", std::nullopt},
        {"TWR=", std::nullopt},
        {"TWR=-1", std::nullopt},
        {"TWR=+", std::nullopt},
        {"TWR=4294967296", std::nullopt},
        {"TWR=99999999999999999999999", std::nullopt},
        {"TWR118300", std::nullopt},
        {"TWR=1183 00", std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the piece to each failure message in this turn of the loop; without it a failure
        // would not tell which row it came from.
        SCOPED_TRACE(c.piece);
        EXPECT_EQ(parse_airport_frequency(c.piece), c.result);
    }
}

// The line is cut at tabs into ident, name, city, latitude, longitude and frequencies. Bad
// coordinates refuse the whole line, but a bad frequency is only left out of the list.
TEST(AirbandParse, ALineNeedsFiveTabsAndCoordinatesThatRead) {
    // Two edges in one line: "bad" has no equals sign and drops out between its neighbours, and
    // the text after the sixth tab is ignored. Were it not cut off, "GND=121900\textra" would not
    // read and only the tower would be left.
    const auto a = parse_airport_line("K1\tName / Other\t City\t40.5\t-80.25\tTWR=118300,bad,GND=121900\textra");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ident, "K1");
    EXPECT_EQ(a->name, "Name / Other");
    EXPECT_EQ(a->city, " City") << "taken as written";
    EXPECT_EQ(a->latitude, 40.5);
    EXPECT_EQ(a->longitude, -80.25);
    EXPECT_EQ(a->frequencies, (std::vector<AirportFrequency>{{"TWR", 118'300}, {"GND", 121'900}}));

    // The fifth tab is needed even when no frequency follows it; the line for bare below ends in
    // that tab and reads.
    EXPECT_FALSE(parse_airport_line("K1\tName\tCity\t40.5\t-80.25")) << "four tabs";
    EXPECT_FALSE(parse_airport_line("K1\tName\tCity\t12.3x\t-80.25\tTWR=118300"));
    EXPECT_FALSE(parse_airport_line("K1\tName\tCity\t40.5\t\tTWR=118300"));
    EXPECT_FALSE(parse_airport_line(""));
    const auto bare = parse_airport_line("K1\tName\t\t1\t2\t");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->frequencies.empty());
    EXPECT_TRUE(bare->city.empty());
}

// Of the eight fixture lines six are kept. DDD4 lacks the fifth tab and EEE5 has the latitude
// "12.3x"; HHH8 stays although its frequency list is empty.
TEST_F(Airband, TheTableKeepsTheLinesThatReadInOrder) {
    std::vector<std::string> idents;
    for (const Airport& a : airports_table()) idents.push_back(a.ident);
    EXPECT_EQ(idents, (std::vector<std::string>{"AAA1", "BBB2", "CCC3", "FFF6", "GGG7", "HHH8"}));
    // Compares addresses, not contents: a second call gives the same object, so pointers to
    // airports stay comparable while the texts are unchanged.
    EXPECT_EQ(&airports_table(), &airports_table()) << "made once";
    // Only this fixture line ends in CR LF. With the CR left on, "CLD=121700\r" would not read as
    // a number and the last entry would be CD.
    EXPECT_EQ(airport("FFF6").frequencies.back(), (AirportFrequency{"CLD", 121'700})) << "the CR is gone";
}

// Kinds are matched exactly, capitals included, and whatever matches none gets the words of ASOS.
// CD and CLD share their words, which matters for the numbering of channels.
TEST(AirbandWords, EveryKindHasItsWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"TWR", "tower"},
        {"GND", "ground"},
        {"CLD", "clearance delivery"},
        {"CD", "clearance delivery"},
        {"APP", "approach"},
        {"DEP", "departure"},
        {"A/D", "approach and departure"},
        {"UNIC", "UNICOM"},
        {"CTAF", "CTAF"},
        {"ATIS", "ATIS weather"},
        {"AWOS", "AWOS weather"},
        {"ASOS", "ASOS weather"},
        {"XYZ", "ASOS weather"},
        {"", "ASOS weather"},
        {"twr", "ASOS weather"},
    };
    for (const auto& [kind, words] : cases) EXPECT_EQ(airport_frequency_kind(kind), words) << kind;
}

// Only an airport with a tower gets a name. A known ending is taken off, then the city is added
// with "in" unless its first word is already in the name.
TEST(AirbandNames, NameByIdentGivesTheShortSpokenNameOfATowerAirport) {
    constexpr std::string_view airports =
        "KPIT\tPittsburgh International Airport\tPittsburgh\t40.49\t-80.23\tTWR=128300\n"
        "KNOT\tNo Tower Airport\tNowhere\t1\t1\tCTAF=122800\n"
        "KREG\tSmith Regional Airport\tJonesville\t1\t1\tTWR=118300\n"
        "KINT\tBig International\tBig Town\t1\t1\tTWR=118300\n"
        "KFLD\tMeadow Field\tMeadowbrook Park\t1\t1\tTWR=118300\n"
        "KSLA\tFirst Airport / Second\tFirst\t1\t1\tTWR=118300\n"
        "KSLB\tHartsfield / Jackson Atlanta International\tAtlanta\t1\t1\tTWR=118300\n"
        "KSPC\tLakeside\t Lake City\t1\t1\tTWR=118300\n"
        "KEMP\tCounty Airport\t\t1\t1\tTWR=118300\n"
        "KHYP\tWilkes Regional\tWilkes-Barre\t1\t1\tTWR=118300\n";
    // Its own table, since these rules need odd names that would disturb the distances and counts
    // of the shared fixture.
    testing::FixturePlaceTables tables{{{}, {}, {}, airports}};
    struct Case {
        const char* name;
        const char* ident;
        std::optional<std::string> spoken;
    };
    // Worked through: "Smith Regional Airport" loses "Regional Airport" and lacks Jonesville, so
    // it becomes "Smith in Jonesville". "Meadow Field" keeps its ending, and "Meadowbrook" is not
    // in it, so the whole city is added. For Wilkes-Barre only "Wilkes" is looked for, and the
    // name has it.
    const Case cases[] = {
        {"the city is in the name", "KPIT", "Pittsburgh"},
        {"an identifier in small letters", "kpit", "Pittsburgh"},
        {"no tower", "KNOT", std::nullopt},
        {"not in the table", "KXXX", std::nullopt},
        {"only the Regional Airport ending goes", "KREG", "Smith in Jonesville"},
        {"an International ending", "KINT", "Big"},
        {"a Field ending stays", "KFLD", "Meadow Field in Meadowbrook Park"},
        {"the first part holds Airport", "KSLA", "First"},
        {"the parts joined and then shortened", "KSLB", "Hartsfield Jackson Atlanta"},
        {"a city beginning with a space", "KSPC", "Lakeside"},
        {"no city", "KEMP", "County"},
        {"the city's first word ends at a hyphen; Regional alone stays", "KHYP", "Wilkes Regional"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(airport_name_by_ident(c.ident), c.spoken);
    }
}

// Three searches from one point: any airport, one with a voice channel of its own, and one with a
// tower. AAA1 lies 0.01 degrees north, which is 0.69 miles, BBB2 0.02, and the two towered ones
// half a degree away on opposite sides.
TEST_F(Airband, NearestAirportsPassOverWeatherOnlyAndUntoweredOnes) {
    const auto any = nearest_airport(40.0, -80.0, false);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->airport->ident, "AAA1") << "the closest, whatever its channels";
    EXPECT_NEAR(any->miles, 0.69, 0.01);
    EXPECT_EQ(any->bearing, 0.0);

    const auto voice = nearest_airport_with_voice(40.0, -80.0, false);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->airport->ident, "BBB2") << "the weather-only one is passed over";

    const auto towered = nearest_airport(40.0, -80.0, true);
    ASSERT_TRUE(towered);
    EXPECT_EQ(towered->airport->ident, "CCC3") << "the same distance as FFF6: the earlier one";
    EXPECT_NEAR(towered->miles, 34.5, 0.1);
    // From 39.6 the tie is broken: FFF6 is 0.1 degrees to the south and CCC3 0.9 to the north.
    const auto south = nearest_airport(39.6, -80.0, true);
    ASSERT_TRUE(south);
    EXPECT_EQ(south->airport->ident, "FFF6");
    EXPECT_NEAR(south->bearing, 180.0, 1e-9);

    // A second swap on top of the fixture's; being the later object it is undone first. The
    // results above point into the earlier table and are not used after this.
    testing::FixturePlaceTables none{{{}, {}, {}, "AAA1\tWeather\tX\t1\t1\tATIS=118000\n"}};
    EXPECT_TRUE(nearest_airport(0, 0, false));
    EXPECT_FALSE(nearest_airport(0, 0, true));
    EXPECT_FALSE(nearest_airport_with_voice(0, 0, false));
}

// A channel is the place, the words of the kind and the frequency in hertz, with a flag that is
// false for weather. A number is added only when the same words occur more than once, so the lone
// tower has none and the two ground channels get 1 and 2.
TEST_F(Airband, ChannelsAreNamedAfterThePlaceAndEndInEmergency) {
    const std::vector<AirbandChannel> ccc = {
        {"Towerton tower", 118'300'000, true},    {"Towerton ground 1", 121'900'000, true},
        {"Towerton ground 2", 121'650'000, true}, {"Towerton ATIS weather", 127'250'000, false},
        {"Emergency", 121'500'000, true},
    };
    EXPECT_EQ(airport_channels(airport("CCC3")), ccc);
    // The voice list is the full one without weather, in the same order and with the same numbers.
    const std::vector<AirbandChannel> ccc_voice = {ccc[0], ccc[1], ccc[2], ccc[4]};
    EXPECT_EQ(airport_voice_channels(airport("CCC3")), ccc_voice);

    const std::vector<AirbandChannel> fff = {
        {"Towerton tower", 119'100'000, true},
        {"Towerton clearance delivery 1", 120'350'000, true},
        {"Towerton clearance delivery 2", 121'700'000, true},
        {"Emergency", 121'500'000, true},
    };
    EXPECT_EQ(airport_channels(airport("FFF6")), fff) << "CD and CLD count as one kind";

    const auto bbb = airport_channels(airport("BBB2"));
    // CTAF, UNICOM and the added Emergency. The first two share 122.8 MHz and are still kept
    // apart, as channels are not merged by frequency.
    ASSERT_EQ(bbb.size(), 3u);
    EXPECT_EQ(bbb[0].name, "Quiet Field CTAF") << "no city: the name";
    EXPECT_EQ(bbb[1].name, "Quiet Field UNICOM");
    EXPECT_EQ(airport_bank_name(airport("BBB2")), "Airport Quiet Field");
    EXPECT_EQ(airport_bank_name(airport("CCC3")), "Airport Towerton");

    // A copy, so that the added frequency doesn't get into the shared table.
    Airport own_emergency = airport("GGG7");
    own_emergency.frequencies.push_back({"UNIC", 121'500});
    const auto channels = airport_channels(own_emergency);
    // The tower and the UNICOM on 121.5 MHz. The check for an emergency channel goes by frequency,
    // not by name.
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels.back().name, "Farville UNICOM") << "nothing added when 121.5 MHz is there";

    // Emergency is appended even when no voice channel is left, so this list being non-empty
    // doesn't mean the airport has a voice channel of its own.
    EXPECT_EQ(airport_voice_channels(airport("AAA1")), (std::vector<AirbandChannel>{{"Emergency", 121'500'000, true}}));
}

// The sentence drops "Airport" from the name, adds the city unless the name has it, rounds the
// miles and turns the bearing into one of eight directions. 350 degrees wraps round to north, and
// 300 is nearer to northwest (315) than to west (270).
TEST_F(Airband, TheAirportSentence) {
    EXPECT_EQ(airport_distance_text(airport("CCC3"), 34.5, 350), "Towered Regional, Towerton, 34 miles north")
        << "a half goes to the even mile";
    EXPECT_EQ(airport_distance_text(airport("CCC3"), 35.5, 100), "Towered Regional, Towerton, 36 miles east");
    EXPECT_EQ(airport_distance_text(airport("FFF6"), 0.4, 200), "Towerton East, 0 miles south")
        << "the name holds the city";
    EXPECT_EQ(airport_distance_text(airport("BBB2"), 1.0, 300), "Quiet Field, 1 miles northwest") << "no city";
}

// The kind says whether a tower is needed, and voice_wanted whether weather-only airports are
// passed over. The flag changes the answer only for any airport: with a tower wanted, both rows
// give CCC3.
TEST_F(Airband, TheCommandsChooseByKindAndSayWhyWhenThereIsNone) {
    const std::optional<HomeLocation> home = HomeLocation{40.0, -80.0};
    struct Case {
        const char* name;
        std::uint8_t kind;
        bool voice_wanted;
        const char* ident;
    };
    const Case cases[] = {
        {"the scan of any airport wants a voice channel", airport_kind_any, true, "BBB2"},
        {"the bank of any airport takes the nearest", airport_kind_any, false, "AAA1"},
        {"the scan of a towered airport", airport_kind_towered, true, "CCC3"},
        {"the bank of a towered airport", airport_kind_towered, false, "CCC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto choice = choose_nearest_airport(home, c.kind, c.voice_wanted);
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->found.airport->ident, c.ident);
        // The description has to be the same sentence airport_distance_text makes, so both
        // commands word an airport alike.
        EXPECT_EQ(choice->description,
                  airport_distance_text(*choice->found.airport, choice->found.miles, choice->found.bearing));
    }
    EXPECT_EQ(choose_nearest_airport(std::nullopt, airport_kind_any, true).error(), no_home_for_airports);
    // The exact words are pinned because they name a window and its key; a change to either has to
    // be made here too.
    EXPECT_EQ(std::string(no_home_for_airports),
              "The program doesn't know where you are yet. Set Where you are in the planes window (Ctrl+J), then try "
              "again.");

    // The one airport here has only ATIS. It fails the search for a tower and the one for voice,
    // each with its own message, though the table isn't empty.
    testing::FixturePlaceTables weather_only{{{}, {}, {}, "AAA1\tWeather\tX\t1\t1\tATIS=118000\n"}};
    EXPECT_EQ(choose_nearest_airport(home, airport_kind_towered, false).error(), "No airport with a tower was found.");
    EXPECT_EQ(choose_nearest_airport(home, airport_kind_any, true).error(), "No airport was found.");
    EXPECT_TRUE(choose_nearest_airport(home, airport_kind_any, false)) << "a bank takes it all the same";
}

// The same airport gives three presets (AWOS, ASOS, Emergency) but one voice channel, because a
// bank keeps weather and a scan would stop on it.
TEST_F(Airband, TheBankKeepsEveryChannelAsAmPresetsAndTheScanOnlyTheVoiceOnes) {
    const auto presets = airport_bank_presets(airport("AAA1"));
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].name, "Northville AWOS weather");
    EXPECT_EQ(presets[0].frequency, 118'325'000u);
    EXPECT_EQ(presets[2].name, "Emergency");
    EXPECT_EQ(presets[2].frequency, 121'500'000u);
    for (const Preset& p : presets) {
        EXPECT_EQ(p.mode, Mode::Am);
        EXPECT_TRUE(p.band.has_value()) << "the air band holds them";
    }
    const auto voice = airport_voice_channels(airport("AAA1"));
    ASSERT_EQ(voice.size(), 1u);
    EXPECT_EQ(voice[0].name, "Emergency");
}

// ---- The built-in table ----

TEST(AirbandBuiltIn, EveryLineOfTheAirportsTableReads) {
    std::string_view text = place_table_texts().airports;
    ASSERT_FALSE(text.empty());
    // The walk below steps past one newline a turn and so relies on the last line ending in one.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    std::size_t lines = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        ++lines;
        const auto a = parse_airport_line(line);
        ASSERT_TRUE(a) << line;
        // One more than the commas: "TWR=118300,GND=121900" has one comma and two pieces. The
        // parser leaves out unreadable pieces silently, so only this count shows that one was
        // lost. A line with no frequencies would count one piece and fail as well.
        std::size_t pieces = 1;
        for (const char c : line.substr(line.rfind('\t') + 1)) pieces += c == ',';
        EXPECT_EQ(a->frequencies.size(), pieces) << "every frequency reads: " << line;
        rest.remove_prefix(end + 1);
    }
    // Pins the size of the text; the same number for the table below shows that no line was
    // dropped. Adding or removing an airport means changing both.
    EXPECT_EQ(lines, 4'770u);

    const auto& table = airports_table();
    ASSERT_EQ(table.size(), 4'770u);
    std::set<std::string> kinds;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Airport& a = table[i];
        if (i > 0) {
            // Strictly less, so one comparison covers both the order and repeated idents.
            EXPECT_LT(table[i - 1].ident, a.ident) << "sorted and unique";
        }
        EXPECT_TRUE(a.ident.size() >= 3 && a.ident.size() <= 7) << a.ident;
        EXPECT_FALSE(a.frequencies.empty()) << a.ident;
        for (const AirportFrequency& f : a.frequencies) {
            kinds.insert(f.kind);
            EXPECT_TRUE(f.khz >= 118'000 && f.khz <= 135'975) << a.ident;
        }
    }
    // A kind new to the table fails here, which matters because airport_frequency_kind would give
    // it the ASOS words without complaint.
    EXPECT_EQ(kinds, (std::set<std::string>{"A/D", "APP", "ATIS", "CLD", "CTAF", "DEP", "GND", "TWR", "UNIC"}));

    // Pittsburgh's university ZIP code is a few miles from downtown; the international airport is
    // the nearest towered one with channels of every kind it lists.
    const auto home = zip_location("15213");
    ASSERT_TRUE(home);
    const auto choice = choose_nearest_airport(home, airport_kind_towered, true);
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->found.miles < 30.0) << choice->description;
    EXPECT_EQ(airport_name_by_ident("kpit"), "Pittsburgh");
    EXPECT_EQ(airport_channels(*choice->found.airport).back().name, "Emergency");
}

}  // namespace
}  // namespace bw
