/*
 * Folds each reading into a per-sensor record and picks which records to show. Both steps meet at
 * the key: it indexes the table and looks up the user's name, so a sensor whose id changes starts
 * a new, unnamed record.
 */
#include "src/sensors/sensors/heard.h"

#include <algorithm>

namespace bw {

std::string sensor_key(const SensorReading& reading) {
    return reading.kind + "|" + std::to_string(reading.id) + "|" + reading.channel;
}

bool record_sensor_reading(HeardSensors& heard, const SensorReading& reading, double now) {
    const auto [entry, added] = heard.try_emplace(sensor_key(reading));
    HeardSensor& h = entry->second;
    SensorReading& merged = h.reading;
    merged.kind = reading.kind;
    merged.id = reading.id;
    merged.channel = reading.channel;
    // A 5-in-1 station sends rain and temperature in different messages, so copying only the
    // fields present lets one record hold both.
    if (reading.temperature_f) merged.temperature_f = reading.temperature_f;
    if (reading.humidity) merged.humidity = reading.humidity;
    // Tests presence, not value: a reported false still clears an earlier true.
    if (reading.battery_low) merged.battery_low = reading.battery_low;
    if (reading.wind_mph) merged.wind_mph = reading.wind_mph;
    if (reading.wind_direction) merged.wind_direction = reading.wind_direction;
    if (reading.rain_inches) merged.rain_inches = reading.rain_inches;
    h.last_heard = now;
    ++h.times_heard;
    return added;
}

std::vector<const HeardSensor*> listed_sensors(const HeardSensors& heard, const SensorNames& names) {
    struct Entry {
        bool named;
        // Points into the map's nodes, which stay put when other sensors are added.
        const std::string* key;
        const HeardSensor* sensor;
    };
    std::vector<Entry> entries;
    for (const auto& [key, sensor] : heard) {
        const bool named = sensor_name(names, key).has_value();
        if (sensor.times_heard > 1 || named) entries.push_back({named, &key, &sensor});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.named != b.named) return a.named;
        if (a.sensor->times_heard != b.sensor->times_heard) return a.sensor->times_heard > b.sensor->times_heard;
        // Keys are unique, so ties always resolve; they compare as text, putting id 10 before 9.
        return *a.key < *b.key;
    });
    std::vector<const HeardSensor*> listed;
    listed.reserve(entries.size());
    for (const Entry& e : entries) listed.push_back(e.sensor);
    return listed;
}

}  // namespace bw
