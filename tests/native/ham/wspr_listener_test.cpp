#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <vector>

#include "src/ham/hf_listener.h"
#include "src/ham/wspr/decode.h"
#include "src/ham/wspr/listener.h"
#include "src/ham/wspr/message.h"
#include "src/ham/wspr/receiver.h"
#include "testkit/wspr_signals.h"
#include "tests/native/ham/hf_listener_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

using Samples = std::vector<std::complex<float>>;

Samples ones(std::size_t n) {
    return Samples(n, std::complex<float>(1.0f, 0.0f));
}

// The stamp of a block of n samples whose first sample lies `seconds` into turn k.
double stamp_of(std::uint64_t k, double seconds, std::size_t n) {
    return 120.0 * static_cast<double>(k) + seconds + static_cast<double>(n) / 375.0;
}

TEST(WsprTurns, ALateStartUpTo186SamplesIsPaddedAndLaterWaitsForTheNextTurn) {
    struct Case {
        double seconds;
        bool collecting;
        std::size_t zeros;
    };
    for (const Case c : {Case{0.0, true, 0}, Case{0.3, true, 112}, Case{0.4965, true, 186}, Case{0.4987, false, 0},
                         Case{0.6, false, 0}, Case{-0.001, true, 0}}) {
        SCOPED_TRACE(c.seconds);
        WsprTurns turns;
        // A negative start lies at the end of the turn before: that turn is not collected either.
        const std::uint64_t k = c.seconds < 0.0 ? 9 : 10;
        EXPECT_FALSE(turns.add(stamp_of(10, c.seconds, 11), ones(11)));
        EXPECT_EQ(turns.turn(), k);
        if (c.seconds < 0.0) {
            EXPECT_FALSE(turns.collecting());
            continue;
        }
        EXPECT_EQ(turns.collecting(), c.collecting);
        EXPECT_EQ(turns.buffered(), c.collecting ? c.zeros + 11 : 0u);
    }
}

TEST(WsprTurns, OneTurnOf42750SamplesPerCollectedTurnAndNoneForASkippedOne) {
    WsprTurns turns;
    // Joined 0.6 s late: nothing until the next even minute.
    double t = 0.6;
    int given = 0;
    std::vector<std::uint64_t> given_turns;
    std::vector<std::size_t> sizes;
    // Three turns of 11-sample blocks, each block stamped as it ends.
    while (t < 3 * 120.0) {
        const double stamp = t + 11.0 / 375.0;
        if (auto turn = turns.add(stamp, ones(11))) {
            ++given;
            given_turns.push_back(turns.turn());
            sizes.push_back(turn->size());
            EXPECT_EQ(turn->back(), std::complex<float>(1.0f, 0.0f));
        }
        t = stamp;
    }
    EXPECT_EQ(given, 2);
    EXPECT_EQ(given_turns, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{42'750, 42'750}));
    EXPECT_TRUE(turns.decoded());
}

TEST(WsprTurns, ABlockStartingBeforeTheBoundaryBelongsToTheEarlierTurn) {
    WsprTurns turns;
    EXPECT_FALSE(turns.add(stamp_of(4, 0.1, 11), ones(11)));
    ASSERT_TRUE(turns.collecting());
    // Fill up to 10 short of the turn's samples, then a block that starts in turn 4 and ends in 5.
    const std::size_t have = turns.buffered();
    EXPECT_FALSE(turns.add(stamp_of(4, 0.2, 42'740 - have), ones(42'740 - have)));
    const auto turn = turns.add(stamp_of(4, 119.99, 500), ones(500));
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->size(), 42'750u);
    EXPECT_EQ(turns.turn(), 4u);
    // Its samples past the turn's 42,750 are dropped, and so is the rest of the turn.
    EXPECT_FALSE(turns.add(stamp_of(4, 119.999, 11), ones(11)));
    EXPECT_EQ(turns.buffered(), 0u);
    // The next turn starts afresh; a time before 1970 is turn 0.
    EXPECT_FALSE(turns.add(stamp_of(5, 0.0, 11), ones(11)));
    EXPECT_EQ(turns.buffered(), 11u);
    EXPECT_FALSE(turns.add(0.01, ones(11)));
    EXPECT_EQ(turns.turn(), 0u);
}

// ---- The listener on the simulated sticks ----

class WsprListenerTest : public HfListenerTest<WsprEvent> {
protected:
    WsprListenerTest() : HfListenerTest(Job::Wspr, wspr_listener) {}
    void start(std::uint32_t dial = 14'095'600) { HfListenerTest::start(dial); }
};

TEST_F(WsprListenerTest, NoRadioOnTheSecondFailedOpenOnlyAndAStopEndsTheWaitAtOnce) {
    start();
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(run(1900ms, {}, 100ms));
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(run(100ms));
    ASSERT_EQ(count(NoRadio), 1);
    ASSERT_TRUE(run(6s, {}, 100ms));
    EXPECT_EQ(log.size(), 1u);
    stop.send(StopRequest{});
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
    thread.join();
}

TEST_F(WsprListenerTest, AMovedChoiceReopensOnTheOtherStick) {
    plug_with(nullptr, "Alpha", "1");
    plug_with(nullptr, "Bravo", "2");
    choose(Job::Wspr, "only " + key_at(0));
    start();
    ASSERT_EQ(sticks->open_key_of_job(Job::Wspr), key_at(0));
    ASSERT_EQ(count(Started), 1);
    EXPECT_EQ(std::get<listener::Started>(log.front().event).value, 14'095'600u);
    ASSERT_TRUE(run(500ms));
    choose(Job::Wspr, "only " + key_at(1));
    ASSERT_TRUE(run(3s, [&] { return count(Started) == 2; }));
    EXPECT_EQ(sticks->open_key_of_job(Job::Wspr), key_at(1));
    EXPECT_EQ(count(NoRadio), 0);
}

TEST_F(WsprListenerTest, ABeaconTurnJoinedOnTheEvenMinuteIsDecodedOnceAfter114Seconds) {
    auto scene = std::make_shared<testkit::Scene>();
    auto hf = std::make_shared<testkit::HfEmitter>(14'095'600.0, 120.0);
    hf->send(testkit::wspr_hf_transmission(*testkit::wspr_pack_message("K1ABC FN42 37"), 1'520.0, 0.0, 0.01f));
    scene->add(hf);
    plug_with(scene);
    wall_at_period_second(120.0, 0.1);
    const double joined = unix_seconds(clock->wall_now());
    start();
    ASSERT_EQ(count(Started), 1);
    ASSERT_TRUE(run(
        115s, [&] { return count(Results) == 1; }, 50ms));
    EXPECT_GE(log.back().wall, joined - 0.1 + 114.0);
    EXPECT_LE(log.back().wall, joined - 0.1 + 114.3);
    const auto& spots = std::get<listener::Results<WsprSpot>>(log.back().event).items;
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].call, "K1ABC");
    EXPECT_EQ(spots[0].grid, "FN42");
    EXPECT_EQ(spots[0].power, 37);
    // The tone as heard: the stick's IF steps of about 6.9 Hz move it a little.
    EXPECT_NEAR(spots[0].tone, 1'520.0, 7.0);
    // Nothing more in the rest of that turn.
    ASSERT_TRUE(run(5s, {}, 50ms));
    EXPECT_EQ(count(Results), 1);
}

// The shared loop: a stop seen by the block handler's test ends the listener there and then, and
// each opened stick gets a handler of its own.
TEST_F(WsprListenerTest, AStopSeenDuringABlocksWorkEndsTheListenerAtOnce) {
    plug_with(nullptr);
    std::atomic<int> handlers{0}, blocks{0};
    std::atomic<bool> working{false};
    auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
    auto [event_sender, event_receiver] = make_channel<WsprEvent>();
    WsprEventLink link{std::move(event_sender), WakeSender(std::make_shared<CountingNotice>())};
    std::thread worker([&, s = std::move(stop_receiver)]() mutable {
        hf_listener<WsprSpot>(Job::Wspr, 14'095'600, s, link, [&] {
            ++handlers;
            return HfBlockHandler([&](double, std::span<const std::uint8_t>, const HfStopTest& stopped) {
                if (++blocks < 3) return true;
                // The third block's work runs until the stop comes, as a long decode asks.
                working = true;
                while (!stopped()) std::this_thread::sleep_for(1ms);
                return false;
            });
        });
    });
    clock->set_auto_advance(true);
    ASSERT_TRUE(eventually([&] { return working.load(); }, 5'000ms));
    stop_sender.send(StopRequest{});
    worker.join();
    clock->set_auto_advance(false);
    EXPECT_EQ(handlers.load(), 1);
    EXPECT_EQ(blocks.load(), 3);
    EXPECT_EQ(sticks->open_key_of_job(Job::Wspr), std::nullopt);
}

}  // namespace
}  // namespace bw
