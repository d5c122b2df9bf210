// The Mode S demodulator with its parity checks and repairs, fed 262,144-byte blocks (65.5 ms at
// 2,000,000 pairs a second, as the sky watch reads the stick): noise carrying a busy sky of about
// 3,000 frames a second at 14 dB, and noise alone.
#include <benchmark/benchmark.h>

#include <random>
#include <span>
#include <vector>

#include "bench/block_stream.h"
#include "src/planes/adsb/modes.h"
#include "testkit/modes_signals.h"

namespace {

using namespace bw;

// Times the demodulator on two synthetic recordings that differ only in whether frames are
// present. A seeded list of frames is spread over the recording as bursts, rendered to I/Q bytes
// with noise, and then played block by block through one decoder, whose result counts become the
// frames counter.
constexpr std::size_t block_bytes = 262'144;
constexpr double seconds_of_signal = 2.0;
constexpr float amplitude = 0.5f;

std::vector<testkit::ModeSBytes> sky(std::size_t count) {
    std::mt19937 rng(21);
    std::vector<testkit::ModeSBytes> frames;
    for (std::size_t n = 0; n < count; ++n) {
        // Twenty possible aircraft, from 0xA00000 to 0xA14443, so addresses recur as they would
        // for real traffic.
        const std::uint32_t address = 0xA00000 + 0x1111 * static_cast<std::uint32_t>(rng() % 20);
        testkit::AirbornePositionFields p;
        // Parity follows the frame's index, and 300 is even, so a given latitude comes back with
        // the same parity each time.
        p.odd = (n % 2) != 0;
        const auto codes = testkit::cpr_encode(40.0 + 0.001 * static_cast<double>(n % 300), -75.0, p.odd);
        p.latitude_code = codes.latitude_code;
        p.longitude_code = codes.longitude_code;
        // Each kind gets about a quarter of the frames. This is the second draw per frame, after
        // the address, so adding or moving a draw changes the whole sequence.
        switch (rng() % 4) {
            case 0:
                frames.push_back(testkit::df17_frame(address, testkit::identification_me("BENCH12")));
                break;
            case 1:
                frames.push_back(testkit::df17_frame(address, testkit::airborne_position_me(p)));
                break;
            case 2:
                frames.push_back(
                    testkit::df17_frame(address, testkit::velocity_me(testkit::ground_velocity(300, -120, 640))));
                break;
            default:
                frames.push_back(testkit::df11_all_call(address));
                break;
        }
    }
    return frames;
}

std::vector<std::uint8_t> air(bool with_frames) {
    const auto pairs = static_cast<std::size_t>(seconds_of_signal * testkit::modes_rate);
    std::vector<testkit::ModeSBurst> bursts;
    if (with_frames) {
        // 6,000 frames over 2 s give the 3,000 a second. The loop below drops bursts starting in
        // the last 200 µs, since a long frame with its preamble lasts 120 µs and could be cut off;
        // it looks only at the back, so it relies on bursts ordered by start.
        bursts = testkit::modes_traffic(sky(6000), {.amplitude = amplitude, .seed = 22});
        while (!bursts.empty() && bursts.back().start > seconds_of_signal - 200e-6) bursts.pop_back();
    }
    // The level and seed of the noise are the same with and without frames, which keeps the two
    // benchmarks comparable.
    return testkit::modes_iq(bursts, pairs, testkit::modes_noise_rms(amplitude, 14.0), 23);
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& iq) {
    // Captured by reference, so it keeps its state between blocks and when the recording starts
    // again; each call of the benchmark gets a new one.
    ModeSDecoder decoder;
    bench::run_blocks(state, iq, block_bytes, testkit::modes_rate, "frames", [&](std::span<const std::uint8_t> block) {
        const auto found = modes_demodulate(decoder, block);
        benchmark::DoNotOptimize(found.data());
        return found.size();
    });
}

void modes_demodulate(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count, and the recording is then built only once.
    static const auto iq = air(true);
    run(state, iq);
}
BENCHMARK(modes_demodulate);

void modes_demodulate_noise_alone(benchmark::State& state) {
    static const auto iq = air(false);
    run(state, iq);
}
BENCHMARK(modes_demodulate_noise_alone);

}  // namespace
