#pragma once
// The outdoor sensors heard on 433.92 MHz, read from the slicer's packets: the AcuRite tower
// sensor and 5-in-1 weather station and the La Crosse sensor send pulse-width coded bits (a short
// pulse 0, a long one 1, long sync pulses between repeats); the Ambient Weather sensor sends a
// level-coded stream read in 500 microsecond steps, each bit a high and a low half. Each message
// must pass its checksum and parity or its digest (and the Ambient Weather one its halves) and
// lie in plausible ranges before it gives a reading.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/sensors/sensors/slicer.h"

namespace bw {

inline constexpr std::string_view acurite_tower_kind = "AcuRite tower sensor";
inline constexpr std::string_view acurite_5in1_kind = "AcuRite 5-in-1 weather station";
inline constexpr std::string_view lacrosse_kind = "La Crosse sensor";
inline constexpr std::string_view ambient_weather_kind = "Ambient Weather sensor";

struct SensorReading {
    std::uint32_t id = 0;  // may change when the sensor's batteries are changed
    std::string kind;      // one of the four kind names above
    std::string channel;   // "A", "B", "C" for AcuRite; a number for the others
    std::optional<double> temperature_f;
    std::optional<std::uint32_t> humidity;  // percent
    std::optional<bool> battery_low;
    std::optional<double> wind_mph;
    std::optional<double> wind_direction;  // degrees, a multiple of 22.5
    std::optional<double> rain_inches;     // the station's counter since it started counting
    bool operator==(const SensorReading&) const = default;
};

using SensorBits = std::vector<std::uint8_t>;  // one bit (0 or 1) a byte

// The readings of one packet in the order found, no two equal; empty when nothing decodes.
std::vector<SensorReading> decode_sensor_packet(const SensorPacket& packet);
// Every packet's readings, joined in order (equal readings of different packets all kept).
std::vector<SensorReading> collect_sensor_readings(std::span<const SensorPacket> packets);

// The pulse-width coded rows: a short pulse is 0, a long one 1, a sync pulse or a long gap
// ends the row; empty rows are left out.
std::vector<SensorBits> sensor_bit_rows(const SensorPacket& packet);
// Eight bits a byte, the first the most significant; a last part-byte is dropped.
std::vector<std::uint8_t> pack_sensor_bits(std::span<const std::uint8_t> bits);
// Appends the reading unless an equal one is already in the list.
void add_sensor_reading(std::vector<SensorReading>& list, SensorReading reading);
// The packet redrawn as high (1) and low (0) levels of 500 microseconds.
SensorBits sensor_levels(const SensorPacket& packet);

// One row or one 48-bit window, for the tests of each layout.
std::optional<SensorReading> decode_acurite_row(std::span<const std::uint8_t> bits);
std::optional<SensorReading> decode_lacrosse_row(std::span<const std::uint8_t> bits);
std::optional<SensorReading> decode_ambient_bytes(std::span<const std::uint8_t, 6> bytes);

}  // namespace bw
