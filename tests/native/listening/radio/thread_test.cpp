/*
 * These tests check the radio thread from the outside: commands go in, and events, USB transfers
 * on a simulated stick and the messages a scripted worker receives are compared with what is
 * expected. Most start the radio, wait for Playing, disturb something (a command, an unplugged or
 * stalled stick, another job holding it) and wait for the event that tells of it. `log` gathers
 * the events of a run, so a test can also show that something was told once or not at all. The
 * expected stick frequency is 250 kHz below the wanted one throughout.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "tests/native/listening/radio/radio_fixture.h"

namespace bw::radiotest {
namespace {

using namespace std::chrono_literals;
using Kind = RadioEvent::Kind;
using DKind = DspMessage::Kind;

// Gives 0 for a missing event or one of another kind, so a timeout shows as a failed comparison.
std::uint32_t playing(const std::optional<RadioEvent>& e) {
    return e && e->as<RadioEvent::Playing>() ? e->as<RadioEvent::Playing>()->frequency : 0;
}

// The messages from the first match on, the match itself at index 0, or an empty list when there
// is none. Nesting two calls therefore checks order: the second searches only what follows the
// first match.
std::vector<WorkerScript::Seen> after(const std::vector<WorkerScript::Seen>& all, DKind kind, std::uint64_t number) {
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].kind == kind && all[i].number == number) return {all.begin() + static_cast<std::ptrdiff_t>(i), all.end()};
    return {};
}

TEST_F(RadioThreadTest, PlaysAndDropsTheFirstBlockAfterEveryOpenAndRetune) {
    auto stick = usb->plug(paced_stick("1"));
    start(101'100'000, Mode::Wfm);
    EXPECT_EQ(playing(wait_for(Kind::Playing)), 101'100'000u);
    // 101.1 MHz minus the 250 kHz offset is 100.85 MHz.
    EXPECT_NEAR(stick->tuned_hz(), 100'850'000.0, 100.0);
    EXPECT_EQ(stick->sample_rate(), 1'152'000.0);
    let_run(1s);

    // The transfers logged so far; the loop below starts here to look only at what the tune
    // caused.
    const std::size_t mark = stick->transfers().size();
    send(RadioCommand::Tune{101'300'000});
    EXPECT_EQ(playing(wait_for(Kind::Playing)), 101'300'000u);
    EXPECT_NEAR(stick->tuned_hz(), 101'050'000.0, 100.0);
    // The tune comes between two reads: at most the read under way before the first tuning write.
    const auto log_after = stick->transfers();
    std::size_t reads_before_tuning = 0;
    for (std::size_t i = mark; i < log_after.size(); ++i) {
        // The first control write after the mark is taken as the start of the tuning. Reads
        // counted before it are those the tune had to wait for.
        if (log_after[i].kind == testkit::SimTransfer::Kind::ControlOut) break;
        reads_before_tuning += log_after[i].kind == testkit::SimTransfer::Kind::BulkIn;
    }
    EXPECT_LE(reads_before_tuning, 1u);
    let_run(1s);
    stop();

    // One read thrown away after the open and one after the retune; every other block reached the
    // worker whole.
    EXPECT_EQ(script->count(DKind::Samples) + 2, reads(*stick));
    const auto seen = script->copy();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, DKind::TuneEpoch);
    EXPECT_EQ(seen[0].number, 1u);
    EXPECT_EQ(seen[1].kind, DKind::Reset);
    EXPECT_EQ(seen[2].kind, DKind::WantedFrequency);
    EXPECT_EQ(seen[2].number, 101'100'000u);
    EXPECT_EQ(seen[3].kind, DKind::Samples);
    // A whole block: 32,768 pairs of two bytes.
    EXPECT_EQ(seen[3].number, 65'536u);
    // Index 0 is the epoch, 1 the Reset and 2 the new wanted frequency, the same order as after
    // the open. The worker thus learns of the new epoch before it clears its state.
    const auto retuned = after(seen, DKind::TuneEpoch, 2);
    ASSERT_GE(retuned.size(), 3u);
    EXPECT_EQ(retuned[1].kind, DKind::Reset);
    EXPECT_EQ(retuned[2].number, 101'300'000u);
}

// The second tune waits in the queue while the first is carried out, and must not replace it: both
// report Playing and both reach the worker.
TEST_F(RadioThreadTest, TwoTunesQueuedTogetherAreBothCarriedOut) {
    auto stick = usb->plug(paced_stick("1"));
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    send(RadioCommand::Tune{95'500'000});
    send(RadioCommand::Tune{88'300'000});
    EXPECT_EQ(playing(wait_for(Kind::Playing)), 95'500'000u);
    EXPECT_EQ(playing(wait_for(Kind::Playing)), 88'300'000u);
    let_run(500ms);
    // Two tunes give two reports, so a third Playing would mean that one was carried out twice.
    EXPECT_EQ(count(drain(), Kind::Playing), 0u);
    EXPECT_NEAR(stick->tuned_hz(), 88'050'000.0, 100.0);
    stop();
    const auto seen = script->copy();
    ASSERT_FALSE(after(seen, DKind::WantedFrequency, 95'500'000).empty());
    // The inner call cuts the list at 95.5 MHz and the outer one looks for 88.3 MHz in the rest,
    // so this fails if the order is reversed.
    EXPECT_FALSE(after(after(seen, DKind::WantedFrequency, 95'500'000), DKind::WantedFrequency, 88'300'000).empty());
}

// The worker asks to follow a P25 call: only the stick moves, the radio's frequency stays, and
// a request made before the latest Reset or SetMode is left alone.
TEST_F(RadioThreadTest, TuneRequestsMoveTheStickAndOldEpochsAreDropped) {
    auto stick = usb->plug(paced_stick("1"));
    start(851'012'500, Mode::Nfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    // A block at the worker shows that it is running before the test sends requests through it.
    ASSERT_TRUE(eventually([&] { return script->count(DKind::Samples) > 0; }));
    // Both are stick frequencies with the offset taken off: 851.0125 MHz becomes 850.7625 and the
    // call on 852.5 MHz becomes 852.25.
    const double control = 850'762'500.0;
    const double voice = 852'250'000.0;
    // The tuner's synthesiser steps by a few hundred hertz up here.
    const auto near = [&](double hz) { return std::abs(stick->tuned_hz() - hz) < 500; };

    // The fields are 0 to go to a frequency, the frequency, and the epoch the request belongs to;
    // 1 is the epoch of the open.
    script->send_tune_request({0, 852'500'000, 1});
    EXPECT_TRUE(eventually([&] { return near(voice); }));
    EXPECT_TRUE(eventually([&] { return script->count(DKind::ResetP25) == 1; }));
    // Back to the control channel whatever the request's other fields hold.
    script->send_tune_request({1, 12'345, 99});
    EXPECT_TRUE(eventually([&] { return near(control); }));
    EXPECT_TRUE(eventually([&] { return script->count(DKind::ResetP25) == 2; }));
    // Following sends ResetP25 and no Reset, so the one Reset counted is still that of the open.
    EXPECT_EQ(script->count(DKind::Reset), 1u);

    // Setting the mode it already has still begins epoch 2. The test waits until the worker has
    // been told before it sends a request with the old number.
    send(RadioCommand::SetMode{Mode::Nfm});
    ASSERT_TRUE(eventually([&] { return !after(script->copy(), DKind::TuneEpoch, 2).empty(); }));
    script->send_tune_request({0, 852'500'000, 1});
    let_run(1s);
    EXPECT_TRUE(near(control));
    // The request carried epoch 1 and the current one is 2, so the stick didn't move and no
    // further ResetP25 was sent.
    EXPECT_EQ(script->count(DKind::ResetP25), 2u);

    // Following again, then SetMode: the stick comes back to the control channel.
    script->send_tune_request({0, 852'500'000, 2});
    EXPECT_TRUE(eventually([&] { return near(voice); }));
    send(RadioCommand::SetMode{Mode::Am});
    EXPECT_TRUE(eventually([&] { return near(control); }));
    // Playing tells of the radio's own frequency, which stayed at 851.0125 MHz through all these
    // moves.
    EXPECT_EQ(count(drain(), Kind::Playing), 0u);
    stop();
}

// Crossing 25 MHz on a stick without an HF front end reopens it with direct sampling on the
// branch SDR_DIRECT names; the reopen reports Playing, not Reconnected.
TEST_F(RadioThreadTest, CrossingTwentyFiveMegahertzReopensInDirectSampling) {
    struct Case {
        const char* sdr_direct;
        DirectSampleMode branch;
    };
    // Just "i" in either case picks the other branch; unset, "q" and the longer "iq" all give
    // OnSwapped.
    const Case cases[] = {
        {nullptr, DirectSampleMode::OnSwapped},
        {"i", DirectSampleMode::On},
        {"I", DirectSampleMode::On},
        {"iq", DirectSampleMode::OnSwapped},
        {"q", DirectSampleMode::OnSwapped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdr_direct ? c.sdr_direct : "(unset)");
        if (c.sdr_direct) {
            ::setenv("SDR_DIRECT", c.sdr_direct, 1);
        } else {
            ::unsetenv("SDR_DIRECT");
        }
        auto stick = usb->plug(paced_stick("1"));
        start(28'000'000, Mode::Usb);
        ASSERT_TRUE(wait_for(Kind::Playing));
        EXPECT_EQ(stick->direct_sampling(), DirectSampleMode::Off);
        send(RadioCommand::Tune{14'200'000});
        EXPECT_EQ(playing(wait_for(Kind::Playing)), 14'200'000u);
        EXPECT_EQ(stick->direct_sampling(), c.branch);
        // Direct sampling keeps the same offset: 14.2 MHz minus 250 kHz is 13.95 MHz.
        EXPECT_NEAR(stick->tuned_hz(), 13'950'000.0, 10.0);
        // And back above 25 MHz: a fresh open without direct sampling.
        send(RadioCommand::Tune{28'400'000});
        EXPECT_EQ(playing(wait_for(Kind::Playing)), 28'400'000u);
        EXPECT_EQ(stick->direct_sampling(), DirectSampleMode::Off);
        stop();
        EXPECT_EQ(count(log, Kind::Reconnected), 0u);
        std::size_t claims = 0;
        for (const auto& t : stick->transfers()) claims += t.kind == testkit::SimTransfer::Kind::Claim;
        // One claim for each open: the start at 28 MHz, the reopen for 14.2 MHz and the reopen for
        // 28.4 MHz.
        EXPECT_EQ(claims, 3u);
        // Each case plugs in its own stick, so this one has to go, and the log is emptied so the
        // counts start at zero.
        usb->unplug(*stick);
        log.clear();
    }
}

TEST_F(RadioThreadTest, BlogV4RetunesBelowTwentyFiveMegahertzWithoutReopening) {
    auto config = testkit::blog_v4_config();
    config.paced = true;
    auto stick = usb->plug(config);
    start(28'000'000, Mode::Usb);
    ASSERT_TRUE(wait_for(Kind::Playing));
    send(RadioCommand::Tune{14'200'000});
    EXPECT_EQ(playing(wait_for(Kind::Playing)), 14'200'000u);
    EXPECT_EQ(stick->direct_sampling(), DirectSampleMode::Off);
    EXPECT_NEAR(stick->tuned_hz(), 13'950'000.0, 100.0);
    stop();
    std::size_t claims = 0;
    for (const auto& t : stick->transfers()) claims += t.kind == testkit::SimTransfer::Kind::Claim;
    // A single claim shows that the stick stayed open across the 25 MHz border.
    EXPECT_EQ(claims, 1u);
}

TEST_F(RadioThreadTest, BlogV4CannotPlayBelow250Kilohertz) {
    auto config = testkit::blog_v4_config();
    config.paced = true;
    usb->plug(config);
    // Starts on a frequency the stick can play, so the refusal below comes from the tune and not
    // from the open.
    start(1'000'000, Mode::Am);
    ASSERT_TRUE(wait_for(Kind::Playing));
    send(RadioCommand::Tune{198'000});
    auto said = wait_for(Kind::Say);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->as<RadioEvent::Say>()->sentence, "This radio stick can't play below 250 kHz.");
    stop();
}

// A stick that refuses the new frequency stays where it was, and the user hears so.
TEST_F(RadioThreadTest, FailedTuneIsToldInsteadOfPlaying) {
    auto stick = usb->plug(paced_stick("1"));
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    // Set once the radio is playing, so the open succeeds and the control writes of the tune fail
    // while sample reads go on.
    stick->set_fault_hook([](const testkit::SimTransfer& t) {
        return t.kind == testkit::SimTransfer::Kind::ControlOut ? testkit::SimFault::fail(UsbErrorKind::Stalled)
                                                                 : testkit::SimFault::none();
    });
    send(RadioCommand::Tune{101'300'000});
    auto said = wait_for(Kind::Say);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->as<RadioEvent::Say>()->sentence, "The radio stick couldn't tune to 101.3 MHz.");
    let_run(500ms);
    drain();
    // The one Playing is that of the start; the failed tune must not add another.
    EXPECT_EQ(count(log, Kind::Playing), 1u);
    // Taken off before the stop, so that shutting the stick down isn't met with the same failure.
    stick->set_fault_hook(nullptr);
    stop();
}

TEST_F(RadioThreadTest, UnpluggedStickIsToldOnceAndWelcomedBack) {
    auto stick = usb->plug(paced_stick("1"));
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    usb->unplug(*stick);
    auto gone = wait_for(Kind::StickUnplugged);
    ASSERT_TRUE(gone);
    // Refers into `gone`, which stays in scope to the end of the test; the name is used again for
    // the sentence on return.
    const auto& u = *gone->as<RadioEvent::StickUnplugged>();
    EXPECT_EQ(u.sentence, u.stick_name + " unplugged. The radio stopped until it's back.");
    let_run(10s);
    drain();
    // Ten seconds without the stick must not repeat the message or turn it into one of the other
    // two kinds.
    EXPECT_EQ(count(log, Kind::StickUnplugged), 1u);
    EXPECT_EQ(count(log, Kind::Disconnected), 0u);
    EXPECT_EQ(count(log, Kind::NoRadio), 0u);

    usb->plug_back(*stick);
    // The radio comes back on its old frequency by itself, and Playing comes before the sentence
    // that tells of it.
    EXPECT_EQ(playing(wait_for(Kind::Playing)), 101'100'000u);
    auto back = wait_for(Kind::Say);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->as<RadioEvent::Say>()->sentence, u.stick_name + " plugged back in. The radio is back on it.");
    stop();
}

// A read that fails while the stick stays listed (here a stall past the read's time limit).
TEST_F(RadioThreadTest, ReadErrorOnAListedStickGivesDisconnectedThenReconnected) {
    auto stick = usb->plug(paced_stick("1"));
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    stick->set_stalled(true);
    ASSERT_TRUE(wait_for(Kind::Disconnected));
    // Lifted after Disconnected has been seen, so that a new open can read blocks again.
    stick->set_stalled(false);
    auto again = wait_for(Kind::Reconnected);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->as<RadioEvent::Reconnected>()->frequency, 101'100'000u);
    EXPECT_EQ(count(log, Kind::NoRadio), 0u);
    EXPECT_EQ(count(log, Kind::StickUnplugged), 0u);
    stop();
}

TEST_F(RadioThreadTest, StalledStickStillLetsQuitThrough) {
    auto stick = usb->plug(paced_stick("1"));
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    stick->set_stalled(true);
    stop();  // Quit, RadioStopped, both threads gone
    // Quit must get through although the reads hang, and the stick must be closed by the time
    // `stop()` returns.
    EXPECT_FALSE(stick->is_open());
}

TEST_F(RadioThreadTest, NoStickIsToldOnceAndRetried) {
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::NoRadio));
    let_run(10s);
    drain();
    // The radio goes on trying all this time, as the stick plugged in below shows, but tells of it
    // once.
    EXPECT_EQ(count(log, Kind::NoRadio), 1u);
    // Commands still work while there is no stick.
    send(RadioCommand::StopScan{});
    EXPECT_TRUE(wait_for(Kind::ScanNeedsStick));
    send(RadioCommand::Tune{95'500'000});
    usb->plug(paced_stick("1"));
    // The tune sent without a stick was remembered: the first stick to appear plays 95.5 MHz, not
    // the 101.1 MHz of the start.
    EXPECT_EQ(playing(wait_for(Kind::Playing)), 95'500'000u);
    stop();
}

// Right after a driver installation the first opens are retried silently.
TEST_F(RadioThreadTest, StartWaitRetriesSilently) {
    // Read before the start, so the measured time can't come out shorter than the wait itself.
    const SteadyTime t0 = clock->steady_now();
    start(101'100'000, Mode::Wfm, false, 15s);
    ASSERT_TRUE(wait_for(Kind::NoRadio));
    EXPECT_GE(clock->steady_now() - t0, 15s);
    stop();
}

TEST_F(RadioThreadTest, MovesToTheOtherStickAndBack) {
    auto first = usb->plug(paced_stick("1"));
    auto second = usb->plug(paced_stick("2"));
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    // The names are taken while both sticks are plugged in, since unplugging the first changes the
    // list.
    const std::string first_name = stick_choice_name(list_sticks().at(0).key);
    const std::string second_name = stick_choice_name(list_sticks().at(1).key);
    EXPECT_TRUE(first->is_open());

    usb->unplug(*first);
    auto moved = wait_for(Kind::Say);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->as<RadioEvent::Say>()->sentence, first_name + " unplugged. The radio moved to " + second_name + ".");
    EXPECT_TRUE(second->is_open());

    usb->plug_back(*first);
    auto back = wait_for(Kind::Say);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->as<RadioEvent::Say>()->sentence, first_name + " plugged back in. The radio is back on it.");
    EXPECT_TRUE(first->is_open());
    EXPECT_FALSE(second->is_open());
    stop();
    // With a second stick to move to, the radio never stopped, so neither message for a lost stick
    // may appear.
    EXPECT_EQ(count(log, Kind::StickUnplugged), 0u);
    EXPECT_EQ(count(log, Kind::Disconnected), 0u);
}

TEST_F(RadioThreadTest, BusyStickIsToldOnceAndTakenWhenFree) {
    usb->plug(paced_stick("1"));
    auto second = usb->plug(paced_stick("2"));
    const std::string first_key = list_sticks().at(0).key;
    const std::string second_key = list_sticks().at(1).key;
    // Planes takes the second stick before the radio starts, so the radio has to play on the
    // first.
    auto planes = open_stick(Job::Planes, StickChoice::only(second_key), std::nullopt);
    ASSERT_TRUE(planes);
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));

    RadioChoices choices = load_radios();
    set_job_choice(choices, Job::Radio, second_key);
    // Saving is all it takes: the running radio notices the new choice without a command.
    save_radios(choices);
    auto busy = wait_for(Kind::Say);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->as<RadioEvent::Say>()->sentence, stick_choice_name(second_key) + " is busy with Planes, so the radio is staying on " +
                                                       stick_choice_name(first_key) + ".");
    // Saving again (or tuning) does not say it again.
    save_radios(load_radios());
    send(RadioCommand::Tune{95'500'000});
    ASSERT_TRUE(wait_for(Kind::Playing));
    let_run(5s);
    drain();
    // The one sentence is the busy message from above; saving again, tuning and five seconds of
    // waiting added none.
    EXPECT_EQ(count(log, Kind::Say), 1u);

    // Planes lets go: the radio moves there.
    release_stick(planes->open_number);
    planes.reset();
    // No command is sent here either; the radio has to find out for itself that the stick is free.
    ASSERT_TRUE(eventually([&] { return second->is_open(); }));
    // The move keeps the frequency tuned in the meantime, 95.5 MHz.
    EXPECT_EQ(playing(wait_for(Kind::Playing)), 95'500'000u);
    stop();
}

TEST_F(RadioThreadTest, QuitPowersTheStickDown) {
    auto stick = usb->plug(paced_stick("1"));
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    // Set by hand, as if a scan were running, so that the checks below show that quitting clears
    // both.
    shared->scanning.store(true);
    shared->scan_level.store(7);
    stop();
    EXPECT_FALSE(stick->is_open());
    EXPECT_EQ(stick->block_reg(2, 0x3000), 0x20);  // demodulator and ADCs off
    EXPECT_FALSE(shared->scanning.load());
    EXPECT_EQ(shared->scan_level.load(), 0u);
    EXPECT_EQ(shared->sound_ring.size(), 0u);
    // The stick is free for another job.
    EXPECT_TRUE(open_stick(Job::Planes, StickChoice::any(), std::nullopt).has_value());
}

TEST_F(RadioThreadTest, QuitWithoutAStickAndADroppedSenderBothEndTheThread) {
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::NoRadio));
    stop();

    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::NoRadio));
    // Drops the sender without a Quit, which the thread has to take as the end as well.
    commands.reset();
    EXPECT_TRUE(wait_for(Kind::RadioStopped));
    // A count of 1 leaves the fixture's own reference, so the threads have let go of the shared
    // state.
    EXPECT_TRUE(eventually([&] { return shared.use_count() == 1; }));
    // With `commands` gone no Quit can be sent, so the fixture is told that the radio has already
    // ended.
    running = false;
}

TEST_F(RadioThreadTest, WorkerEventsAreForwardedInOrder) {
    usb->plug(paced_stick("1"));
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    ASSERT_TRUE(eventually([&] { return script->started.load(); }));
    script->send_event(RadioEvent{RadioEvent::StationName{"KXYZ"}});
    script->send_event(RadioEvent{RadioEvent::Stereo{true}});
    script->send_event(RadioEvent{RadioEvent::SongText{"Now playing"}});
    auto name = wait_for(Kind::StationName);
    ASSERT_TRUE(name);
    auto rest = drain();
    // The two later events may still be on their way, so they are collected until both are in or 2
    // s pass without another.
    while (rest.size() < 2 && eventually([&] { return events.pending() > 0; }, 2s)) {
        auto more = drain();
        rest.insert(rest.end(), more.begin(), more.end());
    }
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest[0].kind(), Kind::Stereo);
    EXPECT_EQ(rest[1].as<RadioEvent::SongText>()->text, "Now playing");
    const auto before = notice->count();
    // Playing and the three events of the worker make four.
    EXPECT_GE(before, 4u);  // one notice a send
    stop();
}

// A worker that falls far behind: the waiting blocks stay at 16 while every control message
// still reaches it, in order.
TEST_F(RadioThreadTest, WorkerFallingBehindKeepsTheBacklogBounded) {
    usb->plug(paced_stick("1"));
    start(101'100'000, Mode::Wfm);
    ASSERT_TRUE(wait_for(Kind::Playing));
    ASSERT_TRUE(eventually([&] { return script->started.load(); }));
    script->hold = true;
    let_run(3s);  // about 105 blocks
    send(RadioCommand::SetMode{Mode::Nfm});
    send(RadioCommand::Tune{95'500'000});
    ASSERT_TRUE(wait_for(Kind::Playing));
    send(RadioCommand::SetMode{Mode::Am});
    let_run(2s);
    {
        // The queue is reached through the script, so its lock is held while the pointer and the
        // counts are read.
        std::lock_guard lock(script->mutex);
        ASSERT_NE(script->queue, nullptr);
        EXPECT_LE(script->queue->waiting_samples(), DspQueue::max_waiting_samples);
        // About 35 blocks a second for 5 s is some 175, of which no more than 16 may wait, so well
        // over 100 were dropped.
        EXPECT_GT(script->queue->dropped_samples(), 100u);
    }
    // Released before the stop, so the worker reads what is left in the queue and the control
    // messages can be compared.
    script->hold = false;
    stop();

    std::vector<std::pair<DKind, std::uint64_t>> control;
    for (const auto& s : script->copy())
        if (s.kind != DKind::Samples) control.emplace_back(s.kind, s.number);
    // Both commands begin a new epoch, but a tune adds a Reset and the wanted frequency while
    // SetMode sends the mode alone. None of these may be lost or change places when blocks are
    // dropped around them.
    const std::vector<std::pair<DKind, std::uint64_t>> expected = {
        {DKind::TuneEpoch, 1}, {DKind::Reset, 0}, {DKind::WantedFrequency, 101'100'000},
        {DKind::TuneEpoch, 2}, {DKind::SetMode, static_cast<std::uint64_t>(Mode::Nfm)},
        {DKind::TuneEpoch, 3}, {DKind::Reset, 0}, {DKind::WantedFrequency, 95'500'000},
        {DKind::TuneEpoch, 4}, {DKind::SetMode, static_cast<std::uint64_t>(Mode::Am)},
    };
    EXPECT_EQ(control, expected);
}

}  // namespace
}  // namespace bw::radiotest
