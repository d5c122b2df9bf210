// The sensor pulse slicer and the four sensor decoders, fed 65,536-byte blocks (131 ms at
// 250,000 pairs a second, as the sensor listener reads its stick): a busy stream of all four
// kinds back to back at 14 dB and noise alone, for the speed; and the share of transmissions read
// at each signal-to-noise ratio with the readings never sent (among them those read from EV1527
// remote controls on the same air), for the sensitivity, in the usual noise and in noise ten
// times as loud, as many sticks have.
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

struct Sensitivity {
    std::size_t sent = 0, read = 0, never_sent = 0;
    std::size_t read_of[4] = {}, never_sent_of[4] = {};
    std::size_t remote_readings = 0;
};

// The readings of the air fed block by block; each counts towards the transmission whose clean
// burst gives it, or as never sent.
void tally(const std::vector<std::uint8_t>& iq, const std::vector<SensorReading>& expected, std::vector<bool>& heard,
           std::size_t& never_sent) {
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
            if (!matched) ++never_sent;
        }
    }
}

// 50 transmissions of each kind, and 50 of a remote control, at one SNR over noise of
// `noise_rms`.
Sensitivity measure(double snr, float noise_rms, std::uint32_t seed) {
    Sensitivity m;
    const float amplitude = testkit::sensor_amplitude(snr, noise_rms);
    for (std::size_t k = 0; k < 5; ++k) {
        const SensorLayout one[] = {k < 4 ? all_layouts[k] : SensorLayout::Ev1527};
        const auto traffic = testkit::sensor_traffic(
            one, 50, {.amplitude = amplitude, .seed = static_cast<std::uint32_t>(seed * 4 + k)});
        const auto iq = testkit::sensor_iq(bursts_of(traffic), testkit::sensor_traffic_pairs(traffic), noise_rms,
                                           static_cast<std::uint32_t>(k + 7));
        std::vector<SensorReading> expected;
        for (const auto& t : traffic) {
            // The first reading of the clean burst is its own message (a remote has none).
            const auto clean = decode_sensor_packet(testkit::ideal_sensor_packet(t.burst.pulses));
            expected.push_back(clean.empty() || k == 4 ? SensorReading{} : clean.front());
        }
        std::vector<bool> heard(traffic.size(), false);
        std::size_t never_sent = 0;
        tally(iq, expected, heard, never_sent);
        if (k == 4) {
            m.remote_readings += never_sent;
            m.never_sent += never_sent;
            continue;
        }
        for (const bool h : heard) m.read_of[k] += h ? 1 : 0;
        m.never_sent_of[k] += never_sent;
        m.read += m.read_of[k];
        m.never_sent += never_sent;
        m.sent += traffic.size();
    }
    return m;
}

void report(benchmark::State& state, double snr, const Sensitivity& m) {
    state.counters["snr_dB"] = snr;
    state.counters["share_read"] = static_cast<double>(m.read) / static_cast<double>(m.sent);
    state.counters["tower"] = static_cast<double>(m.read_of[0]) / 50.0;
    state.counters["5in1"] = static_cast<double>(m.read_of[1]) / 50.0;
    state.counters["lacrosse"] = static_cast<double>(m.read_of[2]) / 50.0;
    state.counters["ambient"] = static_cast<double>(m.read_of[3]) / 50.0;
    state.counters["never_sent"] = static_cast<double>(m.never_sent);
    // Of those, the Ambient Weather search's windows across a message's edge, and the remotes'.
    state.counters["never_sent_ambient"] = static_cast<double>(m.never_sent_of[3]);
    state.counters["remote"] = static_cast<double>(m.remote_readings);
}

// At one SNR (the argument in tenths of a decibel).
void sensors_sensitivity(benchmark::State& state) {
    const double snr = static_cast<double>(state.range(0)) / 10.0;
    Sensitivity m;
    for (auto _ : state) m = measure(snr, testkit::sensor_noise_rms, static_cast<std::uint32_t>(state.range(0)));
    report(state, snr, m);
}
BENCHMARK(sensors_sensitivity)->DenseRange(100, 150, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same in noise of 25 steps RMS a component, where a carrier of 14 dB already goes past the
// stick's full scale.
void sensors_sensitivity_loud(benchmark::State& state) {
    const double snr = static_cast<double>(state.range(0)) / 10.0;
    Sensitivity m;
    for (auto _ : state)
        m = measure(snr, 10.0f * testkit::sensor_noise_rms, static_cast<std::uint32_t>(state.range(0)) + 1'000);
    report(state, snr, m);
}
BENCHMARK(sensors_sensitivity_loud)->DenseRange(120, 200, 10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
