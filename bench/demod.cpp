// Every demodulator chain on 65,536-byte blocks at 1,152,000 pairs a second, each on its own
// test signal 250 kHz above the centre with noise (wide FM as broadcast stereo, pilot and
// multiplex included), reported as a multiple of real time.
#include "src/listening/demod.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "testkit/analog_emitters.h"
#include "testkit/scene.h"

namespace {

constexpr double rate = 1'152'000.0;
constexpr double wanted = 100'000'000.0;
constexpr std::size_t block_pairs = 32'768;
constexpr int blocks = 8;  // rendered once, played round

std::shared_ptr<bw::testkit::Emitter> signal_for(bw::Mode mode) {
    using namespace bw::testkit;
    switch (mode) {
        case bw::Mode::Am:
            return std::make_shared<AmEmitter>(wanted, 0.3f, tone(1'000.0), 0.5f);
        case bw::Mode::Nfm:
        case bw::Mode::P25:
            return narrow_fm_tone(wanted, 0.5f, 1'000.0);
        case bw::Mode::Wfm:
            return wide_fm_stereo(wanted, 0.5f, tone(1'000.0, 0.5f), tone(400.0, 0.5f));
        case bw::Mode::Usb:
            return std::make_shared<SsbEmitter>(wanted, 0.4f, std::vector<double>{700.0, 1'900.0}, SsbEmitter::Side::Upper);
        case bw::Mode::Lsb:
            return std::make_shared<SsbEmitter>(wanted, 0.4f, std::vector<double>{700.0, 1'900.0}, SsbEmitter::Side::Lower);
        case bw::Mode::Cw:
            return std::make_shared<CwEmitter>(wanted, 0.3f, on_off_keying(0.06, 0.06));
    }
    return nullptr;
}

void BM_Demodulator(benchmark::State& state) {
    const auto mode = static_cast<bw::Mode>(state.range(0));
    bw::testkit::Scene scene;
    scene.add(signal_for(mode));
    scene.set_noise(0.02f);
    std::vector<std::vector<std::uint8_t>> iq(blocks);
    for (int b = 0; b < blocks; ++b)
        scene.render_iq(iq[b], block_pairs, wanted - 250'000.0, rate, b * block_pairs / rate);

    auto demod = bw::Demodulator::create(mode);
    std::vector<bw::StereoFrame> out;
    std::size_t frames = 0;
    int b = 0;
    for (auto _ : state) {
        out.clear();
        demod.process(iq[b], out);
        frames += out.size();
        b = (b + 1) % blocks;
        benchmark::DoNotOptimize(out.data());
    }
    const double pairs = static_cast<double>(state.iterations()) * block_pairs;
    state.counters["x_realtime"] = benchmark::Counter(pairs / rate, benchmark::Counter::kIsRate);
    state.counters["pairs_per_s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
    state.counters["frames"] = static_cast<double>(frames);
    state.SetLabel(std::string(bw::mode_key(mode)));
}
BENCHMARK(BM_Demodulator)->DenseRange(0, 6);

// Wide FM from a mono station, without a pilot: the pilot loop never locks and takes the long
// way to its error's angle every sample.
void BM_WideFmMono(benchmark::State& state) {
    bw::testkit::Scene scene;
    scene.add(bw::testkit::wide_fm_tone(wanted, 0.5f, 1'000.0, 0.5f));
    scene.set_noise(0.02f);
    std::vector<std::vector<std::uint8_t>> iq(blocks);
    for (int b = 0; b < blocks; ++b)
        scene.render_iq(iq[b], block_pairs, wanted - 250'000.0, rate, b * block_pairs / rate);
    auto demod = bw::Demodulator::create(bw::Mode::Wfm);
    std::vector<bw::StereoFrame> out;
    int b = 0;
    for (auto _ : state) {
        out.clear();
        demod.process(iq[b], out);
        b = (b + 1) % blocks;
        benchmark::DoNotOptimize(out.data());
    }
    const double pairs = static_cast<double>(state.iterations()) * block_pairs;
    state.counters["x_realtime"] = benchmark::Counter(pairs / rate, benchmark::Counter::kIsRate);
    state.counters["stereo"] = demod.stereo();
}
BENCHMARK(BM_WideFmMono);

// The neighbour-leak test of a wide FM level measurement: three mixes of one block.
void BM_OffsetEnergy(benchmark::State& state) {
    bw::testkit::Scene scene;
    scene.add(signal_for(bw::Mode::Wfm));
    scene.set_noise(0.02f);
    std::vector<std::uint8_t> iq;
    scene.render_iq(iq, block_pairs, wanted - 250'000.0, rate, 0.0);
    for (auto _ : state) benchmark::DoNotOptimize(bw::offset_energy(iq));
    const double pairs = static_cast<double>(state.iterations()) * block_pairs;
    state.counters["x_realtime"] = benchmark::Counter(pairs / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OffsetEnergy);

}  // namespace
