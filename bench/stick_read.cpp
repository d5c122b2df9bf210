// Reading a simulated stick through the driver's sample path: a scene of noise and one carrier,
// 65,536-byte blocks at 2,400,000 pairs a second.
#include <benchmark/benchmark.h>

#include "stickdriver/rtlsdr.h"
#include "testkit/stick_sim.h"

namespace {

constexpr std::uint32_t rate = 2'400'000;
constexpr std::uint32_t centre = 100'000'000;

void StickRead(benchmark::State& state) {
    bw::testkit::ScopedSimUsb usb;
    auto scene = std::make_shared<bw::testkit::Scene>();
    scene->set_noise(0.05f);
    // The carrier sits 100 kHz above the tuned centre, well inside the 2.4 MHz the stick samples.
    scene->add(std::make_shared<bw::testkit::Carrier>(centre + 100'000.0, 0.3f));
    bw::testkit::StickConfig config;
    config.scene = scene;
    // Plugged in before the open below, which asks for index 0. The stick handle is declared after
    // the simulated USB and so is destroyed before it.
    usb->plug(config);
    auto sdr = bw::RtlSdr::open(bw::DeviceId::Index(0));
    if (!sdr || !sdr->reset_buffer() || !sdr->set_center_freq(centre) || !sdr->set_sample_rate(rate)) {
        state.SkipWithError("the simulated stick did not come up");
        return;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto n = sdr->read_sync(block);
        if (!n) {
            state.SkipWithError("a read failed");
            return;
        }
        // Adds the length each read reports, not the block size, so a short read isn't counted as
        // a full one.
        bytes += *n;
        benchmark::DoNotOptimize(block.data());
    }
    const double pairs = static_cast<double>(bytes / 2);
    state.counters["pairs_per_s"] = benchmark::Counter(pairs, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(pairs / rate, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(StickRead)->Arg(65'536)->Arg(262'144)->Unit(benchmark::kMillisecond);
