#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "testkit/analog_emitters.h"

namespace bw {
namespace {

constexpr double rate = 1'152'000.0;
constexpr double centre = 144'140'000.0;

// The mean frequency in Hz of the stretch, from the phase turned between neighbouring samples.
double mean_frequency(const std::vector<std::complex<float>>& iq, std::size_t from, std::size_t count) {
    std::complex<double> sum;
    for (std::size_t i = from + 1; i < from + count; ++i)
        sum += std::complex<double>(iq[i]) * std::conj(std::complex<double>(iq[i - 1]));
    return std::arg(sum) * rate / (2.0 * std::numbers::pi);
}

// Renders `seconds` of the emitter in blocks of 32,768 pairs, as a stick reads them.
std::vector<std::complex<float>> render(testkit::Emitter& e, double seconds) {
    const auto total = static_cast<std::size_t>(seconds * rate);
    std::vector<std::complex<float>> iq(total);
    for (std::size_t at = 0; at < total; at += 32'768) {
        const std::size_t n = std::min<std::size_t>(32'768, total - at);
        e.render(std::span(iq).subspan(at, n), centre, rate, static_cast<double>(at) / rate);
    }
    return iq;
}

TEST(SoundFmEmitter, SoundDeviatesTheCarrierAndTheDriftMovesIt) {
    // Half of full scale held for the first half second: 1,500 Hz above the carrier, then the
    // carrier alone.
    const std::vector<float> held(24'000, 0.5f);
    auto fixed = testkit::narrow_fm_sound(centre + 250'000.0, 0.5f, held);
    const auto a = render(*fixed, 1.0);
    EXPECT_NEAR(mean_frequency(a, 100'000, 50'000), 251'500.0, 5.0);
    EXPECT_NEAR(mean_frequency(a, 900'000, 50'000), 250'000.0, 5.0);
    EXPECT_TRUE(fixed->heard(centre, rate));
    EXPECT_FALSE(fixed->heard(centre + 1'000'000.0, rate));

    // A drift from -10 kHz rising 20 kHz a second, like a satellite's pass sped up.
    auto drifting =
        testkit::drifting_fm_sound(centre + 250'000.0, 0.5f, {}, [](double t) { return -10'000.0 + 20'000.0 * t; });
    const auto b = render(*drifting, 1.0);
    for (const double t : {0.1, 0.5, 0.9}) {
        const auto at = static_cast<std::size_t>(t * rate);
        EXPECT_NEAR(mean_frequency(b, at - 500, 1'000), 240'000.0 + 20'000.0 * t, 20.0) << t;
    }
    // Its reach takes the drift in.
    EXPECT_TRUE(drifting->heard(centre + 250'000.0 + 576'000.0 + 10'000.0, rate));
}

TEST(SoundFmEmitter, RepeatsTheSoundAndStaysSmoothAcrossARetune) {
    const std::vector<float> held(4'800, 1.0f);  // 0.1 s at full deviation
    auto e = testkit::narrow_fm_sound(centre + 100'000.0, 0.5f, held, 0.2, 1.0);
    std::vector<std::complex<float>> iq(static_cast<std::size_t>(1.5 * rate));
    // Rendered first at one centre, then 50 kHz higher from 0.7 s on.
    const auto split = static_cast<std::size_t>(0.7 * rate);
    e->render(std::span(iq).first(split), centre, rate, 0.0);
    e->render(std::span(iq).subspan(split), centre + 50'000.0, rate, 0.7);
    EXPECT_NEAR(mean_frequency(iq, static_cast<std::size_t>(0.1 * rate), 10'000), 100'000.0, 5.0);
    EXPECT_NEAR(mean_frequency(iq, static_cast<std::size_t>(0.25 * rate), 10'000), 103'000.0, 5.0);
    EXPECT_NEAR(mean_frequency(iq, static_cast<std::size_t>(0.8 * rate), 10'000), 50'000.0, 5.0);
    EXPECT_NEAR(mean_frequency(iq, static_cast<std::size_t>(1.25 * rate), 10'000), 53'000.0, 5.0);
    // The amplitude is constant: no step where the centre moved.
    EXPECT_NEAR(std::abs(iq[split]), 0.5f, 1e-4f);
}

}  // namespace
}  // namespace bw
