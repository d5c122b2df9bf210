/*
 * Checks the FT8 window by sending its controls key and click messages and feeding it decoded
 * messages from a scripted listener. The fixture puts the listener in place before the shell
 * starts and takes it away after the shell is down. Tests open the window, send events, and read
 * back the lists, status, speech, settings and log. Starts and stops are counted over a whole
 * test, so the expected numbers grow with each restart or reopening. One test also covers how a
 * failed opening hands the stick back to the radio.
 */
#include "src/ham/ft8_ui.h"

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
#include "testkit/ft8_signals.h"
#include "tests/windows/shell/scripted_listener.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::pump;
using testing::window_text;

using ScriptedFt8 = testing::ScriptedListener<Ft8Event, std::uint32_t>;
// Set for the length of one test. The unnamed namespace keeps it apart from the pointer of the
// same name in the APRS tests.
ScriptedFt8* scripted = nullptr;

// The only thing recorded about a start is its dial frequency in hertz. Without a fixture the call
// returns at once.
void scripted_listener(std::uint32_t dial, Receiver<StopRequest> stop, Ft8EventLink link) {
    if (scripted) scripted->run(dial, stop, std::move(link));
}

// Packs the text first, so the window receives a packed message and has to word it itself: "CQ
// K1ABC FN42" shows up in the list as "K1ABC calls CQ, grid FN42".
Ft8Decode decode(const char* text, float tone = 1'000.0f) {
    return Ft8Decode{tone, 0.5f, testkit::ft8_pack_message(text).value()};
}

class Ft8WindowTest : public testing::ShellTest {
protected:
    void SetUp() override {
        scripted = &scripted_;
        // Installed before the shell's own setup, so that every window opened in the test gets the
        // scripted listener.
        decoder_stand_ins(DecoderWindow::Ft8).listener_body = Ft8ListenerBody(scripted_listener);
        ShellTest::SetUp();
        std::filesystem::remove_all(program_folder() / "FT8");
    }
    void TearDown() override {
        // Closing comes first because it needs the app, and the pump lets the closing finish. The
        // listener body and the pointer go last, once nothing can start a listener any more.
        if (app) close_ft8_window(*app);
        pump();
        ShellTest::TearDown();
        decoder_stand_ins(DecoderWindow::Ft8).listener_body.reset();
        decoder_stand_ins(DecoderWindow::Ft8).build_fails = false;
        scripted = nullptr;
        std::filesystem::remove_all(program_folder() / "FT8");
    }

    // Gives null when the window was refused or couldn't be built, so callers must assert before
    // using it. On success the first listener has been waited for and the window is in front.
    std::shared_ptr<Ft8Window> open() {
        open_ft8_window(app);
        pump();
        auto window = open_ft8_window_record(*app);
        if (window) {
            wait_started(1);
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    bool wait_started(std::size_t n) { return scripted_.wait_started(n); }
    void send(Ft8Event event) { scripted_.send(std::move(event)); }
    std::string speech(const Ft8Window& w) { return window_text(w.speech_label); }

    ScriptedFt8 scripted_;
};

// Turns the control's screen rectangle into its parent's client coordinates, which are the ones
// the layout table uses.
RECT place_of(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Checks the window as it first appears: every control's text and place, the tab order, the ten
// bands, and a single listener on the saved dial.
TEST_F(Ft8WindowTest, TheLayoutItsBandsAndTheListenerOnTheSavedDial) {
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - FT8");
    RECT client{};
    GetClientRect(w->window(), &client);
    EXPECT_EQ(client.right, 560);
    EXPECT_EQ(client.bottom, 560);
    struct Placed {
        HWND control;
        const char* text;
        LONG x, y, width, height;
    };
    const Placed table[] = {
        {w->band_label, "&Band (Enter listens there):", 12, 12, 300, 24},
        {w->band_list, "Band (Enter listens there)", 12, 38, 536, 80},
        {w->heard_label, "&Messages, newest first:", 12, 126, 300, 24},
        {w->heard_list, "Messages, newest first", 12, 152, 536, 150},
        {w->details_label, "&Details (Enter on a message):", 12, 310, 300, 24},
        {w->details_box, "", 12, 334, 536, 100},
        {w->speak_check, "Sa&y each message (busy bands are chatty)", 12, 442, 536, 26},
        {w->status_label, "S&tatus:", 12, 482, 60, 24},
        {w->status_field, "starting on 20 meters, 14.074 MHz", 76, 480, 472, 26},
        {w->speech_label, "", 12, 514, 536, 20},
    };
    for (const auto& p : table) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(window_text(p.control), p.text);
        const RECT r = place_of(p.control);
        EXPECT_EQ(r.left, p.x);
        EXPECT_EQ(r.top, p.y);
        EXPECT_EQ(r.right - r.left, p.width);
        EXPECT_EQ(r.bottom - r.top, p.height);
    }
    const std::vector<HWND> tab_order = {w->band_list, w->heard_list, w->details_box, w->speak_check, w->status_field};
    // Checks each step from one control to the next, four for the five controls; the way round
    // from the last to the first is left out.
    for (std::size_t i = 0; i + 1 < tab_order.size(); ++i)
        EXPECT_EQ(GetNextDlgTabItem(w->window(), tab_order[i], FALSE), tab_order[i + 1]) << i;
    const auto bands = list_rows(w->band_list);
    ASSERT_EQ(bands.size(), 10u);
    EXPECT_EQ(bands.front(), "160 meters, 1.84 MHz");
    EXPECT_EQ(bands.back(), "10 meters, 28.074 MHz");
    // Rows count from 0, with 160 meters in row 0, so row 5 is 20 meters, the band of the 14.074
    // MHz dial that the listener is started on.
    EXPECT_EQ(list_selected_row(w->band_list), 5u);
    EXPECT_FALSE(gui::is_checked(w->speak_check));
    EXPECT_EQ(GetFocus(), w->heard_list);
    // Comparing the whole list checks the frequency and, at the same time, that there was exactly
    // one start.
    EXPECT_EQ(scripted_.starts, std::vector<std::uint32_t>{14'074'000});

    // Opened again: brought forward, nothing more started.
    open_ft8_window(app);
    pump();
    EXPECT_EQ(scripted_.starts.size(), 1u);
    EXPECT_EQ(open_ft8_window_record(*app), w);
}

class Ft8OffPlanTest : public Ft8WindowTest {
protected:
    // The constructor runs before SetUp, so the shell already starts with this dial. Setting it in
    // the test body would be too late for that.
    Ft8OffPlanTest() { settings.ft8_frequency = 14'080'000; }
};

// 14.08 MHz is the dial of no band row, so nothing is selected and the status says "FT8" where a
// band name would stand. The listener still gets the saved dial unchanged.
TEST_F(Ft8OffPlanTest, ADialOutsideThePlanSelectsNoBandAndStillListens) {
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(list_selected_row(w->band_list), std::nullopt);
    EXPECT_EQ(window_text(w->status_field), "starting on FT8, 14.08 MHz");
    EXPECT_EQ(scripted_.starts, std::vector<std::uint32_t>{14'080'000});
    // Enter on the band list with no row selected does nothing.
    SendMessageW(w->band_list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_EQ(scripted_.starts.size(), 1u);
}

TEST_F(Ft8WindowTest, NothingOpensWhileAnotherChildWindowIsOpen) {
    auto other = std::make_shared<Ft8Window>();
    // Any object in this slot counts as an open child window. The attempt must then end silently:
    // no FT8 window, and nothing said in the main window.
    app->name_window.fill(other);
    open_ft8_window(app);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Ft8).filled());
    EXPECT_EQ(window_text(app->speech_label), "");
    (void)app->name_window.take();
}

// Opening the window takes the stick from the radio, so a failed build has to give it back. It may
// do so at once only if no job is still holding a stick.
TEST_F(Ft8WindowTest, AWindowThatCantBeBuiltIsToldAndTheRadioComesBackOnceNoJobIsStopping) {
    decoder_stand_ins(DecoderWindow::Ft8).build_fails = true;
    struct Case {
        const char* name;
        std::uint32_t stopping_jobs;
        bool radio_back;
    };
    // With 0 jobs stopping, the radio runs again as soon as the opening has failed. With 1 it
    // stays off, which also shows that it had been stopped before the build.
    const Case cases[] = {{"no job stopping", 0, true}, {"a job still giving its stick back", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_radio(*app);
        pump();
        ASSERT_TRUE(radio_running(*app));
        app->job_pause.borrow_mut()->stopping_jobs = c.stopping_jobs;
        // Both rounds expect the same sentence, so the text of the first is cleared before the
        // second.
        SetWindowTextW(app->speech_label, L"");
        open_ft8_window(app);
        // Read before the radio's own news can come in (without a stick it soon says so).
        EXPECT_EQ(window_text(app->speech_label), "The FT8 window couldn't be opened.");
        EXPECT_FALSE(app->decoder_window(DecoderWindow::Ft8).filled());
        EXPECT_EQ(radio_running(*app), c.radio_back);
        // The last job's stop brings it back.
        if (!c.radio_back) {
            // This takes the count from 1 to 0, and reaching 0 is what starts the radio.
            job_stopped(*app);
            EXPECT_TRUE(radio_running(*app));
        }
        // Leaves the radio stopped, so the next round really starts it.
        stop_radio(*app);
        pump();
    }
}

TEST_F(Ft8WindowTest, EnterOnABandRestartsThereAlsoOnTheBandInUse) {
    const auto w = open();
    ASSERT_TRUE(w);
    // Row 3 is 40 meters, 7.074 MHz. Enter on it saves the dial, speaks the band and restarts the
    // listener there.
    select_list_row(w->band_list, 3);
    SendMessageW(w->band_list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    ASSERT_TRUE(wait_started(2));
    EXPECT_EQ(scripted_.starts.back(), 7'074'000u);
    EXPECT_EQ(app->settings.borrow()->ft8_frequency, 7'074'000u);
    EXPECT_EQ(speech(*w), "Listening on 40 meters, 7.074 MHz");
    EXPECT_EQ(window_text(w->status_field), "starting on 40 meters, 7.074 MHz");
    // The same band again: Enter is not ignored when the dial is unchanged, so a third listener
    // starts on the same frequency.
    SendMessageW(w->band_list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    ASSERT_TRUE(wait_started(3));
    EXPECT_EQ(scripted_.starts.back(), 7'074'000u);
    std::unique_lock lock(scripted_.mutex);
    // The stop count is read under the listener's mutex, and the wait gives the lock up while it
    // sleeps. Two stops are expected, one for each replaced listener, within five seconds.
    EXPECT_TRUE(scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.stopped == 2; }));
}

// Follows two turns with messages and one without through the list, status, speech, log and
// details. Later counts depend on the messages sent earlier.
TEST_F(Ft8WindowTest, TurnsGoOnTopAreLoggedSpokenAndShowTheirDetails) {
    const auto w = open();
    ASSERT_TRUE(w);
    // Enter before any message.
    SendMessageW(w->heard_list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(speech(*w), "No messages yet. A turn takes 15 seconds.");
    send(listener::Started{14'074'000});
    EXPECT_EQ(window_text(w->status_field), "listening on 20 meters, 14.074 MHz");

    // "Say each message" on, by a click on the box.
    SendMessageW(w->speak_check, BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(app->settings.borrow()->ft8_speak);
    // Both messages belong to one turn. The second ends up on top of the list, while the speech
    // reads them in the order they were sent.
    send(listener::Results<Ft8Decode>{{decode("CQ K1ABC FN42", 1'200.0f), decode("HELLO WORLD", 800.0f)}});
    const auto rows = list_rows(w->heard_list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find(", Free text: HELLO WORLD"), std::string::npos);
    EXPECT_NE(rows[1].find(", K1ABC calls CQ, grid FN42"), std::string::npos);
    EXPECT_EQ(list_selected_row(w->heard_list), 0u);
    EXPECT_EQ(window_text(w->status_field), "listening on 20 meters, 14.074 MHz, 2 messages in the last turn");
    EXPECT_EQ(speech(*w), "K1ABC calls CQ, grid FN42. Free text: HELLO WORLD");
    const auto [time, date] = time_stamp_text();
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::exists(program_folder() / "FT8" / (date + ".txt"), ec));

    // The details of the older message, with its grid and no place set: six lines.
    select_list_row(w->heard_list, 1);
    SendMessageW(w->heard_list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_EQ(GetFocus(), w->details_box);
    const std::string details = window_text(w->details_box);
    EXPECT_NE(details.find("\r\nSent: CQ K1ABC FN42\r\n"), std::string::npos) << details;
    EXPECT_NE(details.find("Set where you are in the planes window to hear miles."), std::string::npos);

    // The selection stays at its index; an empty turn keeps the rows and drops the count.
    send(listener::Results<Ft8Decode>{{decode("CQ W9XYZ EN37")}});
    EXPECT_EQ(list_rows(w->heard_list).size(), 3u);
    // Here the selection keeps its row, not its message: CQ W9XYZ goes in at row 0, so row 1 now
    // holds HELLO WORLD, which was in row 0 before.
    EXPECT_EQ(list_selected_row(w->heard_list), 1u);
    send(listener::Results<Ft8Decode>{});
    EXPECT_EQ(window_text(w->status_field), "listening on 20 meters, 14.074 MHz");
    EXPECT_EQ(ft8_decoder_summary(*app, w->window()).has_value(), true);
    const auto summary = std::get<tray::Beacons>(ft8_tray_status(*w, 14'074'000));
    // Three messages were heard but only two stations, K1ABC and W9XYZ, because the free text
    // names no sender.
    EXPECT_EQ(summary.stations, 2u);
    EXPECT_EQ(summary.band, "20 meters");
}

TEST_F(Ft8WindowTest, NoRadioAndUnpluggedInTheStatus) {
    const auto w = open();
    ASSERT_TRUE(w);
    send(listener::NoRadio{});
    // Without a radio the status drops the band and frequency altogether.
    EXPECT_EQ(window_text(w->status_field), "radio not found");
    EXPECT_EQ(speech(*w), "Radio not found. Plug it in, and it starts by itself.");
    send(listener::Unplugged{"", "Maker Alpha"});
    EXPECT_EQ(window_text(w->status_field), "Maker Alpha unplugged");
}

TEST_F(Ft8WindowTest, EscapeFromEveryControlClosesAndGoesBackToTheRadio) {
    // Each round opens a window anew, so the control handles have to be fetched inside the loop.
    // The stops add up over the rounds: the first expects 1, the fifth 5.
    for (int which = 0; which < 5; ++which) {
        SCOPED_TRACE(which);
        const auto w = open();
        ASSERT_TRUE(w);
        const HWND controls[] = {w->band_list, w->heard_list, w->details_box, w->speak_check, w->status_field};
        SendMessageW(controls[which], WM_KEYDOWN, VK_ESCAPE, 0);
        pump();
        EXPECT_FALSE(app->decoder_window(DecoderWindow::Ft8).filled());
        EXPECT_EQ(app->closed_decoder_window(DecoderWindow::Ft8).get(), w);
        EXPECT_FALSE(IsWindowVisible(w->window()));
        EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
        std::unique_lock lock(scripted_.mutex);
        EXPECT_TRUE(scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.stopped == which + 1; }));
    }
}

TEST_F(Ft8WindowTest, AccessLettersMoveTheFocusAndAltYOnlyFocuses) {
    const auto w = open();
    ASSERT_TRUE(w);
    const std::pair<char, HWND> letters[] = {{'B', w->band_list},
                                             {'D', w->details_box},
                                             {'Y', w->speak_check},
                                             {'T', w->status_field},
                                             {'M', w->heard_list}};
    // Every letter goes to the message list, even after the focus has moved on. M is last and
    // brings the focus back there.
    for (const auto& [letter, control] : letters) {
        SendMessageW(w->heard_list, WM_SYSKEYDOWN, static_cast<WPARAM>(letter), 0);
        EXPECT_EQ(GetFocus(), control) << letter;
    }
    // Alt+Y reached this box without clicking it, so speech stays off as it was when the window
    // opened.
    EXPECT_FALSE(gui::is_checked(w->speak_check));
    EXPECT_EQ(SendMessageW(w->band_list, WM_CHAR, 0x01, 0), 0);
    EXPECT_EQ(SendMessageW(w->band_list, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
    // Only this flag is compared, since an edit control's answer holds others too. Its presence
    // shows that the control's own answer still gets through the window's key handling.
    EXPECT_EQ(SendMessageW(w->details_box, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL, DLGC_HASSETSEL);
}

}  // namespace
}  // namespace bw
