/*
 * Counts the focus events that reach a screen reader when a dialog closes, when the program
 * returns from the tray and when a second copy calls the first. A WinEvent hook appends the window
 * of each event to the fixture's list, which the callback reaches through a file-scope pointer.
 * The events arrive through the message loop, so a test pumps and clears the list before its
 * action, then pumps again before it compares. The usual expectation is a list of exactly one
 * window.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/single_copy.h"
#include "tests/windows/shell_desktop/desktop_fixture.h"

namespace bw {
namespace {

using testing::DesktopTest;
using testing::pump_for;
using testing::pump_until;

// The windows that focus events named, in order, as a screen reader hears them.
std::vector<HWND>* focus_events = nullptr;

// The hook passes no context of its own, hence the global pointer. An out-of-context hook calls
// back on the thread that set it, while that thread handles messages, so the list needs no lock.
void CALLBACK note_focus(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG, DWORD, DWORD) {
    if (event == EVENT_OBJECT_FOCUS && focus_events) focus_events->push_back(hwnd);
}

class FocusEvents : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A failed ASSERT in the base's SetUp only leaves that function, so without this check the
        // hook would be set for a fixture that isn't ready.
        if (HasFatalFailure()) return;
        focus_events = &heard;
        // The process id keeps out focus moves in other programs; thread 0 takes in all threads of
        // this one.
        hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, note_focus, GetCurrentProcessId(), 0,
                               WINEVENT_OUTOFCONTEXT);
        ASSERT_NE(hook, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no hook. Unhooking before the
        // base's TearDown keeps later focus moves out of the list.
        if (hook) UnhookWinEvent(hook);
        focus_events = nullptr;
        DesktopTest::TearDown();
    }
    // Looks at the newest event only and returns as soon as it fits. The number of events needs a
    // comparison of the whole list after a further pump.
    bool heard_last(HWND control) {
        return pump_until([&] { return !heard.empty() && heard.back() == control; });
    }
    bool heard_in_main_window() const {
        // IsChild follows parents, not owners, so a dialog or Planes window owned by the main
        // window doesn't count as part of it.
        for (HWND h : heard)
            if (h == main() || IsChild(main(), h)) return true;
        return false;
    }
    // A top-level window of the toolkit owned by `owner`, with one text box, in front with the focus there.
    std::pair<gui::Window, HWND> window_with_box(HWND owner, const char* title) {
        gui::WindowSpec shape;
        shape.title = title;
        shape.owner = owner;
        gui::Window w = std::move(gui::create_window(shape).value());
        const HWND box = gui::create_edit(w.handle(), "", {100, 20, 10, 10}, false).value();
        SetForegroundWindow(w.handle());
        pump_until([&] { return GetForegroundWindow() == w.handle(); });
        // Activation can move the focus by itself, so the box gets it only after the wait for the
        // foreground.
        gui::focus(box);
        return {std::move(w), box};
    }

    HWINEVENTHOOK hook = nullptr;
    std::vector<HWND> heard;
};

TEST_F(FocusEvents, ADialogOverADisabledWindowClosesToThatWindowWithoutPassingThroughTheMainWindow) {
    auto [planes, planes_box] = window_with_box(main(), "Brindlewick's SDR - Planes overhead");
    // The owner's focus keeper remembers another control of it, as the planes window remembers
    // its list while its button opens the dialog.
    const HWND planes_list = gui::create_list_box(planes.handle(), "Planes", {100, 60, 10, 40}).value();
    // The keeper remembers the list while the close below names the box, so a close that let the
    // keeper choose would show up as a wrong or an extra event.
    const auto keeper = bind_keep_focus(planes.handle(), planes_list);
    ASSERT_TRUE(keeper);
    auto [dialog, dialog_box] = window_with_box(planes.handle(), "Brindlewick's SDR - Where you are");
    const auto dialog_keeper = bind_keep_focus(dialog.handle(), dialog_box);
    // Disabled as under a modal dialog. If the dialog went away before its owner was enabled,
    // Windows would have to activate some other window, such as the main one.
    gui::enable(planes.handle(), false);
    ASSERT_EQ(GetForegroundWindow(), dialog.handle());
    ASSERT_EQ(GetFocus(), dialog_box);
    pump_for(100);
    heard.clear();

    gui::close_to_owner(dialog.handle(), planes.handle(), planes_box);
    EXPECT_TRUE(heard_last(planes_box)) << "the screen reader hears the focus land in the owner";
    // The wait above ends at the first fitting event; this one gives a second event time to arrive
    // and spoil the count.
    pump_for(300);
    EXPECT_EQ(heard, std::vector<HWND>{planes_box}) << "one focus event, on the control named";
    EXPECT_FALSE(IsWindowVisible(dialog.handle()));
    EXPECT_TRUE(IsWindowEnabled(planes.handle()));
    EXPECT_EQ(GetForegroundWindow(), planes.handle());
    EXPECT_EQ(GetFocus(), planes_box);
    EXPECT_FALSE(heard_in_main_window());
}

TEST_F(FocusEvents, ADialogOverTheMainWindowClosesToTheControlNamedWithOneFocusEvent) {
    // The main window's focus keeper remembers the presets list; the close names that one or another.
    for (const HWND named : {app->frequency_box, app->presets_list, app->squelch_box}) {
        SCOPED_TRACE(named == app->frequency_box  ? "frequency box"
                     : named == app->presets_list ? "presets list"
                                                  : "squelch box");
        // Set again in each round, so the keeper's control equals the named one in the presets
        // round and differs in the other two.
        gui::focus(app->presets_list);
        gui::enable(main(), false);
        auto [dialog, dialog_box] = window_with_box(main(), "Brindlewick's SDR");
        const auto dialog_keeper = bind_keep_focus(dialog.handle(), dialog_box);
        pump_for(100);
        heard.clear();

        // Nothing in the test enables the main window again: this call has to do it, as the checks
        // below require.
        hand_back_to_main_window(*app, dialog.handle(), named);
        EXPECT_TRUE(heard_last(named));
        pump_for(300);
        EXPECT_EQ(heard, std::vector<HWND>{named});
        EXPECT_TRUE(IsWindowEnabled(main()));
        EXPECT_EQ(GetForegroundWindow(), main());
        EXPECT_EQ(GetFocus(), named);
    }
}

TEST_F(FocusEvents, ComingBackFromTheTrayTellsWhereTheFocusIs) {
    const UINT come_back = app->come_back_message.get();
    gui::focus(app->squelch_box);
    go_to_tray();
    pump_for(100);
    // Drops the events of the way into the tray, so the one awaited below can only come from the
    // return.
    heard.clear();
    EXPECT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
    EXPECT_TRUE(heard_last(app->squelch_box));
    EXPECT_EQ(GetFocus(), app->squelch_box);
}

// Another program in front, as when the user starts a second copy from the desktop.
bool leave_the_program(HWND main_window) {
    SetForegroundWindow(testing::taskbar_window());
    // Threads are compared, not windows, so another window of the UI thread doesn't pass for a
    // different program. The foreground window can be null while activation changes hands.
    return pump_until([&] {
        const HWND front = GetForegroundWindow();
        return front && GetWindowThreadProcessId(front, nullptr) != GetWindowThreadProcessId(main_window, nullptr);
    });
}

TEST_F(FocusEvents, ASecondCopyBringsTheOpenDialogForwardWithOneFocusEventOnItsControl) {
    const UINT come_back = app->come_back_message.get();
    struct Case {
        const char* name;
        bool over_planes;  // Where you are over the Planes window; else a dialog over the main window
    };
    for (const Case c : {Case{"a dialog over the main window", false}, Case{"Where you are over Planes", true}}) {
        SCOPED_TRACE(c.name);
        auto [planes, planes_box] = window_with_box(main(), "Brindlewick's SDR - Planes overhead");
        // Without Where you are, the Planes window is one closed earlier: hidden, as closed windows are kept.
        if (!c.over_planes) ShowWindow(planes.handle(), SW_HIDE);
        // With over_planes the owners run from the dialog to Planes to the main window, and only
        // Planes is disabled; otherwise the dialog hangs directly on a disabled main window.
        const HWND owner = c.over_planes ? planes.handle() : main();
        auto [dialog, dialog_box] = window_with_box(owner, "Brindlewick's SDR - Where you are");
        const std::optional<gui::Binding> keeper = bind_keep_focus(dialog.handle(), dialog_box);
        gui::enable(owner, false);
        ASSERT_TRUE(leave_the_program(main()));
        pump_for(100);
        heard.clear();

        // Disabling a window stops mouse and keyboard input, not sent messages, so the main window
        // answers even when it is the disabled owner.
        EXPECT_EQ(SendMessageW(main(), come_back, 0, 0), come_back_reply);
        EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == dialog.handle(); })) << "the dialog in front";
        EXPECT_EQ(GetFocus(), dialog_box);
        pump_for(200);
        EXPECT_EQ(heard, std::vector<HWND>{dialog_box}) << "one focus event, on the dialog's control";
        // The dialog goes at the end of this round, before Planes. Its owner must be able to take
        // activation by then, and the next round needs an enabled main window.
        gui::enable(owner, true);
    }
}

}  // namespace
}  // namespace bw
