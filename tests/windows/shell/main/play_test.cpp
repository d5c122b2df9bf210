/*
 * Tests the main window's playing side: keys, typed values, radio events, recordings and the start
 * and stop of the radio. Keys are sent to the controls as window messages, and the results are
 * read from the sentences a recording speech platform collects, from the values in radio_shared
 * and from the texts of the boxes. Radio events wait in a channel until a notice is signalled and
 * pump() lets the window handle them. Recordings run against a fake MP3 encoder, which has to be
 * set before a recording starts. The last tests play a simulated stick through a fake sound card,
 * both put in place before start-up.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "src/listening/soundfile.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/recording.h"
#include "src/shell/main/radio_event_handler.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "testkit/analog_emitters.h"
#include "testkit/fake_audio_out.h"
#include "testkit/fake_sound_files.h"
#include "testkit/scene.h"
#include "testkit/stick_sim.h"
#include "tests/windows/shell/recording_speech.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

using testing::RecordingSpeech;

class Play : public testing::ShellTest {
protected:
    // The speech platform is swapped after the base set-up, so sentences spoken during start-up
    // don't land in speech.said and tests begin with their own.
    void SetUp() override {
        ShellTest::SetUp();
        previous_ = set_speech_platform(&speech);
    }
    // Undoes SetUp in reverse. The earlier platform must be back before the fixture ends, because
    // speech is a member and its address would outlive it.
    void TearDown() override {
        set_speech_platform(previous_);
        ShellTest::TearDown();
    }
    // Holds Ctrl and Shift as the key handler reads them.
    static void hold(bool ctrl, bool shift) {
        // Starts from the thread's present key state so that just these two keys change. The high
        // bit, 0x80, is what marks a key as down.
        BYTE keys[256]{};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
    }
    // Sends the key straight to the control, past the dialog manager, and returns after it has
    // been handled. The modifiers are released again at once, or the next key or character would
    // count as a Ctrl combination.
    LRESULT key(HWND control, UINT vk, bool ctrl = false, bool shift = false) {
        hold(ctrl, shift);
        const LRESULT r = SendMessageW(control, WM_KEYDOWN, vk, 0);
        hold(false, false);
        return r;
    }
    // Gives an empty text when nothing was said, since back() on an empty vector is undefined.
    std::string last_said() const { return speech.said.empty() ? std::string() : speech.said.back(); }

    RecordingSpeech speech;

private:
    SpeechPlatform* previous_ = nullptr;
};

TEST_F(Play, ShortcutKeysRunTheirCommandsOnTheControlKindsTheyBelongTo) {
    struct Case {
        const char* name;
        // A pointer to member lets the table name a control, while the handle itself is read from
        // the app when the row runs.
        HWND App::*control;
        UINT vk;
        bool ctrl, shift;
        const char* sentence;  // nullptr: nothing is said
    };
    // The rows build on one another and must keep their order. The volume goes from 60 to 65 and
    // back, the second Ctrl+M undoes the first, and Ctrl+Down can reach "off" because the row
    // before raised the squelch.
    const Case cases[] = {
        {"Page Up in the list raises the volume", &App::presets_list, VK_PRIOR, false, false, "Volume 65"},
        {"Page Down in the status box lowers it", &App::status_box, VK_NEXT, false, false, "Volume 60"},
        {"Ctrl+M mutes", &App::frequency_box, 'M', true, false, "Muted"},
        {"and again gives the sound back", &App::info_box, 'M', true, false, "Sound on"},
        {"Ctrl+D steps the mode", &App::frequency_box, 'D', true, false, "P25 digital"},
        {"Ctrl+S speaks the signal", &App::signal_box, 'S', true, false, "Signal 0"},
        {"Ctrl+Shift+S turns the signal tone on", &App::squelch_box, 'S', true, true, "Signal tone on"},
        {"Up in the squelch box raises the squelch silently", &App::squelch_box, VK_UP, false, false, nullptr},
        {"Ctrl+Down in the squelch box lowers it to off", &App::squelch_box, VK_DOWN, true, false, "Squelch off"},
        {"Ctrl+Page Down goes to the next band", &App::frequency_box, VK_NEXT, true, false,
         "AM broadcast, 760 kHz, AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a row whose key did nothing could pass on the sentence of an earlier row.
        speech.said.clear();
        key(app.get()->*c.control, c.vk, c.ctrl, c.shift);
        if (c.sentence)
            EXPECT_EQ(last_said(), c.sentence);
        else
            EXPECT_TRUE(speech.said.empty());
    }
    // Muting has its own flag, so the volume is back at 60 from the two Page keys alone.
    EXPECT_EQ(app->radio_shared->volume.load(), 60u);
    EXPECT_TRUE(app->radio_shared->signal_tone.load());
    EXPECT_EQ(app->radio_shared->squelch.load(), 0u);
    EXPECT_EQ(window_text(app->squelch_box), "0");
}

TEST_F(Play, KeysOfOtherControlKindsAreNotTaken) {
    struct Case {
        const char* name;
        HWND App::*control;
        UINT vk;
        bool ctrl, shift;
    };
    // Near misses of real shortcuts: a right key in the wrong control, with an extra Ctrl, or
    // without the Ctrl it needs.
    const Case cases[] = {
        {"Enter in the status box", &App::status_box, VK_RETURN, false, false},
        {"F8 with Ctrl", &App::frequency_box, VK_F8, true, false},
        {"Ctrl+A stays the text box's", &App::frequency_box, 'A', true, false},
        {"a plain letter", &App::frequency_box, 'M', false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speech.said.clear();
        const Mode mode = app->mode.get();
        key(app.get()->*c.control, c.vk, c.ctrl, c.shift);
        EXPECT_TRUE(speech.said.empty());
        EXPECT_EQ(app->mode.get(), mode);
        // Meant above all for the plain M, which mutes when Ctrl is held.
        EXPECT_FALSE(app->radio_shared->mute.load());
    }
}

// A key press and its character are separate messages, so after a shortcut has run its character
// can still arrive at the edit box and has to be swallowed there.
TEST_F(Play, CharactersLeftByShortcutsAreDroppedAndTypingGoesOn) {
    const HWND box = app->frequency_box;
    gui::set_text(box, "");
    struct Case {
        const char* name;
        // Ctrl with a letter gives the letter's place in the alphabet: K is the 11th, so Ctrl+K
        // arrives as 0x0B.
        wchar_t c;
        bool ctrl;
    };
    // Ctrl+B, Ctrl+F and Ctrl+J are dropped as well as the Part's own list.
    const Case dropped[] = {{"Enter", 0x0D, false}, {"Ctrl+Space", 0x20, true}, {"Ctrl+B", 0x02, true},
                            {"Ctrl+F", 0x06, true},  {"Ctrl+J", 0x0A, true},    {"Ctrl+K", 0x0B, true},
                            {"Escape", 0x1B, false}};
    for (const Case& c : dropped) {
        SCOPED_TRACE(c.name);
        // Ctrl+Space and a plain space both arrive as 0x20. The held Ctrl is the one thing that
        // tells them apart, and the plain space further down must get through.
        hold(c.ctrl, false);
        EXPECT_EQ(SendMessageW(box, WM_CHAR, c.c, 0), 0);
        hold(false, false);
        EXPECT_EQ(window_text(box), "");
    }
    SendMessageW(box, WM_CHAR, L'9', 0);
    SendMessageW(box, WM_CHAR, L' ', 0);
    SendMessageW(box, WM_CHAR, L'1', 0);
    EXPECT_EQ(window_text(box), "9 1");
}

TEST_F(Play, DialogCodesKeepEnterAndEscapeForTheControls) {
    // The dialog manager passes the message it is about to handle along with WM_GETDLGCODE, so a
    // control can claim one key and leave another.
    MSG enter{};
    enter.message = WM_KEYDOWN;
    enter.wParam = VK_RETURN;
    MSG tab{};
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    // The answer is a sum of flags: 0x85 is 0x80 for characters, 0x04 for all keys and 0x01 for
    // arrows. The 0x04 keeps Enter from going to the dialog manager. The edit box adds 0x08, which
    // says it understands selection messages, and so gives 0x8D.
    EXPECT_EQ(SendMessageW(app->presets_list, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&enter)), 0x85);
    EXPECT_EQ(SendMessageW(app->frequency_box, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&enter)), 0x8D);
    // For Tab the 0x04 is missing, so the dialog manager still gets the key and moves the focus.
    EXPECT_EQ(SendMessageW(app->status_box, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&tab)), 0x89);
    // The message pointer may be null when a control is asked in general; the answer is then the
    // same as for a key it doesn't claim.
    EXPECT_EQ(SendMessageW(app->squelch_box, WM_GETDLGCODE, 0, 0), 0x89);
}

TEST_F(Play, AccessKeysMoveTheFocusAndSelectTheBoxesText) {
    gui::set_text(app->squelch_box, "12");
    // Alt with a letter arrives as WM_SYSKEYDOWN. A result of 0 says it was taken, so it doesn't
    // go on to the menu.
    EXPECT_EQ(SendMessageW(app->frequency_box, WM_SYSKEYDOWN, 'Q', 0), 0);
    EXPECT_EQ(GetFocus(), app->squelch_box);
    // Both start at 9, which is neither expected value, so an unanswered EM_GETSEL fails the
    // checks. The end is 2 because "12" has two characters.
    DWORD from = 9, to = 9;
    SendMessageW(app->squelch_box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 2u);
    SendMessageW(app->squelch_box, WM_SYSKEYDOWN, 'L', 0);
    EXPECT_EQ(GetFocus(), app->presets_list);
    // Alt with a menu's own letter is left to the menu: the focus stays.
    SendMessageW(app->presets_list, WM_SYSKEYDOWN, 'R', 0);
    EXPECT_EQ(GetFocus(), app->presets_list);
}

TEST_F(Play, MediaKeysArriveAsHotKeys) {
    // For WM_HOTKEY, wParam is the id the hot key was registered with. Id 3 switches the mute. The
    // message is posted, so nothing happens until pump() runs.
    PostMessageW(app->main_window.handle(), WM_HOTKEY, 3, 0);
    pump();
    EXPECT_TRUE(app->radio_shared->mute.load());
    EXPECT_EQ(last_said(), "Muted");
    speech.said.clear();
    // Id 7 must leave the mute as the first key set it, and say nothing.
    PostMessageW(app->main_window.handle(), WM_HOTKEY, 7, 0);
    pump();
    EXPECT_TRUE(app->radio_shared->mute.load());
    EXPECT_TRUE(speech.said.empty());
}

TEST_F(Play, RadioEventsSetTheStatusTheBoxesAndTheCollectedSentences) {
    // The test keeps the sending end and the app gets the receiving end, which takes the place of
    // a radio worker.
    auto [events, receiver] = make_channel<RadioEvent>();
    app->radio_events.set(std::move(receiver));
    // Has to be answered beforehand: with no answer stored, the first song text would open a
    // question box and pump() would wait in it.
    app->event_fields.borrow_mut()->speak_songs = true;
    // Sent as a worker would: all waiting when the notice is handled.
    for (RadioEvent::Payload e : std::vector<RadioEvent::Payload>{
             RadioEvent::Level{42}, RadioEvent::Stereo{true}, RadioEvent::Say{"One."},
             RadioEvent::SongText{"A song - A singer"}, RadioEvent::StationName{"KXYZ"}, RadioEvent::Say{"Two."},
             RadioEvent::Disconnected{}})
        events.send(RadioEvent{std::move(e)});
    // One signal serves all seven waiting events, so handling a notice must empty the channel and
    // not take a single event.
    app->notices.radio_events_notice.sender().signal();
    pump();
    EXPECT_EQ(window_text(app->signal_box), "42");
    EXPECT_EQ(window_text(app->info_box), "A song - A singer");
    EXPECT_EQ(window_text(app->status_box), "FM broadcast, 100.7 MHz, wide FM stereo, radio disconnected, volume 60");
    // The song and the disconnection at once, the station name never, the rest together at the end.
    const std::vector<std::string> expected = {"A song - A singer", "Radio disconnected. Trying to reconnect.",
                                               "One. Two."};
    EXPECT_EQ(speech.said, expected);
    // The spoken signal comes from the last Level event; it was 0 before any had arrived.
    speak_signal(*app);
    EXPECT_EQ(last_said(), "Signal 42");

    // An EventSink joins the channel to its notice, so unlike above there is no signal() call:
    // sending through it is enough to have the event handled at the next pump.
    const EventSink sink(events, app->notices.radio_events_notice.sender());
    sink.send(RadioEvent::SongInfoReset{});
    pump();
    EXPECT_EQ(window_text(app->info_box), "No song info from this station");
}

TEST_F(Play, StoppingWithNoRadioStillClearsTheSongAndSetsTheStatus) {
    // Sets up a song left over from earlier play, in the stored field and in the box, though no
    // radio is running.
    app->event_fields.borrow_mut()->song_text = "A song";
    gui::set_text(app->info_box, "A song");
    // The clean-up must not hang on there being a radio to stop. The call itself also says
    // nothing, as the empty list at the end shows.
    stop_radio(*app);
    EXPECT_FALSE(radio_running(*app));
    EXPECT_EQ(window_text(app->info_box), "No song info from this station");
    EXPECT_EQ(window_text(app->status_box), "FM broadcast, 100.7 MHz, wide FM, stopped, volume 60");
    // A command with no radio is dropped without a word.
    send_radio_command(*app, RadioCommand{RadioCommand::Tune{90'000'000}});
    EXPECT_TRUE(speech.said.empty());
}

TEST_F(Play, AVolumeChangeWhileTheStatusBoxHasTheFocusWaitsForTheFocusToLeaveAndComeBack) {
    const std::string before = window_text(app->status_box);
    // New text in an edit box resets its caret, which would throw off someone reading the status.
    // So the text waits while the box has the focus, and only the spoken volume comes at once.
    SetFocus(app->status_box);
    change_volume(*app, VolumeDirection::Up);
    EXPECT_EQ(last_said(), "Volume 65");
    EXPECT_EQ(window_text(app->status_box), before);
    // The flag remembers that the shown text is out of date. It must be down again once the focus
    // has left and come back, with the new volume in the text.
    EXPECT_TRUE(app->deferred_status.get());
    SetFocus(app->frequency_box);
    SetFocus(app->status_box);
    EXPECT_FALSE(app->deferred_status.get());
    EXPECT_NE(window_text(app->status_box).find("volume 65"), std::string::npos);
}

TEST_F(Play, SquelchEntryTakesWholeNumbersUpTo40) {
    struct Case {
        const char* typed;
        const char* sentence;
        std::uint32_t level;
        const char* box;
    };
    // A refused entry keeps the level in force and puts it back in the box. So 41 and -3 show the
    // 0 of the row before them, and the blank entry shows the 40 set just above it. Spaces around
    // the number and a plus sign are accepted.
    const Case cases[] = {
        {" +12 ", "Squelch 12", 12, "12"},
        {"0", "Squelch off", 0, "0"},
        {"41", "Type a squelch from 0 (off) to 40.", 0, "0"},
        {"-3", "Type a squelch from 0 (off) to 40.", 0, "0"},
        {"40", "Squelch 40", 40, "40"},
        {"", "Type a squelch from 0 (off) to 40.", 40, "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        gui::set_text(app->squelch_box, c.typed);
        key(app->squelch_box, VK_RETURN);
        EXPECT_EQ(last_said(), c.sentence);
        EXPECT_EQ(app->radio_shared->squelch.load(), c.level);
        EXPECT_EQ(window_text(app->squelch_box), c.box);
    }
    // A level given directly, past the entry check, doesn't take the box above 40 either.
    set_squelch_level(*app, 55);
    EXPECT_EQ(window_text(app->squelch_box), "40");
}

TEST_F(Play, TypedFrequenciesTuneOrGetTheInstruction) {
    gui::set_text(app->frequency_box, "162.55");
    key(app->frequency_box, VK_RETURN);
    // The text is read as megahertz: 162.55 times 1,000,000 is 162,550,000 Hz.
    EXPECT_EQ(app->frequency.get(), 162'550'000u);
    // rfind with position 0 can match at the very start alone, so this tests for a prefix.
    EXPECT_EQ(last_said().rfind("Tuned to ", 0), 0u);
    gui::set_text(app->frequency_box, "abc");
    key(app->frequency_box, VK_RETURN);
    EXPECT_EQ(last_said(),
              "Type a frequency in megahertz, like 100.7, from 0.1 to 1750. On the AM band, kilohertz, like 760.");
    // A text that can't be read leaves the earlier frequency tuned.
    EXPECT_EQ(app->frequency.get(), 162'550'000u);
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// Adds to Play a log shared with the fake encoder, and removes the recordings folder after each
// test so that file names from one test don't meet those of the next.
class PlayRecording : public Play {
protected:
    void TearDown() override {
        // The error_code form doesn't throw, so a folder that can't be removed doesn't keep the
        // base class from cleaning up.
        std::error_code ec;
        std::filesystem::remove_all(recordings_folder(), ec);
        Play::TearDown();
    }
    // Pumps until something is said or two seconds pass.
    void pump_until_said(std::size_t count) {
        // The count is the total said since the last clear, not the number of new sentences. 200
        // rounds of 10 ms make the two seconds. It returns quietly when the time is up, so the
        // caller checks the size.
        for (int i = 0; i < 200 && speech.said.size() < count; ++i) {
            pump();
            Sleep(10);
        }
    }
    std::shared_ptr<::testkit::Mp3Log> log = std::make_shared<::testkit::Mp3Log>();
};

TEST_F(PlayRecording, AWriterFailureEndsTheRecordingAndSaysWhy) {
    ::testkit::FakeMp3Script script;
    // The encoder still opens, so the recording starts normally and the failure comes with the
    // first sound.
    script.fail_write = 0;
    app->mp3_encoder = ::testkit::fake_mp3_encoder(log, script);
    key(app->frequency_box, 'R', true);
    ASSERT_EQ(last_said(), "Recording");
    EXPECT_TRUE(gui::item_checked(app->items.record));
    EXPECT_NE(window_text(app->status_box).find(", recording"), std::string::npos);
    // The beep is a request left in a shared value, so the test reads which one was asked for last
    // and needs no sound output.
    EXPECT_EQ(app->radio_shared->beep_request.load(), beep_recording_started);

    const std::vector<StereoFrame> frames(480);
    // Nothing is written until sound arrives, so this batch is what brings the failure out.
    app->radio_shared->send_to_recording(frames);
    // Two sentences: "Recording" from the key and then the failure, which comes later and on its
    // own.
    pump_until_said(2);
    ASSERT_EQ(speech.said.size(), 2u);
    EXPECT_EQ(speech.said[1].rfind("The recording couldn't be saved: writing", 0), 0u) << speech.said[1];
    // No second Ctrl+R was pressed. The failure alone must end the recording, clear the menu's
    // check mark, ask for the stop beep and take the word out of the status.
    EXPECT_FALSE(app->recording.borrow()->has_value());
    EXPECT_FALSE(gui::item_checked(app->items.record));
    EXPECT_EQ(app->radio_shared->beep_request.load(), beep_recording_stopped);
    EXPECT_EQ(window_text(app->status_box).find(", recording"), std::string::npos);
}

TEST_F(PlayRecording, ARecordingStartsAndStopsWithItsFileNamed) {
    app->mp3_encoder = ::testkit::fake_mp3_encoder(log);
    toggle_recording(*app);
    ASSERT_EQ(last_said(), "Recording");
    // Some sound has to go in before the stop. A recording that got none is reported as empty and
    // its file is removed, as the next test shows.
    app->radio_shared->send_to_recording(std::vector<StereoFrame>(480));
    toggle_recording(*app);
    const std::string saved = last_said();
    EXPECT_EQ(saved.rfind("Recording saved: ", 0), 0u) << saved;
    EXPECT_NE(saved.find("100.7 MHz"), std::string::npos) << saved;
    EXPECT_NE(saved.find(".mp3"), std::string::npos) << saved;
    EXPECT_FALSE(gui::item_checked(app->items.record));
}

TEST_F(PlayRecording, CtrlRWhileTheRadioWaitsForItsStickLeavesNoEmptyFile) {
    ::testkit::FakeMp3Script script;
    script.touch_file = true;  // the encoder makes its file as it opens
    app->mp3_encoder = ::testkit::fake_mp3_encoder(log, script);
    // With no radio running no sound can reach the recording, and the whole test depends on that.
    ASSERT_FALSE(radio_running(*app));
    key(app->frequency_box, 'R', true);
    ASSERT_EQ(last_said(), "Recording");
    // Reads the path under the log's mutex. If nothing was opened it gives an empty path, so the
    // check below fails cleanly instead of reading the back of an empty list.
    const std::filesystem::path file = [&] {
        std::lock_guard lock(log->mutex);
        return log->opened.empty() ? std::filesystem::path() : log->opened.back();
    }();
    ASSERT_TRUE(std::filesystem::exists(file));
    // The second Ctrl+R stops the recording. The file made at opening must go with it, though the
    // stop beep is still requested.
    key(app->frequency_box, 'R', true);
    EXPECT_EQ(last_said(), "Nothing was recorded: the radio had no sound.");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(app->recording.borrow()->has_value());
    EXPECT_FALSE(gui::item_checked(app->items.record));
    EXPECT_EQ(app->radio_shared->beep_request.load(), beep_recording_stopped);

    // The next recording needs no "(2)" after a file that was never kept.
    key(app->frequency_box, 'R', true);
    ASSERT_EQ(last_said(), "Recording");
    {
        // The lock ends with this block, so the key that stops the recording isn't sent with the
        // log's mutex held.
        std::lock_guard lock(log->mutex);
        ASSERT_EQ(log->opened.size(), 2u);
        EXPECT_EQ(path_to_utf8(log->opened.back().filename()).find(" (2)"), std::string::npos);
    }
    // Ends the second recording, so none is open when TearDown removes the folder.
    key(app->frequency_box, 'R', true);
}

TEST_F(PlayRecording, ARecordingThatCantStartChangesNothing) {
    ::testkit::FakeMp3Script script;
    // The encoder's own words are passed on unchanged behind "Recording couldn't start: ".
    script.open_failure = "the file couldn't be made: no room";
    app->mp3_encoder = ::testkit::fake_mp3_encoder(log, script);
    // Taken before the attempt, because a failed start must leave the status exactly as it was.
    const std::string status = window_text(app->status_box);
    toggle_recording(*app);
    EXPECT_EQ(last_said(), "Recording couldn't start: the file couldn't be made: no room");
    EXPECT_FALSE(app->recording.borrow()->has_value());
    EXPECT_FALSE(gui::item_checked(app->items.record));
    EXPECT_EQ(window_text(app->status_box), status);
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

TEST_F(Play, StartUpStartsTheRadioOnceAndTheTickDoesntStartItAgain) {
    // No stick is plugged in: the one automatic start ends in "radio not found".
    EXPECT_FALSE(app->auto_start_pending.get());
    EXPECT_EQ(automatic_start_status, "radio not found");
    // Signals the two-second tick by hand instead of waiting for it. With the automatic start
    // already used up, the tick must leave the radio stopped.
    app->notices.two_second_notice.sender().signal();
    pump();
    EXPECT_FALSE(radio_running(*app));
    EXPECT_NE(window_text(app->status_box).find("stopped"), std::string::npos);
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// What the song test and its timer callback share. The callback runs while the test itself is
// stuck inside pump(), so it reads its inputs here and leaves its findings for later.
struct SongBoxVisit {
    Sender<RadioEvent>* events = nullptr;
    App* app = nullptr;
    bool done = false;
    bool muted_while_asked = false;
};
// A timer callback gets no pointer of its own, so the visit reaches it through this variable. It
// is null outside the test, and the callback then does nothing.
SongBoxVisit* song_visit = nullptr;

// Called once for each window of the thread. It stores the first visible dialog through out and
// returns FALSE to stop the search; if there is none, the caller's handle stays null.
BOOL CALLBACK find_dialog(HWND window, LPARAM out) {
    wchar_t name[16]{};
    GetClassNameW(window, name, 16);
    // "#32770" is the window class Windows gives its dialog boxes, message boxes included. With
    // its end mark it takes 7 of the 16 characters, and a longer name is cut off without matching.
    if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

// Runs from the question box's own message loop, since the box holds up the code that opened it.
// Ticks that find no box yet just return, and the next one tries again.
void CALLBACK answer_song_question(HWND, UINT, UINT_PTR id, DWORD) {
    if (!song_visit || song_visit->done) return;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    // Set before the rest, so a tick already waiting in the queue can't answer a second time.
    song_visit->done = true;
    KillTimer(nullptr, id);
    song_visit->muted_while_asked = song_visit->app->radio_shared->mute.load();
    // A newer song arrives while the box is open: handled in its loop, without a second question.
    song_visit->events->send(RadioEvent{RadioEvent::SongText{"Newer song"}});
    song_visit->app->notices.radio_events_notice.sender().signal();
    // Posted and not sent, so this callback returns before the box acts on the Yes.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
}

TEST_F(Play, TheSongQuestionMutesWhileItAsksAndAYesSpeaksTheNewestSong) {
    auto [events, receiver] = make_channel<RadioEvent>();
    app->radio_events.set(std::move(receiver));
    // No answer stored yet is the condition for the question to be asked at all.
    ASSERT_FALSE(app->event_fields.borrow()->speak_songs.has_value());
    SongBoxVisit visit{&events, app.get()};
    song_visit = &visit;
    // The timer must run before the song is handled, because pump() doesn't return until the box
    // has been answered. With no window given, the system picks the id and returns it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, answer_song_question);
    events.send(RadioEvent{RadioEvent::SongText{"First song"}});
    app->notices.radio_events_notice.sender().signal();
    pump();
    // Covers the case where no box appeared; a timer the callback has already ended is unaffected.
    // This and the reset below come before the first assertion, since visit is a local and an
    // early return would leave song_visit pointing at it.
    KillTimer(nullptr, timer);
    song_visit = nullptr;
    ASSERT_TRUE(visit.done);
    EXPECT_TRUE(visit.muted_while_asked);
    // The mute belongs to the question, so it must be lifted once the box is gone.
    EXPECT_FALSE(app->radio_shared->mute.load());
    EXPECT_EQ(app->event_fields.borrow()->speak_songs, std::optional<bool>(true));
    EXPECT_TRUE(gui::item_checked(app->items.speak_new_songs));
    EXPECT_EQ(window_text(app->info_box), "Newer song");
    // The song that raised the question is out of date by the time of the answer, so the newer one
    // is what gets spoken.
    EXPECT_EQ(last_said(), "Newer song");
    EXPECT_FALSE(app->song_question_open.get());
}

}  // namespace
}  // namespace bw

namespace bw {
namespace {

// The power of one frequency in a block of mono samples, against the block's whole power.
double tone_share(const std::vector<float>& mono, double hz, double rate) {
    // The angle the wanted frequency moves per sample. For 1,000 Hz at 48,000 samples a second it
    // is 2 pi / 48, or about 0.131.
    const double w = 2.0 * 3.14159265358979 * hz / rate;
    double s1 = 0, s2 = 0, total = 0;
    for (float x : mono) {
        // The Goertzel recurrence: a resonator at the wanted frequency that needs just its last
        // two values, so one frequency is measured without a full transform.
        const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += static_cast<double>(x) * x;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    // Scaled so that a pure tone gives about 1. With amplitude A over N samples, power is (A N /
    // 2) squared and total is A squared times N / 2, so the quotient is 1. A silent or empty block
    // gives 0 and isn't divided by.
    return total > 0 ? 2.0 * power / (static_cast<double>(mono.size()) * total) : 0.0;
}

// A simulated stick hearing a wide FM station with a 1 kHz tone on the tuned 100.7 MHz, and one
// sound card; both are in place before start-up runs.
class PlayOnAStick : public Play {
protected:
    // All of this belongs in the constructor: googletest runs it before SetUp, and start-up must
    // already find the stick, the sound card and the first_run setting.
    PlayOnAStick() {
        scene->add(testkit::wide_fm_tone(100'700'000.0, 0.5f, 1'000.0));
        testkit::StickConfig config;
        config.paced = true;
        config.scene = scene;
        stick = usb->plug(config);
        ::testkit::FakeDeviceSetup speakers;
        speakers.name = "Desk speakers";
        speakers.config = audio::OutputConfig{48'000, 2, audio::SampleFormat::F32};
        sound.devices.push_back(speakers);
        sound.default_device = 0;
        audio::set_audio_host(&sound);
        settings.first_run = true;
    }
    // Runs after TearDown and before the members are destroyed, so the audio code isn't left with
    // the address of a sound host that is gone.
    ~PlayOnAStick() override { audio::set_audio_host(nullptr); }
    // Gives up after 1,000 rounds of 10 ms, about ten seconds, without reporting it. The caller
    // checks the status afterwards.
    void wait_for_status(const std::string& words) {
        for (int i = 0; i < 1000 && app->status_text.get() != words; ++i) {
            Sleep(10);
            pump();
        }
    }

    std::shared_ptr<testkit::Scene> scene = std::make_shared<testkit::Scene>();
    testkit::ScopedSimUsb usb;
    std::shared_ptr<testkit::SimStick> stick;
    ::testkit::FakeAudioHost sound;
};

TEST_F(PlayOnAStick, StartUpPlaysTheStationAndCtrlSpaceStopsAndStartsIt) {
    EXPECT_EQ(automatic_start_status, "playing");
    EXPECT_EQ(automatic_start_speech, "Ctrl+Space stops the radio, Ctrl+M mutes.");
    EXPECT_EQ(sound.last_opened, "Desk speakers");

    // This press says "Starting", so the radio is at rest when the test begins, although the
    // automatic start had reached "playing".
    key(app->frequency_box, VK_SPACE, true);
    EXPECT_EQ(last_said(), "Starting");
    wait_for_status("playing");
    ASSERT_EQ(app->status_text.get(), "playing");
    EXPECT_EQ(last_said(), "Starting") << "the hint comes on the first start only";

    // The sound card hears the station's tone once the radio's sound has come through.
    const auto stream = sound.last_stream;
    ASSERT_TRUE(stream && stream->playing);
    double share = 0;
    // Early blocks may hold little or none of the station's sound, so it tries up to 300 times and
    // stops at the first block that is mostly tone.
    for (int i = 0; i < 300 && share < 0.5; ++i) {
        Sleep(10);
        // Cleared so that the share is measured on the new block alone. The 4,800 frames are a
        // tenth of a second at 48 kHz, or 100 whole cycles of the tone.
        stream->f32_out.clear();
        stream->pull(4'800);
        std::vector<float> left;
        // The samples of the two channels alternate, so a step of 2 picks out the left one.
        for (std::size_t j = 0; j < stream->f32_out.size(); j += 2) left.push_back(stream->f32_out[j]);
        share = tone_share(left, 1'000.0, 48'000.0);
    }
    EXPECT_GT(share, 0.5);

    key(app->frequency_box, VK_SPACE, true);
    EXPECT_EQ(last_said(), "Stopped");
    EXPECT_FALSE(radio_running(*app));
    EXPECT_TRUE(stream->dropped) << "stopping closes the sound output";
}

class PlayWithoutSound : public PlayOnAStick {
protected:
    // Base constructors run first, so devices[0] already exists here, and start-up hasn't yet
    // tried to open it.
    PlayWithoutSound() { sound.devices[0].build_failure = "the device is in use"; }
};

TEST_F(PlayWithoutSound, AFailedStartSaysOnlyWhyAndTheStatusSaysNoSound) {
    EXPECT_EQ(automatic_start_status, "no sound");
    speech.said.clear();
    key(app->frequency_box, VK_SPACE, true);
    // Exactly one sentence: a start that fails on the sound output must not say "Starting" before
    // it gives the reason.
    ASSERT_EQ(speech.said.size(), 1u);
    EXPECT_NE(speech.said[0].find("the device is in use"), std::string::npos) << speech.said[0];
    EXPECT_FALSE(radio_running(*app));
    EXPECT_NE(window_text(app->status_box).find("no sound"), std::string::npos);
}

}  // namespace
}  // namespace bw
