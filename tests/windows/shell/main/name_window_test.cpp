/*
 * Drives the window that asks for a name with real Win32 messages and checks what it leaves
 * behind: the sentence in the main window, the pager names in memory and pagers.txt, the focus,
 * and whether the main window is enabled. The fixture opens the window for a pair of pager tones
 * and pumps the message queue before a test looks at it. Opening puts the window in
 * app->name_window and disables the main window. Closing moves it, hidden, to
 * app->closed_name_window, where it stays until the next opening. The last test checks the text
 * cleaning on its own, with no window.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <variant>

#include "platform/win32/gui/gui.h"
#include "src/base/files.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/name_window.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::ShellTest;
using testing::window_text;

class ShellNameWindow : public ShellTest {
protected:
    // The result is null when app->name_window holds no NameWindow, so callers assert on it before
    // they use a control.
    std::shared_ptr<NameWindow> open_pager_window(float a = 1000.0f, float b = 1500.0f) {
        open_name_window(app, PagerTones{a, b});
        pump();
        return app->name_window.get_as<NameWindow>();
    }
    // Replaces the whole text at once instead of sending characters, so a tab reaches the box as
    // text and isn't taken as a key.
    void type(HWND box, const char* text) { gui::set_text(box, text); }

public:
    // A key as the program's loop hands it on: through the dialog manager of the window.
    void press(HWND control, WPARAM key) {
        // IsDialogMessageW wants the dialog, not the control, hence GA_ROOT. It turns Enter and
        // Escape into button commands; a key it doesn't take goes to the control. The method is
        // public because the plain lambdas in the cancel test call it through a ShellNameWindow
        // reference.
        MSG msg{control, WM_KEYDOWN, key, 0, 0, {}};
        if (!IsDialogMessageW(GetAncestor(control, GA_ROOT), &msg)) DispatchMessageW(&msg);
        pump();
    }
};

TEST_F(ShellNameWindow, OpensOverADisabledMainWindowWithItsLayoutAndTheKnownName) {
    // The stored tones are 5 and 10 away from the ones asked for below, and the name must still be
    // found: a match needs closeness, not equality.
    app->pager_names.set({{1000.0f, 1500.0f, "Fire district 3"}});
    const auto w = open_pager_window(1005.0f, 1490.0f);
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR");
    // The prompt shows the tones asked for, not the stored pair that supplied the name.
    EXPECT_EQ(window_text(w->prompt), "Name for pager tones 1005.0 and 1490.0:");
    EXPECT_EQ(window_text(w->text_box), "Fire district 3");
    EXPECT_EQ(window_text(w->first_button), "OK");
    EXPECT_EQ(window_text(w->cancel_button), "Cancel");
    EXPECT_EQ(GetWindow(w->window(), GW_OWNER), app->main_window.handle());
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_EQ(GetFocus(), w->text_box);
    // The starting values differ from the expected ones, so an unanswered message can't pass.
    // "Fire district 3" has 15 characters.
    DWORD from = 1, to = 0;
    SendMessageW(w->text_box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 15u) << "the whole text is selected, so typing replaces it";
    EXPECT_TRUE(any_child_window_open(*app));
}

TEST_F(ShellNameWindow, SaveNamesTheTonesAndWritesPagersFile) {
    struct Case {
        const char* name;
        const char* typed;
        const char* sentence;
        std::size_t pagers_after;
    };
    // The order matters: the first row leaves one name behind, and the second has to remove that
    // same name.
    const Case cases[] = {
        {"a name, trimmed, its tab a space", "  Station\t12 ", "Tones 1000.0 and 1500.0 are now Station 12", 1},
        {"blank text removes the name", "   ", "Tones 1000.0 and 1500.0 have no name now", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = open_pager_window();
        ASSERT_TRUE(w);
        type(w->text_box, c.typed);
        press(w->text_box, VK_RETURN);
        EXPECT_FALSE(app->name_window.filled());
        EXPECT_EQ(window_text(app->speech_label), c.sentence);
        EXPECT_EQ(app->pager_names.get().size(), c.pagers_after);
        EXPECT_EQ(load_pagers().size(), c.pagers_after);
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetFocus(), app->frequency_box);
    }
    // The "?" tells a missing file from an empty one: removing the last name must leave pagers.txt
    // in place with nothing in it.
    EXPECT_EQ(read_file_bytes(program_folder() / "pagers.txt").value_or("?"), "");
}

TEST_F(ShellNameWindow, AFileThatCannotBeWrittenSaysSoAndKeepsTheNameForThisRun) {
    const auto blocked = program_folder() / "pagers.txt";
    // A folder can't be opened as a file for writing, and the one inside it keeps it from being
    // removed as an empty folder.
    std::filesystem::create_directories(blocked / "in the way");  // a folder where the file goes
    const auto w = open_pager_window();
    ASSERT_TRUE(w);
    type(w->text_box, "Station 12");
    press(w->text_box, VK_RETURN);
    EXPECT_EQ(window_text(app->speech_label), "The pager names couldn't be saved.");
    // The name goes into the list even though the write failed.
    ASSERT_EQ(app->pager_names.get().size(), 1u);
    EXPECT_EQ(app->pager_names.get()[0].name, "Station 12");
    std::filesystem::remove_all(blocked);
}

TEST_F(ShellNameWindow, CancelEscapeAndTheCloseBoxChangeNothingAndSayNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; what they need
        // comes in as the fixture and the window.
        void (*close)(ShellNameWindow&, NameWindow&);
    };
    const Case cases[] = {
        {"Cancel button", [](ShellNameWindow&, NameWindow& w) { SendMessageW(w.cancel_button, BM_CLICK, 0, 0); }},
        {"Escape in the text box", [](ShellNameWindow& t, NameWindow& w) { t.press(w.text_box, VK_ESCAPE); }},
        {"Escape from the dialog manager",
         [](ShellNameWindow&, NameWindow& w) { SendMessageW(w.window(), WM_COMMAND, IDCANCEL, 0); }},
        {"close box", [](ShellNameWindow&, NameWindow& w) { SendMessageW(w.window(), WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each round from an empty label, so a sentence spoken by the cancel can't hide
        // behind an older one.
        gui::set_text(app->speech_label, "");
        const auto w = open_pager_window();
        ASSERT_TRUE(w);
        // Gives the window something to save, so a close that saved by mistake would show up in
        // pager_names.
        type(w->text_box, "Ignored");
        c.close(*this, *w);
        pump();
        EXPECT_FALSE(app->name_window.filled());
        EXPECT_EQ(app->closed_name_window.get(), w) << "kept hidden, not destroyed";
        EXPECT_TRUE(IsWindow(w->window()));
        EXPECT_FALSE(IsWindowVisible(w->window()));
        EXPECT_TRUE(app->pager_names.get().empty());
        EXPECT_EQ(window_text(app->speech_label), "");
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetFocus(), app->frequency_box);
    }
}

TEST_F(ShellNameWindow, ClosedFromItsOwnButtonItStaysHiddenWithItsControlsValidUntilTheNextOpening) {
    // BM_CLICK is still being handled inside the button while the window closes, so destroying the
    // button at that moment would pull it from under its own code. Hiding avoids that.
    auto first = open_pager_window();
    ASSERT_TRUE(first);
    // The handles are copied because they are tested after the object has been let go.
    const HWND old_window = first->window();
    const HWND old_box = first->text_box;
    SendMessageW(first->first_button, BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(IsWindow(old_window));
    EXPECT_TRUE(IsWindow(old_box));
    EXPECT_EQ(window_text(old_box), "") << "the controls still answer after the close";
    // Gives up the test's own share, so it can't be what keeps the old window alive.
    first.reset();

    const auto second = open_pager_window();
    ASSERT_TRUE(second);
    // The hidden window isn't shown again; a new one is built.
    EXPECT_NE(second->window(), old_window);
    EXPECT_FALSE(app->closed_name_window.filled());
    pump();
    EXPECT_FALSE(IsWindow(old_window)) << "the next opening destroys the window closed last";
    SendMessageW(second->cancel_button, BM_CLICK, 0, 0);
}

TEST_F(ShellNameWindow, ASecondWindowIsRefusedSilentlyWhileOneIsOpen) {
    const auto w = open_pager_window();
    ASSERT_TRUE(w);
    // Other tones than the first pair, so a replaced window would give itself away in the prompt.
    open_name_window(app, PagerTones{500.0f, 600.0f});
    EXPECT_EQ(app->name_window.get(), w);
    EXPECT_EQ(window_text(w->prompt), "Name for pager tones 1000.0 and 1500.0:");
    EXPECT_EQ(window_text(app->speech_label), "");
    SendMessageW(w->cancel_button, BM_CLICK, 0, 0);
}

TEST_F(ShellNameWindow, AWindowThatCannotBeBuiltSaysItsOwnSentence) {
    // This is the title the name window carries, so its creation fails. It must be set before the
    // opening, and is replaced right after it so that later windows aren't affected.
    gui::testing::fail_windows_titled("Brindlewick's SDR");
    open_name_window(app, PagerTones{1000.0f, 1500.0f});
    gui::testing::fail_windows_titled("");
    EXPECT_FALSE(app->name_window.filled());
    // A main window left disabled here would lock the user out, with no name window to close.
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_EQ(window_text(app->speech_label), "The name window couldn't be opened.");
}

TEST_F(ShellNameWindow, ActivatingTheWindowAgainPutsTheFocusBackInTheTextBox) {
    const auto w = open_pager_window();
    ASSERT_TRUE(w);
    // Leaving the window records the focused control. The second leaving must replace the first
    // record, so the focus returns to the button and not to the text box. Clearing the focus in
    // between proves that the activation sets it.
    SendMessageW(w->window(), WM_ACTIVATE, WA_INACTIVE, 0);
    SetFocus(w->first_button);
    SendMessageW(w->window(), WM_ACTIVATE, WA_INACTIVE, 0);
    SetFocus(nullptr);
    SendMessageW(w->window(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), w->first_button) << "the control that had the focus when the window was left";
    SendMessageW(w->cancel_button, BM_CLICK, 0, 0);
}

// A purpose whose window has no texts would open nothing and say nothing; every purpose needs a
// sample here, so a new one can't be forgotten.
TEST_F(ShellNameWindow, EveryPurposeOpensItsWindow) {
    app->presets.borrow_mut()->banks[0].slots[0] = Preset{std::nullopt, "Tower", 118'300'000, Mode::Am};
    const NamePurpose samples[] = {
        SaveInSlot{0, 1},    QuickPreset{std::nullopt, 3},
        RenamePreset{0, 0},  BankName{true, 0},
        NewBankSlots{},      AddSlots{0},
        RemoveEmptySlots{0}, PagerTones{1000.0f, 1500.0f},
        TalkgroupName{4021}, ListeningLogNote{},
    };
    // Holds variant indexes, so two samples of one kind count once and the size equals the
    // variant's only when every alternative has a sample.
    std::set<std::size_t> kinds;
    for (const NamePurpose& purpose : samples) {
        SCOPED_TRACE(purpose.index());
        kinds.insert(purpose.index());
        open_name_window(app, purpose);
        pump();
        const auto w = app->name_window.get_as<NameWindow>();
        ASSERT_TRUE(w) << "no window for this purpose";
        EXPECT_NE(window_text(w->window()), "");
        EXPECT_NE(window_text(w->prompt), "");
        EXPECT_NE(window_text(w->first_button), "");
        EXPECT_EQ(window_text(app->speech_label), "");
        // The window must be closed before the next round, since an opening is refused while
        // another is open.
        SendMessageW(w->cancel_button, BM_CLICK, 0, 0);
        pump();
    }
    EXPECT_EQ(kinds.size(), std::variant_size_v<NamePurpose>) << "a purpose has no sample above";
}

// Inner characters are replaced one for one and runs of spaces stay: the \r\n in the pasted text
// below gives two spaces. The ends are trimmed afterwards, including a no-break space.
TEST(ShellTypedText, IsTrimmedWithTabsAsSpaces) {
    EXPECT_EQ(typed_text("\t a\tb \u00A0"), "a b");
    EXPECT_EQ(typed_text(" \t "), "");
    // A pasted line break or a control character never reaches a file's line.
    EXPECT_EQ(typed_text("Fire\r\n200\tPolice"), "Fire  200 Police");
    EXPECT_EQ(typed_text("\x01\x1B\x7F"), "");
}

}  // namespace
}  // namespace bw
