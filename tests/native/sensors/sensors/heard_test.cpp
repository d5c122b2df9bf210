/*
 * Checks the record of sensors heard so far: how readings are keyed, merged and listed. Each test
 * records readings into a fresh collection, then looks at an entry by key or at the list built
 * from the collection and the user's names. A sensor without a name is listed only from its second
 * hearing, so the order and number of recordings matter in each test.
 */
#include "src/sensors/sensors/heard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw {
namespace {

SensorReading tower(std::uint32_t id, std::string channel = "A") {
    SensorReading r;
    r.id = id;
    r.kind = acurite_tower_kind;
    r.channel = std::move(channel);
    return r;
}

// The listed pointers are followed here, so the collection they came from must still exist and be
// unchanged.
std::vector<std::string> keys_of(const std::vector<const HeardSensor*>& listed) {
    std::vector<std::string> keys;
    for (const HeardSensor* s : listed) keys.push_back(sensor_key(s->reading));
    return keys;
}

TEST(HeardSensors, KeysAndTheFirstAndSecondHearing) {
    EXPECT_EQ(sensor_key(tower(4660)), "AcuRite tower sensor|4660|A");
    HeardSensors heard;
    SensorReading r = tower(4660);
    r.temperature_f = 72.5;
    // True means that the sensor is new to the collection; the second hearing below returns false
    // and only updates the entry.
    EXPECT_TRUE(record_sensor_reading(heard, r, 10.0));
    EXPECT_TRUE(listed_sensors(heard, {}).empty());
    EXPECT_FALSE(record_sensor_reading(heard, r, 40.0));
    const auto listed = listed_sensors(heard, {});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->times_heard, 2u);
    EXPECT_EQ(listed[0]->last_heard, 40.0);
    // Named, a sensor heard once is listed.
    EXPECT_TRUE(record_sensor_reading(heard, tower(5), 41.0));
    EXPECT_EQ(listed_sensors(heard, {{sensor_key(tower(5)), "Shed"}}).size(), 2u);
}

TEST(HeardSensors, AReadingKeepsWhatItDoesNotCarry) {
    HeardSensors heard;
    SensorReading rain;
    rain.id = 801;
    rain.kind = acurite_5in1_kind;
    rain.channel = "C";
    rain.battery_low = true;
    rain.wind_mph = 5.0;
    rain.wind_direction = 315.0;
    rain.rain_inches = 12.34;
    // Stands for the station's other message: same id, kind and channel, so the same key, but
    // without battery, direction or rain. Wind is in both, so the later 7.0 must win over 5.0
    // while the missing fields keep their earlier values.
    SensorReading warm = rain;
    warm.battery_low.reset();
    warm.wind_direction.reset();
    warm.rain_inches.reset();
    warm.wind_mph = 7.0;
    warm.temperature_f = 72.5;
    warm.humidity = 40;
    record_sensor_reading(heard, rain, 1.0);
    record_sensor_reading(heard, warm, 2.0);
    const SensorReading& merged = heard.at(sensor_key(rain)).reading;
    EXPECT_EQ(merged.wind_mph, 7.0);
    EXPECT_EQ(merged.wind_direction, 315.0);
    EXPECT_EQ(merged.rain_inches, 12.34);
    EXPECT_EQ(merged.temperature_f, 72.5);
    EXPECT_EQ(merged.humidity, 40u);
    EXPECT_EQ(merged.battery_low, true);
    // A later message without humidity leaves it; a battery report replaces the last one.
    SensorReading again = rain;
    again.battery_low = false;
    record_sensor_reading(heard, again, 3.0);
    EXPECT_EQ(heard.at(sensor_key(rain)).reading.humidity, 40u);
    EXPECT_EQ(heard.at(sensor_key(rain)).reading.battery_low, false);
    EXPECT_EQ(heard.at(sensor_key(rain)).times_heard, 3u);
}

TEST(HeardSensors, NamedFirstThenMostHeardThenByKey) {
    HeardSensors heard;
    // The loop count doubles as the time heard, so sensors differ in how often and how late they
    // were heard.
    auto hear = [&](const SensorReading& r, int times) {
        for (int k = 0; k < times; ++k) record_sensor_reading(heard, r, k);
    };
    SensorReading station;
    station.id = 9;
    station.kind = acurite_5in1_kind;
    station.channel = "A";
    hear(tower(1), 50);  // unnamed, heard most
    hear(tower(2), 3);   // named
    hear(tower(3), 1);   // named, heard once
    hear(tower(4), 1);   // heard once: not listed
    hear(tower(6), 7);   // unnamed, as often as the station
    hear(station, 7);    // "5-in-1" sorts before "tower": 5 before t
    // The names are given with sensor 3 first, but sensor 2 must lead the list, because it was
    // heard three times against once. Among the unnamed, 50 hearings come first, and the two with
    // 7 fall back to comparing keys as text.
    const SensorNames names{{sensor_key(tower(3)), "Shed"}, {sensor_key(tower(2)), "Garden"}};
    EXPECT_EQ(
        keys_of(listed_sensors(heard, names)),
        (std::vector<std::string>{"AcuRite tower sensor|2|A", "AcuRite tower sensor|3|A", "AcuRite tower sensor|1|A",
                                  "AcuRite 5-in-1 weather station|9|A", "AcuRite tower sensor|6|A"}));
}

}  // namespace
}  // namespace bw
