/*
 * Tests the path from a stick's raw samples to balloon events, first in pieces and then whole.
 * SondeReceiver turns I/Q bytes into sound, Rs41Demod turns sound into frames, and the search
 * picks likely frequencies out of a spectrum. The fixture then runs balloon_thread against a
 * simulated stick, on a clock that moves only when the test advances it. Its run() lets the thread
 * settle, logs its events with the clock's time and steps on, so pauses of many seconds can be
 * checked without waiting for them.
 */
#include "src/sensors/sondewatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

#include "src/sensors/sonde/demod.h"
#include "src/sensors/sonde/frame.h"
#include "testkit/sonde_signals.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

using Frames = std::vector<std::vector<std::uint8_t>>;

std::vector<std::uint8_t> tone_iq(double hz, std::size_t pairs) {
    std::vector<std::uint8_t> iq(2 * pairs);
    for (std::size_t n = 0; n < pairs; ++n) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / sonde_stick_rate;
        iq[2 * n] = static_cast<std::uint8_t>(std::lround(127.5 + 90.0 * std::cos(phase)));
        iq[2 * n + 1] = static_cast<std::uint8_t>(std::lround(127.5 + 90.0 * std::sin(phase)));
    }
    return iq;
}

// The receiver's output is the phase step from one sound sample to the next. For 1,000 Hz at
// 48,000 samples a second that is 2 pi / 48, about 0.131, and its negative for a tone below.
TEST(SondeReceiver, ToneAKilohertzAboveOrBelowReadsItsPhaseStep) {
    for (const double offset : {1'000.0, -1'000.0}) {
        SondeReceiver receiver;
        std::vector<float> out;
        const auto iq = tone_iq(sonde_offset_hz + offset, 115'200);
        // In blocks of odd sizes, the last with an odd byte over.
        std::size_t at = 0;
        for (const std::size_t size : {1'001u, 65'536u, 7u, 100'000u}) {
            receiver.process(std::span(iq).subspan(at, size), out);
            at += size & ~std::size_t{1};
        }
        receiver.process(std::span(iq).subspan(at), out);
        // 115,200 pairs are a tenth of a second, so at most 4,800 sound samples. Each call appends
        // to out, and up to 99 samples may be lost over the whole run.
        ASSERT_GT(out.size(), 4'700u);
        ASSERT_LT(out.size(), 4'801u);
        const float want = static_cast<float>(2.0 * std::numbers::pi * offset / sonde_sound_rate);
        // The first hundred samples are passed over to let the start settle.
        for (std::size_t k = 100; k < out.size(); ++k) ASSERT_NEAR(out[k], want, 0.002) << k;
    }
}

// One frame for each second of a flight that starts at 9,000 m and climbs 5 m/s, so successive
// frames differ.
Frames flight_frames(std::uint32_t count) {
    const testkit::Rs41Flight flight{.serial = "S1234567", .start_height = 9'000.0, .climb = 5.0};
    Frames frames;
    for (std::uint32_t s = 0; s < count; ++s)
        frames.push_back(testkit::rs41_frame(testkit::rs41_flight_fields(flight, s)));
    return frames;
}

// Plays a recording through in blocks of 32,768 pairs, the last one shorter. The receiver and the
// demodulator live across the whole loop, because a frame is spread over many blocks.
Frames receive(const std::vector<std::uint8_t>& iq) {
    SondeReceiver receiver;
    Rs41Demod demod(48'000.0f);
    Frames got;
    std::vector<float> sound;
    for (std::size_t at = 0; at < iq.size(); at += 65'536) {
        // process appends, so without this the demodulator would hear earlier sound again.
        sound.clear();
        receiver.process(std::span(iq).subspan(at, std::min<std::size_t>(65'536, iq.size() - at)), sound);
        for (auto& f : rs41_demodulate(demod, sound)) got.push_back(std::move(f));
    }
    return got;
}

TEST(SondeReceiver, TransmittersFramesComeThroughExactlyAt18Db) {
    const auto sent = flight_frames(4);
    const auto got = receive(testkit::rs41_iq(sent, {.eb_n0_db = 18.0, .seed = 4}));
    EXPECT_EQ(got, sent);
    // at(0) throws if no frame came, where plain indexing would be undefined behaviour.
    const auto r = decode_rs41_frame(got.at(0));
    EXPECT_EQ(r.serial, "S1234567");
    ASSERT_TRUE(r.position);
    EXPECT_NEAR(ecef_to_geodetic(r.position->x, r.position->y, r.position->z).height, 9'000.0, 0.02);
}

TEST(SondeReceiver, NoiseGivesNoFrame) {
    const auto iq = testkit::rs41_noise_iq(3 * sonde_stick_rate, {.eb_n0_db = 18.0, .seed = 9});
    // Noise may happen to look like a frame header, so a frame as such is allowed. None of its
    // blocks may pass, though.
    for (const auto& f : receive(iq)) {
        const auto r = decode_rs41_frame(f);
        EXPECT_FALSE(r.serial || r.position || r.measurements);
    }
}

TEST(Rs41Demod, TransmittersFramesComeThroughExactlyFromSoundAt20Db) {
    const auto sent = flight_frames(4);
    Rs41Demod demod(48'000.0f);
    EXPECT_EQ(rs41_demodulate(demod, testkit::rs41_sound(sent, 20.0, 6)), sent);
    // A fresh demodulator, so nothing left from the real frames can reach the noise run.
    Rs41Demod on_noise(48'000.0f);
    for (const auto& f : rs41_demodulate(on_noise, testkit::rs41_noise_sound(5 * 48'000, 2))) {
        const auto r = decode_rs41_frame(f);
        EXPECT_FALSE(r.serial || r.position || r.measurements);
    }
}

// ---- The search ---------------------------------------------------------------------------------

constexpr std::size_t bins = 2048;
// 562.5 Hz a bin.
constexpr double bin_hz = static_cast<double>(sonde_stick_rate) / bins;

// A flat spectrum with strong bins at these offsets from the centre (Hz, each rounded to its bin).
std::vector<float> spectrum_with(std::vector<std::pair<double, float>> strong) {
    std::vector<float> s(bins, 1.0f);
    for (const auto& [offset, power] : strong)
        s[static_cast<std::size_t>(std::lround(offset / bin_hz)) + bins / 2] = power;
    return s;
}

TEST(BalloonSearch, PeaksBetween30And450KilohertzOutInsideTheBandStrongestFirst) {
    // Neighbouring centres are 900 kHz apart, so windows reaching 450 kHz to either side meet
    // without a gap, from 400.0 MHz upwards.
    EXPECT_EQ(balloon_search_centres(), (std::vector<std::uint32_t>{400'450'000, 401'350'000, 402'250'000, 403'150'000,
                                                                    404'050'000, 404'950'000, 405'850'000}));
    struct Case {
        const char* name;
        std::uint32_t centre;
        std::vector<std::pair<double, float>> strong;
        std::vector<BalloonPeak> peaks;
    };
    const std::uint32_t c = 403'150'000;
    // Expected frequencies follow from the bins. 106 kHz is nearest to bin 188, at 105.75 kHz, and
    // rounds to 403.256 MHz. At the band's end, 150 kHz falls on bin 267, 187.5 Hz above 406 MHz,
    // and still counts because it rounds to 406.000; 152 kHz rounds to 406.002 and is out.
    const Case cases[] = {
        {"nothing stands out", c, {}, {}},
        {"at the centre", c, {{0.0, 100.0f}}, {}},
        {"20 kHz out", c, {{20'000.0, 100.0f}}, {}},
        {"460 kHz out", c, {{-460'000.0, 100.0f}}, {}},
        {"19 times the noise", c, {{100'000.0, 19.0f}}, {}},
        // 178 bins: 100,125 Hz, rounded to the kilohertz.
        {"100 kHz out", c, {{100'000.0, 100.0f}}, {{403'250'000, 100.0f}}},
        {"below the centre", c, {{-100'000.0, 20.0f}}, {{403'050'000, 20.0f}}},
        {"6 kHz apart: the stronger", c, {{100'000.0, 50.0f}, {106'000.0, 80.0f}}, {{403'256'000, 80.0f}}},
        {"6 kHz apart, the first stronger", c, {{100'000.0, 80.0f}, {106'000.0, 50.0f}}, {{403'250'000, 80.0f}}},
        {"12 kHz apart: two",
         c,
         {{100'000.0, 50.0f}, {112'000.0, 80.0f}},
         {{403'262'000, 80.0f}, {403'250'000, 50.0f}}},
        {"399.9 MHz", 400'450'000, {{-550'000.0, 100.0f}}, {}},
        {"406 MHz is inside", 405'850'000, {{150'000.0, 100.0f}}, {{406'000'000, 100.0f}}},
        {"above 406 MHz", 405'850'000, {{152'000.0, 100.0f}}, {}},
    };
    for (const auto& t : cases) {
        auto got = sondewatch_search(spectrum_with(t.strong), t.centre, sonde_stick_rate);
        EXPECT_EQ(got, t.peaks) << t.name;
    }
    // A silent capture: nothing stands 20 times above a noise level of 1e-9.
    std::vector<float> silent(bins, 0.0f);
    EXPECT_TRUE(sondewatch_search(silent, c, sonde_stick_rate).empty());
    // This bin is the only one with power, but it merely equals the noise floor. With a floor of
    // zero it would stand out infinitely.
    silent[bins / 2 + 178] = 1e-9f;
    EXPECT_TRUE(sondewatch_search(silent, c, sonde_stick_rate).empty());
    std::vector<float> single(1, 5.0f);
    // A spectrum of one bin has no neighbours to compare, and must come back empty rather than be
    // read out of range.
    EXPECT_TRUE(sondewatch_search(single, c, sonde_stick_rate).empty());
}

TEST(BalloonSearch, TheGainNearest49Point6DecibelsTheEarlierOfTwo) {
    const std::int32_t wanted = *sondewatch_setup().gain_tenths;
    // 480 and 512 are both 16 away from 496, so the order in the list decides. An empty list gives
    // back the wanted gain itself.
    EXPECT_EQ(nearest_gain(std::vector<std::int32_t>{480, 512}, wanted), 480);
    EXPECT_EQ(nearest_gain(std::vector<std::int32_t>{512, 480}, wanted), 512);
    EXPECT_EQ(nearest_gain(std::vector<std::int32_t>{0, 229, 496, 500}, wanted), 496);
    EXPECT_EQ(nearest_gain(std::vector<std::int32_t>{}, wanted), 496);
}

// ---- The stick and the listener -----------------------------------------------------------------

// 32,768 pairs at 1,152,000 a second.
constexpr Duration block_time = std::chrono::nanoseconds(28'444'445);
constexpr std::uint32_t balloon_hz = 403'500'000;

enum Kind : std::size_t { Searching, NoRadio, Listening, Frame, Say, Unplugged };
using Logged = LoggedEvent<Kind, BalloonEvent>;

std::shared_ptr<testkit::Scene> balloon_scene(std::uint32_t hz = balloon_hz) {
    auto scene = std::make_shared<testkit::Scene>();
    scene->set_noise(0.02f);
    const testkit::Rs41Flight flight{.serial = "S1234567", .start_height = 9'000.0, .climb = 5.0};
    // Added under its frequency, the same value a test later hands to switch_off to silence it.
    scene->add(std::make_shared<testkit::Rs41Emitter>(hz, flight, 0.1f), hz);
    return scene;
}

class BalloonListenerTest : public StickTest {
protected:
    // The thread has to be joined before the base class takes down the things it uses, such as the
    // clock and the sticks.
    void TearDown() override {
        stop();
        StickTest::TearDown();
    }

    std::shared_ptr<testkit::SimStick> plug_paced(std::shared_ptr<testkit::Scene> scene = nullptr,
                                                  std::string product = "Alpha") {
        auto config = stick_config("Maker", std::move(product), "1");
        // Paced, so that samples arrive as the test's clock advances and captures take a known
        // number of steps.
        config.paced = true;
        if (!scene) {
            scene = std::make_shared<testkit::Scene>();
            scene->set_noise(0.02f);
        }
        config.scene = std::move(scene);
        return usb->plug(config);
    }

    // The thread owns its ends of both channels, and the test keeps the others. ended is set only
    // once balloon_thread has returned.
    void start() {
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        auto [event_sender, event_receiver] = make_channel<BalloonEvent>();
        stop_ = std::move(stop_sender);
        events_ = std::move(event_receiver);
        listener_ = std::thread([this, s = std::move(stop_receiver),
                                 link = BalloonEventLink{std::move(event_sender), WakeSender(notice)}]() mutable {
            balloon_thread(std::move(s), std::move(link));
            ended = true;
        });
        // Reading the clock after the thread has started is exact, since the clock stands still
        // until the test moves it.
        started_at = clock->steady_now();
    }
    void ask_to_stop() { stop_.send(StopRequest{}); }
    // Does nothing if no thread was started. Otherwise it has to keep advancing the clock: the
    // thread may be waiting on it, and a plain join would then never return.
    void stop() {
        if (!listener_.joinable()) return;
        ask_to_stop();
        while (!ended) {
            if (clock->waiting() > 0) clock->advance(block_time);
            std::this_thread::sleep_for(1ms);
        }
        listener_.join();
    }
    // As the sensor listener's test: settle, collect, step, until `until` or `limit`.
    bool run(Duration limit, const std::function<bool()>& until = {}, Duration step = block_time) {
        // At the limit the result depends on `until`: with one given it's false, because the
        // condition never came true, and without one it's true, because the time simply passed.
        const SteadyTime end = clock->steady_now() + limit;
        for (;;) {
            // Moves on only when the thread has ended or is the single waiter and has settled at
            // the present time. By then it has sent everything this instant gives, so the log's
            // times are right to within one step.
            EXPECT_TRUE(eventually([&] {
                return ended || (clock->waiting() == 1 && clock->waiting_at_current_time() == 1);
            })) << clock->waiting()
                << " waiting";
            for (auto e = events_.try_receive(); e; e = events_.try_receive())
                log.push_back({clock->steady_now(), std::move(*e.value)});
            if (until && until()) return true;
            if (clock->steady_now() >= end) return !until;
            clock->advance(step);
        }
    }
    int count(Kind k) const { return count_events(log, k); }
    double seconds_at(const Logged& l) const { return std::chrono::duration<double>(l.at - started_at).count(); }
    // The pointers lead into log, which may move its entries when it grows, so they have to be
    // fetched again after another run().
    std::vector<const Logged*> of(Kind k) const {
        std::vector<const Logged*> out;
        for (const auto& l : log)
            if (l.kind() == k) out.push_back(&l);
        return out;
    }

    std::shared_ptr<CountingNotice> notice = std::make_shared<CountingNotice>();
    std::vector<Logged> log;
    // Written by the worker thread and read by the test's, hence atomic.
    std::atomic<bool> ended{false};
    SteadyTime started_at;

private:
    Sender<StopRequest> stop_;
    Receiver<BalloonEvent> events_;
    std::thread listener_;
};

TEST_F(BalloonListenerTest, TheStickIsSetUpAndACaptureReadsWholeBlocks) {
    auto stick = plug_paced();
    JobStick job_stick(Job::Balloons);
    auto opened = open_job_stick(job_stick, sondewatch_setup());
    ASSERT_TRUE(opened);
    EXPECT_NEAR(stick->sample_rate(), sonde_stick_rate, 1.0);
    EXPECT_FALSE(stick->bias_tee_on());
    // Two layers: the outer one says that the capture has returned, the inner one whether it
    // brought samples.
    std::optional<std::optional<std::vector<std::uint8_t>>> got;
    std::thread capture([&] {
        got = sondewatch_capture(opened->stick, 402'250'000, 0.4f);
        // Set after got, so once run() sees it the result is complete. This thread stands in for
        // the listener as the clock's one waiter.
        ended = true;
    });
    ASSERT_TRUE(run(1s, [&] { return got.has_value(); }));
    capture.join();
    ASSERT_TRUE(*got);
    // 0.4 s is 460,800 pairs, or 14.06 blocks, rounded up to 15. Each holds 65,536 bytes.
    EXPECT_EQ((*got)->size(), 983'040u);  // 15 blocks, after the one thrown away
    EXPECT_NEAR(stick->tuned_hz(), 402'250'000.0, 1'000.0);

    // The stick goes during the next one: nothing.
    got.reset();
    // Left true, it would let run() go on without waiting for the second thread.
    ended = false;
    std::thread lost([&] {
        got = sondewatch_capture(opened->stick, 403'150'000, 0.4f);
        ended = true;
    });
    ASSERT_TRUE(run(5 * block_time));
    usb->unplug(*stick);
    ASSERT_TRUE(run(1s, [&] { return got.has_value(); }));
    lost.join();
    EXPECT_FALSE(*got);
    sticks->give_back_stick(std::move(*opened));
}

TEST_F(BalloonListenerTest, NoRadioOnceAboutTwoSecondsAfterTheStart) {
    start();
    // Runs the full ten seconds, so a repeated message would show up in the log. Event times are
    // only as fine as the 100 ms step.
    ASSERT_TRUE(run(10s, {}, 100ms));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind(), NoRadio);
    EXPECT_NEAR(seconds_at(log[0]), 2.0, 0.15);
}

TEST_F(BalloonListenerTest, EmptyAirSearchesAgainAfterTheFiveSecondPause) {
    auto stick = plug_paced();
    start();
    ASSERT_TRUE(run(20s, [&] { return count(Searching) == 3; }));
    const auto passes = of(Searching);
    // Seven captures of 16 blocks, then 25 waits of 0.2 s, each over at the eighth step of the
    // test's clock.
    const double pass = (7 * 16 + 25 * 8) * 0.0284444;
    EXPECT_NEAR(seconds_at(*passes[1]) - seconds_at(*passes[0]), pass, 0.2);
    EXPECT_NEAR(seconds_at(*passes[2]) - seconds_at(*passes[1]), pass, 0.2);
    EXPECT_EQ(log.size(), 3u);
    // One wake for each event sent.
    EXPECT_EQ(notice->count(), 3u);
    EXPECT_NEAR(stick->sample_rate(), sonde_stick_rate, 1.0);
}

TEST_F(BalloonListenerTest, OnlyTheThreeStrongestOfFourSignalsAreFollowedEachLeftAfterTwelveSilentSeconds) {
    auto scene = std::make_shared<testkit::Scene>();
    scene->set_noise(0.02f);
    // Two under one centre, two more under others.
    const std::pair<double, float> carriers[] = {
        {400'200'000.0, 0.02f}, {401'500'000.0, 0.08f}, {401'600'000.0, 0.04f}, {405'000'000.0, 0.06f}};
    for (const auto& [hz, level] : carriers) scene->add(std::make_shared<testkit::Carrier>(hz, level));
    plug_paced(scene);
    start();
    ASSERT_TRUE(run(60s, [&] { return count(Searching) == 2; }));
    std::vector<std::uint32_t> followed;
    for (const Logged* l : of(Listening)) followed.push_back(std::get<BalloonListening>(l->event).frequency);
    // Ordered by strength (0.08, 0.06, 0.04), not by frequency or by capture.
    EXPECT_EQ(followed, (std::vector<std::uint32_t>{401'500'000, 405'000'000, 401'600'000}));
    const auto listening = of(Listening);
    ASSERT_EQ(listening.size(), 3u);
    // 12.06 s is 424 blocks, just over the twelve seconds. After the last signal the usual pause
    // of 25 waits, about 5.7 s, comes on top.
    EXPECT_NEAR(seconds_at(*listening[1]) - seconds_at(*listening[0]), 12.06, 0.1);
    EXPECT_NEAR(seconds_at(*listening[2]) - seconds_at(*listening[1]), 12.06, 0.1);
    EXPECT_NEAR(seconds_at(*of(Searching)[1]) - seconds_at(*listening[2]), 12.06 + 25 * 8 * 0.0284444, 0.1);
    EXPECT_EQ(count(Frame), 0);
}

TEST_F(BalloonListenerTest, ABalloonIsFollowedWhileItSendsAndLeftThirtySecondsAfterItsLastFrame) {
    auto scene = balloon_scene();
    plug_paced(scene);
    start();
    ASSERT_TRUE(run(15s, [&] { return count(Frame) >= 5; }));
    ASSERT_EQ(count(Listening), 1);
    const auto listening = std::get<BalloonListening>(of(Listening)[0]->event).frequency;
    // Exactly the sent frequency: the search's rounding to a kilohertz must leave no remainder.
    EXPECT_EQ(listening, balloon_hz);
    for (const Logged* l : of(Frame)) {
        const auto& f = std::get<BalloonFrame>(l->event);
        EXPECT_EQ(f.frequency, listening);
        EXPECT_EQ(f.frame.serial, "S1234567");
        EXPECT_TRUE(f.frame.position);
    }
    // It falls silent: 30 s later the listener pauses and searches again.
    scene->switch_off(balloon_hz);
    ASSERT_TRUE(run(45s, [&] { return count(Searching) == 2; }));
    // Taken after the run, because frames already under way may still arrive once the scene is
    // silent.
    const double last = seconds_at(*of(Frame).back());
    EXPECT_NEAR(seconds_at(*of(Searching)[1]) - last, 30.0 + 25 * 8 * 0.0284444, 1.2);
}

TEST_F(BalloonListenerTest, AStopDuringACaptureEndsTheThreadAfterItWithTheStickGivenBack) {
    auto stick = plug_paced();
    start();
    ASSERT_TRUE(run(1s, [&] { return count(Searching) == 1; }));
    ASSERT_TRUE(run(20 * block_time));  // inside the second capture
    // The clock stands still here. The thread settles again without ending, which shows that a
    // stop doesn't break off a capture.
    ask_to_stop();
    ASSERT_TRUE(clock->wait_settled(1));
    EXPECT_FALSE(ended);
    ASSERT_TRUE(run(20 * block_time, [&] { return ended.load(); }));
    // Two captures of 16 blocks, about 0.91 s: the stop takes effect at the end of the one it came
    // in.
    EXPECT_NEAR(std::chrono::duration<double>(clock->steady_now() - started_at).count(), 2 * 16 * 0.0284444, 0.03);
    EXPECT_FALSE(stick->is_open());
    EXPECT_EQ(sticks->open_key_of_job(Job::Balloons), std::nullopt);
}

TEST_F(BalloonListenerTest, AnUnplugWhileFollowingIsToldOnceAndTheListenerOpensAgain) {
    auto stick = plug_paced(balloon_scene());
    // Ties the job to this one stick, so the listener waits for its return.
    choose(Job::Balloons, "only " + key_at(0));
    start();
    ASSERT_TRUE(run(15s, [&] { return count(Frame) >= 1; }));
    usb->unplug(*stick);
    // Ten seconds without the stick: long enough for the message to be repeated, or for NoRadio to
    // come, if either were going to.
    ASSERT_TRUE(run(10s, {}, 500ms));
    EXPECT_EQ(spoken_sentences(log),
              std::vector<std::string>{"Maker Alpha unplugged. Weather balloons stopped until it's back."});
    EXPECT_EQ(count(Unplugged), 1);
    EXPECT_EQ(count(NoRadio), 0);
    EXPECT_EQ(sticks->open_key_of_job(Job::Balloons), std::nullopt);
    usb->plug_back(*stick);
    // A second Searching shows that the listener has opened the stick again by itself, without a
    // new start.
    ASSERT_TRUE(run(
        3s, [&] { return count(Searching) == 2; }, 100ms));
}

}  // namespace
}  // namespace bw
