/*
 * Checks what the shell relies on when handlers run inside one another: wake notices cross from
 * workers to the UI thread, guarded fields refuse conflicting borrows, a message box runs its own
 * loop, and retired dialogs wait for running handlers. The fixture's tests work on a live `app`;
 * the notice and borrow tests need only a small window or a field. The message box test passes its
 * record to a timer callback through a global, set before the box opens and cleared after it
 * returns. The last test runs the built program as a process of its own.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cwctype>
#include <thread>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/borrow.h"
#include "src/shell/main/main_events.h"
#include "src/shell/main/name_window.h"
#include "tests/windows/program/program_run.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::ShellTest;

// A window of the toolkit that counts the notices it receives.
struct NoticeWindow {
    // The handler holds `this`, so the object must stay where it was made. The notice comes last
    // because it needs the window's handle.
    NoticeWindow() {
        EXPECT_TRUE(gui::start());
        gui::WindowSpec shape;
        shape.title = "Notices";
        shape.visible = false;
        window = std::move(gui::create_window(shape).value());
        binding = std::move(gui::bind_events(window.handle(), [this](const gui::Event& e) {
                                if (e.kind == gui::EventKind::Notice) ++count;
                            }).value());
        notice = gui::create_notice(window.handle()).value();
    }
    gui::Window window;
    gui::Binding binding;
    gui::WakeNotice notice;
    int count = 0;
};

// The count tells the paths apart: 1 straight after the UI thread's signal, still 1 when the
// worker has ended, 2 once `pump` has handled the waiting message, and 2 to the end.
TEST(ShellWakeNotice, FromTheUiThreadItRunsAtOnceFromAWorkerItWaitsAndAfterTheWindowItIsLost) {
    NoticeWindow w;
    const WakeSender sender = w.notice.sender();
    sender.signal();
    EXPECT_EQ(w.count, 1) << "handled inside the signalling call";

    std::thread worker([sender] { sender.signal(); });
    worker.join();
    EXPECT_EQ(w.count, 1) << "a worker's signal waits for the UI thread";
    pump();
    EXPECT_EQ(w.count, 2);

    w.binding.unbind();
    // Assigning an empty `Window` gives up the real one; the sender taken earlier lives on and
    // makes the signals below.
    w.window = gui::Window();
    pump();
    sender.signal();  // the window is gone: nothing happens, nothing crashes
    std::thread late([sender] { sender.signal(); });
    late.join();
    pump();
    EXPECT_EQ(w.count, 2);
}

// A sender may outlive the window but has to be taken while the window exists, and a copied notice
// doesn't keep the window alive. `EXPECT_DEATH` runs its block in a child process, so the stop
// doesn't end the test run.
TEST(ShellWakeNoticeDeathTest, AskingForASenderAfterTheWindowIsGoneStopsTheProgram) {
    EXPECT_DEATH(
        {
            NoticeWindow w;
            const gui::WakeNotice notice = w.notice;
            w.binding.unbind();
            w.window = gui::Window();
            (void)notice.sender();
        },
        "after its window was gone");
}

// Covers both conflicts: a read while a change is held, then a change while a read is held.
TEST(ShellBorrowDeathTest, AFieldHeldForChangeByAnEnclosingHandlerStopsTheProgram) {
    EXPECT_DEATH(
        {
            Guarded<int> field{1};
            auto outer = field.borrow_mut();
            (void)field.get();
        },
        "already borrowed");
    EXPECT_DEATH(
        {
            Guarded<int> field{1};
            auto reader = field.borrow();
            field.set(2);
        },
        "already borrowed");
    Guarded<int> shared{3};
    {
        auto a = shared.borrow();
        auto b = shared.borrow();  // readers share
        EXPECT_EQ(*a + *b, 6);
    }
    // Both readers have to end with the block above, or this `set` would stop the program.
    shared.set(4);
    EXPECT_EQ(shared.get(), 4);
}

using ShellApp = ShellTest;

TEST_F(ShellApp, EachNoticeOfTheAppIsMatchedToItsOwnKind) {
    const MainNotices& n = app->notices;
    const std::pair<const gui::WakeNotice*, NoticeKind> cases[] = {
        {&n.radio_events_notice, NoticeKind::RadioEvents},
        {&n.two_second_notice, NoticeKind::TwoSecond},
        {&n.driver_done_notice, NoticeKind::DriverDone},
        {&n.send_to_tray_notice, NoticeKind::SendToTray},
        {&n.hide_notice, NoticeKind::Hide},
        {&n.one_second_notice, NoticeKind::OneSecond},
        {&n.update_checked_notice, NoticeKind::UpdateChecked},
        {&n.update_downloaded_notice, NoticeKind::UpdateDownloaded},
        {&n.job_stopped_notice, NoticeKind::JobStopped},
        {&n.next_window_notice, NoticeKind::NextWindow},
        {&n.restore_notice, NoticeKind::Restore},
        {&n.weather_alerts_notice, NoticeKind::WeatherAlerts},
        {&n.weather_watch_notice, NoticeKind::WeatherWatch},
        {&n.passes_notice, NoticeKind::Passes},
    };
    for (const auto& [notice, kind] : cases) {
        EXPECT_EQ(notice->window(), app->main_window.handle());
        EXPECT_EQ(match_notice(*app, notice->window(), notice->id()), kind);
    }
    NoticeWindow other;
    EXPECT_EQ(match_notice(*app, other.window.handle(), app->notices.passes_notice.id()), std::nullopt)
        << "the same id on another window is not the App's";
}

// Inside the box's own loop: checks what a nested handler sees, then presses the default button.
struct BoxVisit {
    AppRef app;
    gui::WakeNotice notice;
    // Set only after the nested handler has borrowed both fields for change.
    bool fields_free = false;
    std::uint32_t open_boxes = 0;
    int default_button = 0;
    bool done = false;
};
// A timer callback is given no pointer of the test's own, so the record reaches it through this
// global; null means no box is expected.
BoxVisit* visit = nullptr;

// Hands back the first visible window of the system's dialog class and ends the search there. A
// box that isn't shown yet is passed over and found on a later tick.
BOOL CALLBACK find_box(HWND h, LPARAM out) {
    wchar_t cls[16]{};
    GetClassNameW(h, cls, 16);
    if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h)) {
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK inside_box(HWND, UINT, UINT_PTR id, DWORD) {
    // `KillTimer` doesn't take back a tick already queued, so `done` keeps a late one from
    // answering twice.
    if (!visit || visit->done) return;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_box, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    visit->done = true;
    KillTimer(nullptr, id);
    visit->open_boxes = visit->app->open_message_boxes.get();
    // A worker's notice handled in the box's loop: the handler takes fields for change.
    visit->notice.sender().signal();
    // The default button is the one drawn as default, where Enter goes.
    for (HWND b = GetWindow(box, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT)) {
        if ((GetWindowLongW(b, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) visit->default_button = GetDlgCtrlID(b);
    }
    // Posted, not sent, so this callback returns before the box acts on the press.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(visit->default_button, BN_CLICKED), 0);
}

TEST_F(ShellApp, AskYesNoAnswersByItsDefaultButtonCountsOpenBoxesAndLetsNestedHandlersRun) {
    NoticeWindow nested;
    const AppRef shared = app;
    BoxVisit v{app, nested.notice};
    // If `ask_yes_no` still held either field while its box is up, these borrows would stop the
    // program.
    nested.binding = std::move(gui::bind_events(nested.window.handle(), [&v, shared](const gui::Event&) {
                                   auto frequency = shared->frequency.borrow_mut();
                                   auto boxes = shared->open_message_boxes.borrow_mut();
                                   *frequency = 7'000'000;
                                   v.fields_free = true;
                               }).value());
    struct Case {
        bool default_yes;
        bool answer;
        int button;
    };
    for (const Case c : {Case{true, true, IDYES}, Case{false, false, IDNO}}) {
        SCOPED_TRACE(c.default_yes);
        v.done = false;
        v.fields_free = false;
        visit = &v;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, inside_box);
        // The box's own loop dispatches the 50 ms timer, so `inside_box` runs and presses the
        // button before this call returns.
        const bool answer = ask_yes_no(*app, "Set where you are now?", c.default_yes);
        KillTimer(nullptr, timer);
        visit = nullptr;
        EXPECT_TRUE(v.done);
        EXPECT_EQ(v.default_button, c.button);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(v.open_boxes, 1u);
        EXPECT_TRUE(v.fields_free);
        EXPECT_EQ(app->open_message_boxes.get(), 0u);
    }
}

// The two tests look at different slots: the Space station can count as a stick window but not as
// a child window, while "where you are" counts as a child window and a filled planes slot doesn't.
TEST_F(ShellApp, ChildWindowTestsCountOnlyTheirOwnSlots) {
    struct Held final : ChildWindow {
        HWND window() const override { return nullptr; }
        bool listens_for_pictures() const override { return pictures; }
        bool pictures = false;
    };
    EXPECT_FALSE(any_child_window_open(*app));
    EXPECT_FALSE(stick_window_open(*app));
    app->decoder_window(DecoderWindow::TalkingPlanes).fill(std::make_shared<Held>());
    EXPECT_FALSE(any_child_window_open(*app)) << "the Talking planes list counts in neither test";
    EXPECT_FALSE(stick_window_open(*app));
    // Kept by its own type so that `pictures` can change after the slot has taken its share of the
    // same object.
    auto station = std::make_shared<Held>();
    app->decoder_window(DecoderWindow::SpaceStation).fill(station);
    EXPECT_FALSE(stick_window_open(*app)) << "the Space station window counts only while it listens";
    station->pictures = true;
    EXPECT_TRUE(stick_window_open(*app));
    app->where_you_are_window.fill(std::make_shared<Held>());
    EXPECT_TRUE(any_child_window_open(*app));
    app->where_you_are_window.take();
    app->decoder_window(DecoderWindow::Planes).fill(std::make_shared<Held>());
    EXPECT_FALSE(any_child_window_open(*app));
}

// The test keeps no pointer to the probe, so `gone` shows just when the retired list lets go: not
// at depth 1, but at depth 0. Freeing a dialog under its own running handler would leave that
// handler with a dead object.
TEST_F(ShellApp, RetiredDialogsWaitWhileADialogHandlerRuns) {
    struct Probe final : ChildWindow {
        explicit Probe(bool* gone) : gone_(gone) {}
        ~Probe() override { *gone_ = true; }
        HWND window() const override { return nullptr; }
        bool* gone_;
    };
    bool gone = false;
    retire_dialog(*app, std::make_shared<Probe>(&gone));
    app->dialog_handler_depth.set(1);
    destroy_retired_dialogs(*app);
    EXPECT_FALSE(gone);
    app->dialog_handler_depth.set(0);
    destroy_retired_dialogs(*app);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(app->retired_windows.get().empty());
}

// The program itself starts with its manifest: its common controls come from the side-by-side
// store (the version it reports proves nothing under Wine), and closing its window ends it with 0.
TEST(ShellResources, TheProgramLoadsTheVersion6CommonControlsAndClosingItEndsItWithZero) {
    testing::ProgramRun run("shell resources", L"BrindlewicksSDR.exe");
    if (!run.built()) GTEST_SKIP() << "the program isn't built";
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.wait_for_main_window(std::chrono::seconds(20))) << "the main window appears";

    HMODULE modules[512];
    DWORD needed = 0;
    ASSERT_TRUE(K32EnumProcessModules(run.process(), modules, sizeof modules, &needed));
    std::wstring comctl;
    for (DWORD i = 0; i < needed / sizeof(HMODULE); ++i) {
        wchar_t path[MAX_PATH]{};
        K32GetModuleFileNameExW(run.process(), modules[i], path, MAX_PATH);
        std::wstring lower = path;
        // Windows file names ignore case, so the path is lowered before it is searched.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
        if (lower.find(L"comctl32.dll") != std::wstring::npos) comctl = lower;
    }
    // Fails too when no such module was found, as the string is then empty.
    EXPECT_NE(comctl.find(L"winsxs"), std::wstring::npos) << gui::narrow(comctl);

    // A first start: the close drops whichever of its questions is up.
    PostMessageW(run.main_window(), WM_CLOSE, 0, 0);
    // A program that starts for the first time, beside tests running side by side, can take long to end.
    EXPECT_TRUE(run.ended_within(std::chrono::seconds(30)));
    EXPECT_EQ(run.exit_code(), 0u);
}

}  // namespace
}  // namespace bw
