#include "testkit/modes_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace bw::testkit {
namespace {

TEST(ModeSSignals, FramesAsPublished) {
    EXPECT_EQ(modes_hex(df17_frame(0x4840D6, identification_me("KLM1023"))), "8D4840D6202CC371C32CE0576098");

    AirbornePositionFields p;
    p.altitude_feet = 38'000;
    p.latitude_code = 93'000;
    p.longitude_code = 51'372;
    EXPECT_EQ(modes_hex(df17_frame(0x40621D, airborne_position_me(p))), "8D40621D58C382D690C8AC2863A7");
    p.odd = true;
    p.latitude_code = 74'158;
    p.longitude_code = 50'194;
    EXPECT_EQ(modes_hex(df17_frame(0x40621D, airborne_position_me(p))), "8D40621D58C386435CC412692AD6");

    VelocityFields v;
    v.ifr_capable = true;
    v.west = true;
    v.east_west = 9;
    v.south = true;
    v.north_south = 160;
    v.down = true;
    v.vertical_rate = 14;
    v.height_difference = 0x17;
    EXPECT_EQ(modes_hex(df17_frame(0x485020, velocity_me(v))), "8D485020994409940838175B284F");
    const VelocityFields g = ground_velocity(-8, -159, -832);
    EXPECT_EQ(g.east_west, 9u);
    EXPECT_EQ(g.north_south, 160u);
    EXPECT_EQ(g.vertical_rate, 14u);
    EXPECT_TRUE(g.west && g.south && g.down);

    // The published pair lies 52.2572 N, 3.9194 E; encoding that point gives codes within a step.
    const auto even = cpr_encode(52.2572021484375, 3.91937255859375, false);
    EXPECT_NEAR(even.latitude_code, 93'000.0, 1.0);
    EXPECT_NEAR(even.longitude_code, 51'372.0, 1.0);
    EXPECT_EQ(cpr_zones(52.2572), 36);
    EXPECT_EQ(cpr_zones(0), 59);
    EXPECT_EQ(cpr_zones(88), 1);

    const auto all_call = df11_all_call(0x4840D6);
    ASSERT_EQ(all_call.size(), 7u);
    EXPECT_EQ(all_call[0], 0x5D);
    EXPECT_EQ(flip_bits(modes_from_hex("8000"), {0, 15}), modes_from_hex("0001"));
}

TEST(ModeSSignals, PulsesAreAveragedOverEachSamplePeriod) {
    // A quarter of a sample late: the first pulse gives three quarters to its sample and a
    // quarter to the next.
    ModeSBurst burst;
    burst.frame = df17_frame(0x4840D6, identification_me("KLM1023"));
    burst.start = 10.25 / modes_rate;
    burst.amplitude = 0.4f;
    std::vector<std::complex<float>> out(300);
    add_modes_burst(out, 0.0, modes_rate, 0.0, burst);
    EXPECT_NEAR(std::abs(out[9]), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(out[10]), 0.3, 1e-6);
    EXPECT_NEAR(std::abs(out[11]), 0.1, 1e-6);
    EXPECT_NEAR(std::abs(out[12]), 0.3, 1e-6);  // the pulse at 1 microsecond
    // Data starts at 8 microseconds; the first bit is a one.
    EXPECT_NEAR(std::abs(out[26]), 0.3, 1e-6);

    // An offset turns the carrier: 50 kHz is a twentieth of a turn a microsecond.
    ModeSBurst turned = burst;
    turned.start = 10.0 / modes_rate;
    turned.offset_hz = 50'000.0;
    turned.phase = 1.0;
    std::vector<std::complex<float>> t(300);
    add_modes_burst(t, 0.0, modes_rate, 0.0, turned);
    const double a0 = std::arg(t[10]), a1 = std::arg(t[12]);
    EXPECT_NEAR(std::remainder(a1 - a0 - 0.05 * 2 * std::numbers::pi, 2 * std::numbers::pi), 0.0, 1e-5);
    EXPECT_NEAR(a0, 1.0 + 2 * std::numbers::pi * 50'000.0 * 0.25e-6, 1e-5);
    EXPECT_NEAR(std::abs(t[10]), 0.4 * std::sin(0.05 * std::numbers::pi / 2) / (0.05 * std::numbers::pi / 2), 1e-5);

    EXPECT_NEAR(modes_noise_rms(0.5f, 14.0), 0.5 / std::sqrt(2.0 * std::pow(10.0, 1.4)), 1e-7);
}

TEST(ModeSSignals, TheSceneHearsTheEmitterAsTheBlocksDo) {
    const auto frames =
        std::vector<ModeSBytes>{df17_frame(0xABCDEF, identification_me("ONE")), df11_all_call(0xABCDEF)};
    auto bursts = modes_traffic(frames, {.first_start = 50e-6, .seed = 3});
    auto emitter = std::make_shared<ModeSEmitter>(1'090'000'000.0);
    emitter->send(bursts);
    Scene scene;
    scene.add(emitter);
    // Rendered in two pieces that split the first frame.
    std::vector<std::uint8_t> a, b;
    scene.render_iq(a, 200, 1'090'000'000.0, modes_rate, 0.0);
    scene.render_iq(b, 1800, 1'090'000'000.0, modes_rate, 200 / modes_rate);
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(a, modes_iq(bursts, 2000, 0.0f, 1));
    EXPECT_TRUE(emitter->heard(1'089'000'001.0, modes_rate));
    EXPECT_FALSE(emitter->heard(1'080'000'000.0, modes_rate));
}

}  // namespace
}  // namespace bw::testkit
