// The WSPR decoder on whole turns of test-transmitter baseband at 375 samples a second: its speed
// on a turn of eight weak beacons and on the worst turn (forty candidates that never decode, each
// point run to the step limit), its sensitivity (the share of beacons read at each SNR in
// 2,500 Hz, eight a turn at any tone and start, and the decodes that were never sent) and the
// decodes on noise alone; and the receive chain from the stick's I/Q, alone and with the decoder
// on a turn sent through the HF emitter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "src/ham/wspr/decode.h"
#include "src/ham/wspr/message.h"
#include "src/ham/wspr/receiver.h"
#include "testkit/hf_signals.h"
#include "testkit/scene.h"
#include "testkit/wspr_signals.h"

namespace {

using namespace bw;
using testkit::WsprTransmission;

constexpr double turn_seconds = 120.0;

// A standard message with a random call (letter, letter or digit, digit, one to three letters),
// grid and power.
WsprMessageBits random_message(std::mt19937& random) {
    const auto letter = [&] { return static_cast<char>('A' + random() % 26); };
    std::string call{letter()};
    call += random() % 2 ? letter() : static_cast<char>('0' + random() % 10);
    call += static_cast<char>('0' + random() % 10);
    for (unsigned n = 1 + random() % 3; n > 0; --n) call += letter();
    const std::string grid{static_cast<char>('A' + random() % 18), static_cast<char>('A' + random() % 18),
                           static_cast<char>('0' + random() % 10), static_cast<char>('0' + random() % 10)};
    static constexpr int powers[] = {0, 3, 7, 10, 13, 17, 20, 23, 27, 30, 33, 37, 40, 43, 47, 50, 53, 57, 60};
    return *testkit::wspr_pack(call, grid, powers[random() % std::size(powers)]);
}

// Eight beacons 24 Hz apart from 1,413 Hz, each moved by up to ±5 Hz, starting from -1 to +2 s.
std::vector<WsprTransmission> eight_beacons(std::mt19937& random, double snr_db) {
    std::vector<WsprTransmission> sent;
    for (int i = 0; i < 8; ++i) {
        WsprTransmission t;
        t.bits = random_message(random);
        t.tone_hz = 1'413.0 + 24.0 * i + static_cast<double>(random() % 1'000) / 100.0 - 5.0;
        t.start_s = static_cast<double>(random() % 3'000) / 1'000.0 - 1.0;
        t.snr_db = snr_db;
        sent.push_back(t);
    }
    return sent;
}

// Decodes the turn over and over: the spots found and the real-time factor of a 120 s turn.
void time_decode(benchmark::State& state, const std::vector<std::complex<float>>& turn) {
    std::size_t decoded = 0;
    for (auto _ : state) {
        const auto spots = wspr_decode(turn);
        decoded = spots.size();
        benchmark::DoNotOptimize(spots.data());
    }
    const auto turns = static_cast<double>(state.iterations());
    state.counters["spots"] = static_cast<double>(decoded);
    state.counters["x_realtime"] = benchmark::Counter(turns * turn_seconds, benchmark::Counter::kIsRate);
}

void wspr_decode_eight_weak(benchmark::State& state) {
    std::mt19937 random(8);
    testkit::WsprTurnOptions options;
    options.seed = 8;
    const auto turn = testkit::wspr_turn(eight_beacons(random, -26.0), options);
    time_decode(state, turn);
}
BENCHMARK(wspr_decode_eight_weak)->Unit(benchmark::kMillisecond);

// Beacons of random code bits every 6 bins (the argument) across the band: forty candidates, none
// of which decodes, each of their three points run to the step limit.
void wspr_decode_worst_turn(benchmark::State& state) {
    std::vector<WsprTransmission> sent;
    const unsigned spacing = static_cast<unsigned>(state.range(0));
    for (unsigned k = 0; 106 + spacing * k <= 399; ++k) {
        WsprTransmission t;
        t.tone_hz = testkit::wspr_tone_on_bin(106 + spacing * k);
        t.start_s = testkit::wspr_start_on_frame(6);
        t.snr_db = -12.0;
        t.symbols = testkit::wspr_garbled_symbols(k + 1);
        sent.push_back(t);
    }
    testkit::WsprTurnOptions options;
    const auto turn = testkit::wspr_turn(sent, options);
    const auto spectrogram = wspr_spectrogram(turn);
    const auto average = wspr_average_spectrum(spectrogram);
    const auto candidates = wspr_candidate_bins(average, wspr_noise_floor(average));
    time_decode(state, turn);
    state.counters["candidates"] = static_cast<double>(candidates.size());
}
BENCHMARK(wspr_decode_worst_turn)->Arg(6)->Unit(benchmark::kSecond)->Iterations(1);

// Twenty turns of eight beacons at one SNR (the argument in tenths of a decibel).
void wspr_sensitivity(benchmark::State& state) {
    const double snr = static_cast<double>(state.range(0)) / 10.0;
    std::size_t sent_count = 0, read = 0, false_decodes = 0;
    for (auto _ : state) {
        std::mt19937 random(static_cast<std::uint32_t>(state.range(0) + 1'000));
        for (int s = 0; s < 20; ++s) {
            const auto sent = eight_beacons(random, snr);
            testkit::WsprTurnOptions options;
            options.seed = random();
            for (const auto& spot : wspr_decode(testkit::wspr_turn(sent, options))) {
                const bool was_sent = std::any_of(sent.begin(), sent.end(), [&](const WsprTransmission& t) {
                    const auto m = wspr_unpack(t.bits);
                    return m->call == spot.call && m->grid == spot.grid && m->power == spot.power;
                });
                (was_sent ? read : false_decodes) += 1;
            }
            sent_count += sent.size();
        }
    }
    state.counters["snr_dB"] = snr;
    state.counters["share_read"] = static_cast<double>(read) / static_cast<double>(sent_count);
    state.counters["false_decodes"] = static_cast<double>(false_decodes);
}
BENCHMARK(wspr_sensitivity)->DenseRange(-320, -250, 10)->Iterations(1)->Unit(benchmark::kSecond);

// Turns of noise alone: every spot is false.
void wspr_false_decodes_on_noise(benchmark::State& state) {
    std::size_t turns = 0, false_decodes = 0;
    for (auto _ : state) {
        for (std::uint32_t seed = 1; seed <= 100; ++seed) {
            testkit::WsprTurnOptions options;
            options.seed = seed;
            false_decodes += wspr_decode(testkit::wspr_turn({}, options)).size();
            ++turns;
        }
    }
    state.counters["turns"] = static_cast<double>(turns);
    state.counters["false_decodes"] = static_cast<double>(false_decodes);
}
BENCHMARK(wspr_false_decodes_on_noise)->Iterations(1)->Unit(benchmark::kSecond);

// ---- From the stick's I/Q -------------------------------------------------------------------

constexpr double rate = 1'152'000.0, dial = 14'095'600.0;
constexpr std::size_t block_pairs = 32'768;
constexpr float noise = 0.05f;

void wspr_receiver_stream(benchmark::State& state) {
    testkit::Scene scene;
    scene.set_noise(noise);
    std::vector<std::vector<std::uint8_t>> blocks(70);
    for (std::size_t b = 0; b < blocks.size(); ++b)
        scene.render_iq(blocks[b], block_pairs, dial - 250'000.0, rate, static_cast<double>(b * block_pairs) / rate);
    WsprReceiver receiver;
    std::vector<std::complex<float>> out;
    std::size_t pairs = 0;
    for (auto _ : state) {
        for (const auto& b : blocks) {
            out.clear();
            receiver.process(b, out);
            benchmark::DoNotOptimize(out.data());
            pairs += b.size() / 2;
        }
    }
    state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(pairs) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(wspr_receiver_stream)->Unit(benchmark::kMillisecond);

// One turn of eight beacons at one SNR sent through the HF emitter, heard 250 kHz below the dial
// through the receive chain: the share read and the false decodes.
void wspr_iq_turn(benchmark::State& state) {
    const double snr = static_cast<double>(state.range(0)) / 10.0;
    std::size_t read = 0, false_decodes = 0, sent_count = 0;
    double snr_sum = 0.0;
    for (auto _ : state) {
        std::mt19937 random(static_cast<std::uint32_t>(state.range(0) + 3'000));
        testkit::Scene scene;
        scene.set_noise(noise);
        auto hf = std::make_shared<testkit::HfEmitter>(dial, turn_seconds);
        hf->set_wall_start(0.0);
        const auto sent = eight_beacons(random, snr);
        for (const auto& t : sent)
            hf->send(testkit::wspr_hf_transmission(t.bits, t.tone_hz, t.start_s,
                                                   testkit::hf_amplitude_for_snr(snr, noise, rate)));
        scene.add(hf);
        WsprReceiver receiver;
        std::vector<std::complex<float>> turn;
        std::vector<std::uint8_t> block;
        for (std::size_t b = 0; turn.size() < wspr_turn_samples; ++b) {
            scene.render_iq(block, block_pairs, dial - 250'000.0, rate, static_cast<double>(b * block_pairs) / rate);
            receiver.process(block, turn);
        }
        turn.resize(wspr_turn_samples);
        for (const auto& spot : wspr_decode(turn)) {
            const bool was_sent = std::any_of(sent.begin(), sent.end(), [&](const WsprTransmission& t) {
                return wspr_unpack(t.bits)->call == spot.call;
            });
            (was_sent ? read : false_decodes) += 1;
            snr_sum += spot.snr;
        }
        sent_count += sent.size();
    }
    state.counters["snr_dB"] = snr;
    state.counters["share_read"] = static_cast<double>(read) / static_cast<double>(sent_count);
    state.counters["false_decodes"] = static_cast<double>(false_decodes);
    state.counters["mean_snr_reported"] = read ? snr_sum / static_cast<double>(read) : 0.0;
}
BENCHMARK(wspr_iq_turn)->Arg(-260)->Arg(-240)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
