// Scanning's hot paths: `find_signals` on a look of six 16,384-bin spectra over the widest range
// that fits one tuning, in every mode (a look takes 0.54 s on the air), and one channel of a list
// scan: the retune, the thrown-away block and the two measured blocks through the DSP worker,
// the simulated stick read as fast as it goes (about 85 ms on the air).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "src/listening/radio/worker.h"
#include "src/listening/scan.h"
#include "src/presets/bands.h"
#include "src/presets/ranges.h"
#include "stickdriver/rtlsdr.h"
#include "testkit/analog_emitters.h"
#include "testkit/fake_clock.h"
#include "testkit/stick_sim.h"

namespace {

using namespace bw;

// The widest range of the mode that still fits one tuning, found by widening from 146 MHz.
ScanRange widest_range(Mode mode) {
    const std::uint32_t start = 146'000'000;
    const std::uint32_t step = mode == Mode::Wfm ? 200'000 : mode == Mode::Cw ? 200 : 1'000;
    ScanRange best = ScanRange::create("widest", start, start + step, step, mode);
    for (std::uint32_t span = step; span < 2'000'000; span += step) {
        ScanRange r = ScanRange::create("widest", start, start + span, step, mode);
        if (!fits_one_tuning(r)) break;
        best = r;
    }
    return best;
}

void find_signals_look(benchmark::State& state) {
    const auto mode = static_cast<Mode>(state.range(0));
    RangeScan scan;
    scan.range = widest_range(mode);
    const auto tuning = fits_one_tuning(scan.range);
    scan.look_centre = tuning->look_centre;
    std::mt19937 random(1);
    std::exponential_distribution<float> noise(1.0f);
    std::vector<std::vector<float>> looks(6, std::vector<float>(16'384));
    for (auto& look : looks) {
        for (float& v : look) v = noise(random);
        // A dozen signals across the range.
        for (int s = 0; s < 12; ++s) {
            const std::size_t centre = 1'500 + static_cast<std::size_t>(s) * 1'100;
            for (std::size_t j = centre; j < centre + 60; ++j) look[j] += 30.0f;
        }
    }
    std::size_t found = 0;
    for (auto _ : state) {
        auto signals = find_signals(looks, scan.look_centre, scan, 6.0f);
        found = signals.size();
        benchmark::DoNotOptimize(signals.data());
    }
    state.counters["signals"] = static_cast<double>(found);
    // Looks a second of computing against the 0.54 s a look takes on the air.
    state.counters["x_realtime"] = benchmark::Counter(0.54, benchmark::Counter::kIsIterationInvariantRate);
}

void list_channel(benchmark::State& state) {
    const auto mode = static_cast<Mode>(state.range(0));
    testkit::ScopedFakeClock clock;
    testkit::ScopedSimUsb usb;
    auto scene = std::make_shared<testkit::Scene>();
    scene->set_noise(0.01f);
    scene->add(std::make_shared<testkit::Carrier>(462'600'000.0, 0.05f));
    testkit::StickConfig config;
    config.scene = scene;
    usb->plug(config);
    auto sdr = RtlSdr::open(DeviceId::Index(0));
    if (!sdr || !sdr->reset_buffer() || !sdr->set_sample_rate(1'152'000)) {
        state.SkipWithError("the simulated stick did not come up");
        return;
    }
    auto shared = std::make_shared<RadioShared>(100);
    shared->scanning.store(true);
    auto [e, events] = make_channel<RadioEvent>();
    auto [l, levels] = make_channel<LevelReading>();
    auto [t, tunes] = make_channel<TuneRequest>();
    auto [k, looks] = make_channel<LookSpectrum>();
    DspWorker worker(mode, shared, std::move(e), std::move(l), std::move(t), std::move(k));
    const auto channels = band_channels(Band::Frs, mode);
    std::vector<std::uint8_t> block(65'536);
    std::size_t index = 0;
    std::uint64_t step = 0;
    for (auto _ : state) {
        const std::uint32_t f = channels[index].frequency;
        index = (index + 1) % channels.size();
        (void)sdr->set_center_freq(f - 250'000);
        worker.handle(DspMessage{DspMessage::Reset{}});
        worker.handle(DspMessage{DspMessage::WantedFrequency{f}});
        (void)sdr->read_sync(block);  // thrown away after the retune
        worker.handle(DspMessage{DspMessage::MeasureLevel{++step}});
        for (int i = 0; i < 2; ++i) {
            (void)sdr->read_sync(block);
            DspMessage::Samples samples;
            samples.bytes = block;
            worker.handle(DspMessage{std::move(samples)});
        }
        if (!levels.try_receive()) {
            state.SkipWithError("no level reading after two blocks");
            return;
        }
        while (events.try_receive()) {
        }
    }
    // Channels a second against the 85 ms a channel takes on the air.
    state.counters["x_realtime"] = benchmark::Counter(0.085, benchmark::Counter::kIsIterationInvariantRate);
}

void mode_names(benchmark::internal::Benchmark* b) {
    for (const Mode m : all_modes) b->Arg(static_cast<int>(m));
}

}  // namespace

BENCHMARK(find_signals_look)->Name("find_signals")->Apply(mode_names)->Unit(benchmark::kMillisecond);
BENCHMARK(list_channel)->Apply(mode_names)->Unit(benchmark::kMillisecond);
