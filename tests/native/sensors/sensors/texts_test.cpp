/*
 * Checks the sentences made from sensor readings by comparing whole strings, and the small helpers
 * for ages, directions and numbers behind them. A reading starts with an id, a kind and a channel,
 * and a test sets the optional fields it needs, so a field left unset shows what a text drops.
 * Times are plain seconds handed in, so no clock takes part. Two roundings are in play: spoken
 * numbers send halves away from zero, written decimals send exact halves to the even digit.
 */
#include "src/sensors/sensors/texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace bw {
namespace {

// The defaults serve the texts that take no current time, where neither the last hearing nor the
// count shows.
HeardSensor sensor_of(SensorReading r, double last_heard = 0.0, std::uint32_t times = 2) {
    return HeardSensor{std::move(r), last_heard, times};
}

SensorReading tower() {
    SensorReading r;
    r.id = 4660;
    r.kind = acurite_tower_kind;
    r.channel = "A";
    return r;
}

TEST(SensorTexts, HeardAgo) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The pairs sit on both sides of a change: 59.9 and 60 seconds, 119.9 and 120. Ages round
    // down, so 3,599.9 seconds is still 59 minutes. A negative age, a hearing later than the
    // current time, reads as just now.
    const Case cases[] = {
        {0.0, "just now"},        {59.9, "just now"},          {60.0, "1 minute ago"},   {119.9, "1 minute ago"},
        {120.0, "2 minutes ago"}, {3'599.9, "59 minutes ago"}, {3'600.0, "1 hours ago"}, {7'199.0, "1 hours ago"},
        {7'200.0, "2 hours ago"}, {-30.0, "just now"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(heard_ago_text(sensor_of(tower(), 100.0), 100.0 + c.seconds), c.text) << c.seconds;
}

TEST(SensorTexts, CompassWordsAndNumbers) {
    struct Case {
        double degrees;
        const char* word;
    };
    // A word covers 45 degrees centred on its direction, lower edge included: north runs from
    // 337.5 up to 22.5, which is already northeast. Angles outside the circle wrap, so -10 counts
    // as 350 and 810 as 90.
    const Case cases[] = {{350.0, "north"},     {22.5, "northeast"}, {-10.0, "north"}, {337.5, "north"},
                          {337.4, "northwest"}, {180.0, "south"},    {-90.0, "west"},  {720.0 + 90.0, "east"}};
    for (const auto& c : cases) EXPECT_EQ(sensor_compass_word(c.degrees), c.word) << c.degrees;

    EXPECT_EQ(rounded_whole(72.5), 73);
    EXPECT_EQ(rounded_whole(-72.5), -73);
    EXPECT_EQ(rounded_whole(72.4), 72);
    // Not a number gives 0 and values too large for 64 bits stop at the ends of the range; a plain
    // cast of either would be undefined.
    EXPECT_EQ(rounded_whole(std::nan("")), 0);
    EXPECT_EQ(rounded_whole(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(rounded_whole(-1e300), std::numeric_limits<std::int64_t>::min());
    // An exact half goes to the even neighbour in the written numbers.
    EXPECT_EQ(fixed_decimals(22.5, 0), "22");
    EXPECT_EQ(fixed_decimals(67.5, 0), "68");
    // 72.25 and 0.125 are exact in binary, so these are true ties and end in the even digit.
    EXPECT_EQ(fixed_decimals(72.25, 1), "72.2");
    EXPECT_EQ(fixed_decimals(0.125, 2), "0.12");
    EXPECT_EQ(fixed_decimals(12.34, 2), "12.34");
    EXPECT_EQ(minutes_text(1), "1 minute");
    EXPECT_EQ(minutes_text(3), "3 minutes");
    // A new text comes back only if there is one and it differs from the old.
    EXPECT_EQ(changed_text("a", std::string("b")), "b");
    EXPECT_EQ(changed_text("a", std::string("a")), std::nullopt);
    EXPECT_EQ(changed_text("a", std::nullopt), std::nullopt);
}

TEST(SensorTexts, SpokenRowAndSummary) {
    SensorReading full;
    full.id = 801;
    full.kind = acurite_5in1_kind;
    full.channel = "C";
    full.temperature_f = 72.5;
    full.humidity = 45;
    full.wind_mph = 5.765;
    full.wind_direction = 315.0;
    full.rain_inches = 12.34;
    full.battery_low = true;
    // 0.4 rounds to 0, which is spoken as calm, and the direction is then left out.
    SensorReading calm = tower();
    calm.wind_mph = 0.4;
    calm.wind_direction = 90.0;
    SensorReading no_direction = tower();
    no_direction.wind_mph = 10.5;
    SensorReading ok_battery = tower();
    ok_battery.battery_low = false;
    ok_battery.temperature_f = -0.5;
    struct Case {
        const char* name;
        SensorReading reading;
        const char* spoken;
    };
    const Case cases[] = {
        {"everything", full,
         "73 degrees, 45 percent humidity, wind 6 miles per hour from the northwest, rain counter 12.34 inches, "
         "battery low"},
        {"calm even with a direction", calm, "calm"},
        {"wind without a direction", no_direction, "wind 11 miles per hour"},
        {"a good battery says nothing", ok_battery, "-1 degrees"},
        {"nothing yet", tower(), "no readings yet"},
    };
    for (const auto& c : cases) EXPECT_EQ(sensor_spoken_text(sensor_of(c.reading)), c.spoken) << c.name;

    SensorReading r = tower();
    r.temperature_f = 72.5;
    r.humidity = 45;
    const HeardSensor heard = sensor_of(r, 10.0);
    EXPECT_EQ(sensor_display_name(r, {}), "AcuRite tower sensor 4660, channel A");
    EXPECT_EQ(sensor_summary_line(heard, {}), "AcuRite tower sensor 4660, channel A: 73 degrees, 45 percent humidity");
    // The key joins kind, id and channel with bars; a name found there replaces the whole default
    // name, channel included.
    const SensorNames names{{"AcuRite tower sensor|4660|A", "Garden"}};
    EXPECT_EQ(sensor_display_name(r, names), "Garden");
    // Heard at 10 and asked at 190: 180 seconds, so 3 minutes.
    EXPECT_EQ(sensor_row_text(heard, names, 190.0), "Garden: 73 degrees, 45 percent humidity, 3 minutes ago");
}

TEST(SensorTexts, Details) {
    SensorReading full;
    full.id = 801;
    full.kind = acurite_5in1_kind;
    full.channel = "C";
    full.temperature_f = 72.45;
    full.humidity = 45;
    // Unlike the spoken text, the details write 0 miles per hour and keep the direction. 22.5 is
    // an exact half, so it is written as 22 though its word is northeast.
    full.wind_mph = 0.4;
    full.wind_direction = 22.5;
    full.rain_inches = 12.34;
    full.battery_low = false;
    EXPECT_EQ(sensor_detail_text(sensor_of(full, 0.0, 12), {}, 61.0),
              "AcuRite 5-in-1 weather station 801, channel C\r\n"
              "Kind: AcuRite 5-in-1 weather station\r\n"
              "Its number: 801 (it may change when the batteries are changed)\r\n"
              "Channel: C\r\n"
              "Temperature: 72.5 degrees Fahrenheit\r\n"
              "Humidity: 45 percent\r\n"
              "Wind: 0 miles per hour, from the northeast (22 degrees)\r\n"
              "Rain counter: 12.34 inches since the station started counting\r\n"
              "Battery: OK\r\n"
              "Last heard 1 minute ago, 12 times in all");
    // Unset fields lose their whole line. A battery known to be good has a line in the details,
    // though it is not spoken.
    SensorReading sparse = tower();
    sparse.wind_mph = 7.5;
    sparse.battery_low = true;
    EXPECT_EQ(sensor_detail_text(sensor_of(sparse, 5.0, 1), {{"AcuRite tower sensor|4660|A", "Porch"}}, 5.0),
              "Porch\r\n"
              "Kind: AcuRite tower sensor\r\n"
              "Its number: 4660 (it may change when the batteries are changed)\r\n"
              "Channel: A\r\n"
              "Wind: 8 miles per hour\r\n"
              "Battery: low\r\n"
              "Last heard just now, 1 times in all");
}

}  // namespace
}  // namespace bw
