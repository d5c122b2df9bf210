/*
 * Builds the sensors job's plan and runs it on the calling thread until the run ends. Each block
 * goes through the slicer, which keeps a half-gathered packet for the next block, then the packets
 * become readings and leave through the link. The callbacks hold the link by reference, which
 * works because run_job is called within the function that owns it.
 */
#include "src/sensors/sensorwatch.h"

#include <memory>
#include <utility>
#include <vector>

#include "src/sensors/sensors/slicer.h"

namespace bw {

void send_sensor_event(const SensorEventLink& link, SensorEvent event) {
    send_job_event(link, std::move(event));
}

StickSetup sensorwatch_setup() {
    return StickSetup::by_hand(sensor_gain_tenths, sensor_frequency_hz, sensor_sample_rate);
}

void sensorwatch_thread(Receiver<StopRequest> stop, SensorEventLink link) {
    try {
        JobPlan plan(Job::Sensors, sensorwatch_setup, tell_on(link), [&link](JobRun&) {
            // A packet being gathered goes with the stick.
            auto slicer = std::make_shared<SensorSlicer>();
            return StickWork::on_blocks([&link, slicer](const JobBlock& block, JobRun&) {
                const auto packets = slice_sensor_pulses(*slicer, block.iq);
                if (packets.empty()) return Flow::Carry;
                std::vector<SensorReading> readings = collect_sensor_readings(packets);
                // A block that gives no packet, or packets that give no reading, sends nothing, so
                // the window never gets an empty list.
                if (!readings.empty()) send_sensor_event(link, listener::Results<SensorReading>{std::move(readings)});
                return Flow::Carry;
            });
        });
        plan.block_bytes = sensor_block_bytes;
        plan.pause_hears_stop = false;
        run_job(plan, stop);
    } catch (...) {
        // Nothing may escape the thread; the stick has been given back on the way out.
    }
}

}  // namespace bw
