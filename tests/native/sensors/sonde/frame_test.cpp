/*
 * Builds RS41 frames byte by byte, or takes whole ones from the testkit's transmitter, and checks
 * what decode_rs41_frame makes of them. The data helpers fill one block's payload each, and
 * FrameBuilder strings the payloads into a frame, optionally breaking a block after its CRC is
 * written. Later tests skip frames: they put calibration bytes and raw counts straight into the
 * temperature and humidity functions, then turn Earth-centred coordinates into latitude, longitude
 * and height. An empty optional stands throughout for a value that could not be read.
 */
#include "src/sensors/sonde/frame.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "src/sensors/sonde/demod.h"
#include "testkit/sonde_signals.h"

namespace bw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Payload of a 0x79 block: serial at bytes 2 to 9, battery in tenths of a volt at 10, fragment
// number at 23 and the fragment's 16 bytes from 24. A serial shorter than eight characters leaves
// zeros behind it, and a longer one is cut.
Bytes status_data(const std::string& serial = "S1234567", std::uint8_t battery = 29, std::uint8_t fragment = 4) {
    Bytes d(40, 0);
    for (std::size_t k = 0; k < 8 && k < serial.size(); ++k) d[2 + k] = static_cast<std::uint8_t>(serial[k]);
    d[10] = battery;
    d[23] = fragment;
    for (std::size_t k = 0; k < 16; ++k) d[24 + k] = static_cast<std::uint8_t>(0xA0 + k);
    return d;
}

// Payload of a 0x7B block, low byte first: x, y and z in centimetres at 0, 4 and 8, velocities in
// centimetres a second from 12, satellites at 18. Negative values go through the unsigned type of
// the same width before the shift, so -500 (0xFE0C) is stored as 0C FE.
Bytes gps_data(std::int32_t x = -1234, std::int16_t vx = -500) {
    Bytes d(19, 0);
    for (std::size_t k = 0; k < 4; ++k) d[k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(x) >> (8 * k));
    d[4] = 0x10;  // y = 16 cm
    d[8] = 0x20;  // z = 32 cm
    d[12] = static_cast<std::uint8_t>(vx), d[13] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(vx) >> 8);
    d[14] = 100;  // 1 m/s
    d[18] = 7;
    return d;
}

// Twelve three-byte groups, each with a different first byte, so no two counts in the block are
// equal.
Bytes measurement_data() {
    Bytes d(36, 0);
    for (std::size_t k = 0; k < 12; ++k) d[3 * k] = static_cast<std::uint8_t>(k + 1), d[3 * k + 2] = 0x01;
    return d;
}

// A frame start (header, parity, type) followed by the given blocks, filled up to 320 bytes.
struct FrameBuilder {
    // The header, then zeros up to the first block, so the frame type byte can be set by its
    // position before a block is appended.
    Bytes bytes = [] {
        Bytes b(rs41_header.begin(), rs41_header.end());
        b.resize(rs41_first_block, 0);
        b[rs41_frame_type_position] = 0x0F;
        return b;
    }();
    // Appends a block and returns the builder for chaining. Damage comes after the block is
    // complete: skipping the id and length bytes, it flips one bit in the middle of the data, so
    // the stored CRC no longer matches. For a 40-byte status that is data byte 20.
    FrameBuilder& block(std::uint8_t id, const Bytes& data, bool damaged = false) {
        const std::size_t at = bytes.size();
        testkit::put_rs41_block(bytes, id, data);
        if (damaged) bytes[at + 2 + data.size() / 2] ^= 0x40;
        return *this;
    }
    // Works on a copy, so the builder keeps its own bytes. The resize pads with zeros but also
    // cuts a frame that has grown too long, which the "past the end" case relies on.
    Bytes done(std::size_t length = rs41_standard_length) {
        Bytes b = bytes;
        b.resize(length, 0);
        return b;
    }
};

TEST(Rs41Frame, TheTransmittersFrameReadsWhole) {
    testkit::Rs41Fields f;
    f.serial = "P3340123";
    f.battery_tenths = 29;
    f.frame_number = 0xBEEF;
    f.fragment_number = 50;
    f.fragment = testkit::rs41_calibration_fragment(50);
    f.measurements = testkit::rs41_counts(5.0, 40.0);
    // Values at or near the ends of the 32-bit and 16-bit ranges show up a lost sign or a
    // narrowing on the way to metres.
    f.position_cm = {{-1234, 456789012, -2147483647}};
    f.velocity_cm = {{-500, 32767, -32768}};
    f.satellites = 11;
    for (const bool long_frame : {false, true}) {
        f.long_frame = long_frame;
        const Rs41Frame r = decode_rs41_frame(testkit::rs41_frame(f));
        EXPECT_EQ(r.serial, "P3340123");
        EXPECT_EQ(r.battery, 2.9f);
        EXPECT_EQ(r.frame_number, 0xBEEF);
        ASSERT_TRUE(r.fragment);
        EXPECT_EQ(r.fragment->number, 50);
        EXPECT_EQ(r.fragment->bytes, testkit::rs41_calibration_fragment(50));
        EXPECT_EQ(r.measurements, f.measurements);
        ASSERT_TRUE(r.position && r.velocity);
        // Exact comparison works because an integer divided by 100.0 gives the same double as the
        // decimal literal. Multiplying by 0.01 could differ in the last bit.
        EXPECT_EQ(*r.position, (Rs41Vector{-12.34, 4567890.12, -21474836.47}));
        EXPECT_EQ(*r.velocity, (Rs41Vector{-5.0, 327.67, -327.68}));
        EXPECT_EQ(r.satellites, 11);
    }
}

// Damage to one block costs only that block's fields, and reading goes on behind it. A 0x76 block
// is different: it ends the reading even when its own CRC is wrong. A block with a good CRC but
// too few data bytes gives nothing, yet the next one is still read.
TEST(Rs41Frame, BlocksAreReadByTheirOwnCrc) {
    struct Case {
        const char* what;
        Bytes frame;
        // Each flag covers a group: serial also stands for battery, fragment and frame number, and
        // position also for velocity and satellites.
        bool serial, measurements, position;
    };
    Bytes short_status = status_data();
    // 39 bytes instead of 40. The CRC is computed over the shortened data, so only the length
    // speaks against this block.
    short_status.pop_back();
    const Case cases[] = {
        {"all good",
         FrameBuilder{}.block(0x79, status_data()).block(0x7A, measurement_data()).block(0x7B, gps_data()).done(), true,
         true, true},
        {"damaged status",
         FrameBuilder{}.block(0x79, status_data(), true).block(0x7A, measurement_data()).block(0x7B, gps_data()).done(),
         false, true, true},
        {"damaged other block", FrameBuilder{}.block(0x7C, Bytes(20, 1), true).block(0x7B, gps_data()).done(), false,
         false, true},
        {"damaged padding ends",
         FrameBuilder{}.block(0x79, status_data()).block(0x76, Bytes(8, 0), true).block(0x7B, gps_data()).done(), true,
         false, false},
        {"good padding ends", FrameBuilder{}.block(0x76, Bytes(8, 0)).block(0x79, status_data()).done(), false, false,
         false},
        {"short status", FrameBuilder{}.block(0x79, short_status).block(0x7B, gps_data()).done(), false, false, true},
        {"short GPS", FrameBuilder{}.block(0x7B, Bytes(18, 0)).block(0x7A, measurement_data()).done(), false, true,
         false},
        // The GPS block's length runs past the frame's end.
        {"past the end", FrameBuilder{}.block(0x79, status_data()).block(0x7B, Bytes(240, 0)).done(), true, false,
         false},
        {"nothing", Bytes(320, 0), false, false, false},
        {"too short for a block", Bytes(58, 0x79), false, false, false},
    };
    for (const auto& c : cases) {
        const Rs41Frame r = decode_rs41_frame(c.frame);
        EXPECT_EQ(r.serial.has_value(), c.serial) << c.what;
        EXPECT_EQ(r.battery.has_value(), c.serial) << c.what;
        EXPECT_EQ(r.fragment.has_value(), c.serial) << c.what;
        EXPECT_EQ(r.frame_number.has_value(), c.serial) << c.what;
        EXPECT_EQ(r.measurements.has_value(), c.measurements) << c.what;
        EXPECT_EQ(r.position.has_value(), c.position) << c.what;
        EXPECT_EQ(r.velocity.has_value(), c.position) << c.what;
        EXPECT_EQ(r.satellites.has_value(), c.position) << c.what;
    }
}

// The three status fields are judged separately. A serial needs eight letters or digits, so a NUL,
// a space or 0xE9 voids it while the battery still reads. Fragment numbers go up to 50: 50 is
// taken, 51 and 200 are not.
TEST(Rs41Frame, StatusFields) {
    struct Case {
        std::string serial;
        std::uint8_t battery, fragment;
        std::optional<std::string> want_serial;
        float volts;
        bool has_fragment;
    };
    // The split literals matter: "\04567" in one piece would begin with the octal escape \045, and
    // "\xE9567" would be read as a single hex escape. The explicit length 8 keeps the string from
    // ending at its NUL.
    const Case cases[] = {
        {"S1234567", 29, 50, "S1234567", 2.9f, true},
        {"abcXYZ09", 0, 0, "abcXYZ09", 0.0f, true},
        {std::string("S12\0"
                     "4567",
                     8),
         30, 51, std::nullopt, 3.0f, false},
        {"S123 567", 255, 200, std::nullopt, 25.5f, false},
        {"S123\xE9"
         "567",
         1, 7, std::nullopt, 0.1f, true},
    };
    for (const auto& c : cases) {
        const Rs41Frame r =
            decode_rs41_frame(FrameBuilder{}.block(0x79, status_data(c.serial, c.battery, c.fragment)).done());
        EXPECT_EQ(r.serial, c.want_serial) << c.serial;
        EXPECT_EQ(r.battery, c.volts) << c.serial;
        EXPECT_EQ(r.fragment.has_value(), c.has_fragment) << c.serial;
        if (r.fragment) {
            EXPECT_EQ(r.fragment->number, c.fragment);
        }
    }
}

// The second status block has a good CRC but a space and an exclamation mark in its serial. Its
// battery (31, so 3.1 V) and fragment number 9 still replace the first block's, and x follows the
// second GPS block: -200 cm is -2 m.
TEST(Rs41Frame, LaterBlocksOfAnIdReplaceEarlierOnesButABadSerialKeepsTheGoodOne) {
    const Rs41Frame r = decode_rs41_frame(FrameBuilder{}
                                              .block(0x79, status_data("S1234567", 29, 3))
                                              .block(0x7B, gps_data(100))
                                              .block(0x79, status_data("bad one!", 31, 9))
                                              .block(0x7B, gps_data(-200, 300))
                                              .done());
    EXPECT_EQ(r.serial, "S1234567");
    EXPECT_EQ(r.battery, 3.1f);
    EXPECT_EQ(r.fragment->number, 9);
    EXPECT_EQ(r.position->x, -2.0);
    EXPECT_EQ(r.velocity->x, 3.0);
}

// Stores a float's bit pattern low byte first, at a byte offset into the whole calibration. There
// is no bounds check, so at + 3 must lie inside it.
void put_float(Rs41Calibration& c, std::size_t at, float v) {
    const auto raw = std::bit_cast<std::uint32_t>(v);
    for (std::size_t k = 0; k < 4; ++k) c.bytes[at + k] = static_cast<std::uint8_t>(raw >> (8 * k));
}

// Both parts are needed: the arrived flags decide whether bytes may be used, however good the
// bytes are.
Rs41Calibration all_fragments() {
    Rs41Calibration c;
    c.bytes = testkit::rs41_calibration_bytes();
    c.arrived.fill(true);
    return c;
}

TEST(Rs41Measurements, TheTransmittersCountsGiveItsTemperatureAndHumidity) {
    const auto c = all_fragments();
    for (const double t : {20.0, 0.0, -18.1, -45.0, -56.5}) {
        for (const double h : {0.5, 12.0, 55.0, 99.5}) {
            const auto m = testkit::rs41_counts(t, h);
            const auto got = rs41_temperature(c, m);
            ASSERT_TRUE(got) << t;
            EXPECT_NEAR(*got, t, 0.01);
            // Humidity is worked out from the temperature just measured rather than the true one,
            // so this tolerance also takes in the first step's error.
            const auto rh = rs41_humidity(c, m, *got);
            ASSERT_TRUE(rh);
            EXPECT_NEAR(*rh, h, 0.05) << t << " " << h;
        }
    }
}

TEST(Rs41Measurements, TemperatureNeedsFragmentsThreeToSixAndSaneValues) {
    const auto m = testkit::rs41_counts(10.0, 50.0);
    // Only the flag is cleared and the bytes stay correct, so a refusal can come from nothing but
    // the flag.
    for (const std::size_t missing : {3u, 4u, 5u, 6u}) {
        auto c = all_fragments();
        c.arrived[missing] = false;
        EXPECT_FALSE(rs41_temperature(c, m)) << missing;
    }
    // Without fragment 7 the temperature still reads, but the humidity doesn't, even with a valid
    // temperature handed in.
    auto c = all_fragments();
    c.arrived[7] = false;
    EXPECT_TRUE(rs41_temperature(c, m));
    EXPECT_FALSE(rs41_humidity(c, m, 10.0));

    // Two equal references, whether in the calibration or in the counts, leave no span to
    // interpolate over, so no temperature comes back.
    auto same_reference = all_fragments();
    put_float(same_reference, rs41_rf2_at, 750.0f);  // = rf1
    EXPECT_FALSE(rs41_temperature(same_reference, m));
    auto same_counts = m;
    same_counts[2] = same_counts[1];
    EXPECT_FALSE(rs41_temperature(all_fragments(), same_counts));

    // A flat polynomial: the temperature is p0 alone; the limits are strict.
    for (const auto& [p0, valid] : {std::pair{70.0f, false}, {-120.0f, false}, {69.5f, true}, {-119.5f, true}}) {
        auto flat = all_fragments();
        for (const auto at : {rs41_p1_at, rs41_p2_at, rs41_c1_at, rs41_c2_at}) put_float(flat, at, 0.0f);
        put_float(flat, rs41_p0_at, p0);
        const auto t = rs41_temperature(flat, m);
        EXPECT_EQ(t.has_value(), valid) << p0;
        if (t) {
            EXPECT_EQ(*t, p0);
        }
    }
}

TEST(Rs41Measurements, HumidityCorrectionsAndClamp) {
    // With h0 = 35 and reference counts 0 and 1000, a count of 800 lies 0.8 of the way between
    // them.
    auto c = all_fragments();
    put_float(c, rs41_h0_at, 35.0f);
    std::array<std::uint32_t, 12> m{};
    m[4] = 0, m[5] = 1000;
    // Captures by reference, so later changes to m[5] and to the calibration take effect in the
    // calls after them.
    auto at = [&](std::uint32_t count, double t) {
        m[3] = count;
        return rs41_humidity(c, m, t);
    };
    // fh = 0.8 reads 50 % before the corrections.
    EXPECT_NEAR(*at(800, 0.0), 50.0, 1e-9);
    // Above zero the correction subtracts: 50 - 11 / 5.5 = 48. At -30 it adds and one cold factor
    // applies, giving 61.0. At -50 a second factor joins in, giving about 83.2.
    EXPECT_NEAR(*at(800, 11.0), 48.0, 1e-9);
    EXPECT_NEAR(*at(800, -30.0), (50.0 + 30.0 / 5.5) * 1.1, 1e-9);
    EXPECT_NEAR(*at(800, -50.0), (50.0 + 50.0 / 5.5) * 1.3 * (1.0 + 10.0 / 120.0), 1e-9);
    // The ends of the reference span fall far outside 0 to 100 percent, so these two results are
    // the clamp's limits exactly.
    EXPECT_EQ(*at(1000, 0.0), 100.0);
    EXPECT_EQ(*at(500, 0.0), 0.0);
    // Both references are now 0, so there is no span. Below, the span is restored and h0 = 0 alone
    // is enough to refuse a reading.
    m[5] = 0;
    EXPECT_FALSE(at(800, 0.0));
    m[5] = 1000;
    put_float(c, rs41_h0_at, 0.0f);
    EXPECT_FALSE(at(800, 0.0));
}

TEST(Rs41Position, EarthCentredToLatitudeLongitudeHeight) {
    // 6,378,137 m is the equatorial radius of the WGS 84 ellipsoid, so this point has height 0 at
    // latitude and longitude 0.
    auto g = ecef_to_geodetic(6378137.0, 0.0, 0.0);
    EXPECT_NEAR(g.latitude, 0.0, 1e-12);
    EXPECT_NEAR(g.longitude, 0.0, 1e-12);
    EXPECT_NEAR(g.height, 0.0, 1e-6);
    g = ecef_to_geodetic(0.0, 6378137.0, 0.0);
    EXPECT_NEAR(g.longitude, 90.0, 1e-12);
    EXPECT_NEAR(g.height, 0.0, 1e-6);
    g = ecef_to_geodetic(-6378137.0 - 500.0, 0.0, 0.0);
    // On the far meridian 180 and -180 name the same place, so the sign is left open.
    EXPECT_NEAR(std::abs(g.longitude), 180.0, 1e-12);
    EXPECT_NEAR(g.height, 500.0, 1e-6);
    for (const auto& [lat, lon, h] :
         {std::tuple{40.0, -75.0, 9000.0}, {-33.9, 151.2, 31'000.0}, {64.8, -147.7, -50.0}}) {
        const auto [x, y, z] = testkit::geodetic_to_ecef(lat, lon, h);
        g = ecef_to_geodetic(x, y, z);
        // 1e-8 degrees of latitude is about a millimetre on the ground, in line with the height's
        // tolerance.
        EXPECT_NEAR(g.latitude, lat, 1e-8);
        EXPECT_NEAR(g.longitude, lon, 1e-12);
        EXPECT_NEAR(g.height, h, 1e-3);
    }
}

}  // namespace
}  // namespace bw
