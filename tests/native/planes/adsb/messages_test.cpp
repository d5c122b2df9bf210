/*
 * Checks the decoding of ADS-B messages from whole Mode S frames: call signs, airborne positions
 * with altitude, ground velocities, and what is left as AdsbOther. Known frames with known answers
 * anchor the decoder, and frames built by the testkit then cover the edges of each field. Small
 * helpers set the message fields, squitter wraps them in a DF17 frame with an address, and the
 * decoded variant is checked for its type and values.
 */
#include "src/planes/adsb/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "testkit/modes_signals.h"

namespace bw {
namespace {

using testkit::AdsbMe;

// The frame's own size decides how many bytes are copied, so the source must hold at least that
// many.
ModeSFrame frame_of(const testkit::ModeSBytes& bytes) {
    ModeSFrame f{};
    std::copy_n(bytes.begin(), f.size(), f.begin());
    return f;
}

ModeSFrame from_hex(const char* hex) {
    return frame_of(testkit::modes_from_hex(hex));
}

ModeSFrame squitter(const AdsbMe& me, std::uint32_t address = 0xA1B2C3) {
    return frame_of(testkit::df17_frame(address, me));
}

// An identification of eight raw six-bit codes.
AdsbMe identification_codes(const std::array<unsigned, 8>& codes) {
    AdsbMe me{};
    // The type code fills the top five bits of the first byte; 4 is one of the identification
    // codes.
    me[0] = 4 << 3;
    std::uint64_t bits = 0;
    // Eight codes of six bits make 48 bits, first character highest. They are then written to
    // bytes 1 to 6 from the top down, with shifts of 40, 32 and so on to 0.
    for (unsigned c : codes) bits = (bits << 6) | (c & 63u);
    for (int b = 0; b < 6; ++b) me[static_cast<std::size_t>(1 + b)] = static_cast<std::uint8_t>(bits >> (40 - 8 * b));
    return me;
}

// Speeds and vertical rate are given as raw field values, which are one more than the count of
// steps; 0 means there is no information.
AdsbMe velocity(unsigned subtype, bool west, unsigned vew, bool south, unsigned vns, bool down, unsigned vr) {
    testkit::VelocityFields v;
    v.subtype = subtype;
    v.west = west;
    v.east_west = vew;
    v.south = south;
    v.north_south = vns;
    v.down = down;
    v.vertical_rate = vr;
    return testkit::velocity_me(v);
}

// Leave feet empty to send raw_altitude as the twelve-bit field, which allows altitudes that the
// builder wouldn't encode.
AdsbMe position(std::optional<int> feet, unsigned raw_altitude = 0) {
    testkit::AirbornePositionFields p;
    p.altitude_feet = feet;
    p.raw_altitude = raw_altitude;
    p.latitude_code = 0x1ABCD;
    p.longitude_code = 0x0F00F;
    p.odd = true;
    return testkit::airborne_position_me(p);
}

TEST(AdsbMessage, PublishedFrames) {
    const auto id = decode_adsb_message(from_hex("8D4840D6202CC371C32CE0576098"));
    EXPECT_EQ(id.address, 0x4840D6u);
    EXPECT_EQ(std::get<AdsbIdentification>(id.kind).call_sign, "KLM1023");

    const auto even = decode_adsb_message(from_hex("8D40621D58C382D690C8AC2863A7"));
    EXPECT_EQ(even.address, 0x40621Du);
    EXPECT_EQ(std::get<AdsbPosition>(even.kind), (AdsbPosition{false, 93'000, 51'372, 38'000}));
    const auto odd = decode_adsb_message(from_hex("8D40621D58C386435CC412692AD6"));
    EXPECT_EQ(std::get<AdsbPosition>(odd.kind), (AdsbPosition{true, 74'158, 50'194, 38'000}));

    const auto moving = decode_adsb_message(from_hex("8D485020994409940838175B284F"));
    EXPECT_EQ(moving.address, 0x485020u);
    const auto& v = std::get<AdsbVelocity>(moving.kind);
    // Speed and heading are worked out from two speed components, so they are compared within the
    // rounding of the expected figures.
    EXPECT_NEAR(v.speed, 159.2, 0.05);
    EXPECT_NEAR(v.heading, 182.88, 0.01);
    EXPECT_EQ(v.climb, -832);
}

TEST(AdsbMessage, CallSigns) {
    struct Case {
        const char* name;
        AdsbMe me;
        const char* call_sign;
    };
    // Code 0 reads as a fill mark, shown as #, and 32 as a space; 27 and 31, which stand for no
    // character, count as fill too. Padding goes from the ends only: 1, 0, 2, 32, 3 followed by
    // fill gives A#B C.
    const Case cases[] = {
        {"seven characters and a space", testkit::identification_me("ABC1234"), "ABC1234"},
        {"eight characters", testkit::identification_me("N123AB45"), "N123AB45"},
        {"all fill codes", identification_codes({0, 0, 0, 0, 0, 0, 0, 0}), ""},
        {"fill and spaces", identification_codes({32, 0, 32, 0, 27, 31, 32, 0}), ""},
        {"fill inside stays", identification_codes({1, 0, 2, 32, 3, 0, 0, 32}), "A#B C"},
        {"leading spaces go", identification_codes({32, 32, 21, 1, 12, 50, 0, 0}), "UAL2"},
        {"type code 1", testkit::identification_me("FIRST", 1, 3), "FIRST"},
    };
    for (const auto& c : cases) {
        const auto m = decode_adsb_message(squitter(c.me));
        ASSERT_TRUE(std::holds_alternative<AdsbIdentification>(m.kind)) << c.name;
        EXPECT_EQ(std::get<AdsbIdentification>(m.kind).call_sign, c.call_sign) << c.name;
    }
}

TEST(AdsbMessage, Altitudes) {
    const auto with_q = decode_adsb_message(squitter(position(35'000)));
    const auto& p = std::get<AdsbPosition>(with_q.kind);
    // With the Q bit set, altitude is n * 25 - 1,000 feet: 1,440 * 25 - 1,000 = 35,000.
    EXPECT_EQ(p.altitude, 35'000);  // n = 1,440
    EXPECT_TRUE(p.odd);
    EXPECT_EQ(p.latitude_code, 0x1ABCDu);
    EXPECT_EQ(p.longitude_code, 0x0F00Fu);
    // The same eleven bits with the Q bit clear: the Gray-coded form, not read.
    const unsigned n = 1440;
    // Puts the upper seven bits of n above the Q bit and the lower four below it, leaving the Q
    // bit, 0x10, clear. For 1,440 this gives 90 * 32 = 2,880.
    const unsigned gray_field = ((n >> 4) << 5) | (n & 0xF);
    const auto without_q = decode_adsb_message(squitter(position(std::nullopt, gray_field)));
    EXPECT_EQ(std::get<AdsbPosition>(without_q.kind).altitude, std::nullopt);
    // These are the ends of the range: n = 0 gives -1,000 feet, and with all bits set n = 2,047
    // gives 2,047 * 25 - 1,000 = 50,175.
    EXPECT_EQ(std::get<AdsbPosition>(decode_adsb_message(squitter(position(-1'000))).kind).altitude, -1'000);
    EXPECT_EQ(std::get<AdsbPosition>(decode_adsb_message(squitter(position(std::nullopt, 0xFFF))).kind).altitude,
              50'175);
}

TEST(AdsbMessage, Velocities) {
    struct Case {
        const char* name;
        AdsbMe me;
        double speed;
        double heading;
        std::optional<std::int32_t> climb;
    };
    // A raw 101 is 100 knots, and subtype 2 counts in steps of 4, so 11 is 10 * 4 = 40 knots. The
    // climb counts 64 feet a minute: 33 gives 32 * 64 = 2,048, 1 is level flight, and 0 leaves the
    // climb empty.
    const Case cases[] = {
        {"north at 100 knots", velocity(1, false, 1, false, 101, false, 0), 100, 0, std::nullopt},
        {"west at 100 knots", velocity(1, true, 101, false, 1, false, 1), 100, 270, 0},
        {"south-east", velocity(1, false, 101, true, 101, false, 1), 141.42135623730951, 135, 0},
        {"supersonic steps of 4 knots", velocity(2, false, 11, false, 1, false, 0), 40, 90, std::nullopt},
        {"going down 2,048 feet a minute", velocity(1, false, 1, false, 2, true, 33), 1, 0, -2'048},
        {"climbing", velocity(1, false, 1, false, 2, false, 33), 1, 0, 2'048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = decode_adsb_message(squitter(c.me));
        ASSERT_TRUE(std::holds_alternative<AdsbVelocity>(m.kind));
        const auto& v = std::get<AdsbVelocity>(m.kind);
        EXPECT_NEAR(v.speed, c.speed, 1e-9);
        EXPECT_NEAR(v.heading, c.heading, 1e-9);
        // Heading must lie from 0 up to but not including 360, so west has to come out as 270 and
        // not -90.
        EXPECT_GE(v.heading, 0.0);
        EXPECT_LT(v.heading, 360.0);
        EXPECT_EQ(v.climb, c.climb);
    }
}

TEST(AdsbMessage, EverythingElseIsOther) {
    struct Case {
        const char* name;
        AdsbMe me;
    };
    AdsbMe tc0{}, tc5{}, tc20{}, tc31{};
    tc5[0] = 5 << 3;
    tc20[0] = 20 << 3;
    tc31[0] = 31 << 3;
    // A velocity with either speed field at 0 has no usable direction, so the whole message
    // becomes AdsbOther even though its vertical rate is filled in. Subtypes 3 and 4 carry
    // airspeed instead of ground speed and are not read.
    const Case cases[] = {
        {"type code 0", tc0},
        {"surface position", tc5},
        {"satellite-height position", tc20},
        {"type code 31", tc31},
        {"no east-west speed", velocity(1, false, 0, false, 50, false, 10)},
        {"no north-south speed", velocity(1, false, 50, false, 0, true, 10)},
        {"airspeed subtype 3", velocity(3, false, 50, false, 50, false, 10)},
        {"airspeed subtype 4", velocity(4, false, 50, false, 50, false, 10)},
    };
    for (const auto& c : cases) {
        const auto m = decode_adsb_message(squitter(c.me, 0x00ABCD));
        EXPECT_TRUE(std::holds_alternative<AdsbOther>(m.kind)) << c.name;
        // The address is still filled in when the content isn't read, including its leading zeros.
        EXPECT_EQ(m.address, 0x00ABCDu) << c.name;
    }
}

TEST(AdsbMessage, CallSignPaddingIsTrimmed) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // Fill marks and spaces are trimmed from both ends in any mixture, so ### # leaves nothing. A
    // mark between letters stays, and a tab is not padding.
    const Case cases[] = {
        {"##AB12## ", "AB12"}, {"", ""}, {"### #", ""}, {"A#B", "A#B"}, {"\tAB #", "\tAB"}, {" UAL123 ", "UAL123"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_callsign_padding(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace bw
