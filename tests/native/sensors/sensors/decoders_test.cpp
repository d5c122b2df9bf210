/*
 * Checks that pulse timings turn into the right sensor readings, and that damaged or foreign input
 * turns into none. Messages are written as bytes, then either spelled out as bits for the row
 * decoders, passed whole to the byte decoder, or turned into pulses for the packet decoder. That
 * packet path covers splitting pulses into rows, reading levels, and merging the repeats of one
 * message. Expected readings are compared whole, so a field that the decoder fills without cause
 * fails a case just as a wrong value does.
 */
#include "src/sensors/sensors/decoders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "testkit/sensor_signals.h"

namespace bw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bits go in highest first, so 0xB2 becomes 1,0,1,1,0,0,1,0. The extra bits alternate from 0 and
// stand for stray pulses after a message.
SensorBits bits_of(const Bytes& bytes, std::size_t extra_bits = 0) {
    SensorBits bits;
    for (const std::uint8_t b : bytes)
        for (int k = 7; k >= 0; --k) bits.push_back((b >> k) & 1u);
    for (std::size_t k = 0; k < extra_bits; ++k) bits.push_back(k % 2);
    return bits;
}

// The packet a sensor of this layout sends for the message, heard cleanly.
SensorPacket packet_of(testkit::SensorLayout layout, const Bytes& message) {
    return testkit::ideal_sensor_packet(testkit::sensor_pulses(layout, message, 0.0, 1));
}

// The battery flag is optional, so it is set to false here to mean that the sensor reported a good
// battery. Measurements stay empty until a test fills them, and a decoder must leave those same
// ones empty to compare equal.
SensorReading reading(std::uint32_t id, std::string_view kind, std::string channel) {
    SensorReading r;
    r.id = id;
    r.kind = kind;
    r.channel = std::move(channel);
    r.battery_low = false;
    return r;
}

TEST(SensorDecoders, RowsPackingAndLevels) {
    // Sync pulses start rows and give no bit; a gap above 520 microseconds ends a row.
    const SensorPacket packet{{600, 600}, {200, 400}, {400, 200}, {400, 521},   {200, 520},
                              {600, 100}, {600, 100}, {300, 200}, {310, 10'004}};
    // The first row is 200, 400 and 400 high, giving 0, 1, 1, and its gap of 521 closes it. The
    // 200 pulse then opens a row that only the next sync ends. Two syncs in a row leave no empty
    // row between them, and the widths 300 and 310 fall on either side of the line between 0 and
    // 1.
    const std::vector<SensorBits> rows = sensor_bit_rows(packet);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (SensorBits{0, 1, 1}));
    EXPECT_EQ(rows[1], (SensorBits{0}));  // a gap of 520 is still inside the row
    EXPECT_EQ(rows[2], (SensorBits{0, 1}));

    // Only whole bytes are kept: the first eight bits make 0xB2 and the last three are dropped, so
    // three bits alone pack to nothing.
    EXPECT_EQ(pack_sensor_bits(SensorBits{1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1}), (Bytes{0xB2}));
    EXPECT_TRUE(pack_sensor_bits(SensorBits{1, 1, 1}).empty());

    // Widths to whole 500 microsecond units, 1 to 4; no level after the last pulse's gap.
    const SensorPacket levels{{249, 250}, {749, 750}, {1'750, 9'000}, {100, 10'004}};
    // Widths of 249 and 250 both count as one unit, since no width gives less than one. 749 is one
    // unit and 750 is two; 1,750 rounds up to four, and 9,000 is held at four.
    EXPECT_EQ(sensor_levels(levels), (SensorBits{1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1}));
}

TEST(SensorDecoders, TheFourMessages) {
    // The id is the low six bits of 0xD2 followed by 0x34: 0x1234, or 4660. The temperature takes
    // seven bits from each of 0x09 and 0xC9: 9 * 128 + 73 = 1225, and (1225 - 1000) / 10 is 22.5
    // Celsius, or 72.5 Fahrenheit.
    SensorReading tower = reading(4660, acurite_tower_kind, "A");
    tower.humidity = 45;
    tower.temperature_f = 72.5;

    // Wind is split over two bytes: the 1 at the foot of 0x81 counts eight and the 2 in the upper
    // bits of 0xA0 adds two, making 10. Rain is 9 * 128 + 82 = 1234 hundredths of an inch. This
    // message carries no temperature or humidity, so both stay empty.
    SensorReading station = reading(801, acurite_5in1_kind, "C");
    station.wind_mph = (10 * 0.8278 + 1.0) / 1.609344;
    station.wind_direction = 315.0;
    station.rain_inches = 1234 * 0.01;

    SensorReading lacrosse = reading(90, lacrosse_kind, "1");
    lacrosse.humidity = 45;
    lacrosse.temperature_f = 72.5;

    // Here the temperature is twelve bits, the low nibble of 0x04 and then 0x65: 0x465 is 1125,
    // and (1125 - 400) / 10 is 72.5 Fahrenheit. The id is 0x9C, or 156.
    SensorReading ambient = reading(156, ambient_weather_kind, "1");
    ambient.humidity = 40;
    ambient.temperature_f = 72.5;

    struct Case {
        const char* name;
        testkit::SensorLayout layout;
        Bytes message;
        SensorReading expected;
    };
    const Case cases[] = {
        {"tower", testkit::SensorLayout::Tower, {0xD2, 0x34, 0x44, 0x2D, 0x09, 0xC9, 0x49}, tower},
        {"5-in-1 wind and rain",
         testkit::SensorLayout::FiveInOne,
         {0x03, 0x21, 0x71, 0x81, 0xA0, 0x09, 0xD2, 0x91},
         station},
        {"La Crosse", testkit::SensorLayout::LaCrosse, {0x5A, 0x02, 0xD5, 0x2D, 0x63}, lacrosse},
        {"Ambient Weather", testkit::SensorLayout::Ambient, {0x45, 0x9C, 0x04, 0x65, 0x28, 0x4C}, ambient},
    };
    for (const auto& c : cases) {
        // Each is sent three or four times in its packet and gives one reading.
        const auto found = decode_sensor_packet(packet_of(c.layout, c.message));
        // An assertion rather than an expectation, because the next line reads the first element
        // and must not run on an empty list.
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0], c.expected) << c.name;
    }
    // The table builds its wind speed with a formula, so this pins the result to a plain number:
    // 10 * 0.8278 + 1.0 is 9.278 km/h, which is 5.765 mph.
    EXPECT_NEAR(*station.wind_mph, 5.765, 0.001);
}

TEST(SensorDecoders, RowCases) {
    const Bytes tower{0xD2, 0x34, 0x44, 0x2D, 0x09, 0xC9, 0x49};
    // Sealing after a change makes the message valid again, so a refusal comes from the changed
    // field and not from the checksum. The message is taken by value, which leaves the caller's
    // bytes as they were.
    auto sealed = [](Bytes m) {
        testkit::seal_acurite(m);
        return m;
    };
    auto tower_with = [&](std::size_t at, std::uint8_t value) {
        Bytes m = tower;
        m[at] = value;
        return sealed(m);
    };
    // Takes the four bytes before the digest and appends it. A message that already ends in its
    // digest would come out a byte too long.
    auto lacrosse = [](Bytes m) {
        m.push_back(testkit::lacrosse_digest(m));
        return m;
    };
    struct Case {
        const char* name;
        SensorBits row;
        std::optional<SensorReading> expected;  // none: no reading
    };
    SensorReading no_humidity = reading(4660, acurite_tower_kind, "A");
    no_humidity.temperature_f = 72.5;
    SensorReading tower_reading = no_humidity;
    tower_reading.humidity = 45;
    SensorReading channel_b = tower_reading;
    channel_b.channel = "B";
    SensorReading weak = tower_reading;
    weak.battery_low = true;
    SensorReading coldest = tower_reading;
    coldest.temperature_f = -40.0;
    SensorReading hottest = tower_reading;
    hottest.temperature_f = 158.0;
    // Raw wind 0 must give exactly 0.0. The formula's constant 1.0 km/h applies only when the
    // wheel turns; used here, it would report about 0.62 mph in still air.
    SensorReading calm = reading(801, acurite_5in1_kind, "C");
    calm.wind_mph = 0.0;
    calm.wind_direction = 315.0;
    calm.rain_inches = 1234 * 0.01;
    // The wind and temperature message shares a byte between the two: 0xA8 holds wind bits above
    // and the top of 1125 in its low nibble. The temperature is (1125 - 400) / 10 = 72.5
    // Fahrenheit with no Celsius step, and humidity 0 is a real value here.
    SensorReading warm = reading(801, acurite_5in1_kind, "C");
    warm.wind_mph = (10 * 0.8278 + 1.0) / 1.609344;
    warm.temperature_f = 72.5;
    warm.humidity = 0;
    // The second byte, 0xB2, holds three things: its top bit reports a low battery, the
    // next-but-one pair of bits is 3 for channel 4, and the low nibble begins the temperature.
    SensorReading lac = reading(90, lacrosse_kind, "4");
    lac.humidity = 45;
    lac.temperature_f = 72.5;
    lac.battery_low = true;

    // Limits come in pairs, the last value accepted and the first refused: raw 600 is -40.0
    // Celsius and 599 is -40.1. The odd parity row carries a matching checksum, 0x2C9 cut to 0xC9,
    // so parity alone must refuse it. Seven zero bytes have a matching sum and even parity, so
    // that row has to fail on its content.
    const Case cases[] = {
        {"tower", bits_of(tower), tower_reading},
        {"humidity 127 is none", bits_of(tower_with(3, 127)), no_humidity},
        {"humidity 101", bits_of(tower_with(3, 101)), std::nullopt},
        {"humidity 126", bits_of(tower_with(3, 126)), std::nullopt},
        {"channel code 2 is B", bits_of(tower_with(0, 0x92)), channel_b},
        {"channel code 1", bits_of(tower_with(0, 0x52)), std::nullopt},
        {"battery bit clear", bits_of(tower_with(2, 0x04)), weak},
        {"-40 degrees Celsius", bits_of(sealed({0xD2, 0x34, 0x44, 0x2D, 600 >> 7, 600 & 0x7F, 0})), coldest},
        {"-40.1 degrees Celsius", bits_of(sealed({0xD2, 0x34, 0x44, 0x2D, 599 >> 7, 599 & 0x7F, 0})), std::nullopt},
        {"70 degrees Celsius", bits_of(sealed({0xD2, 0x34, 0x44, 0x2D, 1700 >> 7, 1700 & 0x7F, 0})), hottest},
        {"70.1 degrees Celsius", bits_of(sealed({0xD2, 0x34, 0x44, 0x2D, 1701 >> 7, 1701 & 0x7F, 0})), std::nullopt},
        {"two stray bits after it", bits_of(tower, 2), tower_reading},
        {"three stray bits after it", bits_of(tower, 3), std::nullopt},
        {"a byte short", bits_of(Bytes(tower.begin(), tower.end() - 1)), std::nullopt},
        {"checksum off by one", bits_of(Bytes{0xD2, 0x34, 0x44, 0x2D, 0x09, 0xC9, 0x4A}), std::nullopt},
        {"odd parity", bits_of(Bytes{0xD2, 0x34, 0x44, 0xAD, 0x09, 0xC9, 0xC9}), std::nullopt},
        {"all zero", bits_of(Bytes(7, 0)), std::nullopt},
        {"unknown type", bits_of(tower_with(2, 0x45)), std::nullopt},
        {"5-in-1 wind raw 0", bits_of(sealed({0x03, 0x21, 0x71, 0x80, 0x00, 0x09, 0xD2, 0})), calm},
        {"5-in-1 wind and temperature",
         bits_of(sealed({0x03, 0x21, 0x78, 0x81, 0xA0 | (1125 >> 7), 1125 & 0x7F, 0, 0})), warm},
        {"5-in-1 humidity 101", bits_of(sealed({0x03, 0x21, 0x78, 0x81, 0xA8, 0x65, 101, 0})), std::nullopt},
        {"5-in-1 above 158 degrees", bits_of(sealed({0x03, 0x21, 0x78, 0x81, 0xA0 | (1981 >> 7), 1981 & 0x7F, 40, 0})),
         std::nullopt},
        {"La Crosse channel 4, battery low", bits_of(lacrosse({0x5A, 0xB2, 0xD5, 0x2D})), lac},
        {"La Crosse with a 41st bit", bits_of(lacrosse({0x5A, 0xB2, 0xD5, 0x2D}), 1), lac},
        {"La Crosse in 42 bits", bits_of(lacrosse({0x5A, 0xB2, 0xD5, 0x2D}), 2), std::nullopt},
        {"La Crosse id 0", bits_of(lacrosse({0x00, 0x02, 0xD5, 0x2D})), std::nullopt},
        {"La Crosse humidity 0", bits_of(lacrosse({0x5A, 0x02, 0xD5, 0x00})), std::nullopt},
        {"La Crosse humidity 101", bits_of(lacrosse({0x5A, 0x02, 0xD5, 101})), std::nullopt},
        {"La Crosse above 140 degrees", bits_of(lacrosse({0x5A, 0x07, 0x6D, 0x2D})), std::nullopt},
        {"La Crosse digest off", bits_of(Bytes{0x5A, 0x02, 0xD5, 0x2D, 0x64}), std::nullopt},
    };
    for (const auto& c : cases) {
        // The row goes to the La Crosse decoder only when the AcuRite one gives nothing, so a case
        // that expects no reading proves that both refuse it.
        std::optional<SensorReading> got = decode_acurite_row(c.row);
        if (!got) got = decode_lacrosse_row(c.row);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(SensorDecoders, AmbientWeatherCases) {
    auto sealed = [](Bytes m) {
        m.push_back(static_cast<std::uint8_t>(testkit::ambient_digest(m) ^ 0x64));
        return m;
    };
    // 0xF4 sets the top bit for a low battery, then 7 for channel 8, then the temperature's high
    // nibble, 4. Humidity 0 must come back as a value, not as missing.
    SensorReading dry = reading(156, ambient_weather_kind, "8");
    dry.humidity = 0;
    dry.temperature_f = 72.5;
    dry.battery_low = true;
    SensorReading coldest = reading(156, ambient_weather_kind, "1");
    coldest.humidity = 40;
    coldest.temperature_f = -40.0;
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<SensorReading> expected;
    };
    const Case cases[] = {
        {"humidity 0, channel 8, battery low", sealed({0xF5, 0x9C, 0xF4, 0x65, 0}), dry},
        {"-40 degrees", sealed({0x45, 0x9C, 0x00, 0, 40}), coldest},
        {"above 100 percent", sealed({0x45, 0x9C, 0x04, 0x65, 101}), std::nullopt},
        {"344 degrees", sealed({0x45, 0x9C, 0x0F, 0x00, 40}), std::nullopt},
        {"low nibble not 5", sealed({0x46, 0x9C, 0x04, 0x65, 40}), std::nullopt},
        {"digest off", {0x45, 0x9C, 0x04, 0x65, 0x28, 0x4D}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The fixed-extent span needs six bytes behind the pointer, so a new case must hold its
        // digest too: five bytes through the sealing lambda, or six written out.
        const std::span<const std::uint8_t, 6> six(c.bytes.data(), 6);
        EXPECT_EQ(decode_ambient_bytes(six), c.expected) << c.name;
    }
    // 3,840 raw tenths is 344.0: the first that is refused.
    EXPECT_TRUE(decode_ambient_bytes(std::span<const std::uint8_t, 6>(sealed({0x45, 0x9C, 0x0E, 0xFF, 40}).data(), 6)));
}

// One copy of an Ambient Weather message, its preamble and bits as 500 microsecond halves (1
// high, 0 low), the second half of bit `spoilt` (when given) made equal to its first.
SensorPacket ambient_copy(const Bytes& message, std::optional<std::size_t> spoilt = std::nullopt) {
    Bytes sent{0xFF, 0xFF};
    sent.insert(sent.end(), message.begin(), message.end());
    SensorBits halves;
    for (const std::uint8_t bit : bits_of(sent)) {
        halves.push_back(bit);
        halves.push_back(bit ^ 1u);
    }
    // Message bits follow 16 preamble bits and take two halves each, so spoiling bit 24 copies
    // half 80 over half 81.
    if (spoilt) halves[2 * (16 + *spoilt) + 1] = halves[2 * (16 + *spoilt)];
    SensorPacket packet;
    // Equal halves merge into one pulse or gap. The preamble starts high, so each turn takes at
    // least one half and the loop ends. The last gap becomes 10,004, the closing silence, whatever
    // low halves were left.
    for (std::size_t k = 0; k < halves.size();) {
        std::uint32_t high = 0, low = 0;
        while (k < halves.size() && halves[k] == 1) high += 500, ++k;
        while (k < halves.size() && halves[k] == 0) low += 500, ++k;
        packet.push_back({high, k < halves.size() ? low : 10'004});
    }
    return packet;
}

// The search reads one half of each bit; a window is taken only when each bit's other half is
// its opposite. With one second half spoilt, the first halves still spell the message and
// pass its digest, and now give nothing.
TEST(SensorDecoders, AmbientWeatherBitsComeAsOppositeHalves) {
    const Bytes message{0x45, 0x9C, 0x04, 0x65, 0x28, 0x4C};
    EXPECT_EQ(decode_sensor_packet(ambient_copy(message)).size(), 1u);
    // Each chosen bit is 0, so spoiling it only lengthens a gap, to three units at most. That
    // stays under the four-unit cap on levels, so the rest of the message keeps its place.
    for (const std::size_t bit : {24u, 30u, 40u})
        EXPECT_TRUE(decode_sensor_packet(ambient_copy(message, bit)).empty()) << "bit " << bit;
}

TEST(SensorDecoders, PacketsOfSeveralReadings) {
    const Bytes tower{0xD2, 0x34, 0x44, 0x2D, 0x09, 0xC9, 0x49};
    const Bytes other_tower = testkit::tower_message({.id = 77, .channel = 'B', .celsius = 3.0, .humidity = 80});
    const Bytes lacrosse{0x5A, 0x02, 0xD5, 0x2D, 0x63};

    // Two sensors in one burst, and a La Crosse row among them.
    auto pulses = testkit::sensor_pulses(testkit::SensorLayout::Tower, tower, 0.0, 1);
    const auto more = testkit::sensor_pulses(testkit::SensorLayout::Tower, other_tower, 0.0, 1);
    const auto lac = testkit::sensor_pulses(testkit::SensorLayout::LaCrosse, lacrosse, 0.0, 1);
    // A gap of 600 is over 520, so it ends the row, yet it replaces the long closing gap and the
    // next sensor's pulses follow in the same packet.
    pulses.back().off_us = 600;
    pulses.insert(pulses.end(), more.begin(), more.end());
    pulses.back().off_us = 600;
    pulses.insert(pulses.end(), lac.begin(), lac.end());
    const auto found = decode_sensor_packet(testkit::ideal_sensor_packet(pulses));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].id, 4660u);
    EXPECT_EQ(found[1].id, 77u);
    EXPECT_EQ(found[1].channel, "B");
    EXPECT_EQ(found[2].kind, lacrosse_kind);

    // Equal readings of different packets are all kept.
    const std::vector<SensorPacket> packets{testkit::ideal_sensor_packet(pulses),
                                            packet_of(testkit::SensorLayout::Tower, tower)};
    const auto all = collect_sensor_readings(packets);
    ASSERT_EQ(all.size(), 4u);
    // The same tower reading ends the list as the second packet's only one. Repeats merge within a
    // packet, not across packets.
    EXPECT_EQ(all[3], all[0]);

    // The Ambient Weather message is in both phases of its levels, plain and inverted: one reading.
    const auto ambient =
        decode_sensor_packet(packet_of(testkit::SensorLayout::Ambient, {0x45, 0x9C, 0x04, 0x65, 0x28, 0x4C}));
    EXPECT_EQ(ambient.size(), 1u);
    EXPECT_TRUE(decode_sensor_packet({}).empty());
}

// Random pulse trains, as other 433 MHz devices send them. The pulse-width layouts' checksums
// and parity keep them out; the Ambient Weather search tries every 48-bit window of four
// sequences against a 4-bit mark and an 8-bit digest, which passed about one train in ten,
// and takes a window only when every bit's other half is its opposite, which random trains
// don't offer.
TEST(SensorDecoders, RandomPulseTrainsAreSafe) {
    // The fixed seed makes a failing train come back on the next run.
    std::mt19937 rng(5);
    std::uniform_int_distribution<std::uint32_t> width(0, 3'000);
    std::uniform_int_distribution<std::size_t> length(16, 400);
    constexpr int trains = 3'000;
    std::size_t pulse_width_readings = 0, ambient_readings = 0;
    for (int n = 0; n < trains; ++n) {
        SensorPacket packet(length(rng));
        for (auto& p : packet) p = {width(rng), width(rng)};
        // Every hundredth train ends in the largest 32-bit widths, so adding to a width before
        // dividing it would wrap around.
        if (n % 100 == 0) packet.back() = {0xFFFFFFFFu, 0xFFFFFFFFu};
        for (const auto& r : decode_sensor_packet(packet))
            (r.kind == ambient_weather_kind ? ambient_readings : pulse_width_readings)++;
    }
    std::printf("random pulse trains: %zu Ambient Weather readings in %d trains\n", ambient_readings, trains);
    EXPECT_EQ(pulse_width_readings, 0u);
    EXPECT_EQ(ambient_readings, 0u);
}

}  // namespace
}  // namespace bw
