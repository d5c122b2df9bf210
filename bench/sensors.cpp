// The sensor pulse slicer and the four sensor decoders, fed 65,536-byte blocks (131 ms at
// 250,000 pairs a second, as the sensor listener reads its stick): a busy stream of all four
// kinds back to back at 14 dB and noise alone, for the speed; and the share of transmissions read
// at each signal-to-noise ratio with the readings never sent, for the sensitivity.
#include "src/sensors/sensors.h"

#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "bench/block_stream.h"
#include "testkit/sensor_signals.h"

namespace {

using namespace bw;
using testkit::SensorLayout;

constexpr std::size_t block_bytes = 65'536;
constexpr SensorLayout all_layouts[] = {SensorLayout::Tower, SensorLayout::FiveInOne, SensorLayout::LaCrosse,
                                        SensorLayout::Ambient};

std::vector<testkit::OokBurst> bursts_of(const std::vector<testkit::SensorTransmission>& traffic) {
    std::vector<testkit::OokBurst> bursts;
    for (const auto& t : traffic) bursts.push_back(t.burst);
    return bursts;
}

// About six bursts a second, every 131 ms block holding pulses.
std::vector<std::uint8_t> busy_air() {
    const auto traffic =
        testkit::sensor_traffic(all_layouts, 40, {.amplitude = testkit::sensor_amplitude(14.0), .seed = 31});
    return testkit::sensor_iq(bursts_of(traffic), testkit::sensor_traffic_pairs(traffic), testkit::sensor_noise_rms,
                              32);
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& iq) {
    SensorSlicer slicer;
    bench::run_blocks(
        state, iq, block_bytes, testkit::sensor_rate, "readings",
        [&](std::span<const std::uint8_t> block) {
            const auto found = collect_sensor_readings(slice_sensor_pulses(slicer, block));
            benchmark::DoNotOptimize(found.data());
            return found.size();
        },
        [&] { slicer = SensorSlicer{}; });
}

void sensors_busy_stream(benchmark::State& state) {
    static const auto iq = busy_air();
    run(state, iq);
}
BENCHMARK(sensors_busy_stream);

void sensors_noise_alone(benchmark::State& state) {
    static const auto iq = [] {
        std::vector<std::uint8_t> bytes(20 * block_bytes);
        testkit::SensorNoise(testkit::sensor_noise_rms, 33).fill(bytes);
        return bytes;
    }();
    run(state, iq);
}
BENCHMARK(sensors_noise_alone);

// 50 transmissions of each kind at one SNR (the argument in tenths of a decibel).
void sensors_sensitivity(benchmark::State& state) {
    const double snr = static_cast<double>(state.range(0)) / 10.0;
    std::size_t sent = 0, read = 0, never_sent = 0;
    std::size_t read_of[4] = {}, never_sent_of[4] = {};
    for (auto _ : state) {
        for (std::size_t k = 0; k < 4; ++k) {
            const SensorLayout one[] = {all_layouts[k]};
            const auto traffic = testkit::sensor_traffic(one, 50,
                                                         {.amplitude = testkit::sensor_amplitude(snr),
                                                          .seed = static_cast<std::uint32_t>(state.range(0) * 4 + k)});
            const auto iq = testkit::sensor_iq(bursts_of(traffic), testkit::sensor_traffic_pairs(traffic),
                                               testkit::sensor_noise_rms, static_cast<std::uint32_t>(k + 7));
            std::vector<SensorReading> expected;
            for (const auto& t : traffic) {
                // The first reading of the clean burst is its own message.
                const auto clean = decode_sensor_packet(testkit::ideal_sensor_packet(t.burst.pulses));
                expected.push_back(clean.empty() ? SensorReading{} : clean.front());
            }
            std::vector<bool> heard(traffic.size(), false);
            SensorSlicer slicer;
            for (std::size_t at = 0; at < iq.size(); at += block_bytes) {
                const auto block = std::span(iq).subspan(at, std::min(block_bytes, iq.size() - at));
                for (const auto& r : collect_sensor_readings(slice_sensor_pulses(slicer, block))) {
                    bool matched = false;
                    for (std::size_t n = 0; n < expected.size(); ++n) {
                        if (expected[n] == r) {
                            heard[n] = true;
                            matched = true;
                        }
                    }
                    if (!matched) ++never_sent_of[k];
                }
            }
            for (const bool h : heard) read_of[k] += h ? 1 : 0;
            sent += traffic.size();
        }
    }
    for (std::size_t k = 0; k < 4; ++k) {
        read += read_of[k];
        never_sent += never_sent_of[k];
    }
    state.counters["snr_dB"] = snr;
    state.counters["share_read"] = static_cast<double>(read) / static_cast<double>(sent);
    state.counters["tower"] = static_cast<double>(read_of[0]) / 50.0;
    state.counters["5in1"] = static_cast<double>(read_of[1]) / 50.0;
    state.counters["lacrosse"] = static_cast<double>(read_of[2]) / 50.0;
    state.counters["ambient"] = static_cast<double>(read_of[3]) / 50.0;
    state.counters["never_sent"] = static_cast<double>(never_sent);
    // Of those, the Ambient Weather search's windows across a message's edge.
    state.counters["never_sent_ambient"] = static_cast<double>(never_sent_of[3]);
}
BENCHMARK(sensors_sensitivity)->DenseRange(100, 150, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
