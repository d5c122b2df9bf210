/*
 * Runs whole listeners against sticks that are plugged, pulled and plugged back, and checks which
 * stick each ends up on and what it says. The listener tests let run() move the clock and collect
 * events into one log. Later tests work directly on the parts a listener relies on: ChoiceWatch
 * decides when a changed choice means a move, JobStick remembers a failing or lost stick between
 * opens, and the sentence functions use that memory to tell each change once.
 */
#include <gtest/gtest.h>

#include "tests/native/sticks/sticks/stick_fixture.h"
#include "tests/native/sticks/sticks/test_listener.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// Listeners run on threads of their own, while the clock moves only when the test says so. The
// helpers here keep the two in step, so that a time limit in a test means clock time and not how
// fast the machine is.
class ListenerTest : public StickTest {
protected:
    // Moves the clock on in 100 ms steps, each once the listeners have done what was due, and
    // collects their events, until `until` holds or `limit` has passed. Gives whether `until` held.
    bool run(Duration limit, const std::function<bool()>& until = {}) {
        // Fixed once at the start, so the limit covers the whole run and not each step.
        const SteadyTime end = clock->steady_now() + limit;
        for (;;) {
            // Its result is ignored: a listener that doesn't settle within 3000 ms of polling
            // doesn't hang the run, and the missing effect shows up in the test's own checks.
            eventually(
                [&] {
                    const SteadyTime now = clock->steady_now();
                    return std::all_of(listeners.begin(), listeners.end(),
                                       [&](TestListener* l) { return l->settled(now, clock->waiting()); });
                },
                3000ms);
            // Comes before `until` is asked, because many conditions look at the log.
            drain();
            // Asked before the time check, so a condition that comes true exactly at the limit
            // still counts.
            if (until && until()) return true;
            // Without a condition, reaching the limit is the success; with one, it means the
            // condition never held. run(0s) therefore settles and drains once without moving the
            // clock, and run(2100ms) advances at most 21 times.
            if (clock->steady_now() >= end) return !until;
            clock->advance(100ms);
        }
    }
    // Empties one listener's queue after the other. Events of one listener keep their order, but
    // between two listeners the log doesn't tell which came first within a step.
    void drain() {
        for (auto* l : listeners)
            for (auto e = l->events.try_receive(); e; e = l->events.try_receive()) log.push_back(std::move(*e.value));
    }
    // The listener lives behind a unique_ptr, so the reference handed out stays valid when more
    // are started and the vectors grow.
    TestListener& start(Job job) {
        owned.push_back(std::make_unique<TestListener>(job));
        listeners.push_back(owned.back().get());
        return *owned.back();
    }
    template <class T>
    int count() const {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [](const TestEvent& e) { return std::holds_alternative<T>(e); }));
    }
    // Both event kinds carry a sentence for the user. An event holds one kind at a time, so it
    // adds at most one entry.
    std::vector<std::string> spoken() const {
        std::vector<std::string> out;
        for (const auto& e : log) {
            if (auto* say = std::get_if<listener::Say>(&e)) out.push_back(say->text);
            if (auto* u = std::get_if<listener::Unplugged>(&e)) out.push_back(u->text);
        }
        return out;
    }
    bool said(const std::string& text) const {
        const auto s = spoken();
        return std::find(s.begin(), s.end(), text) != s.end();
    }
    // `held` must contain a stick. Its number is read before reset, and the claim goes last, after
    // the stick itself has been dropped.
    void release(std::optional<OpenedStick>& held) {
        const std::uint32_t n = held->open_number;
        held.reset();
        sticks->release_stick(n);
    }
    void TearDown() override {
        owned.clear();  // the listeners stop before the sticks go
        StickTest::TearDown();
    }

    std::vector<std::unique_ptr<TestListener>> owned;
    std::vector<TestListener*> listeners;
    // Grows through the whole test, so counts and spoken() cover everything since its start.
    std::vector<TestEvent> log;
};

// With Any, losing a stick means carrying on with another one while still watching for the first.
// The listener starts on Bravo, moves to Alpha and returns.
TEST_F(ListenerTest, AnyChoiceMovesOffAnUnpluggedStickAndComesBack) {
    plug("Maker", "Alpha", "1");
    auto bravo = plug("Maker", "Bravo", "2");
    auto& aprs = start(Job::Aprs);
    ASSERT_TRUE(run(1s, [&] { return aprs.blocks() > 0; }));
    EXPECT_EQ(count<listener::Started>(), 1);
    EXPECT_TRUE(spoken().empty());
    EXPECT_EQ(sticks->open_key_of_job(Job::Aprs), "Maker|Bravo|2");  // the radio's stick comes last

    usb->unplug(*bravo);
    // Leaves time for the read to fail and for the watch that decides whether the stick is really
    // gone.
    ASSERT_TRUE(run(3s, [&] { return !spoken().empty(); }));
    EXPECT_EQ(spoken(), std::vector<std::string>{"Maker Bravo unplugged. APRS moved to Maker Alpha."});
    EXPECT_EQ(sticks->open_key_of_job(Job::Aprs), "Maker|Alpha|1");

    // Watched every 2 s while it is away; nothing more is said.
    ASSERT_TRUE(run(5s));
    EXPECT_EQ(spoken().size(), 1u);
    usb->plug_back(*bravo);
    // The 2 s between two looks and one more step of 100 ms: enough for the next look, wherever
    // the return falls between them.
    ASSERT_TRUE(run(2100ms, [&] { return spoken().size() == 2; }));
    EXPECT_EQ(spoken().back(), "Maker Bravo plugged back in. APRS is back on it.");
    EXPECT_EQ(sticks->open_key_of_job(Job::Aprs), "Maker|Bravo|2");
    // One start for each open that worked: Bravo, Alpha, then Bravo again.
    EXPECT_EQ(count<listener::Started>(), 3);
    // An open on the other stick worked in between, so the user is never told that there is no
    // radio.
    EXPECT_EQ(count<listener::NoRadio>(), 0);
}

// With Only there is no other stick to go to, so the job waits. Its opens go on failing quietly
// after the one sentence, until the stick is back.
TEST_F(ListenerTest, OnlyChoiceSaysStoppedOnceAndComesBack) {
    auto alpha = plug("Maker", "Alpha", "1");
    choose(Job::Ft8, "only " + key_at(0));
    auto& ft8 = start(Job::Ft8);
    ASSERT_TRUE(run(1s, [&] { return ft8.blocks() > 0; }));
    usb->unplug(*alpha);
    ASSERT_TRUE(run(10s));  // five retries
    EXPECT_EQ(spoken(), std::vector<std::string>{"Maker Alpha unplugged. FT8 stopped until it's back."});
    EXPECT_EQ(count<listener::Unplugged>(), 1);
    // Also shows that the retries added nothing after the Unplugged event, since std::get would
    // throw on another kind.
    EXPECT_EQ(std::get<listener::Unplugged>(log.back()).stick_name, "Maker Alpha");
    // The failed opens are already explained by the unplugged stick, so no NoRadio is added to
    // them.
    EXPECT_EQ(count<listener::NoRadio>(), 0);
    usb->plug_back(*alpha);
    ASSERT_TRUE(run(2100ms, [&] { return spoken().size() == 2; }));
    EXPECT_EQ(spoken().back(), "Maker Alpha plugged back in. FT8 is back on it.");
    EXPECT_EQ(count<listener::Started>(), 2);
}

// A single failed open may pass by itself, so the listener reports the second in a row and then
// keeps quiet.
TEST_F(ListenerTest, NoRadioComesOnlyWithTheSecondFailedOpen) {
    auto& wspr = start(Job::Wspr);
    // Time stands still here, so just the first open is made.
    ASSERT_TRUE(run(0s));
    EXPECT_TRUE(log.empty());  // one failure says nothing
    // The retry comes 2 s after the first failure and is the second one in a row.
    ASSERT_TRUE(run(2s));
    EXPECT_EQ(count<listener::NoRadio>(), 1);
    ASSERT_TRUE(run(6s));
    // Three more retries fit into these 6 s, and none of them repeats the event.
    EXPECT_EQ(count<listener::NoRadio>(), 1);
    // A stick at last: the listener starts, and a later run of failures counts from 0 again.
    plug("Maker", "Alpha", "1");
    ASSERT_TRUE(run(2100ms, [&] { return wspr.blocks() > 0; }));
    EXPECT_EQ(count<listener::Started>(), 1);
    // No stick was lost before, so this start isn't told as a return.
    EXPECT_TRUE(spoken().empty());
}

// A read error alone doesn't prove that the stick was pulled. As long as it is still listed, the
// listener opens it again and the user hears nothing.
TEST_F(ListenerTest, ReadErrorOnAStickStillListedSaysNothingAndReopensIt) {
    auto alpha = plug("Maker", "Alpha", "1");
    auto& planes = start(Job::Planes);
    ASSERT_TRUE(run(1s, [&] { return planes.blocks() > 0; }));
    alpha->set_stalled(true);
    // The read times out after 1 s; the stick is then watched for 0.8 s and found still there.
    ASSERT_TRUE(run(5s, [&] { return planes.rounds() == 1; }))
        << planes.opens() << " opens, " << planes.blocks() << " blocks, " << clock->waiting() << " waiting";
    // Reads work again before the reopen, so the second open can last.
    alpha->set_stalled(false);
    ASSERT_TRUE(run(2s, [&] { return planes.opens() == 2; }));
    // Gives a late sentence the time to turn up before the log is checked for silence.
    ASSERT_TRUE(run(500ms));
    EXPECT_TRUE(spoken().empty());
    EXPECT_EQ(count<listener::Unplugged>(), 0);
    EXPECT_EQ(sticks->open_key_of_job(Job::Planes), key_at(0));
}

// A preferred stick that is busy doesn't stop the job: it uses another one, says so and keeps
// looking. Once the preferred one is free, it goes back without being asked.
TEST_F(ListenerTest, PreferredStickMovesTheJobBackOnceItIsFree) {
    plug("Maker", "Alpha", "1");
    plug("Maker", "Bravo", "2");
    const std::string bravo = key_at(1);
    // The test holds this stick itself, without a listener, so it decides when the stick becomes
    // free.
    auto acars = sticks->open_stick(Job::Acars, StickChoice::only(bravo), std::nullopt);
    ASSERT_TRUE(acars);
    // A bare key means Prefer; "only " before it would make FT8 wait instead of taking Alpha.
    choose(Job::Ft8, bravo);
    auto& ft8 = start(Job::Ft8);
    ASSERT_TRUE(run(1s, [&] { return ft8.blocks() > 0; }));
    EXPECT_EQ(spoken(), std::vector<std::string>{
                            "Maker Bravo is busy with the ACARS window, so the FT8 window is using Maker Alpha."});
    ASSERT_TRUE(run(3s));  // still busy: no move
    // One open in all: looking whether Bravo is free must not interrupt the listening on Alpha.
    EXPECT_EQ(ft8.opens(), 1);

    release(acars);
    const SteadyTime freed = clock->steady_now();
    ASSERT_TRUE(run(2100ms, [&] { return spoken().size() == 2; }));
    // A look every 2 s, plus a step of the clock, bounds how long the return may take.
    EXPECT_LE(clock->steady_now() - freed, 2100ms);
    EXPECT_EQ(spoken().back(), "Maker Bravo is back, so the FT8 window is on it again.");
    EXPECT_EQ(sticks->open_key_of_job(Job::Ft8), bravo);
}

// A choice made while the job is running takes effect without a restart. The job leaves its stick,
// opens the chosen one and says where it went.
TEST_F(ListenerTest, ChangedChoiceMovesTheJobAndSaysWhere) {
    plug("Maker", "Charlie", "1");
    plug("Maker", "Delta", "2");
    auto& aprs = start(Job::Aprs);
    ASSERT_TRUE(run(1s, [&] { return aprs.blocks() > 0; }));
    // The radio's stick, the first one, comes last for Any, so the job starts on the second and
    // has somewhere to move to.
    ASSERT_EQ(sticks->open_key_of_job(Job::Aprs), key_at(1));
    choose(Job::Aprs, "only " + key_at(0));
    ASSERT_TRUE(run(1s, [&] { return !spoken().empty(); }));
    EXPECT_EQ(spoken(), std::vector<std::string>{"APRS moved to Maker Charlie."});
    EXPECT_EQ(sticks->open_key_of_job(Job::Aprs), key_at(0));
    // Saving the same choice again moves nothing.
    choose(Job::Aprs, "only " + key_at(0));
    ASSERT_TRUE(run(3s));
    // The first open and the one move; saving the same choice again caused no third.
    EXPECT_EQ(aprs.opens(), 2);
}

// Planes find a free stick and leave the weather watch alone, while sensors find none and need the
// one it holds.
TEST_F(ListenerTest, TwoListenersShareTwoSticksAndTheWeatherWatchGivesWay) {
    plug("Maker", "Alpha", "1");
    // Opened before Bravo is plugged in, so it can't get any stick but Alpha.
    auto wx = sticks->open_stick(Job::WeatherWatch, StickChoice::any(), std::nullopt);
    ASSERT_TRUE(wx);
    plug("Maker", "Bravo", "2");
    auto& planes = start(Job::Planes);
    ASSERT_TRUE(run(1s, [&] { return planes.blocks() > 0; }));
    EXPECT_EQ(sticks->open_key_of_job(Job::Planes), key_at(1));
    auto& sensors = start(Job::Sensors);
    // The second listener asks for the weather watch's stick; the watch lets go.
    ASSERT_TRUE(eventually([&] { return sticks->job_using_stick(key_at(0)) == static_cast<std::uint8_t>(Job::Sensors); }));
    release(wx);
    ASSERT_TRUE(run(1s, [&] { return sensors.blocks() > 0; }));
    EXPECT_EQ(sticks->open_key_of_job(Job::Sensors), key_at(0));
    // Waiting for the weather watch isn't a failed open, so nothing is reported.
    EXPECT_EQ(count<listener::NoRadio>(), 0);
}

class ChoiceWatchTest : public StickTest {};

// changed() is asked again and again while the job runs. A busy preferred stick is remembered as
// the target and looked at every 2 s, and the answer turns true at the first look that finds it
// free.
TEST_F(ChoiceWatchTest, BusyPreferredStickMovesAtTheFirstCheckThatFindsItFree) {
    plug("Maker", "Alpha", "1");
    plug("Maker", "Bravo", "2");
    const std::string alpha = key_at(0), bravo = key_at(1);
    auto aprs = sticks->open_stick(Job::Aprs, StickChoice::only(alpha), std::nullopt);
    auto planes = sticks->open_stick(Job::Planes, StickChoice::only(bravo), std::nullopt);
    ASSERT_TRUE(aprs && planes);
    // Made while APRS already holds Alpha and before the choice changes, so it has an earlier
    // state to compare with.
    ChoiceWatch watch(Job::Aprs);
    EXPECT_FALSE(watch.changed());
    choose(Job::Aprs, bravo);
    EXPECT_FALSE(watch.changed());
    // Remembered although no move is due yet; the later looks need to know which stick to check.
    EXPECT_EQ(watch.target, bravo);
    clock->advance(2s);
    EXPECT_FALSE(watch.changed());  // looked, still busy
    const std::uint32_t n = planes->open_number;
    planes.reset();
    sticks->release_stick(n);
    clock->advance(1s);
    // The stick has been free for 1 s, but the last look was at 2 s and the clock shows 3 s. The
    // next look is due at 4 s.
    EXPECT_FALSE(watch.changed());  // only 1 s since the last look
    clock->advance(1s);
    EXPECT_TRUE(watch.changed());
    // The move is recorded against the stick it leaves.
    const std::uint32_t m = aprs->open_number;
    aprs.reset();
    sticks->release_stick(m);
    auto moved = sticks->open_for_job(Job::Aprs, std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->moved);
    EXPECT_EQ(moved->key, bravo);
}

// Decides for each new choice whether the job must leave its stick at once. Only moves whenever it
// names another stick, even an unplugged one; Prefer moves just when the stick can be had; Any is
// content with what it has.
TEST_F(ChoiceWatchTest, FreePreferredOrOnlyMovesNowAndAnyStays) {
    plug("Maker", "Alpha", "1");
    plug("Maker", "Bravo", "2");
    const std::string alpha = key_at(0), bravo = key_at(1);
    struct Case {
        const char* name;
        // As saved for the job: empty is Any, a bare key is Prefer, and "only " in front is Only.
        std::optional<std::string> choice;
        bool moves;
    };
    const Case cases[] = {
        {"Any stays", std::nullopt, false},
        {"Prefer the stick it has stays", alpha, false},
        {"Only the stick it has stays", "only " + alpha, false},
        {"Prefer a free stick moves now", bravo, true},
        {"Only another stick moves now", "only " + bravo, true},
        {"Only an unplugged stick moves now", "only Gone|Away|1", true},
        {"Prefer an unplugged stick waits", "Gone|Away|1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A known choice is saved before the watch is made, so each case starts from Only Alpha
        // and changes from there.
        choose(Job::Wspr, "only " + alpha);
        auto wspr = sticks->open_stick(Job::Wspr, StickChoice::only(alpha), std::nullopt);
        ASSERT_TRUE(wspr);
        ChoiceWatch watch(Job::Wspr);
        choose(Job::Wspr, c.choice);
        EXPECT_EQ(watch.changed(), c.moves);
        const std::uint32_t n = wspr->open_number;
        wspr.reset();
        sticks->release_stick(n);
        (void)sticks->open_for_job(Job::Wspr, std::nullopt);  // takes the move, if any
        // Drops the claims and notes of this case, so that the next one starts clean.
        fresh_registry();
    }
    // The job holds no stick at this point, so there is nothing to move away from, even though
    // Bravo is free and newly chosen.
    ChoiceWatch without_stick(Job::Wspr);
    choose(Job::Wspr, bravo);
    EXPECT_FALSE(without_stick.changed());
}

class JobStickTest : public StickTest {};

// A failing stick is one whose reads went wrong but which may still be plugged in. The next open
// settles it: gone from the list makes it lost, while an open elsewhere with the stick still
// listed forgets it.
TEST_F(JobStickTest, FailingStickBecomesLostOnlyOnceAnOpenFindsItGone) {
    auto alpha = plug("Maker", "Alpha", "1");
    plug("Maker", "Bravo", "2");
    const std::string a = key_at(0), b = key_at(1);

    // The open fails while the failing stick is still listed: it stays failing, nothing is said.
    auto holder = sticks->open_stick(Job::Planes, StickChoice::only(a), std::nullopt);
    ASSERT_TRUE(holder);
    choose(Job::Wspr, "only " + a);
    JobStick wspr(Job::Wspr);
    // Set by hand to stand for an earlier read error, so the test can start at the open that
    // follows.
    wspr.failing = KeyAndName{a, "Maker Alpha"};
    // Planes hold the one stick WSPR insists on, so the open fails though the stick is there.
    EXPECT_FALSE(wspr.open());
    EXPECT_EQ(wspr.unplugged_notice(), std::nullopt);
    EXPECT_TRUE(wspr.failing);
    EXPECT_FALSE(wspr.lost);

    // Reopened on another stick while the failing one is still listed: forgotten.
    choose(Job::Wspr, std::nullopt);
    auto on_b = wspr.open();
    ASSERT_TRUE(on_b);
    EXPECT_EQ(on_b->key, b);
    EXPECT_FALSE(wspr.failing);
    EXPECT_FALSE(wspr.lost);
    // Nothing was unplugged, so the change of stick goes without a note.
    EXPECT_EQ(on_b->note, std::nullopt);
    sticks->give_back_stick(std::move(*on_b));

    // Gone by the time of the next open elsewhere: lost, and the move is told.
    wspr.failing = KeyAndName{a, "Maker Alpha"};
    // Planes give Alpha back before it is pulled, so it is missing only because it is unplugged
    // and not also busy.
    sticks->give_back_stick(std::move(*holder));
    usb->unplug(*alpha);
    auto moved = wspr.open();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->key, b);
    EXPECT_EQ(moved->note, "Maker Alpha unplugged. WSPR moved to Maker Bravo.");
    // Kept after the move has been told, since its return can be recognised only by this key.
    ASSERT_TRUE(wspr.lost);
    EXPECT_EQ(wspr.lost->key, a);
    EXPECT_EQ(wspr.stick_key(), b);
    sticks->release_stick(moved->open_number);
}

// When the stick is already gone from the list as the read fails, it is marked lost at once and
// skips the failing state.
TEST_F(JobStickTest, ReadFailedOnAGoneStickMarksItLost) {
    auto alpha = plug("Maker", "Alpha", "1");
    JobStick acars(Job::Acars);
    auto opened = acars.open();
    ASSERT_TRUE(opened);
    usb->unplug(*alpha);
    acars.read_failed();
    // The job no longer counts as having a stick, even though `opened` is still held by the test.
    EXPECT_EQ(acars.stick_key(), "");
    ASSERT_TRUE(acars.lost);
    EXPECT_EQ(acars.lost->name, "Maker Alpha");
    EXPECT_FALSE(acars.failing);
    sticks->give_back_stick(std::move(*opened));
    // Alpha was the only stick, so nothing can be opened and the notice says stopped, not moved.
    EXPECT_FALSE(acars.open());
    EXPECT_EQ(acars.unplugged_notice(), std::pair(std::string("Maker Alpha unplugged. ACARS stopped until it's back."),
                                                  std::string("Maker Alpha")));
    acars.read_failed();  // nothing open: nothing changes
    EXPECT_TRUE(acars.lost);
}

// JobStick keeps what has already been said. The calls below share one object and depend on their
// order, as each sentence is given once for a lost stick.
TEST(ListenerSentences, BackAndStoppedTexts) {
    EXPECT_EQ(back_on_stick_text(Job::Radio, "Loft", false), "The radio is back on Loft.");
    EXPECT_EQ(back_on_stick_text(Job::SpacePictures, "Loft", false),
              "Loft is back, so the space station window is on it again.");
    EXPECT_EQ(back_on_stick_text(Job::WeatherWatch, "Loft", true),
              "Loft plugged back in. Weather watch is back on it.");
    JobStick stick(Job::Balloons);
    EXPECT_EQ(stick.stick_key(), "");
    EXPECT_EQ(unplugged_stopped_text(stick, Job::Balloons), std::nullopt);
    stick.set_lost("K", "Loft");
    EXPECT_EQ(unplugged_stopped_text(stick, Job::Balloons),
              std::pair(std::string("Loft unplugged. Weather balloons stopped until it's back."), std::string("Loft")));
    // The sentence has been said, so the text comes back empty, but the name is still given: the
    // caller can tell "already said" from "nothing lost".
    EXPECT_EQ(unplugged_stopped_text(stick, Job::Balloons), std::pair(std::string(), std::string("Loft")));
    // Key L isn't the lost K, so this is a move. Having said "stopped" before doesn't use up this
    // sentence.
    EXPECT_EQ(moved_or_back_text(stick, Job::Balloons, "L", "Den"), "Loft unplugged. Weather balloons moved to Den.");
    EXPECT_EQ(moved_or_back_text(stick, Job::Balloons, "L", "Den"), std::nullopt);  // told once
    // The opened key equals the lost one, so the stick is back. Telling this also clears `lost`,
    // which is why the same call below finds nothing to say.
    EXPECT_EQ(moved_or_back_text(stick, Job::Balloons, "K", "Loft"),
              "Loft plugged back in. Weather balloons is back on it.");
    EXPECT_FALSE(stick.lost);
    EXPECT_EQ(moved_or_back_text(stick, Job::Balloons, "K", "Loft"), std::nullopt);
}

// A listener asks this between reads, so it has to answer at once whether or not a message is
// there.
TEST(StopRequested, MessageOrGoneSenderNeverBlocks) {
    auto [sender, receiver] = make_channel<StopRequest>();
    EXPECT_FALSE(stop_requested(receiver));
    sender.send(StopRequest{});
    EXPECT_TRUE(stop_requested(receiver));
    // The one message was taken by the call above, so asking again gives false.
    EXPECT_FALSE(stop_requested(receiver));
    // With the sender gone no request could arrive any more, so this counts as a stop; otherwise
    // the thread would run on with nobody able to end it.
    sender.reset();
    EXPECT_TRUE(stop_requested(receiver));
}

}  // namespace
}  // namespace bw
