// The APRS receive chain: the AFSK 1200 demodulator on sound holding packets and on noise, in
// blocks of 1,366 samples (one stick block's sound); and the listener's work per 65,536-byte
// stick block: narrow FM, the demodulator and the parser.
#include "src/ham/aprs.h"

#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "src/ham/aprs_demod.h"
#include "src/ham/aprswatch.h"
#include "testkit/analog_emitters.h"
#include "testkit/aprs_signals.h"
#include "testkit/scene.h"

namespace {

using namespace bw;

// Times the receive chain at two depths: the demodulator alone on ready-made sound, and the full
// path from stick bytes to parsed frames. The same ten-packet sound feeds the packet benchmark
// directly and the listener benchmark as the modulation of an FM carrier. All signals are made
// before the timed loops.
constexpr double rate = 48'000.0;
// 32,768 pairs at 1,152,000 a second last 28.4 ms, which is 1,365.3 samples at 48,000, rounded up.
constexpr std::size_t block = 1'366;

std::vector<float> packets_sound() {
    std::vector<float> sound;
    for (int i = 0; i < 10; ++i) {
        testkit::Ax25Fields fields;
        fields.path = {{"WIDE1", 1, true}};
        fields.information = "!4903.50N/07201.75W>088/036 packet " + std::to_string(i);
        const auto packet = testkit::aprs_packet_sound(fields);
        sound.insert(sound.end(), packet.begin(), packet.end());
        // Adds 12,000 zero samples, a quarter second of silence, after each packet. Noise is added
        // once everything is joined, so the gaps carry it too.
        sound.resize(sound.size() + 12'000, 0.0f);
    }
    testkit::add_aprs_noise(sound, 0.5f, 20.0, 3);
    return sound;
}

void aprs_demodulate_packets(benchmark::State& state) {
    const auto sound = packets_sound();
    std::int64_t samples = 0;
    for (auto _ : state) {
        // A new demodulator for each pass, so every pass starts from the same state and must find
        // the same frames; its construction is part of the measured time.
        AprsDemodulator demodulator;
        std::size_t frames = 0;
        // The last block may be shorter than the others, so the whole sound is demodulated and the
        // final packet is not cut.
        for (std::size_t at = 0; at < sound.size(); at += block)
            frames +=
                aprs_demodulate(demodulator, std::span(sound).subspan(at, std::min(block, sound.size() - at))).size();
        // Guards the figure: a demodulator that gains speed by missing packets is reported as an
        // error.
        if (frames != 10) state.SkipWithError("packets lost");
        samples += static_cast<std::int64_t>(sound.size());
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(aprs_demodulate_packets)->Unit(benchmark::kMillisecond);

void aprs_demodulate_noise(benchmark::State& state) {
    std::vector<float> noise(48'000 * 5, 0.0f);
    testkit::add_aprs_noise(noise, 0.5f, 0.0, 4);
    // Unlike the packet benchmark, one demodulator runs on through all iterations, each of which
    // handles a single block.
    AprsDemodulator demodulator;
    std::size_t at = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        // Of the 240,000 samples, 175 whole blocks are played and the last 950 are left out.
        if (at + block > noise.size()) at = 0;
        benchmark::DoNotOptimize(aprs_demodulate(demodulator, std::span(noise).subspan(at, block)));
        at += block;
        samples += block;
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(aprs_demodulate_noise);

// One stick block at 1,152,000 pairs a second through the listener's chain.
void aprs_listener_block(benchmark::State& state) {
    const auto sound = packets_sound();
    testkit::Scene scene;
    // The carrier lies 250 kHz above the 144,140,000 Hz centre used for rendering below.
    scene.add(testkit::narrow_fm_sound(144'390'000, 0.5f, sound));
    scene.set_noise(0.02f);
    // Forty blocks cover about 1.14 s. Block i starts i × 28.4 ms after the 1.0 s mark, so
    // neighbouring blocks join without a gap and the receiver sees a continuous signal until the
    // list wraps.
    std::vector<std::vector<std::uint8_t>> blocks(40);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        scene.render_iq(blocks[i], 32'768, 144'140'000.0, 1'152'000.0, 1.0 + i * 32'768.0 / 1'152'000.0);
    AprsReceiver receiver;
    std::size_t next = 0;
    std::int64_t pairs = 0;
    for (auto _ : state) {
        // The receiver keeps its state between blocks, so a packet spanning several of them can be
        // completed; they must be fed in order.
        benchmark::DoNotOptimize(parse_aprs_frames(receiver.process(blocks[next])));
        next = (next + 1) % blocks.size();
        pairs += 32'768;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(pairs) / 1'152'000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(aprs_listener_block);

}  // namespace
