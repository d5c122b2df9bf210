/*
 * Measures the pulses and gaps in a stream of I/Q bytes, one smoothed magnitude at a time. Each
 * pair moves the clock on, then a sample inside a pulse is tested for the pulse's end, while one
 * outside it may start a pulse, move the floor or close the packet. A pulse is recorded only when
 * the gap after it is known, so its width waits in last_pulse_width until then. Blocks of one
 * stream must go in order to the same slicer.
 */
#include "src/sensors/sensors/slicer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bw {

std::vector<SensorPacket> slice_sensor_pulses(SensorSlicer& s, std::span<const std::uint8_t> bytes) {
    std::vector<SensorPacket> closed;
    const std::size_t pairs = bytes.size() / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
        // 127.5 is the middle of a byte's range, so 0 becomes -127.5 and 255 becomes +127.5.
        const float i = static_cast<float>(bytes[2 * k]) - 127.5f;
        const float q = static_cast<float>(bytes[2 * k + 1]) - 127.5f;
        s.recent[s.ring_position] = std::sqrt(i * i + q * q);
        s.ring_position = (s.ring_position + 1) & 3;
        const float a = (s.recent[0] + s.recent[1] + s.recent[2] + s.recent[3]) * 0.25f;
        // Held at its top rather than wrapped, should a carrier stay on for 71 minutes.
        if (s.time_counter <= std::numeric_limits<std::uint32_t>::max() - sensor_pair_us)
            s.time_counter += sensor_pair_us;
        if (!s.floor_learnt) s.noise_floor = s.noise_floor + (a - s.noise_floor) * 0.001f;

        if (s.in_pulse) {
            s.peak = std::max(s.peak, a);
            // With a floor of 2.0 and a peak of 100 this is max(5, 30) = 30, so a strong pulse
            // ends by its own height and a weak one by the noise.
            const float end_threshold = std::max(2.5f * s.noise_floor, 0.3f * s.peak);
            if (a < end_threshold) {
                s.in_pulse = false;
                s.last_pulse_width = s.time_counter;
                s.time_counter = 0;
            }
            // A pulse that has just ended is not looked at again as silence in the same sample.
            continue;
        }

        const float start_threshold = std::max(4.0f * s.noise_floor, 8.0f);
        if (a > start_threshold) {
            // A width of 0, meaning no pulse is waiting for its gap, fails this test too.
            if (s.last_pulse_width >= sensor_least_pulse_us) {
                if (s.pending.size() >= sensor_pending_limit) s.pending.clear();
                s.pending.push_back({s.last_pulse_width, s.time_counter});
            }
            s.in_pulse = true;
            s.peak = a;
            s.time_counter = 0;
            continue;
        }

        if (!s.floor_learnt) {
            // The time counter runs from the slicer's start or the last pulse's end.
            s.floor_learnt = s.time_counter >= sensor_floor_learnt_us;
        } else {
            s.noise_floor = s.noise_floor + (a - s.noise_floor) * 0.001f;
        }
        if (s.time_counter > sensor_packet_end_us && s.last_pulse_width != 0) {
            if (s.last_pulse_width >= sensor_least_pulse_us) s.pending.push_back({s.last_pulse_width, s.time_counter});
            // Zero stops the same silence from closing a second packet.
            s.last_pulse_width = 0;
            if (s.pending.size() < sensor_packet_least_pulses) {
                s.pending.clear();
            } else {
                closed.push_back(std::move(s.pending));
                s.pending = {};
            }
        }
    }
    return closed;
}

}  // namespace bw
