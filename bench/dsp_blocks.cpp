// The main radio's front filter pair (48 taps, down by 4, on I and on Q) and the frequency
// look's 16,384-point power spectrum, each on 65,536-byte blocks at 1,152,000 pairs a second.
#include "src/dsp/fir.h"
#include "src/dsp/fft.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double pairs_per_second = 1'152'000.0;
constexpr std::size_t block_pairs = 32'768;  // 65,536 bytes: 28.4 ms of samples

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 0.3f);
    std::vector<float> x(n);
    for (auto& v : x) v = g(rng);
    return x;
}

void report(benchmark::State& state, std::size_t pairs_per_iteration) {
    const double pairs = static_cast<double>(state.iterations()) * static_cast<double>(pairs_per_iteration);
    state.counters["pairs_per_s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(pairs / pairs_per_second, benchmark::Counter::kIsRate);
}

void BM_FrontFilterPair(benchmark::State& state) {
    const auto taps = bw::lowpass_taps(48, 40'000.0f, 1'152'000.0f);
    bw::FirFilter fi(taps, 4), fq(taps, 4);
    const auto i = noise(block_pairs, 1), q = noise(block_pairs, 2);
    std::vector<float> oi, oq;
    for (auto _ : state) {
        oi.clear();
        oq.clear();
        fi.process(i, oi);
        fq.process(q, oq);
        benchmark::DoNotOptimize(oi.data());
        benchmark::DoNotOptimize(oq.data());
    }
    report(state, block_pairs);
}
BENCHMARK(BM_FrontFilterPair);

// The same pair summed one output at a time, for comparison.
void BM_FrontFilterPairPlainLoop(benchmark::State& state) {
    const auto taps = bw::lowpass_taps(48, 40'000.0f, 1'152'000.0f);
    const auto i = noise(block_pairs + 47, 1), q = noise(block_pairs + 47, 2);
    std::vector<float> oi(block_pairs / 4), oq(block_pairs / 4);
    for (auto _ : state) {
        for (const auto* p : {&i, &q}) {
            auto& o = p == &i ? oi : oq;
            for (std::size_t j = 0; j < block_pairs / 4; ++j) {
                float y = 0.0f;
                for (std::size_t k = 0; k < 48; ++k) y += (*p)[4 * j + k] * taps[k];
                o[j] = y;
            }
        }
        benchmark::DoNotOptimize(oi.data());
        benchmark::DoNotOptimize(oq.data());
    }
    report(state, block_pairs);
}
BENCHMARK(BM_FrontFilterPairPlainLoop);

void BM_PowerSpectrum16384(benchmark::State& state) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> iq(2 * block_pairs);
    for (auto& b : iq) b = static_cast<std::uint8_t>(byte(rng));
    for (auto _ : state) {
        auto s = bw::power_spectrum(iq, 16'384);
        benchmark::DoNotOptimize(s.data());
    }
    report(state, block_pairs);
}
BENCHMARK(BM_PowerSpectrum16384);

}  // namespace
