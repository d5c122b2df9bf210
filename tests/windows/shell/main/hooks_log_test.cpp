/*
 * Checks the program's keyboard and window-activation hooks, then the listening log from the
 * command that asks for a note to the window that shows the entries. The hook tests call the
 * keyboard procedure directly and read its answer, or change the active window and read the shared
 * front-window record. The log tests set the radio's state on the app, run a command and look at
 * the speech label, the window slots and the log file. Messages are pumped after steps whose
 * effect arrives later, so the checks depend on that order. The log file on disk is moved aside
 * around each log test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/shell/listening_log.h"
#include "src/shell/log_ui.h"
#include "src/shell/main/hooks.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/sound_card_window.h"
#include "tests/windows/shell/life_fixture.h"

namespace bw {
namespace {

using testing::LifeTest;
using testing::pump;
using testing::window_text;

// In a key message's lParam, bit 30 says the key was already down and bit 31 that it is being
// released. The low word is the repeat count, which is why the rows below start from 1.
constexpr LPARAM repeat_bit = 1 << 30;
constexpr LPARAM release_bit = static_cast<LPARAM>(1u << 31);

// An answer of 1 swallows the key and 0 lets it go on. The procedure is called by hand with the
// arguments Windows would pass, so no real key press is needed.
TEST_F(LifeTest, TheKeyboardHookSwallowsF1F6AndF9InTheProgramOnly) {
    SetForegroundWindow(main());
    SetActiveWindow(main());
    pump();
    // The hook's answer depends on which window is active, so the table means nothing unless the
    // main window really is.
    ASSERT_EQ(GetActiveWindow(), main());
    struct Case {
        const char* name;
        int code;
        WPARAM key;
        LPARAM flags;
        LRESULT answer;
    };
    // Repeats and releases are swallowed along with the first press, so no half of a key stroke
    // reaches the focused control. HC_NOREMOVE marks a message that was only peeked at and will
    // come again, so it must not act.
    const Case cases[] = {
        {"F9 down", HC_ACTION, VK_F9, 1, 1},
        {"F9 repeat", HC_ACTION, VK_F9, 1 | repeat_bit, 1},
        {"F9 up", HC_ACTION, VK_F9, 1 | repeat_bit | release_bit, 1},
        {"F6 down", HC_ACTION, VK_F6, 1, 1},
        {"F1 down", HC_ACTION, VK_F1, 1, 1},
        {"F1 repeat", HC_ACTION, VK_F1, 1 | repeat_bit, 1},
        {"F1 up", HC_ACTION, VK_F1, 1 | repeat_bit | release_bit, 1},
        {"F5 goes on", HC_ACTION, VK_F5, 1, 0},
        {"not an action", HC_NOREMOVE, VK_F9, 1, 0},
        {"F1, not an action", HC_NOREMOVE, VK_F1, 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(keyboard_hook_proc(c.code, c.key, c.flags), c.answer) << c.name;
    // The table holds three F1 calls with HC_ACTION, yet only the first opens the manual: the
    // repeat and the release are swallowed without acting.
    EXPECT_EQ(manuals_opened, std::vector<std::filesystem::path>{program_folder() / "manual.html"})
        << "the manual once, for the first key-down";

    remember_app(nullptr);
    EXPECT_EQ(keyboard_hook_proc(HC_ACTION, VK_F9, 1), 0) << "no App: passed on";
    // The app is put back at once, since the next check must be answered by the active window and
    // not by a missing app.
    remember_app(app);

    // Another application's window is active: passed on.
    HWND other = CreateWindowExW(0, L"STATIC", L"x", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    SetActiveWindow(other);
    // Windows may refuse the activation, and then the main window could still be active, so the
    // check runs only if the change took effect.
    if (GetActiveWindow() == other) {
        EXPECT_EQ(keyboard_hook_proc(HC_ACTION, VK_F9, 1), 0);
    }
    DestroyWindow(other);
}

TEST_F(LifeTest, F1AndF9WorkInADialogWindowAndInABoxItOwns) {
    const testing::OneSoundCard speakers;
    choose_sound_card_window(*app);
    pump();
    const auto dialog = app->sound_card_window.get();
    ASSERT_TRUE(dialog);
    SetForegroundWindow(dialog->window());
    SetActiveWindow(dialog->window());
    pump();
    ASSERT_EQ(GetActiveWindow(), dialog->window());

    EXPECT_EQ(keyboard_hook_proc(HC_ACTION, VK_F1, 1), 1);
    // The count runs on through the test: 1 after F1 in the dialog, 2 after F1 in the box it owns.
    EXPECT_EQ(manuals_opened.size(), 1u);
    EXPECT_EQ(keyboard_hook_proc(HC_ACTION, VK_F9, 1), 1);
    EXPECT_TRUE(tray->state.hide_pending) << "F9 sends the program to the tray from Sound output";
    // Cleared by hand so that the pending hide doesn't carry over into the part with the owned
    // box.
    tray->state.hide_pending = false;

    // A window the dialog owns, as a message box of its own is.
    gui::WindowSpec shape;
    shape.title = "Brindlewick's SDR";
    // The main window owns the dialog and the dialog owns this box, so the box is two owner steps
    // away from the main window.
    shape.owner = dialog->window();
    auto box = gui::create_window(shape);
    ASSERT_TRUE(box);
    SetActiveWindow(box->handle());
    pump();
    ASSERT_EQ(GetActiveWindow(), box->handle());
    EXPECT_EQ(keyboard_hook_proc(HC_ACTION, VK_F1, 1), 1);
    EXPECT_EQ(manuals_opened.size(), 2u);
    // The box is let go before the dialog that owns it closes.
    box = {};

    close_sound_card_window(*app, false);
    pump();
}

TEST_F(LifeTest, ActivatingTheProgramArmsTheRestoreAndTheCbtHookRemembersWindows) {
    // Start-up bound the activate handler and put in both hooks.
    const auto& hooks = app->life->hooks;
    ASSERT_TRUE(hooks);
    ASSERT_TRUE(hooks->keyboard);
    ASSERT_TRUE(hooks->cbt);

    // A reference to the live record: the test sees what the handlers write and can also set the
    // state itself.
    FrontWindow& front = front_window_record();
    // A sent message is handled before the call returns, so remembering can be read at once. The
    // restore is only finished once the messages have been pumped.
    SendMessageW(main(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(front.remembering);
    // The restore notice reaches the main window's handler at once, which restores the window
    // that was in front and so ends the pending restore.
    pump();
    EXPECT_FALSE(front.restore_pending);
    EXPECT_EQ(GetActiveWindow(), main());
    SendMessageW(main(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(front.remembering);
    EXPECT_FALSE(front.restore_pending);

    // While the program is active and no restore runs, an activated window is remembered.
    front.remembering = true;
    front.restore_pending = false;
    gui::WindowSpec shape;
    shape.title = "Brindlewick's SDR - Other";
    shape.owner = main();
    auto other = gui::create_window(shape);
    ASSERT_TRUE(other);
    SetActiveWindow(other->handle());
    pump();
    EXPECT_EQ(front.front_window, window_handle(other->handle()));

    // While another application is active, activations don't change it.
    front.remembering = false;
    // With remembering off, activating the main window must not replace the other window's handle
    // in the record.
    SetActiveWindow(main());
    pump();
    EXPECT_EQ(front.front_window, window_handle(other->handle()));
}

// The listening log beside the test program, kept aside while a test writes its own.
class LogWindowTest : public LifeTest {
protected:
    // Renaming the file leaves no log at its usual path, so each test starts from an empty one and
    // can count entries exactly.
    void SetUp() override {
        LifeTest::SetUp();
        std::error_code ec;
        if (std::filesystem::exists(path)) std::filesystem::rename(path, kept, ec);
    }
    // The log window is closed while the app still exists. The test's own file is then removed and
    // the kept one gets its name back, and the base teardown comes last.
    void TearDown() override {
        close_listening_log(*app);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (std::filesystem::exists(kept)) std::filesystem::rename(kept, path, ec);
        LifeTest::TearDown();
    }
    const std::filesystem::path path = listening_log_path();
    const std::filesystem::path kept = program_folder() / "listening log.txt.kept";
};

TEST_F(LogWindowTest, AnEmptyLogIsSaidAndNoWindowOpens) {
    open_listening_log(app);
    EXPECT_EQ(window_text(app->speech_label), "Your listening log is empty. Ctrl+Shift+D logs what you're hearing.");
    EXPECT_FALSE(app->listening_log_window.filled());

    // Ctrl+Shift+L reaches the same command.
    SetWindowTextW(app->speech_label, L"");
    // The label was blanked first, so the sentence checked next can only come from this second
    // call.
    run_shortcut(app, Shortcut{ShortcutCommand::OpenListeningLog});
    EXPECT_EQ(window_text(app->speech_label), "Your listening log is empty. Ctrl+Shift+D logs what you're hearing.");
    EXPECT_FALSE(app->listening_log_window.filled());
}

TEST_F(LogWindowTest, TheLogOpensNewestFirstAndClosesBackToTheMainWindow) {
    // Frequencies are set in hertz and logged in megahertz: 100'700'000 appears as 100.7.
    app->frequency.set(100'700'000);
    app->band.set(Band::FmBroadcast);
    log_listening_note(*app, "");
    EXPECT_EQ(window_text(app->speech_label), "Logged FM broadcast 100.7");
    app->frequency.set(162'550'000);
    app->band.set(std::nullopt);
    // The carriage return and the line feed each become a space, hence the two spaces in the text
    // searched for below. A raw line break would split the entry in two.
    app->station_name.set("NOAA\r\nWeather");
    log_listening_note(*app, "storm");

    open_listening_log(app);
    const auto record = app->listening_log_window.get_as<ListeningLogWindow>();
    ASSERT_TRUE(record);
    const std::string shown = window_text(record->text_box);
    const auto second = shown.find("162.55 MHz, NOAA  Weather: storm");
    const auto first = shown.find("100.7 MHz, FM broadcast");
    ASSERT_NE(second, std::string::npos) << shown;
    ASSERT_NE(first, std::string::npos) << shown;
    // A smaller offset is nearer the top, so the entry logged later has to be found first.
    EXPECT_LT(second, first);
    EXPECT_FALSE(IsWindowEnabled(main()));
    EXPECT_EQ(window_text(record->window()), "Brindlewick's SDR - Listening log");

    open_listening_log(app);  // already open: nothing
    EXPECT_EQ(app->listening_log_window.get(), record);

    SendMessageW(record->window(), WM_COMMAND, IDCANCEL, 0);  // Escape
    pump();
    EXPECT_FALSE(app->listening_log_window.filled());
    EXPECT_TRUE(IsWindowEnabled(main()));
    EXPECT_FALSE(IsWindowVisible(record->window()));
    // Closing hides the window and moves its record to a second slot, so the open slot is free.
    EXPECT_EQ(app->closed_listening_log_window.get(), record);
}

TEST_F(LogWindowTest, LongEntriesAreShownWholeOnTheirOwnLines) {
    app->frequency.set(162'550'000);
    app->band.set(std::nullopt);
    // A note of 400 letters is far wider than the text box, so any wrapping would show up in the
    // line count.
    const std::string note(400, 'w');
    log_listening_note(*app, note);
    log_listening_note(*app, "short");
    open_listening_log(app);
    const auto record = app->listening_log_window.get_as<ListeningLogWindow>();
    ASSERT_TRUE(record);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(record->text_box, GWL_STYLE));
    // The bits are checked one by one so that a failure names the missing one. In a multiline edit
    // control, ES_AUTOHSCROLL is what turns wrapping off.
    for (const DWORD bit : {DWORD(ES_MULTILINE), DWORD(ES_AUTOVSCROLL), DWORD(ES_AUTOHSCROLL), DWORD(WS_VSCROLL),
                            DWORD(WS_HSCROLL), DWORD(WS_TABSTOP), DWORD(ES_READONLY)})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    // The control counts wrapped lines too, so two entries give 2 only if neither wraps. A line
    // end after the last entry would add a third, empty line.
    EXPECT_EQ(SendMessageW(record->text_box, EM_GETLINECOUNT, 0, 0), 2) << "no line is wrapped";
    EXPECT_NE(window_text(record->text_box).find(note), std::string::npos) << "nothing is cut";
}

TEST_F(LogWindowTest, CtrlShiftDAndItsMenuItemAskForTheNoteAndEnterLogsIt) {
    app->frequency.set(100'700'000);
    app->band.set(Band::FmBroadcast);
    struct Case {
        const char* name;
        void (*ask)(const AppRef&);
        const char* typed;
        const char* line_end;
    };
    const Case cases[] = {
        {"Ctrl+Shift+D", [](const AppRef& a) { run_shortcut(a, Shortcut{ShortcutCommand::AskListeningLogNote}); },
         "  great show ", "100.7 MHz, FM broadcast: great show"},
        {"the Radio menu item",
         [](const AppRef& a) {
             // The low word carries the menu item's id, and a high word of 0 is what a menu choice
             // sends.
             SendMessageW(a->main_window.handle(), WM_COMMAND, MAKEWPARAM(a->items.log_hearing.id, 0), 0);
         },
         "", "100.7 MHz, FM broadcast"},
    };
    // Counted outside the loop because both rows write to the same file: one line after the first,
    // two after the second.
    std::size_t lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.ask(app);
        pump();
        const auto w = app->name_window.get_as<NameWindow>();
        ASSERT_TRUE(w) << "the note window opens";
        EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR");
        EXPECT_EQ(window_text(w->prompt),
                  "Note for the listening log, FM broadcast 100.7 (Enter alone logs it with no note):");
        EXPECT_EQ(window_text(w->text_box), "");
        EXPECT_EQ(window_text(w->first_button), "OK");
        EXPECT_FALSE(IsWindowEnabled(main()));
        gui::set_text(w->text_box, c.typed);
        SendMessageW(w->text_box, WM_KEYDOWN, VK_RETURN, 0);
        pump();
        EXPECT_FALSE(app->name_window.filled());
        EXPECT_EQ(window_text(app->speech_label), "Logged FM broadcast 100.7");
        EXPECT_EQ(GetFocus(), app->frequency_box);
        // A file that can't be read counts as empty, so the checks below fail with a message.
        const std::string file = read_file_bytes(path).value_or("");
        ++lines;
        EXPECT_EQ(static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n')), lines) << file;
        // Only the end of the file is compared. The typed "  great show " is logged without its
        // outer spaces, and an empty note leaves out the colon as well.
        const std::string suffix = std::string(c.line_end) + "\r\n";
        EXPECT_TRUE(file.size() >= suffix.size() && file.ends_with(suffix)) << file;
    }
}

}  // namespace
}  // namespace bw
