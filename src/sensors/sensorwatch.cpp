#include "src/sensors/sensorwatch.h"

#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include "src/sensors/sensors/slicer.h"
#include "src/sticks/sticks/held_stick.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

using namespace std::chrono_literals;

// Reads until a stop, a changed choice, a due move or a failed read; gives whether to stop.
bool listen(Receiver<StopRequest>& stop, const SensorEventLink& link, JobStick& job_stick, RtlSdr& stick,
            std::vector<std::uint8_t>& buffer) {
    ChoiceWatch watch(Job::Sensors);
    SensorSlicer slicer;
    bool first_block = true;
    for (;;) {
        if (stop_requested(stop)) return true;
        if (watch.changed() || job_stick.move_due()) return false;
        const auto got = stick.read_sync(buffer);
        if (!got) {
            job_stick.read_failed();
            return false;
        }
        // The first block after an opening holds what the stick buffered while it was set up.
        if (first_block) {
            first_block = false;
            continue;
        }
        const auto packets = slice_sensor_pulses(slicer, std::span<const std::uint8_t>(buffer).first(*got));
        if (packets.empty()) continue;
        std::vector<SensorReading> readings = collect_sensor_readings(packets);
        if (!readings.empty()) send_sensor_event(link, listener::Results<SensorReading>{std::move(readings)});
    }
}

void run(Receiver<StopRequest>& stop, const SensorEventLink& link) {
    std::vector<std::uint8_t> buffer(sensor_block_bytes, 0);
    JobStick job_stick(Job::Sensors);
    int failed_attempts = 0;
    for (;;) {
        if (stop_requested(stop)) return;
        auto opened = sensorwatch_open_stick(job_stick);
        if (!opened) {
            ++failed_attempts;
            const auto notice = job_stick.unplugged_notice();
            if (notice) {
                if (!notice->first.empty()) send_sensor_event(link, listener::Unplugged{notice->first, notice->second});
            } else if (failed_attempts == 2) {
                send_sensor_event(link, listener::NoRadio{});
            }
            // No stick is held while waiting, so a stop asked for now is seen when the wait is over.
            clock().sleep_for(2s);
            continue;
        }
        std::optional<std::string> note = std::move(opened->note);
        HeldStick held(std::move(*opened));
        opened.reset();
        send_sensor_event(link, listener::Started{});
        if (note) send_sensor_event(link, listener::Say{std::move(*note)});
        const bool stopping = listen(stop, link, job_stick, held.stick(), buffer);
        held.give_back();
        failed_attempts = 0;
        if (stopping) return;
    }
}

}  // namespace

std::int32_t sensorwatch_gain(std::span<const std::int32_t> gains) {
    return nearest_gain(gains, sensor_gain_tenths);
}

void send_sensor_event(const SensorEventLink& link, SensorEvent event) {
    send_job_event(link, std::move(event));
}

std::optional<OpenedStick> sensorwatch_open_stick(JobStick& job_stick) {
    auto opened = job_stick.open();
    if (!opened) return std::nullopt;
    RtlSdr& stick = opened->stick;
    const std::int32_t gain = sensorwatch_gain(stick.get_tuner_gains());
    const bool set_up = stick.set_tuner_gain(TunerGain::Manual(gain)) && stick.set_bias_tee(false) &&
                        stick.reset_buffer() && stick.set_center_freq(sensor_frequency_hz) &&
                        stick.set_sample_rate(sensor_sample_rate);
    if (!set_up) {
        stick_registry().give_back_stick(std::move(*opened));
        return std::nullopt;
    }
    return opened;
}

void sensorwatch_thread(Receiver<StopRequest> stop, SensorEventLink link) {
    try {
        run(stop, link);
    } catch (...) {
        // Nothing may escape the thread; the stick has been given back on the way out.
    }
}

}  // namespace bw
