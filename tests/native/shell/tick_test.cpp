/*
 * Drives the steps of the periodic tick through a fake that supplies what the tick reads and
 * records what it says and does. A test sets the fake's fields, runs one step or a whole tick,
 * then compares the recorded sentences and calls, in order, with literal lists. What must last
 * from tick to tick lives in TickState and in the fake, so a test that checks "once only" keeps
 * both and ticks again. Time comes from a fake clock that the tests move by hand, which lets them
 * stand just before a limit and exactly on it.
 */
#include "src/shell/tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "testkit/fake_clock.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// The App, the stick tables and the windows as the tick sees them, with a record of what it did.
class FakeTick final : public TickServices {
public:
    // What the tick reads.
    std::vector<Stick> sticks;
    std::vector<Job> jobs;
    // This flag and the finish time below work as a pair: an unplugged stick goes unmentioned and
    // no driver is offered while the flag is set, or for less than 20 seconds after that time.
    bool install_running = false;
    std::optional<SteadyTime> install_finished;
    RadioChoices radios;
    // What the tick believes about the menu. The tick has to set it itself through the setter,
    // since inserting and removing the item here leave it alone.
    bool item_shown = false;
    bool item_can_change = true;
    // Handed out by reference, so what the tick writes into it is still there on the next tick.
    DriverWatch watch;
    bool offer_open = false;
    std::uint32_t needing = 0;
    bool busy = false;
    // Fires once: the call that reads it also clears it.
    bool safety_net_fires = false;
    bool deferred = false;
    bool status_focused = false;
    bool running = true;
    // Empty means that no card was chosen and the Windows default is used.
    std::optional<std::string> chosen;
    std::optional<std::string> in_use;
    bool output_failed = false;
    std::vector<std::string> devices;
    // What opening the sound output does: opens the chosen card when listed, else the default
    // (named "Speakers") unless the default is gone too.
    bool default_works = true;
    // False stands for a card that is listed but can't be opened, so that opening falls through to
    // the default.
    bool chosen_opens = true;
    // When the last Morse text came. Empty means that nothing is waiting to be spoken or logged.
    std::optional<SteadyTime> pause_at;
    MorseWords morse;
    bool speaking_morse = true;
    std::filesystem::path morse_logs;

    bool warnings = false;
    bool station_window_open = false;
    // The six hours between two computations count from this time. Empty makes the tick ask for a
    // computation as soon as one is wanted.
    std::optional<SteadyTime> computation_start;
    // A computation records its start, as spawn_iss_pass_thread does with a place set.
    bool place_set = true;
    std::vector<IssPass> passes;
    // The rise time identifies the pass last warned about, so the same pass isn't announced again.
    std::optional<double> warned_rise;
    bool watch_on = true;
    bool second_stick_said = false;
    bool radio_paused = true;
    std::optional<std::string> held;

    // What the tick did.
    int computations = 0;
    // Ordinary announcements and weather watch sentences share this list in the order they were
    // said. The latter get "watch: " in front, which tells the two paths apart.
    std::vector<std::string> said;
    // One list for many kinds of action, so a test can check their order relative to each other
    // and not just that they happened.
    std::vector<std::string> calls;
    std::vector<RadioChoices> saved;
    // One entry for each attempt to open the output, so its size counts attempts, while the values
    // tell which of them were allowed to speak on failure.
    std::vector<bool> open_asked_to_say;

    void announce(const std::string& s) override { said.push_back(s); }
    // The count and the list come from the same vector and can't disagree.
    std::uint32_t stick_count() override { return static_cast<std::uint32_t>(sticks.size()); }
    std::vector<Stick> list_sticks() override { return sticks; }
    std::vector<Job> active_jobs() override { return jobs; }
    bool weather_watch_running() override { return false; }
    bool weather_watch_on() override { return watch_on; }
    bool wxwatch_second_stick_said() override { return second_stick_said; }
    void set_wxwatch_second_stick_said() override {
        second_stick_said = true;
        calls.push_back("save settings");
    }
    bool radio_paused_for_job() override { return radio_paused; }
    void say_wxwatch_text(const std::string& s) override { said.push_back("watch: " + s); }
    // Takes the text out, so the next tick finds nothing and the sentences are said once.
    std::optional<std::string> take_held_wxwatch_texts() override { return std::exchange(held, std::nullopt); }
    bool driver_install_running() override { return install_running; }
    std::optional<SteadyTime> driver_install_finished_at() override { return install_finished; }
    RadioChoices load_radios() override { return radios; }
    void save_radios(RadioChoices c) override {
        // Stored first, so that the next load returns what was saved. The move into the record
        // comes last because it empties the parameter.
        radios = c;
        saved.push_back(std::move(c));
    }
    bool radios_item_shown() override { return item_shown; }
    void set_radios_item_shown(bool s) override { item_shown = s; }
    bool radios_item_can_change() override { return item_can_change; }
    // Records the request and no more. A test therefore checks the shown flag on its own.
    void insert_radios_item() override { calls.push_back("insert radios"); }
    void remove_radios_item() override { calls.push_back("remove radios"); }
    DriverWatch& driver_watch() override { return watch; }
    bool driver_offer_open() override { return offer_open; }
    std::uint32_t sticks_needing_driver() override { return needing; }
    bool driver_question_busy() override { return busy; }
    void set_driver_status_text(std::uint32_t n) override { calls.push_back("driver status " + std::to_string(n)); }
    void ask_install_driver(std::uint32_t n) override { calls.push_back("ask driver " + std::to_string(n)); }
    bool space_station_warnings() override { return warnings; }
    bool space_station_window_open() override { return station_window_open; }
    std::optional<SteadyTime> pass_computation_start() override { return computation_start; }
    // No thread starts here. The request is counted, and the start is stamped with the fake time
    // if a place is set. Without a place no start exists, so the following tick asks again.
    void spawn_iss_pass_thread() override {
        ++computations;
        if (place_set) computation_start = clock().steady_now();
    }
    std::vector<IssPass> stored_passes() override { return passes; }
    std::optional<double> last_warned_rise() override { return warned_rise; }
    void set_last_warned_rise(double rise) override { warned_rise = rise; }
    std::optional<SteadyTime> morse_pause_at() override { return pause_at; }
    // Clears the pause time together with the text. Were the time left behind, each later tick
    // would find a pause that had long run out.
    MorseWords take_morse_words() override {
        pause_at.reset();
        MorseWords taken = std::exchange(morse, {});
        // The exchange emptied all of it, so the speed is put back and outlives the taking of the
        // text.
        morse.words_a_minute = taken.words_a_minute;
        return taken;
    }
    bool speak_morse() override { return speaking_morse; }
    std::string station_text() override { return "7.05 MHz"; }
    std::filesystem::path morse_folder() override { return morse_logs; }
    void trunking_control_channels(double seconds) override {
        // The cast cuts off fractions of a millisecond: 2.0015 seconds is recorded as 2001 ms.
        calls.push_back("trunking " + std::to_string(static_cast<int>(seconds * 1000)) + " ms");
    }
    bool job_stop_safety_net(SteadyTime) override { return std::exchange(safety_net_fires, false); }
    void start_radio() override { calls.push_back("start radio"); }
    void refresh_tray_icon() override { calls.push_back("refresh tray"); }
    void refresh_sensors_list() override { calls.push_back("refresh sensors"); }
    bool status_refresh_deferred() override { return deferred; }
    bool status_box_has_focus() override { return status_focused; }
    void refresh_deferred_status() override {
        deferred = false;
        calls.push_back("refresh status");
    }
    bool radio_running() override { return running; }
    std::optional<std::string> chosen_sound_card() override { return chosen; }
    std::optional<std::string> sound_device_in_use() override { return in_use; }
    bool sound_output_failed() override { return output_failed; }
    std::vector<std::string> output_device_names() override { return devices; }
    bool open_sound_output(bool say_failure) override {
        open_asked_to_say.push_back(say_failure);
        // Cleared even if the attempt fails further down, and the name in use then keeps its old
        // value. Later ticks can't learn from this flag that nothing is playing.
        output_failed = false;
        const bool chosen_listed = chosen && std::find(devices.begin(), devices.end(), *chosen) != devices.end();
        // Being listed isn't enough: either condition failing leads on to the default, and the
        // caller must compare the name in use to see which card was opened.
        if (chosen_listed && chosen_opens) {
            in_use = chosen;
            return true;
        }
        if (default_works) {
            in_use = "Speakers";
            return true;
        }
        // Said by the opening itself and not by the tick, so the tick controls it solely through
        // the argument.
        if (say_failure) said.push_back("No speakers or headphones were found.");
        return false;
    }
};

// The key is what gets remembered among the seen radios, and the name is what the sentences say.
Stick stick(const std::string& key, const std::string& name) {
    Stick s;
    s.key = key;
    s.name = name;
    s.default_name = name;
    return s;
}

// Each test starts with its own clock, state and fake. The clock is declared first, so it is in
// place before the other two are built and goes away after them.
class TickTest : public ::testing::Test {
protected:
    testkit::ScopedFakeClock clock_;
    TickState state;
    FakeTick fake;
};

// One state goes through the whole test, because the step compares the stick count with the count
// it saw last and does nothing when they are equal.
TEST_F(TickTest, NewSticksAreNamedFromTheSecondOnAndTheRadiosItemFollowsTheCount) {
    // The first stick ever: nothing said, its key is remembered.
    fake.sticks = {stick("a", "Radio 1")};
    tick_radio_sticks(state, fake);
    EXPECT_TRUE(fake.said.empty());
    ASSERT_EQ(fake.saved.size(), 1u);
    EXPECT_EQ(fake.radios.seen, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(fake.calls.empty());  // one stick: no Radios item

    // The same count again: the step doesn't run.
    tick_radio_sticks(state, fake);
    EXPECT_EQ(fake.saved.size(), 1u);

    // At two sticks the sentence says "Second radio" and the menu item appears. The third stick is
    // "Another radio", and the item, already shown, isn't inserted again.
    fake.sticks.push_back(stick("b", "Radio 2"));
    tick_radio_sticks(state, fake);
    EXPECT_EQ(fake.said,
              (std::vector<std::string>{"Second radio found: Radio 2. You can choose radios in the Radio menu."}));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"insert radios"}));
    EXPECT_TRUE(fake.item_shown);

    fake.sticks.push_back(stick("c", "Radio 3"));
    tick_radio_sticks(state, fake);
    EXPECT_EQ(fake.said.back(), "Another radio found: Radio 3. You can choose radios in the Radio menu.");
    EXPECT_EQ(fake.radios.seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(fake.calls.size(), 1u);  // still shown

    // Down to one known stick: the item goes, nothing new is found.
    fake.sticks = {stick("a", "Radio 1")};
    fake.said.clear();
    tick_radio_sticks(state, fake);
    EXPECT_EQ(fake.calls.back(), "remove radios");
    EXPECT_FALSE(fake.item_shown);
    // Sentences about unplugged sticks are allowed here, so the texts are searched for "found" and
    // the list isn't required to be empty.
    for (const auto& s : fake.said) EXPECT_EQ(s.find("found"), std::string::npos) << s;
}

TEST_F(TickTest, UnpluggingDuringOrJustAfterADriverInstallationIsQuiet) {
    // Leaves a state that has seen one stick, from which each case below drops to none.
    fake.sticks = {stick("a", "Radio 1")};
    tick_radio_sticks(state, fake);
    struct Case {
        const char* name;
        bool running;
        std::optional<Duration> finished_ago;
        bool says_unplugged;
    };
    const Case cases[] = {
        {"installing", true, std::nullopt, false},
        {"finished 19 s ago", false, 19s, false},
        {"finished 20 s ago", false, 20s, true},
    };
    for (const auto& c : cases) {
        // A copy for each case. With a shared state the first case would store the count of zero,
        // and the step wouldn't run for the others.
        TickState s = state;
        FakeTick f;
        // The new fake lists no sticks, so the name in "Radio 1 unplugged." has to come from what
        // was remembered earlier.
        f.radios = fake.radios;
        f.install_running = c.running;
        if (c.finished_ago) {
            // Taken anew in each case before the clock moves, so the waits don't add up. At 19
            // seconds the loss is still kept quiet, and at exactly 20 it is said.
            f.install_finished = clock().steady_now();
            clock_->advance(*c.finished_ago);
        }
        tick_radio_sticks(s, f);  // no sticks now
        const bool said = !f.said.empty() && f.said.front() == "Radio 1 unplugged.";
        EXPECT_EQ(said, c.says_unplugged) << c.name << " " << (f.said.empty() ? "" : f.said.front());
    }
}

TEST_F(TickTest, TheRadiosItemStaysWhenTheMenuCannotTakeIt) {
    // The tick must neither insert the item nor mark it as shown, or the flag would claim an item
    // that the menu doesn't have.
    fake.item_can_change = false;
    fake.sticks = {stick("a", "A"), stick("b", "B")};
    tick_radio_sticks(state, fake);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(fake.item_shown);
}

TEST_F(TickTest, DriverQuestionWhenMoreSticksNeedItAndNotBusy) {
    fake.watch.watching = true;
    struct Step {
        const char* name;
        std::uint32_t needing;
        bool busy;
        std::vector<std::string> calls;
    };
    // The rows run in this order on one watch. A growing count makes a question due, and being
    // busy keeps it due, so the fourth row asks although the count is still 1. Once asked, a
    // steady or falling count brings no further question, while a rise to 2 does. The status text
    // is set in all rows.
    const Step steps[] = {
        {"none need it", 0, false, {"driver status 0"}},
        {"one needs it, busy: pending", 1, true, {"driver status 1"}},
        {"still busy", 1, true, {"driver status 1"}},
        {"free now: asked", 1, false, {"driver status 1", "ask driver 1"}},
        {"asked once only", 1, false, {"driver status 1"}},
        {"another one needs it", 2, false, {"driver status 2", "ask driver 2"}},
        {"fewer", 1, false, {"driver status 1"}},
    };
    for (const auto& s : steps) {
        fake.calls.clear();
        fake.needing = s.needing;
        fake.busy = s.busy;
        tick_driver_watch(fake);
        EXPECT_EQ(fake.calls, s.calls) << s.name;
    }
}

TEST_F(TickTest, DriverWatchOffDontAskAndTheOpenQuestion) {
    fake.needing = 1;
    tick_driver_watch(fake);  // the watch is off
    EXPECT_TRUE(fake.calls.empty());

    fake.watch.watching = true;
    // With the question already on screen the step doesn't even set the status text.
    fake.offer_open = true;
    tick_driver_watch(fake);
    EXPECT_TRUE(fake.calls.empty());

    fake.offer_open = false;
    // This blocks the question but not the status text. The rise from none to one is used up on
    // this tick and leaves nothing due, which the last part of the test depends on.
    fake.watch.dont_ask = true;
    tick_driver_watch(fake);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"driver status 1"}));
    EXPECT_FALSE(fake.watch.question_due);

    // Asking again allowed, but the count didn't grow and nothing is pending: no question.
    fake.watch.dont_ask = false;
    fake.calls.clear();
    tick_driver_watch(fake);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"driver status 1"}));
}

TEST_F(TickTest, NoOfferWhileAnInstallationRunsOrWithin20SecondsOfItsResult) {
    fake.watch.watching = true;
    fake.needing = 1;
    // The count rises from 0 to 1 during the installation, which would otherwise bring a question.
    fake.install_running = true;
    tick_driver_watch(fake);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"driver status 1"}));

    fake.install_running = false;
    fake.install_finished = clock().steady_now();
    fake.needing = 2;  // grew, yet too soon after the result
    fake.calls.clear();
    clock_->advance(19s);
    tick_driver_watch(fake);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"driver status 2"}));

    // Afterwards the same sticks, already counted, bring no offer either.
    clock_->advance(2s);
    // By now 21 seconds have passed since the result, so the quiet time is over and can't be what
    // holds the question back.
    fake.calls.clear();
    tick_driver_watch(fake);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"driver status 2"}));
}

TEST_F(TickTest, OneTickRunsEveryStepInOrder) {
    fake.watch.watching = true;
    fake.safety_net_fires = true;
    fake.deferred = true;
    fake.sticks = {stick("a", "A"), stick("b", "B")};
    // Both keys count as seen, so the sticks are not new, but two of them still bring the menu
    // item.
    fake.radios.seen = {"a", "b"};
    on_tick(state, fake);
    // The order in this list is part of what is tested. The trunking time is 0 ms because the
    // first tick is itself the start of the tick clock.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"insert radios", "driver status 0", "trunking 0 ms", "start radio",
                                                    "refresh tray", "refresh sensors", "refresh status"}));
    EXPECT_TRUE(state.first_tick_done);
    ASSERT_TRUE(state.first_tick_at);
    const SteadyTime first = *state.first_tick_at;
    clock_->advance(2s);
    // Together the two moves make 2001.5 ms, which the fake records as 2001.
    clock_->advance(1500us);
    fake.calls.clear();
    on_tick(state, fake);
    EXPECT_EQ(*state.first_tick_at, first);
    // Index 1, because the menu item is already shown and "insert radios" doesn't come again: the
    // driver status is first and trunking second.
    EXPECT_EQ(fake.calls[1], "trunking 2001 ms") << "the tick clock runs from the first tick";
}

// Adds a log folder and a fixed local time to the tick fixture. The folder is only named and not
// created, so writing the log has to create what it needs.
class MorsePauseTick : public TickTest {
protected:
    void SetUp() override {
        folder = testkit::test_folder_path("morse");
        // Also removed before the test, so files left by an interrupted run can't pass for a log
        // written now.
        std::filesystem::remove_all(folder);
        fake.morse_logs = folder / "Morse";
        // Decides both the name of the day's file, 2025-03-07.txt, and the "9:05 PM" at the start
        // of its entries.
        clock_->set_local_time(LocalTime{.year = 2025, .month = 3, .day = 7, .hour = 21, .minute = 5});
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Morse text as the radio's events leave it, the last of it now.
    void morse_came(std::string log_text, std::string word) {
        fake.morse = {std::move(log_text), std::move(word), 18};
        fake.pause_at = clock_->steady_now();
    }
    std::string log() const { return read_file_bytes(fake.morse_logs / "2025-03-07.txt").value_or("(no file)"); }

    std::filesystem::path folder;
};

TEST_F(MorsePauseTick, AfterFourSecondsTheWordIsSpokenAndTheTextLoggedOnce) {
    tick_morse_pause(fake);  // no Morse at all
    EXPECT_TRUE(fake.said.empty());
    morse_came("  CQ CQ DE ...  ", "DE");
    // One millisecond short of the pause. The single millisecond added next makes exactly 4
    // seconds, which is enough.
    clock_->advance(3999ms);
    tick_morse_pause(fake);
    EXPECT_TRUE(fake.said.empty());
    EXPECT_EQ(log(), "(no file)");
    clock_->advance(1ms);
    tick_morse_pause(fake);
    EXPECT_EQ(fake.said, std::vector<std::string>{"DE"});
    // The spaces around the text are gone, the station and speed come from the fake, and a blank
    // line closes the entry. What is spoken is the separate word "DE" and not the logged text.
    EXPECT_EQ(log(), "9:05 PM, 7.05 MHz, 18 words a minute: CQ CQ DE ...\r\n\r\n");
    EXPECT_FALSE(fake.pause_at);
    EXPECT_TRUE(fake.morse.log_text.empty() && fake.morse.speak_text.empty());
    clock_->advance(10s);
    tick_morse_pause(fake);
    EXPECT_EQ(fake.said.size(), 1u) << "once";

    // "speak morse" off: logged, not spoken.
    fake.speaking_morse = false;
    morse_came("K", "K");
    clock_->advance(4s);
    tick_morse_pause(fake);
    EXPECT_EQ(fake.said.size(), 1u);
    // The second entry follows the first in the same file, so the log is appended to and not
    // replaced.
    EXPECT_EQ(log(),
              "9:05 PM, 7.05 MHz, 18 words a minute: CQ CQ DE ...\r\n\r\n"
              "9:05 PM, 7.05 MHz, 18 words a minute: K\r\n\r\n");
}

TEST_F(MorsePauseTick, OnlySpacesLogNothingAndAFailedWriteChangesNothingElse) {
    // Trimmed, this text is empty, so not even the folder is made. The pause is cleared all the
    // same, or the tick would come back to it again and again.
    morse_came("   ", "");
    clock_->advance(5s);
    tick_morse_pause(fake);
    EXPECT_TRUE(fake.said.empty());
    EXPECT_FALSE(std::filesystem::exists(fake.morse_logs));
    EXPECT_FALSE(fake.pause_at);

    // "Morse" is a file here, so the day's log can't be made in it.
    std::filesystem::create_directories(folder);
    // The plain file takes the name of the log folder, which makes creating the folder and writing
    // in it fail on any system.
    ASSERT_TRUE(write_file_whole(fake.morse_logs, "in the way"));
    morse_came("SOS", "SOS");
    clock_->advance(4s);
    tick_morse_pause(fake);
    // The word is spoken and the pause cleared although the log failed, so the text isn't kept for
    // another try.
    EXPECT_EQ(fake.said, std::vector<std::string>{"SOS"});
    EXPECT_FALSE(fake.pause_at);
    EXPECT_EQ(read_file_bytes(fake.morse_logs).value_or(""), "in the way");
}

TEST_F(TickTest, TheDeferredStatusWaitsForTheFocusToLeave) {
    fake.deferred = true;
    fake.status_focused = true;
    tick_deferred_status(fake);
    EXPECT_TRUE(fake.calls.empty());
    // The request outlived the blocked tick, so nothing needs to ask for the refresh again.
    fake.status_focused = false;
    tick_deferred_status(fake);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"refresh status"}));
}

// The chosen card "USB Headset" is lost and comes back while the radio plays.
class SoundCardTick : public TickTest {
protected:
    // The radio starts out playing on its chosen card with nothing wrong, so a sentence in these
    // tests comes from a change the test made.
    void SetUp() override {
        fake.chosen = "USB Headset";
        fake.in_use = "USB Headset";
        fake.devices = {"Speakers", "USB Headset"};
    }
    // The card leaves the list and the output reports a failure. The glitch test sets the failure
    // without the first part, and that difference decides whether "unplugged" is said.
    void unplug() {
        fake.devices = {"Speakers"};
        fake.output_failed = true;
    }
    // Runs the sound step alone, on the sound state kept in the fixture, which carries the loss
    // over to later ticks.
    void tick() { tick_sound_card(state.sound, fake); }
};

TEST_F(SoundCardTick, LostThenBackIsSaidOnceEach) {
    tick();
    EXPECT_TRUE(fake.open_asked_to_say.empty());  // playing on it: nothing to do

    unplug();
    tick();
    EXPECT_EQ(fake.said, (std::vector<std::string>{
                             "USB Headset was unplugged. Playing on the Windows default sound card until it's back."}));
    EXPECT_EQ(fake.in_use, "Speakers");
    tick();
    tick();
    // The card is still missing on these two ticks, but it has been reported already.
    EXPECT_EQ(fake.said.size(), 1u);

    // No failure is set here: the default is playing well, and the card's return shows solely in
    // the list.
    fake.devices = {"Speakers", "USB Headset"};
    tick();
    EXPECT_EQ(fake.said.back(), "USB Headset is back. Playing on it again.");
    EXPECT_EQ(fake.in_use, "USB Headset");
    tick();
    EXPECT_EQ(fake.said.size(), 2u);
}

TEST_F(SoundCardTick, AGlitchOnTheChosenCardThatReopensAtOnceIsNotCalledUnplugged) {
    fake.output_failed = true;  // the card is still listed
    tick();
    // One attempt brought back the same card, so the listener has nothing to be told.
    EXPECT_EQ(fake.open_asked_to_say.size(), 1u);
    EXPECT_TRUE(fake.said.empty());
    EXPECT_EQ(fake.in_use, "USB Headset");
}

TEST_F(SoundCardTick, AFailedReopenIsRetriedEveryTickAndSaidOnce) {
    unplug();
    // Now neither the lost card nor the default can be opened, so the radio has no output at all.
    fake.default_works = false;
    tick();
    tick();
    tick();
    // Every tick tried; only the first was allowed to say why it failed; no "Playing on the
    // Windows default" while nothing plays.
    EXPECT_EQ(fake.open_asked_to_say, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(fake.said, (std::vector<std::string>{"No speakers or headphones were found."}));

    // The sentence about the default comes only now, since it would have been untrue while that
    // didn't open either.
    fake.default_works = true;
    tick();
    EXPECT_EQ(fake.said.back(),
              "USB Headset was unplugged. Playing on the Windows default sound card until it's back.");
    const std::size_t opens = fake.open_asked_to_say.size();
    tick();
    EXPECT_EQ(fake.open_asked_to_say.size(), opens);  // playing on the default; the card isn't back
}

TEST_F(SoundCardTick, TheChosenCardListedButNotOpeningIsNotCalledBack) {
    unplug();
    tick();
    const auto said_before = fake.said.size();
    fake.devices = {"Speakers", "USB Headset"};
    fake.chosen_opens = false;
    tick();
    tick();
    EXPECT_EQ(fake.said.size(), said_before);
    EXPECT_EQ(fake.in_use, "Speakers");
    // One attempt came from the unplugging and one from each of the two ticks after the card was
    // listed again. Those two opened the default, so the name in use didn't change and "back"
    // wasn't said.
    EXPECT_EQ(fake.open_asked_to_say.size(), 3u);  // tried again on each tick while it's listed
    fake.chosen_opens = true;
    tick();
    EXPECT_EQ(fake.said.back(), "USB Headset is back. Playing on it again.");
}

TEST_F(SoundCardTick, TheWindowsDefaultIsReopenedWithoutASentence) {
    // With no card chosen, there is no name to call unplugged, and playing on the default is what
    // was wanted.
    fake.chosen.reset();
    fake.in_use = "Speakers";
    tick();
    EXPECT_TRUE(fake.open_asked_to_say.empty());
    fake.output_failed = true;
    tick();
    EXPECT_EQ(fake.open_asked_to_say.size(), 1u);
    EXPECT_TRUE(fake.said.empty());

    // Nothing while no radio runs.
    fake.running = false;
    // The same failure that led to an attempt above is set again, so the stopped radio is the one
    // difference.
    fake.output_failed = true;
    tick();
    EXPECT_EQ(fake.open_asked_to_say.size(), 1u);
}

// Passes are placed relative to the fake time in Unix seconds, while the interval between
// computations runs on the steady clock. Advancing the fake clock serves both.
class SpaceStationTick : public TickTest {
protected:
    double now() const { return unix_now_seconds(); }
    // A pass rising `in` seconds from now, reaching `highest` degrees, from the northwest to the
    // southeast.
    IssPass pass_in(double in, double highest = 47.0) const {
        // The last two values are directions in degrees: 310 is nearest to 315, northwest, and 130
        // to 135, southeast, which gives the words in the expected sentences.
        return IssPass{now() + in, now() + in + 360.0, now() + in + 180.0, highest, 310.0, 130.0};
    }
    void tick() { tick_space_station(fake); }
};

TEST_F(SpaceStationTick, AComputationAtTheFirstTickThenEverySixHours) {
    fake.warnings = true;
    tick();
    EXPECT_EQ(fake.computations, 1);
    // 21'599 seconds, then 999 ms, then 1 ms make 21'600 seconds, exactly six hours. The
    // computation starts on that millisecond and not before.
    clock_->advance(21'599s);
    tick();
    EXPECT_EQ(fake.computations, 1);
    clock_->advance(999ms);
    tick();
    EXPECT_EQ(fake.computations, 1);
    clock_->advance(1ms);
    tick();
    EXPECT_EQ(fake.computations, 2);
    // The second computation stamped a new start, so the six hours begin again.
    tick();
    EXPECT_EQ(fake.computations, 2);
}

TEST_F(SpaceStationTick, TheWindowAloneComputesButNeverWarns) {
    fake.station_window_open = true;
    // This pass is high and near enough for a warning, so the silence comes from the warnings
    // being off.
    fake.passes = {pass_in(300)};
    tick();
    EXPECT_EQ(fake.computations, 1);
    EXPECT_TRUE(fake.said.empty());
}

TEST_F(SpaceStationTick, WarningsOffAndNoWindowDoNothing) {
    fake.passes = {pass_in(300)};
    for (int i = 0; i < 3; ++i) {
        // A whole tick is used here, so the other steps are shown to start no computation and say
        // nothing either.
        on_tick(state, fake);
        clock_->advance(2s);
    }
    EXPECT_EQ(fake.computations, 0);
    EXPECT_TRUE(fake.said.empty());
}

TEST_F(SpaceStationTick, WithoutAPlaceEveryTickTriesAgain) {
    fake.warnings = true;
    // The fake then stamps no start, so the six-hour wait never begins and three ticks make three
    // requests.
    fake.place_set = false;
    for (int i = 0; i < 3; ++i) {
        tick();
        clock_->advance(2s);
    }
    EXPECT_EQ(fake.computations, 3);
}

TEST_F(SpaceStationTick, AGoodPassIsAnnouncedOnceWithItsMinutes) {
    fake.warnings = true;
    // A computation that has just started keeps this step from asking for another, which leaves
    // the warning alone to be tested.
    fake.computation_start = clock_->steady_now();
    // The first pass has already risen and is passed over. The second is 580 seconds away, 9.67
    // minutes, and is spoken as 10.
    fake.passes = {pass_in(-100), pass_in(9 * 60 + 40)};
    tick();
    EXPECT_EQ(fake.said, (std::vector<std::string>{
                             "The space station passes over in 10 minutes, highest 47 degrees, from the northwest to "
                             "the southeast."}));
    EXPECT_EQ(fake.warned_rise, fake.passes[1].rise);
    // Ten seconds later the pass is still ahead and would qualify, but its rise is the one stored
    // as warned about.
    for (int i = 0; i < 5; ++i) {
        clock_->advance(2s);
        tick();
    }
    EXPECT_EQ(fake.said.size(), 1u);
    EXPECT_EQ(fake.computations, 0);
}

TEST_F(SpaceStationTick, TheMinutesAndThePassesLeftUnsaid) {
    struct Case {
        const char* name;
        std::vector<IssPass> passes;
        std::optional<std::string> said;
    };
    // Minutes go to the nearest whole number with halves up: 89 seconds are 1.48 and give 1, 90
    // are 1.5 and give 2. A pass counts if its rise is later than now, at most 600 seconds away,
    // and its height at least 10 degrees. The unrounded height is compared, so 9.9 doesn't become
    // 10. A low pass is skipped in favour of a later good one, which must itself be within 600
    // seconds.
    const Case cases[] = {
        {"30 s away", {pass_in(30)}, "The space station passes over in 1 minute, highest 47 degrees, from the northwest to the southeast."},
        {"89 s away", {pass_in(89)}, "The space station passes over in 1 minute, highest 47 degrees, from the northwest to the southeast."},
        {"90 s away", {pass_in(90)}, "The space station passes over in 2 minutes, highest 47 degrees, from the northwest to the southeast."},
        {"exactly 600 s away", {pass_in(600, 10.0)}, "The space station passes over in 10 minutes, highest 10 degrees, from the northwest to the southeast."},
        {"601 s away", {pass_in(601)}, std::nullopt},
        {"rising now", {pass_in(0)}, std::nullopt},
        {"9.5 degrees", {pass_in(300, 9.5)}, std::nullopt},
        {"a low pass first, a good one later", {pass_in(300, 9.9), pass_in(500, 60.4)}, "The space station passes over in 8 minutes, highest 60 degrees, from the northwest to the southeast."},
        {"a good one beyond 600 s after a low one", {pass_in(300, 9.9), pass_in(700, 60.0)}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new fake has no pass stored as warned about, so one row can't silence the next. The
        // clock stands still during the loop, and the distances set in the table stay true.
        FakeTick fresh;
        fresh.warnings = true;
        fresh.computation_start = clock_->steady_now();
        fresh.passes = c.passes;
        tick_space_station(fresh);
        EXPECT_EQ(fresh.said.empty() ? std::nullopt : std::optional<std::string>(fresh.said[0]), c.said) << c.name;
    }
}

TEST_F(SpaceStationTick, OnlyTheFirstQualifyingPassCounts) {
    fake.warnings = true;
    fake.computation_start = clock_->steady_now();
    fake.passes = {pass_in(200), pass_in(400)};
    // The second pass is also within 600 seconds and high enough. It stays unsaid because the
    // search ends at the first pass that qualifies, even if that one was announced before.
    fake.warned_rise = fake.passes[0].rise;
    tick();
    EXPECT_TRUE(fake.said.empty());
}

TEST_F(TickTest, TheWeatherWatchNoticeOnTheFirstTickOnlyAndTheHeldSentences) {
    struct Case {
        const char* name;
        bool on, said_before, radio_paused;
        int sticks;
        bool notice;
    };
    // The first row meets all the conditions: watch on, not said before, radio paused for the job
    // and exactly one stick. Each other row breaks one of them and must stay silent.
    const Case cases[] = {
        {"one stick held for the radio", true, false, true, 1, true},
        {"said before", true, true, true, 1, false},
        {"the watch off", false, false, true, 1, false},
        {"the radio off", true, false, false, 1, false},
        {"two sticks", true, false, true, 2, false},
        {"no stick", true, false, true, 0, false},
    };
    const std::string notice = "watch: Weather watch needs a second stick. Internet alerts still work.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to a state before the first tick, because the notice depends on that as well as on
        // the fake.
        state = {};
        fake = {};
        fake.watch_on = c.on;
        fake.second_stick_said = c.said_before;
        fake.radio_paused = c.radio_paused;
        for (int i = 0; i < c.sticks; ++i) fake.sticks.push_back(stick("k" + std::to_string(i), "Radio"));
        // Makes the stick count old news, so no sentences about found radios mix with the notice.
        state.last_stick_count = static_cast<std::uint32_t>(c.sticks);
        on_tick(state, fake);
        EXPECT_EQ(std::count(fake.said.begin(), fake.said.end(), notice), c.notice ? 1 : 0);
        // Giving the notice sets the mark, and a tick without the notice leaves the mark as it
        // was.
        EXPECT_EQ(fake.second_stick_said, c.said_before || c.notice);
        // Never on a later tick, even when the mark is gone.
        fake.second_stick_said = false;
        fake.said.clear();
        on_tick(state, fake);
        EXPECT_TRUE(fake.said.empty());
    }
    // Held sentences go out on a later tick too, and through the ordinary announcement, as the
    // missing "watch: " shows.
    fake.held = "One. Two.";
    on_tick(state, fake);
    EXPECT_EQ(fake.said, std::vector<std::string>{"One. Two."});
}

}  // namespace
}  // namespace bw
