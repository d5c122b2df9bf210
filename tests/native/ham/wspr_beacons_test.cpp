/*
 * Checks the list of heard WSPR stations and the texts made from it: rows, log lines, speech,
 * status line, details and tray. Turns go in through add_wspr_turn, which changes the WsprBeacons
 * it is given and hands back the news to log and speak. The other calls read what those turns left
 * behind, so the order of turns within a test decides what it expects. Spots and clock times are
 * fixed, so every text can be compared whole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/ham/iss.h"
#include "src/ham/wspr/beacon_list.h"
#include "src/ham/wspr/message.h"
#include "src/ham/wspr/receiver.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

// The defaults give a spot that reads "grid FN42, 5 watts, signal minus 21", so a test names only
// what it cares about.
WsprSpot spot(std::string call, std::string grid = "FN42", std::int32_t power = 37, std::int32_t snr = -21,
              double tone = 1'501.4, double start = 0.3) {
    // WsprSpot takes tone and start before power and snr, unlike this helper's parameters;
    // swapping them here would put the numbers in the wrong fields.
    return WsprSpot{std::move(call), std::move(grid), tone, start, power, snr};
}

// The first text stands in rows and log lines, the second is the date that names the day's log
// file.
const std::pair<std::string, std::string> at_3_05{"3:05 PM", "2026-12-19"};
const std::pair<std::string, std::string> at_3_07{"3:07 PM", "2026-12-19"};

// Boston, about; FN42 lies close by, EM12 and JO01 far away.
const HomeLocation boston{42.36, -71.06};

// Reads from the top of the list down, so the newest row comes first.
std::vector<std::string> calls_of(const WsprBeacons& beacons) {
    std::vector<std::string> calls;
    for (const WsprRow& row : beacons.rows) calls.push_back(row.spot.call);
    return calls;
}

// The last spot of a turn ends up topmost: K1ABC then G4XYZ gives G4XYZ, K1ABC, with the older
// W1OLD below both. Log and speech keep the order in which the spots were handed in.
TEST(WsprBeacons, ATurnGoesOnTopInReverseAndIsLoggedAndSpokenInTheDecodersOrder) {
    WsprBeacons beacons;
    (void)add_wspr_turn(beacons, {spot("W1OLD")}, std::nullopt, false, at_3_05);
    const WsprTurnNews news =
        add_wspr_turn(beacons, {spot("K1ABC"), spot("G4XYZ", "IO91", 23, 3, 1'480.0)}, std::nullopt, true, at_3_07);
    EXPECT_EQ(calls_of(beacons), (std::vector<std::string>{"G4XYZ", "K1ABC", "W1OLD"}));
    // Power arrives in dBm and is shown as watts: 37 dBm is about 5,012 milliwatts, so 5 watts,
    // and 23 dBm is about 199.5, so 200 milliwatts.
    EXPECT_EQ(wspr_row_lines(beacons.rows),
              (std::vector<std::string>{"3:07 PM, G4XYZ, grid IO91, 200 milliwatts, signal plus 3",
                                        "3:07 PM, K1ABC, grid FN42, 5 watts, signal minus 21",
                                        "3:05 PM, W1OLD, grid FN42, 5 watts, signal minus 21"}));
    EXPECT_EQ(news.date, "2026-12-19");
    // Only the log line carries the tone, in whole hertz: 1,501.4 becomes 1501.
    EXPECT_EQ(news.log, (std::vector<std::string>{
                            "3:07 PM: K1ABC, grid FN42, 5 watts, signal minus 21 (1501 Hz above the dial)",
                            "3:07 PM: G4XYZ, grid IO91, 200 milliwatts, signal plus 3 (1480 Hz above the dial)"}));
    EXPECT_EQ(news.spoken,
              "K1ABC, grid FN42, 5 watts, signal minus 21. G4XYZ, grid IO91, 200 milliwatts, signal plus 3");
    EXPECT_TRUE(beacons.turn_reported);
    // The count is that of the latest turn alone: 2, though the list now holds three rows.
    EXPECT_EQ(beacons.turn_count, 2u);

    // Speech off: nothing of the turn is spoken, though it is logged.
    const WsprTurnNews quiet = add_wspr_turn(beacons, {spot("N0CALL")}, std::nullopt, false, at_3_07);
    EXPECT_EQ(quiet.spoken, std::nullopt);
    EXPECT_EQ(quiet.log.size(), 1u);
}

TEST(WsprBeacons, KeepsAtMost500RowsDroppingTheOldest) {
    WsprBeacons beacons;
    // K0 goes in first and so lies at the bottom; it is the row that NEW pushes out, leaving K1
    // last.
    for (int i = 0; i < 500; ++i)
        (void)add_wspr_turn(beacons, {spot("K" + std::to_string(i))}, std::nullopt, false, at_3_05);
    ASSERT_EQ(beacons.rows.size(), 500u);
    (void)add_wspr_turn(beacons, {spot("NEW")}, std::nullopt, false, at_3_07);
    ASSERT_EQ(beacons.rows.size(), 500u);
    EXPECT_EQ(beacons.rows.front().spot.call, "NEW");
    EXPECT_EQ(beacons.rows.back().spot.call, "K1");
    // A turn of 40 on a full list drops the 40 oldest.
    std::vector<WsprSpot> forty;
    // The 40 new rows run from T39 at index 0 to T0 at 39. NEW follows at 40, then K499 down to
    // K41, which makes 40 + 1 + 459 = 500.
    for (int i = 0; i < 40; ++i) forty.push_back(spot("T" + std::to_string(i)));
    (void)add_wspr_turn(beacons, forty, std::nullopt, false, at_3_07);
    ASSERT_EQ(beacons.rows.size(), 500u);
    EXPECT_EQ(beacons.rows.front().spot.call, "T39");
    EXPECT_EQ(beacons.rows[39].spot.call, "T0");
    EXPECT_EQ(beacons.rows[40].spot.call, "NEW");
    EXPECT_EQ(beacons.rows.back().spot.call, "K41");
}

TEST(WsprBeacons, TheStatusLineAfterNoTurnAnEmptyOneOneAndMany) {
    WsprBeacons beacons;
    beacons.status_text = "listening on 20 meters, 14.0956 MHz";
    // Before any turn has been reported the line says how long one takes, which keeps "no turn
    // yet" apart from "nothing in the last turn".
    EXPECT_EQ(wspr_turn_summary_text(beacons), "listening on 20 meters, 14.0956 MHz, a turn takes 2 minutes");
    (void)add_wspr_turn(beacons, {spot("K1ABC")}, std::nullopt, false, at_3_05);
    EXPECT_EQ(wspr_turn_summary_text(beacons), "listening on 20 meters, 14.0956 MHz, 1 beacon in the last turn");
    (void)add_wspr_turn(beacons, {spot("A1A"), spot("B1B"), spot("C1C")}, std::nullopt, false, at_3_05);
    EXPECT_EQ(wspr_turn_summary_text(beacons), "listening on 20 meters, 14.0956 MHz, 3 beacons in the last turn");
    // An empty turn changes the status and leaves the list as it was.
    const auto before = beacons.rows;
    // Speech is on here, yet nothing is spoken, because the turn has no spots.
    const WsprTurnNews news = add_wspr_turn(beacons, {}, std::nullopt, true, at_3_07);
    EXPECT_EQ(beacons.rows, before);
    EXPECT_TRUE(news.log.empty());
    EXPECT_EQ(news.spoken, std::nullopt);
    EXPECT_EQ(wspr_turn_summary_text(beacons), "listening on 20 meters, 14.0956 MHz, nothing in the last turn");
    // Set by hand, so that the wording is tested without any place or distance being worked out.
    beacons.farthest_miles = 1'024.0;
    beacons.farthest_text = "K1ABC at 1,024 miles";
    EXPECT_EQ(wspr_turn_summary_text(beacons),
              "listening on 20 meters, 14.0956 MHz, nothing in the last turn, farthest K1ABC at 1,024 miles");
}

TEST(WsprBeacons, TheFarthestStationIsReplacedOnlyByAStrictlyGreaterDistance) {
    WsprBeacons beacons;
    // Without the user's place: no distance in the rows and no farthest station.
    (void)add_wspr_turn(beacons, {spot("K1ABC", "JO01")}, std::nullopt, false, at_3_05);
    EXPECT_EQ(beacons.farthest_miles, std::nullopt);
    EXPECT_EQ(beacons.rows[0].text, "K1ABC, grid JO01, 5 watts, signal minus 21");
    EXPECT_EQ(wspr_turn_summary_text(beacons).find("farthest"), std::string::npos);

    // A four-character grid stands for the middle of its square: EM12 begins at 32 north, 98 west
    // and is one degree high and two wide, so its middle is 32.5, -97.0.
    const double miles_em12 = great_circle_miles(boston.latitude, boston.longitude, 32.5, -97.0).first;
    const double miles_jo01 = great_circle_miles(boston.latitude, boston.longitude, 51.5, 1.0).first;
    ASSERT_GT(miles_jo01, miles_em12);
    (void)add_wspr_turn(beacons, {spot("W5NEAR", "EM12"), spot("W5SAME", "EM12"), spot("BAD", "ZZ99")}, boston, false,
                        at_3_05);
    // W5SAME lies at exactly the same distance, so the first station heard keeps the record. ZZ99
    // is no valid grid, since its letters go past R, and BAD therefore has no distance to compete
    // with.
    ASSERT_TRUE(beacons.farthest_miles);
    EXPECT_DOUBLE_EQ(*beacons.farthest_miles, miles_em12);
    EXPECT_EQ(beacons.farthest_text, "W5NEAR at " + grouped_number_text(std::llround(miles_em12)) + " miles");
    // A nearer one changes nothing; a farther one takes its place.
    (void)add_wspr_turn(beacons, {spot("W1HOME", "FN42")}, boston, false, at_3_07);
    EXPECT_EQ(beacons.farthest_text.substr(0, 6), "W5NEAR");
    (void)add_wspr_turn(beacons, {spot("G4FAR", "JO01")}, boston, false, at_3_07);
    EXPECT_EQ(beacons.farthest_text, "G4FAR at " + grouped_number_text(std::llround(miles_jo01)) + " miles");
    // Row 0 is G4FAR, added with the home place known, so its text carries the distance that the
    // first row of this test lacked.
    EXPECT_NE(beacons.rows[0].text.find(" miles "), std::string::npos);
}

TEST(WsprBeacons, DetailsWithAndWithoutTheUsersPlace) {
    WsprBeacons beacons;
    (void)add_wspr_turn(beacons, {spot("K1ABC", "FN42", 37, -21, 1'501.44, -0.25)}, std::nullopt, false, at_3_05);
    // Tone and start are shown to one decimal: 1,501.44 as 1501.4, and -0.25, an exact tie in
    // binary, as -0.2.
    EXPECT_EQ(wspr_details_lines(beacons.rows[0], false),
              (std::vector<std::string>{
                  "Heard at 3:05 PM",
                  "In words: K1ABC, grid FN42, 5 watts, signal minus 21",
                  "Sent: K1ABC FN42 37",
                  "Power: 37 dBm, 5 watts",
                  "Grid square FN42: about 42.5, -71.0",
                  "Set where you are in the planes window to hear miles.",
                  "Signal: -21 dB (in 2,500 Hz, the way WSPR reports it)",
                  "Tone: 1501.4 Hz above the dial; started -0.2 seconds after the even minute's second 1",
              }));
    // The flag only takes away the reminder to set a place, so 8 lines become 7 and the signal
    // line moves up to index 5.
    const std::vector<std::string> with_home = wspr_details_lines(beacons.rows[0], true);
    ASSERT_EQ(with_home.size(), 7u);
    EXPECT_EQ(with_home[5], "Signal: -21 dB (in 2,500 Hz, the way WSPR reports it)");
    // A grid that places nowhere has no grid line.
    WsprRow odd = beacons.rows[0];
    // S lies past R, the last letter of a grid's first pair. Both the grid line and the reminder
    // go, even with the flag false, which leaves 8 - 2 = 6.
    odd.spot.grid = "SS99";
    EXPECT_EQ(wspr_details_lines(odd, false).size(), 6u);
}

TEST(WsprBeacons, TheTrayCountsEachCallOnceAndNamesTheBand) {
    WsprBeacons beacons;
    (void)add_wspr_turn(beacons, {spot("K1ABC"), spot("G4XYZ"), spot("")}, std::nullopt, false, at_3_05);
    (void)add_wspr_turn(beacons, {spot("K1ABC"), spot("k1abc")}, std::nullopt, false, at_3_07);
    // The two turns leave five rows but a count of three; the K1ABC heard in both turns counts
    // once.
    EXPECT_EQ(wspr_station_count(beacons.rows), 3u);
    EXPECT_EQ(wspr_station_count({}), 0u);
    EXPECT_EQ(wspr_tray_band_text(14'095'600), "20 meters");
    // A dial that is not exactly in the band plan has no band name, so its frequency stands in,
    // without trailing zeros.
    EXPECT_EQ(wspr_tray_band_text(14'095'000), "14.095 MHz");
}

TEST(WsprBeacons, OneLogFilePerDayInTheFolder) {
    const auto folder = testkit::test_folder_path("wspr_log") / "WSPR";
    // Removing the parent means that the WSPR folder does not exist either, so the writer has to
    // create the whole path.
    std::filesystem::remove_all(folder.parent_path());
    WsprBeacons beacons;
    write_wspr_log(folder, add_wspr_turn(beacons, {spot("K1ABC"), spot("G4XYZ")}, std::nullopt, false, at_3_05));
    // Binary mode keeps a text-mode read on Windows from turning the expected \r\n into \n.
    std::ifstream in(folder / "2026-12-19.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // Each entry is followed by an empty line, and entries stand in the log's order, not in the
    // reversed order of the rows.
    EXPECT_EQ(s.str(),
              "3:05 PM: K1ABC, grid FN42, 5 watts, signal minus 21 (1501 Hz above the dial)\r\n\r\n"
              "3:05 PM: G4XYZ, grid FN42, 5 watts, signal minus 21 (1501 Hz above the dial)\r\n\r\n");
    std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace bw
