// The main radio's DSP worker, whole pipeline per block (demodulator, level, side decoders,
// gate, ring), per mode, against the listening stick's 1,152,000 pairs a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "src/listening/radio/worker.h"
#include "testkit/fake_clock.h"
#include "tests/native/listening/radio/radio_signals.h"

namespace {

using namespace bw;

void worker_pipeline(benchmark::State& state) {
    const auto mode = static_cast<Mode>(state.range(0));
    testkit::ScopedFakeClock clock;
    // A station on a time-signal frequency so that AM runs its time check too.
    constexpr std::uint32_t f = 10'000'000;
    radiotest::BlockSource air(f);
    if (mode == Mode::Am) {
        air.scene().add(std::make_shared<radiotest::AmTone>(f, 0.3, 1'000.0, 0.5));
    } else if (mode == Mode::Wfm) {
        air.scene().add(std::make_shared<radiotest::FmTones>(
            f, 0.3, std::vector<radiotest::FmTones::Tone>{{1'000.0, 40'000.0}, {19'000.0, 6'750.0}}));
    } else if (mode == Mode::Nfm || mode == Mode::P25) {
        air.scene().add(std::make_shared<radiotest::FmTones>(
            f, 0.3, std::vector<radiotest::FmTones::Tone>{{1'000.0, 3'000.0}, {100.0, 500.0}}));
    } else {
        air.scene().add(std::make_shared<testkit::Carrier>(f + 800.0, 0.1f));
    }
    air.scene().set_noise(0.01f);
    std::vector<std::vector<std::uint8_t>> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(air.next());

    auto shared = std::make_shared<RadioShared>(100);
    shared->pager_tones.store(true);
    auto [e, events] = make_channel<RadioEvent>();
    auto [l, levels] = make_channel<LevelReading>();
    auto [t, tunes] = make_channel<TuneRequest>();
    auto [k, looks] = make_channel<LookSpectrum>();
    DspWorker worker(mode, shared, std::move(e), std::move(l), std::move(t), std::move(k));
    worker.handle(DspMessage{DspMessage::WantedFrequency{f}});

    std::size_t next = 0;
    std::int64_t pairs = 0;
    for (auto _ : state) {
        worker.handle(DspMessage{DspMessage::Samples{blocks[next], 1.7e9}});
        // The fake clock moves on by the block's length; its pause for waiting threads is the
        // test clock's own work, not the worker's, and is left out of the time.
        state.PauseTiming();
        clock->advance(std::chrono::nanoseconds(28'444'444));
        state.ResumeTiming();
        pairs += 32'768;
        next = (next + 1) % blocks.size();
        while (events.try_receive()) {
        }
    }
    state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(pairs) / 1'152'000.0, benchmark::Counter::kIsRate);
}

// Modes 0 AM, 1 narrow FM, 2 wide FM, 3 P25 (the narrow chain), 4 USB, 5 LSB, 6 CW.
BENCHMARK(worker_pipeline)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace
