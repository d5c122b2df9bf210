#include "src/sticks/jobs_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

// A job window of a test: a plain top-level window in a slot.
struct TestJobWindow final : ChildWindow {
    explicit TestJobWindow(const char* title) {
        gui::WindowSpec shape;
        shape.title = title;
        // value() gives up the test at once if the window couldn't be made, so the handle used
        // next is valid.
        own = std::move(gui::create_window(shape).value());
        ShowWindow(own.handle(), SW_SHOW);
    }
    HWND window() const override { return own.handle(); }
    gui::Window own;
};

class JobWindows : public testing::ShellTest {};

TEST_F(JobWindows, OpenWindowsComeInTheCycleOrderAndOwnedWindowsBelongToTheProgram) {
    auto talking = std::make_shared<TestJobWindow>("Talking planes");
    auto planes = std::make_shared<TestJobWindow>("Planes overhead");
    auto space = std::make_shared<TestJobWindow>("Space station");
    // Filled in another order than the one expected below, so the result can't merely repeat the
    // order of opening.
    app->decoder_window(DecoderWindow::TalkingPlanes).fill(talking);
    app->decoder_window(DecoderWindow::SpaceStation).fill(space);
    app->decoder_window(DecoderWindow::Planes).fill(planes);
    EXPECT_EQ(open_window_handles(*app), (std::vector<HWND>{planes->window(), talking->window(), space->window()}));

    // A box owned by the planes window counts; one owned by the main window doesn't.
    const HWND planes_box = CreateWindowExW(0, L"STATIC", L"box", WS_POPUP, 0, 0, 10, 10, planes->window(), nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
    // For a WS_POPUP window the parent argument names its owner, so both boxes are owned top-level
    // windows and not children.
    const HWND main_box = CreateWindowExW(0, L"STATIC", L"box", WS_POPUP, 0, 0, 10, 10, app->main_window.handle(),
                                          nullptr, GetModuleHandleW(nullptr), nullptr);
    AppWindows windows(*app);
    EXPECT_TRUE(is_program_window(windows, window_handle(app->main_window.handle())));
    EXPECT_TRUE(is_program_window(windows, window_handle(planes->window())));
    EXPECT_TRUE(is_program_window(windows, window_handle(planes_box)));
    EXPECT_FALSE(is_program_window(windows, window_handle(main_box)));
    DestroyWindow(planes_box);
    DestroyWindow(main_box);
    // A destroyed handle must no longer count, though it did a moment ago.
    EXPECT_FALSE(is_program_window(windows, window_handle(planes_box)));

    app->decoder_window(DecoderWindow::Planes).take();
    app->decoder_window(DecoderWindow::TalkingPlanes).take();
    app->decoder_window(DecoderWindow::SpaceStation).take();
    EXPECT_TRUE(open_window_handles(*app).empty());
}

TEST_F(JobWindows, BackToTheRadioSaysSoAndFocusesTheFrequencyBox) {
    auto planes = std::make_shared<TestJobWindow>("Planes overhead");
    // Takes the foreground away from the main window first, so that the focus found afterwards is
    // the work of back_to_radio.
    SetForegroundWindow(planes->window());
    pump();
    back_to_radio(*app, planes->window());
    pump();
    EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
    EXPECT_EQ(GetFocus(), app->frequency_box);
    EXPECT_FALSE(IsIconic(app->main_window.handle()));
}

TEST_F(JobWindows, TheHooksFindTheAppOnlyWhileItLives) {
    // Start-up puts it there.
    EXPECT_EQ(remembered_app(), app);
    auto other = std::make_shared<App>();
    // The new app replaces the one start-up remembered. The memory doesn't keep it alive: once the
    // only owner lets go, the answer is null.
    remember_app(other);
    EXPECT_EQ(remembered_app(), other);
    other.reset();
    EXPECT_EQ(remembered_app(), nullptr);
}

}  // namespace
}  // namespace bw
