/*
 * Runs the plane receiving thread against simulated sticks on a clock that the tests move by hand.
 * SkyWatchTest::start gives the thread a stop channel, an event channel and a wake notice; run
 * moves the clock in small steps, and settle waits for the thread to go idle before copying its
 * events into a log that the checks read. A test that starts the thread again must first have
 * joined it and reset the log and the ended flag. The gain and set-up tests need no thread and
 * call the opening functions directly.
 */
#include "src/planes/skywatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "src/planes/uat/demod.h"
#include "testkit/modes_signals.h"
#include "testkit/uat_signals.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// A block of 262,144 bytes lasts 65.5 ms at 2,000,000 pairs a second and 62.9 ms at 2,083,334.
constexpr double uat_block_seconds = 131'072.0 / 2'083'334.0;
// Rounded up from 62,914.5 microseconds, as it serves as an upper limit on waits. The Mode S
// figure below is exact: 131,072 / 2,000,000 = 0.065536 s.
constexpr auto uat_block = 62'915us;
constexpr auto modes_block = 65'536us;

// A bare name such as UatReports means one of these kinds; the event struct of the same name is
// written sky::UatReports.
enum Kind : std::size_t { Opened, NoRadio, ModeSFrames, UatReports, Say, Unplugged };

using Logged = LoggedEvent<Kind, SkyWatchEvent>;

// Only the test's own thread touches the log; the receiving thread reaches it through the event
// channel, so the log needs no lock.
class SkyWatchTest : public StickTest {
protected:
    void TearDown() override {
        // The thread works with the fixture's sticks and clock, so it is joined before the base
        // class takes them down. This also covers a test that left early on a failed assertion, as
        // destroying a thread that is still joinable ends the program.
        stop_thread();
        StickTest::TearDown();
    }

    // Makes new channels and a new notice each time, so wake counts begin at zero again. On
    // return, the events due at the starting time are already in the log. The log and ended are
    // left as they were.
    void start(bool on_978) {
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        auto [event_sender, event_receiver] = make_channel<SkyWatchEvent>();
        stop = std::move(stop_sender);
        events = std::move(event_receiver);
        notice = std::make_shared<CountingNotice>();
        SkyEventLink link{std::move(event_sender), WakeSender(notice)};
        // The lambda is mutable because the receiver and the link it holds are moved on into the
        // thread function. The flag is set only after that function returns, so a true value means
        // the stick has been dealt with.
        thread = std::thread([this, on_978, s = std::move(stop_receiver), l = std::move(link)]() mutable {
            skywatch_thread(std::move(s), on_978, std::move(l));
            ended = true;
        });
        settle();
    }
    void stop_thread() {
        // Makes a second call harmless, such as TearDown after a test that has already joined the
        // thread.
        if (!thread.joinable()) return;
        // The stop goes out first, so that the thread finds it as soon as the read ends. Without
        // the clock running by itself, join would wait forever on a read that needs time to pass.
        // It is switched off again afterwards so that the next start is back under the test's
        // control.
        stop.send(StopRequest{});
        clock->set_auto_advance(true);  // a read under way completes
        thread.join();
        clock->set_auto_advance(false);
    }
    // Waits until the thread has done all that was due at the present time, then logs its events.
    void settle() {
        // One waiter at the present time means the thread has nothing more to do until the clock
        // moves. A finished thread never waits again, so ended has to count as settled too.
        ASSERT_TRUE(eventually([&] { return ended.load() || clock->waiting_at_current_time() == 1; }));
        // Events are stamped when they are collected, not when they were sent, so log times are
        // only as fine as the step of the clock. This is why the time limits in the tests allow a
        // few milliseconds extra.
        for (auto e = events.try_receive(); e; e = events.try_receive())
            log.push_back({clock->steady_now(), std::move(*e.value)});
    }
    // Moves the clock on a step at a time until `until` holds or `span` has passed; gives whether
    // `until` held (true at the end of the span when there is none).
    bool run(Duration span, const std::function<bool()>& until = {}, Duration step = 5ms) {
        // Settling as the clock moves keeps the thread in step with it. A larger step is quicker
        // but makes the times in the log coarser.
        return run_clock(span, until, step, [&] { settle(); });
    }

    int count(Kind k) const { return count_events(log, k); }
    std::vector<Kind> kinds() const { return event_kinds(log); }
    std::vector<std::string> spoken() const { return spoken_sentences(log); }
    std::vector<UatReport> all_reports() const {
        std::vector<UatReport> out;
        for (const auto& l : log)
            if (auto* r = std::get_if<sky::UatReports>(&l.event))
                out.insert(out.end(), r->reports.begin(), r->reports.end());
        return out;
    }

    // The maker, product and serial form the stick's key, such as Maker|Bravo|2. Tests that care
    // only about opening and moving pass a null scene.
    std::shared_ptr<testkit::SimStick> plug_with(std::shared_ptr<testkit::Scene> scene, std::string product = "Alpha",
                                                 std::string serial = "1") {
        auto config = stick_config("Maker", std::move(product), std::move(serial));
        config.paced = true;
        config.scene = std::move(scene);
        return usb->plug(config);
    }

    // Dropping this sender stops the thread just as a message does, so it must live as long as the
    // thread should run.
    Sender<StopRequest> stop;
    Receiver<SkyWatchEvent> events;
    std::shared_ptr<CountingNotice> notice;
    std::thread thread;
    // Written by the receiving thread and read by the test's, hence atomic.
    std::atomic<bool> ended{false};
    std::vector<Logged> log;
};

// One long UAT frame of payload type 1 with a call sign and a position near 40 N 75 W.
testkit::UatBytes uat_frame(std::uint32_t address, const std::string& call_sign, double latitude, double longitude) {
    testkit::UatPayloadFields f;
    f.address = address;
    f.call_sign = call_sign;
    f.latitude = latitude;
    f.longitude = longitude;
    f.altitude_feet = 4500;
    testkit::set_uat_velocity(f, 90.0, 20.0, 0);
    return testkit::uat_frame_with_parity(testkit::uat_payload(f));
}

testkit::UatBurst uat_burst_at(testkit::UatBytes frame, double start) {
    testkit::UatBurst b;
    b.frame = std::move(frame);
    b.start = start;
    // The noise in the two-band test is worked out from this same amplitude of 0.5; change them
    // together.
    b.amplitude = 0.5f;
    return b;
}

// ---- Setting the stick up ------------------------------------------------------------------------

TEST(PlanesGain, NearestFortyDecibelsFirstOfTwo) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> gains;
        std::int32_t gain;
    };
    // Gains are in tenths of a decibel and the target is 400. In the long list 402 is 2 away and
    // 386 is 14 away, so 402 wins. On a tie the earlier entry stays, whatever its size, so the
    // list's order matters. An empty list gives the target itself.
    const Case cases[] = {
        {"no list", {}, 400},
        {"the R820T's steps",
         {0,   9,   14,  27,  37,  77,  87,  125, 144, 157, 166, 197, 207, 229, 254,
          280, 297, 328, 338, 364, 372, 386, 402, 421, 434, 439, 445, 480, 496},
         402},
        {"two as near, lower first", {398, 402}, 398},
        {"two as near, higher first", {402, 398}, 402},
        {"exactly 400", {380, 400, 401}, 400},
        {"all far below", {-10, 90, 120}, 120},
        {"one far above", {700}, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearest_gain(c.gains, *planes_setup(false).gain_tenths), c.gain);
    }
}

// No thread here: sticks are opened and given back on the test's own thread.
class PlanesStickTest : public StickTest {};

TEST_F(PlanesStickTest, SetUpFor978And1090) {
    // The LNA and mixer steps the tuner takes for 40.2 dB set by hand, from a stick of its own.
    auto reference = plug("Maker", "Reference", "0");
    std::uint8_t lna = 0, mixer = 0;
    {
        // The inner scope closes this stick before it is unplugged, while the two register values
        // outlive it.
        auto sdr = RtlSdr::open(DeviceId::Index(0));
        ASSERT_TRUE(sdr);
        ASSERT_TRUE(sdr->set_tuner_gain(TunerGain::Manual(402)));
        lna = reference->tuner_reg(0x05);
        mixer = reference->tuner_reg(0x07);
    }
    // With the reference gone, the next stick plugged in takes index 0, which the cases below rely
    // on.
    usb->unplug(*reference);
    // Checks the reference itself first, so that the comparison further down can't pass on
    // registers that were never switched to a gain set by hand.
    ASSERT_EQ(lna & 0x10, 0x10);  // LNA gain by hand
    ASSERT_EQ(mixer & 0x10, 0x00);

    struct Case {
        const char* name;
        bool on_978;
        double hz, rate;
    };
    const Case cases[] = {
        {"UAT", true, 978'000'000.0, 2'083'334.0},
        {"Mode S", false, 1'090'000'000.0, 2'000'000.0},
    };
    // Both cases use the same stick, so the second has to replace the frequency and rate that the
    // first left behind.
    auto stick = plug("Maker", "Alpha", "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The bias tee left on by someone else.
            auto sdr = RtlSdr::open(DeviceId::Index(0));
            ASSERT_TRUE(sdr);
            ASSERT_TRUE(sdr->set_bias_tee(true));
            // The later check that the bias tee is off proves something only if it was on
            // beforehand. The direct handle closes at the end of this scope, before the job opens
            // the stick.
            ASSERT_TRUE(stick->bias_tee_on());
        }
        JobStick job_stick(Job::Planes);
        auto opened = open_job_stick(job_stick, planes_setup(c.on_978));
        ASSERT_TRUE(opened);
        EXPECT_NEAR(stick->tuned_hz(), c.hz, 1000.0);  // within the PLL's steps
        EXPECT_NEAR(stick->sample_rate(), c.rate, 1.0);
        // The mask keeps the mode bit, 0x10, and the four bits below it; the higher bits of the
        // register are not compared.
        EXPECT_EQ(stick->tuner_reg(0x05) & 0x1F, lna & 0x1F);
        EXPECT_EQ(stick->tuner_reg(0x07) & 0x1F, mixer & 0x1F);
        EXPECT_FALSE(stick->bias_tee_on());
        EXPECT_EQ(sticks->open_key_of_job(Job::Planes), key_at(0));
        EXPECT_EQ(opened->note, std::nullopt);
        // The next case opens the device by index, so the job must have let go of it by then.
        sticks->give_back_stick(std::move(*opened));
    }
}

TEST_F(PlanesStickTest, AFailedSetUpStepGivesTheStickBack) {
    auto stick = plug("Maker", "Alpha", "1");
    TransferFault fault;
    fault.attach(*stick);
    JobStick job_stick(Job::Planes);
    // Splits the transfers of a good opening into those that open the device and those that set it
    // up. The faults below can then be placed by counting, with no fixed numbers that would go
    // stale when the set-up changes.
    const SetUpTransfers n = count_set_up_transfers(*sticks, fault, job_stick,
                                                    [](JobStick& s) { return open_job_stick(s, planes_setup(true)); });
    const int open_transfers = n.open, set_up_transfers = n.set_up;
    // Enough steps for the first, the middle and the last to be three different transfers.
    ASSERT_GT(set_up_transfers, 10);

    struct Case {
        const char* name;
        int transfer;  // of the set-up, from 1
    };
    // If opening took 30 transfers and the set-up 20, these cases would fail transfers 31, 40 and
    // 50.
    const Case cases[] = {
        {"the gain, first of the set-up", 1},
        {"in the middle", set_up_transfers / 2},
        {"the sample rate, last of it", set_up_transfers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The failing transfer is counted from the start of this attempt, so transfers of earlier
        // cases must not be included.
        fault.transfers = 0;
        fault.fail_at = open_transfers + c.transfer;
        EXPECT_FALSE(open_job_stick(job_stick, planes_setup(true)));
        // A failure halfway must leave neither an open device nor a claim by the job, as either
        // would block the next opening.
        EXPECT_FALSE(stick->is_open());
        EXPECT_EQ(sticks->open_key_of_job(Job::Planes), std::nullopt);
        // No transfer has this number, so the opening that follows runs without a fault.
        fault.fail_at = -1;
        // Given back whole: the next open takes it again.
        auto again = open_job_stick(job_stick, planes_setup(true));
        ASSERT_TRUE(again);
        sticks->give_back_stick(std::move(*again));
    }
}

// ---- The thread ------------------------------------------------------------------------------------

TEST_F(SkyWatchTest, NoStickSaysNoRadioOnTheSecondTryOnlyAndWakesTheWindowEveryTry) {
    start(true);
    EXPECT_TRUE(log.empty());  // the first failed try says nothing
    EXPECT_EQ(notice->count(), 1u);
    // Tries are 2 s apart. Stopping at 1.9 s shows that nothing happens in between, and the next
    // 100 ms reach the second try.
    ASSERT_TRUE(run(1900ms, {}, 100ms));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(notice->count(), 1u);
    ASSERT_TRUE(run(100ms));
    EXPECT_EQ(kinds(), std::vector{NoRadio});
    EXPECT_EQ(notice->count(), 2u);
    // Every later try wakes the window with no event, so that it can drop planes gone quiet.
    ASSERT_TRUE(run(10s, {}, 100ms));
    EXPECT_EQ(kinds(), std::vector{NoRadio});
    // The tries at 4, 6, 8, 10 and 12 s add five to the two already counted.
    EXPECT_EQ(notice->count(), 7u);
    // Stopped while it waits: at once, without the clock moving.
    stop.send(StopRequest{});
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
    // The thread has already ended, so this returns at once, and TearDown then finds nothing to
    // stop.
    thread.join();
}

TEST_F(SkyWatchTest, BatchesEveryHalfSecondOfTheirOwnKindOnly) {
    struct Case {
        const char* name;
        bool on_978;
        Duration block;
        Kind batch;
    };
    const Case cases[] = {
        {"978 MHz", true, uat_block, UatReports},
        {"1090 MHz", false, modes_block, ModeSFrames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both bands busy: each job hears only its own.
        auto scene = std::make_shared<testkit::Scene>();
        scene->set_noise(0.05f);
        auto uat = std::make_shared<testkit::UatEmitter>();
        auto modes = std::make_shared<testkit::ModeSEmitter>();
        // Forty bursts of each kind, 50 ms apart, fill about 2 s. The two kinds start 10 ms apart
        // in each round.
        for (int k = 0; k < 40; ++k) {
            uat->send(uat_burst_at(uat_frame(0xA00001, "N1", 40.0, -75.0), 0.05 * k + 0.01));
            testkit::ModeSBurst b;
            b.frame = testkit::df17_frame(0xB00001, testkit::identification_me("TEST1"));
            b.start = 0.05 * k + 0.02;
            modes->send(b);
        }
        scene->add(uat);
        scene->add(modes);
        auto stick = plug_with(scene);
        start(c.on_978);
        // A batch goes out at the end of a block, once 500 ms have passed. Eight blocks take 503
        // ms at 978 MHz and 524 ms at 1090 MHz, so four batches fit into 2.2 s and a fifth
        // doesn't.
        ASSERT_TRUE(run(2200ms));
        EXPECT_EQ(log.front().kind(), Opened);
        std::vector<SteadyTime> batches;
        std::size_t items = 0;
        for (const auto& l : log) {
            if (l.kind() == Opened) continue;
            // Besides the opening, any event other than this band's batches fails the case,
            // including a spoken sentence or a missing radio.
            ASSERT_EQ(l.kind(), c.batch);
            batches.push_back(l.at);
            if (auto* r = std::get_if<sky::UatReports>(&l.event)) items += r->reports.size();
            if (auto* f = std::get_if<sky::ModeSFrames>(&l.event)) items += f->frames.size();
        }
        ASSERT_EQ(batches.size(), 4u);
        EXPECT_LE(batches.front() - log.front().at, 500ms + c.block + 5ms);
        for (std::size_t i = 1; i < batches.size(); ++i) {
            EXPECT_GE(batches[i] - batches[i - 1], 500ms);
            // The upper limit is the half second, plus one block because a batch waits for the
            // block to end, plus the 5 ms step of the clock.
            EXPECT_LE(batches[i] - batches[i - 1], 500ms + c.block + 5ms);
        }
        // More than half of the forty sent, which leaves room for the dropped first block and for
        // frames lost in the noise.
        EXPECT_GT(items, 20u);

        // Nothing on the air: the batches still come, empty.
        scene->clear();
        // The last burst starts at 1.97 s, before the fourth batch, so no earlier frame is waiting
        // to turn up in the batches counted from here.
        log.clear();
        ASSERT_TRUE(run(1100ms));
        ASSERT_EQ(count(c.batch), 2);
        for (const auto& l : log) {
            if (auto* r = std::get_if<sky::UatReports>(&l.event)) {
                EXPECT_TRUE(r->reports.empty());
            }
            if (auto* f = std::get_if<sky::ModeSFrames>(&l.event)) {
                EXPECT_TRUE(f->frames.empty());
            }
        }
        stop_thread();
        EXPECT_EQ(sticks->open_key_of_job(Job::Planes), std::nullopt);
        EXPECT_FALSE(stick->is_open());
        // The next case plugs in a stick with the same names, so this one and what the registry
        // holds about it are cleared away first.
        usb->unplug(*stick);
        fresh_registry();
        log.clear();
        // If this stayed true, settle would return at once in the next case, before the new thread
        // had done anything.
        ended = false;
    }
}

TEST_F(SkyWatchTest, OnlyTheFirstBlockOfEachOpenIsDropped) {
    // One frame in the middle of every block, its address the block's number (from 1 on the
    // second stick), so the reports tell which blocks were decoded.
    auto one_a_block = [](std::uint32_t first_address) {
        auto scene = std::make_shared<testkit::Scene>();
        auto uat = std::make_shared<testkit::UatEmitter>();
        // The middle of the block keeps the frame clear of both edges, so it belongs to exactly
        // one block. Sixty blocks last 3.8 s, longer than the thread stays on either stick.
        for (std::uint32_t k = 0; k < 60; ++k)
            uat->send(uat_burst_at(uat_frame(first_address + k, "N1", 40.0, -75.0), (k + 0.5) * uat_block_seconds));
        scene->add(uat);
        return scene;
    };
    plug_with(one_a_block(0x100000), "Alpha", "1");
    plug_with(one_a_block(0x200000), "Bravo", "2");
    // With "only" the job may not fall back on another stick, so changing the choice is the only
    // reason for it to move.
    choose(Job::Planes, "only " + key_at(0));
    start(true);
    ASSERT_TRUE(run(1200ms));
    choose(Job::Planes, "only " + key_at(1));
    const SteadyTime chosen = clock->steady_now();
    ASSERT_TRUE(run(1s, [&] { return count(Opened) == 2; }));
    // The run ends after the block under way and the next opens at once, with no pause.
    EXPECT_LE(clock->steady_now() - chosen, uat_block + 10ms);
    EXPECT_EQ(spoken(), std::vector<std::string>{"Planes moved to Maker Bravo."});
    ASSERT_TRUE(run(1200ms));

    std::set<std::uint32_t> alpha, bravo;
    // Addresses below 0x200000 come from Alpha and the others from Bravo. The sets are ordered, so
    // their first and last entries are the lowest and highest block decoded.
    for (const auto& r : all_reports()) (r.address < 0x200000 ? alpha : bravo).insert(r.address);
    ASSERT_FALSE(alpha.empty());
    ASSERT_FALSE(bravo.empty());
    // Block 0 carried 0x100000 and was dropped, so the lowest address left is that of block 1.
    EXPECT_EQ(*alpha.begin(), 0x100001u);
    EXPECT_EQ(*bravo.begin(), 0x200001u);
    // The span from lowest to highest equals the number of addresses only when there is no gap:
    // blocks 1 to 18 give 18 - 1 + 1 = 18, and one lost block would leave 17 in the set.
    EXPECT_EQ(*alpha.rbegin() - *alpha.begin() + 1, alpha.size());  // no other block left out
    EXPECT_EQ(*bravo.rbegin() - *bravo.begin() + 1, bravo.size());
}

TEST_F(SkyWatchTest, OpenedThenTheOpeningsSentenceAndBackWhenTheChosenStickIsFree) {
    plug_with(nullptr, "Alpha", "1");
    plug_with(nullptr, "Bravo", "2");
    const std::string bravo = key_at(1);
    // ACARS takes Bravo before the thread starts, so the planes job finds its chosen stick busy on
    // the very first try.
    auto acars = sticks->open_stick(Job::Acars, StickChoice::only(bravo), std::nullopt);
    ASSERT_TRUE(acars);
    // The bare key is a preference, unlike "only", so the job may use Alpha meanwhile.
    choose(Job::Planes, bravo);
    start(false);
    EXPECT_EQ(kinds(), (std::vector{Opened, Say}));
    EXPECT_EQ(spoken(), std::vector<std::string>{
                            "Maker Bravo is busy with the ACARS window, so the planes window is using Maker Alpha."});
    EXPECT_EQ(sticks->open_key_of_job(Job::Planes), key_at(0));
    // Bravo is still held all this time, so the job must stay on Alpha without opening anything
    // again.
    ASSERT_TRUE(run(3s, {}, 20ms));
    EXPECT_EQ(count(Opened), 1);

    // From here the move back has 2.1 s, plus the block under way on Alpha, which is finished
    // first.
    sticks->give_back_stick(std::move(*acars));
    ASSERT_TRUE(run(
        2100ms + modes_block, [&] { return count(Opened) == 2; }, 20ms));
    EXPECT_EQ(spoken().back(), "Maker Bravo is back, so the planes window is on it again.");
    EXPECT_EQ(sticks->open_key_of_job(Job::Planes), bravo);
    // A busy stick with another to fall back on is not a missing radio.
    EXPECT_EQ(count(NoRadio), 0);
}

TEST_F(SkyWatchTest, UnpluggedIsSaidOnceWithoutRadioNotFoundThenBackOnIt) {
    auto alpha = plug_with(nullptr);
    start(false);
    ASSERT_EQ(kinds(), std::vector{Opened});
    ASSERT_TRUE(run(700ms));
    usb->unplug(*alpha);
    ASSERT_TRUE(run(2s, [&] { return count(Unplugged) == 1; }));
    // This refers into the log, which may move its entries when it grows, so it is read before the
    // clock runs again.
    const auto& unplugged = std::get<sky::Unplugged>(log.back().event);
    EXPECT_EQ(unplugged.text, "Maker Alpha unplugged. Planes stopped until it's back.");
    EXPECT_EQ(unplugged.stick_name, "Maker Alpha");
    EXPECT_EQ(count(NoRadio), 0);
    // The tries that follow say nothing, not even "Radio not found", but still wake the window
    // so that it can drop planes gone quiet.
    const auto woken = notice->count();
    ASSERT_TRUE(run(8s, {}, 50ms));
    EXPECT_EQ(count(NoRadio), 0);
    EXPECT_EQ(count(Unplugged), 1);
    // Tries 2 s apart make about four in 8 s; three are asked for, since the unplugging didn't
    // fall on a known point between tries.
    EXPECT_GE(notice->count(), woken + 3);

    usb->plug_back(*alpha);
    ASSERT_TRUE(run(
        2100ms, [&] { return count(Opened) == 2; }, 20ms));
    EXPECT_EQ(spoken().back(), "Maker Alpha plugged back in. Planes is back on it.");
    // The sentence comes after the opening it tells of, so the window already knows of the stick
    // when it speaks.
    EXPECT_EQ(log.back().kind(), Say);
    EXPECT_EQ(log[log.size() - 2].kind(), Opened);
}

TEST_F(SkyWatchTest, AnUnpluggedSticksReturnIsADueMove) {
    plug_with(nullptr, "Alpha", "1");
    auto bravo = plug_with(nullptr, "Bravo", "2");
    start(true);
    ASSERT_EQ(sticks->open_key_of_job(Job::Planes), "Maker|Bravo|2");  // the radio's stick comes last
    usb->unplug(*bravo);
    ASSERT_TRUE(run(3s, [&] { return count(Opened) == 2; }));
    // The loss and the move make one sentence, sent only when the new stick is open. The separate
    // Unplugged event is for when no stick is left, which is why its count stays 0 to the end.
    EXPECT_EQ(spoken(), std::vector<std::string>{"Maker Bravo unplugged. Planes moved to Maker Alpha."});
    // Time on Alpha with Bravo away, so that the return below is a move from a stick that is
    // working.
    ASSERT_TRUE(run(3s, {}, 20ms));
    usb->plug_back(*bravo);
    ASSERT_TRUE(run(
        2100ms + uat_block, [&] { return count(Opened) == 3; }, 10ms));
    EXPECT_EQ(spoken().back(), "Maker Bravo plugged back in. Planes is back on it.");
    EXPECT_EQ(sticks->open_key_of_job(Job::Planes), "Maker|Bravo|2");
    EXPECT_EQ(count(NoRadio), 0);
    EXPECT_EQ(count(Unplugged), 0);
}

TEST_F(SkyWatchTest, AReadErrorOnAStickStillThereReopensItSaysNothing) {
    auto alpha = plug_with(nullptr);
    start(true);
    ASSERT_TRUE(run(300ms));
    // The stick stays plugged in but its reads no longer finish. Setting it up still works, as the
    // second opening comes while it is stalled.
    alpha->set_stalled(true);
    // The read gives up after 1 s; the stick is watched for 0.8 s, found there, and reopened at
    // once with no failed try counted.
    ASSERT_TRUE(run(
        3s, [&] { return count(Opened) == 2; }, 20ms));
    alpha->set_stalled(false);
    // Long enough for a batch after the reopening. With no scene the batches are empty, but they
    // show that reading goes on.
    ASSERT_TRUE(run(1s));
    EXPECT_TRUE(spoken().empty());
    EXPECT_EQ(count(NoRadio), 0);
    EXPECT_EQ(count(Unplugged), 0);
    EXPECT_GE(count(UatReports), 1);
}

TEST_F(SkyWatchTest, StopsWithinOneReadAndGivesTheStickBack) {
    struct Case {
        const char* name;
        bool on_978;
        bool drop_sender;
        Duration block;
    };
    const Case cases[] = {
        {"stop message at 978 MHz", true, false, uat_block},
        {"sender dropped at 978 MHz", true, true, uat_block},
        {"stop message at 1090 MHz", false, false, modes_block},
        {"sender dropped at 1090 MHz", false, true, modes_block},
    };
    // One stick serves all four cases, so each new start also proves that the case before it let
    // the stick go.
    auto stick = plug_with(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.on_978);
        ASSERT_TRUE(run(400ms));
        // Both ways of stopping must act alike, since an owner may go away without sending a
        // message.
        if (c.drop_sender)
            stop.reset();
        else
            stop.send(StopRequest{});
        // The test moves the clock itself here, unlike stop_thread, so that it can measure how
        // long the stop takes: at most the block being read and one step.
        const SteadyTime asked = clock->steady_now();
        ASSERT_TRUE(run(1s, [&] { return ended.load(); }));
        EXPECT_LE(clock->steady_now() - asked, c.block + 5ms);
        thread.join();
        EXPECT_EQ(sticks->open_key_of_job(Job::Planes), std::nullopt);
        EXPECT_FALSE(stick->is_open());
        ended = false;
        log.clear();
    }
    // While it waits for a stick, a dropped sender ends the wait at once.
    usb->unplug(*stick);
    // With no stick the thread sits in its wait between tries. The half second ends well before
    // the next try at 2 s, so only the dropped sender can end it.
    start(false);
    ASSERT_TRUE(run(500ms, {}, 100ms));
    stop.reset();
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
    thread.join();
}

TEST_F(SkyWatchTest, PlanesOnBothBandsReachThePlaneTable) {
    struct Plane3 {
        std::uint32_t address;
        const char* call_sign;
        double latitude, longitude;
    };
    const Plane3 planes[] = {
        {0xA10001, "N101AB", 40.10, -75.10},
        {0xA20002, "N202CD", 40.20, -74.80},
        {0xA30003, "N303EF", 39.85, -75.30},
    };
    auto scene = std::make_shared<testkit::Scene>();
    scene->set_noise(testkit::uat_noise_rms(0.5f, 20.0));
    auto uat = std::make_shared<testkit::UatEmitter>();
    auto modes = std::make_shared<testkit::ModeSEmitter>();
    // Eighty rounds 0.1 s apart last 8 s, well past the 2.5 s of each run. Within a round the
    // planes are 20 ms apart, so their bursts don't overlap.
    for (int k = 0; k < 80; ++k) {
        for (std::size_t p = 0; p < 3; ++p) {
            const auto& plane = planes[p];
            const double t = 0.1 * k + 0.02 * static_cast<double>(p);
            // On 978 MHz under addresses of their own, so that the two bands are told apart.
            uat->send(
                uat_burst_at(uat_frame(plane.address + 0x10, plane.call_sign, plane.latitude, plane.longitude), t));
            // An airborne position is sent in an even and an odd form, and a receiver with no
            // earlier position needs one of each. Alternating them gives a pair every 0.2 s.
            const bool odd = k % 2 == 1;
            const auto codes = testkit::cpr_encode(plane.latitude, plane.longitude, odd);
            testkit::AirbornePositionFields pos;
            pos.odd = odd;
            pos.latitude_code = codes.latitude_code;
            pos.longitude_code = codes.longitude_code;
            // The call sign and the position travel in separate Mode S frames. Each lasts 0.12 ms,
            // so starting them 3 ms apart keeps them from colliding.
            for (const auto& [frame, after] :
                 {std::pair{testkit::df17_frame(plane.address, testkit::identification_me(plane.call_sign)), 0.001},
                  std::pair{testkit::df17_frame(plane.address, testkit::airborne_position_me(pos)), 0.004}}) {
                testkit::ModeSBurst b;
                b.frame = frame;
                b.start = t + after;
                modes->send(b);
            }
        }
    }
    scene->add(uat);
    scene->add(modes);
    auto stick = plug_with(scene);

    struct Case {
        const char* name;
        bool on_978;
        std::uint32_t address_offset;
    };
    const Case cases[] = {{"1090 MHz", false, 0}, {"978 MHz", true, 0x10}};
    // On 978 MHz the first plane is looked for as 0xA10011 instead of 0xA10001, the same offset
    // that was added when sending.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.on_978);
        ASSERT_TRUE(run(2500ms));
        // Joined before the log is read into a table; events sent after the last settle are not in
        // it.
        stop_thread();
        PlaneTable table(40.0, -75.0);
        double now = 0.0;
        for (const auto& l : log) {
            // Batches are about half a second apart, so each event moves the table's time on by
            // that much. The opening event counts too, which only shifts the start.
            now += 0.5;
            if (auto* f = std::get_if<sky::ModeSFrames>(&l.event))
                for (const auto& frame : f->frames) apply_adsb_frame(table, frame, now);
            if (auto* r = std::get_if<sky::UatReports>(&l.event))
                for (const auto& report : r->reports) apply_uat_report(table, report, now);
        }
        // Frames of the other band would come in under addresses of their own and make six planes.
        ASSERT_EQ(table.planes().size(), 3u);
        for (const auto& plane : planes) {
            SCOPED_TRACE(plane.call_sign);
            const auto it = table.planes().find(plane.address + c.address_offset);
            ASSERT_NE(it, table.planes().end());
            const Plane& p = it->second;
            EXPECT_EQ(p.call_sign, plane.call_sign);
            ASSERT_TRUE(p.position);
            EXPECT_NEAR(p.position->latitude, plane.latitude, 0.001);
            EXPECT_NEAR(p.position->longitude, plane.longitude, 0.001);
            EXPECT_EQ(p.heard_on_978, c.on_978);
            // The batches due in 2.5 s cover about 20 rounds, so a plane has some 20 frames on 978
            // MHz and twice that on 1090 MHz. More than 10 leaves room for the dropped block and
            // lost frames.
            EXPECT_GT(p.messages, 10u);
        }
        log.clear();
        ended = false;
    }
}

}  // namespace
}  // namespace bw
