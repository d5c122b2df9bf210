/*
 * Checks how the ACARS job chooses its gain, sets up a simulated stick, trims its sample backlog
 * and behaves as a running thread. The thread tests plug in simulated sticks, run acars_thread on
 * a real thread and move a fake clock in small steps. As the clock is stepped, settle waits for
 * the threads to go quiet and moves their events from the channel into log, which the tests then
 * read. Sticks and radio choices that the first try should see must be in place before start,
 * because that try is made at once.
 */
#include "src/acars/acars/job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "testkit/acars_signals.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// 131,072 pairs at 2,400,000 a second.
constexpr double block_seconds = 131'072.0 / 2'400'000.0;
// 131,072 / 2,400,000 seconds is 54,613.3 microseconds, rounded up so that a limit built on it is
// no shorter than a block.
constexpr auto block_time = 54'614us;

enum Kind : std::size_t { Opened, NoRadio, Messages, Say, Unplugged };

using Logged = LoggedEvent<Kind, AcarsEvent>;

// A downlink whose text names it, on one of the six channels, starting at `start` seconds of the
// stick's samples.
testkit::AcarsBurst burst(const std::string& text, std::size_t channel, double start) {
    testkit::AcarsFields f;
    f.text = text;
    testkit::AcarsBurst b;
    b.channel_hz = ACARS_CHANNELS_HZ[channel];
    b.start_s = start;
    b.bits = testkit::acars_burst_bits(testkit::acars_block(f));
    return b;
}

// About 23 dB above the noise in 25 kHz.
std::shared_ptr<testkit::Scene> scene_of(std::vector<testkit::AcarsBurst> bursts) {
    auto scene = std::make_shared<testkit::Scene>();
    scene->set_noise(0.1f);
    scene->add(std::make_shared<testkit::AcarsEmitter>(std::move(bursts), 0.2f));
    return scene;
}

// The test thread alone fills and reads log, so it needs no lock. The job thread writes ended
// while the test reads it, so that flag is atomic.
class AcarsJobTest : public StickTest {
protected:
    // The job thread uses the base fixture's clock and sticks, so it has to be joined before the
    // base takes them down.
    void TearDown() override {
        stop_thread();
        StickTest::TearDown();
    }

    // Makes fresh channels, notice and flag each time, so a test may start again once the earlier
    // thread is joined; assigning over a joinable std::thread ends the program. With settled true,
    // the first try is over and its events are in log on return.
    void start(bool settled = true) {
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        auto [event_sender, event_receiver] = make_channel<AcarsEvent>();
        stop = std::move(stop_sender);
        events = std::move(event_receiver);
        notice = std::make_shared<CountingNotice>();
        AcarsEventLink link{std::move(event_sender), WakeSender(notice)};
        ended = false;
        thread = std::thread([this, s = std::move(stop_receiver), l = std::move(link)]() mutable {
            acars_thread(std::move(s), std::move(l));
            ended = true;
        });
        if (settled) settle();
    }
    void stop_thread() {
        if (!thread.joinable()) return;
        stop.send(StopRequest{});
        clock->set_auto_advance(true);  // a read under way completes
        thread.join();
        clock->set_auto_advance(false);
    }
    // Waits until the job thread and its reader have done all that was due at the present time:
    // both wait on the clock while listening, the job thread alone while opening. The job thread
    // also waits off the clock while it joins a reader whose read needs the time to move; a lone
    // waiter that stays so for a moment is taken for that.
    void settle() {
        // An ended thread will not wait again, so that is asked first. Otherwise the two counts
        // must agree and be above zero. Two waiters, or one while the job holds no stick, pass at
        // once. One waiter with a stick open is looked at again after 30 ms of real time and
        // passes only if it is still the only one.
        const auto settled = [&] {
            if (ended.load()) return true;
            const int waiting = clock->waiting_at_current_time();
            if (waiting != clock->waiting() || waiting == 0) return false;
            if (waiting == 2 || !sticks->open_key_of_job(Job::Acars)) return true;
            std::this_thread::sleep_for(30ms);
            return clock->waiting_at_current_time() == 1 && clock->waiting() == 1;
        };
        // A failed ASSERT leaves settle only, not the test that called it. Events logged below
        // carry the clock's time at this settle, not the time they were sent, so the step given to
        // run limits how finely they can be timed.
        ASSERT_TRUE(eventually(settled));
        for (auto e = events.try_receive(); e; e = events.try_receive())
            log.push_back({clock->steady_now(), std::move(*e.value)});
    }
    bool run(Duration span, const std::function<bool()>& until = {}, Duration step = 5ms) {
        return run_clock(span, until, step, [&] { settle(); });
    }

    int count(Kind k) const { return count_events(log, k); }
    std::vector<Kind> kinds() const { return event_kinds(log); }
    std::vector<std::string> spoken() const { return spoken_sentences(log); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : log)
            if (auto* m = std::get_if<acars::Messages>(&l.event))
                for (const auto& message : m->messages) out.push_back(message.text);
        return out;
    }

    std::shared_ptr<testkit::SimStick> plug_with(std::shared_ptr<testkit::Scene> scene, std::string product = "Alpha",
                                                 std::string serial = "1", bool paced = true) {
        auto config = stick_config("Maker", std::move(product), std::move(serial));
        config.paced = paced;
        config.scene = std::move(scene);
        return usb->plug(config);
    }

    Sender<StopRequest> stop;
    Receiver<AcarsEvent> events;
    std::shared_ptr<CountingNotice> notice;
    std::thread thread;
    std::atomic<bool> ended{false};
    std::vector<Logged> log;
};

// ---- Setting the stick up ------------------------------------------------------------------------

TEST(AcarsGain, NearestFortyDecibelsTheEarlierOfTwo) {
    // Gains are in tenths of a decibel and the target is 400. In the long list 402 is 2 away and
    // 386 is 14 away, so 402 wins. 398 and 402 are equally near, and the one listed first is
    // taken, higher or lower. With no list the target itself comes back.
    struct Case {
        const char* name;
        std::vector<std::int32_t> gains;
        std::int32_t gain;
    };
    const Case cases[] = {
        {"no list", {}, 400},
        {"the R820T's steps",
         {0,   9,   14,  27,  37,  77,  87,  125, 144, 157, 166, 197, 207, 229, 254,
          280, 297, 328, 338, 364, 372, 386, 402, 421, 434, 439, 445, 480, 496},
         402},
        {"two as near, lower first", {398, 402}, 398},
        {"two as near, higher first", {402, 398}, 402},
        {"all below", {-10, 90, 120}, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearest_gain(c.gains, ACARS_GAIN_TENTHS), c.gain);
    }
}

class AcarsStickTest : public StickTest {};

TEST_F(AcarsStickTest, SetUpOnTheSixChannels) {
    // The LNA and mixer steps the tuner takes for 40.2 dB set by hand, from a stick of its own.
    auto reference = plug("Maker", "Reference", "0");
    // Read while the reference stick is still open at 40.2 dB, to compare with what the job's own
    // set-up leaves in the same registers.
    std::uint8_t lna = 0, mixer = 0;
    {
        auto sdr = RtlSdr::open(DeviceId::Index(0));
        ASSERT_TRUE(sdr);
        ASSERT_TRUE(sdr->set_tuner_gain(TunerGain::Manual(402)));
        lna = reference->tuner_reg(0x05);
        mixer = reference->tuner_reg(0x07);
    }
    usb->unplug(*reference);

    auto stick = plug("Maker", "Alpha", "1");
    {
        // Turns the bias tee on beforehand; without this, the later check that it is off would
        // pass on a stick nobody had touched.
        auto sdr = RtlSdr::open(DeviceId::Index(0));
        ASSERT_TRUE(sdr);
        ASSERT_TRUE(sdr->set_bias_tee(true));
    }
    JobStick job_stick(Job::Acars);
    auto opened = open_job_stick(job_stick, acars_setup());
    ASSERT_TRUE(opened);
    EXPECT_NEAR(stick->tuned_hz(), 130'787'500.0, 1000.0);
    EXPECT_NEAR(stick->sample_rate(), 2'400'000.0, 1.0);
    EXPECT_EQ(stick->tuner_reg(0x05) & 0x1F, lna & 0x1F);
    EXPECT_EQ(stick->tuner_reg(0x07) & 0x1F, mixer & 0x1F);
    EXPECT_FALSE(stick->bias_tee_on());
    EXPECT_EQ(sticks->open_key_of_job(Job::Acars), key_at(0));
    sticks->give_back_stick(std::move(*opened));
}

TEST_F(AcarsStickTest, AFailedSetUpStepClosesAndGivesTheStickBack) {
    auto stick = plug("Maker", "Alpha", "1");
    std::atomic<int> transfers{0};
    std::atomic<int> fail_at{-1};
    stick->set_fault_hook([&](const testkit::SimTransfer& t) {
        // Only control transfers are counted or failed, so sample reads cannot shift the count
        // from one set-up to the next.
        if (t.kind != testkit::SimTransfer::Kind::ControlOut && t.kind != testkit::SimTransfer::Kind::ControlIn)
            return testkit::SimFault::none();
        return ++transfers == fail_at.load() ? testkit::SimFault::fail(UsbErrorKind::Other) : testkit::SimFault::none();
    });
    JobStick job_stick(Job::Acars);
    // This first open goes uncounted, so transfers made only once do not inflate open_transfers.
    auto plain = job_stick.open();
    ASSERT_TRUE(plain);
    sticks->give_back_stick(std::move(*plain));
    transfers = 0;
    plain = job_stick.open();
    ASSERT_TRUE(plain);
    const int open_transfers = transfers;
    sticks->give_back_stick(std::move(*plain));
    transfers = 0;
    auto whole = open_job_stick(job_stick, acars_setup());
    ASSERT_TRUE(whole);
    // open_job_stick opens and then sets up, so its count less that of a plain open is the
    // set-up's share. If opening took 30 transfers and the whole 75, set-up took 45, and the loop
    // below would fail numbers 31, 52 and 75.
    const int set_up_transfers = transfers - open_transfers;
    sticks->give_back_stick(std::move(*whole));
    ASSERT_GT(set_up_transfers, 10);

    for (const int transfer : {1, set_up_transfers / 2, set_up_transfers}) {
        SCOPED_TRACE(transfer);
        transfers = 0;
        fail_at = open_transfers + transfer;
        EXPECT_FALSE(open_job_stick(job_stick, acars_setup()));
        EXPECT_FALSE(stick->is_open());
        EXPECT_EQ(sticks->open_key_of_job(Job::Acars), std::nullopt);
        fail_at = -1;
        auto again = open_job_stick(job_stick, acars_setup());
        ASSERT_TRUE(again);
        sticks->give_back_stick(std::move(*again));
    }
}

// ---- The backlog -----------------------------------------------------------------------------------

// The runner trims a reader's backlog to the plan's limit before each wait for a block.
TEST(AcarsBacklog, TheOldestBlocksBeyondSixteenGo) {
    auto [sender, receiver] = make_channel<SampleBlock>();
    // Each block holds its own index, so the front shows which ones went: 40 less 16 is 24
    // dropped, numbers 0 to 23, and 24 comes first. Taking that one leaves 15, under the limit, so
    // the second trim drops nothing.
    for (std::uint8_t i = 0; i < 40; ++i) sender.send(SampleBlock{i});
    EXPECT_EQ(trim_backlog(receiver, ACARS_MAX_WAITING_BLOCKS), 24u);
    EXPECT_EQ(receiver.pending(), ACARS_MAX_WAITING_BLOCKS);
    EXPECT_EQ(receiver.try_receive()->front(), 24);
    EXPECT_EQ(trim_backlog(receiver, ACARS_MAX_WAITING_BLOCKS), 0u);
    EXPECT_EQ(receiver.pending(), 15u);
}

// ---- The thread ------------------------------------------------------------------------------------

TEST_F(AcarsJobTest, NoStickSaysNoRadioOnTheSecondTryOnlyAndTriesEveryTwoSeconds) {
    // The try at 0 s fails inside start. The next comes at 2 s, so log is still empty at 1,990 ms
    // and holds NoRadio 10 ms later. The 6 s run after that covers the tries at 4, 6 and 8 s.
    start();
    EXPECT_TRUE(log.empty());  // the first failed try says nothing
    ASSERT_TRUE(run(1990ms, {}, 10ms));
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(run(10ms));
    EXPECT_EQ(kinds(), std::vector{NoRadio});
    EXPECT_EQ(notice->count(), 1u);
    ASSERT_TRUE(run(6s, {}, 100ms));  // three more tries say nothing
    EXPECT_EQ(kinds(), std::vector{NoRadio});
    // A stick plugged in 0.5 s after a try is opened at the next, 1.5 s later.
    ASSERT_TRUE(run(500ms, {}, 100ms));
    plug_with(nullptr);
    // This is 8.5 s after the start and the next try is due at 10 s, hence exactly 1,500 ms. The
    // 10 ms step divides that evenly, so the opening is not seen late.
    const SteadyTime plugged = clock->steady_now();
    ASSERT_TRUE(run(
        3s, [&] { return count(Opened) == 1; }, 10ms));
    EXPECT_EQ(clock->steady_now() - plugged, 1500ms);
}

TEST_F(AcarsJobTest, AStopWhileWaitingForAStickEndsTheThreadAtOnce) {
    for (const bool drop_sender : {false, true}) {
        SCOPED_TRACE(drop_sender ? "sender dropped" : "stop message");
        start();
        ASSERT_TRUE(run(500ms, {}, 100ms));
        if (drop_sender)
            stop.reset();
        else
            stop.send(StopRequest{});
        ASSERT_TRUE(eventually([&] { return ended.load(); }));  // the clock never moves
        // Joined here so that the next pass can assign a new thread; stop_thread later finds
        // nothing left to join.
        thread.join();
    }
}

TEST_F(AcarsJobTest, UnpluggedThenNoRadioThenOpenedAndSayWhenItIsBack) {
    auto alpha = plug_with(nullptr);
    start();
    ASSERT_EQ(kinds(), std::vector{Opened});
    ASSERT_TRUE(run(500ms));
    usb->unplug(*alpha);
    ASSERT_TRUE(run(2s, [&] { return count(Unplugged) == 1; }));
    const auto& unplugged = std::get<acars::Unplugged>(log.back().event);
    EXPECT_EQ(unplugged.text, "Maker Alpha unplugged. ACARS stopped until it's back.");
    EXPECT_EQ(unplugged.stick_name, "Maker Alpha");
    EXPECT_EQ(sticks->open_key_of_job(Job::Acars), std::nullopt);
    EXPECT_FALSE(alpha->is_open());
    ASSERT_TRUE(run(8s, {}, 50ms));
    EXPECT_EQ(count(Unplugged), 1);
    EXPECT_LE(count(NoRadio), 1);

    usb->plug_back(*alpha);
    // With tries 2 s apart, 2,100 ms is sure to hold one, wherever in the cycle the stick comes
    // back.
    ASSERT_TRUE(run(
        2100ms, [&] { return count(Opened) == 2; }, 20ms));
    EXPECT_EQ(log.back().kind(), Say);
    EXPECT_EQ(log[log.size() - 2].kind(), Opened);
    EXPECT_EQ(spoken().back(), "Maker Alpha plugged back in. ACARS is back on it.");
}

TEST_F(AcarsJobTest, AChangedRadioChoiceMovesTheJobWithinOnePass) {
    plug_with(nullptr, "Alpha", "1");
    plug_with(nullptr, "Bravo", "2");
    choose(Job::Acars, "only " + key_at(0));
    start();
    ASSERT_EQ(sticks->open_key_of_job(Job::Acars), key_at(0));
    ASSERT_TRUE(run(500ms));
    choose(Job::Acars, "only " + key_at(1));
    const SteadyTime chosen = clock->steady_now();
    ASSERT_TRUE(run(1s, [&] { return count(Opened) == 2; }));
    // One 200 ms wait and one block may pass before the move, about 254.6 ms together.
    EXPECT_LE(clock->steady_now() - chosen, 200ms + block_time);
    EXPECT_EQ(sticks->open_key_of_job(Job::Acars), key_at(1));
    EXPECT_EQ(spoken(), std::vector<std::string>{"ACARS moved to Maker Bravo."});
}

TEST_F(AcarsJobTest, MessagesFromEveryBlockButTheFirstAndNothingFromSilentOnes) {
    // One burst whose sync comes in the first block (its pre-key cut to two bytes), then one a
    // second on the channels in turn.
    testkit::AcarsBurst early = burst("IN THE FIRST BLOCK", 2, 0.05 * block_seconds);
    // The start, 0.05 of a block, is about 2.7 ms. The two bytes kept and the five after them are
    // 56 bits, 23.3 ms at 2,400 bits a second. Together that is 26.1 ms, well inside the first
    // block's 54.6 ms.
    early.bits.erase(early.bits.begin(), early.bits.begin() + 14 * 8);
    ASSERT_LT(early.start_s + (2 + 5) * 8 / 2400.0, block_seconds);
    std::vector<testkit::AcarsBurst> bursts{early};
    for (std::size_t k = 1; k <= 4; ++k) bursts.push_back(burst("MESSAGE " + std::to_string(k), k % 6, 1.0 * k));
    auto stick = plug_with(scene_of(bursts));
    start();
    ASSERT_TRUE(run(5s));
    // The early burst must be missing here, which shows that the first block after opening is not
    // decoded.
    EXPECT_EQ(texts(), (std::vector<std::string>{"MESSAGE 1", "MESSAGE 2", "MESSAGE 3", "MESSAGE 4"}));
    EXPECT_EQ(count(Messages), 4);  // blocks with nothing in them sent nothing
    std::size_t k = 0;
    for (const auto& l : log)
        if (auto* m = std::get_if<acars::Messages>(&l.event)) {
            EXPECT_EQ(m->messages.front().frequency, ACARS_CHANNELS_HZ[++k % 6]);
        }

    // Stopped: the thread ends within the 200 ms wait and a decode, and the stick is free.
    stop.send(StopRequest{});
    const SteadyTime asked = clock->steady_now();
    ASSERT_TRUE(run(1s, [&] { return ended.load(); }));
    EXPECT_LE(clock->steady_now() - asked, 200ms + block_time);
    thread.join();
    EXPECT_EQ(sticks->open_key_of_job(Job::Acars), std::nullopt);
    EXPECT_FALSE(stick->is_open());
}

TEST_F(AcarsJobTest, AStickFasterThanTheDecoderKeepsTheBacklogBoundedAndDecodesWholeBlocks) {
    // Unpaced, the stick gives blocks as fast as they can be read, far faster than they decode.
    std::vector<testkit::AcarsBurst> bursts;
    std::set<std::string> sent;
    for (std::size_t k = 0; k < 120; ++k) {
        const std::string text = "BURST " + std::to_string(k);
        sent.insert(text);
        bursts.push_back(burst(text, k % 6, 0.5 + 0.25 * static_cast<double>(k)));
    }
    plug_with(scene_of(bursts), "Alpha", "1", false);
    // No settle here: it looks for threads waiting on the clock, and an unpaced reader need not
    // wait on it. The loop below drains the events itself, in real time.
    start(false);
    ASSERT_TRUE(eventually([&] {
        for (auto e = events.try_receive(); e; e = events.try_receive()) log.push_back({clock->steady_now(), *e});
        return texts().size() >= 3;
    }));
    stop_thread();
    // Which bursts get through depends on how fast the machine decodes, so only membership is
    // checked. Text pieced together across dropped blocks would not be in the set.
    for (const auto& t : texts()) EXPECT_TRUE(sent.contains(t)) << t;
}

}  // namespace
}  // namespace bw
