// The UAT demodulator with its sync search and Reed-Solomon corrections, fed 262,144-byte blocks
// (62.9 ms at 2,083,334 pairs a second, as the sky watch reads the stick): noise carrying a busy
// sky of about 1,000 long and basic frames a second at 10 dB, some of them needing corrections,
// and noise alone.
#include <benchmark/benchmark.h>

#include <random>
#include <span>
#include <vector>

#include "bench/block_stream.h"
#include "src/planes/uat/demod.h"
#include "testkit/uat_signals.h"

namespace {

using namespace bw;

constexpr std::size_t block_bytes = 262'144;
constexpr double seconds_of_signal = 2.0;
constexpr float amplitude = 0.5f;

std::vector<testkit::UatBytes> sky(std::size_t count) {
    std::mt19937 rng(31);
    std::vector<testkit::UatBytes> frames;
    for (std::size_t n = 0; n < count; ++n) {
        testkit::UatPayloadFields f;
        f.long_frame = rng() % 3 != 0;
        f.type_code = f.long_frame ? 1 : 0;
        f.address = 0xA00000 + 0x1111 * static_cast<std::uint32_t>(rng() % 20);
        f.latitude = 40.0 + 0.001 * static_cast<double>(n % 300);
        f.longitude = -75.0;
        f.altitude_feet = 3500;
        testkit::set_uat_velocity(f, 120.0, -40.0, 320);
        f.call_sign = "N12345";
        frames.push_back(testkit::uat_frame_with_parity(testkit::uat_payload(f)));
    }
    return frames;
}

std::vector<std::uint8_t> air(bool with_frames) {
    const auto pairs = static_cast<std::size_t>(seconds_of_signal * testkit::uat_rate);
    std::vector<testkit::UatBurst> bursts;
    if (with_frames) {
        bursts = testkit::uat_traffic(sky(2400),
                                      {.least_gap = 100e-6, .most_gap = 700e-6, .amplitude = amplitude, .seed = 32});
        while (!bursts.empty() && bursts.back().start > seconds_of_signal - 1e-3) bursts.pop_back();
    }
    return testkit::uat_iq(bursts, pairs, testkit::uat_noise_rms(amplitude, 10.0), 33);
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& iq) {
    UatDemod demod;
    bench::run_blocks(state, iq, block_bytes, testkit::uat_rate, "frames", [&](std::span<const std::uint8_t> block) {
        const auto found = uat_demodulate(demod, block);
        benchmark::DoNotOptimize(found.data());
        return found.size();
    });
}

void uat_demodulate(benchmark::State& state) {
    static const auto iq = air(true);
    run(state, iq);
}
BENCHMARK(uat_demodulate);

void uat_demodulate_noise_alone(benchmark::State& state) {
    static const auto iq = air(false);
    run(state, iq);
}
BENCHMARK(uat_demodulate_noise_alone);

}  // namespace
