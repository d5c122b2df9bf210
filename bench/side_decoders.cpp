// The main radio's side decoders on their own, each fed the blocks the DSP worker hands it:
// RDS 8,192 multiplex samples at 288,000 a second, the squelch tones, Morse, the time check and
// the pager tones 1,365 sound frames at 48,000 a second (one 65,536-byte stick block each).
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "src/listening/pagers.h"
#include "src/listening/radio/morse.h"
#include "src/listening/radio/timecheck.h"
#include "src/listening/rds/rds_decoder.h"
#include "src/listening/rds/squelch_tones.h"
#include "testkit/side_signals.h"

namespace {

using namespace bw;

// A stick block is 32,768 pairs. At 1,152,000 pairs a second, a quarter of them gives these 8,192
// samples, and one in 24 gives 1,365.33, which the sound block below rounds down.
constexpr std::size_t multiplex_block = 8192;
constexpr std::size_t sound_block = 1365;

void report(benchmark::State& state, std::int64_t samples, double rate) {
    state.counters["samples_per_s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}

// Runs `step` over consecutive blocks of `signal`, wrapping round at its end.
template <class Step>
void run_blocks(benchmark::State& state, std::span<const float> signal, std::size_t block, double rate, Step step) {
    std::size_t at = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        // A tail shorter than a block is never fed: with 3,000 samples and blocks of 1,365 the
        // starts are 0, 1,365, then 0 again. The signal must hold at least one block, or `subspan`
        // would run past its end. The step's decoder is not reset here, so it meets a jump in the
        // signal.
        if (at + block > signal.size()) at = 0;
        step(signal.subspan(at, block));
        at += block;
        samples += static_cast<std::int64_t>(block);
    }
    report(state, samples, rate);
}

void rds_decoder(benchmark::State& state) {
    testkit::MultiplexOptions options;
    options.noise_rms = 0.02f;
    const auto blocks = testkit::rds_repeat(testkit::rds_station_name(0x54A8, "BENCH FM"), 4.0);
    const auto multiplex = testkit::rds_multiplex(blocks, options);
    RdsDecoder decoder;
    std::vector<RdsItem> items;
    run_blocks(state, multiplex, multiplex_block, 288000.0, [&](std::span<const float> b) {
        // Clearing keeps the vector's storage, so later blocks need not pay for allocating it
        // again.
        items.clear();
        decoder.process(b, items);
        benchmark::DoNotOptimize(items.data());
    });
}
BENCHMARK(rds_decoder);

void tone_squelch(benchmark::State& state) {
    testkit::VoiceOptions voice;
    voice.noise_rms = 0.02f;
    // The leading zero makes the code an octal literal, 19 in decimal; writing 23 would ask for a
    // different code.
    const auto audio = testkit::dcs_audio(0023, false, 8.0, voice, 100.0f);
    ToneSquelch squelch;
    run_blocks(state, audio, sound_block, 48000.0,
               [&](std::span<const float> b) { benchmark::DoNotOptimize(squelch.process(b)); });
}
BENCHMARK(tone_squelch);

void morse_decoder(benchmark::State& state) {
    testkit::MorseOptions options;
    options.noise_rms = 0.02f;
    const auto audio = testkit::morse_audio("CQ CQ DE W1AW W1AW K", options);
    MorseDecoder decoder;
    run_blocks(state, audio, sound_block, 48000.0,
               [&](std::span<const float> b) { benchmark::DoNotOptimize(decoder.process(b)); });
}
BENCHMARK(morse_decoder);

void time_signal_decoder(benchmark::State& state) {
    testkit::TimeStationOptions options;
    options.noise_rms = 0.05f;
    const auto audio = testkit::time_station_audio(1741183610.0, 20.0, options);
    TimeSignalDecoder decoder;
    double block_time = 1741183610.0;
    run_blocks(state, audio, sound_block, 48000.0, [&](std::span<const float> b) {
        // Advanced before the call, so the decoder gets the time of the block's end: the first is
        // 1,365 / 48,000 = 0.0284 s after the start. It runs on when the audio wraps, so it never
        // goes back.
        block_time += static_cast<double>(b.size()) / 48000.0;
        benchmark::DoNotOptimize(decoder.process(b, block_time));
    });
}
BENCHMARK(time_signal_decoder);

void pager_detector(benchmark::State& state) {
    const std::vector<testkit::ToneStretch> page = {{0.0f, 0.5}, {1000.0f, 1.0}, {1500.0f, 3.0}, {0.0f, 1.0}};
    const auto frames = testkit::to_stereo(testkit::tone_sequence_audio(page, 0.02f));
    PagerDetector detector;
    std::size_t at = 0;
    std::int64_t samples = 0;
    // `run_blocks` hands out spans of float, while this detector takes stereo frames, hence a loop
    // of its own with the same wrapping.
    for (auto _ : state) {
        if (at + sound_block > frames.size()) at = 0;
        benchmark::DoNotOptimize(detector.process(std::span<const StereoFrame>(frames).subspan(at, sound_block)));
        at += sound_block;
        samples += static_cast<std::int64_t>(sound_block);
    }
    report(state, samples, 48000.0);
}
BENCHMARK(pager_detector);

}  // namespace
