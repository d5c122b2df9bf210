// The SSTV picture decoder and the PNG writer: a whole Robot 36 transmission through the decoder
// in blocks of 683 samples (one stick block's sound at 24,000 a second), its picture build
// included; the header search over noise; the call that completes and builds a PD 180 picture;
// the PNG file of a 640 x 496 picture; and the picture listener's work on each 65,536-byte stick
// block: narrow FM, the sound filter and the decoder, over the first 10 s of a Robot 36 picture.
#include "src/ham/sstv.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <vector>

#include "bench/block_stream.h"
#include "src/ham/sstv_listener.h"
#include "testkit/scene.h"
#include "testkit/sstv_signals.h"

namespace {

using namespace bw;

constexpr double rate = 24'000.0;
constexpr std::size_t block = 683;

std::size_t feed(SstvDecoder& decoder, std::span<const float> sound) {
    std::size_t outputs = 0;
    for (std::size_t at = 0; at < sound.size(); at += block)
        outputs += decoder.process(sound.subspan(at, std::min(block, sound.size() - at))).size();
    return outputs;
}

std::vector<float> noisy_transmission(SstvMode mode) {
    const auto& info = sstv_mode_info(mode);
    auto sound = testkit::sstv_transmission(mode, testkit::sstv_test_card(info.width, info.height));
    testkit::add_sstv_noise(sound, rate, 0.5f, 25.0, 1);
    return sound;
}

void sstv_robot36_transmission(benchmark::State& state) {
    const auto sound = noisy_transmission(SstvMode::Robot36);
    std::int64_t samples = 0;
    for (auto _ : state) {
        SstvDecoder decoder;
        if (feed(decoder, sound) != 2) state.SkipWithError("no picture");
        samples += static_cast<std::int64_t>(sound.size());
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(sstv_robot36_transmission)->Unit(benchmark::kMillisecond);

void sstv_searching_noise(benchmark::State& state) {
    const auto noise = testkit::sstv_white_noise(24'000 * 20, 0.3f, 5);
    SstvDecoder decoder;
    std::size_t at = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        if (at + block > noise.size()) at = 0;
        benchmark::DoNotOptimize(decoder.process(std::span(noise).subspan(at, block)));
        at += block;
        samples += block;
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(sstv_searching_noise);

void sstv_pd180_build(benchmark::State& state) {
    const auto sound = noisy_transmission(SstvMode::Pd180);
    // Up to the header, then up to a block short of the picture's end (a frequency at buffer
    // position p needs input up to p + 62).
    SstvDecoder primed;
    std::size_t at = 0;
    while (!primed.mode_under_way() && at < sound.size()) {
        primed.process(std::span(sound).subspan(at, block));
        at += block;
    }
    const std::uint64_t done = primed.picture_start() + sstv_mode_info(SstvMode::Pd180).samples + 720;
    const auto last = static_cast<std::size_t>(done + 62 - block / 2);
    primed.process(std::span(sound).subspan(at, last - at));
    const auto final_block = std::span(sound).subspan(last, block);
    for (auto _ : state) {
        state.PauseTiming();
        SstvDecoder decoder = primed;
        state.ResumeTiming();
        const auto out = decoder.process(final_block);
        if (out.size() != 1) state.SkipWithError("the picture was not built in the final block");
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(sstv_pd180_build)->Unit(benchmark::kMillisecond);

void sstv_encode_png_640x496(benchmark::State& state) {
    SstvPicture picture;
    picture.width = 640;
    picture.height = 496;
    picture.mode = SstvMode::Pd120;
    picture.rgb = testkit::sstv_test_card(640, 496);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const auto file = encode_png(picture);
        benchmark::DoNotOptimize(file.data());
        bytes += static_cast<std::int64_t>(file.size());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(sstv_encode_png_640x496)->Unit(benchmark::kMillisecond);

void sstv_listener_block(benchmark::State& state) {
    constexpr double pair_rate = 1'152'000.0;
    constexpr std::size_t block_bytes = 65'536;
    testkit::Scene scene;
    scene.set_noise(0.02f);
    scene.add(testkit::sstv_on_air(437'550'000.0, SstvMode::Robot36,
                                   {.level = 0.3f, .start_s = 0.5, .every_s = 0.0, .orbit = {}, .place = {}}));
    constexpr std::size_t blocks = 350;  // 10 s
    std::vector<std::uint8_t> iq, block;
    for (std::size_t i = 0; i < blocks; ++i) {
        scene.render_iq(block, block_bytes / 2, 437'300'000.0, pair_rate,
                        static_cast<double>(i * block_bytes / 2) / pair_rate);
        iq.insert(iq.end(), block.begin(), block.end());
    }
    auto receiver = std::make_unique<SstvReceiver>();
    auto decoder = std::make_unique<SstvDecoder>();
    std::vector<float> sound;
    bench::run_blocks(
        state, iq, block_bytes, pair_rate, "outputs",
        [&](std::span<const std::uint8_t> b) {
            sound.clear();
            receiver->process(b, sound);
            return decoder->process(sound).size();
        },
        [&] {
            receiver = std::make_unique<SstvReceiver>();
            decoder = std::make_unique<SstvDecoder>();
        });
}
BENCHMARK(sstv_listener_block);

}  // namespace
