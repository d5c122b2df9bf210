/*
 * Drives the sound card dialog of a running main window through window messages and checks what it
 * leaves behind. The fixture puts a fake audio host and a speech recorder in place once the
 * program has started, and takes them out again in an order that lets the radio stop first. A
 * typical test sets the saved card in memory, opens the dialog, checks a card, closes it by
 * button, key or message, then compares the settings, the spoken sentences and the window slots.
 * Tests that need sound start the radio before opening the dialog and look at the streams the fake
 * host was asked for.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "platform/win32/gui/gui.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/life.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/sound_card_window.h"
#include "src/shell/settings.h"
#include "src/shell/speak.h"
#include "testkit/fake_audio_out.h"
#include "tests/windows/shell/recording_speech.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

using testing::RecordingSpeech;

const audio::OutputConfig stereo{48'000, 2, audio::SampleFormat::F32};

class SoundCard : public testing::ShellTest {
protected:
    // The base start-up goes first: it creates the app, waits for the automatic radio start and
    // stops the radio again. The host and the recorder go in after that, so nothing from start-up
    // reaches them.
    void SetUp() override {
        ShellTest::SetUp();
        // The window lists the default first and drops the nameless device, so indexes shift:
        // device 0 is button 1 and device 1 is button 2, but "Line out" is 3 in both lists. Tests
        // use 3 for either, so adding or moving a device here changes what they mean.
        host.devices = {
            {"Speakers (USB Audio)", stereo, {}, {}, {}},
            {"Headphones & Mic", stereo, {}, {}, {}},
            {std::nullopt, stereo, {}, {}, {}},  // a name that can't be read is left out
            {"Line out", stereo, {}, {}, {}},
        };
        // An index into host.devices, so the Windows default here is "Speakers (USB Audio)".
        host.default_device = 0;
        audio::set_audio_host(&host);
        previous_speech_ = set_speech_platform(&speech);
    }
    // The radio stops while the fake host is still in place, the speech platform goes back before
    // the base drops the app, and the host is unset last. Both globals point at members of this
    // fixture, so they must be reset before it is destroyed.
    void TearDown() override {
        gui::testing::fail_windows_titled("");
        stop_radio(*app);
        set_speech_platform(previous_speech_);
        ShellTest::TearDown();
        audio::set_audio_host(nullptr);
    }

    // Puts the setting in memory without saving it, so a settings file found later was written by
    // the dialog. The returned pointer is null when no sound card window is open, so callers
    // assert it before use.
    std::shared_ptr<SoundCardWindow> open(std::optional<std::string> setting) {
        app->settings.borrow_mut()->sound_card = std::move(setting);
        choose_sound_card_window(*app);
        pump();
        return app->sound_card_window.get_as<SoundCardWindow>();
    }
    // Checks one card as a click would, leaving the others unchecked.
    static void pick(SoundCardWindow& w, std::size_t entry) {
        // The entry is an index into the window's buttons, where 0 is the default, not into
        // host.devices. One past the end would uncheck them all.
        for (std::size_t i = 0; i < w.buttons.size(); ++i) gui::set_checked(w.buttons[i], i == entry);
    }
    static void click(HWND button) {
        // SendMessageW returns once the button has handled the click; the pump then deals with
        // whatever that posted.
        SendMessageW(button, BM_CLICK, 0, 0);
        pump();
    }
    // What a close must leave, whichever way it came about: the window moves from the open slot to
    // the closed one, still a live handle but hidden, and the main window takes input again with
    // the focus in the frequency box.
    void expect_closed_back_on_main_window(const std::shared_ptr<SoundCardWindow>& w) {
        EXPECT_FALSE(app->sound_card_window.filled());
        EXPECT_EQ(app->closed_sound_card_window.get(), w) << "kept hidden, not destroyed";
        EXPECT_TRUE(IsWindow(w->window()));
        EXPECT_FALSE(IsWindowVisible(w->window()));
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetFocus(), app->frequency_box);
        EXPECT_FALSE(any_child_window_open(*app));
    }
    // Loads the settings afresh instead of looking at app->settings, so it shows what was written
    // out and not just what the app holds.
    std::optional<std::string> saved_card() { return load_settings().sound_card; }
    // Starts the radio and waits for its first word (no stick here: it says so and keeps
    // looking), so that word can't land in the middle of the test.
    void start_the_radio() {
        start_radio(*app);
        // Waits at most 1000 rounds of 10 ms, about 10 seconds plus the pumping. If the status is
        // still "starting" then, the loop just ends, so tests check radio_running themselves.
        for (int i = 0; i < 1000 && app->status_text.get() == "starting"; ++i) {
            Sleep(10);
            pump();
        }
        speech.said.clear();
    }

    testkit::FakeAudioHost host;
    RecordingSpeech speech;

private:
    // What was in place before SetUp, handed back in TearDown.
    SpeechPlatform* previous_speech_ = nullptr;
};

TEST_F(SoundCard, ListsTheDefaultThenTheReadableCardsInTheWindowsLayout) {
    const auto w = open(std::nullopt);
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR");
    EXPECT_EQ(window_text(w->label), "Play the radio on this sound card:");
    ASSERT_EQ(w->buttons.size(), 4u);
    // Four devices less the nameless one, plus the default in front, make four entries. The
    // default is the empty optional, the same value the setting uses for it.
    const std::vector<std::optional<std::string>> entries = {std::nullopt, "Speakers (USB Audio)", "Headphones & Mic",
                                                             "Line out"};
    EXPECT_EQ(w->entries, entries);
    EXPECT_EQ(window_text(w->buttons[0]), "Windows default sound card");
    EXPECT_EQ(window_text(w->buttons[1]), "Speakers (USB Audio)");
    EXPECT_EQ(window_text(w->buttons[2]), "Headphones && Mic") << "the & shows, it is no access key";
    EXPECT_EQ(window_text(w->ok_button), "OK");
    EXPECT_EQ(window_text(w->cancel_button), "Cancel");

    // Four entries: a 460 by 230 client area; the buttons below the last card.
    RECT client{};
    GetClientRect(w->window(), &client);
    // Pixels per layout unit at the system DPI: 96 gives 1.0 and 144 gives 1.5, which makes the
    // 460 wide client area 690 pixels. The tolerance of 1.5 pixels leaves room for rounding.
    const double scale = [] {
        const HDC dc = GetDC(nullptr);
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        return dpi / 96.0;
    }();
    EXPECT_NEAR(client.right, 460 * scale, 1.5);
    EXPECT_NEAR(client.bottom, 230 * scale, 1.5);
    // GetWindowRect answers in screen coordinates; the layout numbers count from the corner of the
    // client area.
    const auto top_left = [&](HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        POINT p{r.left, r.top};
        ScreenToClient(w->window(), &p);
        return p;
    };
    EXPECT_NEAR(top_left(w->buttons[3]).x, 24 * scale, 1.5);
    EXPECT_NEAR(top_left(w->buttons[3]).y, 134 * scale, 1.5);
    EXPECT_NEAR(top_left(w->ok_button).x, 240 * scale, 1.5);
    EXPECT_NEAR(top_left(w->ok_button).y, 174 * scale, 1.5);
    EXPECT_NEAR(top_left(w->cancel_button).x, 346 * scale, 1.5);

    const LONG style = GetWindowLongW(w->window(), GWL_STYLE);
    // WS_CAPTION is made of two style bits, so the masked value is compared whole; a test for
    // non-zero would pass with just one of them set.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "a fixed size";
    // WS_GROUP marks where a group starts, and the arrow keys stay between one such control and
    // the next. On a later card it would split the list in two.
    EXPECT_TRUE(GetWindowLongW(w->buttons[0], GWL_STYLE) & WS_GROUP);
    for (std::size_t i = 1; i < w->buttons.size(); ++i)
        EXPECT_FALSE(GetWindowLongW(w->buttons[i], GWL_STYLE) & WS_GROUP) << "the cards are one group";
    EXPECT_EQ(GetWindow(w->window(), GW_OWNER), app->main_window.handle());
    // A disabled owner is what makes the dialog modal, and closing has to enable it again.
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_TRUE(any_child_window_open(*app));
    click(w->cancel_button);
}

TEST_F(SoundCard, TheSettingChecksItsCardAndTakesTheFocus) {
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        std::optional<std::size_t> checked;  // none: no card is checked
        // Differs from the checked card when the saved one is missing: no card is checked, yet the
        // focus still needs a place and goes to the first.
        std::size_t focused;
    };
    const Case cases[] = {
        {"the Windows default", std::nullopt, 0, 0},
        {"a named card", "Line out", 3, 3},
        {"a card that is no longer there", "Old headset", std::nullopt, 0},
        {"only the exact name", "line out", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = open(c.setting);
        ASSERT_TRUE(w);
        // An empty optional never equals an index, so for a missing card each button is expected
        // to be unchecked.
        for (std::size_t i = 0; i < w->buttons.size(); ++i)
            EXPECT_EQ(gui::is_checked(w->buttons[i]), c.checked == i) << "button " << i;
        EXPECT_EQ(GetFocus(), w->buttons[c.focused]);
        click(w->cancel_button);
    }
}

TEST_F(SoundCard, TheArrowKeysGoRoundTheCardsAndNeverOntoTheButtons) {
    const auto w = open("Line out");
    ASSERT_TRUE(w);
    // Arrow keys move between radio buttons inside IsDialogMessageW, so the key goes there first,
    // as it does in the message loop. Sent straight to the button it would skip that step.
    const auto arrow = [&](WPARAM key) {
        MSG msg{GetFocus(), WM_KEYDOWN, key, 0, 0, {}};
        if (!IsDialogMessageW(w->window(), &msg)) DispatchMessageW(&msg);
        pump();
    };
    arrow(VK_DOWN);
    EXPECT_EQ(GetFocus(), w->buttons[0]) << "down from the last card comes round to the first";
    EXPECT_TRUE(gui::is_checked(w->buttons[0]));
    EXPECT_FALSE(gui::is_checked(w->buttons[3]));
    arrow(VK_UP);
    EXPECT_EQ(GetFocus(), w->buttons[3]);
    click(w->cancel_button);
}

TEST_F(SoundCard, ComingBackToTheWindowPutsTheFocusWhereItWas) {
    const auto w = open(std::nullopt);
    ASSERT_TRUE(w);
    SetFocus(w->buttons[2]);
    SendMessageW(w->window(), WM_ACTIVATE, WA_INACTIVE, 0);
    // Moves the focus elsewhere while the window counts as inactive; without this the last check
    // would pass even if nothing were restored.
    SetFocus(w->cancel_button);
    SendMessageW(w->window(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), w->buttons[2]);
    click(w->cancel_button);
}

TEST_F(SoundCard, WithNoCardsListedTheDefaultIsTheOnlyEntry) {
    struct Case {
        const char* name;
        std::vector<testkit::FakeDeviceSetup> devices;
        std::optional<std::string> list_failure;
    };
    // The second case still has a device set up, so a single button shows that the failed reading
    // is respected and not that there was nothing to list.
    const Case cases[] = {
        {"no devices", {}, std::nullopt},
        {"the list can't be read", {{"Speakers", stereo, {}, {}, {}}}, "the device list is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.devices = c.devices;
        host.list_failure = c.list_failure;
        const auto w = open(std::nullopt);
        ASSERT_TRUE(w);
        ASSERT_EQ(w->buttons.size(), 1u);
        EXPECT_EQ(window_text(w->buttons[0]), "Windows default sound card");
        EXPECT_TRUE(gui::is_checked(w->buttons[0]));
        RECT client{};
        GetClientRect(w->window(), &client);
        RECT ok{};
        GetWindowRect(w->ok_button, &ok);
        POINT p{ok.left, ok.top};
        ScreenToClient(w->window(), &p);
        EXPECT_LT(p.y, client.bottom) << "OK sits inside the smaller window";
        click(w->ok_button);
        EXPECT_TRUE(speech.said.empty());
    }
}

TEST_F(SoundCard, OkOnTheCardInUseClosesWithoutAWordOrASave) {
    struct Case {
        const char* name;
        std::optional<std::string> setting;
    };
    const Case cases[] = {{"the default", std::nullopt}, {"a named card", "Speakers (USB Audio)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gone before each case, so finding the file afterwards can only mean that OK saved.
        std::filesystem::remove(program_folder() / "settings.txt");
        const auto w = open(c.setting);
        ASSERT_TRUE(w);
        click(w->ok_button);
        expect_closed_back_on_main_window(w);
        EXPECT_EQ(app->settings.get().sound_card, c.setting);
        EXPECT_FALSE(std::filesystem::exists(program_folder() / "settings.txt")) << "nothing to save";
        EXPECT_TRUE(speech.said.empty());
    }
}

TEST_F(SoundCard, OkOnAnotherCardSavesItAndSaysWhereTheRadioPlays) {
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        // An index into the window's buttons, as pick() takes it.
        std::size_t pick;
        std::optional<std::string> chosen;
        const char* sentence;
    };
    // The doubled & belongs to the button's caption alone: the setting and the spoken sentence
    // carry the card's name with a single one.
    const Case cases[] = {
        {"a card after the default", std::nullopt, 1, "Speakers (USB Audio)", "Playing on Speakers (USB Audio)"},
        {"another card", "Speakers (USB Audio)", 2, "Headphones & Mic", "Playing on Headphones & Mic"},
        {"back to the default", "Line out", 0, std::nullopt, "Playing on the Windows default sound card"},
        {"a card when the saved one is gone", "Old headset", 3, "Line out", "Playing on Line out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speech.said.clear();
        const auto w = open(c.setting);
        ASSERT_TRUE(w);
        pick(*w, c.pick);
        click(w->ok_button);
        expect_closed_back_on_main_window(w);
        EXPECT_EQ(app->settings.get().sound_card, c.chosen);
        EXPECT_EQ(saved_card(), c.chosen);
        EXPECT_EQ(speech.said, std::vector<std::string>{c.sentence});
        EXPECT_FALSE(host.last_stream) << "no radio runs: the sound output stays closed";
    }
}

// Enter as the dialog manager hands it on from the focused control.
void enter_on(HWND window, HWND control) {
    SetFocus(control);
    // Built by hand because IsDialogMessageW is what turns Enter into a button command; the
    // control alone would not press OK from a card.
    MSG msg{control, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    if (!IsDialogMessageW(window, &msg)) DispatchMessageW(&msg);
    pump();
}

TEST_F(SoundCard, EnterOnACardOrOnOkTakesTheCheckedCardAndEnterOnCancelDoesNot) {
    struct Case {
        const char* name;
        HWND SoundCardWindow::*on;  // the focused control, when not a card
        std::optional<std::string> chosen;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"on the checked card", nullptr, "Headphones & Mic", {"Playing on Headphones & Mic"}},
        {"on OK", &SoundCardWindow::ok_button, "Headphones & Mic", {"Playing on Headphones & Mic"}},
        {"on Cancel", &SoundCardWindow::cancel_button, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speech.said.clear();
        const auto w = open(std::nullopt);
        ASSERT_TRUE(w);
        pick(*w, 2);
        // A pointer to member lets the table name a button before any window exists. Null stands
        // for button 2, the card just picked.
        enter_on(w->window(), c.on ? (*w).*c.on : w->buttons[2]);
        expect_closed_back_on_main_window(w);
        EXPECT_EQ(app->settings.get().sound_card, c.chosen);
        EXPECT_EQ(speech.said, c.said);
    }
}

TEST_F(SoundCard, WhileTheRadioRunsTheSoundMovesToTheChosenCard) {
    start_the_radio();
    ASSERT_TRUE(radio_running(*app));
    ASSERT_TRUE(host.last_stream);
    EXPECT_EQ(host.last_opened, "Speakers (USB Audio)") << "the Windows default";
    // Kept so the old stream can still be examined, and compared with the new one, after
    // host.last_stream moves on.
    const auto first_stream = host.last_stream;

    const auto w = open(std::nullopt);
    ASSERT_TRUE(w);
    pick(*w, 3);
    click(w->ok_button);
    EXPECT_TRUE(first_stream->dropped);
    ASSERT_NE(host.last_stream, first_stream);
    EXPECT_TRUE(host.last_stream->playing);
    EXPECT_EQ(host.last_opened, "Line out");
    EXPECT_EQ(app->sound_device_in_use.get(), "Line out");
    EXPECT_EQ(speech.said, std::vector<std::string>{"Playing on Line out"});
    EXPECT_EQ(saved_card(), "Line out");
}

TEST_F(SoundCard, ACardThatFailsToStartSaysSoInsteadOfWhereItPlays) {
    // Device 3 is "Line out". The radio starts on the default, device 0, so the failure shows up
    // only when the dialog moves the sound.
    host.devices[3].build_failure = "the device is in use";
    start_the_radio();
    ASSERT_TRUE(radio_running(*app));
    const auto w = open(std::nullopt);
    ASSERT_TRUE(w);
    pick(*w, 3);
    click(w->ok_button);
    EXPECT_EQ(speech.said, std::vector<std::string>{"The speakers couldn't be started: the device is in use"});
    EXPECT_EQ(saved_card(), "Line out") << "the choice is kept for when the card works again";
    EXPECT_EQ(app->status_text.get(), "no sound");
}

// The 2-second tick retries the card; its failure, said once, isn't said again.
TEST_F(SoundCard, TheTicksRetriesOfACardThatFailedToStartSayNothingMore) {
    host.devices[3].build_failure = "the device is in use";
    start_the_radio();
    ASSERT_TRUE(radio_running(*app));
    ASSERT_TRUE(app->life);
    const auto w = open(std::nullopt);
    ASSERT_TRUE(w);
    pick(*w, 3);
    click(w->ok_button);
    for (int tick = 0; tick < 3; ++tick) {
        // Calls the tick's sound step directly instead of waiting for the timer. The services are
        // made anew each round, while tick.sound carries its state from one round to the next.
        AppTickServices services(*app, *app->life);
        tick_sound_card(app->life->tick.sound, services);
    }
    EXPECT_EQ(speech.said, std::vector<std::string>{"The speakers couldn't be started: the device is in use"});
    EXPECT_EQ(app->status_text.get(), "no sound");
}

TEST_F(SoundCard, CancelEscapeTheCloseBoxAndOkWithNothingCheckedChangeNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        // Button 2 differs from each setting used with it, the default (0) and "Line out" (3), so
        // a close that took the checked card would show in the settings.
        bool pick_another;  // check another card first
        void (*close)(SoundCardWindow&);
    };
    const Case cases[] = {
        {"Cancel", std::nullopt, true, [](SoundCardWindow& w) { click(w.cancel_button); }},
        {"Escape from the dialog manager", std::nullopt, true,
         [](SoundCardWindow& w) {
             MSG msg{GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
             if (!IsDialogMessageW(w.window(), &msg)) DispatchMessageW(&msg);
             pump();
         }},
        {"the cancel command", "Line out", true,
         [](SoundCardWindow& w) { SendMessageW(w.window(), WM_COMMAND, IDCANCEL, 0); }},
        {"the close box", "Line out", true, [](SoundCardWindow& w) { SendMessageW(w.window(), WM_CLOSE, 0, 0); }},
        {"OK while the saved card is missing", "Old headset", false,
         [](SoundCardWindow& w) { click(w.ok_button); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(program_folder() / "settings.txt");
        const auto w = open(c.setting);
        ASSERT_TRUE(w);
        if (c.pick_another) pick(*w, 2);
        c.close(*w);
        // click() has pumped already, but the cases that send WM_COMMAND or WM_CLOSE have not.
        pump();
        expect_closed_back_on_main_window(w);
        EXPECT_EQ(app->settings.get().sound_card, c.setting);
        EXPECT_FALSE(std::filesystem::exists(program_folder() / "settings.txt"));
        EXPECT_TRUE(speech.said.empty());
    }
}

TEST_F(SoundCard, OpeningWhileItOrAnotherDialogIsOpenDoesNothing) {
    const auto w = open(std::nullopt);
    ASSERT_TRUE(w);
    choose_sound_card_window(*app);
    pump();
    EXPECT_EQ(app->sound_card_window.get(), w);
    EXPECT_FALSE(app->closed_sound_card_window.filled());
    click(w->cancel_button);

    open_name_window(app, PagerTones{1000.0f, 1500.0f});
    pump();
    ASSERT_TRUE(app->name_window.filled());
    // Drops anything said while the name window opened, so the check below covers the refused
    // opening alone.
    speech.said.clear();
    choose_sound_card_window(*app);
    pump();
    EXPECT_FALSE(app->sound_card_window.filled());
    EXPECT_EQ(app->closed_sound_card_window.get(), w) << "the hidden one stays as it was";
    EXPECT_TRUE(speech.said.empty());
    save_name_window(*app, false);
}

TEST_F(SoundCard, TheNextOpeningDropsTheWindowClosedLast) {
    const auto first = open(std::nullopt);
    ASSERT_TRUE(first);
    const HWND old_window = first->window();
    click(first->ok_button);
    EXPECT_TRUE(IsWindow(old_window)) << "closed from its own button, it stays until the next opening";

    const auto second = open(std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_NE(second->window(), old_window);
    // Looks at the slot and not at the old handle, because `first` still holds the window object
    // here.
    EXPECT_FALSE(app->closed_sound_card_window.filled());
    EXPECT_EQ(GetFocus(), second->buttons[0]);
    click(second->cancel_button);
}

TEST_F(SoundCard, CtrlOInTheFrequencyBoxAndTheMenuItemOpenIt) {
    // A sent WM_KEYDOWN carries no modifier keys, so Ctrl is marked as held in this thread's
    // keyboard state, where 0x80 is the "down" bit. It is released before the pump, so queued
    // messages don't see it held.
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(app->frequency_box, WM_KEYDOWN, 'O', 0);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    pump();
    auto w = app->sound_card_window.get_as<SoundCardWindow>();
    ASSERT_TRUE(w);
    click(w->cancel_button);
    pump();

    // A high word of 0 marks the command as coming from a menu.
    SendMessageW(app->main_window.handle(), WM_COMMAND, MAKEWPARAM(app->items.sound_output.id, 0), 0);
    pump();
    w = app->sound_card_window.get_as<SoundCardWindow>();
    ASSERT_TRUE(w) << "Radio, Sound output...";
    click(w->cancel_button);
}

TEST_F(SoundCard, AWindowThatCanNotBeBuiltSaysSoAndLeavesTheMainWindowEnabled) {
    // Fills the closed slot first, so the test can tell that a failed opening leaves the earlier
    // window there, unlike a successful one.
    const auto earlier = open(std::nullopt);
    ASSERT_TRUE(earlier);
    click(earlier->cancel_button);

    // The dialog bears the main window's title, so this title makes its creation fail; the main
    // window already exists and is not touched.
    gui::testing::fail_windows_titled(main_window_title);
    choose_sound_card_window(*app);
    pump();
    gui::testing::fail_windows_titled("");
    EXPECT_EQ(speech.said, std::vector<std::string>{"The sound card list couldn't be opened."});
    EXPECT_FALSE(app->sound_card_window.filled());
    EXPECT_EQ(app->closed_sound_card_window.get(), earlier) << "the slots are as they were";
    // Left disabled with no dialog to close, the main window could not be used again.
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
}

}  // namespace
}  // namespace bw
