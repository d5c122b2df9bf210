#pragma once
// Wireless weather sensors on 433.92 MHz switch their carrier on and off. The slicer turns the
// stick's 8-bit I/Q at 250,000 pairs a second (4 microseconds a pair) into packets: the pulses of
// one transmission burst, each with its width and the silence after it, in microseconds. It
// follows a slowly moving noise floor, so it needs no level setting, and it keeps its state from
// block to block, so a packet may begin in one block and end in a later one.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace bw {

struct SensorPulse {
    std::uint32_t pulse_us = 0;  // carrier on
    std::uint32_t gap_us = 0;    // carrier off after it, up to the next pulse or the packet's close
    bool operator==(const SensorPulse&) const = default;
};

// The pulses of one burst; a packet handed on holds at least 16.
using SensorPacket = std::vector<SensorPulse>;

inline constexpr std::uint32_t sensor_pair_us = 4;
inline constexpr std::size_t sensor_packet_least_pulses = 16;
// A pulse shorter than this is not recorded.
inline constexpr std::uint32_t sensor_least_pulse_us = 60;
// A packet closes after more than this much silence after a pulse.
inline constexpr std::uint32_t sensor_packet_end_us = 10'000;
// The longest sensor message is about 200 pulses; a train of pulses that never falls silent for
// 10 ms (an interferer) is dropped when it reaches this many, so it can't grow without end.
inline constexpr std::size_t sensor_pending_limit = 4'096;
// A new slicer's floor of 2.0 lies far below the background of many sticks: above magnitude 8
// every sample would start a pulse and the floor, which moves only in silence, would never rise.
// So until the slicer first hears this much silence in a row, the floor follows every sample,
// pulses included; from then on only silence moves it.
inline constexpr std::uint32_t sensor_floor_learnt_us = 400;

struct SensorSlicer {
    std::vector<SensorPulse> pending;
    std::array<float, 4> recent{};  // the last four magnitudes
    std::uint32_t ring_position = 0;
    float noise_floor = 2.0f;
    float peak = 0.0f;                   // highest smoothed magnitude of the pulse in progress
    std::uint32_t time_counter = 0;      // microseconds since the last start or end of a pulse
    std::uint32_t last_pulse_width = 0;  // the ended pulse whose gap is being timed; 0 none
    bool in_pulse = false;
    bool floor_learnt = false;  // the first 400 microseconds of silence have been heard
};

// Feeds one block of interleaved I, Q bytes (an odd last byte is ignored) and gives the packets
// closed during it, in order.
std::vector<SensorPacket> slice_sensor_pulses(SensorSlicer& slicer, std::span<const std::uint8_t> bytes);

}  // namespace bw
