// The side decoders as the radio runs them: a scene on the air, rendered as the listening stick
// hears it (1,152,000 pairs a second, 250 kHz below the wanted frequency), through the DSP
// worker, which reports what its decoders found as radio events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "src/listening/radio/worker.h"
#include "testkit/analog_emitters.h"
#include "testkit/fake_clock.h"
#include "testkit/scene.h"
#include "testkit/side_signals.h"
#include "tests/native/listening/radio/worker_fixture.h"

namespace bw {
namespace {

constexpr double pair_rate = 1'152'000.0;
constexpr std::size_t block_pairs = 32'768;  // one 65,536-byte block, 28.4 ms
constexpr auto block_time = std::chrono::nanoseconds(28'444'444);

// A signal held as samples at a known rate, read at the scene's times.
testkit::Signal sampled(std::vector<float> samples, double rate) {
    auto data = std::make_shared<std::vector<float>>(std::move(samples));
    return [data, rate](double t) -> float {
        const double at = t * rate;
        if (at < 0.0) return 0.0f;
        const auto i = static_cast<std::size_t>(at);
        if (i + 1 >= data->size()) return 0.0f;
        const auto f = static_cast<float>(at - static_cast<double>(i));
        return (*data)[i] + f * ((*data)[i + 1] - (*data)[i]);
    };
}

class SideDecodersThroughTheWorker : public radiotest::WorkerFixture {
protected:
    void start(Mode mode, std::uint32_t wanted) {
        start_worker(mode);
        worker->handle(DspMessage{DspMessage::WantedFrequency{wanted}});
        centre = static_cast<double>(wanted) - 250'000.0;
    }
    // Feeds `seconds` of the scene and gives the events of `kind` with the scene time they came.
    std::vector<std::pair<RadioEvent, double>> run(double seconds, RadioEvent::Kind kind) {
        std::vector<std::pair<RadioEvent, double>> found;
        std::vector<std::uint8_t> bytes;
        while (t < seconds) {
            scene.render_iq(bytes, block_pairs, centre, pair_rate, t);
            t += static_cast<double>(block_pairs) / pair_rate;
            worker->handle(DspMessage{DspMessage::Samples{bytes, 1.7e9 + t}});
            clock->advance(block_time);
            while (auto e = events.try_receive())
                if (e->kind() == kind) found.emplace_back(std::move(*e), t);
        }
        return found;
    }

    testkit::Scene scene;
    double centre = 0.0;
    double t = 0.0;
};

TEST_F(SideDecodersThroughTheWorker, WideFmStationWithRdsGivesItsName) {
    constexpr std::uint32_t f = 98'100'000;
    start(Mode::Wfm, f);
    auto station = testkit::wide_fm_stereo(f, 0.5f, testkit::tone(440.0, 0.4f), testkit::tone(1000.0, 0.4f));
    // RDS alone from the test multiplex, added to the station's own programme and pilot.
    testkit::MultiplexOptions rds_only;
    rds_only.rate = 288'000.0;
    rds_only.pilot_level = 0.0f;
    rds_only.audio_level = 0.0f;
    rds_only.stereo_level = 0.0f;
    rds_only.lead_in_seconds = 0.2;
    station->add_component(sampled(
        testkit::rds_multiplex(testkit::rds_repeat(testkit::rds_station_name(0x54A8, "KXYZ FM"), 12.0), rds_only),
        288'000.0));
    scene.add(station);
    scene.set_noise(0.01f);
    const auto names = run(12.0, RadioEvent::Kind::StationName);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first.as<RadioEvent::StationName>()->text, "KXYZ FM");
    EXPECT_GE(names[0].second, 10.3);
}

TEST_F(SideDecodersThroughTheWorker, CwGivesMorseTextWithItsSpeed) {
    constexpr std::uint32_t f = 7'030'000;
    start(Mode::Cw, f);
    testkit::MorseOptions options;
    options.words_per_minute = 20.0;
    options.lead_in_seconds = 0.3;
    const auto keying =
        std::make_shared<testkit::MorseKeying>(testkit::morse_keying(testkit::morse_pattern("CQ DE W1AW K"), options));
    scene.add(std::make_shared<testkit::CwEmitter>(f, 0.2f, [keying](double at) {
        return std::any_of(keying->marks.begin(), keying->marks.end(),
                           [at](const auto& m) { return at >= m.first && at < m.second; });
    }));
    scene.set_noise(0.005f);
    std::string text;
    std::uint32_t wpm = 0;
    for (const auto& [e, at] : run(keying->seconds, RadioEvent::Kind::MorseText)) {
        text += e.as<RadioEvent::MorseText>()->text;
        wpm = e.as<RadioEvent::MorseText>()->words_a_minute;
    }
    EXPECT_EQ(text, "CQ DE W1AW K ");
    EXPECT_NEAR(wpm, 20u, 2u);
}

TEST_F(SideDecodersThroughTheWorker, TwoTonePageOnNarrowFmGivesPagerTones) {
    constexpr std::uint32_t f = 154'430'000;
    start(Mode::Nfm, f);
    shared->pager_tones.store(true);
    const std::vector<testkit::ToneStretch> page = {{0.0f, 0.3}, {1000.0f, 1.0}, {1500.0f, 3.0}};
    auto station =
        std::make_shared<testkit::FmEmitter>(f, 0.3f, 5'000.0, sampled(testkit::tone_sequence_audio(page), 48'000.0));
    scene.add(station);
    scene.set_noise(0.01f);
    const auto pages = run(4.5, RadioEvent::Kind::PagerTones);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].first.as<RadioEvent::PagerTones>()->tone_a, 1000.0f, 1.0f);
    EXPECT_NEAR(pages[0].first.as<RadioEvent::PagerTones>()->tone_b, 1500.0f, 1.0f);
}

}  // namespace
}  // namespace bw
