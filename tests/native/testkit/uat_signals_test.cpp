#include "testkit/uat_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>

namespace bw {
namespace {

using testkit::UatBytes;

TEST(UatSignals, FieldPowersFollowThePolynomial) {
    // x^8 = x^7 + x^2 + x + 1 once reduced by x^8 + x^7 + x^2 + x + 1.
    EXPECT_EQ(testkit::uat_field_power(7), 0x80);
    EXPECT_EQ(testkit::uat_field_power(8), 0x87);
    EXPECT_EQ(testkit::uat_field_power(9), 0x89);  // 0x87 doubled is 0x10E, less 0x187
    // α is primitive: its 255 powers are every non-zero byte once.
    std::set<unsigned> seen;
    for (unsigned e = 0; e < 255; ++e) seen.insert(testkit::uat_field_power(e));
    EXPECT_EQ(seen.size(), 255u);
    EXPECT_FALSE(seen.contains(0));
    EXPECT_EQ(testkit::uat_field_power(255), 1);
    EXPECT_EQ(testkit::uat_field_multiply(0x87, 0x02), 0x89);
    EXPECT_EQ(testkit::uat_field_multiply(0x53, 0x00), 0x00);
}

TEST(UatSignals, ParityOfASmallCaseWorkedByHand) {
    // α^120 = 0xE1 and α^121 = 0xE1 doubled = 0x1C2 less 0x187 = 0x45; α^241 is their product.
    ASSERT_EQ(testkit::uat_field_power(120), 0xE1);
    ASSERT_EQ(testkit::uat_field_power(121), 0x45);
    const std::uint8_t a241 = testkit::uat_field_power(241);
    EXPECT_EQ(testkit::uat_field_multiply(0xE1, 0x45), a241);
    // (x + α^120)(x + α^121) = x^2 + (α^120 + α^121) x + α^241, and 0xE1 + 0x45 = 0xA4.
    EXPECT_EQ(testkit::uat_rs_generator(2), (UatBytes{0x01, 0xA4, a241}));
    // The message 1 is x^2 once shifted; its remainder by the generator is the generator's tail.
    EXPECT_EQ(testkit::uat_rs_encode(UatBytes{0x01}, 2), (UatBytes{0x01, 0xA4, a241}));
    EXPECT_EQ(testkit::uat_rs_encode(UatBytes{0x00, 0x00}, 2), (UatBytes{0, 0, 0, 0}));
}

TEST(UatSignals, EveryEncodedFrameHasZeroSyndromes) {
    std::mt19937 rng(3);
    for (int n = 0; n < 200; ++n) {
        UatBytes payload(n % 2 ? 34 : 18);
        for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
        const UatBytes frame = testkit::uat_frame_with_parity(payload);
        const unsigned parity = payload.size() == 34 ? 14 : 12;
        ASSERT_EQ(frame.size(), payload.size() + parity);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame.begin()));
        EXPECT_EQ(testkit::uat_rs_syndromes(frame, parity), UatBytes(parity, 0));
        UatBytes damaged = frame;
        damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        EXPECT_NE(testkit::uat_rs_syndromes(damaged, parity), UatBytes(parity, 0));
    }
    EXPECT_TRUE(testkit::uat_frame_with_parity(UatBytes(20, 0)).empty());
}

TEST(UatSignals, PayloadFieldsLandWhereTheyBelong) {
    testkit::UatPayloadFields f;
    f.type_code = 1;
    f.qualifier = 2;
    f.address = 0xA1B2C3;
    f.raw_latitude = 0x7FFFFF;
    f.raw_longitude = 0x800001;
    f.integrity = 0xA;
    f.altitude_feet = 5000;  // (5000 + 1025) / 25 = 241 = 0x0F1
    f.air_ground = 1;
    f.south = true;
    f.north_south = 0x3FF;
    f.west = true;
    f.east_west = 0x201;
    f.down = true;
    f.vertical_rate = 0x1FF;
    f.call_sign = "N12";
    f.emitter_category = 1;
    const UatBytes p = testkit::uat_payload(f);
    ASSERT_EQ(p.size(), 34u);
    EXPECT_EQ(p[0], (1u << 3) | 2u);
    EXPECT_EQ(p[1], 0xA1);
    EXPECT_EQ(p[3], 0xC3);
    EXPECT_EQ(p[4], 0xFF);
    EXPECT_EQ(p[5], 0xFF);
    EXPECT_EQ(p[6], 0xFF);  // seven latitude bits and the top longitude bit
    EXPECT_EQ(p[7], 0x00);
    EXPECT_EQ(p[9], 0x02);
    EXPECT_EQ(p[10], 0x0F);
    EXPECT_EQ(p[11], 0x1A);
    EXPECT_EQ(p[12], 0x40 | 0x10 | 0x0F);
    EXPECT_EQ(p[13], 0xFC | 0x02 | 0x01);
    EXPECT_EQ(p[14], 0x00);
    EXPECT_EQ(p[15], 0x80 | 0x20 | 0x1F);
    EXPECT_EQ(p[16], 0xF0);
    // "N12     ": N is 23, the space 36: 1 × 1600 + 23 × 40 + 1, 2 × 1600 + 36 × 40 + 36, ...
    EXPECT_EQ((p[17] << 8) | p[18], 1600 + 23 * 40 + 1);
    EXPECT_EQ((p[19] << 8) | p[20], 2 * 1600 + 36 * 40 + 36);
    EXPECT_EQ((p[21] << 8) | p[22], 36 * 1600 + 36 * 40 + 36);
    EXPECT_EQ(p[26], 0x02);
    f.long_frame = false;
    EXPECT_EQ(testkit::uat_payload(f).size(), 18u);
}

TEST(UatSignals, TheFrequencyFollowsTheBits) {
    // A clean burst heard at 2,083,334 pairs a second, two samples a bit: the phase step across
    // the middle of each bit is about ±0.3 × 2π × 1,041,667 / 2,083,334 = ±0.94 radians.
    testkit::UatBurst b;
    b.frame = testkit::uat_frame_with_parity(UatBytes(18, 0x5A));
    b.start = 10.0 / testkit::uat_rate;
    b.amplitude = 0.8f;
    const std::size_t pairs = 1200;
    const auto iq = testkit::uat_iq(std::span(&b, 1), pairs, 0.0f, 1);
    std::vector<int> bits;
    for (unsigned i = 0; i < b.lead_bits; ++i) bits.push_back((b.lead >> (b.lead_bits - 1 - i)) & 1u);
    for (int i = 35; i >= 0; --i) bits.push_back((b.sync >> i) & 1u);
    for (std::uint8_t byte : b.frame)
        for (int i = 7; i >= 0; --i) bits.push_back((byte >> i) & 1);
    const double full = 2.0 * std::numbers::pi * testkit::uat_deviation_hz / testkit::uat_rate;
    for (std::size_t j = 1; j < bits.size(); ++j) {
        // The step from the sample a quarter bit before the middle of bit j to the one after.
        const std::size_t k = 10 + 2 * j;
        const auto at = [&](std::size_t s) { return std::complex<double>(iq[2 * s] - 127.5, iq[2 * s + 1] - 127.5); };
        const double step = std::arg(at(k + 1) * std::conj(at(k)));
        const double want = bits[j] ? full : -full;
        EXPECT_NEAR(step, want, 0.25) << "bit " << j;
    }
    // Nothing before the key comes on, nothing once it is off.
    EXPECT_EQ(iq[0], 128);
    EXPECT_EQ(iq[2 * (pairs - 1)], 128);
    EXPECT_NEAR(testkit::uat_burst_seconds(b), (4 + 36 + 240 + 0.5) / testkit::uat_bit_rate, 1e-12);
}

TEST(UatSignals, NoiseForASignalToNoiseRatio) {
    // 10 dB: the carrier's power (a^2) is ten times the noise's (2 σ^2).
    const float s = testkit::uat_noise_rms(0.5f, 10.0);
    EXPECT_NEAR(0.25 / (2.0 * s * s), 10.0, 1e-4);
}

}  // namespace
}  // namespace bw
