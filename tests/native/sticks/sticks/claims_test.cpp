/*
 * Exercises how sticks are claimed: jobs open, share, wait for, release and ask about sticks
 * through one registry, while the test controls what is plugged in and what time it is. A claim
 * starts with open_stick or open_for_job and ends when release_stick gets its open number or
 * give_back_stick gets the opened stick itself. Opens that may block run on threads of their own,
 * and the test first checks that they are waiting before it moves the clock. Without that check a
 * wait could start after the move and end later than the case assumes.
 */
#include <gtest/gtest.h>

#include <future>

#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// Stick positions in a case; `unplugged` names a key that is not plugged in.
constexpr int unplugged = -1;
// Kept apart from `unplugged`, which still stands for a real key. opt_key must catch this value
// before key_of sees it, since key_of would cast -2 to a huge index.
constexpr int none = -2;

struct Holder {
    Job job;
    int stick;
};

// One row of the table. The fields up to `preferred` set the scene and make the call, the rest is
// the expected result. When `expected` is none, the row ends after checking that nothing was
// opened, so its state, wanted and missed aren't compared.
struct OpenCase {
    const char* name;
    int sticks;
    std::vector<Holder> holders;  // opened first, in order, each with Only its stick
    int radio_line;               // the stick of "radio=", or none
    bool paused;
    Job job;
    StickChoice::Kind kind;
    // Left at none in the Any rows, where the test doesn't read it.
    int chosen;     // the stick of Prefer or Only
    // Passed beside the choice as the third argument of open_stick. With two free sticks and Any,
    // planes get stick 1, but with 0 here they get stick 0.
    int preferred;  // or none
    int expected;   // the stick opened, or none
    // What stood in the way of the wanted stick; free in each row that has no wanted stick.
    StickState state;
    int wanted;  // wanted_key's stick, or none
    // True in the rows where Prefer named a stick and another was opened. The radio with Any also
    // misses its wanted stick 0, yet expects false, because nobody chose that stick.
    bool missed;
};

class OpenStick : public StickTest {
protected:
    // Takes a position in plug order or `unplugged`. The made-up key has the same maker, product
    // and serial parts as a real one, so the registry can parse it but finds no such stick.
    std::string key_of(int i) {
        return i == unplugged ? std::string("Gone|Away|1") : key_at(static_cast<std::size_t>(i));
    }
    // Turns none into an empty optional, so that the same table column can say "no key" both for
    // an argument and for an expected result.
    std::optional<std::string> opt_key(int i) {
        if (i == none) return std::nullopt;
        return key_of(i);
    }
};

// Each row builds its own USB list, saves the radio's line, lets the holders open their sticks and
// then makes the one open under test. Take "Prefer a stick another job holds": ACARS gets stick 1,
// planes prefer 1 and get 0, and the result names 1 as wanted, busy with ACARS and missed.
TEST_F(OpenStick, PicksTheCandidateByChoiceAndTellsWhatBecameOfTheWantedStick) {
    using K = StickChoice::Kind;
    const auto free = StickState::free();
    const auto not_plugged = StickState::not_plugged();
    const auto busy = [](Job j) { return StickState::busy_with(j); };
    // clang-format off
    const OpenCase cases[] = {
        {"one stick held by the radio: nothing for planes", 1, {{Job::Radio, 0}}, none, false, Job::Planes, K::Any,
         none, none, none, free, none, false},
        {"planes take the stick the radio doesn't have", 2, {{Job::Radio, 0}}, none, false, Job::Planes, K::Any, none,
         none, 1, free, none, false},
        {"the radio's stick comes last for Any", 2, {}, none, false, Job::Planes, K::Any, none, none, 1, free, none,
         false},
        {"the radio's line names its stick", 2, {}, 1, false, Job::Planes, K::Any, none, none, 0, free, none, false},
        {"the radio's stick when it is all there is", 1, {}, none, false, Job::Acars, K::Any, none, none, 0, free,
         none, false},
        {"a preferred stick goes first", 2, {}, none, false, Job::Planes, K::Any, none, 0, 0, free, none, false},
        {"Prefer a stick another job holds", 2, {{Job::Acars, 1}}, none, false, Job::Planes, K::Prefer, 1, none, 0,
         busy(Job::Acars), 1, true},
        {"Prefer a stick that isn't plugged in", 2, {}, none, false, Job::Planes, K::Prefer, unplugged, none, 0,
         not_plugged, unplugged, true},
        {"Prefer a free stick", 2, {}, none, false, Job::Ft8, K::Prefer, 1, none, 1, free, none, false},
        {"Only an unplugged stick", 2, {}, none, false, Job::Acars, K::Only, unplugged, none, none, free, none, false},
        {"Only a busy stick", 2, {{Job::Planes, 1}}, none, false, Job::Acars, K::Only, 1, none, none, free, none,
         false},
        {"Only keeps its stick over a preferred one", 2, {}, none, false, Job::Acars, K::Only, 1, 0, 1, free, none,
         false},
        {"the radio with Any wants the first stick", 2, {{Job::Planes, 0}}, none, false, Job::Radio, K::Any, none,
         none, 1, busy(Job::Planes), 0, false},
        {"the radio stays on the other stick", 2, {{Job::Planes, 1}}, none, false, Job::Radio, K::Prefer, 1, none, 0,
         busy(Job::Planes), 1, true},
        {"weather watch: not the radio's stick while paused", 2, {{Job::Planes, 1}}, none, true, Job::WeatherWatch,
         K::Any, none, none, none, free, none, false},
        {"weather watch: the radio's stick last otherwise", 2, {{Job::Planes, 1}}, none, false, Job::WeatherWatch,
         K::Any, none, none, 0, free, none, false},
        {"weather watch: never the stick the radio holds", 2, {{Job::Radio, 0}, {Job::Planes, 1}}, none, false,
         Job::WeatherWatch, K::Any, none, none, none, free, none, false},
        {"weather watch prefers another stick than the radio's", 3, {}, none, false, Job::WeatherWatch, K::Prefer, 2,
         none, 2, free, none, false},
        {"weather watch gives way: its stick goes last", 2, {{Job::WeatherWatch, 1}}, 0, false, Job::Planes, K::Any,
         none, none, 0, free, none, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the row with nothing plugged in, so that positions count from 0 again and no
        // claim of the row before is left.
        fresh_usb();
        // The serial is the one part that differs, so stick 0 is Maker|Stick|1 and stick 1 is
        // Maker|Stick|2.
        for (int i = 0; i < c.sticks; ++i) plug("Maker", "Stick", std::to_string(i + 1));
        RadioChoices r;
        if (c.radio_line != none) r.radio = key_of(c.radio_line);
        // Saved before the first open, because the radio's line decides which stick counts as the
        // radio's and so goes last for other jobs.
        sticks->save_radios(r);
        sticks->set_radio_paused_for_job(c.paused);
        // Keeps the holders' sticks open until the row ends, including the open under test.
        std::vector<OpenedStick> held;
        for (const auto& h : c.holders) {
            // Only makes a holder fail rather than land on another stick, so a wrong setup stops
            // the test here instead of giving a misleading result below.
            auto o = sticks->open_stick(h.job, StickChoice::only(key_of(h.stick)), std::nullopt);
            ASSERT_TRUE(o);
            held.push_back(std::move(*o));
        }
        // Any must not go through key_of, since `chosen` is none in those rows.
        const StickChoice choice = c.kind == K::Any ? StickChoice::any() : StickChoice{c.kind, key_of(c.chosen)};
        auto got = sticks->open_stick(c.job, choice, opt_key(c.preferred));
        // The message after << is evaluated only when the check fails, which means a stick was
        // opened, so reading got->key there is valid.
        if (c.expected == none) {
            EXPECT_FALSE(got) << got->key;
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(got->key, key_of(c.expected));
        // The list was filled in order from nothing, so the index in it equals the position in the
        // case.
        EXPECT_EQ(got->index, static_cast<std::uint64_t>(c.expected));
        EXPECT_EQ(got->state, c.state);
        EXPECT_EQ(got->wanted_key, opt_key(c.wanted));
        EXPECT_EQ(got->preferred_missed, c.missed);
        // A move is told only after add_move has recorded one for the job, and no row does that.
        EXPECT_FALSE(got->moved);
        EXPECT_EQ(sticks->open_key_of_job(c.job), got->key);
    }
}

// Releases go by open number and not by job. That matters when a job has opened again before its
// earlier stick is released: the late release must not remove the newer claim.
TEST_F(OpenStick, EachOpenGetsTheNextNumberAndReplacesTheJobsEntry) {
    plug("Maker", "Stick", "1");
    plug("Maker", "Stick", "2");
    auto a = sticks->open_stick(Job::Ft8, StickChoice::only(key_at(0)), std::nullopt);
    auto b = sticks->open_stick(Job::Ft8, StickChoice::only(key_at(1)), std::nullopt);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->open_number, a->open_number + 1);
    // The second open replaced the first entry: the first stick counts as free again.
    EXPECT_TRUE(sticks->stick_free_for_job(Job::Planes, key_at(0)));
    // The claim followed the job to its second stick, so other jobs are now refused that one.
    EXPECT_FALSE(sticks->stick_free_for_job(Job::Planes, key_at(1)));
    sticks->release_stick(a->open_number);  // no longer registered: changes nothing
    EXPECT_EQ(sticks->open_key_of_job(Job::Ft8), key_at(1));
    // The current number does match, so this release empties the job's entry.
    sticks->release_stick(b->open_number);
    EXPECT_EQ(sticks->open_key_of_job(Job::Ft8), std::nullopt);
    // No job holds the stick any more, so the true answer comes from the release just made; the
    // clock hasn't moved since.
    EXPECT_TRUE(sticks->stick_open_or_just_released(key_at(1), 6s));
}

struct IdentityCase {
    const char* name;
    testkit::StickConfig listed;  // what the list shows when the opener looks
    testkit::StickConfig opened;  // what stands at that index when it opens
    // False means the stick found at that index is refused and the open has to look through the
    // list again.
    bool accepted;
};

// The list and the open are two steps, and another stick can take over an index in between. The
// opener therefore compares the strings of the opened stick with the listed key, as the swap in
// each case shows.
TEST_F(OpenStick, IdentityCheckRefusesAnotherStickAndLooksOnceMore) {
    // A serial that is missing is a different value from an empty one, so it is set separately
    // after the config is made.
    auto missing_serial = stick_config("M", "P", "");
    missing_serial.serial = UsbString::missing();
    const IdentityCase cases[] = {
        {"same strings", stick_config("M", "P", "S1"), stick_config("M", "P", "S1"), true},
        {"surrounding spaces", stick_config("M", "P", "S1"), stick_config(" M ", "P\t", " S1"), true},
        {"another serial", stick_config("M", "P", "S1"), stick_config("M", "P", "S2"), false},
        {"another maker", stick_config("M", "P", "S1"), stick_config("N", "P", "S1"), false},
        {"no serial in the key accepts any", missing_serial, stick_config("M", "P", "S9"), true},
        {"separators compared as in keys", stick_config("M|X", "P", "1"), stick_config("M|X", "P", "1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_usb();
        auto first = usb->plug(c.listed);
        const std::string listed_key = key_at(0);  // its strings are now cached under its instance id
        // Runs between the opener's look at the list and its open: the index stays the same but
        // another stick stands there. The hook covers just the next list, so the second pass sees
        // the swapped stick without a further change.
        usb->after_next_list([&] {
            usb->unplug(*first);
            usb->plug(c.opened);
        });
        // Any lets the second pass take the new stick. With Only and the listed key, a refused
        // stick would leave nothing to open.
        auto got = sticks->open_stick(Job::Planes, StickChoice::any(), std::nullopt);
        ASSERT_TRUE(got);
        if (c.accepted) {
            // An accepted stick keeps the listed key, even where its own strings differ: " M " and
            // " S1" still give the key made from M and S1, and serial S9 passes under a key
            // without a serial.
            EXPECT_EQ(got->key, listed_key);
        } else {
            EXPECT_NE(got->key, listed_key);  // found again by the second pass under its own key
            // Asks the list anew, so this is the key of the stick now plugged in, such as the one
            // with serial S2.
            EXPECT_EQ(got->key, key_at(0));
        }
    }
}

// The radio takes stick 0 first, which leaves one free stick for two opens at the same time.
// Choosing a stick and claiming it must therefore be one step, or both threads could pick stick 1.
TEST_F(OpenStick, TwoJobsRacingForOneFreeStickNeverBothGetIt) {
    plug("Maker", "Stick", "1");
    plug("Maker", "Stick", "2");
    auto radio = sticks->open_stick(Job::Radio, StickChoice::only(key_at(0)), std::nullopt);
    ASSERT_TRUE(radio);
    // Several rounds give the two threads more chances to overlap, as a single one may happen to
    // run them one after the other.
    for (int round = 0; round < 5; ++round) {
        // Written by one thread each and read after both joins, so they need no lock.
        std::optional<OpenedStick> planes, acars;
        std::thread t1([&] { planes = sticks->open_stick(Job::Planes, StickChoice::any(), std::nullopt); });
        std::thread t2([&] { acars = sticks->open_stick(Job::Acars, StickChoice::any(), std::nullopt); });
        t1.join();
        t2.join();
        // Unequal flags mean that exactly one open succeeded: both getting the stick fails here,
        // and so does neither getting it.
        ASSERT_NE(planes.has_value(), acars.has_value());
        auto& winner = planes ? planes : acars;
        EXPECT_EQ(winner->key, key_at(1));
        // The number has to be copied before reset empties the optional. Dropping the stick first
        // and releasing the claim second means it isn't offered to others while still open.
        const std::uint32_t n = winner->open_number;
        winner.reset();
        sticks->release_stick(n);
    }
}

// Covers both ends of the wait: the weather watch gives its stick back and the opener gets it, or
// 3 s pass and the opener returns without one.
TEST_F(OpenStick, WeatherWatchHandsItsStickOverWithinThreeSeconds) {
    plug("Maker", "Stick", "1");
    const std::string key = key_at(0);
    auto wx = sticks->open_stick(Job::WeatherWatch, StickChoice::any(), std::nullopt);
    ASSERT_TRUE(wx);
    // The weather watch's own claim isn't reported here. The answer changes once another job asks
    // for the stick, which is how the watch learns that it should let go.
    EXPECT_EQ(sticks->job_using_stick(key), no_job);

    std::optional<OpenedStick> ft8;
    // Needs its own thread, since the open blocks until the stick is given back or the wait runs
    // out.
    std::thread opener([&] { ft8 = sticks->open_stick(Job::Ft8, StickChoice::any(), std::nullopt); });
    // Waits until the request shows, so that the stick is given back to a waiting opener and not
    // before it has asked.
    ASSERT_TRUE(eventually([&] { return sticks->job_using_stick(key) == static_cast<std::uint8_t>(Job::Ft8); }));
    // The weather watch notices the request and lets go.
    sticks->give_back_stick(std::move(*wx));
    opener.join();
    ASSERT_TRUE(ft8);
    EXPECT_EQ(ft8->key, key);
    // The request ends with the open that made it; left standing, it would ask the next holder to
    // let go.
    EXPECT_EQ(sticks->job_using_stick(key), no_job);

    // A weather watch that keeps its stick: after 3 s the opener goes without.
    const std::uint32_t m = ft8->open_number;
    ft8.reset();
    sticks->release_stick(m);
    wx = sticks->open_stick(Job::WeatherWatch, StickChoice::any(), std::nullopt);
    ASSERT_TRUE(wx);
    std::optional<OpenedStick> acars;
    // Lets the test see whether the open has returned without joining the thread, which would
    // block.
    std::atomic<bool> done{false};
    std::thread second([&] {
        acars = sticks->open_stick(Job::Acars, StickChoice::any(), std::nullopt);
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return sticks->job_using_stick(key) == static_cast<std::uint8_t>(Job::Acars); }));
    // The opener must already be waiting on the clock, or its 3 s would be counted from the later
    // time.
    ASSERT_TRUE(waiting_at_current_time());
    // 2900 ms is just short of the limit, so the request must still stand; the 100 ms below bring
    // it to exactly 3000 ms.
    clock->advance(2900ms);
    ASSERT_TRUE(waiting_at_current_time());
    EXPECT_EQ(sticks->job_using_stick(key), static_cast<std::uint8_t>(Job::Acars));
    EXPECT_FALSE(done.load());
    clock->advance(100ms);
    second.join();
    EXPECT_TRUE(done);
    // The opener gives up without a stick, its request is withdrawn, and the weather watch keeps
    // its claim untouched.
    EXPECT_FALSE(acars);
    EXPECT_EQ(sticks->job_using_stick(key), no_job);
    EXPECT_EQ(sticks->open_key_of_job(Job::WeatherWatch), key);
}

// An open on its own thread, with a flag that tells when it has returned.
struct OpenOnThread {
    // Keeps a reference to the registry, which must outlive the thread. The choice is moved into
    // the thread's function, so the caller's copy may go at once.
    OpenOnThread(StickRegistry& sticks, Job job, StickChoice choice)
        : thread([this, &sticks, job, choice = std::move(choice)] {
              result = sticks.open_stick(job, choice, std::nullopt);
              done = true;
          }) {}
    // A failed ASSERT leaves the test early, and destroying a std::thread that is still joinable
    // would end the whole program.
    ~OpenOnThread() {
        if (thread.joinable()) thread.join();
    }
    // To be read once `done` is true or the thread is joined, as it is written without a lock.
    std::optional<OpenedStick> result;
    std::atomic<bool> done{false};
    // Declared last on purpose: members are built in order, and the thread writes to `result` and
    // `done` as soon as it starts.
    std::thread thread;
};

// The registry must not keep other opens out while one of them waits. FT8 waits for the weather
// watch on the first stick, and ACARS has to get the second without the clock moving.
TEST_F(OpenStick, AnOpenWaitingForTheWeatherWatchHoldsUpNoOtherJobsOpen) {
    plug("Maker", "Stick", "1");
    plug("Maker", "Stick", "2");
    const std::string alpha = key_at(0), bravo = key_at(1);
    auto wx = sticks->open_stick(Job::WeatherWatch, StickChoice::only(alpha), std::nullopt);
    ASSERT_TRUE(wx);
    OpenOnThread ft8(*sticks, Job::Ft8, StickChoice::only(alpha));
    ASSERT_TRUE(eventually([&] { return sticks->job_using_stick(alpha) == static_cast<std::uint8_t>(Job::Ft8); }));
    ASSERT_TRUE(waiting_at_current_time());

    // ACARS opens the other stick while FT8 still waits for the weather watch.
    OpenOnThread acars(*sticks, Job::Acars, StickChoice::only(bravo));
    // Stored and not asserted at once, so that on failure the clock can first be moved to end
    // FT8's wait.
    const bool acars_done = eventually([&] { return acars.done.load(); });
    if (!acars_done) clock->advance(3s);  // lets FT8's wait end, so that both threads can finish
    ASSERT_TRUE(acars_done);
    ASSERT_TRUE(acars.result);
    EXPECT_EQ(acars.result->key, bravo);
    // Shows that the two opens did overlap: ACARS is finished while FT8 still has neither its
    // stick nor an answer.
    EXPECT_FALSE(ft8.done.load());
    EXPECT_EQ(sticks->job_using_stick(alpha), static_cast<std::uint8_t>(Job::Ft8));

    // The weather watch lets go: FT8 gets its stick after all.
    sticks->give_back_stick(std::move(*wx));
    ft8.thread.join();
    ASSERT_TRUE(ft8.result);
    EXPECT_EQ(ft8.result->key, alpha);
    EXPECT_EQ(sticks->open_key_of_job(Job::Acars), bravo);
}

// Giving back one stick wakes two waiting opens. Each has to check the claims again after waking,
// or both would take the same stick.
TEST_F(OpenStick, TwoOpensWaitingForTheWeatherWatchNeverBothGetItsStick) {
    plug("Maker", "Stick", "1");
    const std::string alpha = key_at(0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto wx = sticks->open_stick(Job::WeatherWatch, StickChoice::only(alpha), std::nullopt);
        ASSERT_TRUE(wx);
        // Declared outside the block, because the results inside the two OpenOnThread objects go
        // with them at its end.
        std::optional<OpenedStick> winner;
        {
            OpenOnThread ft8(*sticks, Job::Ft8, StickChoice::only(alpha));
            // One waits with Only and the other with Any, but both depend on the same stick since
            // no other is plugged in.
            OpenOnThread aprs(*sticks, Job::Aprs, StickChoice::any());
            // Counts two waits, so neither open can come late and simply find the stick taken.
            const bool both_wait = waiting_at_current_time(2);
            sticks->give_back_stick(std::move(*wx));  // also ends the wait of a failing test
            ASSERT_TRUE(both_wait);
            ft8.thread.join();
            aprs.thread.join();
            ASSERT_NE(ft8.result.has_value(), aprs.result.has_value());
            winner = std::move(ft8.result ? ft8.result : aprs.result);
        }
        EXPECT_EQ(winner->key, alpha);
        // Frees the stick, so that the weather watch can open it again in the next round.
        sticks->give_back_stick(std::move(*winner));
    }
}

// A stopped job's old thread may still hold its stick, so open_for_job waits for that thread to be
// joined. One round ends it after 2 s, the other lets the limit of 3 s pass.
TEST_F(OpenStick, RestartedJobWaitsForItsStoppedThreadAtMostThreeSeconds) {
    plug("Maker", "Stick", "1");
    for (const bool joined_in_time : {true, false}) {
        SCOPED_TRACE(joined_in_time ? "joined" : "3 s passed");
        // The worker ends when this is set, so the test decides when the join can finish.
        std::promise<void> finish;
        std::thread worker([f = finish.get_future()]() mutable { f.wait(); });
        // Hands the worker over; the receiver gets a message once it has been joined.
        Receiver<JobJoined> done = sticks->spawn_job_join(Job::Ft8, std::move(worker));
        std::atomic<bool> opened{false};
        std::optional<OpenedStick> ft8;
        std::thread opener([&] {
            ft8 = sticks->open_for_job(Job::Ft8, std::nullopt);
            opened = true;
        });
        ASSERT_TRUE(waiting_at_current_time());
        clock->advance(2s);
        ASSERT_TRUE(waiting_at_current_time());
        // After 2 s the worker hasn't ended and the limit isn't reached, so the open must still be
        // waiting.
        EXPECT_FALSE(opened.load());
        if (joined_in_time) {
            finish.set_value();
            ASSERT_TRUE(eventually([&] { return done.try_receive().status == ReceiveStatus::Message; }));
        } else {
            // 2 s and 1 s make the full 3 s: the open goes ahead although the worker is still
            // running.
            clock->advance(1s);
        }
        opener.join();
        EXPECT_TRUE(opened.load());
        ASSERT_TRUE(ft8);
        const std::uint32_t n = ft8->open_number;
        ft8.reset();
        sticks->release_stick(n);
        // The worker is still waiting here, so it is let go and its join awaited before the test
        // ends.
        if (!joined_in_time) {
            finish.set_value();
            ASSERT_TRUE(eventually([&] { return done.try_receive().status == ReceiveStatus::Message; }));
        }
    }
}

// add_move notes the stick a job is leaving, and the job's next open_for_job takes that note. The
// result counts as moved when the note names another stick than the one opened.
TEST_F(OpenStick, OpenForJobSaysMovedOnlyWhenLeavingAnotherStick) {
    plug("Maker", "Stick", "1");
    plug("Maker", "Stick", "2");
    choose(Job::Aprs, "only " + key_at(1));
    // Notes that APRS leaves the first stick while its choice is Only the second, so the next open
    // is a real move.
    sticks->add_move(Job::Aprs, key_at(0));
    auto moved = sticks->open_for_job(Job::Aprs, std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->moved);
    // No name was given to this stick, so the sentence uses its maker and product.
    EXPECT_EQ(sticks->placement_text(Job::Aprs, *moved), "APRS moved to Maker Stick.");
    const std::uint32_t n = moved->open_number;
    moved.reset();
    sticks->release_stick(n);
    // The entry was taken; and a move "away" from the stick it opens again is no move.
    auto again = sticks->open_for_job(Job::Aprs, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->moved);
    sticks->add_move(Job::Aprs, key_at(1));
    const std::uint32_t m = again->open_number;
    again.reset();
    sticks->release_stick(m);
    auto same = sticks->open_for_job(Job::Aprs, std::nullopt);
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->moved);
}

// Builds up claims step by step and asks the same questions in between. The job lists passed in
// are the jobs taken as running: a claim of a job outside the list doesn't count as busy.
TEST_F(OpenStick, WaitingSentencesAndQueriesOverTheClaims) {
    plug("Maker", "Stick", "1");
    plug("Maker", "Stick", "2");
    RadioChoices r;
    set_stick_name(r, key_at(1), "Loft");
    // A name belongs to the key and not to a plugged-in stick, so the sentence about a missing
    // stick can still say "Attic".
    set_stick_name(r, "Gone|Away|1", "Attic");
    set_job_choice(r, Job::Ft8, "only " + key_at(1));
    set_job_choice(r, Job::Wspr, "only Gone|Away|1");
    sticks->save_radios(r);
    const Job ft8_planes[] = {Job::Ft8, Job::Planes};
    const Job planes_only[] = {Job::Planes};

    EXPECT_EQ(sticks->job_waits_busy_text(Job::Ft8, ft8_planes), std::nullopt);  // nobody holds it
    auto planes = sticks->open_stick(Job::Planes, StickChoice::only(key_at(1)), std::nullopt);
    ASSERT_TRUE(planes);
    // FT8 insists on Loft, Planes holds it and is in the list: all three are needed for this
    // sentence.
    EXPECT_EQ(sticks->job_waits_busy_text(Job::Ft8, ft8_planes), "Loft is busy with Planes. FT8 starts when it's free.");
    EXPECT_EQ(sticks->job_waits_busy_text(Job::Ft8, {}), std::nullopt);            // the holder isn't running
    EXPECT_EQ(sticks->job_waits_busy_text(Job::Acars, ft8_planes), std::nullopt);  // not Only
    EXPECT_EQ(sticks->job_waits_unplugged_text(Job::Ft8), std::nullopt);
    EXPECT_EQ(sticks->job_waits_unplugged_text(Job::Wspr),
              std::pair(std::string("Attic isn't plugged in. WSPR starts when it's back."), std::string("Attic")));

    EXPECT_EQ(sticks->who_uses_stick(key_at(1), false), StickState::busy_with(Job::Planes));
    // The same claim goes unreported when the second argument is true.
    EXPECT_EQ(sticks->who_uses_stick(key_at(1), true), StickState::free());
    EXPECT_EQ(sticks->who_uses_stick("Gone|Away|1", false), StickState::not_plugged());
    EXPECT_EQ(sticks->job_stick_name(Job::Planes), "Loft");
    EXPECT_EQ(sticks->job_stick_name(Job::Acars), std::nullopt);

    EXPECT_FALSE(sticks->every_stick_busy(Job::Acars, planes_only));  // the first stick is free
    auto radio = sticks->open_stick(Job::Radio, StickChoice::only(key_at(0)), std::nullopt);
    ASSERT_TRUE(radio);
    EXPECT_EQ(sticks->who_uses_stick(key_at(0), false), StickState::free());  // the radio is never reported
    EXPECT_FALSE(sticks->every_stick_busy(Job::Acars, planes_only));          // the radio isn't an active job here
    const Job radio_planes[] = {Job::Radio, Job::Planes};
    // Now both holders are in the list and no stick is left for ACARS.
    EXPECT_TRUE(sticks->every_stick_busy(Job::Acars, radio_planes));
    EXPECT_FALSE(sticks->every_stick_busy(Job::Planes, radio_planes));  // its own stick

    EXPECT_FALSE(sticks->stick_free_for_job(Job::Acars, key_at(1)));
    EXPECT_TRUE(sticks->stick_free_for_job(Job::Planes, key_at(1)));
    // Nobody holds this stick, but one that isn't plugged in doesn't count as free.
    EXPECT_FALSE(sticks->stick_free_for_job(Job::Acars, "Gone|Away|1"));
}

// Names the job that stands in the way of weather radio, and gives no_job as long as a stick is
// free or a holder isn't in the list.
TEST_F(OpenStick, WeatherRadioStickHolder) {
    plug("Maker", "Stick", "1");
    plug("Maker", "Stick", "2");
    const Job jobs[] = {Job::Planes, Job::Acars};
    EXPECT_EQ(sticks->wx_stick_index(false, jobs), no_job);  // nothing open
    auto planes = sticks->open_stick(Job::Planes, StickChoice::only(key_at(0)), std::nullopt);
    EXPECT_EQ(sticks->wx_stick_index(false, jobs), no_job);  // a stick is free
    auto acars = sticks->open_stick(Job::Acars, StickChoice::only(key_at(1)), std::nullopt);
    ASSERT_TRUE(planes && acars);
    EXPECT_EQ(sticks->wx_stick_index(false, jobs), static_cast<std::uint8_t>(Job::Planes));  // the first stick
    // With true as the first argument there is no job to name, though both sticks are still held.
    EXPECT_EQ(sticks->wx_stick_index(true, jobs), no_job);
    const Job planes_only[] = {Job::Planes};
    EXPECT_EQ(sticks->wx_stick_index(false, planes_only), no_job);
    RadioChoices r;
    // A stick chosen for the "wx" band takes the place of the first one, so the answer changes
    // from Planes to ACARS.
    set_band_choice(r, "wx", key_at(1));
    sticks->save_radios(r);
    EXPECT_EQ(sticks->wx_stick_index(false, jobs), static_cast<std::uint8_t>(Job::Acars));
}

// Watchers compare generations to notice a change, so setting the same band again must not look
// like one: four calls here give two steps.
TEST_F(OpenStick, RadioBandKeyAdvancesTheGenerationOnlyOnAChange) {
    const auto start = sticks->choices_generation();
    sticks->set_radio_stick("wx");
    sticks->set_radio_stick("wx");
    EXPECT_EQ(sticks->choices_generation(), start + 1);
    sticks->set_radio_stick(std::nullopt);
    sticks->set_radio_stick(std::nullopt);
    EXPECT_EQ(sticks->choices_generation(), start + 2);
    RadioChoices r;
    r.radio = "A";
    set_band_choice(r, "wx", "B");
    sticks->save_radios(r);
    // No band is set at this point, so the radio's own line counts. Once "wx" is set, that band's
    // choice goes before it.
    EXPECT_EQ(sticks->stick_for_job(Job::Radio), StickChoice::prefer("A"));
    sticks->set_radio_stick("wx");
    EXPECT_EQ(sticks->stick_for_job(Job::Radio), StickChoice::prefer("B"));
    EXPECT_EQ(sticks->job_choice_key(Job::Radio), "B");
    // A wait of zero means no deadline at all, not one that has already passed.
    EXPECT_EQ(deadline_after(0s, clock->steady_now()), std::nullopt);
    EXPECT_EQ(deadline_after(5s, clock->steady_now()), clock->steady_now() + 5s);
}

}  // namespace
}  // namespace bw
