#include "src/sensors/sensors/slicer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace bw {
namespace {

// Samples written pair by pair: silence is (128, 128), 0.7 steps from the centre; the carrier
// (178, 128) is 50.5 steps. The four-sample mean starts a pulse of that carrier at its first
// pair and ends it at the third pair after it, so a carrier of n pairs is measured as n + 2.
class Air {
public:
    Air& silence(std::size_t pairs) { return put(128, pairs); }
    Air& carrier(std::size_t pairs) { return put(178, pairs); }
    // Pulses measured as `on` pairs with `off` pairs of silence after them.
    Air& pulses(std::size_t count, std::size_t on = 50, std::size_t off = 100) {
        for (std::size_t k = 0; k < count; ++k) carrier(on - 2).silence(off + 2);
        return *this;
    }
    std::vector<std::uint8_t> bytes;

private:
    Air& put(std::uint8_t i, std::size_t pairs) {
        for (std::size_t k = 0; k < pairs; ++k) {
            bytes.push_back(i);
            bytes.push_back(128);
        }
        return *this;
    }
};

// The end of a packet: the silence that closes it.
constexpr std::size_t closing_pairs = 2'600;

bool same_state(const SensorSlicer& a, const SensorSlicer& b) {
    return a.pending == b.pending && a.recent == b.recent && a.ring_position == b.ring_position &&
           a.noise_floor == b.noise_floor && a.peak == b.peak && a.time_counter == b.time_counter &&
           a.last_pulse_width == b.last_pulse_width && a.in_pulse == b.in_pulse;
}

TEST(SensorSlicer, StartsQuietAndShortBlocksChangeNothing) {
    SensorSlicer s;
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(s.noise_floor, 2.0f);
    EXPECT_FALSE(s.in_pulse);
    const SensorSlicer fresh;
    for (std::size_t n : {0u, 1u}) {
        const std::vector<std::uint8_t> block(n, 200);
        EXPECT_TRUE(slice_sensor_pulses(s, block).empty());
        EXPECT_TRUE(same_state(s, fresh)) << n << " bytes";
    }
    // An odd last byte is the I of a pair that never comes: ignored.
    SensorSlicer even, odd;
    Air air;
    air.pulses(20).silence(closing_pairs);
    auto with_extra = air.bytes;
    with_extra.push_back(255);
    const auto from_even = slice_sensor_pulses(even, air.bytes);
    const auto from_odd = slice_sensor_pulses(odd, with_extra);
    EXPECT_EQ(from_even, from_odd);
    EXPECT_TRUE(same_state(even, odd));
}

TEST(SensorSlicer, WidthsAreMeasuredInStepsOfFourMicroseconds) {
    SensorSlicer s;
    Air air;
    air.silence(500).pulses(15, 50, 100).carrier(98).silence(closing_pairs);
    const auto packets = slice_sensor_pulses(s, air.bytes);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].size(), 16u);
    for (std::size_t k = 0; k < 15; ++k) EXPECT_EQ(packets[0][k], (SensorPulse{200, 400})) << k;
    // The last entry carries the gap timed when the packet closed: the first step above 10,000.
    EXPECT_EQ(packets[0].back(), (SensorPulse{400, 10'004}));
    EXPECT_EQ(s.last_pulse_width, 0u);
    EXPECT_TRUE(s.pending.empty());
}

TEST(SensorSlicer, PulsesShorterThanSixtyMicrosecondsAreNotRecorded) {
    struct Case {
        const char* name;
        std::size_t measured_pairs;
        bool recorded;
    };
    const Case cases[] = {
        {"14 pairs, 56 microseconds", 14, false},
        {"15 pairs, 60 microseconds", 15, true},
    };
    for (const auto& c : cases) {
        SensorSlicer s;
        Air air;
        air.silence(500).pulses(8).pulses(1, c.measured_pairs, 50).pulses(8).silence(closing_pairs);
        const auto packets = slice_sensor_pulses(s, air.bytes);
        ASSERT_EQ(packets.size(), 1u) << c.name;
        const SensorPacket& p = packets[0];
        if (c.recorded) {
            ASSERT_EQ(p.size(), 17u) << c.name;
            EXPECT_EQ(p[7], (SensorPulse{200, 400})) << c.name;
            EXPECT_EQ(p[8].pulse_us, 60u) << c.name;
            EXPECT_EQ(p[8].gap_us, 200u) << c.name;
        } else {
            // Neither the short pulse nor the silence after it: the pulse before it keeps the
            // gap measured up to the short pulse's start.
            ASSERT_EQ(p.size(), 16u) << c.name;
            EXPECT_EQ(p[7], (SensorPulse{200, 400})) << c.name;
            EXPECT_EQ(p[8], (SensorPulse{200, 400})) << c.name;
        }
    }
}

TEST(SensorSlicer, TheFirstPulseIsRecordedWhenTheSecondStarts) {
    SensorSlicer s;
    Air first;
    first.silence(500).pulses(1);
    EXPECT_TRUE(slice_sensor_pulses(s, first.bytes).empty());
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(s.last_pulse_width, 200u);
    Air second;
    second.carrier(10);
    slice_sensor_pulses(s, second.bytes);
    ASSERT_EQ(s.pending.size(), 1u);
    EXPECT_EQ(s.pending[0], (SensorPulse{200, 400}));
    EXPECT_TRUE(s.in_pulse);
}

TEST(SensorSlicer, FifteenPulsesAreDroppedAndSixteenHandedOn) {
    for (std::size_t count : {15u, 16u, 200u}) {
        SensorSlicer s;
        Air air;
        air.silence(500).pulses(count).silence(closing_pairs);
        const auto packets = slice_sensor_pulses(s, air.bytes);
        if (count < 16) {
            EXPECT_TRUE(packets.empty()) << count;
        } else {
            ASSERT_EQ(packets.size(), 1u) << count;
            EXPECT_EQ(packets[0].size(), count);
        }
        EXPECT_TRUE(s.pending.empty()) << count;
    }
}

TEST(SensorSlicer, APacketAcrossBlocksComesOutOfTheLaterBlockWhole) {
    Air air;
    air.silence(300).pulses(20).silence(closing_pairs).pulses(30, 100, 50).silence(closing_pairs);
    SensorSlicer whole;
    const auto expected = slice_sensor_pulses(whole, air.bytes);
    ASSERT_EQ(expected.size(), 2u);
    for (const std::size_t cut :
         std::vector<std::size_t>{2 * 310, 2 * 1'001, 2 * 2'000, air.bytes.size() - 2 * closing_pairs + 8}) {
        SensorSlicer s;
        const std::span<const std::uint8_t> all(air.bytes);
        auto packets = slice_sensor_pulses(s, all.first(cut));
        const auto later = slice_sensor_pulses(s, all.subspan(cut));
        packets.insert(packets.end(), later.begin(), later.end());
        EXPECT_EQ(packets, expected) << "cut at " << cut;
        EXPECT_TRUE(same_state(s, whole)) << "cut at " << cut;
    }
}

TEST(SensorSlicer, ASteadyCarrierHandsNothingOnWhileItLasts) {
    SensorSlicer s;
    Air start;
    start.silence(500).pulses(20).carrier(250'000);  // a second of carrier
    EXPECT_TRUE(slice_sensor_pulses(s, start.bytes).empty());
    EXPECT_TRUE(s.in_pulse);
    EXPECT_EQ(s.pending.size(), 20u);
    Air more;
    more.carrier(250'000);
    EXPECT_TRUE(slice_sensor_pulses(s, more.bytes).empty());
    // When it ends, its pulse closes the packet like any other.
    Air end;
    end.silence(closing_pairs);
    const auto packets = slice_sensor_pulses(s, end.bytes);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].size(), 21u);
    EXPECT_EQ(packets[0].back(), (SensorPulse{4 * (500'000 + 2), 10'004}));
}

TEST(SensorSlicer, SilenceAfterAClosedPacketClosesNoOther) {
    SensorSlicer s;
    Air air;
    air.silence(500).pulses(16).silence(closing_pairs);
    ASSERT_EQ(slice_sensor_pulses(s, air.bytes).size(), 1u);
    Air quiet;
    quiet.silence(250'000);
    EXPECT_TRUE(slice_sensor_pulses(s, quiet.bytes).empty());
    EXPECT_EQ(s.last_pulse_width, 0u);
}

TEST(SensorSlicer, TheNoiseFloorMovesOnlyInSilence) {
    SensorSlicer s;
    Air quiet;
    quiet.silence(20'000);
    slice_sensor_pulses(s, quiet.bytes);
    // 20,000 steps of a thousandth each bring it all but the last trace of the way to 0.71.
    EXPECT_NEAR(s.noise_floor, 0.7071f, 0.01f);
    const float floor = s.noise_floor;
    Air pulse;
    pulse.carrier(5'000);
    slice_sensor_pulses(s, pulse.bytes);
    EXPECT_EQ(s.noise_floor, floor);
    // A louder floor raises the start threshold above a weak pulse.
    SensorSlicer loud;
    std::vector<std::uint8_t> hum;
    for (int k = 0; k < 20'000; ++k) {
        hum.push_back(131);  // 3.5 steps
        hum.push_back(128);
    }
    for (int k = 0; k < 100; ++k) {
        hum.push_back(140);  // 12.5 steps, below four times the floor
        hum.push_back(128);
    }
    slice_sensor_pulses(loud, hum);
    EXPECT_FALSE(loud.in_pulse);
    EXPECT_EQ(loud.last_pulse_width, 0u);
}

// Many sticks hear a background far above the first floor's start threshold of 8: the floor
// learns it from the first samples, pulses or not, and pulses above it are sliced as usual.
TEST(SensorSlicer, TheFirstFloorLearnsABackgroundAboveTheStartThreshold) {
    std::vector<std::uint8_t> air;
    auto put = [&](std::uint8_t i, std::uint8_t q, std::size_t pairs) {
        for (std::size_t k = 0; k < pairs; ++k) {
            air.push_back(i);
            air.push_back(q);
        }
    };
    put(166, 128, 10'000);  // 38.5 steps
    SensorSlicer s;
    EXPECT_TRUE(slice_sensor_pulses(s, air).empty());
    EXPECT_FALSE(s.in_pulse);
    EXPECT_NEAR(s.noise_floor, 38.5f, 0.5f);
    // 180 steps, above four times the floor.
    air.clear();
    for (int k = 0; k < 20; ++k) {
        put(255, 255, 50);
        put(166, 128, 100);
    }
    put(166, 128, closing_pairs);
    const auto packets = slice_sensor_pulses(s, air);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].size(), 20u);
    for (std::size_t k = 0; k + 1 < 20; ++k) {
        EXPECT_NEAR(packets[0][k].pulse_us, 200.0, 12.0) << k;
        EXPECT_NEAR(packets[0][k].gap_us, 400.0, 12.0) << k;
    }
}

TEST(SensorSlicer, ATrainOfPulsesThatNeverFallsSilentIsDroppedAtItsLimit) {
    SensorSlicer s;
    Air air;
    air.silence(500).pulses(sensor_pending_limit + 20).silence(closing_pairs);
    const auto packets = slice_sensor_pulses(s, air.bytes);
    ASSERT_EQ(packets.size(), 1u);
    // The first 4,096 went when the limit was reached; the rest make the packet.
    EXPECT_EQ(packets[0].size(), 20u);
}

}  // namespace
}  // namespace bw
