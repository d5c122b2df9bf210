#include "src/sensors/sensors/decoders.h"

#include <algorithm>
#include <array>
#include <bit>

namespace bw {

namespace {

// Pulse-width coding: 310 microseconds or more is a 1, 520 or more a sync pulse; a gap longer
// than 520 ends the row.
constexpr std::uint32_t long_pulse_us = 310;
constexpr std::uint32_t sync_pulse_us = 520;
constexpr std::uint32_t row_gap_us = 520;

// The 5-in-1 station's direction codes, in sixteenths of the circle from north.
constexpr std::array<unsigned, 16> direction_steps{14, 11, 13, 12, 15, 10, 0, 9, 3, 6, 4, 5, 2, 7, 1, 8};

std::optional<std::string> acurite_channel(std::uint8_t byte0) {
    switch (byte0 >> 6) {
        case 3:
            return "A";
        case 2:
            return "B";
        case 0:
            return "C";
        default:
            return std::nullopt;
    }
}

// The La Crosse digest: an 8-bit LFSR with generator 0x31 and key 0xF4, over bytes 3 to 0, each
// from its lowest bit up.
std::uint8_t lacrosse_digest(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0, mask = 0xF4;
    for (std::size_t k = bytes.size(); k-- > 0;) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((bytes[k] >> bit) & 1u) sum ^= mask;
            const bool carry = (mask & 0x80) != 0;
            mask = static_cast<std::uint8_t>(mask << 1);
            if (carry) mask ^= 0x31;
        }
    }
    return sum;
}

// The Ambient Weather digest: an 8-bit LFSR with generator 0x98 and key 0x3E, over the bytes in
// order, each from its highest bit down.
std::uint8_t ambient_digest(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0, mask = 0x3E;
    for (const std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((byte >> bit) & 1u) sum ^= mask;
            const bool low = (mask & 1u) != 0;
            mask = static_cast<std::uint8_t>(mask >> 1);
            if (low) mask ^= 0x98;
        }
    }
    return sum;
}

// 1 to 4 units of 500 microseconds: the width rounded to the nearest unit.
unsigned level_units(std::uint32_t width_us) {
    const std::uint64_t w = static_cast<std::uint64_t>(width_us) + 250;
    if (w < 500) return 1;
    return static_cast<unsigned>(std::min<std::uint64_t>(w / 500, 4));
}

// Every bit of a message comes as two 500 microsecond halves, one high and one low, and the
// search reads one half of each. A window is taken only when each of its 48 levels has its
// opposite beside it, on the same side for all: the checks of the message itself are only 12
// bits, and a remote control's bursts of other coding (hundreds of windows) pass them now and then.
bool halves_opposite(const SensorBits& levels, std::size_t first, int side) {
    for (std::size_t i = 0; i < 48; ++i) {
        const std::size_t at = first + 2 * i;
        if (side < 0 && at == 0) return false;
        const std::size_t other = side < 0 ? at - 1 : at + 1;
        if (other >= levels.size() || levels[other] == levels[at]) return false;
    }
    return true;
}

// Searches the levels at phase, phase + 2, ... (inverted or not) for the first 48-bit window
// that is an Ambient Weather message.
void search_ambient(const SensorBits& levels, std::size_t phase, bool inverted, std::vector<SensorReading>& found) {
    if (levels.size() <= phase || (levels.size() - phase + 1) / 2 < 48) return;
    std::uint64_t window = 0;
    std::size_t taken = 0;
    for (std::size_t k = phase; k < levels.size(); k += 2, ++taken) {
        window = (window << 1) | ((levels[k] & 1u) ^ (inverted ? 1u : 0u));
        if (taken < 47) continue;
        const auto byte0 = static_cast<std::uint8_t>(window >> 40);
        if ((byte0 & 0x0F) != 5) continue;
        std::array<std::uint8_t, 6> bytes{};
        for (unsigned b = 0; b < 6; ++b) bytes[b] = static_cast<std::uint8_t>(window >> (40 - 8 * b));
        auto reading = decode_ambient_bytes(bytes);
        if (!reading) continue;
        const std::size_t first = k - 94;
        if (!halves_opposite(levels, first, 1) && !halves_opposite(levels, first, -1)) continue;
        add_sensor_reading(found, std::move(*reading));
        return;
    }
}

}  // namespace

std::vector<SensorBits> sensor_bit_rows(const SensorPacket& packet) {
    std::vector<SensorBits> rows(1);
    for (const SensorPulse& p : packet) {
        if (p.pulse_us >= sync_pulse_us) {
            if (!rows.back().empty()) rows.emplace_back();
            continue;
        }
        rows.back().push_back(p.pulse_us >= long_pulse_us ? 1 : 0);
        if (p.gap_us > row_gap_us) rows.emplace_back();
    }
    std::erase_if(rows, [](const SensorBits& row) { return row.empty(); });
    return rows;
}

std::vector<std::uint8_t> pack_sensor_bits(std::span<const std::uint8_t> bits) {
    std::vector<std::uint8_t> bytes(bits.size() / 8);
    for (std::size_t k = 0; k < bytes.size() * 8; ++k)
        bytes[k / 8] = static_cast<std::uint8_t>(bytes[k / 8] | ((bits[k] & 1u) << (7 - k % 8)));
    return bytes;
}

void add_sensor_reading(std::vector<SensorReading>& list, SensorReading reading) {
    if (std::find(list.begin(), list.end(), reading) == list.end()) list.push_back(std::move(reading));
}

SensorBits sensor_levels(const SensorPacket& packet) {
    SensorBits levels;
    for (std::size_t k = 0; k < packet.size(); ++k) {
        levels.insert(levels.end(), level_units(packet[k].pulse_us), 1);
        if (k + 1 < packet.size()) levels.insert(levels.end(), level_units(packet[k].gap_us), 0);
    }
    return levels;
}

std::optional<SensorReading> decode_acurite_row(std::span<const std::uint8_t> bits) {
    const std::vector<std::uint8_t> b = pack_sensor_bits(bits);
    if (b.size() < 3) return std::nullopt;
    const unsigned type = b[2] & 0x3F;
    std::size_t length = 0;
    if (type == 0x04)
        length = 7;
    else if (type == 0x31 || type == 0x38)
        length = 8;
    else
        return std::nullopt;
    // Up to two stray bits after the message are let through.
    if (b.size() < length || bits.size() > length * 8 + 2) return std::nullopt;
    unsigned sum = 0;
    for (std::size_t k = 0; k + 1 < length; ++k) sum += b[k];
    if ((sum & 0xFF) != b[length - 1]) return std::nullopt;
    for (std::size_t k = 2; k + 1 < length; ++k)
        if (std::popcount(b[k]) % 2 != 0) return std::nullopt;
    if (std::all_of(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length), [](std::uint8_t v) { return v == 0; }))
        return std::nullopt;
    auto channel = acurite_channel(b[0]);
    if (!channel) return std::nullopt;

    SensorReading r;
    r.channel = std::move(*channel);
    r.battery_low = (b[2] & 0x40) == 0;
    if (type == 0x04) {
        r.kind = acurite_tower_kind;
        r.id = (static_cast<std::uint32_t>(b[0] & 0x3F) << 8) | b[1];
        const unsigned humidity = b[3] & 0x7F;
        if (humidity > 100 && humidity < 127) return std::nullopt;
        if (humidity <= 100) r.humidity = humidity;
        const unsigned raw = (static_cast<unsigned>(b[4] & 0x7F) << 7) | (b[5] & 0x7F);
        const double celsius = (static_cast<double>(raw) - 1000.0) / 10.0;
        if (celsius < -40.0 || celsius > 70.0) return std::nullopt;
        r.temperature_f = celsius * 9.0 / 5.0 + 32.0;
        return r;
    }
    r.kind = acurite_5in1_kind;
    r.id = (static_cast<std::uint32_t>(b[0] & 0x0F) << 8) | b[1];
    const unsigned wind_raw = (static_cast<unsigned>(b[3] & 0x1F) << 3) | ((b[4] >> 4) & 0x07);
    // The station counts in kilometres an hour.
    r.wind_mph = wind_raw == 0 ? 0.0 : (static_cast<double>(wind_raw) * 0.8278 + 1.0) / 1.609344;
    if (type == 0x31) {
        r.wind_direction = direction_steps[b[4] & 0x0F] * 22.5;
        const unsigned rain_raw = (static_cast<unsigned>(b[5] & 0x7F) << 7) | (b[6] & 0x7F);
        r.rain_inches = static_cast<double>(rain_raw) * 0.01;
        return r;
    }
    const unsigned raw = (static_cast<unsigned>(b[4] & 0x0F) << 7) | (b[5] & 0x7F);
    const double fahrenheit = (static_cast<double>(raw) - 400.0) / 10.0;
    if (fahrenheit < -40.0 || fahrenheit > 158.0) return std::nullopt;
    const unsigned humidity = b[6] & 0x7F;
    if (humidity > 100) return std::nullopt;
    r.temperature_f = fahrenheit;
    r.humidity = humidity;
    return r;
}

std::optional<SensorReading> decode_lacrosse_row(std::span<const std::uint8_t> bits) {
    if (bits.size() != 40 && bits.size() != 41) return std::nullopt;
    const std::vector<std::uint8_t> b = pack_sensor_bits(bits.first(40));
    if (lacrosse_digest(std::span(b).first(4)) != b[4]) return std::nullopt;
    const unsigned raw = (static_cast<unsigned>(b[1] & 0x0F) << 8) | b[2];
    const double celsius = (static_cast<double>(raw) - 500.0) / 10.0;
    if (b[0] == 0 || b[3] == 0 || b[3] > 100 || celsius < -40.0 || celsius > 140.0) return std::nullopt;
    SensorReading r;
    r.id = b[0];
    r.kind = lacrosse_kind;
    r.channel = std::to_string(((b[1] >> 4) & 0x03) + 1);
    r.temperature_f = celsius * 9.0 / 5.0 + 32.0;
    r.humidity = b[3];
    r.battery_low = (b[1] & 0x80) != 0;
    return r;
}

std::optional<SensorReading> decode_ambient_bytes(std::span<const std::uint8_t, 6> b) {
    if ((b[0] & 0x0F) != 5) return std::nullopt;
    if ((ambient_digest(std::span(b).first(5)) ^ b[5]) != 0x64) return std::nullopt;
    if (b[4] > 100) return std::nullopt;
    const unsigned raw = (static_cast<unsigned>(b[2] & 0x0F) << 8) | b[3];
    const double fahrenheit = (static_cast<double>(raw) - 400.0) / 10.0;
    if (fahrenheit < -40.0 || fahrenheit >= 344.0) return std::nullopt;
    SensorReading r;
    r.id = b[1];
    r.kind = ambient_weather_kind;
    r.channel = std::to_string(((b[2] >> 4) & 0x07) + 1);
    r.temperature_f = fahrenheit;
    r.humidity = b[4];
    r.battery_low = (b[2] & 0x80) != 0;
    return r;
}

std::vector<SensorReading> decode_sensor_packet(const SensorPacket& packet) {
    std::vector<SensorReading> found;
    for (const SensorBits& row : sensor_bit_rows(packet)) {
        auto reading = decode_acurite_row(row);
        if (!reading) reading = decode_lacrosse_row(row);
        if (reading) add_sensor_reading(found, std::move(*reading));
    }
    const SensorBits levels = sensor_levels(packet);
    for (std::size_t phase = 0; phase < 2; ++phase) {
        search_ambient(levels, phase, false, found);
        search_ambient(levels, phase, true, found);
    }
    return found;
}

std::vector<SensorReading> collect_sensor_readings(std::span<const SensorPacket> packets) {
    std::vector<SensorReading> all;
    for (const SensorPacket& packet : packets) {
        std::vector<SensorReading> found = decode_sensor_packet(packet);
        all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return all;
}

}  // namespace bw
