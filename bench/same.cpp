// The SAME receiver on 48 kHz weather radio sound: alerts (headers, tone, end-of-message bursts)
// in noise, against the 48,000 samples a second it must keep up with; and the weather watch's whole
// chain on its stick's blocks (narrow FM down to 48 kHz, then the SAME receiver), against the
// stick's 1,152,000 pairs a second.
#include <benchmark/benchmark.h>

#include <vector>

#include "src/listening/demod.h"
#include "src/weather/same/receiver.h"
#include "testkit/same_signals.h"
#include "testkit/scene.h"

namespace {

void same_receiver(benchmark::State& state) {
    bw::testkit::SameSound sound;
    for (int i = 0; i < 3; ++i) {
        sound.alert("ZCZC-WXR-TOR-048453-048491+0030-1051700-KEWX/NWS-", 5.0);
        sound.silence(5.0);
    }
    sound.add_noise(10.0, 1);
    const std::vector<float>& samples = sound.samples();
    bw::SameDecoder decoder(48'000.0f);
    std::size_t at = 0;
    std::int64_t processed = 0;
    constexpr std::size_t block = 4'800;
    for (auto _ : state) {
        if (at + block > samples.size()) at = 0;
        auto events = decoder.process(std::span<const float>(samples).subspan(at, block));
        benchmark::DoNotOptimize(events.data());
        at += block;
        processed += block;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(processed) / 48'000.0, benchmark::Counter::kIsRate);
}

void wxwatch_chain(benchmark::State& state) {
    // Ten seconds of a station 250 kHz above the stick's centre sending an alert, as 8-bit I/Q.
    bw::testkit::Scene air;
    air.add(bw::testkit::same_station(162'475'000.0, "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-", 0.5, 0.0));
    air.set_noise(0.02f);
    constexpr std::size_t pairs = 32'768;  // one reader block: 65,536 bytes
    std::vector<std::vector<std::uint8_t>> blocks(352);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        air.render_iq(blocks[i], pairs, 162'225'000.0, 1'152'000.0, static_cast<double>(i * pairs) / 1'152'000.0);
    bw::Demodulator chain = bw::Demodulator::create(bw::Mode::Nfm);
    bw::SameDecoder decoder(48'000.0f);
    std::vector<bw::StereoFrame> frames;
    std::size_t at = 0;
    std::int64_t processed = 0;
    for (auto _ : state) {
        chain.process(blocks[at], frames);
        frames.clear();
        auto events = decoder.process(chain.fm_audio());
        benchmark::DoNotOptimize(events.data());
        at = (at + 1) % blocks.size();
        processed += pairs;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(processed) / 1'152'000.0, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(same_receiver)->Unit(benchmark::kMicrosecond);
BENCHMARK(wxwatch_chain)->Unit(benchmark::kMicrosecond);
