/*
 * Checks the list of heard APRS stations and the texts made from it. Reports built in memory go
 * into add_aprs_reports, which changes the AprsList it is given and returns what to speak, log and
 * select; other functions turn the list or a single station into lines of text. Each test that
 * needs a list makes its own, but inside a test the order of calls matters, since counts, first
 * times and row order carry over. The log test writes real files in a test folder and removes them
 * again.
 */
#include "src/ham/aprs_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testkit/temp_folder.h"

namespace bw {
namespace {

// The information needs at least one character, since substr(1) throws on an empty string.
AprsReport report(std::string source, std::string information = ">on the air") {
    AprsReport r;
    r.source = std::move(source);
    r.destination = "APRS";
    // Taken before the move below, which leaves information without a dependable value. The first
    // character is dropped whatever it is, so tests of other packet types reset the status.
    r.status = information.substr(1);
    r.information = std::move(information);
    return r;
}

AprsAddOptions at(const char* time, bool speak = true, bool log = true) {
    return AprsAddOptions{std::nullopt, speak, log, {time, "2026-12-19"}};
}

std::vector<std::string> keys(const AprsList& list) {
    std::vector<std::string> out;
    for (const auto& s : list.stations) out.push_back(s.key);
    return out;
}

TEST(AprsList, AStationHeardAgainMovesUpKeepingItsFirstTimeAndNewOnesAreSpokenTogether) {
    AprsList list;
    // The reports go in one after another, each to the top, so the last of a batch ends up first
    // in the list while the spoken text keeps the order of arrival.
    const AprsAdded first = add_aprs_reports(list, {report("K1ABC"), report("N0CALL-9")}, std::nullopt, at("3:05 PM"));
    EXPECT_EQ(keys(list), (std::vector<std::string>{"N0CALL-9", "K1ABC"}));
    EXPECT_EQ(first.spoken, "K1ABC, status: on the air. N0CALL-9, status: on the air");
    EXPECT_EQ(first.selected, 0u);  // the first report ever selects the first row
    ASSERT_EQ(first.log.size(), 2u);
    EXPECT_EQ(first.log[0], (AprsLogLine{"2026-12-19", "3:05 PM: K1ABC, status: on the air\r\nSent: >on the air"}));

    // K1ABC again, with the user on N0CALL-9: K1ABC to the top, the selection follows N0CALL-9.
    const AprsAdded again = add_aprs_reports(list, {report("K1ABC", ">back")}, std::string("N0CALL-9"), at("3:07 PM"));
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K1ABC", "N0CALL-9"}));
    // A key already in the list is not announced, even when its status has changed.
    EXPECT_EQ(again.spoken, std::nullopt);
    EXPECT_EQ(again.selected, 1u);
    ASSERT_EQ(again.log.size(), 1u);  // repeats are logged too
    // The reference is used only before the next add, which puts another station at the top.
    const AprsStation& k = list.stations[0];
    EXPECT_EQ(k.times_heard, 2u);
    EXPECT_EQ(k.first_heard, "3:05 PM");
    EXPECT_EQ(k.last_heard, "3:07 PM");
    EXPECT_EQ(k.report.information, ">back");
    EXPECT_EQ(list.packets, 3u);
    // Rows show the time last heard: K1ABC has 3:07 although it was first heard at 3:05.
    EXPECT_EQ(aprs_row_text(list.stations, std::nullopt),
              (std::vector<std::string>{"3:07 PM, K1ABC, status: back", "3:05 PM, N0CALL-9, status: on the air"}));

    // A selected key that left the list: the first row.
    EXPECT_EQ(add_aprs_reports(list, {report("W1AW")}, std::string("GONE"), at("3:08 PM")).selected, 0u);
    // Speaking and the log off.
    const AprsAdded quiet = add_aprs_reports(list, {report("W2XYZ")}, std::nullopt, at("3:09 PM", false, false));
    EXPECT_EQ(quiet.spoken, std::nullopt);
    EXPECT_TRUE(quiet.log.empty());
}

TEST(AprsList, ObjectsAreKeyedByNameAndSender) {
    AprsReport object = report("K1ABC", ";LEADER   *092345z4903.50N/07201.75W>");
    object.object_name = "LEADER";
    EXPECT_EQ(aprs_station_key(object), "LEADER (from K1ABC)");
    AprsList list;
    AprsReport other = object;
    other.source = "W1AW";
    // K1ABC sends both an object and a report of its own; the different keys keep them in two
    // rows.
    add_aprs_reports(list, {object, other, report("K1ABC")}, std::nullopt, at("1:00 AM"));
    EXPECT_EQ(keys(list), (std::vector<std::string>{"K1ABC", "LEADER (from W1AW)", "LEADER (from K1ABC)"}));
}

TEST(AprsList, The501stKeyPushesOutTheOldestWhichIsNewWhenHeardAgain) {
    AprsList list;
    std::vector<AprsReport> many;
    // S0 to S500 are 501 keys, one more than the list holds, so S0, the first to arrive, drops
    // out.
    for (int i = 0; i < 501; ++i) many.push_back(report("S" + std::to_string(i)));
    add_aprs_reports(list, many, std::nullopt, at("2:00 PM", false));
    ASSERT_EQ(list.stations.size(), 500u);
    EXPECT_EQ(list.stations.front().key, "S500");
    EXPECT_EQ(list.stations.back().key, "S1");
    // The packet count takes in all 501 reports and does not fall when a station is dropped.
    EXPECT_EQ(aprs_summary_text(list), "500 stations, 501 packets, starting");
    const AprsAdded back = add_aprs_reports(list, {report("S0")}, std::nullopt, at("2:01 PM"));
    // Nothing is remembered of a dropped station: S0 is spoken as new and its count starts at 1
    // again.
    EXPECT_EQ(back.spoken, "S0, status: on the air");
    EXPECT_EQ(list.stations.front().times_heard, 1u);
    EXPECT_EQ(aprs_summary_text(list), "500 stations, 502 packets, starting");
}

TEST(AprsList, StatusTexts) {
    AprsList list;
    EXPECT_EQ(aprs_summary_text(list), "No stations heard yet, starting");
    // The status is free text that the summary puts after its counts; until it is set, the summary
    // says "starting".
    list.status = aprs_listening_text(144'390'000);
    add_aprs_reports(list, {report("K1ABC")}, std::nullopt, at("1:00 AM"));
    EXPECT_EQ(aprs_summary_text(list), "1 station, 1 packet, listening on 144.39 MHz");
    // The same key raises only the packet count, so each noun takes its plural from its own
    // number.
    add_aprs_reports(list, {report("K1ABC")}, std::nullopt, at("1:00 AM"));
    EXPECT_EQ(aprs_summary_text(list), "1 station, 2 packets, listening on 144.39 MHz");
    EXPECT_EQ(aprs_listening_text(437'825'000), "listening on 437.825 MHz, the space station's relay");
    const std::string head = "listening on 437.825 MHz, the space station's relay, following its Doppler shift ";
    EXPECT_EQ(aprs_doppler_text(437'825'000, -1'200), head + "(-1.2 kHz)");
    // The shift is given in Hz and shown in kHz with one decimal and a sign, which is a plus for
    // zero.
    EXPECT_EQ(aprs_doppler_text(437'825'000, 0), head + "(+0.0 kHz)");
    EXPECT_EQ(aprs_doppler_text(437'825'000, 2'500), head + "(+2.5 kHz)");
}

TEST(AprsList, DetailsLines) {
    AprsReport car = report("N0CALL-9", "!4903.50N/07201.75W>088/036 on the road");
    car.status.reset();
    car.position = std::pair{49.0583, -72.0292};
    // 41.4 is shown as 41 mph, and a course of 88 degrees is named after the nearest direction,
    // east at 90.
    car.speed = 41.4;
    car.course = 88;
    car.altitude = 12'345;
    car.comment = "on the road";
    car.path = {"RELAY", "WIDE1"};
    car.symbol_table = U'/';
    car.symbol_code = U'>';
    AprsStation once{car, "N0CALL-9", "3:05 PM", "3:05 PM", 1};
    EXPECT_EQ(aprs_details_lines(once, std::nullopt),
              (std::vector<std::string>{
                  "Heard at 3:05 PM", "Call sign: N0CALL-9", "Kind: car",
                  "Where: 49.0583, -72.0292 (set where you are in the planes window to hear miles)",
                  "Moving: heading east at 41 mph", "Height: 12,345 feet", "Comment: on the road",
                  "Relayed by RELAY, then WIDE1", "", "Sent: !4903.50N/07201.75W>088/036 on the road"}));
    // The home is the position itself, so the distance is 0, and the coordinates move into
    // brackets.
    const auto with_home = aprs_details_lines(once, HomeLocation{49.0583, -72.0292});
    EXPECT_EQ(with_home[3], "Where: less than a mile away (49.0583, -72.0292)");

    AprsReport wx = report("WX1", "_weather");
    wx.status.reset();
    wx.speed = 0.5;  // under 1 mph: not moving
    AprsWeather w;
    w.temperature = {true, 77};
    w.wind_direction = {true, 220};
    w.wind_speed = {true, 4};
    // A gust of 0 gives no line at all, unlike a wind speed of 0, which reads as calm further
    // down.
    w.gust = {true, 0};
    w.humidity = {true, 50};
    // Pressure counts tenths of a millibar, so 10,132 is 1013.2; rain counts hundredths of an
    // inch, so 125 is 1.25.
    w.pressure = {true, 10'132};
    w.rain_hour = {true, 5};
    w.rain_midnight = {true, 125};
    wx.weather = w;
    // The message decides the kind, although the report holds weather too.
    wx.message = std::pair{std::string("K1ABC"), std::string("hello")};
    // The last time stands before the first one here, the reverse of how the values would be read
    // aloud in order of time.
    AprsStation thrice{wx, "WX1", "4:00 PM", "3:00 PM", 3};
    EXPECT_EQ(aprs_details_lines(thrice, std::nullopt),
              (std::vector<std::string>{
                  "Last heard at 4:00 PM, first at 3:00 PM, 3 times", "Call sign: WX1", "Kind: message",
                  "Temperature: 77 degrees", "Wind: from the southwest (220 degrees) at 4 mph", "Humidity: 50 percent",
                  "Pressure: 1013.2 millibars (29.92 inches)", "Rain in the last hour: 0.05 inches",
                  "Rain since midnight: 1.25 inches", "Message to K1ABC: hello",
                  "Heard directly (or relayed without a name)", "", "Sent: _weather"}));

    AprsReport object = report("K1ABC", ">x");
    object.object_name = "LEADER";
    object.speed = 12.0;  // without a course
    object.weather = AprsWeather{};
    object.weather->wind_speed = {true, 0};
    object.weather->gust = {true, 9};
    const auto lines =
        aprs_details_lines(AprsStation{object, "LEADER (from K1ABC)", "1:00 AM", "1:00 AM", 1}, std::nullopt);
    // The object's name takes the place of the kind in the third line.
    EXPECT_EQ(lines[2], "Object on the map: LEADER");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Moving: 12 mph"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Wind: calm"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Gusts: 9 mph"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Status: x"), lines.end());
}

TEST(AprsList, TheLogGoesToOneFilePerDay) {
    const auto folder = testkit::test_folder_path("aprs_log") / "APRS";
    // Removes what an earlier run left, as old lines would spoil the comparison. The folder is
    // then gone, so write_aprs_log has to create it.
    std::filesystem::remove_all(folder.parent_path());
    write_aprs_log(folder, {{"December 19, 2026", "1:00 AM: A\r\nSent: a"},
                            {"December 19, 2026", "1:01 AM: B\r\nSent: b"},
                            {"December 20, 2026", "0:01 AM: C\r\nSent: c"}});
    const auto read = [&](const char* name) {
        // Opened as binary so that Windows does not turn the \r\n being checked into \n.
        std::ifstream in(folder / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // Each entry ends with a line break and an empty line, the last one too, so entries added
    // later stay apart.
    EXPECT_EQ(read("December 19, 2026.txt"), "1:00 AM: A\r\nSent: a\r\n\r\n1:01 AM: B\r\nSent: b\r\n\r\n");
    EXPECT_EQ(read("December 20, 2026.txt"), "0:01 AM: C\r\nSent: c\r\n\r\n");
    // The streams were closed when read returned; Windows would refuse to delete a file still
    // open.
    std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace bw
