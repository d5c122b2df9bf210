/*
 * Drives a DSP worker by hand with rendered blocks of I/Q and checks what it sends back. Messages
 * go in through handle(), and answers come out through the event, level and look receivers, the
 * shared state and output(). The worker runs inside the call on a fake clock that moves one block
 * time after each block, so tests count blocks instead of waiting. A request has to be sent before
 * the blocks it is to be answered from. One test puts the real bounded queue in between, to see
 * what is dropped when the worker falls behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "src/listening/radio/worker.h"
#include "testkit/fake_clock.h"
#include "tests/native/listening/radio/radio_signals.h"
#include "tests/native/listening/radio/worker_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using radiotest::AmTone;
using radiotest::BlockSource;
using radiotest::FmTones;

// 32,768 pairs at 1,152,000 a second.
constexpr auto block_time = std::chrono::nanoseconds(28'444'444);

class WorkerTest : public radiotest::WorkerFixture {
protected:
    // Replaces the worker and its receivers, so tests can call it in a loop without seeing old
    // answers. The shared state and the clock carry over from one start to the next.
    void start(Mode mode) { start_worker(mode); }
    // Every block has the same time stamp, so tests here can't rely on the time of the sound. The
    // clock moves after the block is handled: an event taken after feed() is seen one block time
    // later than the worker sent it.
    void feed(std::vector<std::uint8_t> bytes) {
        worker->handle(DspMessage{DspMessage::Samples{std::move(bytes), 1.7e9}});
        clock->advance(block_time);
    }
    void feed(BlockSource& source, int blocks) {
        for (int i = 0; i < blocks; ++i) feed(source.next());
    }
    void send(DspMessage::Payload m) { worker->handle(DspMessage{std::move(m)}); }
    // Empties the receiver, so a second call gives only what was sent since the first. Tests use
    // this to split events into before and after.
    std::vector<RadioEvent> take_events() {
        std::vector<RadioEvent> out;
        while (auto e = events.try_receive()) out.push_back(std::move(*e));
        return out;
    }
    static int count(const std::vector<RadioEvent>& all, RadioEvent::Kind kind) {
        int n = 0;
        for (const auto& e : all) n += e.kind() == kind;
        return n;
    }
};

// A strong station 200 kHz above the wanted frequency: only wide FM reports the leak.
TEST_F(WorkerTest, MeasureLevelAnswersAfterTwoBlocksWithTheLeakOnlyInWideFm) {
    const Mode modes[] = {Mode::Am, Mode::Nfm, Mode::Wfm, Mode::P25, Mode::Usb, Mode::Lsb, Mode::Cw};
    for (Mode mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        start(mode);
        BlockSource air(100'000'000);
        air.scene().add(std::make_shared<testkit::Carrier>(100'200'000, 0.5f));
        air.scene().set_noise(0.01f);
        feed(air, 3);
        send(DspMessage::MeasureLevel{7});
        // The request is answered from the two blocks that follow it; the three blocks fed earlier
        // don't count towards it.
        feed(air, 1);
        EXPECT_FALSE(levels.try_receive());
        feed(air, 1);
        auto reading = levels.try_receive();
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->step, 7u);
        EXPECT_EQ(reading->neighbour_leak, mode == Mode::Wfm);
        // The mean becomes the demodulator's level.
        feed(air, 1);
        // The request is used up by its answer: a further block must not bring a second reading.
        EXPECT_FALSE(levels.try_receive());
    }
}

TEST_F(WorkerTest, LookCoversEighteenBlocksAndASecondLookRestartsIt) {
    start(Mode::Nfm);
    BlockSource air(100'000'000);
    air.scene().add(std::make_shared<testkit::Carrier>(100'100'000, 0.3f));
    air.scene().set_noise(0.01f);
    send(DspMessage::StartLook{1});
    feed(air, 10);
    // Had the second request not restarted the count, an answer would come 8 blocks later, at 18
    // in all. The 17 silent blocks below show that the count began again, and the answer carries
    // number 2, not 1.
    send(DspMessage::StartLook{2});
    feed(air, 17);
    EXPECT_FALSE(looks.try_receive());
    feed(air, 1);
    auto look = looks.try_receive();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->look, 2u);
    // Each spectrum has 16,384 bins over 1,152,000 Hz, so a bin is 70.3125 Hz wide and the stick's
    // centre is at bin 8,192.
    ASSERT_EQ(look->spectra.size(), 6u);
    for (const auto& s : look->spectra) ASSERT_EQ(s.size(), 16'384u);
    // The carrier sits 350 kHz above the stick's centre: bin 8,192 + 350,000 / 70.3125.
    const auto& s = look->spectra[5];
    const std::size_t peak = static_cast<std::size_t>(std::max_element(s.begin(), s.end()) - s.begin());
    // 350,000 / 70.3125 is 4,977.8, so the peak belongs near bin 13,169.8. Two bins of slack cover
    // the rounding.
    EXPECT_NEAR(static_cast<double>(peak), 8'192 + 350'000 / 70.3125, 2);
    feed(air, 20);
    EXPECT_FALSE(looks.try_receive());  // only one answer
}

TEST_F(WorkerTest, ResetDropsARunningLookWithoutAnAnswer) {
    start(Mode::Am);
    BlockSource air(100'000'000);
    send(DspMessage::StartLook{1});
    feed(air, 5);
    send(DspMessage::Reset{});
    // The look had 13 blocks to go, so 20 more would have finished it had it survived the reset.
    feed(air, 20);
    EXPECT_FALSE(looks.try_receive());
}

// While a scan moves the worker measures and looks but plays nothing and decodes nothing.
TEST_F(WorkerTest, ScanningDropsTheSoundButStillAnswers) {
    start(Mode::Nfm);
    BlockSource air(162'550'000);
    // A CTCSS tone of 100 Hz under a narrow FM carrier.
    air.scene().add(std::make_shared<FmTones>(162'550'000, 0.5, std::vector<FmTones::Tone>{{100.0, 500.0}, {1'000.0, 3'000.0}}));
    air.scene().set_noise(0.005f);
    shared->scanning.store(true);
    // Both requests are made while scanning is on; 40 blocks are enough for the 2 of the
    // measurement and the 18 of the look.
    send(DspMessage::MeasureLevel{1});
    send(DspMessage::StartLook{1});
    feed(air, 40);
    EXPECT_EQ(shared->pushed_frames.load(), 0u);
    EXPECT_TRUE(worker->output().empty());
    EXPECT_TRUE(levels.try_receive());
    EXPECT_TRUE(looks.try_receive());
    const auto during = take_events();
    EXPECT_EQ(count(during, RadioEvent::Kind::SquelchCode), 0);
    EXPECT_EQ(count(during, RadioEvent::Kind::Level), 0);
    // The level in the shared state goes on being updated during a scan, though no Level event is
    // sent for it.
    EXPECT_GT(shared->signal_level.load(), 10.0f);

    // Resting on the hit: the sound plays and the tone is found.
    shared->scanning.store(false);
    feed(air, 150);
    // 150 blocks make about 204,800 frames. Asking for more than 140 blocks' worth, 191,100,
    // leaves room for a slow start but not for sound that stays dropped.
    EXPECT_GT(shared->pushed_frames.load(), 140u * 1'365);
    const auto after = take_events();
    ASSERT_GE(count(after, RadioEvent::Kind::SquelchCode), 1);
}

// SetMode to the mode in use still rebuilds everything: the shown squelch code is cleared and
// the demodulator starts again from nothing (its level from 0).
TEST_F(WorkerTest, SetModeToTheSameModeStillRebuilds) {
    start(Mode::Nfm);
    BlockSource air(162'550'000);
    air.scene().add(std::make_shared<FmTones>(162'550'000, 0.5, std::vector<FmTones::Tone>{{100.0, 500.0}}));
    air.scene().set_noise(0.005f);
    feed(air, 150);
    auto before = take_events();
    // Ends up at the last squelch code reported. It points into `before`, so that vector must stay
    // unchanged until the checks below are done.
    const RadioEvent* code = nullptr;
    for (const auto& e : before)
        if (e.kind() == RadioEvent::Kind::SquelchCode) code = &e;
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->as<RadioEvent::SquelchCode>()->kind, 0);
    EXPECT_NEAR(code->as<RadioEvent::SquelchCode>()->tone, 100.0f, 0.5f);
    const float level_before = shared->signal_level.load();

    send(DspMessage::SetMode{Mode::Nfm});
    auto cleared = take_events();
    // The clearing event comes from SetMode itself, before any block is fed, and it is the only
    // one. Kind 2 stands for no code, where kind 0 above came with a tone.
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].as<RadioEvent::SquelchCode>()->kind, 2);
    feed(air, 1);
    // A level that starts from 0 climbs over several blocks, so after one block it is still under
    // half the settled value. A demodulator that had been kept would show about the old level.
    EXPECT_LT(shared->signal_level.load(), level_before * 0.5f);
}

TEST_F(WorkerTest, StereoIsToldWhenThePilotLocksAndWhenTheModeLeavesWideFm) {
    start(Mode::Wfm);
    BlockSource air(101'100'000);
    // The 19 kHz tone is the stereo pilot and the 1 kHz tone is ordinary sound. There is no stereo
    // difference signal, so the event depends on the pilot alone.
    air.scene().add(std::make_shared<FmTones>(101'100'000, 0.4, std::vector<FmTones::Tone>{{19'000.0, 7'500.0}, {1'000.0, 30'000.0}}));
    air.scene().set_noise(0.003f);
    feed(air, 60);
    auto locked = take_events();
    // Exactly one event over 60 blocks: stereo is reported when it changes, not for each block.
    ASSERT_EQ(count(locked, RadioEvent::Kind::Stereo), 1);
    for (const auto& e : locked) {
        if (auto* s = e.as<RadioEvent::Stereo>()) {
            EXPECT_TRUE(s->stereo);
        }
    }
    send(DspMessage::SetMode{Mode::Nfm});
    feed(air, 1);
    auto left = take_events();
    // Narrow FM has no pilot to lose, so leaving wide FM must itself report the end of stereo,
    // once.
    ASSERT_EQ(count(left, RadioEvent::Kind::Stereo), 1);
    for (const auto& e : left) {
        if (auto* s = e.as<RadioEvent::Stereo>()) {
            EXPECT_FALSE(s->stereo);
        }
    }
}

// A worker at half speed behind the bounded queue: the waiting blocks stay at 16 and every level
// measurement and look is still answered, in the order asked.
TEST_F(WorkerTest, HalfSpeedWorkerKeepsTheBacklogBoundedAndAnswersInOrder) {
    start(Mode::Wfm);
    auto [tx, rx] = make_dsp_queue();
    // Fetched before the sender moves into the link; the counters are read through it while the
    // link is in use and after its sender is gone.
    const DspQueue* queue = tx.queue();
    DspLink link{std::move(tx), 0};
    BlockSource air(101'100'000);
    air.scene().add(std::make_shared<testkit::Carrier>(101'100'000, 0.3f));
    air.scene().set_noise(0.01f);
    const auto block = air.next();
    std::size_t most_waiting = 0;
    std::uint64_t step = 0, look = 0;
    // An ASSERT inside a lambda leaves only the lambda, so a failed receive is recorded but the
    // loop below goes on.
    auto take_one = [&] {
        auto r = rx.receive();
        ASSERT_EQ(r.status, ReceiveStatus::Message);
        worker->handle(std::move(*r.message));
    };
    for (int i = 0; i < 400; ++i) {
        send_to_dsp(link, DspMessage{DspMessage::Samples{block, 0.0}});
        // 400 blocks give 10 measurements (i = 0, 40, ... 360) and 4 looks (i = 0, 100, 200, 300).
        // Between two looks the worker takes about 50 messages, well over the 18 blocks a look
        // needs, so each is finished before the next one starts.
        if (i % 40 == 0) send_to_dsp(link, DspMessage{DspMessage::MeasureLevel{++step}});
        if (i % 100 == 0) send_to_dsp(link, DspMessage{DspMessage::StartLook{++look}});
        most_waiting = std::max(most_waiting, queue->waiting_samples());
        if (i % 2 == 1) take_one();  // one message for every two blocks read
    }
    EXPECT_LE(most_waiting, DspQueue::max_waiting_samples);
    // The worker takes at most 200 blocks in the loop and at most 16 still wait, so at least 184
    // of the 400 were dropped.
    EXPECT_GT(queue->dropped_samples(), 150u);
    // With the sender gone, the loop below handles what still waits and then gets a status other
    // than Message, which ends it.
    link.sender.reset();
    while (true) {
        auto r = rx.receive();
        if (r.status != ReceiveStatus::Message) break;
        worker->handle(std::move(*r.message));
    }
    std::vector<std::uint64_t> steps, looked;
    while (auto r = levels.try_receive()) steps.push_back(r->step);
    while (auto r = looks.try_receive()) looked.push_back(r->look);
    // Complete lists without gaps show that only samples were dropped, never a request. Levels and
    // looks come through separate receivers, so order is checked within each kind.
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(looked, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

TEST_F(WorkerTest, LevelEventsComeAtMostTwiceASecond) {
    start(Mode::Am);
    BlockSource air(10'000'000);
    auto carrier = std::make_shared<testkit::Carrier>(10'000'000, 0.2f);
    air.scene().add(carrier);
    std::vector<SteadyTime> times;
    const SteadyTime t0 = clock->steady_now();
    for (int i = 0; i < 352; ++i) {  // 10 seconds
        // The noise must be set before next() renders the block, or the change would reach the
        // sound one block late.
        air.scene().set_noise(i % 2 ? 0.002f : 0.05f);  // a level that changes every block
        feed(air.next());
        for (const auto& e : take_events())
            if (e.kind() == RadioEvent::Kind::Level) times.push_back(clock->steady_now());
    }
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.front() - t0, 500ms);
    // Ten seconds at two a second, plus one for the edge. Events can only come at block ends, so
    // the shortest gap is 18 blocks or 512 ms, which gives about 19.
    EXPECT_LE(times.size(), 21u);
    EXPECT_GE(times.size(), 15u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 500ms);
}

// The signal tone's pitch follows the level: 300 Hz at 0 dB, 1,800 Hz at 60 dB and above.
TEST_F(WorkerTest, SignalToneRisesWithTheLevel) {
    struct Case {
        const char* name;
        float set_level;
        double pitch;
    };
    const Case cases[] = {{"no signal", 0.0f, 300.0}, {"strong signal", 1'000.0f, 1'800.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(Mode::Am);
        shared->signal_tone.store(true);
        // Silence: all bytes at the middle give no sound and a level of 0 dB.
        std::vector<StereoFrame> sound;
        for (int i = 0; i < 4; ++i) {
            // Sent again before each block, so that the silent block handled before it can't pull
            // the level away from the value of the case.
            send(DspMessage::SetLevel{c.set_level});
            feed(std::vector<std::uint8_t>(65'536, 128));
            // output() holds the sound of the latest block only, so it has to be copied after each
            // feed.
            sound.insert(sound.end(), worker->output().begin(), worker->output().end());
        }
        // Four blocks make about 5,461 frames, enough for the whole beep and for frame 4,500 in
        // the pause after it.
        ASSERT_GT(sound.size(), 4'000u);
        // The beep fills frames 0 to 3,999 of every 24,000.
        const std::span<const StereoFrame> beep(sound.data() + 200, 3'600);
        // The stretch measured is frames 200 to 3,799, which keeps clear of the beep's start and
        // end. At 300 Hz its 75 ms hold 22.5 cycles, enough for a tolerance of 1 percent.
        EXPECT_NEAR(radiotest::crossing_pitch(beep), c.pitch, c.pitch * 0.01);
        EXPECT_LE(std::abs(sound[4'500][0]), 1e-6f);  // quiet between beeps
        // The beep's peak is 0.25; the extra 0.0001 is for float rounding.
        EXPECT_LE(std::abs(sound[2'000][0]), 0.2501f);
    }
    shared->signal_tone.store(false);
}

// Every mode but P25 makes sound of a tone put on the air its own way.
TEST_F(WorkerTest, EveryModePlaysItsTone) {
    struct Case {
        const char* name;
        Mode mode;
        std::shared_ptr<testkit::Emitter> emitter;
        double heard_hz;
    };
    const std::uint32_t f = 14'200'000;
    // A sideband turns a carrier's distance from the tuned frequency into pitch, so plain carriers
    // 1,000 Hz above and below are heard at 1,000 Hz. In CW a carrier right on the frequency is
    // heard at 700 Hz.
    const Case cases[] = {
        {"AM", Mode::Am, std::make_shared<AmTone>(f, 0.3, 1'000.0, 0.5), 1'000},
        {"narrow FM", Mode::Nfm, std::make_shared<FmTones>(f, 0.3, std::vector<FmTones::Tone>{{1'000.0, 3'000.0}}), 1'000},
        {"wide FM", Mode::Wfm, std::make_shared<FmTones>(f, 0.3, std::vector<FmTones::Tone>{{1'000.0, 40'000.0}}), 1'000},
        {"upper sideband", Mode::Usb, std::make_shared<testkit::Carrier>(f + 1'000.0, 0.1f), 1'000},
        {"lower sideband", Mode::Lsb, std::make_shared<testkit::Carrier>(f - 1'000.0, 0.1f), 1'000},
        {"CW", Mode::Cw, std::make_shared<testkit::Carrier>(f, 0.1f), 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.mode);
        BlockSource air(f);
        air.scene().add(c.emitter);
        air.scene().set_noise(0.003f);
        // More than half a second of settling, left out of the sound that is judged.
        feed(air, 20);
        std::vector<StereoFrame> sound;
        for (int i = 0; i < 10; ++i) {
            feed(air.next());
            const auto& out = worker->output();
            // A block is 1,365.33 frames long, so its size has to vary from block to block; the
            // limits leave a few frames for resampling.
            EXPECT_GE(out.size(), 1'364u);
            EXPECT_LE(out.size(), 1'368u);
            sound.insert(sound.end(), out.begin(), out.end());
        }
        EXPECT_GT(radiotest::tone_share(sound, c.heard_hz), 0.5);
    }
}

}  // namespace
}  // namespace bw
