#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "src/shell/main/life.h"
#include "src/shell/main/single_copy.h"
#include "src/shell/main/status_line.h"
#include "src/sticks/jobs_ui.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

// A running main window with the program's life started on it, the shell's icon calls recorded
// instead of made (under Wine without a shell adding the icon fails).
class WireTest : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        tray_testing::set_shell_notify([this](DWORD message, NOTIFYICONDATAW*) {
            calls.push_back(message);
            return message == NIM_ADD ? add_works : TRUE;
        });
        // The life start-up gave the App.
        life = app->life;
        ASSERT_TRUE(life);
    }
    void TearDown() override {
        if (life) end_program_life(*app, *life);
        life.reset();
        tray_testing::set_shell_notify({});
        ShellTest::TearDown();
    }
    int count(DWORD message) const {
        int n = 0;
        for (DWORD c : calls) n += c == message;
        return n;
    }
    HWND main() const { return app->main_window.handle(); }
    UINT taskbar_created() const { return RegisterWindowMessageW(L"TaskbarCreated"); }

    std::shared_ptr<ProgramLife> life;
    std::vector<DWORD> calls;
    BOOL add_works = FALSE;
};

TEST_F(WireTest, StartingWiresTheHooksAndTheTrayMessagesToTheMainWindow) {
    EXPECT_EQ(remembered_app(), app);
    ASSERT_TRUE(life->hooks);
    EXPECT_NE(life->hooks->keyboard, nullptr);
    EXPECT_NE(life->hooks->cbt, nullptr);
    EXPECT_TRUE(life->activate_binding.has_value());
    EXPECT_EQ(app->taskbar_created_message.get(), taskbar_created());
    EXPECT_EQ(app->come_back_message.get(), RegisterWindowMessageW(come_back_message_name));
    EXPECT_EQ(SendMessageW(main(), app->come_back_message.get(), 0, 0), come_back_reply)
        << "a second copy's come-back reaches the tray's handler";

    // The Radio menu's item and then the hide notice, as a second after F9.
    ASSERT_TRUE(handle_life_menu(app, *life, app->items.send_to_tray.id));
    EXPECT_EQ(window_text(app->speech_label), in_the_tray_text);
    ASSERT_TRUE(handle_life_notice(*app, *life, NoticeKind::Hide));
    EXPECT_TRUE(app->in_tray.get());
    EXPECT_FALSE(IsWindowVisible(main()));
    EXPECT_EQ(count(NIM_ADD), 1);
    EXPECT_FALSE(app->tray_icon_shown.get());

    // The shell starts anew and now takes the icon.
    add_works = TRUE;
    SendMessageW(main(), taskbar_created(), 0, 0);
    EXPECT_EQ(count(NIM_ADD), 2);
    EXPECT_TRUE(app->tray_icon_shown.get());

    // A click on the icon, posted as the shell does.
    ASSERT_TRUE(PostMessageW(main(), tray_callback_message, 0, NIN_SELECT));
    pump();
    EXPECT_FALSE(app->in_tray.get());
    EXPECT_TRUE(IsWindowVisible(main()));
    EXPECT_EQ(count(NIM_DELETE), 1);
    EXPECT_FALSE(app->tray_icon_shown.get());
}

TEST_F(WireTest, ASecondCopyFindsTheFirstAndBringsItBackFromTheTray) {
    const std::shared_ptr<ProgramLife> first = claim_program_life({});
    ASSERT_TRUE(first);
    EXPECT_NE(first->single_copy, nullptr);
    add_works = TRUE;
    handle_life_notice(*app, *life, NoticeKind::SendToTray);
    handle_life_notice(*app, *life, NoticeKind::Hide);
    ASSERT_TRUE(app->in_tray.get());

    EXPECT_FALSE(claim_program_life({})) << "the second copy ends";
    EXPECT_FALSE(app->in_tray.get()) << "the first copy came back";
    EXPECT_TRUE(IsWindowVisible(main()));
    CloseHandle(first->single_copy);
}

TEST_F(WireTest, TheTwoSecondNoticeRunsTheTickOnTheApp) {
    // No stick under Wine, and no radio runs: the driver watch leaves the status as it is (its
    // words change only while the radio runs without a stick).
    app->startup_in_progress.set(false);
    app->auto_start_pending.set(false);
    set_status(*app, "your radio sticks need their driver");
    app->driver_watch.set(
        DriverWatch{.dont_ask = false, .watching = true, .question_due = true, .last_needing_count = 3});
    app->deferred_status.set(true);
    gui::focus(app->frequency_box);
    // Hidden while the shell can't take the icon: every tick tries again.
    send_to_tray(*app, *life->tray);
    hide_to_tray(*app, *life->tray);
    ASSERT_EQ(count(NIM_ADD), 1);

    ASSERT_TRUE(handle_life_notice(*app, *life, NoticeKind::TwoSecond));
    EXPECT_TRUE(life->tick.first_tick_done);
    EXPECT_EQ(app->status_text.get(), "your radio sticks need their driver");
    const DriverWatch watch = app->driver_watch.get();
    EXPECT_TRUE(watch.watching);
    EXPECT_EQ(watch.last_needing_count, 0u) << "the tick's changes to the watch are kept in the App";
    EXPECT_FALSE(watch.question_due);
    EXPECT_FALSE(app->deferred_status.get()) << "the focus is off the status box";
    EXPECT_EQ(count(NIM_ADD), 2);

    // The notices that aren't the life's stay with the caller.
    for (NoticeKind other : {NoticeKind::RadioEvents, NoticeKind::JobStopped, NoticeKind::Passes})
        EXPECT_FALSE(handle_life_notice(*app, *life, other));
}

TEST_F(WireTest, TheStatusWaitsWhileTheStatusBoxHasTheFocus) {
    SetForegroundWindow(main());
    SetFocus(app->status_box);
    ASSERT_EQ(GetFocus(), app->status_box);
    // Deferred while the focus was there (moving into the box refreshes at once).
    app->deferred_status.set(true);
    ASSERT_TRUE(handle_life_notice(*app, *life, NoticeKind::TwoSecond));
    EXPECT_TRUE(app->deferred_status.get());
}

TEST_F(WireTest, ClosingAndEndingTakeTheIconAwayOnceAndThenTheHooks) {
    add_works = TRUE;
    handle_life_notice(*app, *life, NoticeKind::SendToTray);
    handle_life_notice(*app, *life, NoticeKind::Hide);
    ASSERT_TRUE(app->tray_icon_shown.get());
    const HHOOK keyboard = life->hooks->keyboard;
    const HHOOK cbt = life->hooks->cbt;

    close_program_life(*app);
    EXPECT_EQ(count(NIM_DELETE), 1);
    EXPECT_FALSE(app->tray_icon_shown.get());
    end_program_life(*app, *life);
    EXPECT_EQ(count(NIM_DELETE), 1) << "already gone";
    EXPECT_FALSE(life->hooks);
    EXPECT_FALSE(UnhookWindowsHookEx(cbt)) << "removed already";
    EXPECT_FALSE(UnhookWindowsHookEx(keyboard)) << "removed already";

    // The window-message handler is unbound: the shell's restart adds nothing.
    SendMessageW(main(), taskbar_created(), 0, 0);
    EXPECT_EQ(count(NIM_ADD), 1);
    EXPECT_NE(SendMessageW(main(), app->come_back_message.get(), 0, 0), come_back_reply);
    life.reset();
}

TEST_F(WireTest, EndingWithTheIconStillShownRemovesIt) {
    add_works = TRUE;
    handle_life_notice(*app, *life, NoticeKind::SendToTray);
    handle_life_notice(*app, *life, NoticeKind::Hide);
    ASSERT_TRUE(app->tray_icon_shown.get());
    end_program_life(*app, *life);
    EXPECT_EQ(count(NIM_DELETE), 1);
    EXPECT_FALSE(app->tray_icon_shown.get());
    life.reset();
}

}  // namespace
}  // namespace bw
