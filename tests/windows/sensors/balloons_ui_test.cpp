/*
 * Drives the weather balloons window with real window messages while a scripted listener stands in
 * for the window's own. The fixture installs that listener before the shell is set up; opening the
 * window starts it, and the tests push events through the link it received. After a push they pump
 * messages and read the outcome from the controls, the speech label, the settings and the log
 * files. Start and stop counts are guarded by a mutex and announced by a condition variable, so
 * the tests can wait for the listener instead of guessing when it has run.
 */
#include "src/sensors/balloons_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "src/shell/main/decoder_table.h"
#include "src/shell/main/job_window.h"
#include "src/shell/main/radio_link.h"
#include "src/sticks/jobs_ui.h"
#include "testkit/sonde_signals.h"
#include "tests/windows/shell/dialog_testing.h"
#include "tests/windows/shell/scripted_listener.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::pump;
using testing::window_text;

// The listener the tests run in place of the window's own.
using ScriptedBalloons = testing::ScriptedListener<BalloonEvent>;
// Set in SetUp and null again after TearDown, so a call made while no test is running finds
// nothing to run.
ScriptedBalloons* scripted = nullptr;

void scripted_listener(Receiver<StopRequest> stop, BalloonEventLink link) {
    if (scripted) scripted->run(stop, std::move(link));
}

// Builds a decoded frame over 40 degrees north, 75 degrees west, climbing at 5 metres a second.
// The height is in metres although the window talks in feet: 9,000 m becomes 29,528 feet. Position
// and velocity are turned into earth-centred coordinates, the form in which a frame carries them.
BalloonFrame frame(std::optional<std::string> serial, double height, std::uint32_t hz = 403'500'000) {
    BalloonFrame f;
    f.frequency = hz;
    f.frame.serial = std::move(serial);
    const auto [x, y, z] = testkit::geodetic_to_ecef(40.0, -75.0, height);
    const auto [vx, vy, vz] = testkit::enu_to_ecef(40.0, -75.0, 3.0, 2.0, 5.0);
    f.frame.position = Rs41Vector{x, y, z};
    f.frame.velocity = Rs41Vector{vx, vy, vz};
    return f;
}

class BalloonsWindowTest : public testing::ShellTest {
protected:
    void SetUp() override {
        scripted = &scripted_;
        decoder_stand_ins(DecoderWindow::Balloons).listener_body = BalloonsListenerBody(scripted_listener);
        ShellTest::SetUp();
        // Logs left by an earlier run would let the log expectations pass without anything having
        // been written.
        std::filesystem::remove_all(program_folder() / "Weather balloons");
    }
    void TearDown() override {
        // googletest calls TearDown even after a failed SetUp, so app is tested before it is used.
        if (app) close_balloons_window(*app);
        pump();
        ShellTest::TearDown();
        decoder_stand_ins(DecoderWindow::Balloons).listener_body.reset();
        decoder_stand_ins(DecoderWindow::Balloons).build_fails = false;
        scripted = nullptr;
        std::filesystem::remove_all(program_folder() / "Weather balloons");
    }

    // Returns null when the window did not open. The start count is read before opening, because
    // the new listener may already have counted itself by the time the window is found.
    std::shared_ptr<BalloonsWindow> open() {
        int started = 0;
        {
            std::lock_guard lock(scripted_.mutex);
            started = scripted_.started;
        }
        open_balloons_window(app);
        pump();
        auto window = open_balloons_window_record(*app);
        if (window) {
            EXPECT_TRUE(wait_started(started + 1));
            // The focus expectations need the window to be the active one.
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    bool wait_started(int n) {
        std::unique_lock lock(scripted_.mutex);
        // The predicate is checked before the first wait, so a start that came earlier is not
        // missed. The result is false if the count is still short after five seconds.
        return scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.started >= n; });
    }
    // Sends the events together, so that one drain takes them all.
    void send(std::vector<BalloonEvent> events) {
        // Needs a listener that has started, since its link is dereferenced. The link is copied
        // under the lock and used after it is released, so the lock isn't held while events go out
        // and messages are pumped.
        BalloonEventLink link;
        {
            std::lock_guard lock(scripted_.mutex);
            link = *scripted_.link;
        }
        for (BalloonEvent& e : events) (void)link.events.send(std::move(e));
        link.notice.signal();
        // Nothing reports that the window has taken the events, so five rounds of sleeping and
        // pumping give it at least 25 ms before the expectations run.
        for (int i = 0; i < 5; ++i) {
            Sleep(5);
            pump();
        }
    }
    std::string speech(const BalloonsWindow& w) { return window_text(w.speech_label); }
    // Each balloon has its own file, named by the day and the serial, so a sentence found here was
    // logged for that balloon.
    std::string log_of(const std::string& serial) {
        const auto [time, date] = time_stamp_text();
        return read_text(program_folder() / "Weather balloons" / (date + " " + serial + ".txt"));
    }
    static std::string read_text(const std::filesystem::path& path) {
        std::string text;
        // A file that can't be opened reads as empty text, which makes a search in it fail as an
        // ordinary expectation.
        if (FILE* f = _wfopen(path.wstring().c_str(), L"rb")) {
            char buffer[4096];
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
            fclose(f);
        }
        return text;
    }

    ScriptedBalloons scripted_;
};

TEST_F(BalloonsWindowTest, TheLayoutItsKeysAndClosingFromEveryControl) {
    // Nothing opens while another child window is open.
    auto other = std::make_shared<BalloonsWindow>();
    // A filled slot is enough to block the opening; the record in it has no window built by this
    // test.
    app->name_window.fill(other);
    open_balloons_window(app);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Balloons).filled());
    (void)app->name_window.take();

    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - Weather balloons");
    RECT client{};
    GetClientRect(w->window(), &client);
    EXPECT_EQ(client.right, 560);
    EXPECT_EQ(client.bottom, 470);
    struct Placed {
        HWND control;
        const char* text;
        LONG x, y, width, height;
    };
    const Placed table[] = {
        {w->list_label, "&Balloons heard:", 12, 12, 300, 24},
        {w->list, "Balloons heard", 12, 38, 536, 170},
        {w->details_label, "&Details (Enter on a balloon):", 12, 216, 300, 24},
        {w->details, "", 12, 240, 536, 110},
        {w->speak_box, "Sa&y when a balloon is found, every 10,000 feet, and when it bursts", 12, 358, 536, 26},
        {w->status_label, "S&tatus:", 12, 398, 60, 24},
        {w->status_box, "No balloons heard yet, starting", 76, 396, 472, 26},
        {w->speech_label, "", 12, 430, 536, 20},
    };
    for (const auto& p : table) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(window_text(p.control), p.text);
        testing::dialogs::expect_place(p.control, p.x, p.y, p.width, p.height);
    }
    // Each control is checked against the one after it, and the labels are left out because Tab
    // must pass over them.
    const std::vector<HWND> tab_order = {w->list, w->details, w->speak_box, w->status_box};
    for (std::size_t i = 0; i + 1 < tab_order.size(); ++i)
        EXPECT_EQ(GetNextDlgTabItem(w->window(), tab_order[i], FALSE), tab_order[i + 1]) << i;
    EXPECT_TRUE(gui::is_checked(w->speak_box));
    EXPECT_EQ(GetFocus(), w->list);

    // Opened again: brought forward, nothing more started.
    open_balloons_window(app);
    pump();
    EXPECT_EQ(scripted_.started, 1);
    EXPECT_EQ(open_balloons_window_record(*app), w);

    // B comes last so that the focus ends on the list again. Alt+Y must move the focus without
    // toggling the box, which the check after the loop confirms.
    const std::pair<char, HWND> letters[] = {
        {'D', w->details}, {'Y', w->speak_box}, {'T', w->status_box}, {'B', w->list}};
    for (const auto& [letter, control] : letters) {
        SendMessageW(w->list, WM_SYSKEYDOWN, static_cast<WPARAM>(letter), 0);
        EXPECT_EQ(GetFocus(), control) << letter;
    }
    EXPECT_TRUE(gui::is_checked(w->speak_box));
    EXPECT_EQ(SendMessageW(w->list, WM_CHAR, 0x01, 0), 0);
    EXPECT_EQ(SendMessageW(w->list, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);

    // Enter on the empty list: the launch times.
    SendMessageW(w->list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(speech(*w), balloons_none_text);
    EXPECT_EQ(std::get<tray::Balloons>(balloons_status_line(*w, std::nullopt)).balloons.size(), 0u);

    // The first round uses the window already open and the later ones open a new one. Each opening
    // has its own listener, so after round 2 the stop count must be 3.
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        const auto shown = which == 0 ? w : open();
        ASSERT_TRUE(shown);
        const HWND controls[] = {shown->list, shown->details, shown->speak_box, shown->status_box};
        SendMessageW(controls[which], WM_KEYDOWN, VK_ESCAPE, 0);
        pump();
        EXPECT_FALSE(app->decoder_window(DecoderWindow::Balloons).filled());
        EXPECT_EQ(app->closed_decoder_window(DecoderWindow::Balloons).get(), shown);
        EXPECT_FALSE(IsWindowVisible(shown->window()));
        EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
        std::unique_lock lock(scripted_.mutex);
        EXPECT_TRUE(scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.stopped == which + 1; }));
    }
}

TEST_F(BalloonsWindowTest, FramesBecomeRowsSentencesAndLogsAndTheStatusFollowsTheListener) {
    const auto w = open();
    ASSERT_TRUE(w);
    send({BalloonSearching{}});
    EXPECT_EQ(window_text(w->status_box), "No balloons heard yet, looking for balloons on 400 to 406 MHz");
    send({BalloonListening{403'500'000}});
    EXPECT_EQ(window_text(w->status_box), "No balloons heard yet, listening to a signal on 403.5 MHz");

    // Two balloons found at one notice: one spoken text, each logged in its own file.
    send({frame("S1111111", 9'000.0), frame("S2222222", 9'100.0, 402'000'000)});
    auto rows = list_rows(w->list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].starts_with("S2222222, ")) << rows[0];
    // The first one was selected on its arrival, and stays selected below the second.
    EXPECT_EQ(list_selected_row(w->list), 1u);
    // Sentences are spoken in order of arrival while rows run newest first, so the first sentence
    // ends with rows[1].
    EXPECT_EQ(speech(*w),
              "Weather balloon heard on 403.5 MHz: " + rows[1] + ". Weather balloon heard on 402 MHz: " + rows[0]);
    EXPECT_EQ(window_text(w->status_box), "2 balloons, following balloon S2222222 on 402 MHz");
    EXPECT_NE(log_of("S1111111").find(": Weather balloon heard on 403.5 MHz: S1111111"), std::string::npos);

    // The selection stays on its balloon when a new one comes on top.
    select_list_row(w->list, 1);
    // The click turns speaking off for the rest of this test.
    SendMessageW(w->speak_box, BM_CLICK, 0, 0);
    pump();
    EXPECT_FALSE(app->settings.borrow()->balloons_speak);
    SetWindowTextW(w->speech_label, L"");
    send({frame("S3333333", 9'000.0)});
    EXPECT_EQ(list_rows(w->list).size(), 3u);
    EXPECT_EQ(list_selected_row(w->list), 2u);
    EXPECT_EQ(speech(*w), "");  // not spoken, but logged
    EXPECT_NE(log_of("S3333333").find("Weather balloon heard"), std::string::npos);

    // No serial: the balloon on that frequency, or nothing.
    send({frame(std::nullopt, 9'200.0, 402'000'000), frame(std::nullopt, 9'200.0, 405'000'000)});
    EXPECT_EQ(list_rows(w->list).size(), 3u);
    EXPECT_NE(log_of("S2222222").find("Balloon passed 30,000 feet: S2222222"), std::string::npos);
    EXPECT_EQ(window_text(w->status_box), "3 balloons, following balloon S2222222 on 402 MHz");

    // Details of the selected balloon.
    SendMessageW(w->list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_EQ(GetFocus(), w->details);
    // The balloons in the state are in row order, newest first, so index 2 is the selected
    // S1111111.
    EXPECT_EQ(window_text(w->details), balloon_report(w->state.balloons[2], std::nullopt));

    const auto line = std::get<tray::Balloons>(balloons_status_line(*w, std::nullopt));
    ASSERT_EQ(line.balloons.size(), 3u);
    EXPECT_EQ(line.balloons[0].name, "S3333333");
    EXPECT_EQ(line.balloons[0].feet, 29'528);
    EXPECT_FALSE(line.balloons[0].distance);
    EXPECT_TRUE(balloons_decoder_summary(*app, w->window()).has_value());

    send({listener::NoRadio{}});
    EXPECT_EQ(window_text(w->status_box), "3 balloons, radio not found");
    // Speaking is still off here: the box silences balloon sentences, but not what the listener
    // reports about the radio.
    EXPECT_EQ(speech(*w), "Radio not found. Plug it in, and it starts by itself.");
    send({listener::Unplugged{"", "Maker Alpha"}});
    EXPECT_EQ(window_text(w->status_box), "3 balloons, Maker Alpha unplugged");
    send({listener::Say{"Weather balloons moved to Maker Beta."}});
    EXPECT_EQ(speech(*w), "Weather balloons moved to Maker Beta.");
}

TEST_F(BalloonsWindowTest, AWindowThatCantBeBuiltIsToldAndTheRadioComesBack) {
    decoder_stand_ins(DecoderWindow::Balloons).build_fails = true;
    // The radio runs before the attempt, so finding it running afterwards shows that a failed
    // opening doesn't leave it stopped.
    start_radio(*app);
    pump();
    ASSERT_TRUE(radio_running(*app));
    open_balloons_window(app);
    // Read without pumping first: the sentence must be there as soon as the call returns.
    EXPECT_EQ(window_text(app->speech_label), "The weather balloons window couldn't be opened.");
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Balloons).filled());
    EXPECT_TRUE(radio_running(*app));
    stop_radio(*app);
    pump();
}

}  // namespace
}  // namespace bw
