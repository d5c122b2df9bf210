// The speakers' data callback: device frames a second it can produce from the sound ring, with
// the rate conversion to 44,100, and the cost of making a cue sound.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "src/listening/audio/speakers.h"

namespace {

void BM_SoundCallback44100(benchmark::State& state) {
    auto shared = std::make_shared<bw::RadioShared>(70);
    bw::SoundMixer mixer(shared, 44'100.0f);
    const std::vector<bw::StereoFrame> block(480, bw::StereoFrame{0.1f, -0.1f});  // 10 ms of radio
    std::vector<float> buffer(441 * 2);                                           // 10 ms of device
    std::int64_t frames = 0;
    for (auto _ : state) {
        shared->sound_ring.push(block);
        bw::sound_callback(mixer, std::span<float>(buffer));
        benchmark::DoNotOptimize(buffer.data());
        frames += 441;
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / 44'100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundCallback44100);

void BM_MakeChime48000(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bw::make_cue_sound(bw::cue_chime, 48'000.0f));
    state.counters["x_realtime"] = benchmark::Counter(3.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeChime48000);

}  // namespace
