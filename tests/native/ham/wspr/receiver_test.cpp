#include "src/ham/wspr/receiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace bw {
namespace {

constexpr std::size_t block_bytes = 65'536;

// `pairs` of a complex tone `hz` from the stick's centre, amplitude 100 of 127.5, from pair `first`.
std::vector<std::uint8_t> tone_bytes(double hz, std::size_t pairs, std::size_t first = 0) {
    std::vector<std::uint8_t> iq(2 * pairs);
    for (std::size_t n = 0; n < pairs; ++n) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(first + n) / wspr_stick_rate;
        iq[2 * n] = static_cast<std::uint8_t>(std::lround(127.5 + 100.0 * std::cos(phase)));
        iq[2 * n + 1] = static_cast<std::uint8_t>(std::lround(127.5 + 100.0 * std::sin(phase)));
    }
    return iq;
}

// One second after another of the tone through one receiver.
std::vector<std::complex<float>> receive(double hz, std::size_t seconds) {
    WsprReceiver receiver;
    std::vector<std::complex<float>> out;
    for (std::size_t first = 0; first < seconds * wspr_stick_rate; first += block_bytes / 2)
        receiver.process(tone_bytes(hz, block_bytes / 2, first), out);
    return out;
}

TEST(WsprReceiver, OutputRateAndOddBytes) {
    WsprReceiver receiver;
    std::vector<std::complex<float>> out;
    // 1,152,000 pairs a second: 375 a second once the histories are full.
    for (int s = 0; s < 3; ++s) {
        const std::size_t before = out.size();
        const std::vector<std::uint8_t> second(2 * wspr_stick_rate, 128);
        receiver.process(second, out);
        if (s > 0) {
            EXPECT_EQ(out.size() - before, 375u) << s;
        }
    }
    // An odd last byte is ignored: 3,071 pairs and a byte give nothing more than 3,071 pairs.
    WsprReceiver a, b;
    std::vector<std::complex<float>> from_a, from_b;
    std::vector<std::uint8_t> odd(2 * 3'072 * 40 + 1, 200);
    a.process(odd, from_a);
    odd.pop_back();
    b.process(odd, from_b);
    EXPECT_EQ(from_a, from_b);
    EXPECT_FALSE(from_a.empty());
}

TEST(WsprReceiver, ConstantBytesAreRemoved) {
    for (const std::uint8_t value : {std::uint8_t{128}, std::uint8_t{255}, std::uint8_t{0}}) {
        WsprReceiver receiver;
        std::vector<std::complex<float>> out;
        const std::vector<std::uint8_t> block(block_bytes, value);
        for (int b = 0; b < 200; ++b) receiver.process(block, out);
        ASSERT_GT(out.size(), 2'000u);
        for (std::size_t k = out.size() - 100; k < out.size(); ++k) EXPECT_LT(std::abs(out[k]), 1e-4f) << int{value};
    }
}

TEST(WsprReceiver, ToneAtTheBasebandCentreIsSteady) {
    // 251,500 Hz above the centre (dial + 1,500 Hz) comes out as a constant of its amplitude.
    const auto at_centre = receive(wspr_mix_hz, 3);
    ASSERT_GT(at_centre.size(), 1'000u);
    const std::complex<float> last = at_centre.back();
    EXPECT_NEAR(std::abs(last), 100.0 / 127.5, 0.01);
    for (std::size_t k = at_centre.size() - 200; k < at_centre.size(); ++k)
        EXPECT_LT(std::abs(at_centre[k] - last), 1e-3f);

    // 20 Hz above it turns at 20 Hz; 300 Hz away it is filtered out.
    const auto above = receive(wspr_mix_hz + 20.0, 3);
    const std::size_t k = above.size() - 10;
    const double turn = std::arg(above[k + 1] / above[k]);
    EXPECT_NEAR(turn, 2.0 * std::numbers::pi * 20.0 / 375.0, 1e-3);
    const auto away = receive(wspr_mix_hz + 300.0, 2);
    EXPECT_LT(std::abs(away.back()), 0.01f);
}

TEST(WsprBandPlan, TenDialsAndTheirTexts) {
    const auto plan = wspr_band_plan();
    ASSERT_EQ(plan.size(), 10u);
    const std::uint64_t dials[] = {1'836'600,  3'568'600,  5'364'700,  7'038'600,  10'138'700,
                                   14'095'600, 18'104'600, 21'094'600, 24'924'600, 28'124'600};
    for (std::size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(plan[i].dial_hz, dials[i]);
    EXPECT_EQ(plan.front().name, "160 meters");
    EXPECT_EQ(plan[2].name, "60 meters");
    EXPECT_EQ(plan.back().name, "10 meters");
    EXPECT_EQ(band_plan_row(plan, 14'095'600), 5u);
    EXPECT_EQ(band_plan_row(plan, 14'095'601), std::nullopt);
    EXPECT_EQ(wspr_band_text(14'095'600), "20 meters, 14.0956 MHz");
    EXPECT_EQ(wspr_band_text(14'095'000), "WSPR, 14.095 MHz");
    EXPECT_EQ(wspr_band_text(1'836'600), "160 meters, 1.8366 MHz");
}

}  // namespace
}  // namespace bw
