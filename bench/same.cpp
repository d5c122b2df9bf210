// The SAME receiver on 48 kHz weather radio sound: alerts (headers, tone, end-of-message bursts)
// in noise, against the 48,000 samples a second it must keep up with.
#include <benchmark/benchmark.h>

#include <vector>

#include "src/weather/same/receiver.h"
#include "testkit/same_signals.h"

namespace {

void same_receiver(benchmark::State& state) {
    bw::testkit::SameSound sound;
    for (int i = 0; i < 3; ++i) {
        sound.alert("ZCZC-WXR-TOR-048453-048491+0030-1051700-KEWX/NWS-", 5.0);
        sound.silence(5.0);
    }
    sound.add_noise(10.0, 1);
    const std::vector<float>& samples = sound.samples();
    bw::SameDecoder decoder(48'000.0f);
    std::size_t at = 0;
    std::int64_t processed = 0;
    constexpr std::size_t block = 4'800;
    for (auto _ : state) {
        if (at + block > samples.size()) at = 0;
        auto events = decoder.process(std::span<const float>(samples).subspan(at, block));
        benchmark::DoNotOptimize(events.data());
        at += block;
        processed += block;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(processed) / 48'000.0, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(same_receiver)->Unit(benchmark::kMicrosecond);
