// The six-channel ACARS decoder on 262,144-byte blocks with all six channels busy, against the
// stick's 2,400,000 pairs a second.
#include <benchmark/benchmark.h>

#include <vector>

#include "src/acars/acars/demod.h"
#include "testkit/acars_signals.h"

namespace {

// Measures decoding speed on a synthetic recording made before timing starts, so only the
// decoder's work is counted. One demodulator lives through the whole run and carries its state
// from block to block, also across the jump back to the start.
void acars_decode_busy(benchmark::State& state) {
    std::vector<bw::testkit::AcarsBurst> bursts;
    for (std::size_t c = 0; c < 6; ++c) {
        for (int r = 0; r < 3; ++r) {
            bw::testkit::AcarsFields f;
            f.text = "BUSY CHANNEL " + std::to_string(c) + " BURST " + std::to_string(r);
            // Bursts on one channel start 0.6 s apart and channels are staggered by 20 ms, so the
            // last one (channel 5, burst 2) starts at 0.05 + 1.2 + 0.1 = 1.35 s, inside the 2 s
            // recording.
            bursts.push_back({bw::ACARS_CHANNELS_HZ[c], 0.05 + 0.6 * r + 0.02 * static_cast<double>(c),
                              bw::testkit::acars_burst_bits(bw::testkit::acars_block(f)), r % 2 == 0});
        }
    }
    const auto iq = bw::testkit::acars_iq(bursts, 2.0, 0.2f, 15.0);
    constexpr std::size_t block = 262'144;
    bw::AcarsDemod demod;
    std::size_t at = 0;
    std::int64_t pairs = 0;
    for (auto _ : state) {
        // Only whole blocks are played: a shorter tail is skipped, and the recording must hold at
        // least one block.
        if (at + block > iq.size()) at = 0;
        auto messages = bw::acars_decode(demod, std::span<const std::uint8_t>(iq).subspan(at, block));
        benchmark::DoNotOptimize(messages.data());
        at += block;
        pairs += block / 2;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(pairs) / 2'400'000.0, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(acars_decode_busy)->Unit(benchmark::kMillisecond);
