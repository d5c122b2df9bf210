/*
 * Runs iss_picture_listener on its own thread against simulated sticks and a fake clock, and
 * checks the events it sends and how it tunes and gives back its stick. Only the test side moves
 * time: after a step of the clock it waits until the other threads wait at the present time, then
 * drains their events into a log that the assertions read. Each listener thread must be joined
 * before another is started or the fixture goes. A second fixture without a thread tests the
 * stick's set-up directly, with chosen transfers made to fail.
 */
#include "src/ham/sstv_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "src/base/clock.h"
#include "testkit/orbit_elements.h"
#include "testkit/sstv_signals.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t pictures_hz = 437'550'000;
const HomeLocation pittsburgh{40.44, -79.99};

enum Kind : std::size_t { Started, NoRadio, Say, Doppler, Incoming, Picture, Unplugged };

using Logged = LoggedEvent<Kind, PictureEvent>;

// The station's elements with their epoch at the fake clock's start, 2025-03-07 12:00 UTC.
OrbitElements station_elements() {
    // Unix seconds: 20,154 days times 86,400 plus 43,200 gives 1,741,348,800.
    const auto orbit = parse_orbit_elements(
        testkit::station_elements_text(static_cast<double>(days_from_civil(2025, 3, 7) * 86'400 + 12 * 3'600)));
    EXPECT_TRUE(orbit);
    return *orbit;
}

// The first pass over Pittsburgh at least 40 degrees high in the day after `from`.
IssPass high_pass(const OrbitElements& orbit, double from) {
    for (const IssPass& pass : find_passes(orbit, pittsburgh.latitude, pittsburgh.longitude, from, 24.0))
        if (pass.highest_elevation >= 40.0) return pass;
    // An ASSERT can't be used in a function that returns a value, so the failure is recorded here
    // and the caller goes on with a default pass.
    ADD_FAILURE() << "no high pass";
    return {};
}

class PictureListenerTest : public StickTest {
protected:
    // The listener uses the clock and the sticks of the base fixture, so it has to be joined
    // before those are torn down. A std::thread destroyed while still joinable would also end the
    // whole test program.
    void TearDown() override {
        stop_thread();
        StickTest::TearDown();
    }

    // Takes its listening by value and moves it into the thread. Returns once the listener has
    // reached its first wait, so what it told on starting is already in the log.
    void start(PictureListening listening = {}) {
        // New channels for each start: a stop or an event left from an earlier listener can't
        // reach this one.
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        auto [event_sender, event_receiver] = make_channel<PictureEvent>();
        stop = std::move(stop_sender);
        events = std::move(event_receiver);
        notice = std::make_shared<CountingNotice>();
        PictureEventLink link{std::move(event_sender), WakeSender(notice)};
        // Cleared before the thread exists. Later, it could overwrite the true of a listener that
        // returned at once, and a true left from the last run would make settle() return too
        // early.
        ended = false;
        thread =
            std::thread([this, l = std::move(listening), s = std::move(stop_receiver), k = std::move(link)]() mutable {
                // The flag is set only after the listener has returned, so whoever sees it true
                // knows that no more events will be sent.
                iss_picture_listener(std::move(l), std::move(s), std::move(k));
                ended = true;
            });
        settle();
    }
    void stop_thread() {
        // Nothing to do when no listener was started or the test has joined it itself.
        if (!thread.joinable()) return;
        stop.send(StopRequest{});
        clock->set_auto_advance(true);  // a read under way completes
        thread.join();
        // Back to time moved by hand, so that a test can start another listener.
        clock->set_auto_advance(false);
    }
    // As the other listeners' tests: the listener and its reader wait on the clock while it holds
    // a stick, the listener alone while it opens; a lone waiter for a moment is one joining its
    // reader.
    void settle() {
        const auto settled = [&] {
            if (ended.load()) return true;
            // A waiter counted in waiting() but not at the current time still has to notice the
            // last step, and no waiter at all means that the threads are working. Neither is a
            // state to read events in.
            const int waiting = clock->waiting_at_current_time();
            if (waiting != clock->waiting() || waiting == 0) return false;
            // Two waiters are the listener and its reader. One is enough when the job holds no
            // stick, as there is no reader then.
            if (waiting == 2 || !sticks->open_key_of_job(Job::SpacePictures)) return true;
            // Real time, not the fake clock's: one waiter beside an open stick may just mean that
            // the other thread is between two waits, so it must still be alone after 30 ms.
            std::this_thread::sleep_for(30ms);
            return clock->waiting_at_current_time() == 1 && clock->waiting() == 1;
        };
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(eventually(settled));
        // Events are stamped when drained, not when sent, so their times are only as fine as the
        // clock's steps.
        for (auto e = events.try_receive(); e; e = events.try_receive())
            log.push_back({clock->steady_now(), std::move(*e.value)});
    }
    bool run(Duration span, const std::function<bool()>& until = {}, Duration step = 20ms) {
        return run_clock(span, until, step, [&] { settle(); });
    }
    int count(Kind k) const { return count_events(log, k); }
    std::vector<Kind> kinds() const { return event_kinds(log); }
    std::vector<std::int32_t> offsets() const {
        std::vector<std::int32_t> out;
        for (const auto& l : log)
            if (auto* d = std::get_if<picture::Doppler>(&l.event)) out.push_back(d->offset_hz);
        return out;
    }
    // Null when there is none. The pointer goes into the log's vector, so it must not be kept
    // across a run(), which may add events and move them.
    const Logged* first(Kind k) const {
        for (const auto& l : log)
            if (l.kind() == k) return &l;
        return nullptr;
    }
    std::shared_ptr<testkit::SimStick> plug_with(std::shared_ptr<testkit::Scene> scene, std::string product = "Alpha",
                                                 std::string serial = "1") {
        auto config = stick_config("Maker", std::move(product), std::move(serial));
        config.paced = true;
        config.scene = std::move(scene);
        return usb->plug(config);
    }
    // Sets the wall clock, from which passes are reckoned here; the times in the log come from the
    // steady clock.
    void wall_at(double unix) {
        clock->set_wall_time(
            WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(unix))));
    }

    Sender<StopRequest> stop;
    Receiver<PictureEvent> events;
    std::shared_ptr<CountingNotice> notice;
    std::thread thread;
    // Atomic because the listener's thread writes it while the test thread polls it.
    std::atomic<bool> ended{false};
    // Used by the test thread alone, in settle() and the tests, so it needs no lock.
    std::vector<Logged> log;
};

class PictureStickTest : public StickTest {};

TEST_F(PictureStickTest, SetsUpWithTheGainNearest40DbBelowThePictureAndARefusalGivesTheStickBack) {
    auto stick = plug("Maker", "Alpha", "1");
    JobStick job_stick(Job::SpacePictures);
    for (const std::uint32_t hz : {437'550'000u, 145'800'000u}) {
        SCOPED_TRACE(hz);
        auto opened = open_job_stick(job_stick, sstv_setup(hz));
        ASSERT_TRUE(opened);
        // For example 437,550,000 Hz gives a centre of 437,300,000 Hz.
        EXPECT_EQ(opened->stick.center_freq(), hz - 250'000);
        EXPECT_NEAR(stick->tuned_hz(), hz - 250'000.0, 100.0);
        EXPECT_EQ(opened->stick.sample_rate(), 1'152'000u);
        EXPECT_FALSE(stick->bias_tee_on());
        EXPECT_EQ(sticks->open_key_of_job(Job::SpacePictures), key_at(0));
        // Given back so that the next round opens the stick anew.
        sticks->give_back_stick(std::move(*opened));
    }
    TransferFault fault;
    fault.attach(*stick);
    const auto pictures = [](JobStick& s) { return open_job_stick(s, sstv_setup(pictures_hz)); };
    const SetUpTransfers n = count_set_up_transfers(*sticks, fault, job_stick, pictures);
    // With only a few set-up transfers the first, middle and last would fall together, and half of
    // 1 would be 0, a transfer of the opening instead.
    ASSERT_GT(n.set_up, 10);
    for (const int transfer : {1, n.set_up / 2, n.set_up}) {
        SCOPED_TRACE(transfer);
        // The count starts again with each attempt, so the failing transfer is reckoned from the
        // start of the opening: n.open are passed over, then `transfer` more are counted.
        fault.transfers = 0;
        fault.fail_at = n.open + transfer;
        EXPECT_FALSE(pictures(job_stick));
        EXPECT_FALSE(stick->is_open());
        EXPECT_EQ(sticks->open_key_of_job(Job::SpacePictures), std::nullopt);
        fault.fail_at = -1;
    }
}

TEST_F(PictureListenerTest, NoRadioOnceAboutTwoSecondsInAndAStopEndsTheWait) {
    start();
    ASSERT_TRUE(run(1900ms, {}, 100ms));
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(run(100ms));
    ASSERT_EQ(kinds(), std::vector<Kind>{NoRadio});
    ASSERT_TRUE(run(10s, {}, 100ms));
    EXPECT_EQ(log.size(), 1u);
    // The clock isn't moved after this: the stop itself has to wake the listener from its wait.
    stop.send(StopRequest{});
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
    // Joined here, so stop_thread() in TearDown finds nothing left to do.
    thread.join();
}

TEST_F(PictureListenerTest, AnUnplugWhileListeningIsToldWithTheRecordsSentence) {
    auto alpha = plug_with(nullptr);
    start();
    ASSERT_EQ(kinds(), std::vector<Kind>{Started});
    ASSERT_TRUE(run(500ms));
    usb->unplug(*alpha);
    // The loss shows up only as time moves on, so the clock runs until it is told, for two seconds
    // at most.
    ASSERT_TRUE(run(2s, [&] { return count(Unplugged) == 1; }));
    const auto& unplugged = std::get<listener::Unplugged>(log.back().event);
    EXPECT_EQ(unplugged.text, "Maker Alpha unplugged. Space station pictures stopped until it's back.");
    EXPECT_EQ(unplugged.stick_name, "Maker Alpha");
    EXPECT_EQ(sticks->open_key_of_job(Job::SpacePictures), std::nullopt);
    // Later failures bring an empty sentence: nothing more, not even NoRadio.
    ASSERT_TRUE(run(5s, {}, 50ms));
    EXPECT_EQ(kinds(), (std::vector<Kind>{Started, Unplugged}));
}

TEST_F(PictureListenerTest, WithoutAShiftToFollowTheStickStays250KHzBelowAndNoDopplerIsTold) {
    struct Case {
        const char* name;
        std::uint32_t hz;
        bool orbit;
        bool place;
    };
    const Case cases[] = {
        {"no elements", pictures_hz, false, true},
        {"elements without a place: offset 0", 145'800'000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_usb();
        // The counts below go over the whole log, so the last case's events have to go.
        log.clear();
        auto stick = plug_with(nullptr);
        const OrbitElements orbit = station_elements();
        // The top of a high pass is where the shift changes fastest, so a stick that followed it
        // would leave its centre during the four seconds below.
        wall_at(high_pass(orbit, unix_seconds(clock->wall_now())).highest_time);
        PictureListening listening{c.hz, std::nullopt, std::nullopt};
        if (c.orbit) listening.orbit = orbit;
        if (c.place) listening.place = pittsburgh;
        start(listening);
        ASSERT_EQ(count(Started), 1);
        // Started carries the picture's frequency, not the centre 250 kHz below it to which the
        // stick is tuned.
        EXPECT_EQ(std::get<listener::Started>(log.front().event).value, c.hz);
        ASSERT_TRUE(run(4s, {}, 50ms));
        EXPECT_NEAR(stick->tuned_hz(), c.hz - 250'000.0, 100.0);
        EXPECT_EQ(kinds(), std::vector<Kind>{Started});
        // start() assigns to `thread`, and assigning over a thread not yet joined would end the
        // program.
        stop_thread();
    }
}

TEST_F(PictureListenerTest, TheShiftIsToldASecondInThenAt500HzMovesWhileTheStickFollowsEveryChange) {
    auto stick = plug_with(nullptr);
    const OrbitElements orbit = station_elements();
    const IssPass pass = high_pass(orbit, unix_seconds(clock->wall_now()));
    // Near the highest point, where the shift moves fastest.
    wall_at(pass.highest_time - 6.0);
    start({pictures_hz, orbit, pittsburgh});
    ASSERT_EQ(count(Started), 1);
    EXPECT_EQ(std::get<listener::Started>(log.front().event).value, pictures_hz);
    const SteadyTime started = log.front().at;
    std::set<long long> tunings;
    // 160 steps of 100 ms are 16 seconds, from 6 before the highest point to 10 after it.
    for (int step = 0; step < 160; ++step) {
        ASSERT_TRUE(run(100ms));
        // Rounded to whole hertz, so the set counts different tunings and not how often each was
        // seen.
        tunings.insert(std::llround(stick->tuned_hz()));
    }
    const Logged* doppler = first(Doppler);
    ASSERT_NE(doppler, nullptr);
    EXPECT_GE(doppler->at - started, 1s);
    EXPECT_LE(doppler->at - started, 1s + 300ms);
    const std::vector<std::int32_t> told = offsets();
    ASSERT_GE(told.size(), 3u);
    for (std::size_t i = 1; i < told.size(); ++i) EXPECT_GE(std::abs(told[i] - told[i - 1]), 500) << i;
    // Every second's new centre was tuned: far more centres than offsets told.
    EXPECT_GE(tunings.size(), 10u);
    // Offsets are told only after a move of 500 Hz, while the stick is retuned for smaller ones as
    // well.
    EXPECT_GT(tunings.size(), told.size() + 3);
    // Reckoned for the clock's present time. The stick's last tuning may be up to a second old and
    // the last offset told up to 500 Hz behind, hence the margins.
    const auto [centre, offset] = doppler_tuning(pictures_hz, orbit, pittsburgh);
    EXPECT_NEAR(stick->tuned_hz(), static_cast<double>(centre), 400.0);
    EXPECT_NEAR(offset, told.back(), 500);
    EXPECT_EQ(count(Incoming) + count(Picture) + count(NoRadio), 0);
}

TEST_F(PictureListenerTest, ARobot36PictureOnTheShiftedCarrierComesOutWhole) {
    const OrbitElements orbit = station_elements();
    const IssPass pass = high_pass(orbit, unix_seconds(clock->wall_now()));
    // Soon after rising the station comes nearer quickly, so the carrier lies well above its
    // nominal frequency.
    wall_at(pass.rise + 30.0);
    auto scene = std::make_shared<testkit::Scene>();
    scene->set_noise(0.02f);
    scene->add(testkit::sstv_on_air(pictures_hz, SstvMode::Robot36,
                                    {.level = 0.3f, .start_s = 1.0, .orbit = orbit, .place = pittsburgh}));
    plug_with(scene);
    start({pictures_hz, orbit, pittsburgh});
    // The picture starts after 1 s, its header takes about 0.9 s and its 240 lines of 150 ms take
    // 36 s: about 38 s, within the 45.
    ASSERT_TRUE(run(
        45s, [&] { return count(Picture) == 1; }, 40ms));
    ASSERT_EQ(count(Incoming), 1);
    EXPECT_EQ(std::get<picture::Incoming>(first(Incoming)->event).mode, SstvMode::Robot36);
    EXPECT_GE(count(Doppler), 1);
    const auto& picture = std::get<SstvPicture>(first(Picture)->event);
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    EXPECT_LE(testkit::sstv_picture_error(picture, testkit::sstv_test_card(320, 240)), 20.0);
}

TEST_F(PictureListenerTest, APictureUnderWayIsLostWithoutAWordWhenTheChoiceMovesTheJobOrItStops) {
    auto scene = std::make_shared<testkit::Scene>();
    scene->set_noise(0.02f);
    scene->add(testkit::sstv_on_air(pictures_hz, SstvMode::Robot36,
                                    {.level = 0.3f, .start_s = 0.5, .orbit = {}, .place = {}}));
    // The other stick comes in ten seconds into the same picture.
    auto later = std::make_shared<testkit::Scene>();
    // Begun ten seconds before the scene does, the picture has its header behind it and ends about
    // 27 s in.
    later->set_noise(0.02f);
    later->add(testkit::sstv_on_air(pictures_hz, SstvMode::Robot36,
                                    {.level = 0.3f, .start_s = -10.0, .orbit = {}, .place = {}}));
    plug_with(scene, "Alpha", "1");
    plug_with(later, "Bravo", "2");
    // Both sticks are plugged in, so the choice decides which of them the job opens first.
    choose(Job::SpacePictures, "only " + key_at(0));
    start();
    ASSERT_TRUE(run(
        5s, [&] { return count(Incoming) == 1; }, 40ms));
    ASSERT_TRUE(run(5s, {}, 40ms));
    choose(Job::SpacePictures, "only " + key_at(1));
    ASSERT_TRUE(run(
        3s, [&] { return count(Started) == 2; }, 40ms));
    EXPECT_EQ(sticks->open_key_of_job(Job::SpacePictures), key_at(1));
    // The rest of the picture on the other stick: a new decoder, which never saw its header.
    ASSERT_TRUE(run(29s, {}, 50ms));
    EXPECT_EQ(count(Started), 2);
    EXPECT_EQ(count(Incoming), 1);
    EXPECT_EQ(count(Picture), 0);
    stop.send(StopRequest{});
    // A stick is being read this time, so the clock has to move for the listener to end.
    ASSERT_TRUE(run(1s, [&] { return ended.load(); }));
    thread.join();
    EXPECT_EQ(count(Picture), 0);
    EXPECT_EQ(sticks->open_key_of_job(Job::SpacePictures), std::nullopt);
}

}  // namespace
}  // namespace bw
