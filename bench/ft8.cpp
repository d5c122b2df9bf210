// The FT8 decoder on whole 15-second slots of test-transmitter sound at 12,800 samples a second:
// its speed on a busy slot (twenty signals at mixed SNR in noise), and its sensitivity, the share
// of signals read at each SNR in 2,500 Hz (ten a slot) and the decodes that were never sent; and
// the same from the stick's I/Q through the FT8 receive chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "src/ham/ft8/decode.h"
#include "src/ham/ft8watch.h"
#include "testkit/ft8_signals.h"
#include "testkit/hf_signals.h"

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
                sent.push_back({random_standard_payload(random),
                                300.0 + 250.0 * i + static_cast<double>(random() % 100) / 10.0,
                                static_cast<double>(random() % 1'000) / 1'000.0, snr});
            }
            testkit::Ft8SlotOptions options;
            options.seed = random();
            for (const auto& d : ft8_decode(testkit::ft8_slot(sent, options))) {
                const bool was_sent = std::any_of(sent.begin(), sent.end(),
                                                  [&](const Ft8Transmission& t) { return t.payload == d.payload; });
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

// ---- From the stick's I/Q -------------------------------------------------------------------
// The receive chain alone on 1,152,000 pairs a second, the chain and the decoder together on a
// whole slot, and the share of test-transmitter signals read through both at each SNR in 2,500 Hz
// (five a slot), with the decodes that were never sent.

constexpr double rate = 1'152'000.0, dial = 14'074'000.0;
constexpr std::size_t block_pairs = 32'768;
constexpr float noise = 0.05f;

// `seconds` of the scene as 65,536-byte blocks, centred 250 kHz below the dial.
std::vector<std::vector<std::uint8_t>> render(testkit::Scene& scene, double seconds) {
    std::vector<std::vector<std::uint8_t>> blocks;
    const auto n = static_cast<std::size_t>(seconds * rate / block_pairs) + 1;
    for (std::size_t b = 0; b < n; ++b) {
        blocks.emplace_back();
        scene.render_iq(blocks.back(), block_pairs, dial - 250'000.0, rate,
                        static_cast<double>(b * block_pairs) / rate);
    }
    return blocks;
}

// A slot of `count` signals at one SNR, 250 Hz apart, from 0 to 1 s into the slot.
std::vector<std::vector<std::uint8_t>> slot_of(std::mt19937_64& random, double snr, int count,
                                               std::vector<Ft8Payload>& sent) {
    testkit::Scene scene;
    scene.set_noise(noise);
    auto hf = std::make_shared<testkit::HfEmitter>(dial, 15.0);
    hf->set_wall_start(0.0);
    for (int i = 0; i < count; ++i) {
        sent.push_back(random_standard_payload(random));
        hf->send(testkit::ft8_hf_transmission(
            sent.back(), 400.0 + 450.0 * i + static_cast<double>(random() % 100) / 10.0,
            static_cast<double>(random() % 1'000) / 1'000.0, testkit::hf_amplitude_for_snr(snr, noise, rate)));
    }
    if (count > 0) scene.add(hf);
    return render(scene, 15.0);
}

std::vector<float> receive(const std::vector<std::vector<std::uint8_t>>& blocks) {
    Ft8Receiver receiver;
    std::vector<float> sound;
    for (const auto& b : blocks) receiver.process(b, sound);
    sound.resize(ft8_slot_samples, 0.0f);
    return sound;
}

void ft8_receiver_stream(benchmark::State& state) {
    std::mt19937_64 random(7);
    std::vector<Ft8Payload> sent;
    testkit::Scene scene;
    scene.set_noise(noise);
    const auto blocks = render(scene, 2.0);
    Ft8Receiver receiver;
    std::vector<float> sound;
    std::size_t pairs = 0;
    for (auto _ : state) {
        for (const auto& b : blocks) {
            sound.clear();
            receiver.process(b, sound);
            benchmark::DoNotOptimize(sound.data());
            pairs += b.size() / 2;
        }
    }
    state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(pairs) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(ft8_receiver_stream)->Unit(benchmark::kMillisecond);

// A slot of five signals from -15 to +5 dB through the receive chain and the decoder.
void ft8_decode_iq(benchmark::State& state) {
    testkit::Scene scene;
    scene.set_noise(noise);
    auto hf = std::make_shared<testkit::HfEmitter>(dial, 15.0);
    hf->set_wall_start(0.0);
    std::mt19937_64 random(9);
    for (int i = 0; i < 5; ++i)
        hf->send(testkit::ft8_hf_transmission(random_standard_payload(random), 400.0 + 500.0 * i, 0.3 + 0.1 * i,
                                              testkit::hf_amplitude_for_snr(-15.0 + 5.0 * i, noise, rate)));
    scene.add(hf);
    const auto blocks = render(scene, 15.0);
    std::size_t decoded = 0;
    for (auto _ : state) {
        const auto decodes = ft8_decode(receive(blocks));
        decoded = decodes.size();
        benchmark::DoNotOptimize(decodes.data());
    }
    const auto slots = static_cast<double>(state.iterations());
    state.counters["decodes"] = static_cast<double>(decoded);
    state.counters["x_realtime"] = benchmark::Counter(slots * 15.0, benchmark::Counter::kIsRate);
}
BENCHMARK(ft8_decode_iq)->Unit(benchmark::kMillisecond);

// Four slots of five signals at one SNR (the argument in tenths of a decibel); 0 signals: noise alone.
void ft8_iq_sensitivity(benchmark::State& state) {
    const double snr = static_cast<double>(state.range(0)) / 10.0;
    const int count = state.range(1) == 0 ? 0 : 5;
    std::size_t sent_count = 0, read = 0, false_decodes = 0;
    for (auto _ : state) {
        std::mt19937_64 random(static_cast<std::uint64_t>(state.range(0) + 2'000));
        for (int s = 0; s < 4; ++s) {
            std::vector<Ft8Payload> sent;
            const auto sound = receive(slot_of(random, snr, count, sent));
            for (const auto& d : ft8_decode(sound)) {
                const bool was_sent = std::find(sent.begin(), sent.end(), d.payload) != sent.end();
                (was_sent ? read : false_decodes) += 1;
            }
            sent_count += sent.size();
        }
    }
    state.counters["snr_dB"] = snr;
    state.counters["share_read"] = sent_count ? static_cast<double>(read) / static_cast<double>(sent_count) : 0.0;
    state.counters["false_decodes"] = static_cast<double>(false_decodes);
}
BENCHMARK(ft8_iq_sensitivity)
    ->ArgsProduct({{-220, -200, -180, -160, -140}, {1}})
    ->Args({0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
