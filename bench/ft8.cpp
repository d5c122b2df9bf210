// The FT8 decoder on whole 15-second slots of test-transmitter sound at 12,800 samples a second:
// its speed on a busy slot (twenty signals at mixed SNR in noise), and its sensitivity, the share
// of signals read at each SNR in 2,500 Hz (ten a slot) and the decodes that were never sent.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "src/ham/ft8/decode.h"
#include "testkit/ft8_signals.h"

namespace {

using namespace bw;
using testkit::Ft8Transmission;

Ft8Payload random_standard_payload(std::mt19937_64& random) {
    Ft8Payload p{};
    for (auto& b : p) b = static_cast<std::uint8_t>(random());
    testkit::ft8_put_bits(p, 74, 3, 1);
    p[9] &= 0xF8;
    return p;
}

void ft8_decode_busy_slot(benchmark::State& state) {
    std::mt19937_64 random(20);
    std::vector<Ft8Transmission> sent;
    for (int i = 0; i < 20; ++i) {
        // -20 dB to +10 dB, 125 Hz apart, starting up to 2 s into the slot.
        sent.push_back({random_standard_payload(random), 300.0 + 125.0 * i + static_cast<double>(random() % 50),
                        static_cast<double>(random() % 2'000) / 1'000.0, -20.0 + 30.0 * ((i * 7) % 20) / 19.0});
    }
    testkit::Ft8SlotOptions options;
    options.seed = 20;
    const auto slot = testkit::ft8_slot(sent, options);
    std::size_t decoded = 0;
    for (auto _ : state) {
        const auto decodes = ft8_decode(slot);
        decoded = decodes.size();
        benchmark::DoNotOptimize(decodes.data());
    }
    const auto slots = static_cast<double>(state.iterations());
    state.counters["decodes"] = static_cast<double>(decoded);
    state.counters["samples_per_s"] = benchmark::Counter(slots * ft8_slot_samples, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(slots * 15.0, benchmark::Counter::kIsRate);
}
BENCHMARK(ft8_decode_busy_slot)->Unit(benchmark::kMillisecond);

// Twenty slots of ten signals each at one SNR (the argument in tenths of a decibel).
void ft8_sensitivity(benchmark::State& state) {
    const double snr = static_cast<double>(state.range(0)) / 10.0;
    std::size_t sent_count = 0, read = 0, false_decodes = 0;
    for (auto _ : state) {
        std::mt19937_64 random(static_cast<std::uint64_t>(state.range(0) + 1'000));
        for (int s = 0; s < 20; ++s) {
            std::vector<Ft8Transmission> sent;
            for (int i = 0; i < 10; ++i) {
                sent.push_back({random_standard_payload(random), 300.0 + 250.0 * i + static_cast<double>(random() % 100) / 10.0,
                                static_cast<double>(random() % 1'000) / 1'000.0, snr});
            }
            testkit::Ft8SlotOptions options;
            options.seed = random();
            for (const auto& d : ft8_decode(testkit::ft8_slot(sent, options))) {
                const bool was_sent = std::any_of(sent.begin(), sent.end(), [&](const Ft8Transmission& t) { return t.payload == d.payload; });
                (was_sent ? read : false_decodes) += 1;
            }
            sent_count += sent.size();
        }
    }
    state.counters["snr_dB"] = snr;
    state.counters["share_read"] = static_cast<double>(read) / static_cast<double>(sent_count);
    state.counters["false_decodes"] = static_cast<double>(false_decodes);
}
BENCHMARK(ft8_sensitivity)->DenseRange(-220, -140, 5)->Iterations(1)->Unit(benchmark::kSecond);

// Slots of noise alone: every decode is false.
void ft8_false_decodes_on_noise(benchmark::State& state) {
    std::size_t slots = 0, false_decodes = 0;
    for (auto _ : state) {
        for (std::uint64_t seed = 1; seed <= 200; ++seed) {
            testkit::Ft8SlotOptions options;
            options.seed = seed;
            false_decodes += ft8_decode(testkit::ft8_slot({}, options)).size();
            ++slots;
        }
    }
    state.counters["slots"] = static_cast<double>(slots);
    state.counters["false_decodes"] = static_cast<double>(false_decodes);
}
BENCHMARK(ft8_false_decodes_on_noise)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
