// The balloon receive chain, the RS41 demodulator and the frame decoder, fed 65,536-byte blocks
// (28 ms at 1,152,000 pairs a second, as the balloon listener reads its stick): a sonde climbing
// at 18 dB Eb/N0 and noise alone, for the speed; and the share of frames received at each Eb/N0,
// with the frames found in noise, for the sensitivity. Also one search capture: its power
// spectrum and its peaks, seven of them a search pass.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "bench/block_stream.h"
#include "src/dsp/fft.h"
#include "src/sensors/sonde/demod.h"
#include "src/sensors/sonde/frame.h"
#include "src/sensors/sondewatch.h"
#include "testkit/sonde_signals.h"

namespace {

using namespace bw;

constexpr std::size_t block_bytes = 65'536;

std::vector<std::vector<std::uint8_t>> flight_frames(std::uint32_t count, std::uint32_t first = 0) {
    const testkit::Rs41Flight flight{.serial = "S1234567", .start_height = 9'000.0, .climb = 5.0};
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::uint32_t s = first; s < first + count; ++s)
        frames.push_back(testkit::rs41_frame(testkit::rs41_flight_fields(flight, s)));
    return frames;
}

// Frames that carry a serial or a position, the ones the listener hands on.
std::size_t useful(const std::vector<std::vector<std::uint8_t>>& frames) {
    std::size_t n = 0;
    for (const auto& f : frames) {
        const Rs41Frame r = decode_rs41_frame(f);
        if (r.serial || r.position) ++n;
    }
    return n;
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& iq) {
    SondeReceiver receiver;
    Rs41Demod demod(48'000.0f);
    std::vector<float> sound;
    bench::run_blocks(
        state, iq, block_bytes, sonde_stick_rate, "frames",
        [&](std::span<const std::uint8_t> block) {
            sound.clear();
            receiver.process(block, sound);
            return useful(rs41_demodulate(demod, sound));
        },
        [&] {
            receiver = SondeReceiver{};
            demod = Rs41Demod(48'000.0f);
        });
}

void sonde_climbing(benchmark::State& state) {
    static const auto iq = testkit::rs41_iq(flight_frames(10), {.eb_n0_db = 18.0, .seed = 3});
    run(state, iq);
}
BENCHMARK(sonde_climbing);

void sonde_search_capture(benchmark::State& state) {
    // 0.4 s as a capture reads it: 15 blocks, a sonde 250 kHz above the centre.
    auto iq = testkit::rs41_iq(flight_frames(1), {.eb_n0_db = 18.0, .seed = 5});
    iq.resize(15 * block_bytes);
    std::size_t peaks = 0;
    for (auto _ : state) {
        const auto found = sondewatch_search(power_spectrum(iq, sonde_spectrum_bins), 403'250'000, sonde_stick_rate);
        peaks = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    // Real time: a capture holds 0.4 s of samples.
    state.counters["x_real_time"] =
        benchmark::Counter(0.4 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(sonde_search_capture)->Unit(benchmark::kMillisecond);

void sonde_noise_alone(benchmark::State& state) {
    static const auto iq = testkit::rs41_noise_iq(10 * sonde_stick_rate, {.eb_n0_db = 18.0, .seed = 4});
    run(state, iq);
}
BENCHMARK(sonde_noise_alone);

// 30 frames (30 s) at one Eb/N0 (the argument in tenths of a decibel): the share received byte
// for byte, the share that reads a serial and a position, and frames with a serial or a position
// that were never sent.
void sonde_sensitivity(benchmark::State& state) {
    const double eb_n0 = static_cast<double>(state.range(0)) / 10.0;
    constexpr std::uint32_t count = 30;
    std::size_t exact = 0, readable = 0, never_sent = 0;
    for (auto _ : state) {
        const auto sent = flight_frames(count);
        const auto iq = testkit::rs41_iq(sent, {.eb_n0_db = eb_n0, .seed = static_cast<std::uint32_t>(state.range(0))});
        SondeReceiver receiver;
        Rs41Demod demod(48'000.0f);
        std::vector<float> sound;
        std::vector<bool> heard(sent.size(), false), read(sent.size(), false);
        for (std::size_t at = 0; at < iq.size(); at += block_bytes) {
            sound.clear();
            receiver.process(std::span(iq).subspan(at, std::min(block_bytes, iq.size() - at)), sound);
            for (const auto& f : rs41_demodulate(demod, sound)) {
                const Rs41Frame r = decode_rs41_frame(f);
                bool matched = false;
                for (std::size_t n = 0; n < sent.size(); ++n) {
                    if (f == sent[n]) heard[n] = true;
                    const Rs41Frame s = decode_rs41_frame(sent[n]);
                    if (r.position && s.position == r.position) {
                        matched = true;
                        if (r.serial) read[n] = true;
                    }
                }
                if ((r.position && !matched) || (r.serial && *r.serial != "S1234567")) ++never_sent;
            }
        }
        for (std::size_t n = 0; n < sent.size(); ++n) {
            exact += heard[n] ? 1 : 0;
            readable += read[n] ? 1 : 0;
        }
    }
    state.counters["eb_n0_dB"] = eb_n0;
    state.counters["share_exact"] = static_cast<double>(exact) / count;
    state.counters["share_serial_and_position"] = static_cast<double>(readable) / count;
    state.counters["never_sent"] = static_cast<double>(never_sent);
}
BENCHMARK(sonde_sensitivity)->DenseRange(100, 200, 10)->Iterations(1)->Unit(benchmark::kMillisecond);

// Noise alone for 60 s: frames with a serial or a position found in it.
void sonde_false_frames(benchmark::State& state) {
    std::size_t found = 0, headers = 0;
    for (auto _ : state) {
        const auto iq = testkit::rs41_noise_iq(60 * sonde_stick_rate, {.eb_n0_db = 18.0, .seed = 11});
        SondeReceiver receiver;
        Rs41Demod demod(48'000.0f);
        std::vector<float> sound;
        for (std::size_t at = 0; at < iq.size(); at += block_bytes) {
            sound.clear();
            receiver.process(std::span(iq).subspan(at, std::min(block_bytes, iq.size() - at)), sound);
            const auto frames = rs41_demodulate(demod, sound);
            headers += frames.size();
            found += useful(frames);
        }
    }
    state.counters["frames_from_noise"] = static_cast<double>(headers);
    state.counters["useful_frames_from_noise"] = static_cast<double>(found);
}
BENCHMARK(sonde_false_frames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
