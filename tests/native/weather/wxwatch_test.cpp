/*
 * Runs the weather watch's thread against simulated sticks and air on a fake clock, and checks the
 * events it sends. start() makes the command and event channels and the thread; run() moves the
 * clock a step at a time once the watch's threads are waiting on it, and gathers the events into
 * log for the test to compare. The clock stands still unless a test moves it, so a watch is ended
 * with stop(), which keeps the clock going until the thread is done. The gain choice, the channel
 * pick and the command handling are tested by direct calls, without a thread.
 */
#include "src/weather/wxwatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "testkit/same_signals.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
namespace ev = wxwatch_event;
namespace cmd = wxwatch_command;

// 32,768 pairs at 1,152,000 a second.
constexpr Duration block_time = std::chrono::microseconds(28'445);
// This is both what the simulated station sends and what the decoded header is compared with, so
// same_header_text must give it back letter for letter.
constexpr const char* tornado = "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-";
constexpr const char* flood = "ZCZC-WXR-FFW-048453+0100-1051710-KEWX/NWS-";

// Weather radio air: a carrier on each given channel, noise everywhere.
std::shared_ptr<testkit::Scene> weather_air(std::vector<double> carriers) {
    // With no carriers the scene is noise alone, in which a search finds no channel. The scene is
    // shared, so a test can keep its pointer and add a station while the stick is plugged in.
    auto scene = std::make_shared<testkit::Scene>();
    for (double hz : carriers) scene->add(std::make_shared<testkit::Carrier>(hz, 0.3f));
    scene->set_noise(0.01f);
    return scene;
}

class WxWatchTest : public StickTest {
protected:
    // The watch's thread uses this object and what the base class set up, so it must have ended
    // before the base is torn down. A failed ASSERT leaves a test early, and its watch is then
    // ended here.
    void TearDown() override {
        stop();
        StickTest::TearDown();
    }

    std::shared_ptr<testkit::SimStick> plug_paced(std::string product, std::string serial,
                                                  std::shared_ptr<testkit::Scene> scene) {
        auto config = stick_config("Maker", std::move(product), std::move(serial));
        // settled() counts the stick's reader among the threads waiting on the clock, so the stick
        // has to deliver at the clock's pace.
        config.paced = true;
        config.scene = std::move(scene);
        return usb->plug(config);
    }

    // The channels are made anew, so a test can run several watches one after another. The thread
    // before must have been joined, since assigning over a joinable std::thread ends the program.
    // log and ended are not reset here; the caller does that.
    void start(std::optional<std::uint32_t> fixed, std::optional<std::uint32_t> found, WxWatchProbe probe = {}) {
        auto [command_sender, command_receiver] = make_channel<WxWatchCommand>();
        auto [event_sender, event_receiver] = make_channel<WxWatchEvent>();
        commands = std::move(command_sender);
        events_ = std::move(event_receiver);
        // Both optionals go over as a flag and a value, with 0 as the filler for an empty one. The
        // lambda is mutable because it moves its captures on into the watch.
        thread_ = std::thread(
            [this, c = std::move(command_receiver),
             state = wxwatch_start_state(fixed.has_value(), fixed.value_or(0), found.has_value(), found.value_or(0)),
             link = WxWatchEventLink{std::move(event_sender), WakeSender(notice)}, p = std::move(probe)]() mutable {
                wxwatch_thread(std::move(c), state, std::move(link), std::move(p));
                // Set once the watch has returned, so stop() knows that no more clock time is
                // needed and that the join will not block.
                ended = true;
            });
    }
    void stop() {
        // Makes a second call harmless: tests call stop() themselves, and TearDown calls it again.
        if (!thread_.joinable()) return;
        commands.send(cmd::Stop{});
        // A join straight after the command could block for good, because the threads' waits end
        // by the clock and nothing else moves it by then. The clock is moved when something waits
        // on it, and the short real sleep lets the threads run.
        while (!ended) {
            if (clock->waiting() > 0) clock->advance(block_time);
            std::this_thread::sleep_for(1ms);
        }
        thread_.join();
    }

    bool watch_holds_stick() { return sticks->open_key_of_job(Job::WeatherWatch).has_value(); }
    // Every thread of the watch waits on the clock and has seen its time: the watch alone, or it
    // and its reader while it holds a stick, plus `others` of the test's own.
    bool settled(int others = 0) {
        // Both figures must match. A thread can be counted as waiting before it has looked at the
        // time since the last step, and moving on then would rush the clock past it.
        const auto all_seen = [&](int threads) {
            return clock->waiting() == threads && clock->waiting_at_current_time() == threads;
        };
        // A watch without a stick is one thread, and with a stick its reader makes two. This first
        // try is kept short because a watch that is letting its stick go doesn't reach the count
        // of two.
        if (eventually([&] { return all_seen((watch_holds_stick() ? 2 : 1) + others); }, 200ms)) return true;
        // A watch letting its stick go waits for the read under way: its reader alone waits on the clock.
        return eventually([&] { return watch_holds_stick() && all_seen(1 + others); });
    }
    // Moves the clock on by `step` at a time once the watch has settled, collecting its events,
    // until `until` holds or `limit` has passed; gives whether `until` held.
    bool run(Duration limit, const std::function<bool()>& until = {}, Duration step = block_time, int others = 0) {
        const SteadyTime end = clock->steady_now() + limit;
        for (;;) {
            // An ASSERT can't be used in a function that returns a value, so an unsettled watch is
            // recorded as a failure and the loop goes on.
            EXPECT_TRUE(settled(others)) << clock->waiting() << " waiting";
            drain();
            // Looked at after the events are drained and before the limit, so a condition met just
            // as the time runs out still counts.
            if (until && until()) return true;
            // Without a condition, reaching the limit is the success: run(500ms) merely lets time
            // pass. With one, it means the condition did not come true in time.
            if (clock->steady_now() >= end) return !until;
            clock->advance(step);
        }
    }
    // Runs on the test's own thread, which is also the one that reads log, so log needs no lock.
    void drain() {
        for (auto e = events_.try_receive(); e; e = events_.try_receive()) log.push_back(std::move(*e.value));
    }
    template <class T>
    int count() const {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [](const WxWatchEvent& e) { return std::holds_alternative<T>(e); }));
    }
    // Copies the events of one kind in the order they came, so a test can check their contents
    // whatever came between them.
    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& e : log)
            if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
        return out;
    }
    std::vector<std::string> same_headers() const {
        std::vector<std::string> out;
        // A header is turned back into its text and an end of message into NNNN. Other payloads,
        // such as tones, are left out, so the list compares directly with what the stations sent.
        for (const auto& s : all<ev::Same>()) {
            if (const auto* h = std::get_if<SameEvent::Header>(&s.event.payload))
                out.push_back(same_header_text(h->header));
            else if (std::holds_alternative<SameEvent::EndOfMessage>(s.event.payload))
                out.push_back("NNNN");
        }
        return out;
    }
    bool tuned_to(std::uint32_t channel, const testkit::SimStick& stick) const {
        // The watch tunes its stick 250 kHz below the channel, so 162'400'000 means a stick within
        // 2 kHz of 162'150'000.
        return std::abs(stick.tuned_hz() - (channel - 250'000.0)) < 2'000.0;
    }

    std::shared_ptr<CountingNotice> notice = std::make_shared<CountingNotice>();
    Sender<WxWatchCommand> commands;
    std::vector<WxWatchEvent> log;
    // Written by the watch's thread and read by the test's, hence atomic.
    std::atomic<bool> ended{false};

private:
    Receiver<WxWatchEvent> events_;
    std::thread thread_;
};

// The wanted gain is 400 tenths of a decibel. 386 is 14 away and 402 is 2 away, so 402 is chosen;
// 390 and 410 are both 10 away and the first stays. An empty list gives the wanted figure itself.
TEST(WxWatch, TheGainNearestFortyDecibels) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> gains;
        std::int32_t chosen;
    };
    const Case cases[] = {
        {"386 and 402", {386, 402}, 402},
        {"none listed", {}, 400},
        {"the first of two as near", {390, 410}, 390},
        {"all far above", {480, 496}, 480},
    };
    for (const auto& c : cases) EXPECT_EQ(nearest_gain(c.gains, *wxwatch_setup().gain_tenths), c.chosen) << c.name;
}

TEST(WxWatch, PickingTheChannelAndWhetherToAnnounceIt) {
    auto figures = [](std::vector<float> f) {
        std::vector<ChannelFigure> out;
        // Figures are paired with channels by position: index 0 is 162.400, index 4 is 162.500 and
        // index 6 is 162.550. The list must not be longer than the channel table.
        for (std::size_t i = 0; i < f.size(); ++i) out.push_back({weather_watch_channels[i], f[i]});
        return out;
    };
    struct Case {
        const char* name;
        std::vector<float> results;
        // 1 means a search that was asked for, 0 a quiet one that is due, and 2 that none is due.
        std::uint8_t search_state;
        // Owed since an asked-for search found nothing. The next find is then announced even if
        // its own search was quiet.
        bool announce_pending;
        WxWatchEvent event;
        bool pending_after;
    };
    // A figure of 6.0 is enough and 5.9 is not. With 7.0 at index 1 and at index 4 the tie goes to
    // the later one, 162.500. An asked-for miss leaves an announcement owed, a quiet miss leaves
    // the flag as it was, and a find clears it.
    const Case cases[] = {
        {"5.9 everywhere, asked for", {5.9f, 5.9f, 5.9f, 5.9f, 5.9f, 5.9f, 5.9f}, 1, false, ev::NoChannel{true}, true},
        {"5.9 everywhere, quiet", {5.9f, 5.9f, 5.9f, 5.9f, 5.9f, 5.9f, 5.9f}, 0, false, ev::NoChannel{false}, false},
        {"nothing, quiet, an announcement still owed", {0, 0, 0, 0, 0, 0, 0}, 0, true, ev::NoChannel{false}, true},
        {"two 7.0: the higher channel",
         {1, 7.0f, 2, 3, 7.0f, 1, 0},
         1,
         false,
         ev::ChannelFound{162'500'000, true},
         false},
        {"exactly 6.0 counts", {6.0f, 0, 0, 0, 0, 0, 0}, 0, false, ev::ChannelFound{162'400'000, false}, false},
        {"quiet find after an asked-for miss is announced",
         {0, 0, 0, 0, 0, 0, 9},
         0,
         true,
         ev::ChannelFound{162'550'000, true},
         false},
    };
    // The next search time is taken from the steady clock, so the fake has to be in place before
    // the first pick.
    testkit::ScopedFakeClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WxWatchState state;
        state.search_state = c.search_state;
        state.announce_pending = c.announce_pending;
        const auto results = figures(c.results);
        EXPECT_EQ(pick_weather_channel(state, results), c.event);
        EXPECT_EQ(state.search_state, 2);
        EXPECT_EQ(state.announce_pending, c.pending_after);
        if (std::holds_alternative<ev::NoChannel>(c.event)) {
            EXPECT_EQ(state.next_search, clock->steady_now() + 600s);
            EXPECT_EQ(state.found, std::nullopt);
            // The wait holds until the 600 s are over; then a quiet search is due.
            EXPECT_TRUE(wxwatch_search_wait(state));
            clock->advance(600s);
            // The wait is over at exactly 600 s. The call does more than answer: it also sets
            // search_state from 2 to 0, which makes the quiet search due.
            EXPECT_FALSE(wxwatch_search_wait(state));
            EXPECT_EQ(state.search_state, 0);
        } else {
            EXPECT_EQ(state.found, std::get<ev::ChannelFound>(c.event).frequency);
            EXPECT_FALSE(wxwatch_search_wait(state));
        }
    }
}

TEST(WxWatch, CommandsAreAppliedInOrder) {
    auto [sender, receiver] = make_channel<WxWatchCommand>();
    // A known channel, fixed or found, means that no search is due. With neither, the watch starts
    // with an asked-for search, state 1.
    WxWatchState state = wxwatch_start_state(true, 162'400'000, true, 162'475'000);
    EXPECT_EQ(state.search_state, 2);
    EXPECT_EQ(wxwatch_start_state(false, 0, false, 0).search_state, 1);
    // Asking for the strongest channel drops the fixed one as well as the found one; otherwise the
    // watch would go straight back to a channel it knows.
    sender.send(cmd::FindStrongest{});
    EXPECT_FALSE(take_wxwatch_commands(receiver, state));
    EXPECT_EQ(state.fixed, std::nullopt);
    EXPECT_EQ(state.found, std::nullopt);
    EXPECT_EQ(state.search_state, 1);
    state.found = 162'475'000;
    sender.send(cmd::FixedChannel{162'525'000});
    EXPECT_FALSE(take_wxwatch_commands(receiver, state));
    EXPECT_EQ(state.fixed, 162'525'000u);
    EXPECT_EQ(state.found, 162'475'000u);  // kept
    // The fixed channel also cancels the search that was still due, from 1 back to 2.
    EXPECT_EQ(state.search_state, 2);
    // A stop ends at once, whatever follows it.
    sender.send(cmd::Stop{});
    sender.send(cmd::FindStrongest{});
    EXPECT_TRUE(take_wxwatch_commands(receiver, state));
    // Still 2: had the FindStrongest behind the stop been applied, this would be 1.
    EXPECT_EQ(state.search_state, 2);
    // A dropped sender counts as a stop, so a watch doesn't outlive the owner of its commands.
    sender.reset();
    EXPECT_TRUE(take_wxwatch_commands(receiver, state));
}

TEST_F(WxWatchTest, AFixedOrFoundChannelIsListenedToWithoutASearch) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> fixed, found;
        std::uint32_t heard;
    };
    const Case cases[] = {
        {"fixed", 162'400'000, std::nullopt, 162'400'000},
        {"found", std::nullopt, 162'525'000, 162'525'000},
        {"the fixed one before the found one", 162'450'000, 162'525'000, 162'450'000},
    };
    // One stick serves the three rounds, so each watch must have closed it and given it back by
    // the time stop() returns.
    auto stick = plug_paced("Alpha", "1", weather_air({}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Must be false again before start(). Left true, stop() would skip its loop and join a
        // thread that still waits on a standing clock.
        ended = false;
        start(c.fixed, c.found);
        ASSERT_TRUE(run(1s, [&] { return !log.empty(); }));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], WxWatchEvent(ev::ListeningOn{"Maker Alpha", c.heard}));
        // Half a second more shows that no further event follows, and gives the tuning time to
        // reach the stick.
        ASSERT_TRUE(run(500ms));
        EXPECT_EQ(log.size(), 1u);
        EXPECT_TRUE(tuned_to(c.heard, *stick)) << stick->tuned_hz();
        EXPECT_NEAR(stick->sample_rate(), 1'152'000.0, 1.0);
        EXPECT_FALSE(stick->bias_tee_on());
        stop();
        EXPECT_FALSE(stick->is_open());
        EXPECT_FALSE(watch_holds_stick());
    }
}

TEST_F(WxWatchTest, ASearchFindsTheOneChannelWithACarrierAndListensThere) {
    auto stick = plug_paced("Alpha", "1", weather_air({162'475'000.0}));
    // With neither channel given the watch begins with an asked-for search, which is why the find
    // is marked to be announced.
    start(std::nullopt, std::nullopt);
    ASSERT_TRUE(run(12s, [&] { return count<ev::ListeningOn>() == 1; }));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], WxWatchEvent(ev::Searching{}));
    EXPECT_EQ(log[1], WxWatchEvent(ev::ChannelFound{162'475'000, true}));
    EXPECT_EQ(log[2], WxWatchEvent(ev::ListeningOn{"Maker Alpha", 162'475'000}));
    // About a second a channel.
    EXPECT_GT(clock->steady_now() - SteadyTime(1h), 6300ms);
    // The fake's steady time starts at one hour, so the difference is the time since the test
    // began. Seven channels at about a second each come to some 7 s, between the bounds of 6.3 s
    // and 8 s.
    EXPECT_LT(clock->steady_now() - SteadyTime(1h), 8s);
    ASSERT_TRUE(run(200ms));
    EXPECT_TRUE(tuned_to(162'475'000, *stick)) << stick->tuned_hz();
    // One wake for each event and no more, so the receiving side is neither left asleep nor woken
    // for nothing.
    EXPECT_EQ(notice->count(), log.size());
}

TEST_F(WxWatchTest, ASearchThatFindsNothingGivesTheStickBackForTenMinutes) {
    auto air = weather_air({});
    plug_paced("Alpha", "1", air);
    start(std::nullopt, std::nullopt);
    ASSERT_TRUE(run(12s, [&] { return count<ev::NoChannel>() == 1; }));
    EXPECT_EQ(log, (std::vector<WxWatchEvent>{ev::Searching{}, ev::NoChannel{true}}));
    const SteadyTime missed = clock->steady_now();
    // Gives the watch time to close its stick after the event has gone out.
    ASSERT_TRUE(run(100ms));
    EXPECT_FALSE(watch_holds_stick());
    // Nothing is held, tried or said until the 600 s are over.
    ASSERT_TRUE(run(
        601s, [&] { return watch_holds_stick(); }, 2s));
    // The run above looks once in 2 s, so it may see the stick taken up to a step after the 600 s
    // are over. The upper bound of 603 s leaves room for that.
    EXPECT_GE(clock->steady_now() - missed, 600s);
    EXPECT_LE(clock->steady_now() - missed, 603s);
    // The watch holds the stick again, yet nothing was sent: a quiet search doesn't announce its
    // start.
    EXPECT_EQ(log.size(), 2u);
    // A station came on meanwhile: the quiet search finds it, announced since the last was asked for.
    air->add(std::make_shared<testkit::Carrier>(162'425'000.0, 0.3f));
    ASSERT_TRUE(run(12s, [&] { return count<ev::ListeningOn>() == 1; }));
    EXPECT_EQ(count<ev::Searching>(), 1);
    EXPECT_EQ(log[2], WxWatchEvent(ev::ChannelFound{162'425'000, true}));
}

TEST_F(WxWatchTest, CommandsWhileListeningRetuneOrSearchAgain) {
    auto stick = plug_paced("Alpha", "1", weather_air({162'550'000.0}));
    start(162'400'000, std::nullopt);
    ASSERT_TRUE(run(1s, [&] { return count<ev::ListeningOn>() == 1; }));
    ASSERT_TRUE(run(300ms));
    commands.send(cmd::FixedChannel{162'500'000});
    ASSERT_TRUE(run(1s, [&] { return count<ev::ListeningOn>() == 2; }));
    EXPECT_EQ(log.back(), WxWatchEvent(ev::ListeningOn{"Maker Alpha", 162'500'000}));
    // The event is the watch's word for it; the stick itself is looked at 200 ms later, by when
    // the new tuning must have reached it.
    ASSERT_TRUE(run(200ms));
    EXPECT_TRUE(tuned_to(162'500'000, *stick)) << stick->tuned_hz();
    // The carrier is on 162.550 while the watch sits on 162.500, so ending up there shows that the
    // fixed channel was dropped.
    commands.send(cmd::FindStrongest{});
    ASSERT_TRUE(run(12s, [&] { return count<ev::ListeningOn>() == 3; }));
    EXPECT_EQ(std::vector<WxWatchEvent>(log.end() - 3, log.end()),
              (std::vector<WxWatchEvent>{ev::Searching{}, ev::ChannelFound{162'550'000, true},
                                         ev::ListeningOn{"Maker Alpha", 162'550'000}}));
}

TEST_F(WxWatchTest, AStopEndsTheWatchWithin200Milliseconds) {
    struct Case {
        const char* name;
        bool stick;
        std::optional<std::uint32_t> fixed;
        Duration before;
    };
    // At 2 s a search, which takes about 7 s, is still under way, so the stop lands in the middle
    // of it.
    const Case cases[] = {
        {"waiting for a stick", false, std::nullopt, 1s},
        {"searching", true, std::nullopt, 2s},
        {"listening", true, 162'400'000, 1s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_usb();
        log.clear();
        ended = false;
        auto stick = c.stick ? plug_paced("Alpha", "1", weather_air({})) : nullptr;
        start(c.fixed, std::nullopt);
        ASSERT_TRUE(run(c.before));
        EXPECT_EQ(watch_holds_stick(), c.stick);
        commands.send(cmd::Stop{});
        const SteadyTime asked = clock->steady_now();
        // Steps of 10 ms measure the 200 ms more finely than a block's 28 ms would. run() is not
        // used, since it expects settled threads and these are ending.
        while (!ended && clock->steady_now() - asked <= 200ms) {
            if (clock->waiting() > 0) clock->advance(10ms);
            std::this_thread::sleep_for(1ms);
        }
        // Waits for the thread without moving the clock, so the time measured next is still that
        // of the stop.
        EXPECT_TRUE(eventually([&] { return ended.load(); }));
        EXPECT_LE(clock->steady_now() - asked, 200ms);
        EXPECT_FALSE(watch_holds_stick());
        if (stick) {
            EXPECT_FALSE(stick->is_open());
        }
        // The watch has ended by now, so this goes straight on to the join.
        stop();
    }
}

TEST_F(WxWatchTest, WithoutAStickToHaveWaitingIsSaidOnce) {
    struct Case {
        const char* name;
        bool one_stick;
    };
    const Case cases[] = {{"the only stick held for the radio", true}, {"no stick", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_usb();
        log.clear();
        ended = false;
        auto stick = c.one_stick ? plug_paced("Alpha", "1", weather_air({})) : nullptr;
        sticks->set_radio_paused_for_job(true);
        start(162'400'000, std::nullopt);
        // No stick is held, so there are no blocks to keep up with and a step can be 500 ms. The
        // 10 s give 20 steps in which a second Waiting would show up.
        ASSERT_TRUE(run(10s, {}, 500ms));
        EXPECT_EQ(log, std::vector<WxWatchEvent>{ev::Waiting{}});
        // Not even tried.
        if (stick) {
            EXPECT_TRUE(stick->transfers().empty());
        }
        EXPECT_FALSE(watch_holds_stick());
        stop();
    }
}

TEST_F(WxWatchTest, AnotherJobsClaimPausesTheWatchUntilAStickOpensAgain) {
    plug_paced("Alpha", "1", weather_air({}));
    start(162'400'000, std::nullopt);
    ASSERT_TRUE(run(1s, [&] { return count<ev::ListeningOn>() == 1; }));
    // The planes job asks for the only stick, held by the watch, and waits for it to be let go.
    std::optional<OpenedStick> planes;
    std::atomic<bool> planes_done{false};
    // open_stick comes back once the watch has let the stick go, and for that the clock has to
    // move. It therefore gets a thread of its own while the test's thread moves the clock.
    std::thread opener([&] {
        planes = sticks->open_stick(Job::Planes, StickChoice::any(), std::nullopt);
        // Set after planes is filled. The test reads planes once the thread is joined, so the two
        // don't touch it at the same time.
        planes_done = true;
    });
    while (!planes_done) {
        // The opener counts as one more waiting thread. An unsettled moment is no failure here,
        // since the opener may finish or the watch drop its reader between two looks; the loop
        // just tries again.
        if (settled(1)) clock->advance(block_time);
    }
    opener.join();
    ASSERT_TRUE(planes);
    ASSERT_TRUE(run(
        3s, [&] { return count<ev::Paused>() == 1; }, 500ms));
    EXPECT_EQ(log.back(), WxWatchEvent(ev::Paused{Job::Planes, "Maker Alpha"}));
    // Then once the Waiting of a stretch without a stick, which leaves the pause in place.
    ASSERT_TRUE(run(4s, {}, 500ms));
    EXPECT_EQ(count<ev::Paused>(), 1);
    EXPECT_EQ(count<ev::Waiting>(), 1);
    EXPECT_EQ(log.back(), WxWatchEvent(ev::Waiting{}));
    // The planes window closes: the watch comes back on its channel.
    sticks->give_back_stick(std::move(*planes));
    ASSERT_TRUE(run(
        3s, [&] { return count<ev::ListeningOn>() == 2; }, 500ms));
    const auto resumed = all<ev::Resumed>();
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].frequency, 162'400'000u);
    // Resumed comes directly before the ListeningOn that ended the run.
    EXPECT_TRUE(std::holds_alternative<ev::Resumed>(log[log.size() - 2]));
}

TEST_F(WxWatchTest, AnUnpluggedStickIsToldOnceAndItsReturnSaid) {
    auto alpha = plug_paced("Alpha", "1", weather_air({}));
    // Ties the watch to this one stick by its key, so unplugging it is a loss and not a reason to
    // move to another.
    choose(Job::WeatherWatch, "only " + key_at(0));
    start(162'400'000, std::nullopt);
    ASSERT_TRUE(run(1s, [&] { return count<ev::ListeningOn>() == 1; }));
    usb->unplug(*alpha);
    // Ten seconds without the stick leave room for many looks for it; telling the loss again at
    // one of them would show in the count.
    ASSERT_TRUE(run(10s, {}, 500ms));
    const auto unplugged = all<ev::Unplugged>();
    ASSERT_EQ(unplugged.size(), 1u);
    EXPECT_EQ(unplugged[0].stick_name, "Maker Alpha");
    EXPECT_FALSE(unplugged[0].text.empty());
    EXPECT_FALSE(watch_holds_stick());
    usb->plug_back(*alpha);
    ASSERT_TRUE(run(
        3s, [&] { return count<ev::ListeningOn>() == 2; }, 500ms));
    const auto said = all<ev::Say>();
    ASSERT_EQ(said.size(), 1u);
    // Checks that the stick is named and leaves the rest of the wording free.
    EXPECT_NE(said[0].text.find("Maker Alpha"), std::string::npos) << said[0].text;
    EXPECT_EQ(count<ev::Unplugged>(), 1);
}

TEST_F(WxWatchTest, SameBurstsOnTheChannelComeThroughInOrder) {
    auto air = weather_air({});
    air->add(testkit::same_station(162'475'000.0, tornado, 0.5, 0.0));
    air->add(testkit::same_station(162'475'000.0, flood, 12.0, 0.0));
    plug_paced("Alpha", "1", air);
    start(162'475'000, std::nullopt);
    // SAME sends a header and its end mark three times over, so four entries mean that the repeats
    // of each were merged into one. The limit of 26 s leaves time for the flood message, which
    // starts at 12 s.
    ASSERT_TRUE(run(
        26s, [&] { return same_headers().size() == 4; }, 100ms));
    EXPECT_EQ(same_headers(), (std::vector<std::string>{tornado, "NNNN", flood, "NNNN"}));
}

TEST_F(WxWatchTest, AWatchFallingBehindKeepsItsBacklogBoundedAndHearsTheWholeBursts) {
    // For the first 3 s of listening the watch takes twice a block's time over each block.
    std::atomic<std::size_t> most_waiting{0};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<bool> slow{true};
    WxWatchProbe probe{[&](std::size_t waiting, std::uint64_t dropped_so_far) {
        // The probe runs on the watch's thread while the test reads the figures, hence the
        // atomics. Nothing else writes the maximum, so reading it and then storing it loses
        // nothing.
        most_waiting = std::max<std::size_t>(most_waiting, waiting);
        dropped = dropped_so_far;
        // Sleeping on the fake clock keeps the watch counted as a waiting thread, so settled()
        // still works. At 56.9 ms a block, two blocks arrive for each one handled: of about 105 in
        // 3 s some 52 are handled, which leaves far more over than the 16 that may wait.
        if (slow) clock->sleep_for(2 * block_time);
    }};
    auto air = weather_air({});
    // The message starts at 4 s, a second after the slow stretch ends, so the dropped blocks lie
    // before it and the backlog has time to clear.
    air->add(testkit::same_station(162'475'000.0, tornado, 4.0, 0.0));
    plug_paced("Alpha", "1", air);
    start(162'475'000, std::nullopt, std::move(probe));
    ASSERT_TRUE(run(3s));
    slow = false;
    // The drops show that the limit was really reached; without them the bound of 16 would prove
    // little.
    EXPECT_GT(dropped.load(), 0u);
    EXPECT_LE(most_waiting.load(), 16u);
    ASSERT_TRUE(run(15s, [&] { return same_headers().size() == 2; }));
    EXPECT_EQ(same_headers(), (std::vector<std::string>{tornado, "NNNN"}));
}

}  // namespace
}  // namespace bw
