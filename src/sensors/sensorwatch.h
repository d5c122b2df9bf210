#pragma once
// The wireless sensors job: its stick at 433.92 MHz, 250,000 pairs a second, with a gain near
// 40 dB, read on the job's own thread; every block is sliced and decoded and the readings go to
// the Wireless sensors window. Unlike the other jobs it sleeps out the pause between tries for a
// stick whole, so a stop asked for meanwhile is seen when the pause is over.
#include <cstdint>
#include <optional>

#include "src/base/channel.h"
#include "src/base/notice.h"
#include "src/sensors/sensors/decoders.h"
#include "src/sticks/job_link.h"
#include "src/sticks/job_runner.h"
#include "src/sticks/sticks/listener.h"

namespace bw {

using SensorEvent = ListenerEvent<SensorReading>;

inline constexpr std::uint32_t sensor_frequency_hz = 433'920'000;
inline constexpr std::uint32_t sensor_sample_rate = 250'000;
// 40.0 dB in tenths.
inline constexpr std::int32_t sensor_gain_tenths = 400;
// 32,768 pairs: 131 ms at 250,000 pairs a second.
inline constexpr std::size_t sensor_block_bytes = 65'536;

// The window's end: its event channel and its notice.
using SensorEventLink = JobEventLink<SensorEvent>;

// Sends the event, then signals the notice, whether or not the window still listens.
void send_sensor_event(const SensorEventLink& link, SensorEvent event);

// The job's stick set-up: that gain by hand, bias tee off, buffer reset, 433.92 MHz at 250,000
// pairs a second.
StickSetup sensorwatch_setup();

// The thread body: returns once a stop is asked for. Catches everything at its top.
void sensorwatch_thread(Receiver<StopRequest> stop, SensorEventLink link);

}  // namespace bw
