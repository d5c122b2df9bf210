// A close of the main window that comes while a running program asks something: the question
// closes unanswered and nothing of it is kept; the shutdown runs once the question has returned,
// from the message loop, and only once.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "src/base/files.h"
#include "src/planes/planes_ui.h"
#include "src/shell/main/main_events.h"
#include "src/shell/main/name_window.h"
#include "src/shell/settings.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

HWND close_target = nullptr;
int closes_under_a_box = 0;

BOOL CALLBACK find_box(HWND h, LPARAM found) {
    wchar_t name[16]{};
    GetClassNameW(h, name, 16);
    if (wcscmp(name, L"#32770") == 0 && IsWindowVisible(h)) *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

// Inside the box's own loop, as the system's close arrives while the question is up.
void CALLBACK close_under_the_box(HWND, UINT, UINT_PTR id, DWORD) {
    bool shown = false;
    EnumThreadWindows(GetCurrentThreadId(), find_box, reinterpret_cast<LPARAM>(&shown));
    if (!shown) return;
    KillTimer(nullptr, id);
    ++closes_under_a_box;
    SendMessageW(close_target, WM_CLOSE, 0, 0);
}

// Handles what waits, as the loop would, and counts the quit messages among it.
int pump_counting_quits() {
    int quits = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ++quits;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return quits;
}

class CloseUnderAQuestion : public testing::ShellTest {
protected:
    CloseUnderAQuestion() { settings.plane_logs = std::nullopt; }

    // Asks, closes the main window under the question, and follows the close to its end.
    void close_while_asking(const std::function<void()>& ask) {
        close_target = app->main_window.handle();
        closes_under_a_box = 0;
        const UINT_PTR timer = SetTimer(nullptr, 0, 30, close_under_the_box);
        ask();
        KillTimer(nullptr, timer);
        ASSERT_EQ(closes_under_a_box, 1) << "the question showed and the close came under it";
        EXPECT_EQ(app->closing.get(), Closing::Asked) << "the shutdown waits for the loop";
        EXPECT_EQ(app->open_message_boxes.get(), 0u);

        testing::AnswerBoxes none({});
        EXPECT_FALSE(ask_yes_no(*app, "Another question?", true));
        EXPECT_TRUE(none.seen().empty()) << "no question shows once the close has come";

        EXPECT_EQ(pump_counting_quits(), 1) << "the close came back to the main window and ended the loop";
        EXPECT_EQ(app->closing.get(), Closing::Done);
        SendMessageW(app->main_window.handle(), WM_CLOSE, 0, 0);
        EXPECT_EQ(pump_counting_quits(), 0) << "a second close finds the shutdown done";
    }
};

TEST_F(CloseUnderAQuestion, AYesNoBoxAnswersNoAndTheShutdownFollowsOnceFromTheLoop) {
    close_while_asking([&] { EXPECT_FALSE(ask_yes_no(*app, "Delete the bank?", true)); });
}

// Its No would be kept in settings.txt, and the window would go on to start its job.
TEST_F(CloseUnderAQuestion, ThePlaneLogsQuestionKeepsNoAnswerAndItsWindowStartsNoJob) {
    close_while_asking([&] { open_planes_window(app); });
    EXPECT_FALSE(app->settings.get().plane_logs.has_value());
    const std::string saved = read_file_bytes(settings_path()).value_or("");
    EXPECT_NE(saved.find("frequency="), std::string::npos) << "the shutdown saved the settings";
    EXPECT_EQ(saved.find("plane logs="), std::string::npos);
    const auto window = open_planes_window_record(*app);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->listener.running());
    EXPECT_FALSE(window->plane_table.has_value());
    close_planes_window(*app);
}

// Its No would be kept as "speak songs=off", and the question never asked again.
TEST_F(CloseUnderAQuestion, TheSongQuestionKeepsNoAnswerAndPutsTheSoundBack) {
    auto [events, receiver] = make_channel<RadioEvent>();
    app->radio_events.set(std::move(receiver));
    ASSERT_FALSE(app->event_fields.borrow()->speak_songs.has_value());
    close_while_asking([&] {
        events.send(RadioEvent{RadioEvent::SongText{"First song"}});
        app->notices.radio_events_notice.sender().signal();
    });
    EXPECT_FALSE(app->event_fields.borrow()->speak_songs.has_value());
    EXPECT_FALSE(app->settings.get().speak_songs.has_value());
    EXPECT_EQ(read_file_bytes(settings_path()).value_or("").find("speak songs="), std::string::npos);
    EXPECT_FALSE(app->radio_shared->mute.load()) << "the radio was muted only while it asked";
    EXPECT_FALSE(app->song_question_open.get());
}

}  // namespace
}  // namespace bw
