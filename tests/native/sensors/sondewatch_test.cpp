#include "src/sensors/sondewatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "src/sensors/sonde/demod.h"
#include "src/sensors/sonde/frame.h"
#include "testkit/sonde_signals.h"

namespace bw {
namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

std::vector<std::uint8_t> tone_iq(double hz, std::size_t pairs) {
    std::vector<std::uint8_t> iq(2 * pairs);
    for (std::size_t n = 0; n < pairs; ++n) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / sonde_stick_rate;
        iq[2 * n] = static_cast<std::uint8_t>(std::lround(127.5 + 90.0 * std::cos(phase)));
        iq[2 * n + 1] = static_cast<std::uint8_t>(std::lround(127.5 + 90.0 * std::sin(phase)));
    }
    return iq;
}

TEST(SondeReceiver, ToneAKilohertzAboveOrBelowReadsItsPhaseStep) {
    for (const double offset : {1'000.0, -1'000.0}) {
        SondeReceiver receiver;
        std::vector<float> out;
        const auto iq = tone_iq(sonde_offset_hz + offset, 115'200);
        // In blocks of odd sizes, the last with an odd byte over.
        std::size_t at = 0;
        for (const std::size_t size : {1'001u, 65'536u, 7u, 100'000u}) {
            receiver.process(std::span(iq).subspan(at, size), out);
            at += size & ~std::size_t{1};
        }
        receiver.process(std::span(iq).subspan(at), out);
        ASSERT_GT(out.size(), 4'700u);
        ASSERT_LT(out.size(), 4'801u);
        const float want = static_cast<float>(2.0 * std::numbers::pi * offset / sonde_sound_rate);
        for (std::size_t k = 100; k < out.size(); ++k) ASSERT_NEAR(out[k], want, 0.002) << k;
    }
}

Frames flight_frames(std::uint32_t count) {
    const testkit::Rs41Flight flight{.serial = "S1234567", .start_height = 9'000.0, .climb = 5.0};
    Frames frames;
    for (std::uint32_t s = 0; s < count; ++s)
        frames.push_back(testkit::rs41_frame(testkit::rs41_flight_fields(flight, s)));
    return frames;
}

Frames receive(const std::vector<std::uint8_t>& iq) {
    SondeReceiver receiver;
    Rs41Demod demod(48'000.0f);
    Frames got;
    std::vector<float> sound;
    for (std::size_t at = 0; at < iq.size(); at += 65'536) {
        sound.clear();
        receiver.process(std::span(iq).subspan(at, std::min<std::size_t>(65'536, iq.size() - at)), sound);
        for (auto& f : rs41_demodulate(demod, sound)) got.push_back(std::move(f));
    }
    return got;
}

TEST(SondeReceiver, TransmittersFramesComeThroughExactlyAt18Db) {
    const auto sent = flight_frames(4);
    const auto got = receive(testkit::rs41_iq(sent, {.eb_n0_db = 18.0, .seed = 4}));
    EXPECT_EQ(got, sent);
    const auto r = decode_rs41_frame(got.at(0));
    EXPECT_EQ(r.serial, "S1234567");
    ASSERT_TRUE(r.position);
    EXPECT_NEAR(ecef_to_geodetic(r.position->x, r.position->y, r.position->z).height, 9'000.0, 0.02);
}

TEST(SondeReceiver, NoiseGivesNoFrame) {
    const auto iq = testkit::rs41_noise_iq(3 * sonde_stick_rate, {.eb_n0_db = 18.0, .seed = 9});
    for (const auto& f : receive(iq)) {
        const auto r = decode_rs41_frame(f);
        EXPECT_FALSE(r.serial || r.position || r.measurements);
    }
}

TEST(Rs41Demod, TransmittersFramesComeThroughExactlyFromSoundAt20Db) {
    const auto sent = flight_frames(4);
    Rs41Demod demod(48'000.0f);
    EXPECT_EQ(rs41_demodulate(demod, testkit::rs41_sound(sent, 20.0, 6)), sent);
    Rs41Demod on_noise(48'000.0f);
    for (const auto& f : rs41_demodulate(on_noise, testkit::rs41_noise_sound(5 * 48'000, 2))) {
        const auto r = decode_rs41_frame(f);
        EXPECT_FALSE(r.serial || r.position || r.measurements);
    }
}

}  // namespace
}  // namespace bw
