/*
 * Checks the rules that decide when a job may start, when a paused radio restarts, and which
 * window comes to the front. The waiting-list tests pass the same WaitingLists from one call to
 * the next while ScriptedFacts supplies the state of the sticks, so a later answer depends on the
 * lists an earlier call left. The pause tests do the same with a JobPause, whose count of stopping
 * jobs and paused flag together decide a restart. The window tests drive FakeWindows, where
 * bringing a window forward also makes it active, so repeated calls walk on from there. Tests that
 * start a thread run on a fake clock and wait for the thread to settle before they move the time.
 */
#include "src/sticks/jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/fake_clock.h"
#include "testkit/scripted_facts.h"
#include "testkit/stick_registry.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

const std::vector<Job> radio_and_planes{Job::Radio, Job::Planes};

// Follows one job from blocked to started. The first plan puts it on the unplugged list and gives
// the sentence, a repeat through plan_job_start_text gives an empty text, and
// take_job_from_waiting clears the list again.
TEST(WaitingLists, PlanningPutsAJobOnOneListAndSpeaksOnce) {
    ScriptedFacts facts;
    WaitingLists lists;
    facts.unplugged[Job::Ft8] = {"Blue isn't plugged in. FT8 starts when it's back.", "Blue"};

    EXPECT_EQ(plan_job_start_text(lists, Job::Ft8, radio_and_planes, facts),
              "Blue isn't plugged in. FT8 starts when it's back.");
    // The list of active jobs must reach the facts unchanged, because whether a stick is free can
    // depend on who else is running.
    EXPECT_EQ(facts.seen_active, radio_and_planes);
    EXPECT_EQ(lists.unplugged_stick, std::vector<Job>{Job::Ft8});
    // The sentence and the stick's name are separate halves of the scripted fact: planning returns
    // the first, and the blocked reason is built from the second.
    EXPECT_EQ(job_blocked_reason(lists, Job::Ft8, facts), "Blue unplugged");
    // A listener that keeps failing: nothing new to say, still on the list once.
    EXPECT_EQ(plan_job_start_text(lists, Job::Ft8, radio_and_planes, facts), "");
    // The window's own planning always gives the sentence.
    EXPECT_EQ(plan_job_start(lists, Job::Ft8, radio_and_planes, facts),
              "Blue isn't plugged in. FT8 starts when it's back.");
    EXPECT_EQ(lists.unplugged_stick, std::vector<Job>{Job::Ft8});

    // The stick returns and the listener starts on it.
    facts.holding[Job::Ft8] = "Blue";
    // The sentence names the stick the job now holds, so the holding has to be in place before
    // this call.
    EXPECT_EQ(take_job_from_waiting(lists, Job::Ft8, facts), "Started on Blue.");
    EXPECT_EQ(lists, WaitingLists{});
}

// Several obstacles can hold at once, and the first in the order busy, unplugged, every stick busy
// decides both the sentence and the list. In the first row all three are set, yet the job lands on
// the busy list alone.
TEST(WaitingLists, TheOrderOfTheChecks) {
    struct Case {
        const char* name;
        bool busy, unplugged, all_busy;
        // No value means the job may start, and then it is put on no list.
        std::optional<std::string> sentence;
        // The three lists in order: waiting for any stick, waiting for one busy stick, waiting for
        // an unplugged stick.
        WaitingLists after;
        // The reason is asked for after planning and so follows from the list the job landed on.
        // The last row is on no list and still gets the text for every stick being busy, which is
        // the fallback.
        const char* reason;
    };
    const Job J = Job::Acars;
    const Case cases[] = {
        {"busy goes first", true, true, true, "Busy.", {{}, {J}, {}}, "Stick of key-a is busy"},
        {"then unplugged", false, true, true, "Gone.", {{}, {}, {J}}, "Red unplugged"},
        {"then every stick busy",
         false,
         false,
         true,
         "Every stick is busy. FT8 starts when one is free.",
         {{J}, {}, {}},
         "every stick is busy"},
        {"else it may start", false, false, false, std::nullopt, {}, "every stick is busy"},
    };
    for (const Case& c : cases) {
        ScriptedFacts facts;
        if (c.busy) facts.busy[J] = "Busy.";
        if (c.unplugged) facts.unplugged[J] = {"Gone.", "Red"};
        facts.all_busy[J] = c.all_busy;
        // Set in every row, though it shows up in the reason just where the job waits for its busy
        // stick.
        facts.choice_key[J] = "key-a";
        WaitingLists lists;
        EXPECT_EQ(plan_job_start(lists, J, radio_and_planes, facts), c.sentence) << c.name;
        EXPECT_EQ(lists, c.after) << c.name;
        EXPECT_EQ(job_blocked_reason(lists, J, facts), c.reason) << c.name;
    }
}

// The lists can be older than the facts. The job is on both the busy and the unplugged list, but
// no unplugged stick is scripted, so the reason steps down to the busy stick and, once the choice
// key is gone, to the general text.
TEST(WaitingLists, BlockedReasonFallsBackWhenTheStickFactsChanged) {
    ScriptedFacts facts;
    WaitingLists lists{{}, {Job::Planes}, {Job::Planes}};
    // Unplugged, but the stick is back: the busy reason, and without a choice key the last one.
    facts.choice_key[Job::Planes] = "k";
    EXPECT_EQ(job_blocked_reason(lists, Job::Planes, facts), "Stick of k is busy");
    facts.choice_key.clear();
    EXPECT_EQ(job_blocked_reason(lists, Job::Planes, facts), "every stick is busy");
}

TEST(WaitingLists, StartingAfterWaitingForAnyStickSaysNothing) {
    ScriptedFacts facts;
    facts.holding[Job::Radio] = "Blue";
    WaitingLists lists{{Job::Radio, Job::Ft8}, {}, {}};
    // The job holds Blue and could name it, but it was waiting for any stick, so there is no
    // particular stick whose return is worth announcing.
    EXPECT_EQ(take_job_from_waiting(lists, Job::Radio, facts), std::nullopt);
    EXPECT_EQ(lists.any_stick, std::vector<Job>{Job::Ft8});

    // Waited for one stick, but holds none it can name: no sentence either.
    WaitingLists busy{{Job::Aprs}, {Job::Aprs}, {}};
    // The facts have a holding for the radio but none for this job, so there is no name to put in
    // a sentence. It must still come off both lists it was on.
    EXPECT_EQ(take_job_from_waiting(busy, Job::Aprs, facts), std::nullopt);
    EXPECT_EQ(busy, WaitingLists{});
}

// The job sits in the middle of the first list, at the start of the second and at the end of the
// third, so removal is tried at each position.
TEST(WaitingLists, ForgettingKeepsTheOthersInOrder) {
    WaitingLists lists{{Job::Planes, Job::Ft8, Job::Wspr}, {Job::Ft8, Job::Aprs}, {Job::Radio, Job::Ft8}};
    forget_waiting_job(lists, Job::Ft8);
    EXPECT_EQ(lists, (WaitingLists{{Job::Planes, Job::Wspr}, {Job::Aprs}, {Job::Radio}}));
}

// The flags are set in a mixed order to show that the result follows the order of the jobs and not
// the order in which they started.
TEST(ActiveJobs, InJobOrder) {
    RunningJobs running;
    EXPECT_TRUE(active_jobs(running).empty());
    running.space_pictures = true;
    running.radio = true;
    running.ft8 = true;
    running.planes = true;
    EXPECT_EQ(active_jobs(running), (std::vector<Job>{Job::Radio, Job::Planes, Job::Ft8, Job::SpacePictures}));
}

// Two sticks are enough for the radio and a job side by side, so the limit lies between 1 and 2.
// With no radio running there is nothing to pause.
TEST(RadioPause, OnlyWithFewerThanTwoSticksAndARunningRadio) {
    EXPECT_TRUE(radio_pause_needed(1, true));
    EXPECT_TRUE(radio_pause_needed(0, true));
    EXPECT_FALSE(radio_pause_needed(2, true));
    EXPECT_FALSE(radio_pause_needed(1, false));
}

TEST(RadioPause, RestartsOnceAfterTheLastJoinerReported) {
    // The pause is also noted in the stick registry, so a registry must be in place before
    // note_radio_paused is called.
    testkit::ScopedStickRegistry sticks(testkit::test_folder_path("jobs") / "radios.txt");
    JobPause pause;
    note_radio_paused(pause);
    EXPECT_TRUE(sticks->radio_paused_for_job());
    pause.stopping_jobs = 2;  // two windows closed quickly

    // The count goes 2, 1, 0, and the restart is granted at 0. Restarting at 1 could take a stick
    // that the other job is still letting go.
    EXPECT_FALSE(job_stopped(pause, false));
    EXPECT_EQ(pause.stopping_jobs, 1u);
    EXPECT_TRUE(job_stopped(pause, false));
    EXPECT_FALSE(pause.radio_paused_by_job);
    // A late report changes nothing more.
    EXPECT_FALSE(job_stopped(pause, false));
    // The count is unsigned, so a late report at 0 has to leave it there; a plain decrement would
    // wrap round to a huge number and hold back later restarts.
    EXPECT_EQ(pause.stopping_jobs, 0u);
}

// A restart needs a reason, either the pause flag or the request to restart after a job, and no
// joiner still running. An open stick window holds back the plain pause but not the explicit
// request, as the second and third rows show.
TEST(RadioPause, TheRestartRule) {
    struct Case {
        const char* name;
        bool paused, after_job, stick_window_open;
        std::uint32_t stopping;
        bool idle_start;  // restart_radio_if_idle
        // Granting the restart clears the pause flag, so the same pause can't restart the radio
        // twice. A refusal leaves the flag set for a later try.
        bool paused_after;
    };
    const Case cases[] = {
        {"paused, nothing holds it", true, false, false, 0, true, false},
        {"a stick window is still open", true, false, true, 0, false, true},
        {"the weather switch asked for it", false, true, true, 0, true, false},
        {"not paused", false, false, false, 0, false, false},
        {"a joiner still runs", true, true, false, 1, false, true},
    };
    for (const Case& c : cases) {
        JobPause pause;
        pause.radio_paused_by_job = c.paused;
        pause.restart_radio_after_job = c.after_job;
        pause.stopping_jobs = c.stopping;
        EXPECT_EQ(restart_radio_if_idle(pause, c.stick_window_open), c.idle_start) << c.name;
        EXPECT_EQ(pause.radio_paused_by_job, c.paused_after) << c.name;
    }
}

// A joiner that never reports would otherwise keep the radio paused for good. The limit is
// inclusive: at 9 s the count of 2 stands, at exactly 10 s it is dropped to 0 and the radio may
// start. At 20 s the pause is already used up, so the answer is no.
TEST(RadioPause, TheSafetyNetGivesUpOnJoinersAfterTenSeconds) {
    const SteadyTime t0{};
    JobPause pause;
    pause.radio_paused_by_job = true;
    pause.stopping_jobs = 2;
    pause.last_job_stop_at = t0;
    EXPECT_FALSE(job_stop_safety_net(pause, t0 + 9s, false));
    EXPECT_EQ(pause.stopping_jobs, 2u);
    EXPECT_TRUE(job_stop_safety_net(pause, t0 + 10s, false));
    EXPECT_EQ(pause.stopping_jobs, 0u);
    EXPECT_FALSE(job_stop_safety_net(pause, t0 + 20s, false));
}

// Polls in real time, for about 2 s at least, because the signal comes from another thread and the
// fake clock doesn't move by itself. A count above the one asked for passes too, so tests that
// need an exact number check it separately.
bool signalled_soon(const CountingNotice& notice, std::uint64_t count) {
    for (int i = 0; i < 2000 && notice.count() < count; ++i) std::this_thread::sleep_for(1ms);
    return notice.count() >= count;
}

// Waits until one thread has seen the fake clock's present time and waits on.
bool one_waits_at_current_time(testkit::FakeClock& fake) {
    // Advancing the clock before the thread has begun its wait would start that wait at the later
    // time, and the test would then miss its end. The bound makes a thread that never waits fail
    // the test instead of hanging it.
    for (int i = 0; i < 10'000 && fake.waiting_at_current_time() != 1; ++i) std::this_thread::sleep_for(1ms);
    return fake.waiting_at_current_time() == 1;
}

TEST(JobJoiner, ReportsOnTheDoneMessageOrAfterThreeSeconds) {
    testkit::ScopedFakeClock fake;
    auto notice = std::make_shared<CountingNotice>();
    JobPause pause;

    // No listener ran: it reports at once.
    spawn_job_joiner(pause, std::nullopt, WakeSender(notice));
    // The count goes up in the call itself and not on the new thread, so it can be read at once.
    EXPECT_EQ(pause.stopping_jobs, 1u);
    // This time is what the ten-second safety net measures from.
    EXPECT_EQ(pause.last_job_stop_at, fake->steady_now());
    EXPECT_TRUE(signalled_soon(*notice, 1));

    // The worker is joined.
    auto [done_sender, done] = make_channel<JobJoined>();
    spawn_job_joiner(pause, std::move(done), WakeSender(notice));
    done_sender.send(JobJoined{});
    EXPECT_TRUE(signalled_soon(*notice, 2));

    // The worker never reports: the joiner waits 3 s, not longer.
    auto [silent_sender, silent] = make_channel<JobJoined>();
    // The sender stays in scope without sending, so the time limit is what ends this wait.
    spawn_job_joiner(pause, std::move(silent), WakeSender(notice));
    ASSERT_TRUE(one_waits_at_current_time(*fake));
    fake->advance(2900ms);
    // Confirms that the joiner has looked at the clock at 2.9 s and gone back to waiting. Without
    // this, the unchanged count below could just mean it hadn't woken yet.
    ASSERT_TRUE(one_waits_at_current_time(*fake));
    EXPECT_EQ(notice->count(), 2u);
    fake->advance(100ms);
    EXPECT_TRUE(signalled_soon(*notice, 3));
    // One for each joiner started. The joiners signal but don't lower the count; that is left to
    // job_stopped or the safety net.
    EXPECT_EQ(pause.stopping_jobs, 3u);
}

// The program's windows as a test lays them out.
class FakeWindows final : public ProgramWindows {
public:
    // The handles run without gaps from main to sound_output_box, which exists() relies on. 0
    // stands for no window, so a new handle must not use it.
    static constexpr WindowHandle main = 1, planes = 2, talking = 3, planes_dialog = 4, main_dialog = 5, other = 6,
                                  sound_output = 7, sound_output_box = 8;
    std::vector<WindowHandle> open{};
    std::vector<WindowHandle> dialogs{};
    // Owners can be chained: sound_output_box belongs to sound_output, which belongs to main. A
    // window missing here has no owner.
    std::map<WindowHandle, WindowHandle> owners{
        {planes_dialog, planes}, {main_dialog, main}, {sound_output, main}, {sound_output_box, sound_output}};
    std::map<WindowHandle, WindowHandle> activate_instead;  // 0: can't be brought forward
    WindowHandle active = main;
    WindowHandle foreground = main;
    bool menu = false, minimised = false, enabled = true, tray = false;
    std::vector<std::string> spoken;
    std::vector<WindowHandle> brought;
    int restored = 0, retries = 0;

    WindowHandle main_window() override { return main; }
    std::vector<WindowHandle> open_window_handles() override { return open; }
    std::vector<WindowHandle> open_dialog_handles() override { return dialogs; }
    bool in_menu_loop() override { return menu; }
    WindowHandle active_window() override { return active; }
    WindowHandle foreground_window() override { return foreground; }
    WindowHandle owner_of(WindowHandle w) override { return owners.contains(w) ? owners[w] : 0; }
    // A range check, so 0 and an unknown handle such as 99 count as destroyed.
    bool exists(WindowHandle w) override { return w >= main && w <= sound_output_box; }
    WindowHandle window_to_activate(WindowHandle w) override {
        return activate_instead.contains(w) ? activate_instead[w] : w;
    }
    bool main_window_minimised() override { return minimised; }
    bool main_window_enabled() override { return enabled; }
    bool in_tray() override { return tray; }
    // Clears the minimised state as a real restore would, so a test has to set it again before it
    // can expect a second restore.
    void restore_main_window() override {
        ++restored;
        minimised = false;
    }
    // Moves both the active and the foreground window, so the next F6 goes on from the window just
    // brought forward.
    void bring_to_front(WindowHandle w) override {
        brought.push_back(w);
        active = foreground = w;
    }
    void announce(const std::string& s) override { spoken.push_back(s); }
    // Just counts the request; the test itself makes the repeated calls.
    void retry_restore_later() override { ++retries; }
};

// The cycle is the main window, then the open windows in their listed order, then the main window
// again. With none open it speaks instead of bringing the main window forward once more.
TEST(WindowCycle, F6GoesThroughTheOpenWindowsAndBack) {
    FakeWindows w;
    switch_to_next_window(w);
    EXPECT_EQ(w.spoken, std::vector<std::string>{"No other windows are open."});
    EXPECT_TRUE(w.brought.empty());

    w.open = {FakeWindows::planes, FakeWindows::talking};
    for (int i = 0; i < 3; ++i) switch_to_next_window(w);
    EXPECT_EQ(w.brought, (std::vector<WindowHandle>{FakeWindows::planes, FakeWindows::talking, FakeWindows::main}));

    // From a dialog of the planes window the cycle goes on after the planes window.
    w.brought.clear();
    w.active = FakeWindows::planes_dialog;
    switch_to_next_window(w);
    EXPECT_EQ(w.brought, std::vector<WindowHandle>{FakeWindows::talking});
}

// An open menu, a box of the main window and no active window each leave F6 without effect, and
// without a spoken word.
TEST(WindowCycle, WhenF6DoesNothingOrSkips) {
    FakeWindows w;
    w.open = {FakeWindows::planes, FakeWindows::talking};
    w.menu = true;
    switch_to_next_window(w);
    w.menu = false;
    w.active = FakeWindows::main_dialog;  // a box of the main window doesn't count
    switch_to_next_window(w);
    w.active = 0;
    switch_to_next_window(w);
    EXPECT_TRUE(w.brought.empty());
    EXPECT_TRUE(w.spoken.empty());

    // A window that can't be brought forward is passed over; the main window is restored first.
    w.active = FakeWindows::talking;
    // From talking, the next stop would be main, but 0 marks it as impossible to bring forward, so
    // the cycle goes one further to planes.
    w.activate_instead[FakeWindows::main] = 0;
    switch_to_next_window(w);
    EXPECT_EQ(w.brought, std::vector<WindowHandle>{FakeWindows::planes});
    w.activate_instead.clear();
    w.minimised = true;
    switch_to_next_window(w);  // from the planes window on to talking planes
    switch_to_next_window(w);
    EXPECT_EQ(w.restored, 1);
    EXPECT_EQ(w.brought.back(), FakeWindows::main);

    // A minimised main window with a box of its own open: restored, and the box comes forward.
    w.minimised = true;
    w.active = FakeWindows::talking;
    // The window to bring forward is looked up separately from the one chosen in the cycle: main
    // is restored, but its box is what comes to the front.
    w.activate_instead[FakeWindows::main] = FakeWindows::main_dialog;
    switch_to_next_window(w);
    EXPECT_EQ(w.restored, 2);
    EXPECT_EQ(w.brought.back(), FakeWindows::main_dialog);
}

// A dialog counts through its owner when that owner is an open job window, while a box owned by
// the main window doesn't. For focus, the dialog is reported as the window that owns it.
TEST(WindowCycle, ProgramWindowsAndFocus) {
    FakeWindows w;
    w.open = {FakeWindows::planes};
    EXPECT_TRUE(is_program_window(w, FakeWindows::main));
    EXPECT_TRUE(is_program_window(w, FakeWindows::planes));
    EXPECT_TRUE(is_program_window(w, FakeWindows::planes_dialog));
    EXPECT_FALSE(is_program_window(w, FakeWindows::main_dialog));
    EXPECT_FALSE(is_program_window(w, FakeWindows::other));
    EXPECT_FALSE(is_program_window(w, 0));
    EXPECT_FALSE(is_program_window(w, 99));  // destroyed

    w.active = FakeWindows::planes_dialog;
    const FocusAnswer f = app_has_focus(w);
    EXPECT_TRUE(f.has_focus);
    EXPECT_EQ(f.current, FakeWindows::planes);
}

// sound_output and main_dialog are both owned by main, but the first is in the list of dialog
// windows and so counts as a window of its own. Its box then resolves to it, not to main.
TEST(WindowCycle, WhichActiveWindowsTheKeysOfEveryWindowWorkIn) {
    FakeWindows w;
    w.open = {FakeWindows::planes};
    w.dialogs = {FakeWindows::sound_output};
    struct Case {
        const char* name;
        WindowHandle active;
        bool has_focus;
        WindowHandle current;
    };
    const Case cases[] = {
        {"the main window", FakeWindows::main, true, FakeWindows::main},
        {"a job window", FakeWindows::planes, true, FakeWindows::planes},
        {"a box of a job window", FakeWindows::planes_dialog, true, FakeWindows::planes},
        {"a dialog window over the main window", FakeWindows::sound_output, true, FakeWindows::sound_output},
        {"a box of that dialog window", FakeWindows::sound_output_box, true, FakeWindows::sound_output},
        {"a box of the main window", FakeWindows::main_dialog, false, 0},
        {"another program's window", FakeWindows::other, false, 0},
        {"no active window", 0, false, 0},
    };
    for (const Case& c : cases) {
        w.active = c.active;
        const FocusAnswer f = app_has_focus(w);
        EXPECT_EQ(f.has_focus, c.has_focus) << c.name;
        // Without focus the current window has no meaning, so it isn't compared.
        if (c.has_focus) {
            EXPECT_EQ(f.current, c.current) << c.name;
        }
    }
    w.active = FakeWindows::sound_output;
    w.menu = true;
    EXPECT_FALSE(app_has_focus(w).has_focus) << "a menu of the dialog is open";
}

// A dialog window is a place to start from but not a stop in the cycle: with no job window open
// the answer is that there are no others, and with one open F6 goes to it.
TEST(WindowCycle, F6InADialogWindowGoesOnToTheJobWindows) {
    FakeWindows w;
    w.dialogs = {FakeWindows::sound_output};
    w.active = FakeWindows::sound_output;
    switch_to_next_window(w);
    EXPECT_EQ(w.spoken, std::vector<std::string>{"No other windows are open."});

    w.open = {FakeWindows::talking};
    w.active = FakeWindows::sound_output;
    switch_to_next_window(w);
    EXPECT_EQ(w.brought, std::vector<WindowHandle>{FakeWindows::talking});
}

// Activating the program leaves a restore pending, and until that has run, window activations are
// not remembered. Otherwise the main window, which Windows activates first, would overwrite the
// window to return to.
TEST(FrontWindowRestore, GivesTheFocusBackToTheChildWindow) {
    FakeWindows w;
    w.open = {FakeWindows::planes, FakeWindows::talking};
    FrontWindow front;
    program_activated(front, true);
    window_activated(front, w, FakeWindows::talking);  // ignored while the restore is pending
    EXPECT_EQ(front.front_window, std::nullopt);
    restore_front_window(front, w);  // nothing remembered: the main window in front is kept
    EXPECT_EQ(front.front_window, FakeWindows::main);
    EXPECT_FALSE(front.restore_pending);

    window_activated(front, w, FakeWindows::talking);
    program_activated(front, false);
    window_activated(front, w, FakeWindows::planes);  // not remembered while away
    // Alt+Tab back: Windows activates the main window, the talking planes list comes forward.
    program_activated(front, true);
    restore_front_window(front, w);
    EXPECT_EQ(w.brought, std::vector<WindowHandle>{FakeWindows::talking});
    EXPECT_FALSE(front.restore_pending);
}

// In each row nothing is brought forward and the restore is finished. A program window in front
// replaces the remembered one, while a foreign window leaves the memory as it was, here planes.
TEST(FrontWindowRestore, CasesThatKeepTheForegroundWindow) {
    struct Case {
        const char* name;
        WindowHandle front_window;
        WindowHandle foreground;
        bool enabled;
        std::optional<WindowHandle> front_after;
    };
    const Case cases[] = {
        {"the main window is disabled by a dialog", FakeWindows::planes, FakeWindows::main, false, FakeWindows::main},
        {"another program window is in front", FakeWindows::talking, FakeWindows::planes, true, FakeWindows::planes},
        {"the remembered window closed", FakeWindows::other, FakeWindows::main, true, FakeWindows::main},
        {"a foreign window in front", FakeWindows::planes, FakeWindows::other, true, FakeWindows::planes},
    };
    for (const Case& c : cases) {
        FakeWindows w;
        w.open = {FakeWindows::planes, FakeWindows::talking};
        w.foreground = c.foreground;
        w.enabled = c.enabled;
        // Starts with the restore pending, so the check at the end shows that the call settled it.
        FrontWindow front{c.front_window, true, true, 0};
        restore_front_window(front, w);
        EXPECT_TRUE(w.brought.empty()) << c.name;
        EXPECT_EQ(front.front_window, c.front_after) << c.name;
        EXPECT_FALSE(front.restore_pending) << c.name;
    }
}

TEST(FrontWindowRestore, RetriesTenTimesWhileMinimisedAndStopsInTheTray) {
    FakeWindows w;
    w.minimised = true;
    FrontWindow front;
    program_activated(front, true);
    // The CBT hook skips the minimised main window.
    front.restore_pending = false;
    window_activated(front, w, FakeWindows::main);
    EXPECT_EQ(front.front_window, std::nullopt);
    front.restore_pending = true;

    // Two calls more than the limit: ten ask for a retry, and the calls after that ask for none
    // and leave the restore no longer pending.
    for (int i = 0; i < 12; ++i) restore_front_window(front, w);
    EXPECT_EQ(w.retries, 10);
    EXPECT_FALSE(front.restore_pending);

    program_activated(front, true);
    // In the tray the window is hidden on purpose, so the restore is dropped at once and the retry
    // count stays at 10.
    w.tray = true;
    restore_front_window(front, w);
    EXPECT_FALSE(front.restore_pending);
    EXPECT_EQ(w.retries, 10);
}

// Stops at 99 ms to show that nothing is signalled early, then adds the last millisecond to reach
// the limit exactly.
TEST(FrontWindowRestore, TheRetrySignalsAfterAHundredMilliseconds) {
    testkit::ScopedFakeClock fake;
    auto notice = std::make_shared<CountingNotice>();
    spawn_restore_retry(WakeSender(notice));
    ASSERT_TRUE(one_waits_at_current_time(*fake));
    fake->advance(99ms);
    ASSERT_TRUE(one_waits_at_current_time(*fake));
    EXPECT_EQ(notice->count(), 0u);
    fake->advance(1ms);
    EXPECT_TRUE(signalled_soon(*notice, 1));
}

}  // namespace
}  // namespace bw
