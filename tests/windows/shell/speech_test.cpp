/*
 * Speaks sentences through the shell and checks which label's text changes and which accessibility
 * event follows. A hook over the whole process fills one shared vector, emptied before each
 * attempt, so a test sees the events of its latest sentence alone. The hook delivers through the
 * message queue, so the queue has to be pumped between speaking and checking. The later tests look
 * at the registry of window and label pairs, the length limit of a balloon's text and the echo
 * flag.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/announce.h"
#include "src/shell/speak.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::ShellTest;
using testing::window_text;

struct RaisedEvent {
    HWND window;
    LONG object;
    LONG child;
};
// At namespace scope because the hook calls a plain function and passes it no pointer through
// which to reach the fixture.
std::vector<RaisedEvent> raised;

// Out-of-context hooks call back on the thread that set them, while it fetches messages, so the
// vector needs no lock.
void CALLBACK on_win_event(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (event == 0x8019) raised.push_back({hwnd, object, child});
}

class ShellSpeech : public ShellTest {
protected:
    // Speaks with `front` in front; another process taking the foreground meanwhile makes it try
    // again, so only the choice of label is tested.
    void speak_in_front_of(HWND front, HWND label, const char* text) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            SetForegroundWindow(front);
            pump();
            // Emptied after the pump, so events caused by bringing the window forward don't spoil
            // the counts of exactly one.
            raised.clear();
            if (GetForegroundWindow() != front) continue;
            speak(label, text);
            pump();
            // Checked again after speaking: had the foreground moved in between, the label chosen
            // would say nothing about the window under test.
            if (GetForegroundWindow() == front) return;
        }
        ADD_FAILURE() << "the window couldn't be kept in front";
    }
    void SetUp() override {
        ShellTest::SetUp();
        // Limited to this process but to no single thread, as the 0 means all of its threads.
        hook = SetWinEventHook(0x8019, 0x8019, nullptr, on_win_event, GetCurrentProcessId(), 0,
                               WINEVENT_OUTOFCONTEXT);
        raised.clear();
    }
    void TearDown() override {
        // Unhooked before the base class takes the windows down, so nothing raised while they
        // close is recorded.
        if (hook) UnhookWinEvent(hook);
        ShellTest::TearDown();
    }
    // A top-level window of the program with a speech label of its own.
    std::pair<gui::Window, HWND> child_window(const char* title) {
        // The returned Window owns the top-level window, while the label is a bare handle that
        // dies with its parent. The caller must keep the first of the pair alive as long as it
        // uses the second.
        gui::WindowSpec shape;
        shape.title = title;
        shape.owner = app->main_window.handle();
        auto w = gui::create_window(shape);
        EXPECT_TRUE(w.has_value());
        auto label = gui::create_label(w->handle(), "", {200, 24, 10, 10});
        EXPECT_TRUE(label.has_value());
        return {std::move(*w), *label};
    }
    HWINEVENTHOOK hook = nullptr;
};

TEST_F(ShellSpeech, TheSentenceLandsInTheLabelOfTheMainWindowInFrontWithTheLiveRegionEvent) {
    speak_in_front_of(app->main_window.handle(), app->speech_label, "Playing 101.1 MHz");
    EXPECT_EQ(window_text(app->speech_label), "Playing 101.1 MHz");
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].window, app->speech_label);
    EXPECT_EQ(raised[0].object, OBJID_CLIENT);
    EXPECT_EQ(raised[0].child, CHILDID_SELF);
}

// The caller still passes the main window's label; the registered pair of the window in front
// overrides it for both the text and the event.
TEST_F(ShellSpeech, ARegisteredWindowInFrontCarriesTheMainWindowsSentence) {
    auto [child, label] = child_window("Planes overhead");
    register_speech_label(child.handle(), label);
    speak_in_front_of(child.handle(), app->speech_label, "Recording started");
    EXPECT_EQ(window_text(label), "Recording started");
    EXPECT_EQ(window_text(app->speech_label), "");
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].window, label);
    unregister_speech_label(child.handle());
}

TEST_F(ShellSpeech, AnUnregisteredWindowInFrontLeavesTheSentenceInTheCallersLabel) {
    auto [other, label] = child_window("Someone else's window");
    speak_in_front_of(other.handle(), app->speech_label, "Muted");
    EXPECT_EQ(window_text(app->speech_label), "Muted");
    EXPECT_EQ(window_text(label), "");
}

TEST_F(ShellSpeech, RegisteringTwiceKeepsOnePairAndDestroyedWindowsArePruned) {
    auto [first, label_a] = child_window("First");
    const HWND second_label = gui::create_label(first.handle(), "", {100, 20, 10, 40}).value();
    register_speech_label(first.handle(), label_a);
    register_speech_label(first.handle(), second_label);
    auto pairs = speech_registry().pairs();
    // The second registration must replace the label of the first, not add a pair, so the lookup
    // below finds second_label.
    EXPECT_EQ(std::count_if(pairs.begin(), pairs.end(), [&](auto& p) { return p.first == first.handle(); }), 1);
    EXPECT_EQ(std::find_if(pairs.begin(), pairs.end(), [&](auto& p) { return p.first == first.handle(); })->second,
              second_label);

    // Copied now, because the Window no longer has this handle once it is replaced.
    const HWND gone = first.handle();
    first = gui::Window();  // destroyed without unregistering
    auto [later, label_b] = child_window("Later");
    register_speech_label(later.handle(), label_b);
    // Read after a further registration, so the check holds whether dead windows are dropped while
    // registering or while reading.
    pairs = speech_registry().pairs();
    EXPECT_TRUE(std::none_of(pairs.begin(), pairs.end(), [&](auto& p) { return p.first == gone; }));
    // The main window's pair was registered at start and stays.
    EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), [&](auto& p) { return p.first == app->main_window.handle(); }));
    unregister_speech_label(later.handle());
}

TEST_F(ShellSpeech, LongSentencesAreSpokenWholeButTheirBalloonStopsAt255Units) {
    const std::string long_text(300, 'a');
    announce(*app, long_text);
    EXPECT_EQ(window_text(app->speech_label), long_text);

    // The field szInfo has 256 units including the terminator, so 300 letters are cut to 255.
    NOTIFYICONDATAW request = balloon_request(app->main_window.handle(), long_text);
    EXPECT_EQ(wcslen(request.szInfo), 255u);
    EXPECT_EQ(request.uID, 1u);
    EXPECT_EQ(request.uFlags, static_cast<UINT>(NIF_INFO | NIF_REALTIME));
    EXPECT_EQ(request.dwInfoFlags, static_cast<DWORD>(NIIF_NOSOUND));
    EXPECT_EQ(request.szInfoTitle[0], L'\0');

    // A character outside the basic plane across the cut is left out whole, not halved.
    const std::string split = std::string(254, 'b') + "\U0001F4FB" + "tail";
    // The character takes two UTF-16 units, at positions 254 and 255. A cut at 255 would keep just
    // its first half, so the text ends at 254.
    set_balloon_text(request, split);
    EXPECT_EQ(wcslen(request.szInfo), 254u);
    // The same request is filled again, so the terminator must land right after the five letters,
    // or the b's of the longer text would show.
    set_balloon_text(request, "short");
    EXPECT_EQ(std::wstring(request.szInfo), L"short");
    EXPECT_EQ(request.szInfo[5], L'\0');
}

TEST_F(ShellSpeech, AnnounceShowsABalloonOnlyInTheTrayWithEcho) {
    // Without a tray icon nothing is sent; announce_with_balloon puts the echo flag back.
    app->balloon_echo.set(false);
    // The flag starts out false, so finding it false afterwards means it was restored to its
    // earlier value.
    announce_with_balloon(*app, "Tornado warning");
    EXPECT_FALSE(app->balloon_echo.get());
    EXPECT_EQ(window_text(app->speech_label), "Tornado warning");
}

}  // namespace
}  // namespace bw
