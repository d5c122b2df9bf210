// The slicer and the decoders together on the test transmitter's signals in noise of 2.5 steps
// RMS a component, fed 65,536 bytes at a time as the sensor listener reads its stick.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "src/sensors/sensors/decoders.h"
#include "src/sensors/sensors/slicer.h"
#include "testkit/sensor_signals.h"

namespace bw {
namespace {

using testkit::SensorLayout;

constexpr std::size_t block_bytes = 65'536;

std::vector<SensorReading> decode_blocks(std::span<const std::uint8_t> iq) {
    SensorSlicer slicer;
    std::vector<SensorReading> found;
    for (std::size_t at = 0; at < iq.size(); at += block_bytes) {
        const auto packets = slice_sensor_pulses(slicer, iq.subspan(at, std::min(block_bytes, iq.size() - at)));
        const auto readings = collect_sensor_readings(packets);
        found.insert(found.end(), readings.begin(), readings.end());
    }
    return found;
}

// What the message itself says, read from its bytes as the decoder reads a row or a window.
std::optional<SensorReading> reading_sent(const testkit::SensorTransmission& tx) {
    if (tx.layout == SensorLayout::Ambient)
        return decode_ambient_bytes(std::span<const std::uint8_t, 6>(tx.message.data(), 6));
    SensorBits bits;
    for (const std::uint8_t b : tx.message)
        for (int k = 7; k >= 0; --k) bits.push_back((b >> k) & 1u);
    return tx.layout == SensorLayout::LaCrosse ? decode_lacrosse_row(bits) : decode_acurite_row(bits);
}

struct Tally {
    std::size_t sent = 0, read = 0, never_sent = 0;
};

// Each transmission counts as read when its exact reading came out; a reading no transmission
// carried is false.
Tally tally(const std::vector<testkit::SensorTransmission>& traffic, const std::vector<SensorReading>& found) {
    Tally t;
    std::vector<SensorReading> expected;
    for (const auto& tx : traffic) {
        const auto sent = reading_sent(tx);
        EXPECT_TRUE(sent);
        expected.push_back(sent.value_or(SensorReading{}));
    }
    std::vector<bool> heard(traffic.size(), false);
    for (const auto& r : found) {
        bool matched = false;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            if (expected[k] == r) {
                heard[k] = true;
                matched = true;
            }
        }
        if (!matched) ++t.never_sent;
    }
    t.sent = traffic.size();
    for (const bool h : heard) t.read += h ? 1 : 0;
    return t;
}

Tally on_the_air(std::span<const SensorLayout> layouts, std::size_t count, double snr_db, std::uint32_t seed,
                 float noise_rms = testkit::sensor_noise_rms) {
    const auto traffic = testkit::sensor_traffic(
        layouts, count, {.amplitude = testkit::sensor_amplitude(snr_db, noise_rms), .jitter_us = 30.0, .seed = seed});
    std::vector<testkit::OokBurst> bursts;
    for (const auto& tx : traffic) bursts.push_back(tx.burst);
    const auto iq = testkit::sensor_iq(bursts, testkit::sensor_traffic_pairs(traffic), noise_rms, seed + 1);
    return tally(traffic, decode_blocks(iq));
}

TEST(SensorsOnTheAir, EveryKindDecodesExactlyAtFourteenDecibels) {
    struct Case {
        const char* name;
        SensorLayout layout;
    };
    const Case cases[] = {{"tower", SensorLayout::Tower},
                          {"5-in-1", SensorLayout::FiveInOne},
                          {"La Crosse", SensorLayout::LaCrosse},
                          {"Ambient Weather", SensorLayout::Ambient}};
    for (const auto& c : cases) {
        const SensorLayout one[] = {c.layout};
        const Tally t = on_the_air(one, 60, 14.0, 40);
        EXPECT_EQ(t.read, t.sent) << c.name;
        EXPECT_EQ(t.never_sent, 0u) << c.name;
    }
}

// Noise of 25 steps RMS, as many sticks hear: the floor finds it from the first block, and at 20
// dB (a carrier past the stick's full scale) the sensors are read as in quiet noise.
TEST(SensorsOnTheAir, EveryKindDecodesInNoiseTenTimesAsLoud) {
    const float loud = 10.0f * testkit::sensor_noise_rms;
    const SensorLayout all[] = {SensorLayout::Tower, SensorLayout::FiveInOne, SensorLayout::LaCrosse,
                                SensorLayout::Ambient};
    for (std::size_t k = 0; k < 4; ++k) {
        const SensorLayout one[] = {all[k]};
        const Tally t = on_the_air(one, 40, 20.0, static_cast<std::uint32_t>(60 + k), loud);
        EXPECT_GE(t.read * 10, t.sent * 9) << "layout " << k;
        EXPECT_EQ(t.never_sent, 0u) << "layout " << k;
    }

    testkit::SensorNoise noise(loud, 78);
    std::vector<std::uint8_t> block(block_bytes);
    SensorSlicer slicer;
    std::size_t readings = 0;
    for (std::size_t n = 0; n < 60 * 250'000 / (block_bytes / 2); ++n) {
        noise.fill(block);
        readings += collect_sensor_readings(slice_sensor_pulses(slicer, block)).size();
    }
    EXPECT_EQ(readings, 0u);
    // The mean magnitude of that noise is 25 x 1.2533 steps.
    EXPECT_NEAR(slicer.noise_floor, 31.3f, 2.0f);
}

// EV1527 remote controls share the band: twelve repeats of 24 bits in one packet, whose level
// stream offered hundreds of windows to the Ambient Weather search and now and then passed its
// checks. Their bursts give no reading, clean or on the air.
TEST(SensorsOnTheAir, RemoteControlsGiveNoReading) {
    std::size_t clean_readings = 0;
    for (std::uint32_t seed = 0; seed < 5'000; ++seed) {
        const auto code = testkit::random_sensor_message(SensorLayout::Ev1527, seed);
        const auto pulses = testkit::sensor_pulses(SensorLayout::Ev1527, code, 30.0, seed);
        clean_readings += decode_sensor_packet(testkit::ideal_sensor_packet(pulses)).size();
    }
    EXPECT_EQ(clean_readings, 0u);
    const SensorLayout remote[] = {SensorLayout::Ev1527};
    for (const double snr : {14.0, 30.0}) {
        const auto traffic = testkit::sensor_traffic(
            remote, 200, {.amplitude = testkit::sensor_amplitude(snr), .seed = static_cast<std::uint32_t>(snr)});
        std::vector<testkit::OokBurst> bursts;
        for (const auto& tx : traffic) bursts.push_back(tx.burst);
        const auto iq =
            testkit::sensor_iq(bursts, testkit::sensor_traffic_pairs(traffic), testkit::sensor_noise_rms, 5);
        EXPECT_TRUE(decode_blocks(iq).empty()) << snr << " dB";
    }
}

TEST(SensorsOnTheAir, ShareReadBySignalToNoise) {
    const SensorLayout all[] = {SensorLayout::Tower, SensorLayout::FiveInOne, SensorLayout::LaCrosse,
                                SensorLayout::Ambient};
    std::printf("signal to noise: tower, 5-in-1, La Crosse, Ambient Weather read; readings never sent\n");
    for (const int tenth : {100, 110, 120, 130, 140, 160}) {
        const double snr = tenth / 10.0;
        std::printf("%5.1f dB:", snr);
        std::size_t false_readings = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const SensorLayout one[] = {all[k]};
            const Tally t = on_the_air(one, 40, snr, static_cast<std::uint32_t>(tenth * 10 + k));
            std::printf(" %5.1f %%", 100.0 * static_cast<double>(t.read) / static_cast<double>(t.sent));
            false_readings += t.never_sent;
            if (snr >= 14.0) {
                EXPECT_GE(t.read * 10, t.sent * 9) << snr << " dB, layout " << k;
            }
        }
        std::printf("; %zu\n", false_readings);
        EXPECT_EQ(false_readings, 0u) << snr << " dB";
    }
}

// The Ambient Weather search takes the first window of each of its four sequences that passes; now
// and then a window that overlaps the message's edge passes first in one of them.
TEST(SensorsOnTheAir, CleanAmbientWeatherBurstsRarelyGiveASecondReading) {
    const SensorLayout ambient[] = {SensorLayout::Ambient};
    const auto traffic = testkit::sensor_traffic(ambient, 3'000, {.jitter_us = 0.0, .seed = 9});
    std::size_t extra = 0;
    for (const auto& tx : traffic) {
        const auto found = decode_sensor_packet(testkit::ideal_sensor_packet(tx.burst.pulses));
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found[0], reading_sent(tx));
        extra += found.size() - 1;
    }
    std::printf("clean Ambient Weather bursts: %zu second readings in %zu\n", extra, traffic.size());
    EXPECT_LT(extra, traffic.size() / 100);
}

TEST(SensorsOnTheAir, TenMinutesOfNoiseGiveNoReading) {
    testkit::SensorNoise noise(testkit::sensor_noise_rms, 77);
    std::vector<std::uint8_t> block(block_bytes);
    SensorSlicer slicer;
    std::size_t packets = 0, readings = 0;
    // 600 s at 250,000 pairs a second.
    const std::size_t blocks = 600 * 250'000 / (block_bytes / 2);
    for (std::size_t n = 0; n < blocks; ++n) {
        noise.fill(block);
        const auto closed = slice_sensor_pulses(slicer, block);
        packets += closed.size();
        readings += collect_sensor_readings(closed).size();
    }
    EXPECT_EQ(readings, 0u);
    std::printf("ten minutes of noise: %zu packets, %zu readings\n", packets, readings);
}

}  // namespace
}  // namespace bw
