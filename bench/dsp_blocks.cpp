// The DSP blocks one at a time, each fed what one 65,536-byte stick block (32,768 pairs, 28.4 ms
// at 1,152,000 pairs a second) brings it in the main radio's chains: 32,768 pairs to the mixer
// and the front filters, 8,192 samples at 288,000 a second to the wide FM stages, 1,365 at
// 48,000 to the narrow FM and AM stages, 1,365 at 12,000 … 48,000 to the SSB stages. Every
// figure is a multiple of real time against the stick's rate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "src/dsp/agc.h"
#include "src/dsp/bit_clock.h"
#include "src/dsp/bits/bit_buffer.h"
#include "src/dsp/bits/symbol_slicer.h"
#include "src/dsp/dcblock.h"
#include "src/dsp/deemphasis.h"
#include "src/dsp/discriminator.h"
#include "src/dsp/envelope.h"
#include "src/dsp/fft.h"
#include "src/dsp/fir.h"
#include "src/dsp/goertzel.h"
#include "src/dsp/level.h"
#include "src/dsp/mixer.h"
#include "src/dsp/pilot.h"
#include "src/dsp/resample.h"
#include "src/dsp/stereo.h"
#include "src/dsp/tone_correlator.h"

namespace {

constexpr double pairs_per_second = 1'152'000.0;
constexpr std::size_t block_pairs = 32'768;   // 65,536 bytes: 28.4 ms of samples
constexpr std::size_t multiplex_block = 8'192;  // the same time at 288,000 a second
constexpr std::size_t sound_block = 1'365;      // at 48,000 a second
constexpr std::size_t ssb_block = 341;          // at 12,000 a second

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 0.3f);
    std::vector<float> x(n);
    for (auto& v : x) v = g(rng);
    return x;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> iq(n);
    for (auto& b : iq) b = static_cast<std::uint8_t>(byte(rng));
    return iq;
}

// A stereo multiplex at 288,000 a second: tones on the sum and the difference, the 19 kHz pilot
// (unless `pilot` is 0) and a little noise, so that the pilot loop locks as on the air.
std::vector<float> stereo_multiplex(std::size_t n, double pilot = 0.09) {
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.0f, 0.01f);
    std::vector<float> x(n);
    const double w = 2.0 * std::numbers::pi * 19'000.0 / 288'000.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / 288'000.0;
        const double left = 0.5 * std::sin(2.0 * std::numbers::pi * 1'000.0 * t);
        const double right = 0.5 * std::sin(2.0 * std::numbers::pi * 400.0 * t);
        x[k] = static_cast<float>(0.45 * (left + right) + 0.45 * (left - right) * std::sin(2.0 * w * k) +
                                  pilot * std::sin(w * k)) +
               g(rng);
    }
    return x;
}

// I/Q of an FM carrier at 288,000 a second, deviating by up to 75 kHz.
void fm_pairs(std::size_t n, std::vector<float>& i, std::vector<float>& q) {
    const auto m = stereo_multiplex(n);
    i.resize(n);
    q.resize(n);
    double phase = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        phase += 2.0 * std::numbers::pi * 75'000.0 / 288'000.0 * m[k];
        i[k] = static_cast<float>(0.3 * std::cos(phase));
        q[k] = static_cast<float>(0.3 * std::sin(phase));
    }
}

void report(benchmark::State& state) {
    const double pairs = static_cast<double>(state.iterations()) * static_cast<double>(block_pairs);
    state.counters["x_realtime"] = benchmark::Counter(pairs / pairs_per_second, benchmark::Counter::kIsRate);
}

void BM_Mixer(benchmark::State& state) {
    const auto iq = random_bytes(2 * block_pairs, 1);
    bw::Mixer mixer(250'000.0, pairs_per_second);
    std::vector<float> i, q;
    for (auto _ : state) {
        i.clear();
        q.clear();
        mixer.process(iq, i, q);
        benchmark::DoNotOptimize(i.data());
        benchmark::DoNotOptimize(q.data());
    }
    report(state);
}
BENCHMARK(BM_Mixer);

// An offset whose phase never repeats within a table: the running double-precision phase.
void BM_MixerRunningPhase(benchmark::State& state) {
    const auto iq = random_bytes(2 * block_pairs, 1);
    bw::Mixer mixer(250'000.5, pairs_per_second);
    std::vector<float> i, q;
    for (auto _ : state) {
        i.clear();
        q.clear();
        mixer.process(iq, i, q);
        benchmark::DoNotOptimize(i.data());
    }
    report(state);
}
BENCHMARK(BM_MixerRunningPhase);

void front_filter_pair(benchmark::State& state, std::size_t taps_n, float cutoff) {
    const auto taps = bw::lowpass_taps(taps_n, cutoff, 1'152'000.0f);
    bw::FirFilter fi(taps, 4), fq(taps, 4);
    const auto i = noise(block_pairs, 1), q = noise(block_pairs, 2);
    std::vector<float> oi, oq;
    for (auto _ : state) {
        oi.clear();
        oq.clear();
        fi.process(i, oi);
        fq.process(q, oq);
        benchmark::DoNotOptimize(oi.data());
        benchmark::DoNotOptimize(oq.data());
    }
    report(state);
}

// The narrow and SSB chains' pair: 48 taps, down by 4.
void BM_FrontFilterPair(benchmark::State& state) { front_filter_pair(state, 48, 40'000.0f); }
BENCHMARK(BM_FrontFilterPair);

// The wide FM chain's pair: 96 taps, down by 4.
void BM_WideFrontFilterPair(benchmark::State& state) { front_filter_pair(state, 96, 115'000.0f); }
BENCHMARK(BM_WideFrontFilterPair);

// The same 48-tap pair summed one output at a time, for comparison.
void BM_FrontFilterPairPlainLoop(benchmark::State& state) {
    const auto taps = bw::lowpass_taps(48, 40'000.0f, 1'152'000.0f);
    const auto i = noise(block_pairs + 47, 1), q = noise(block_pairs + 47, 2);
    std::vector<float> oi(block_pairs / 4), oq(block_pairs / 4);
    for (auto _ : state) {
        for (const auto* p : {&i, &q}) {
            auto& o = p == &i ? oi : oq;
            for (std::size_t j = 0; j < block_pairs / 4; ++j) {
                float y = 0.0f;
                for (std::size_t k = 0; k < 48; ++k) y += (*p)[4 * j + k] * taps[k];
                o[j] = y;
            }
        }
        benchmark::DoNotOptimize(oi.data());
        benchmark::DoNotOptimize(oq.data());
    }
    report(state);
}
BENCHMARK(BM_FrontFilterPairPlainLoop);

void discriminator(benchmark::State& state, bw::FmDiscriminator::Angle angle) {
    std::vector<float> i, q, out;
    fm_pairs(multiplex_block, i, q);
    bw::FmDiscriminator d(0.611155f, angle);
    for (auto _ : state) {
        out.clear();
        d.process(i, q, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void BM_FmDiscriminatorFast(benchmark::State& state) { discriminator(state, bw::FmDiscriminator::Angle::Fast); }
BENCHMARK(BM_FmDiscriminatorFast);
void BM_FmDiscriminatorExact(benchmark::State& state) { discriminator(state, bw::FmDiscriminator::Angle::Exact); }
BENCHMARK(BM_FmDiscriminatorExact);

void BM_NoiseLevel(benchmark::State& state) {
    const auto m = stereo_multiplex(multiplex_block);
    bw::NoiseLevel level(bw::lowpass_taps(63, 100'000.0f, 288'000.0f), 1e-9f);
    for (auto _ : state) benchmark::DoNotOptimize(level.process(m));
    report(state);
}
BENCHMARK(BM_NoiseLevel);

void pilot_loop(benchmark::State& state, double pilot_level) {
    // 36 blocks played round, so that the pilot jumps only once in 36 blocks and the loop stays
    // locked as on the air.
    constexpr std::size_t blocks = 36;
    const auto m = stereo_multiplex(blocks * multiplex_block, pilot_level);
    bw::PilotLoop pilot(19'000.0, 288'000.0);
    std::vector<float> difference;
    std::size_t b = 0;
    for (auto _ : state) {
        difference.clear();
        pilot.process(std::span(m).subspan(b * multiplex_block, multiplex_block), difference);
        benchmark::DoNotOptimize(difference.data());
        b = (b + 1) % blocks;
    }
    state.counters["locked"] = pilot.locked();
    report(state);
}
void BM_PilotLoop(benchmark::State& state) { pilot_loop(state, 0.09); }
BENCHMARK(BM_PilotLoop);
// Without a pilot the loop never locks and takes the long way to its error's angle.
void BM_PilotLoopNoPilot(benchmark::State& state) { pilot_loop(state, 0.0); }
BENCHMARK(BM_PilotLoopNoPilot);

// The wide FM chain after the pilot: sum and difference filters, the matrix and both
// de-emphasis filters.
void BM_StereoAudio(benchmark::State& state) {
    const auto m = stereo_multiplex(multiplex_block);
    const auto d = noise(multiplex_block, 3);
    const auto taps = bw::lowpass_taps(96, 15'000.0f, 288'000.0f);
    bw::FirFilter sum(taps, 6), difference(taps, 6);
    bw::StereoMatrix matrix(0.0010416667f);
    bw::Deemphasis left(0.24253488f), right(0.24253488f);
    std::vector<float> s, df, l, r, lo, ro;
    for (auto _ : state) {
        for (auto* v : {&s, &df, &l, &r, &lo, &ro}) v->clear();
        sum.process(m, s);
        difference.process(d, df);
        matrix.process(s, df, 1.0f, l, r);
        left.process(l, lo);
        right.process(r, ro);
        benchmark::DoNotOptimize(lo.data());
        benchmark::DoNotOptimize(ro.data());
    }
    report(state);
}
BENCHMARK(BM_StereoAudio);

void BM_StereoMatrixAndDeemphasis(benchmark::State& state) {
    const auto s = noise(sound_block, 1), d = noise(sound_block, 2);
    bw::StereoMatrix matrix(0.0010416667f);
    bw::Deemphasis left(0.24253488f), right(0.24253488f);
    std::vector<float> l, r, lo, ro;
    for (auto _ : state) {
        for (auto* v : {&l, &r, &lo, &ro}) v->clear();
        matrix.process(s, d, 1.0f, l, r);
        left.process(l, lo);
        right.process(r, ro);
        benchmark::DoNotOptimize(lo.data());
    }
    report(state);
}
BENCHMARK(BM_StereoMatrixAndDeemphasis);

// The narrow FM detector at 48,000 a second: the exact discriminator and the running mean.
void BM_NarrowFmDetector(benchmark::State& state) {
    std::vector<float> i, q, d, out;
    fm_pairs(sound_block, i, q);
    bw::FmDiscriminator disc(1.5278873f, bw::FmDiscriminator::Angle::Exact);
    bw::DcBlock mean(1.0f / 12'000.0f);
    for (auto _ : state) {
        d.clear();
        out.clear();
        disc.process(i, q, d);
        mean.process(d, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_NarrowFmDetector);

void BM_AmEnvelope(benchmark::State& state) {
    const auto i = noise(sound_block, 1), q = noise(sound_block, 2);
    bw::AmEnvelope envelope(1.0f / 12'000.0f, 0.7f, 0.0001f);
    std::vector<float> out;
    for (auto _ : state) {
        out.clear();
        envelope.process(i, q, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_AmEnvelope);

// The SSB chain at 12,000 a second: both shifts, the gain control and the interpolation to 48,000.
void BM_SsbShiftsGainAndInterpolation(benchmark::State& state) {
    const auto i = noise(ssb_block, 1), q = noise(ssb_block, 2);
    const double step = 2.0 * std::numbers::pi * 1'500.0 / 12'000.0;
    bw::FrequencyShift centre(-step), back(step);
    bw::GainControl gain(0.05f, 0.0002f, 0.00001f, 0.3f, 0.001f);
    bw::Interpolator up(bw::lowpass_taps(64, 3'200.0f, 48'000.0f), 4, 4.0f);
    std::vector<float> si, sq, heard, controlled, out;
    for (auto _ : state) {
        for (auto* v : {&si, &sq, &heard, &controlled, &out}) v->clear();
        centre.process(i, q, si, sq);
        back.process_real(si, sq, heard);
        gain.process(heard, controlled);
        up.process(controlled, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_SsbShiftsGainAndInterpolation);

void BM_Interpolator(benchmark::State& state) {
    const auto x = noise(ssb_block, 1);
    bw::Interpolator up(bw::lowpass_taps(64, 3'200.0f, 48'000.0f), 4, 4.0f);
    std::vector<float> out;
    for (auto _ : state) {
        out.clear();
        up.process(x, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_Interpolator);

// The zero-stuffed stream through a plain FirFilter, as the interpolation ran before.
void BM_InterpolatorStuffedFir(benchmark::State& state) {
    const auto x = noise(ssb_block, 1);
    bw::FirFilter fir(bw::lowpass_taps(64, 3'200.0f, 48'000.0f), 1);
    std::vector<float> stuffed, out;
    for (auto _ : state) {
        stuffed.assign(4 * x.size(), 0.0f);
        for (std::size_t k = 0; k < x.size(); ++k) stuffed[4 * k] = 4.0f * x[k];
        out.clear();
        fir.process(stuffed, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_InterpolatorStuffedFir);

void BM_PowerSpectrum16384(benchmark::State& state) {
    const auto iq = random_bytes(2 * block_pairs, 3);
    for (auto _ : state) {
        auto s = bw::power_spectrum(iq, 16'384);
        benchmark::DoNotOptimize(s.data());
    }
    report(state);
}
BENCHMARK(BM_PowerSpectrum16384);

// The same pair as one I/Q filter sharing its taps.
void BM_ComplexFirFront(benchmark::State& state) {
    bw::ComplexFir fir(bw::lowpass_taps(48, 40'000.0f, 1'152'000.0f), 4);
    const auto i = noise(block_pairs, 1), q = noise(block_pairs, 2);
    std::vector<float> oi, oq;
    for (auto _ : state) {
        oi.clear();
        oq.clear();
        fir.process(i, q, oi, oq);
        benchmark::DoNotOptimize(oi.data());
        benchmark::DoNotOptimize(oq.data());
    }
    report(state);
}
BENCHMARK(BM_ComplexFirFront);

// The oscillators of the sound decoders, one block of sound each (the RDS phasor one block of
// multiplex).
template <class Osc, class Out>
void run_oscillator(benchmark::State& state, Osc nco, std::size_t n) {
    std::vector<Out> c(n), s(n);
    for (auto _ : state) {
        nco.process(n, c, s);
        benchmark::DoNotOptimize(c.data());
        benchmark::DoNotOptimize(s.data());
    }
    report(state);
}

void BM_NcoEachBlock(benchmark::State& state) {
    run_oscillator<bw::Nco, float>(state, bw::Nco::for_frequency(-700.0, 48'000.0), sound_block);
}
BENCHMARK(BM_NcoEachBlock);

void BM_NcoEachSampleFloat(benchmark::State& state) {
    using Osc = bw::BasicNco<float, float, bw::NcoWrap::EachSample>;
    run_oscillator<Osc, float>(state, Osc(2.0f * 3.14159265f * 1'200.0f / 48'000.0f), sound_block);
}
BENCHMARK(BM_NcoEachSampleFloat);

void BM_NcoTable(benchmark::State& state) {
    using Osc = bw::BasicNco<double, double, bw::NcoWrap::Table>;
    run_oscillator<Osc, double>(state, Osc::turning(25, 576), sound_block);
}
BENCHMARK(BM_NcoTable);

void BM_NcoPhasor(benchmark::State& state) {
    using Osc = bw::BasicNco<double, double, bw::NcoWrap::Phasor>;
    run_oscillator<Osc, double>(state, Osc::phasor(-2.0 * std::numbers::pi * 57'000.0 / 288'000.0), multiplex_block);
}
BENCHMARK(BM_NcoPhasor);

// A mark and a space correlator over one bit (40 samples) of AFSK 1200.
void BM_ToneCorrelatorPair(benchmark::State& state) {
    using Correlator = bw::ToneCorrelator<float, bw::NcoWrap::EachSample>;
    Correlator mark(Correlator::Oscillator(2.0f * 3.14159265f * 1'200.0f / 48'000.0f), 40);
    Correlator space(Correlator::Oscillator(2.0f * 3.14159265f * 2'200.0f / 48'000.0f), 40);
    const auto x = noise(sound_block, 4);
    std::vector<float> pm(sound_block), ps(sound_block);
    for (auto _ : state) {
        mark.process(x, pm);
        space.process(x, ps);
        benchmark::DoNotOptimize(pm.data());
        benchmark::DoNotOptimize(ps.data());
    }
    report(state);
}
BENCHMARK(BM_ToneCorrelatorPair);

void BM_Goertzel(benchmark::State& state) {
    bw::Goertzel g(2.0f * std::cos(6597.3447f / 48'000.0f));
    const auto x = noise(sound_block, 5);
    for (auto _ : state) {
        g.reset();
        g.process(x);
        benchmark::DoNotOptimize(g.power());
    }
    report(state);
}
BENCHMARK(BM_Goertzel);

void BM_BitClock(benchmark::State& state) {
    bw::BitClock<float> clock(0.025f, 0.3f);
    const auto x = noise(sound_block, 6);
    std::unique_ptr<bool[]> transitions(new bool[sound_block]), due(new bool[sound_block]);
    for (std::size_t k = 0; k < sound_block; ++k) transitions[k] = k > 0 && (x[k] > 0.0f) != (x[k - 1] > 0.0f);
    for (auto _ : state) {
        clock.process(std::span<const bool>(transitions.get(), sound_block), std::span<bool>(due.get(), sound_block));
        benchmark::DoNotOptimize(due.get());
    }
    report(state);
}
BENCHMARK(BM_BitClock);

// The boundary form at the RS41's 4,800 baud at 48,000.
void BM_BitClockBoundary(benchmark::State& state) {
    bw::BitClock<float, bw::BitClockPull::BoundaryTieAhead> clock(0.1f, 0.25f);
    const auto x = noise(sound_block, 6);
    std::unique_ptr<bool[]> transitions(new bool[sound_block]), due(new bool[sound_block]);
    for (std::size_t k = 0; k < sound_block; ++k) transitions[k] = k > 0 && (x[k] > 0.0f) != (x[k - 1] > 0.0f);
    for (auto _ : state) {
        clock.process(std::span<const bool>(transitions.get(), sound_block), std::span<bool>(due.get(), sound_block));
        benchmark::DoNotOptimize(due.get());
    }
    report(state);
}
BENCHMARK(BM_BitClockBoundary);

// A frame's worth of bits (3,200, the longest AX.25 frame) collected and packed.
void BM_BitBuffer(benchmark::State& state) {
    const auto x = random_bytes(3'200, 7);
    bw::BitBuffer bits;
    bits.reserve(x.size());
    for (auto _ : state) {
        bits.reset();
        for (const std::uint8_t b : x) bits.push(b & 1);
        auto bytes = bits.bytes_lsb_first();
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state);
}
BENCHMARK(BM_BitBuffer);

// Four-level symbols of one block of sound at 48,000 a second.
void BM_SymbolSlicer(benchmark::State& state) {
    const bw::SymbolSlicer<4> slicer({-2.0f / 3.0f, 0.0f, 2.0f / 3.0f}, {3, 2, 0, 1});
    const auto x = noise(sound_block, 8);
    std::vector<std::uint8_t> out(sound_block);
    for (auto _ : state) {
        slicer.process(x, out);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_SymbolSlicer);

}  // namespace
