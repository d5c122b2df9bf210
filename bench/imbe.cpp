// P25 voice against real time: the IMBE decoder alone (50 frames a second of speech), the voice
// path on LDUs of real IMBE frames (decoding, muting checks, the interpolation to 48 kHz and the
// queue), the DSP worker in mode 3 on a voice channel at 20 dB, and the decoder's sensitivity to
// bit errors on the air: the share of frames whose fields come out right at each bit error rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "src/listening/imbe/decoder.h"
#include "src/listening/imbe/voice.h"
#include "src/listening/radio/worker.h"
#include "testkit/fake_clock.h"
#include "testkit/imbe_signals.h"
#include "testkit/p25_signals.h"

namespace {

using namespace bw;

// Frames of changing pitch, gain and voicing, as speech has.
std::vector<ImbeFrameBits> speech_frames(std::size_t count) {
    std::vector<ImbeFrameBits> frames;
    for (std::size_t i = 0; i < count; ++i) {
        ImbeFields f = testkit::random_imbe_fields(static_cast<std::uint8_t>(40 + (i * 7) % 120), 17 + i);
        frames.push_back(testkit::imbe_frame_bits(f));
    }
    return frames;
}

void imbe_decoder(benchmark::State& state) {
    const auto frames = speech_frames(50);
    ImbeDecoder decoder;
    std::array<float, imbe_frame_samples> out{};
    std::size_t next = 0;
    std::int64_t decoded = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.decode_frame(frames[next], out));
        next = (next + 1) % frames.size();
        ++decoded;
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(decoded) / 50.0, benchmark::Counter::kIsRate);
}
BENCHMARK(imbe_decoder)->Unit(benchmark::kMicrosecond);

// One second of voice: 50 IMBE frames, as LDUs of nine (5.6 LDUs a second).
void voice_path(benchmark::State& state) {
    const auto frames = speech_frames(54);
    std::vector<P25Frame> ldus;
    for (std::size_t l = 0; l < 6; ++l) {
        std::array<testkit::ImbeDibits, 9> nine;
        for (std::size_t f = 0; f < 9; ++f) nine[f] = testkit::imbe_dibits(frames[l * 9 + f]);
        P25Frame frame;
        frame.body = testkit::ldu_body(nine);
        if (l % 2 == 1) testkit::set_encryption_sync(frame.body, 0x80, 0);
        frame.body.resize(794, 0);
        const std::uint8_t duid = l % 2 ? 10 : 5;
        frame.nid[6] = duid >> 2;
        frame.nid[7] = duid & 3;
        frame.voice_ok = true;
        ldus.push_back(std::move(frame));
    }
    P25Voice voice;
    std::vector<StereoFrame> out(1'366);
    std::size_t next = 0;
    std::int64_t taken = 0;
    for (auto _ : state) {
        voice.p25_voice_to_audio(std::span<const P25Frame>(&ldus[next], 1));
        voice.play(out);  // keeps the queue from filling
        next = (next + 1) % ldus.size();
        ++taken;
    }
    // 9 frames of 20 ms each.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(taken) * 0.18, benchmark::Counter::kIsRate);
}
BENCHMARK(voice_path)->Unit(benchmark::kMicrosecond);

void worker_on_voice_channel(benchmark::State& state) {
    testkit::ScopedFakeClock clock;
    testkit::VoiceCall call;
    call.ldus = 120;
    const auto iq = testkit::p25_cu8(testkit::voice_call_symbols(call), {.cnr_db = 20.0, .seed = 3});
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t at = 0; at + 65'536 <= iq.size(); at += 65'536)
        blocks.emplace_back(iq.begin() + at, iq.begin() + at + 65'536);

    auto shared = std::make_shared<RadioShared>(100);
    auto [e, events] = make_channel<RadioEvent>();
    auto [l, levels] = make_channel<LevelReading>();
    auto [t, tunes] = make_channel<TuneRequest>();
    auto [k, looks] = make_channel<LookSpectrum>();
    DspWorker worker(Mode::P25, shared, std::move(e), std::move(l), std::move(t), std::move(k));
    std::size_t next = 0;
    std::int64_t pairs = 0;
    for (auto _ : state) {
        worker.handle(DspMessage{DspMessage::Samples{blocks[next], 1.7e9}});
        state.PauseTiming();
        clock->advance(std::chrono::nanoseconds(28'444'444));
        while (events.try_receive()) {
        }
        while (tunes.try_receive()) {
        }
        state.ResumeTiming();
        pairs += 32'768;
        next = (next + 1) % blocks.size();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(pairs) / 1'152'000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(worker_on_voice_channel)->Unit(benchmark::kMillisecond);

// Random bit errors on the air at a rate of range(0) per 10,000 bits: the share of frames whose
// information bits all come out right, and the mean error count the decoder gives.
void imbe_bit_errors(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0)) / 10'000.0;
    std::mt19937 rng(11);
    std::bernoulli_distribution flip(rate);
    const auto frames = speech_frames(200);
    std::size_t right = 0, total = 0;
    std::int64_t errors = 0;
    for (auto _ : state) {
        for (const auto& clean : frames) {
            ImbeFrameBits bits = clean;
            for (auto& row : bits) {
                for (auto& b : row) b ^= flip(rng) ? 1 : 0;
            }
            const ImbeCorrection c = correct_imbe_frame(bits);
            const ImbeCorrection want = correct_imbe_frame(clean);
            right += c.info == want.info;
            errors += c.errors;
            ++total;
        }
    }
    state.counters["frames_right"] = static_cast<double>(right) / static_cast<double>(total);
    state.counters["errors_a_frame"] = static_cast<double>(errors) / static_cast<double>(total);
}
BENCHMARK(imbe_bit_errors)->Arg(0)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Arg(5000)->Iterations(5);

}  // namespace
