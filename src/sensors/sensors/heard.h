#pragma once
// What the Wireless sensors window knows of the sensors it has heard: one merged record per
// sensor, keyed "{kind}|{number}|{channel}", and which of them are listed in what order (the
// user's named sensors first). The window owns the table; nothing here is shared between threads.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "src/sensors/sensors/decoders.h"
#include "src/sensors/sensors/names.h"

namespace bw {

struct HeardSensor {
    SensorReading reading;    // the latest known value of every field
    double last_heard = 0.0;  // seconds on the caller's clock
    std::uint32_t times_heard = 0;
};

using HeardSensors = std::map<std::string, HeardSensor>;  // by sensor key

std::string sensor_key(const SensorReading& reading);

// Merges a reading into its sensor's record (a field the reading lacks keeps the value heard
// before); true when the sensor was not in the table.
bool record_sensor_reading(HeardSensors& heard, const SensorReading& reading, double now);

// The sensors to show: heard more than once, or named; named first, then by times heard, most
// first, then by key.
std::vector<const HeardSensor*> listed_sensors(const HeardSensors& heard, const SensorNames& names);

}  // namespace bw
