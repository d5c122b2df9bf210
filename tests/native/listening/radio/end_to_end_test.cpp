#include <gtest/gtest.h>

#include <chrono>

#include "tests/native/listening/radio/radio_fixture.h"
#include "tests/native/listening/radio/radio_signals.h"

namespace bw::radiotest {
namespace {

using namespace std::chrono_literals;
using Kind = RadioEvent::Kind;

// The sound waiting in the ring, as the speakers would take it.
std::vector<StereoFrame> ring_frames(RadioShared& shared) {
    return shared.sound_ring.with_frames([](const auto& q) { return std::vector<StereoFrame>(q.begin(), q.end()); });
}

class RadioEndToEnd : public RadioThreadTest {
protected:
    std::shared_ptr<testkit::SimStick> plug_scene(std::shared_ptr<testkit::Emitter> emitter, testkit::StickConfig config = paced_stick("1")) {
        auto scene = std::make_shared<testkit::Scene>();
        scene->add(std::move(emitter));
        scene->set_noise(0.003f);
        config.scene = scene;
        config.paced = true;
        return usb->plug(config);
    }
};

// A wide FM station with a 1 kHz tone: Playing, 1,365 or 1,366 frames a block into the ring,
// the tone in what a reader drains, and Level events at most twice a second.
TEST_F(RadioEndToEnd, WideFmStationPlaysItsTone) {
    auto stick = plug_scene(std::make_shared<FmTones>(101'100'000, 0.3f, std::vector<FmTones::Tone>{{1'000.0, 40'000.0}}));
    start(101'100'000, Mode::Wfm, true);
    ASSERT_TRUE(wait_for(Kind::Playing));
    const SteadyTime t0 = clock->steady_now();
    let_run(5s);
    const auto sound = ring_frames(*shared);
    ASSERT_GE(sound.size(), 9'600u);
    EXPECT_GT(tone_share(sound, 1'000.0), 0.5);
    stop();
    const double elapsed = std::chrono::duration<double>(clock->steady_now() - t0).count();

    // Every block but the one thrown away after the open went to the worker; the first after
    // the worker's reset is shorter while its filters fill.
    const double blocks = static_cast<double>(reads(*stick) - 1);
    const double per_block = static_cast<double>(shared->pushed_frames.load()) / blocks;
    EXPECT_GT(per_block, 1'360.0);
    EXPECT_LE(per_block, 1'366.0);
    const auto levels = count(log, Kind::Level);
    EXPECT_GE(levels, 1u);
    EXPECT_LE(static_cast<double>(levels), elapsed * 2.0 + 1.0);
}

// Every mode but P25 plays a tone put on the air its own way, through the stick and the worker.
TEST_F(RadioEndToEnd, EveryModePlaysThroughTheWholePath) {
    struct Case {
        const char* name;
        Mode mode;
        std::uint32_t frequency;
        std::shared_ptr<testkit::Emitter> emitter;
        double heard_hz;
        // How the note moves with the tuner's own error: a stick tuned e Hz high hears an upper
        // sideband or CW note e Hz low and a lower sideband note e Hz high.
        double error_sign = 0;
    };
    const Case cases[] = {
        {"AM", Mode::Am, 120'500'000, std::make_shared<AmTone>(120'500'000, 0.3, 1'000.0, 0.5), 1'000},
        {"narrow FM", Mode::Nfm, 162'550'000,
         std::make_shared<FmTones>(162'550'000, 0.3f, std::vector<FmTones::Tone>{{1'000.0, 3'000.0}}), 1'000},
        {"wide FM", Mode::Wfm, 95'500'000,
         std::make_shared<FmTones>(95'500'000, 0.3f, std::vector<FmTones::Tone>{{1'000.0, 40'000.0}}), 1'000},
        {"upper sideband", Mode::Usb, 28'400'000, std::make_shared<testkit::Carrier>(28'401'000, 0.1f), 1'000, -1},
        {"lower sideband", Mode::Lsb, 50'125'000, std::make_shared<testkit::Carrier>(50'124'000, 0.1f), 1'000, 1},
        {"CW", Mode::Cw, 144'050'000, std::make_shared<testkit::Carrier>(144'050'000, 0.1f), 700, -1},
        // Direct sampling on the Q branch below 25 MHz.
        {"AM on shortwave", Mode::Am, 9'580'000, std::make_shared<AmTone>(9'580'000, 0.3, 1'000.0, 0.5), 1'000},
        // Below 250 kHz the centre is set through the IF register's wrap.
        {"AM at 198 kHz", Mode::Am, 198'000, std::make_shared<AmTone>(198'000, 0.3, 1'000.0, 0.5), 1'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stick = plug_scene(c.emitter);
        shared->sound_ring.clear();
        start(c.frequency, c.mode, true);
        EXPECT_EQ(wait_for(Kind::Playing)->as<RadioEvent::Playing>()->frequency, c.frequency);
        let_run(2s);
        const double error = stick->tuned_hz() - (static_cast<double>(c.frequency) - 250'000.0);
        EXPECT_GT(tone_share(ring_frames(*shared), c.heard_hz + c.error_sign * error), 0.5);
        stop();
        EXPECT_EQ(count(log, Kind::Say), 0u);
        usb->unplug(*stick);
        log.clear();
    }
}

// Tuning from 28 MHz down to a station at 14.2 MHz reopens the stick in direct sampling, and the
// station plays.
TEST_F(RadioEndToEnd, DirectSamplingPlaysAfterTheReopen) {
    auto stick = plug_scene(std::make_shared<AmTone>(14'200'000, 0.3, 1'000.0, 0.5));
    start(28'000'000, Mode::Am, true);
    ASSERT_TRUE(wait_for(Kind::Playing));
    send(RadioCommand::Tune{14'200'000});
    ASSERT_EQ(wait_for(Kind::Playing)->as<RadioEvent::Playing>()->frequency, 14'200'000u);
    EXPECT_EQ(stick->direct_sampling(), DirectSampleMode::OnSwapped);
    let_run(2s);
    EXPECT_GT(tone_share(ring_frames(*shared), 1'000.0), 0.5);
    stop();
}

}  // namespace
}  // namespace bw::radiotest
