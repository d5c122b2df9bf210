/*
 * Runs the tray behaviour against the real shell: injected keys and clicks go in, and the tests
 * look at the windows, the focus, the spoken text, the shell's icon and balloon, and the recorded
 * notification calls. F9 speaks at once and leaves a hide pending; the hide then adds the icon,
 * and a click, a key on the icon, a menu row or a second copy brings the windows back. Tests clear
 * the recorded calls before a step whose calls they index. Most waiting is done by pumping,
 * because the program under test runs on the test's own thread.
 */
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/base/system.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/single_copy.h"
#include "src/shell/main/sound_card_window.h"
#include "tests/windows/shell_desktop/desktop_fixture.h"

namespace bw {
namespace {

using testing::DesktopTest;
using testing::pump;
using testing::pump_for;
using testing::pump_until;

// The UTF-8 form, as the tray state keeps it; the recorded calls hold the same text as wide
// characters.
constexpr const char* radio_stopped_tip = "Brindlewick's SDR, radio stopped";

// Back in front with the focus where it was when the program went into the tray.
#define EXPECT_BACK_WITH_FOCUS_ON(control)                                                                    \
    do {                                                                                                      \
        EXPECT_FALSE(app->in_tray.get());                                                                     \
        EXPECT_TRUE(IsWindowVisible(main()));                                                                 \
        EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == main(); })) << "the main window in front"; \
        EXPECT_EQ(GetFocus(), (control)) << "the focus went back to the control that had it";                \
        EXPECT_FALSE(testing::icon_in_shell(main())) << "the icon left the notification area";               \
    } while (false)

TEST_F(DesktopTest, F9HidesASecondLaterWithTheIconAndItsTooltipAndAClickOnTheIconBringsItBack) {
    gui::focus(app->squelch_box);
    ASSERT_EQ(GetFocus(), app->squelch_box);
    press_f9();
    EXPECT_EQ(speech(), "In the system tray.");
    EXPECT_TRUE(IsWindowVisible(main())) << "the windows stay until the hide";
    // The icon comes with the hide, not with the key, so for about a second there is speech but no
    // icon.
    EXPECT_FALSE(testing::icon_in_shell(main()));

    // The waiting thread's notice hides the windows about a second after the key.
    ASSERT_TRUE(pump_until([&] { return app->in_tray.get(); }, 3000));
    EXPECT_FALSE(IsWindowVisible(main()));
    EXPECT_TRUE(app->tray_icon_shown.get());
    EXPECT_TRUE(testing::icon_in_shell(main())) << "the shell holds the icon";
    // The indexes below rest on these counts and on the order: add at 0, version at 1, tooltip at
    // 2. ASSERT stops the test before an index could run past the end.
    ASSERT_EQ(count(NIM_ADD), 1);
    EXPECT_TRUE(calls[0].answer) << "the shell took NIM_ADD";
    ASSERT_EQ(count(NIM_SETVERSION), 1);
    EXPECT_TRUE(calls[1].answer) << "the shell took version 4";
    ASSERT_EQ(count(NIM_MODIFY), 1);
    EXPECT_EQ(calls[2].tip, L"Brindlewick's SDR, radio stopped");
    EXPECT_TRUE(calls[2].answer);
    EXPECT_EQ(tray->state.last_tray_tip, radio_stopped_tip) << "kept once the shell accepted it";

    // A left click on the icon in the taskbar's notification area.
    testing::click_at(testing::our_icon_point(), false);
    ASSERT_TRUE(pump_until([&] { return !app->in_tray.get(); })) << "the click reached the program";
    EXPECT_BACK_WITH_FOCUS_ON(app->squelch_box);
    EXPECT_EQ(count(NIM_DELETE), 1);
}

TEST_F(DesktopTest, F9HeldDownTakesItsFirstKeyDownOnly) {
    const UINT come_back = app->come_back_message.get();
    gui::focus(app->frequency_box);
    // Only the key-down is sent; the key-up comes near the end, so everything between is one long
    // press.
    testing::send_key(VK_F9, false);
    ASSERT_TRUE(pump_until([&] { return tray->state.hide_pending; })) << "the first key-down is taken";
    EXPECT_EQ(speech(), "In the system tray.");
    // Emptied here so that the empty speech expected after the repeats proves no second sentence
    // was spoken.
    clear_speech();
    // The key stays down and the keyboard repeats it; a come-back in between cancels the hide,
    // so a repeat that counted as a new F9 would start another one. (A round trip through the
    // tray can't stand in here: once the focus leaves and comes back, the desktop forgets a key
    // that was only injected and takes the next repeat for a fresh press.)
    for (int i = 0; i < 3; ++i) {
        testing::send_key(VK_F9, false);
        pump_for(40);
    }
    // Three repeats of about 40 ms take some 120 ms, well inside the one-second delay, so the hide
    // is still pending and there is something to cancel.
    ASSERT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
    ASSERT_FALSE(tray->state.hide_pending);
    // Now nothing is pending, so a repeat taken for a new press would set hide_pending again and
    // be seen below.
    for (int i = 0; i < 5; ++i) {
        testing::send_key(VK_F9, false);
        pump_for(40);
    }
    testing::send_key(VK_F9, true);
    pump_for(200);
    EXPECT_FALSE(tray->state.hide_pending) << "repeats and the key-up don't count";
    EXPECT_FALSE(app->in_tray.get());
    EXPECT_EQ(speech(), "") << "one sentence";
    EXPECT_TRUE(IsWindowVisible(main()));
    EXPECT_EQ(GetFocus(), app->frequency_box);

    // A new press is a new F9.
    press_f9();
    EXPECT_EQ(speech(), "In the system tray.");
}

TEST_F(DesktopTest, F9WithCtrlShiftOrAltIsLeftToTheWindows) {
    struct Case {
        const char* name;
        WORD modifier;
    };
    const Case cases[] = {{"Ctrl+F9", VK_CONTROL}, {"Shift+F9", VK_SHIFT}, {"Alt+F9", VK_MENU}};
    gui::focus(app->frequency_box);
    for (const auto& c : cases) {
        // The modifier goes down before F9 and up after it, so it is held for the whole key press.
        testing::send_key(c.modifier, false);
        testing::press_key(VK_F9);
        testing::send_key(c.modifier, true);
        pump_for(200);
        EXPECT_FALSE(tray->state.hide_pending) << c.name;
        EXPECT_EQ(speech(), "") << c.name;
        // Alt alone could leave the menu bar selected: Escape leaves it.
        testing::press_key(VK_ESCAPE);
        pump_for(50);
    }
    press_f9();
    EXPECT_EQ(speech(), "In the system tray.") << "F9 alone still works";
}

TEST_F(DesktopTest, F9WhileAMenuIsOpenReachesTheMenuAndHidesNothing) {
    // Atomic because the worker writes them while the UI thread reads finished inside its pump.
    std::atomic<bool> menu_seen{false}, finished{false};
    // The menu runs its own loop on the UI thread; the keys come from here.
    std::thread worker([&] {
        // Alt by itself selects the menu bar, and Down then opens the first menu.
        testing::press_key(VK_MENU);
        Sleep(200);
        testing::press_key(VK_DOWN);
        // Up to 100 looks, 20 ms apart, give the menu about two seconds to open. #32768 is the
        // window class Windows uses for menus.
        for (int i = 0; i < 100 && !menu_seen; ++i) {
            const HWND popup = FindWindowW(L"#32768", nullptr);
            menu_seen = popup && IsWindowVisible(popup);
            Sleep(20);
        }
        testing::press_key(VK_F9);
        Sleep(200);
        // One Escape closes the popup and another leaves the menu bar; the third is to spare. A
        // menu left open would keep the UI thread in the menu's loop.
        for (int i = 0; i < 3; ++i) {
            testing::press_key(VK_ESCAPE);
            Sleep(100);
        }
        finished = true;
    });
    // The worker's sleeps add up to about 2.7 seconds at most, well under these 8. Joining without
    // pumping first would block the thread that has to show the menu.
    pump_until([&] { return finished.load(); }, 8000);
    worker.join();
    pump_for(200);
    ASSERT_TRUE(menu_seen) << "the Radio menu opened";
    EXPECT_FALSE(tray->state.hide_pending);
    EXPECT_EQ(speech(), "");
    EXPECT_TRUE(IsWindowVisible(main()));
}

// A decoder window in its slot, as the Planes window sits there.
class StandInDecoderWindow final : public ChildWindow {
public:
    explicit StandInDecoderWindow(gui::Window w) : window_(std::move(w)) {}
    HWND window() const override { return window_.handle(); }
    HWND handle() const { return window_.handle(); }

private:
    gui::Window window_;
};

TEST_F(DesktopTest, F9InTheActiveDecoderWindowBringsThatWindowBackInFrontWithItsFocus) {
    gui::WindowSpec shape;
    shape.title = "Brindlewick's SDR - Planes overhead";
    shape.owner = main();
    auto made = gui::create_window(shape);
    ASSERT_TRUE(made);
    auto other = std::make_shared<StandInDecoderWindow>(std::move(*made));
    // The slot is how the program learns of this window, and so can hide and restore it with the
    // main one.
    app->decoder_window(DecoderWindow::Planes).fill(other);
    const HWND box = gui::create_edit(other->handle(), "", {100, 20, 10, 10}, false).value();
    SetForegroundWindow(other->handle());
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == other->handle(); }));
    gui::focus(box);
    ASSERT_EQ(GetFocus(), box);

    go_to_tray();
    EXPECT_FALSE(IsWindowVisible(other->handle()));
    EXPECT_FALSE(IsWindowVisible(main()));
    // The window in front at the hide is the one remembered, not the main window by default.
    EXPECT_EQ(tray->state.return_window, other->handle());
    testing::click_at(testing::our_icon_point(), false);
    ASSERT_TRUE(pump_until([&] { return !app->in_tray.get(); }));
    EXPECT_TRUE(IsWindowVisible(main())) << "the main window comes back too";
    EXPECT_TRUE(IsWindowVisible(other->handle()));
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == other->handle(); })) << "in front";
    EXPECT_EQ(GetFocus(), box);
}

TEST_F(DesktopTest, F1AndF9PressedInSoundOutputReachTheProgram) {
    const testing::OneSoundCard speakers;
    choose_sound_card_window(*app);
    const auto dialog = app->sound_card_window.get();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == dialog->window(); })) << "Sound output in front";
    // Whatever control the dialog gave the focus to is noted, so the test doesn't depend on the
    // dialog's layout.
    const HWND first = GetFocus();

    testing::press_key(VK_F1);
    EXPECT_TRUE(pump_until([&] { return manuals_opened.size() == 1; })) << "F1 opens the manual";
    clear_speech();
    press_f9();
    EXPECT_EQ(speech(), "In the system tray.");
    // Performs the hide without the one-second wait.
    hide_now();
    EXPECT_FALSE(IsWindowVisible(dialog->window()));
    EXPECT_EQ(tray->state.return_window, dialog->window());
    EXPECT_EQ(tray->state.return_focus, first);

    // The windows come back first, so the dialog is closed while visible, as a user would close
    // it.
    restore_windows(*app, *tray);
    close_sound_card_window(*app, false);
    pump();
}

TEST_F(DesktopTest, AComeBackDuringAPendingHideCancelsItAndOneInTheTrayRestoresTheWindowsAndFocus) {
    const UINT come_back = app->come_back_message.get();
    // Windows gives the same number to everyone who registers the same name, which is how a second
    // copy can address the first.
    ASSERT_EQ(come_back, RegisterWindowMessageW(come_back_message_name));
    gui::focus(app->squelch_box);
    press_f9();
    // The hide is still pending here, so this cancels it rather than restoring anything.
    EXPECT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
    hide_now();  // the waiting thread's notice arrives after all
    EXPECT_FALSE(app->in_tray.get()) << "the hide was cancelled";
    EXPECT_TRUE(IsWindowVisible(main()));
    // No icon was ever added, so the late notice didn't put the program in the tray even briefly.
    EXPECT_EQ(count(NIM_ADD), 0);
    EXPECT_EQ(GetForegroundWindow(), main());
    EXPECT_EQ(GetFocus(), app->squelch_box);

    gui::focus(app->presets_list);
    go_to_tray();
    ASSERT_FALSE(IsWindowVisible(main()));
    EXPECT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
    EXPECT_BACK_WITH_FOCUS_ON(app->presets_list);
}

// The program started once more, as the user does while it runs; its exit code, or none when it
// didn't end in time. This process plays the running copy: it holds the mutex meanwhile.
std::optional<DWORD> start_second_copy(const std::filesystem::path& program) {
    // Without the claim the started copy could take itself for the first and stay open, so the
    // function gives up with no value.
    const std::shared_ptr<ProgramLife> first = claim_program_life({});
    if (!first) return std::nullopt;
    // The quotes keep a path with spaces in one piece. CreateProcessW may write into the command
    // line, so it gets a buffer of its own and not a constant.
    std::wstring command = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    std::optional<DWORD> exit_code;
    // The wait below polls with a zero timeout between messages. A blocking wait would deadlock:
    // the second copy waits for an answer that only this thread can give.
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       program_folder().c_str(), &startup, &started)) {
        // Its question comes in through this thread's messages.
        if (pump_until([&] { return WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0; }, 30000)) {
            DWORD code = 0;
            GetExitCodeProcess(started.hProcess, &code);
            exit_code = code;
        } else {
            // A copy that hangs past 30 seconds is ended here so it can't disturb later tests;
            // exit_code stays empty.
            TerminateProcess(started.hProcess, 1);
        }
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
    // A named mutex lasts until its last handle closes, so this lets a later call claim it again.
    CloseHandle(first->single_copy);
    return exit_code;
}

class SecondCopyTest : public DesktopTest {
protected:
    void SetUp() override {
        program = program_folder() / "BrindlewicksSDR.exe";
        // The skip returns from SetUp at once, so neither the base's SetUp nor the test body runs
        // when the program is absent.
        if (!std::filesystem::exists(program)) GTEST_SKIP() << "the program is not beside the tests";
        DesktopTest::SetUp();
    }
    std::filesystem::path program;
};

TEST_F(SecondCopyTest, StartedWhileHiddenItBringsTheFirstBackFromTheTrayAndEnds) {
    gui::focus(app->squelch_box);
    go_to_tray();
    // No value, as after a timeout or a failed start, differs from 0, so this also fails when the
    // copy never ran to its end.
    EXPECT_EQ(start_second_copy(program), std::optional<DWORD>(0)) << "the second copy ends with 0";
    EXPECT_BACK_WITH_FOCUS_ON(app->squelch_box);
}

TEST_F(SecondCopyTest, StartedWhileMinimisedItRestoresTheFirstInFront) {
    ShowWindow(main(), SW_MINIMIZE);
    // The state must be reached before the second copy starts, or the restore would have nothing
    // to undo.
    ASSERT_TRUE(pump_until([&] { return IsIconic(main()) != FALSE; }));
    EXPECT_EQ(start_second_copy(program), std::optional<DWORD>(0));
    EXPECT_FALSE(IsIconic(main()));
    EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == main(); })) << "the main window in front";
    EXPECT_EQ(count(NIM_ADD), 0) << "never went into the tray";
}

TEST_F(DesktopTest, EnterOrSpaceOnTheIconBringsItBackAsAClickDoes) {
    gui::focus(app->squelch_box);
    go_to_tray();
    // What the shell sends for a key on the icon, with the icon's place in wParam.
    const POINT at = testing::our_icon_point();
    // In the version 4 form lParam carries the event in its low word and the icon's id in its high
    // word. It is posted, so it arrives through the message loop.
    ASSERT_TRUE(PostMessageW(main(), tray_callback_message, MAKEWPARAM(at.x, at.y), MAKELPARAM(NIN_KEYSELECT, tray_icon_id)));
    ASSERT_TRUE(pump_until([&] { return !app->in_tray.get(); }));
    EXPECT_BACK_WITH_FOCUS_ON(app->squelch_box);
}

std::wstring wide_of(const std::string& text) {
    // On Windows wchar_t is 16 bits wide, so the units are copied one for one and surrogate pairs
    // stay whole.
    const std::u16string units = utf8_to_utf16(text);
    return {units.begin(), units.end()};
}

TEST_F(DesktopTest, TheBalloonShowsTheEchoedSentencesWhileHiddenOnly) {
    announce_with_balloon(*app, "Said while shown");
    pump_for(300);
    // Compared with the sentence rather than with an empty text, since a balloon from elsewhere
    // may be on screen.
    EXPECT_NE(testing::shown_balloon().text, L"Said while shown") << "no icon, no balloon";

    go_to_tray();
    announce_with_balloon(*app, "An alert while hidden");
    EXPECT_TRUE(pump_until([&] { return testing::shown_balloon().text == L"An alert while hidden"; }));
    // A new balloon for the icon would take the place of the one shown at once.
    announce(*app, "Said quietly");
    // Long enough for a wrongly sent balloon to replace the alert, which must still be there
    // afterwards.
    pump_for(1000);
    EXPECT_EQ(testing::shown_balloon().text, L"An alert while hidden") << "an ordinary sentence has no balloon";
    EXPECT_EQ(speech(), "Said quietly");

    // The balloon takes the first 255 UTF-16 units.
    std::string long_sentence;
    // Ten words of 6 units and 35 of 7 make 305 units, past the limit. The first 255 end exactly
    // after "word37": 60 for the first ten, 189 for the next 27, then 6.
    for (int i = 0; long_sentence.size() < 300; ++i) long_sentence += "word" + std::to_string(i) + " ";
    announce_with_balloon(*app, long_sentence);
    const std::wstring wanted = wide_of(long_sentence).substr(0, 255);
    testing::Balloon balloon;
    EXPECT_TRUE(pump_until([&] {
        balloon = testing::shown_balloon();
        return balloon.text == wanted;
    })) << balloon.text.size() << " units shown";
    EXPECT_EQ(speech(), long_sentence) << "speech has it whole";
}

TEST_F(DesktopTest, TheIconIsBackAfterTheShellStartsAnewOnlyWhileHidden) {
    // The shell registers the same name and gets the same number, so the test can send its notice.
    const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    SendMessageW(main(), taskbar_created, 0, 0);
    EXPECT_FALSE(testing::icon_in_shell(main())) << "shown: no icon is added";
    EXPECT_EQ(count(NIM_ADD), 0);

    go_to_tray();
    // The shell lost its icons, as when it starts anew; then it says so to every window.
    NOTIFYICONDATAW data{};
    // The window and the id together name the icon to the shell.
    data.cbSize = sizeof data;
    data.hWnd = main();
    data.uID = tray_icon_id;
    // Goes straight to the shell, so the program still believes its icon is shown when the notice
    // arrives.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(testing::icon_in_shell(main()));
    // Leaves only the calls made for the notice, so calls[0] is the new NIM_ADD.
    calls.clear();
    SendMessageW(main(), taskbar_created, 0, 0);
    EXPECT_TRUE(testing::icon_in_shell(main()));
    EXPECT_TRUE(app->tray_icon_shown.get());
    ASSERT_EQ(count(NIM_ADD), 1);
    EXPECT_TRUE(calls[0].answer);
    // The text hasn't changed, but the new icon has no tooltip yet, so the rule against sending
    // the same text twice must not apply here.
    ASSERT_EQ(count(NIM_MODIFY), 1) << "the tooltip is sent again";
    EXPECT_EQ(calls.back().tip, L"Brindlewick's SDR, radio stopped");
    EXPECT_TRUE(calls.back().answer);
    EXPECT_EQ(tray->state.last_tray_tip, radio_stopped_tip);
}

TEST_F(DesktopTest, TheTooltipFollowsTheRadioEverySecondAndTheShellTakesAFullOne) {
    go_to_tray();
    MainRadioFacts facts;
    facts.running = true;
    facts.frequency = 162'550'000;
    facts.mode = Mode::Nfm;
    facts.status = "radio disconnected";
    facts.stick_trouble = true;
    // The facts are captured by reference, so the scan text set further down reaches the program
    // on its next tick.
    tray->links.main_radio_facts = [&](App&) { return facts; };
    // The program's own one-second ticker runs as well: look at the last call.
    calls.clear();
    ASSERT_TRUE(handle_life_notice(*app, *life, NoticeKind::OneSecond));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().message, static_cast<DWORD>(NIM_MODIFY));
    // The frequency 162'550'000 is shown in millions without trailing zeros, as 162.55.
    EXPECT_EQ(calls.back().tip, L"Brindlewick's SDR, 162.55, narrow FM, radio disconnected");
    EXPECT_TRUE(calls.back().answer);
    // The facts stay the same for the next tick, so neither the test's tick nor one from the
    // program's own ticker may add a call.
    const std::size_t sent = calls.size();
    handle_life_notice(*app, *life, NoticeKind::OneSecond);
    EXPECT_EQ(calls.size(), sent) << "the same text is not sent again";

    // A scan text longer than the room: as many of its words as fit in 127 units, all of which
    // the shell takes.
    std::string scan = "scanning";
    // The 8 units of "scanning", ten words of 9 and thirty of 10, spaces included, come to 398
    // units, far more than a tip holds.
    for (int i = 0; i < 40; ++i) scan += " channel" + std::to_string(i);
    facts.scan_text = scan;
    handle_life_notice(*app, *life, NoticeKind::OneSecond);
    ASSERT_GT(calls.size(), sent);
    EXPECT_TRUE(calls.back().answer);
    EXPECT_LE(calls.back().tip.size(), 127u);
    // A word with its space takes at most 10 units, so a tip cut at a word's end is at most 9
    // short of 127, which is 118 or more.
    EXPECT_GT(calls.back().tip.size(), 115u) << "a full tip";
    // The state keeps the tip as cut, not the whole text. It is UTF-8, so it is converted before
    // the lengths are compared.
    EXPECT_EQ(utf8_to_utf16(tray->state.last_tray_tip).size(), calls.back().tip.size());
}

// The shell's per-icon settings entry of this program, written as the shell writes it some time
// after the icon first shows.
class DesktopPromotionTest : public DesktopTest {
protected:
    // Runs after a failed test too, so the made-up entry doesn't stay in the user's registry. The
    // key may not exist, and then there is nothing to delete.
    void TearDown() override {
        HKEY settings = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\NotifyIconSettings", 0, KEY_ALL_ACCESS, &settings) ==
            ERROR_SUCCESS) {
            RegDeleteTreeW(settings, entry_name);
            RegCloseKey(settings);
        }
        DesktopTest::TearDown();
    }
    // Without a value IsPromoted is left as it is, not deleted: creating a key that exists just
    // opens it. The test therefore writes the entry without the value first.
    void write_entry(std::optional<DWORD> promoted) {
        HKEY entry = nullptr;
        const std::wstring path = std::wstring(L"Control Panel\\NotifyIconSettings\\") + entry_name;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry,
                                  nullptr),
                  ERROR_SUCCESS);
        const std::u16string program = utf8_to_utf16(path_to_utf8(running_program_path()));
        // The registry wants the size in bytes, with the closing zero: units plus one, times two.
        RegSetValueExW(entry, L"ExecutablePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                       static_cast<DWORD>((program.size() + 1) * 2));
        if (promoted)
            RegSetValueExW(entry, L"IsPromoted", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*promoted), sizeof(DWORD));
        RegCloseKey(entry);
    }
    std::optional<DWORD> promoted() const {
        DWORD value = 0, size = sizeof value, type = 0;
        const std::wstring path = std::wstring(L"Control Panel\\NotifyIconSettings\\") + entry_name;
        // Any type is read and then checked, so a missing entry, a missing value and a value that
        // isn't a DWORD all give no value.
        if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), L"IsPromoted", RRF_RT_ANY, &type, &value, &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return value;
    }
    // The name is the test's own, which leaves ExecutablePath as the entry's tie to the program.
    // It is fixed so that TearDown can find the entry again.
    const wchar_t* entry_name = L"BrindlewicksSDRDesktopEntry";
};

TEST_F(DesktopPromotionTest, TheIconIsPromotedOnceTheShellHasItsEntryAndAddedAgainWhenTheUserMovesIt) {
    go_to_tray();
    // The program's own two-second tick may have had a turn already.
    EXPECT_GE(tray->state.promote_tries, 3) << "no entry yet: tried again on the next ticks";
    // Tries count down. The number is noted rather than assumed, because a tick of the program may
    // already have used one.
    const std::uint8_t tries = tray->state.promote_tries;
    // Stands for one tick; with no entry to be found it costs a try and changes nothing else.
    refresh_tray_icon(*app, *tray);
    EXPECT_LT(tray->state.promote_tries, tries);
    write_entry(std::nullopt);
    // Now the entry exists without IsPromoted: the program writes 1 and sets the tries to 0, so it
    // is done promoting.
    refresh_tray_icon(*app, *tray);
    EXPECT_EQ(promoted(), std::optional<DWORD>(1));
    EXPECT_EQ(tray->state.promote_tries, 0);
    EXPECT_EQ(count(NIM_ADD), 1) << "from no entry to promoted: the icon stays";
    EXPECT_TRUE(testing::icon_in_shell(main()));

    // The user moves the icon to the overflow: the icon is added anew, and the choice stays.
    write_entry(DWORD{0});
    calls.clear();
    // The value went from 1 to 0 since the last refresh, and that change is what makes the program
    // add the icon anew.
    refresh_tray_icon(*app, *tray);
    EXPECT_EQ(count(NIM_DELETE), 1);
    ASSERT_EQ(count(NIM_ADD), 1);
    // Index 1 because the delete comes first: the old icon is removed before the new one is added.
    EXPECT_TRUE(calls[1].answer) << "the shell took the icon again";
    EXPECT_TRUE(testing::icon_in_shell(main()));
    EXPECT_TRUE(app->tray_icon_shown.get());
    // The program must not write its 1 over the user's 0.
    EXPECT_EQ(promoted(), std::optional<DWORD>(0));
    // The value is still 0, so a second refresh finds no change. Without this rule the icon would
    // be taken away and added on each tick.
    refresh_tray_icon(*app, *tray);
    EXPECT_EQ(count(NIM_ADD), 1) << "no change since";
}

TEST_F(DesktopTest, TheTrayMenuShowsItsRowsAndEscapeRunsNothing) {
    go_to_tray();
    clear_speech();
    calls.clear();
    const testing::MenuSeen seen = work_tray_menu({VK_ESCAPE});
    // Sixteen rows in all: three commands, a separator, ten presets, a separator and Exit. The
    // dash stands for a separator.
    std::vector<std::wstring> rows{L"Show Brindlewick's SDR", L"Start or stop the radio", L"Mute", L"-"};
    for (int n = 1; n <= 10; ++n) rows.push_back(L"Quick preset " + std::to_wstring(n) + L", empty");
    rows.push_back(L"-");
    rows.push_back(L"Exit");
    EXPECT_EQ(seen.rows, rows);
    EXPECT_FALSE(seen.mute_checked);
    EXPECT_TRUE(app->in_tray.get()) << "nothing was run";
    EXPECT_FALSE(IsWindowVisible(main()));
    EXPECT_EQ(speech(), "");
    EXPECT_EQ(count(NIM_SETFOCUS), 1) << "the focus goes back to the notification area";
}

TEST_F(DesktopTest, MuteInTheTrayMenuIsCheckedWhileMutedAndTurnsTheSoundOnWithABalloon) {
    // Set directly in the shared state, so no sentence is spoken and the menu simply finds the
    // sound muted.
    app->radio_shared->mute.store(true);
    go_to_tray();
    clear_speech();
    calls.clear();
    // The first Down selects the top row, so three reach Mute, past Show and Start or stop.
    const testing::MenuSeen seen = work_tray_menu({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_TRUE(seen.mute_checked);
    EXPECT_EQ(seen.chosen, L"Mute");
    EXPECT_FALSE(app->radio_shared->mute.load());
    EXPECT_EQ(speech(), "Sound on");
    EXPECT_TRUE(app->in_tray.get());
    EXPECT_EQ(count(NIM_SETFOCUS), 1);
    testing::Balloon balloon;
    EXPECT_TRUE(pump_until([&] {
        balloon = testing::shown_balloon();
        return balloon.text == L"Sound on";
    })) << "the shell's balloon shows \"" << utf16_to_utf8(std::u16string(balloon.text.begin(), balloon.text.end()))
        << "\"";
    // The echo sends a command's sentence to a balloon while the windows are hidden. Left on, it
    // would give ordinary sentences balloons as well.
    EXPECT_FALSE(app->balloon_echo.get()) << "the echo is put back after the command";
}

TEST_F(DesktopTest, StartOrStopInTheTrayMenuStartsTheRadioAndShowsWhatItSaid) {
    go_to_tray();
    clear_speech();
    const testing::MenuSeen seen = work_tray_menu({VK_DOWN, VK_DOWN, VK_RETURN});
    EXPECT_EQ(seen.chosen, L"Start or stop the radio");
    // What is said depends on whether the radio could start on this machine, so the test takes the
    // sentence as it comes and expects the same one in the balloon.
    const std::string said = speech();
    EXPECT_FALSE(said.empty());
    const std::wstring wanted = wide_of(said);
    EXPECT_TRUE(pump_until([&] { return testing::shown_balloon().text == wanted; })) << said;
    // The start may have worked, and a running radio must not outlast the test.
    stop_radio(*app);
    pump();
}

TEST_F(DesktopTest, ShowInTheTrayMenuBringsTheWindowsBackWithTheirFocus) {
    gui::focus(app->presets_list);
    go_to_tray();
    const testing::MenuSeen seen = work_tray_menu({VK_DOWN, VK_RETURN});
    EXPECT_EQ(seen.chosen, L"Show Brindlewick's SDR");
    EXPECT_BACK_WITH_FOCUS_ON(app->presets_list);
}

TEST_F(DesktopTest, ExitInTheTrayMenuTakesTheIconAwayAndClosesTheProgram) {
    go_to_tray();
    calls.clear();
    const std::filesystem::path settings_file = program_folder() / "settings.txt";
    std::error_code ec;
    // With the old file gone, finding one at the end proves that closing wrote it. The error code
    // form keeps a missing file from throwing.
    std::filesystem::remove(settings_file, ec);
    // With no row selected, Up goes to the last one, Exit, so the number of presets above it
    // doesn't matter.
    const testing::MenuSeen seen = work_tray_menu({VK_UP, VK_RETURN});
    EXPECT_EQ(seen.chosen, L"Exit");
    EXPECT_FALSE(testing::icon_in_shell(main()));
    EXPECT_FALSE(app->tray_icon_shown.get());
    // Two paths could remove the icon, the command and the closing of the window; only one
    // NIM_DELETE may come of it.
    EXPECT_EQ(count(NIM_DELETE), 1) << "taken away once";
    EXPECT_TRUE(std::filesystem::exists(settings_file)) << "closing saved the settings";
}

}  // namespace
}  // namespace bw
