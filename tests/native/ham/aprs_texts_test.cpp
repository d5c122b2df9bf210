/*
 * Checks the English texts made from APRS reports, along with the time text and the relay
 * frequency choices. The helpers station() and weather() build small reports, the tests set
 * further fields on them, and tables pair each report with the exact text expected. Much of what
 * is tested is precedence: which field names the kind of report, and which details are dropped
 * when a stronger one is present.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "src/ham/aprs.h"

namespace bw {
namespace {

// Each reading is a pair of a presence flag and a value. An argument of nullopt leaves the
// default-made field alone, so a missing reading stays distinct from a reading of 0.
AprsWeather weather(std::optional<int> temperature, std::optional<int> direction, std::optional<int> speed) {
    AprsWeather w;
    if (temperature) w.temperature = {true, *temperature};
    if (direction) w.wind_direction = {true, *direction};
    if (speed) w.wind_speed = {true, *speed};
    return w;
}

AprsReport station(char32_t table, char32_t code) {
    AprsReport r;
    r.source = "N0CALL";
    r.symbol_table = table;
    r.symbol_code = code;
    return r;
}

TEST(AprsTexts, ReportTexts) {
    // On a sphere a degree of longitude shrinks with the cosine of the latitude: at 40 degrees it
    // is 69.09 x 0.766, about 52.9 miles, so 3 miles come to about 0.057 degrees.
    const HomeLocation home{40.0, -75.0};
    // 3 miles east of home, near enough.
    const std::pair<double, double> east{40.0, -75.0 + 3.0 / (69.09 * std::cos(40.0 * 3.14159265 / 180.0))};

    // The car symbol and the position are set on purpose: the expected text shows neither, because
    // a message is told by its addressee and words alone.
    AprsReport message = station(U'/', U'>');
    message.message = std::pair{std::string("BLN1"), std::string("Hello")};
    message.position = east;

    AprsReport object = station(U'/', U'-');
    object.object_name = "HAMFEST";
    object.position = east;

    AprsReport car = station(U'/', U'>');
    car.position = east;
    car.course = 90;
    // The fraction shows the rounding: 30.4 is read out as 30 mph.
    car.speed = 30.4;
    AprsReport slow = car;
    // Below 1 mph the car counts as standing, so the whole heading part goes although a course is
    // still set.
    slow.speed = 0.9;
    AprsReport no_course = car;
    // A speed without a course drops the heading part too; both are needed for it.
    no_course.course.reset();
    AprsReport north = car;
    // Course 360 has to read as north, just as 0 would, and not run past the end of the compass
    // words.
    north.course = 360;

    AprsReport wx = station(U'/', U'_');
    wx.weather = weather(77, 220, 4);
    // Speed and course are filled in to show that a report with weather says nothing of movement.
    wx.speed = 10;
    wx.course = 90;
    AprsReport calm = wx;
    calm.weather = weather(77, 220, 0);
    AprsReport empty_wx = wx;
    // Weather that is present but holds just humidity still makes the report a weather station;
    // humidity has no words of its own here, so nothing follows the kind.
    empty_wx.weather = AprsWeather{};
    empty_wx.weather->humidity = {true, 50};

    AprsReport balloon = station(U'/', U'O');
    // The same code means a balloon on the '/' table and has no word of its own on the '\\' table.
    // There a status, if any, takes the place of the plain word "station".
    AprsReport other_o = station(U'\\', U'O');
    AprsReport other_status = other_o;
    other_status.status = "Up high";
    AprsReport blank_status = station(U'/', U'-');
    // A status that is present but empty counts as none, so the kind word comes out and not
    // "status: " with nothing after it.
    blank_status.status = "";

    struct Case {
        const char* name;
        // The table refers to the reports above and does not copy them, so they have to outlive
        // it.
        const AprsReport& report;
        std::optional<HomeLocation> home;
        const char* text;
    };
    const Case cases[] = {
        {"message", message, home, "N0CALL, message to BLN1: Hello"},
        {"object", object, home, "HAMFEST (from N0CALL), object on the map, 3 miles east"},
        {"object, no home", object, std::nullopt, "HAMFEST (from N0CALL), object on the map"},
        {"car", car, home, "N0CALL, car, 3 miles east, heading east at 30 mph"},
        {"car, no home", car, std::nullopt, "N0CALL, car, heading east at 30 mph"},
        {"slow", slow, home, "N0CALL, car, 3 miles east"},
        {"no course", no_course, home, "N0CALL, car, 3 miles east"},
        {"course 360", north, std::nullopt, "N0CALL, car, heading north at 30 mph"},
        {"weather", wx, std::nullopt, "N0CALL, weather station, 77 degrees, wind from the southwest at 4 mph"},
        {"calm", calm, std::nullopt, "N0CALL, weather station, 77 degrees, wind calm"},
        {"weather with nothing shown", empty_wx, std::nullopt, "N0CALL, weather station"},
        {"balloon", balloon, std::nullopt, "N0CALL, balloon"},
        {"O on the other table", other_o, std::nullopt, "N0CALL, station"},
        {"O on the other table with a status", other_status, std::nullopt, "N0CALL, status: Up high"},
        {"empty status", blank_status, std::nullopt, "N0CALL, home station"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aprs_report_text(c.report, c.home), c.text);
    }
}

TEST(AprsTexts, KindWords) {
    struct Case {
        char32_t table, code;
        const char* word;
    };
    // Several codes appear with both tables, because some words hold for both and others for one
    // only: '>' is a car on either, while 'a' is an ambulance only on '/'. Unknown pairs, even two
    // zeros, fall back to "station".
    const Case cases[] = {
        {U'/', U'!', "police"},
        {U'\\', U'!', "station"},
        {U'\\', U'#', "relay station"},
        {U'/', U'&', "internet gateway"},
        {U'/', U'\'', "aircraft"},
        {U'\\', U'^', "aircraft"},
        {U'/', U'-', "home station"},
        {U'/', U'y', "home station"},
        {U'/', U'<', "motorcycle"},
        {U'/', U'=', "train"},
        {U'\\', U'=', "station"},
        {U'\\', U'>', "car"},
        {U'/', U'R', "RV"},
        {U'/', U'U', "bus"},
        {U'/', U'X', "helicopter"},
        {U'\\', U'X', "station"},
        {U'/', U'Y', "boat"},
        {U'/', U's', "boat"},
        {U'/', U'[', "person on foot"},
        {U'\\', U'_', "weather station"},
        {U'/', U'a', "ambulance"},
        {U'\\', U'a', "station"},
        {U'/', U'b', "bicycle"},
        {U'/', U'f', "fire truck"},
        {U'\\', U'f', "station"},
        {U'/', U'j', "jeep"},
        {U'/', U'k', "truck"},
        {U'/', U'u', "truck"},
        {U'/', U'n', "node"},
        {U'\\', U'n', "station"},
        {U'/', U'r', "repeater"},
        {U'/', U'v', "van"},
        {U'/', U'z', "station"},
        {0, 0, "station"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(aprs_kind_word(station(c.table, c.code)), c.word);
    }
    // One report gains a stronger field at each step, which fixes the order: message over weather,
    // weather over object, object over symbol. The earlier fields stay set throughout.
    AprsReport r = station(U'/', U'>');
    r.object_name = "X";
    EXPECT_EQ(aprs_kind_word(r), "object on the map");
    r.weather = AprsWeather{};
    EXPECT_EQ(aprs_kind_word(r), "weather station");
    r.message = std::pair{std::string("A"), std::string("B")};
    EXPECT_EQ(aprs_kind_word(r), "message");
}

TEST(AprsTexts, WeatherTexts) {
    EXPECT_EQ(aprs_weather_text(weather(77, 220, 4)), "77 degrees, wind from the southwest at 4 mph");
    EXPECT_EQ(aprs_weather_text(weather(-5, std::nullopt, 12)), "-5 degrees, wind 12 mph");
    // At speed 0 the direction is left out, and a direction without a speed gives no text at all,
    // as the last line shows.
    EXPECT_EQ(aprs_weather_text(weather(std::nullopt, 0, 0)), "wind calm");
    EXPECT_EQ(aprs_weather_text(weather(std::nullopt, 360, 9)), "wind from the north at 9 mph");
    EXPECT_EQ(aprs_weather_text(weather(std::nullopt, 220, std::nullopt)), "");
}

TEST(AprsTexts, RelayChoiceAndDateAndTime) {
    // The frequency goes in as hertz and comes out as megahertz. The ampersand is part of the
    // expected text.
    EXPECT_EQ(aprs_relay_choice_text(145'825'000), "Listen to the space station's relay (145.825 MHz) &instead");
    LocalTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 18;
    t.hour = 1;
    t.minute = 5;
    // The hour has no leading zero, the minute has two digits, and 13 becomes 1 PM.
    EXPECT_EQ(time_and_date_text(t), "December 18, 2026, 1:05 AM");
    t.hour = 13;
    t.minute = 0;
    t.month = 6;
    t.day = 3;
    EXPECT_EQ(time_and_date_text(t), "June 3, 2026, 1:00 PM");
}

TEST(AprsTexts, RelayFrequencyChoices) {
    // The texts come in the order of the table, so an index into the choices is also an index into
    // aprs_relay_frequencies.
    EXPECT_EQ(collect_frequency_choices(aprs_relay_frequencies),
              (std::vector<std::string>{"437.825 MHz (where ARISS says it's on now)",
                                        "145.825 MHz (where it was for years)"}));
    EXPECT_EQ(aprs_relay_frequencies[0].frequency, 437'825'000u);
    EXPECT_EQ(aprs_relay_frequencies[1].frequency, 145'825'000u);
    EXPECT_TRUE(collect_frequency_choices({}).empty());
}

}  // namespace
}  // namespace bw
