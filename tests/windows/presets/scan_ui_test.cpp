/*
 * Drives the scan features of the shell end to end: key presses, menu choices and made-up radio
 * reports go into a running main window, and the tests compare what is spoken, shown, saved and
 * sent to the radio. A scan has two halves. A command leaves through sent(), and the result comes
 * back only when a test feeds an event to radio_says(), so the order of those two calls is what
 * each scan test is about. Scan settings, the last heard list and the skip list live together in
 * app->scan_fields, which tests borrow to prepare or check state. The two dialogs share a life
 * cycle: opening disables the main window, and closing hides the dialog and keeps it in a "closed"
 * slot until the next one opens.
 */
#include "src/presets/scan_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/files.h"
#include "src/shell/log_ui.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/radio_event_handler.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/status_line.h"
#include "src/shell/settings.h"
#include "src/shell/speak.h"
#include "src/shell/tray.h"
#include "src/shell/tray_ui.h"
#include "tests/windows/presets/scanning_fixture.h"
#include "tests/windows/shell/dialog_testing.h"
#include "tests/windows/shell/recording_speech.h"
#include "tests/windows/shell/shell_fixture.h"

#ifndef MOD_NOREPEAT
// Windows headers define this flag only when the build targets a recent enough system, so it is
// supplied here for the others. It stops a held key from sending repeated WM_HOTKEY messages.
#define MOD_NOREPEAT 0x4000
#endif

namespace bw {
namespace {

using namespace testing::dialogs;
using testing::Scanning;
using testing::pump;
using testing::RecordingSpeech;
using testing::window_text;


// ---- The scan commands through the main window ----

TEST_F(Scanning, CtrlDownScansTheBandAndTheStopsComeBackAsSentencesAndLastHeardEntries) {
    // Scanning is refused unless the radio is playing, so play() comes before the first scan key
    // here and in the tests below.
    play();
    tune(462'562'500, Band::Frs, Mode::Nfm);
    // The last argument holds Ctrl down. Plain Down or Up tunes by hand; with Ctrl the same keys
    // start a scan.
    press(app->frequency_box, VK_DOWN, true);
    std::vector<RadioCommand> commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    const auto* scan = std::get_if<StartScan>(&commands[0].payload);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->channels.size(), 22u);
    // Channel indexes count from 0. The radio is on channel 1, index 0, so one step down wraps
    // round to index 21, channel 22.
    EXPECT_EQ(scan->start_index, 21u);
    // No level has been set, so the scan carries the program's own choice, 6. The first stop then
    // explains this in its sentence.
    EXPECT_EQ(scan->level, 6u);
    EXPECT_EQ(speech.said, std::vector<std::string>{"Scanning down the FRS band"});
    EXPECT_EQ(status_line(), "FRS channel 1, 462.5625 MHz, narrow FM, scanning down the FRS band, volume 60");

    speech.said.clear();
    // The event carries an index into the channels of the StartScan command, not a channel number:
    // 19 is channel 20, 462.675 MHz.
    radio_says(RadioEvent{RadioEvent::ListScanHit{19}});
    EXPECT_EQ(speech.said, std::vector<std::string>{"FRS channel 20, 462.675 MHz. No scan level is set, so the scan "
                                                    "used 6. Scan settings, in the Scan menu, sets your own."});
    EXPECT_EQ(app->frequency.get(), 462'675'000u);
    EXPECT_EQ(window_text(app->frequency_box), "462.675");
    EXPECT_EQ(status_line(), "FRS channel 20, 462.675 MHz, narrow FM, scan stopped on a signal, volume 60");
    EXPECT_NE(settings_file().find("frequency=462.675\r\n"), std::string::npos) << "the stop is taken over and saved";
    // A stop adds its entry to the last heard list without a key press.
    ASSERT_EQ(app->scan_fields.borrow()->last_heard.size(), 1u);

    // The tray names the scan and where it stopped.
    const MainRadioFacts facts = main_radio_facts_of(*app);
    EXPECT_EQ(facts.scan_text, "scanning FRS");
    EXPECT_EQ(tray_status_text(main_radio_activity(facts)),
              (std::vector<std::string>{"scanning FRS", "stopped on 462.675"}));

    // Speech is cleared before each step because the comparisons take the whole list, and an older
    // sentence would fail them.
    speech.said.clear();
    radio_says(RadioEvent{RadioEvent::ScanResumed{}});
    EXPECT_EQ(status_line(), "FRS channel 20, 462.675 MHz, narrow FM, scanning down the FRS band, volume 60");

    // Escape in any of the six controls stops the scan; the radio's report ends it.
    character(app->presets_list, 0x1B);
    // Each sent() call hands over only what was queued since the one before, so the StartScan read
    // above is not counted again.
    commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RadioCommand::StopScan>(commands[0].payload));
    // Escape only asks the radio to stop. The sentence has to wait for ListScanStopped, since the
    // scan may have moved on and the final channel isn't known until then.
    EXPECT_TRUE(speech.said.empty());
    radio_says(RadioEvent{RadioEvent::ListScanStopped{17}});
    EXPECT_EQ(speech.said, std::vector<std::string>{"Scan stopped. FRS channel 18, 462.625 MHz"});
    EXPECT_EQ(status_line(), "FRS channel 18, 462.625 MHz, narrow FM, playing, volume 60");
    EXPECT_FALSE(scan_running(*app));

    speech.said.clear();
    character(app->frequency_box, 0x1B);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(speech.said.empty()) << "Escape with no scan says nothing";
    // The menu item answers even with no scan running, unlike Escape, which stays silent because
    // it is often pressed for other reasons.
    menu(app->items.stop_scanning);
    EXPECT_EQ(speech.said, std::vector<std::string>{"Not scanning."});
}

TEST_F(Scanning, ScanningWithTheRadioStoppedOrWaitingForItsStickIsRefused) {
    tune(462'562'500, Band::Frs, Mode::Nfm);
    // Nothing has called play() yet, so this is the stopped case, which gets a different sentence
    // from the one for a missing stick.
    press(app->frequency_box, VK_DOWN, true);
    EXPECT_EQ(speech.said, std::vector<std::string>{"The radio has to be playing to scan. Ctrl+Space starts it."});

    play();
    press(app->frequency_box, VK_UP, true);
    ASSERT_TRUE(scan_running(*app));
    (void)sent();
    // The status text alone puts the program in the waiting state; no radio event is needed.
    set_status(*app, "Radio 2 unplugged");
    speech.said.clear();
    menu(app->items.scan_up);
    EXPECT_EQ(speech.said,
              std::vector<std::string>{"The radio is waiting for its stick. It can scan once it's playing."});
    EXPECT_FALSE(scan_running(*app)) << "the scan is forgotten";
    // The running scan is dropped on the window's side without a StopScan, and the refused scan
    // sends no StartScan either.
    EXPECT_TRUE(sent().empty());

    // The radio thread's own refusal.
    set_status(*app, "playing");
    press(app->frequency_box, VK_UP, true);
    speech.said.clear();
    // Here the window still believed the radio was playing and had started the scan, so the
    // refusal arrives later as an event. It must end in the same sentence and the same state as
    // the refusal made up front.
    radio_says(RadioEvent{RadioEvent::ScanNeedsStick{}});
    EXPECT_EQ(speech.said,
              std::vector<std::string>{"The radio is waiting for its stick. It can scan once it's playing."});
    EXPECT_FALSE(scan_running(*app));
}

TEST_F(Scanning, CtrlKSkipsTheStopAndScansOnWithoutItThenTakesItOffAgain) {
    play();
    tune(462'562'500, Band::Frs, Mode::Nfm);
    press(app->frequency_box, VK_DOWN, true);
    radio_says(RadioEvent{RadioEvent::ListScanHit{19}});
    (void)sent();
    speech.said.clear();
    press(app->frequency_box, 'K', true);
    // Windows turns Ctrl+K into character 0x0B after the key press. If the edit box received it,
    // the frequency text would change, which the window_text check below would catch.
    character(app->frequency_box, 0x0B);  // the character Ctrl+K leaves is dropped
    EXPECT_EQ(speech.said,
              (std::vector<std::string>{"462.675 MHz skipped from now on.", "Scanning down the FRS band"}));
    const std::vector<RadioCommand> commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    const auto& scan = std::get<StartScan>(commands[0].payload);
    // The 22 channels less the skipped one. The scan is sent anew with the shorter list, so
    // indexes in later events count within these 21.
    EXPECT_EQ(scan.channels.size(), 21u);
    // The start is chosen by frequency, because the channel the radio sits on is no longer in the
    // list. Below 462.675 the closest is 462.6625, although the channel numbered one lower, 19, is
    // at 462.650.
    EXPECT_EQ(scan.channels[scan.start_index].frequency, 462'662'500u) << "the nearest channel below";
    EXPECT_NE(settings_file().find("skip=462.675\r\n"), std::string::npos);
    EXPECT_EQ(window_text(app->frequency_box), "462.675") << "no character was typed";

    // Stopped where the radio is, the frequency comes off the list again.
    radio_says(RadioEvent{RadioEvent::ListScanStopped{99}});
    speech.said.clear();
    menu(app->items.skip_frequency);
    EXPECT_EQ(speech.said, std::vector<std::string>{"462.675 MHz is off the skip list. Scans stop there again."});
    // The search leaves out the number on purpose: with an empty skip list, no skip line at all
    // may remain in the file.
    EXPECT_EQ(settings_file().find("skip="), std::string::npos);
}

TEST_F(Scanning, AMovingRangeScanShowsTheRangeAndRefusesToNoteOrSkipAStation) {
    play();
    // The starting point is outside the range and in another mode, so the checks below can tell
    // values taken from the range from values left over.
    tune(100'700'000, Band::FmBroadcast, Mode::Wfm);
    const ScanRange range = ScanRange::create("2 meter calling", 146'400'000, 146'600'000, 20'000, Mode::Nfm);
    // A range goes out as a RangeScan with limits and a step, where a band goes out as a StartScan
    // with a channel list.
    scan_range(*app, range, true, false, app->frequency.get(), false);
    const std::vector<RadioCommand> commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RangeScan>(commands[0].payload));
    EXPECT_EQ(speech.said, std::vector<std::string>{"Finding signals in 2 meter calling, 146.400 to 146.600"});
    EXPECT_EQ(app->mode.get(), Mode::Nfm) << "the window follows the range's mode";
    EXPECT_EQ(status_line(), "finding signals in 2 meter calling, 146.400 to 146.600 MHz, narrow FM, volume 60");
    EXPECT_EQ(main_radio_facts_of(*app).scan_text, "finding signals in 2 meter calling");

    speech.said.clear();
    // While a range scan is moving there is no single frequency to skip or note, so both commands
    // give the same sentence and change nothing.
    press(app->frequency_box, 'K', true);
    menu(app->items.log_hearing);
    EXPECT_EQ(speech.said, (std::vector<std::string>{"The scan hasn't stopped on a signal yet.",
                                                     "The scan hasn't stopped on a signal yet."}));
    EXPECT_FALSE(app->name_window.filled()) << "no note window";
    EXPECT_TRUE(app->scan_fields.borrow()->skip_list.empty());

    // Stopping the radio leaves it inside the range, in the range's mode.
    stop_radio(*app);
    // 100.7 MHz was the frequency before the scan and lies outside 146.4 to 146.6, so the radio
    // ends on the range's lower limit. The band has to follow to Ham2, or the status line would
    // name the wrong one.
    EXPECT_EQ(app->frequency.get(), 146'400'000u);
    EXPECT_EQ(app->band.get(), Band(Band::Ham2));
    EXPECT_EQ(app->mode.get(), Mode::Nfm);
    EXPECT_FALSE(scan_running(*app));
    EXPECT_EQ(status_line(), "Ham 2 meters, 146.4 MHz, narrow FM, stopped, volume 60");
}

TEST_F(Scanning, AModeChangeSetsTheScanAsideSoItsStopIsNamedInTheNewMode) {
    play();
    tune(462'562'500, Band::Frs, Mode::Nfm);
    press(app->frequency_box, VK_UP, true);
    // With no level set, a stop could add the sentence about scan levels. Clearing the flag keeps
    // the exact comparison below to the mode and the stop.
    app->scan_fields.borrow_mut()->level_hint_pending = false;
    (void)sent();
    speech.said.clear();
    menu(app->items.mode_items[0]);
    const std::vector<RadioCommand> commands = sent();
    // Only the mode change goes out, with no StopScan beside it. The scan no longer counts as
    // running but is kept in set_aside_scan, because its channel list is still needed to turn the
    // coming index into a name.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RadioCommand::SetMode>(commands[0].payload));
    EXPECT_FALSE(scan_running(*app));
    // Index 1 is looked up in the scan set aside and gives channel 2, 462.5875 MHz. AM is added to
    // the sentence because it isn't the mode FRS was being scanned in. After this report the scan
    // set aside is let go.
    radio_says(RadioEvent{RadioEvent::ListScanStopped{1}});
    EXPECT_EQ(speech.said, (std::vector<std::string>{"AM", "Scan stopped. FRS channel 2, 462.5875 MHz, AM"}));
    EXPECT_EQ(app->frequency.get(), 462'587'500u);
    EXPECT_EQ(app->mode.get(), Mode::Am);
    EXPECT_FALSE(app->scan_fields.borrow()->set_aside_scan);

    // Tuning by hand forgets a scan.
    press(app->frequency_box, VK_UP, true);
    ASSERT_TRUE(scan_running(*app));
    // Without Ctrl, so this is a step by hand and not a second scan.
    press(app->frequency_box, VK_UP);
    EXPECT_FALSE(scan_running(*app));
}

TEST_F(Scanning, TheLastHeardEntryTakesTheSquelchCodeHeardOnItsFrequency) {
    play();
    tune(462'562'500, Band::Frs, Mode::Nfm);
    press(app->frequency_box, VK_DOWN, true);
    radio_says(RadioEvent{RadioEvent::ListScanHit{19}});
    // The code is decoded after the radio has stopped, so it comes as an event of its own and is
    // added to the entry the stop already made. Kind 0 with 100.0 reads as "tone 100.0".
    RadioEvent::SquelchCode tone;
    tone.kind = 0;
    tone.tone = 100.0f;
    radio_says(RadioEvent{tone});
    EXPECT_EQ(app->scan_fields.borrow()->last_heard.front().label, "FRS channel 20, 462.675 MHz, tone 100.0");
}

// ---- The media keys ----

// A window of another part of the system that holds a hot key.
struct HotKeyHolder {
    explicit HotKeyHolder(UINT key) {
        (void)gui::start();
        gui::WindowSpec shape;
        shape.title = "Holder";
        shape.visible = false;
        window = std::move(gui::create_window(shape).value());
        held = RegisterHotKey(window.handle(), 77, MOD_NOREPEAT, key) != FALSE;
    }
    ~HotKeyHolder() {
        // The destructor's body runs before the window member is destroyed, so the handle is still
        // valid here. Only a key that was really taken is given back.
        if (held) UnregisterHotKey(window.handle(), 77);
    }
    gui::Window window;
    bool held = false;
};

// Whether a hot key is free, by taking it for a moment.
bool hot_key_free(UINT key) {
    HotKeyHolder probe(key);
    return probe.held;
}

TEST_F(Scanning, TheMediaKeysScanAndMuteFromTheHotKeysAndTurnOff) {
    menu(app->items.media_keys);
    EXPECT_EQ(speech.said, std::vector<std::string>{"Media keys on: Next Track scans up, Previous Track scans down, "
                                                    "Play/Pause mutes, from any window."});
    EXPECT_TRUE(gui::item_checked(app->items.media_keys));
    EXPECT_NE(settings_file().find("media keys=on\r\n"), std::string::npos);
    EXPECT_FALSE(hot_key_free(VK_MEDIA_PREV_TRACK)) << "registered on the main window";

    play();
    tune(462'562'500, Band::Frs, Mode::Nfm);
    // WM_HOTKEY carries the registration's id in its first parameter: 1 scans up, 2 scans down and
    // 3 mutes. Sending it directly avoids pressing real media keys, which could reach other
    // programs on the machine.
    SendMessageW(app->main_window.handle(), WM_HOTKEY, 2, 0);
    EXPECT_EQ(speech.said, std::vector<std::string>{"Scanning down the FRS band"});
    SendMessageW(app->main_window.handle(), WM_HOTKEY, 1, 0);
    // Turning round a scan that is already running says only the direction, without the band's
    // name.
    EXPECT_EQ(speech.said.back(), "Scanning up");
    SendMessageW(app->main_window.handle(), WM_HOTKEY, 3, 0);
    EXPECT_TRUE(app->radio_shared->mute.load());
    // An id that belongs to none of the three keys. A toggle by mistake would have added a
    // sentence after "Muted".
    SendMessageW(app->main_window.handle(), WM_HOTKEY, 9, 0);
    EXPECT_EQ(speech.said.back(), "Muted") << "another id does nothing";

    speech.said.clear();
    menu(app->items.media_keys);
    EXPECT_EQ(speech.said, std::vector<std::string>{"Media keys off: they go to your other programs again."});
    EXPECT_FALSE(gui::item_checked(app->items.media_keys));
    EXPECT_NE(settings_file().find("media keys=off\r\n"), std::string::npos);
    EXPECT_TRUE(hot_key_free(VK_MEDIA_NEXT_TRACK));
    EXPECT_TRUE(hot_key_free(VK_MEDIA_PLAY_PAUSE));
}

TEST_F(Scanning, AMediaKeyHeldElsewhereLeavesNoneRegisteredAndTheItemUnchecked) {
    // Both keys are ones where Next Track can already have been registered when the failure comes,
    // so the test covers undoing a half-finished registration.
    for (const UINT held_key : {VK_MEDIA_PREV_TRACK, VK_MEDIA_PLAY_PAUSE}) {
        SCOPED_TRACE(held_key);
        // Made anew in each round, so the key of the round before is free again and just one key
        // is blocked at a time.
        HotKeyHolder holder(held_key);
        ASSERT_TRUE(holder.held);
        speech.said.clear();
        // Removed first, so that a file found at the end can only have been written by this menu
        // choice. Removing a file that doesn't exist is not an error.
        std::filesystem::remove(settings_path());
        menu(app->items.media_keys);
        EXPECT_EQ(speech.said, std::vector<std::string>{"Another program is holding the media keys, so they can't "
                                                        "scan. Close it and try again."});
        EXPECT_FALSE(gui::item_checked(app->items.media_keys));
        EXPECT_FALSE(app->scan_fields.borrow()->media_keys_on);
        EXPECT_TRUE(hot_key_free(VK_MEDIA_NEXT_TRACK)) << "the first one was let go again";
        EXPECT_FALSE(std::filesystem::exists(settings_path())) << "nothing saved";
    }
}

class MediaKeysAtStart : public Scanning {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp, so the setting is in place
    // when the program starts.
    MediaKeysAtStart() { settings.media_keys = true; }
};

TEST_F(MediaKeysAtStart, TheSavedSettingRegistersThemWithoutAWord) {
    EXPECT_TRUE(app->scan_fields.borrow()->media_keys_on);
    EXPECT_TRUE(gui::item_checked(app->items.media_keys));
    EXPECT_FALSE(hot_key_free(VK_MEDIA_NEXT_TRACK));
    // Turning the keys on from the menu speaks a sentence; restoring them from the settings must
    // not, or it would be heard at each start.
    EXPECT_EQ(automatic_start_speech.find("Media keys"), std::string::npos);
}

class MediaKeysHeldAtStart : public Scanning {
protected:
    MediaKeysHeldAtStart() { settings.media_keys = true; }
    // The key has to be taken before the program tries to register it, otherwise the program would
    // win and the test would show nothing.
    void before_start() override { holder_.emplace(VK_MEDIA_PLAY_PAUSE); }
    void TearDown() override {
        Scanning::TearDown();
        holder_.reset();
    }
    // Optional because a HotKeyHolder takes its key as soon as it is built, and that must wait for
    // before_start().
    std::optional<HotKeyHolder> holder_;
};

TEST_F(MediaKeysHeldAtStart, TheKeysStayOffAndNothingIsSaid) {
    ASSERT_TRUE(holder_->held);
    EXPECT_FALSE(app->scan_fields.borrow()->media_keys_on);
    EXPECT_FALSE(gui::item_checked(app->items.media_keys));
    // Play/Pause is the blocked key, so a free Next Track shows that the program kept none of the
    // set.
    EXPECT_TRUE(hot_key_free(VK_MEDIA_NEXT_TRACK));
    // The same failure from the menu item is announced. At start nobody asked for the keys, so it
    // stays silent.
    EXPECT_TRUE(speech.said.empty());
}

// ---- The Last heard window ----

class LastHeardWindowTest : public Scanning {
protected:
    void heard(std::vector<LastHeard> list) { app->scan_fields.borrow_mut()->last_heard = std::move(list); }
    // Presses Ctrl+L as a user would and returns the window, or null if none opened. Speech is
    // cleared first, so afterwards it holds only what the opening and later steps said.
    std::shared_ptr<LastHeardWindow> open() {
        speech.said.clear();
        press(app->frequency_box, 'L', true);
        return app->last_heard_window.get_as<LastHeardWindow>();
    }
    // Checks the state that each way of closing must leave: the slot empty, the window hidden but
    // alive in the closed slot, the main window enabled again and the focus back in the frequency
    // box. A main window left disabled would take no more input.
    void expect_closed(const std::shared_ptr<LastHeardWindow>& w) {
        EXPECT_FALSE(app->last_heard_window.filled());
        EXPECT_EQ(app->closed_last_heard_window.get(), w) << "kept hidden, not destroyed";
        EXPECT_TRUE(IsWindow(w->window()));
        EXPECT_FALSE(IsWindowVisible(w->window()));
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetFocus(), app->frequency_box);
    }
    // Newest first, as the program keeps them. The second entry is in narrow FM although its band
    // defaults to wide FM, so a test can tell the entry's own mode from the band's.
    const std::vector<LastHeard> two = {
        {Band::Frs, "FRS channel 18, 462.625 MHz", "12:07 AM", 462'625'000, Mode::Nfm},
        {Band::FmBroadcast, "FM broadcast, 99.5 MHz", "11:58 PM", 99'500'000, Mode::Nfm},
    };
};

TEST_F(LastHeardWindowTest, AnEmptyListOpensNothing) {
    EXPECT_FALSE(open());
    EXPECT_EQ(speech.said,
              std::vector<std::string>{"Nothing heard yet. Each frequency a scan stops on goes in this list."});
}

TEST_F(LastHeardWindowTest, ListsTheEntriesNewestFirstInItsLayout) {
    heard(two);
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(speech.said.empty());
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR");
    EXPECT_EQ(window_text(w->label), "&Last heard (Enter tunes it):");
    EXPECT_EQ(window_text(w->list), "Last heard");
    EXPECT_EQ(window_text(w->close_button), "Close");
    EXPECT_EQ(list_rows(w->list),
              (std::vector<std::string>{"FRS channel 18, 462.625 MHz, 12:07 AM", "FM broadcast, 99.5 MHz, 11:58 PM"}));
    EXPECT_EQ(gui::list_selection(w->list), 0);
    EXPECT_EQ(GetFocus(), w->list);
    RECT client{};
    GetClientRect(w->window(), &client);
    // Sizes are given in unscaled units and multiplied by the screen's scale. The tolerance of 1.5
    // pixels leaves room for rounding.
    EXPECT_NEAR(client.right, 440 * screen_scale(), 1.5);
    EXPECT_NEAR(client.bottom, 300 * screen_scale(), 1.5);
    expect_place(w->label, 12, 12, 410, 24);
    expect_place(w->list, 12, 40, 410, 200);
    expect_place(w->close_button, 326, 250, 96, 30);
    EXPECT_EQ(GetWindow(w->window(), GW_OWNER), app->main_window.handle());
    // Disabling the owner is what makes the window modal, so no key or click reaches the main
    // window while the list is open.
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_TRUE(any_child_window_open(*app));
    click(w->close_button);
    expect_closed(w);
    EXPECT_TRUE(speech.said.empty());
}

TEST_F(LastHeardWindowTest, EnterTunesTheSelectedEntryInItsOwnMode) {
    heard(two);
    play();
    tune(462'562'500, Band::Frs, Mode::Nfm);
    press(app->frequency_box, VK_UP, true);
    ASSERT_TRUE(scan_running(*app));
    auto w = open();
    ASSERT_TRUE(w);
    press(w->list, VK_RETURN);
    expect_closed(w);
    EXPECT_EQ(speech.said, std::vector<std::string>{"Tuned to FRS channel 18, 462.625 MHz"});
    EXPECT_EQ(app->frequency.get(), 462'625'000u);
    EXPECT_FALSE(scan_running(*app)) << "tuning from the list forgets the scan";
    const std::vector<RadioCommand> commands = sent();
    ASSERT_FALSE(commands.empty());
    // The last command is checked, not the only one, because the StartScan from before the window
    // opened is still in the queue.
    EXPECT_EQ(std::get<RadioCommand::Tune>(commands.back().payload).frequency, 462'625'000u);

    // The second entry: a band whose default mode is wide FM, heard in narrow FM. A stop that
    // comes in while the window is open doesn't move the rows away from what they show.
    w = open();
    ASSERT_TRUE(w);
    EXPECT_FALSE(app->closed_last_heard_window.filled()) << "the next opening drops the window closed last";
    // The list now has three entries and the window still shows two. With the newest in front,
    // position 1 of the live list is FRS channel 18, while row 1 on screen is still 99.5 MHz.
    // Reading the live list on Enter would tune the wrong station.
    add_last_heard(app->scan_fields.borrow_mut()->last_heard,
                   LastHeard{std::nullopt, "Marine, 156.8 MHz", "12:09 AM", 156'800'000, Mode::Nfm});
    EXPECT_EQ(list_rows(w->list).size(), 2u);
    press(w->list, VK_DOWN);
    press(w->list, VK_RETURN);
    // The mode is spoken only when it changes from what the band would give: the first entry
    // needed no such sentence, this one does.
    EXPECT_EQ(speech.said, (std::vector<std::string>{"narrow FM", "Tuned to FM broadcast, 99.5 MHz"}));
    EXPECT_EQ(app->band.get(), Band(Band::FmBroadcast));
    EXPECT_EQ(app->mode.get(), Mode::Nfm);
    EXPECT_EQ(window_text(app->frequency_box), "99.5");
}

TEST_F(LastHeardWindowTest, EscapeTheCancelCommandAndTheCloseBoxTuneNothing) {
    heard(two);
    tune(100'700'000, Band::FmBroadcast, Mode::Wfm);
    // The lambdas capture nothing, so they convert to plain function pointers and the window is
    // passed in as an argument.
    struct Case {
        const char* name;
        void (*close)(LastHeardWindow&);
    };
    const Case cases[] = {
        {"Escape on the list", [](LastHeardWindow& w) { press(w.list, VK_ESCAPE); }},
        {"Escape on the button",
         [](LastHeardWindow& w) {
             SetFocus(w.close_button);
             press(w.close_button, VK_ESCAPE);
         }},
        {"the cancel command", [](LastHeardWindow& w) { SendMessageW(w.window(), WM_COMMAND, IDCANCEL, 0); }},
        {"the close box", [](LastHeardWindow& w) { SendMessageW(w.window(), WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = open();
        ASSERT_TRUE(w);
        c.close(*w);
        // Handles messages still waiting in the queue, so the window has finished closing before
        // its state is checked.
        pump();
        expect_closed(w);
        EXPECT_TRUE(speech.said.empty());
        EXPECT_EQ(app->frequency.get(), 100'700'000u);
    }
}

TEST_F(LastHeardWindowTest, OneDialogAtATimeAndAFailedBuildSaysSo) {
    heard(two);
    const auto w = open();
    ASSERT_TRUE(w);
    // Called directly, because the main window is disabled and a key press couldn't get there. The
    // window already open must stay in its slot.
    open_last_heard_window(*app);
    EXPECT_EQ(app->last_heard_window.get(), w);
    press(w->list, VK_ESCAPE);

    open_name_window(app, PagerTones{1000.0f, 1500.0f});
    ASSERT_TRUE(app->name_window.filled());
    speech.said.clear();
    // Another kind of dialog blocks this one too, and without a word, since the open dialog
    // already has the user's attention.
    open_last_heard_window(*app);
    EXPECT_FALSE(app->last_heard_window.filled());
    EXPECT_TRUE(speech.said.empty());
    save_name_window(*app, false);

    // The dialogs carry the main window's title, so this makes the next one fail to build. The
    // main window already exists and isn't touched.
    gui::testing::fail_windows_titled(main_window_title);
    menu(app->items.last_heard);
    gui::testing::fail_windows_titled("");
    EXPECT_EQ(speech.said, std::vector<std::string>{"The last heard list couldn't be opened."});
    EXPECT_FALSE(app->last_heard_window.filled());
    // The window closed last is dropped only once a new one has been built, so a failed opening
    // leaves it where it was.
    EXPECT_EQ(app->closed_last_heard_window.get(), w) << "the slots are as they were";
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
}

// ---- The Scan settings dialog ----

class ScanSettingsTest : public Scanning {
protected:
    std::shared_ptr<ScanSettingsDialog> open() {
        speech.said.clear();
        menu(app->items.scan_settings);
        return app->scan_settings_window.get_as<ScanSettingsDialog>();
    }
    void expect_closed(const std::shared_ptr<ScanSettingsDialog>& d) {
        EXPECT_FALSE(app->scan_settings_window.filled());
        EXPECT_EQ(app->closed_scan_settings_window.get(), d);
        EXPECT_FALSE(IsWindowVisible(d->window()));
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetFocus(), app->frequency_box);
    }
    // Replaces the whole text of the box, so what an earlier case typed doesn't remain.
    static void type(HWND box, const char* text) { gui::set_text(box, text); }
};

TEST_F(ScanSettingsTest, ShowsTheNumbersInItsLayoutWithTheLevelSelected) {
    app->scan_fields.borrow_mut()->scan_level = 12;
    app->scan_fields.borrow_mut()->scan_pause = 9;
    const auto d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(window_text(d->window()), "Brindlewick's SDR");
    EXPECT_EQ(window_text(d->level_label), "Scan &level, 1 to 40 (empty: the program picks):");
    EXPECT_EQ(window_text(d->pause_label), "&Pause after the signal goes quiet, in seconds:");
    EXPECT_EQ(window_text(d->level_box), "12");
    EXPECT_EQ(window_text(d->pause_box), "9");
    EXPECT_EQ(window_text(d->ok_button), "OK");
    EXPECT_EQ(window_text(d->cancel_button), "Cancel");
    EXPECT_EQ(GetFocus(), d->level_box);
    DWORD from = 0, to = 0;
    // Reads the selection's start and end. 0 to 2 covers both digits of "12", so typing a new
    // level replaces the old one without deleting it first.
    SendMessageW(d->level_box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 2u);
    RECT client{};
    GetClientRect(d->window(), &client);
    EXPECT_NEAR(client.right, 440 * screen_scale(), 1.5);
    EXPECT_NEAR(client.bottom, 200 * screen_scale(), 1.5);
    expect_place(d->level_label, 12, 12, 410, 24);
    expect_place(d->level_box, 12, 38, 80, 26);
    expect_place(d->pause_label, 12, 76, 410, 24);
    expect_place(d->pause_box, 12, 102, 80, 26);
    expect_place(d->ok_button, 220, 146, 96, 30);
    expect_place(d->cancel_button, 326, 146, 96, 30);
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));

    // The letters come from the & in the labels. A label can't take the focus, so Alt+P goes on to
    // the box after it.
    alt_key(d->level_box, 'P');
    EXPECT_EQ(GetFocus(), d->pause_box);
    alt_key(d->pause_box, 'L');
    EXPECT_EQ(GetFocus(), d->level_box);
    SetFocus(d->ok_button);
    alt_key(d->ok_button, 'P');
    EXPECT_EQ(GetFocus(), d->pause_box) << "from any control";
    click(d->cancel_button);
    expect_closed(d);

    // An unset level is a state of its own, shown as an empty box and not as 0 or as the 6 a scan
    // would use.
    app->scan_fields.borrow_mut()->scan_level.reset();
    const auto automatic = open();
    ASSERT_TRUE(automatic);
    EXPECT_EQ(window_text(automatic->level_box), "") << "automatic";
    press(automatic->level_box, VK_ESCAPE);
    EXPECT_TRUE(speech.said.empty());
}

TEST_F(ScanSettingsTest, EnterSavesTheNumbersAndSaysThem) {
    struct Case {
        const char* name;
        const char* level;
        const char* pause;
        std::optional<std::uint32_t> saved_level;
        std::uint32_t saved_pause;
        const char* sentence;
        const char* file_line;
    };
    const Case cases[] = {
        {"a level", "10", "5", 10, 5, "Saved: scan level 10, pause 5 seconds. The next scan uses them.",
         "scan level=10\r\n"},
        {"12 with spaces and one second", " 12 ", "1", 12, 1,
         "Saved: scan level 12, pause 1 second. The next scan uses them.", "scan pause=1\r\n"},
        {"automatic", "", "60", std::nullopt, 60,
         "Saved: the program picks the scan level (6), pause 60 seconds. The next scan uses them.", "scan level=\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = open();
        ASSERT_TRUE(d);
        type(d->level_box, c.level);
        type(d->pause_box, c.pause);
        press(d->pause_box, VK_RETURN);
        expect_closed(d);
        EXPECT_EQ(speech.said, std::vector<std::string>{c.sentence});
        EXPECT_EQ(app->scan_fields.borrow()->scan_level, c.saved_level);
        EXPECT_EQ(app->scan_fields.borrow()->scan_pause, c.saved_pause);
        EXPECT_NE(settings_file().find(c.file_line), std::string::npos);
    }
}

TEST_F(ScanSettingsTest, ABadNumberShowsItsMessageBoxAndKeepsTheDialogOpen) {
    // Differs from the levels typed below, so a value stored by mistake would show.
    app->scan_fields.borrow_mut()->scan_level = 8;
    struct Case {
        const char* name;
        const char* level;
        const char* pause;
        const char* message;
        bool level_field;
    };
    // The level is checked before the pause: with 41 and "x" both wrong, only the level's message
    // appears and the focus goes to that box. An empty level is allowed, but an empty pause is
    // not.
    const Case cases[] = {
        {"0", "0", "5", "Type a scan level from 1 to 40, or leave it empty to let the program pick.", true},
        {"letters", "ten", "5", "Type a scan level from 1 to 40, or leave it empty to let the program pick.", true},
        {"an empty pause", "10", "", "Type a pause from 1 to 60 seconds.", false},
        {"both bad", "41", "x", "Type a scan level from 1 to 40, or leave it empty to let the program pick.", true},
    };
    const auto d = open();
    ASSERT_TRUE(d);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settings_path());
        type(d->level_box, c.level);
        type(d->pause_box, c.pause);
        // The message box blocks until it is answered, so the key press runs inside a helper that
        // answers the box and notes its text and owner.
        const BoxVisit box = with_box_answered([&] { press(d->level_box, VK_RETURN); });
        ASSERT_TRUE(box.done);
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.owner, d->window()) << "owned by the dialog";
        EXPECT_EQ(app->scan_settings_window.get(), d) << "the dialog stays open";
        EXPECT_EQ(GetFocus(), c.level_field ? d->level_box : d->pause_box);
        // In the empty pause case the level 10 is valid, yet 8 stays. Both numbers must pass
        // before either is stored.
        EXPECT_EQ(app->scan_fields.borrow()->scan_level, 8u) << "nothing stored";
        EXPECT_FALSE(std::filesystem::exists(settings_path()));
        EXPECT_TRUE(speech.said.empty());
        EXPECT_EQ(app->open_message_boxes.get(), 0u);
    }
    type(d->level_box, "20");
    const BoxVisit none = with_box_answered([&] { click(d->cancel_button); });
    // No box appeared, so Cancel neither checks nor saves the 20 just typed.
    EXPECT_FALSE(none.done);
    expect_closed(d);
    EXPECT_EQ(app->scan_fields.borrow()->scan_level, 8u) << "Cancel keeps the old numbers";
}

TEST_F(ScanSettingsTest, OneDialogAtATimeAndAFailedBuildSaysSo) {
    const auto d = open();
    ASSERT_TRUE(d);
    open_scan_settings(*app);
    EXPECT_EQ(app->scan_settings_window.get(), d);
    // The rule of one dialog at a time holds across kinds: the settings dialog keeps the last
    // heard list from opening.
    open_last_heard_window(*app);
    EXPECT_FALSE(app->last_heard_window.filled());
    SendMessageW(d->window(), WM_CLOSE, 0, 0);
    pump();
    expect_closed(d);

    gui::testing::fail_windows_titled(main_window_title);
    speech.said.clear();
    open_scan_settings(*app);
    // Ends the forced failure; the dialog opened again further down has to build.
    gui::testing::fail_windows_titled("");
    EXPECT_EQ(speech.said, std::vector<std::string>{"The scan settings couldn't be opened."});
    EXPECT_FALSE(app->scan_settings_window.filled());
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));

    // The numbers saved reach the next scan.
    const auto again = open();
    ASSERT_TRUE(again);
    // The opening that succeeds drops the dialog closed earlier, which the failed one had no
    // reason to do.
    EXPECT_FALSE(app->closed_scan_settings_window.filled());
    type(again->level_box, "15");
    type(again->pause_box, "8");
    click(again->ok_button);
    play();
    tune(462'562'500, Band::Frs, Mode::Nfm);
    press(app->frequency_box, VK_UP, true);
    const std::vector<RadioCommand> commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    const auto& scan = std::get<StartScan>(commands[0].payload);
    EXPECT_EQ(scan.level, 15u);
    // Typed as whole seconds and sent to the radio as a duration.
    EXPECT_EQ(scan.pause, Duration(std::chrono::seconds(8)));
    // With a level of the user's own there is nothing to explain at the first stop, so the hint is
    // no longer due.
    EXPECT_FALSE(app->scan_fields.borrow()->level_hint_pending);
}

}  // namespace
}  // namespace bw
