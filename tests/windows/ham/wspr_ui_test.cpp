/*
 * Drives the WSPR beacon window with window messages while a scripted listener plays the radio's
 * part, so a test decides when an event arrives. The fixture puts the scripted body into the
 * decoder table before the shell is set up. Opening the window then starts that body with the
 * saved dial, the test sends events through it, and the checks read back window text, list rows,
 * focus, settings and the day's log. Starts and stops are counted across a whole test, so expected
 * counts include windows opened and closed earlier in it.
 */
#include "src/ham/wspr_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "src/shell/main/decoder_table.h"
#include "src/shell/main/job_window.h"
#include "src/shell/main/radio_link.h"
#include "src/sticks/jobs_ui.h"
#include "tests/windows/shell/scripted_listener.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::pump;
using testing::window_text;

using ScriptedWspr = testing::ScriptedListener<WsprEvent, std::uint32_t>;
// The listener body is a plain function that captures nothing, so it finds the running test's
// object through this pointer. SetUp points it at the fixture's member and TearDown clears it
// late, after the window is closed.
ScriptedWspr* scripted = nullptr;

// With no fixture alive this returns at once. The link is moved on, so the scripted object holds
// the sending end that send() uses.
void scripted_listener(std::uint32_t dial, Receiver<StopRequest> stop, WsprEventLink link) {
    if (scripted) scripted->run(dial, stop, std::move(link));
}

// Power is in dBm and the window shows it as watts: 37 dBm is about 5,000 milliwatts, shown as 5
// watts, and 23 dBm is about 200 milliwatts. The tone default suits tests that don't look at the
// logged pitch.
WsprSpot spot(const char* call, const char* grid, std::int32_t power, std::int32_t snr, double tone = 1'501.0) {
    return WsprSpot{call, grid, tone, 0.4, power, snr};
}

class WsprWindowTest : public testing::ShellTest {
protected:
    // The listener body goes in before the shell's own setup, so a window opened by a test finds
    // the scripted one.
    void SetUp() override {
        scripted = &scripted_;
        decoder_stand_ins(DecoderWindow::Wspr).listener_body = WsprListenerBody(scripted_listener);
        ShellTest::SetUp();
        // The log test searches for text in the file, and lines left by an earlier run could
        // satisfy it, so a test starts with no WSPR folder.
        std::filesystem::remove_all(program_folder() / "WSPR");
    }
    void TearDown() override {
        // The window is closed first, while app, the listener body and the scripted pointer are
        // still in place, because closing asks the listener to stop. The null check covers a setup
        // that ended before app was made.
        if (app) close_wspr_window(*app);
        pump();
        ShellTest::TearDown();
        decoder_stand_ins(DecoderWindow::Wspr).listener_body.reset();
        // The decoder table outlives the fixture, so a failure switched on by one test would keep
        // the window from opening in the next.
        decoder_stand_ins(DecoderWindow::Wspr).build_fails = false;
        scripted = nullptr;
        std::filesystem::remove_all(program_folder() / "WSPR");
    }

    // Call this with no WSPR window open. Opening a second time starts no listener, and the wait
    // for one more start would then have nothing to wait for. The result is null when no window
    // was made, so callers assert on it before using it.
    std::shared_ptr<WsprWindow> open() {
        // Counted before opening, because the new listener may already have started by the time
        // the messages are pumped.
        const std::size_t before = started();
        open_wspr_window(app);
        pump();
        auto window = open_wspr_window_record(*app);
        if (window) {
            wait_started(before + 1);
            // The focus checks need this window to be the active one.
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    std::size_t started() { return scripted_.starts.size(); }
    bool wait_started(std::size_t n) { return scripted_.wait_started(n); }
    bool wait_stopped(int n) { return scripted_.wait_stopped(n); }
    void send(WsprEvent event) { scripted_.send(std::move(event)); }
    std::string speech(const WsprWindow& w) { return window_text(w.speech_label); }

    ScriptedWspr scripted_;
};

// Gives a control's rectangle in its parent's client coordinates, the ones the layout table uses.
// A RECT is two points in a row, so mapping 2 points from the screen (the null window) converts
// both corners in one call.
RECT place_of(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(WsprWindowTest, TheLayoutTheBandsAndListeningOnTheSavedOrTheChosenBand) {
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - WSPR beacons");
    RECT client{};
    GetClientRect(w->window(), &client);
    // The wide controls begin at 12 and are 536 wide, ending at 548, which leaves the same 12 at
    // the right edge of 560. The status field ends there too: 76 + 472 = 548.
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
        {w->heard_label, "B&eacons, newest first:", 12, 126, 300, 24},
        {w->heard_list, "Beacons, newest first", 12, 152, 536, 150},
        {w->details_label, "&Details (Enter on a beacon):", 12, 310, 300, 24},
        {w->details_box, "", 12, 334, 536, 100},
        {w->speak_check, "Sa&y each beacon heard", 12, 442, 536, 26},
        {w->status_label, "S&tatus:", 12, 482, 60, 24},
        {w->status_field, "starting on 20 meters, 14.0956 MHz, a turn takes 2 minutes", 76, 480, 472, 26},
        {w->speech_label, "", 12, 514, 536, 20},
    };
    // Labels keep their ampersand in the window text, while the two lists carry the same words
    // without it and without the colon. The status already names a band because a listener was
    // started by opening.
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
    // Compares a control with the one after it, so the loop stops one short of the end. The step
    // from the status field back to the band list isn't checked.
    for (std::size_t i = 0; i + 1 < tab_order.size(); ++i)
        EXPECT_EQ(GetNextDlgTabItem(w->window(), tab_order[i], FALSE), tab_order[i + 1]) << i;
    const auto bands = list_rows(w->band_list);
    ASSERT_EQ(bands.size(), 10u);
    EXPECT_EQ(bands.front(), "160 meters, 1.8366 MHz");
    EXPECT_EQ(bands.back(), "10 meters, 28.1246 MHz");
    // Rows count from 0: 20 meters is row 5, and 40 meters, chosen further down, is row 3.
    EXPECT_EQ(list_selected_row(w->band_list), 5u);
    EXPECT_FALSE(gui::is_checked(w->speak_check));
    EXPECT_EQ(GetFocus(), w->heard_list);
    // With braces this is a vector holding one dial. Parentheses would make a vector of 14,095,600
    // zeros.
    EXPECT_EQ(scripted_.starts, std::vector<std::uint32_t>{14'095'600});

    // Opened again: brought forward, nothing more started.
    open_wspr_window(app);
    pump();
    // Still the first start: the second open found the same window record and left its listener
    // running.
    EXPECT_EQ(started(), 1u);
    EXPECT_EQ(open_wspr_window_record(*app), w);

    // Enter on a band: saved, restarted there, said; the rows stay.
    send(listener::Results<WsprSpot>{{spot("K1ABC", "FN42", 37, -21)}});
    select_list_row(w->band_list, 3);
    SendMessageW(w->band_list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    // The new start may come from another thread after the key is handled, so the test waits for
    // it before reading the last dial.
    ASSERT_TRUE(wait_started(2));
    EXPECT_EQ(scripted_.starts.back(), 7'038'600u);
    EXPECT_EQ(app->settings.borrow()->wspr_frequency, 7'038'600u);
    EXPECT_EQ(speech(*w), "Listening on 40 meters, 7.0386 MHz");
    EXPECT_EQ(window_text(w->status_field), "starting on 40 meters, 7.0386 MHz, a turn takes 2 minutes");
    EXPECT_EQ(list_rows(w->heard_list).size(), 1u);
    // The listener on the old band has to end as well, or two would run for one window.
    EXPECT_TRUE(wait_stopped(1));

    // A saved dial outside the plan: no band row, listening there all the same; Enter on the
    // band list then does nothing.
    close_wspr_window(*app);
    pump();
    app->settings.borrow_mut()->wspr_frequency = 14'095'000;
    const auto off = open();
    ASSERT_TRUE(off);
    // w still holds the closed window, so its memory can't be reused and a different pointer does
    // mean a new window.
    EXPECT_NE(off, w);
    // 14,095,000 is just 600 Hz below the 20 meter dial of 14,095,600, so a row is selected on an
    // exact match and not for the nearest band.
    EXPECT_EQ(list_selected_row(off->band_list), std::nullopt);
    EXPECT_EQ(window_text(off->status_field), "starting on WSPR, 14.095 MHz, a turn takes 2 minutes");
    EXPECT_EQ(scripted_.starts.back(), 14'095'000u);
    EXPECT_TRUE(list_rows(off->heard_list).empty());
    SendMessageW(off->band_list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    // Three starts so far: the first open, the change to 40 meters and this reopening. A fourth
    // would mean that Enter acted with no row selected.
    EXPECT_EQ(started(), 3u);
}

TEST_F(WsprWindowTest, TurnsAreListedLoggedSpokenAndShowTheirDetailsAndTheFarthestStation) {
    // This place lies inside grid square FN42, which spans 42 to 43 north and 70 to 72 west, so
    // W1NEAR is close by. IO91 is in southern England, which makes G4FAR the farthest station.
    app->settings.borrow_mut()->home = HomeLocation{42.36, -71.06};
    const auto w = open();
    ASSERT_TRUE(w);
    // Enter before any beacon.
    SendMessageW(w->heard_list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(speech(*w), "No beacons yet. A turn takes 2 minutes.");
    // The status says "starting on" until this event comes, and "listening on" from then.
    send(listener::Started{14'095'600});
    EXPECT_EQ(window_text(w->status_field), "listening on 20 meters, 14.0956 MHz, a turn takes 2 minutes");

    // "Say each beacon heard" on, by a click on the box.
    SendMessageW(w->speak_check, BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(app->settings.borrow()->wspr_speak);
    // The turn has G4FAR first. The list puts later beacons on top, so W1NEAR becomes row 0, but
    // the spoken sentence and its check keep the turn's own order. The tone of 1480.4 is there for
    // the log, which shows 1480 Hz.
    send(listener::Results<WsprSpot>{{spot("G4FAR", "IO91", 23, 3, 1'480.4), spot("W1NEAR", "FN42", 37, -21)}});
    const auto rows = list_rows(w->heard_list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find(", W1NEAR, grid FN42, 5 watts, "), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find(", G4FAR, grid IO91, 200 milliwatts, "), std::string::npos) << rows[1];
    EXPECT_EQ(list_selected_row(w->heard_list), 0u);
    const std::string status = window_text(w->status_field);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. The
    // distance that follows is left out of the comparison.
    EXPECT_EQ(status.rfind("listening on 20 meters, 14.0956 MHz, 2 beacons in the last turn, farthest G4FAR at ", 0),
              0u)
        << status;
    EXPECT_EQ(speech(*w).rfind("G4FAR, grid IO91, 200 milliwatts, ", 0), 0u) << speech(*w);
    EXPECT_NE(speech(*w).find(". W1NEAR, grid FN42, 5 watts, "), std::string::npos);
    const auto [time, date] = time_stamp_text();
    // Binary mode keeps the carriage returns. Text mode on Windows would turn them into bare line
    // feeds and the search for the blank line below would fail.
    std::ifstream log(program_folder() / "WSPR" / (date + ".txt"), std::ios::binary);
    std::stringstream logged;
    logged << log.rdbuf();
    EXPECT_NE(logged.str().find(": G4FAR, grid IO91, 200 milliwatts, "), std::string::npos) << logged.str();
    EXPECT_NE(logged.str().find(" (1480 Hz above the dial)\r\n\r\n"), std::string::npos) << logged.str();

    // The details of the older beacon, with the user's place set: no hint to set it.
    select_list_row(w->heard_list, 1);
    SendMessageW(w->heard_list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_EQ(GetFocus(), w->details_box);
    const std::string details = window_text(w->details_box);
    EXPECT_NE(details.find("\r\nSent: G4FAR IO91 23\r\nPower: 23 dBm, 200 milliwatts\r\n"), std::string::npos)
        << details;
    EXPECT_EQ(details.find("Set where you are"), std::string::npos);

    // The selection stays at its index; an empty turn keeps the rows and says nothing.
    SendMessageW(w->speak_check, BM_CLICK, 0, 0);
    pump();
    EXPECT_FALSE(app->settings.borrow()->wspr_speak);
    // Emptied first, so an empty label afterwards shows that nothing new was said.
    SetWindowTextW(w->speech_label, L"");
    send(listener::Results<WsprSpot>{{spot("G4FAR", "IO91", 23, 1)}});
    EXPECT_EQ(list_rows(w->heard_list).size(), 3u);
    // The new beacon went in at row 0 and pushed the others down. Index 1 was the first G4FAR row
    // and is now W1NEAR, so the selection follows the index and not the beacon.
    EXPECT_EQ(list_selected_row(w->heard_list), 1u);
    EXPECT_EQ(speech(*w), "");
    send(listener::Results<WsprSpot>{});
    EXPECT_EQ(list_rows(w->heard_list).size(), 3u);
    // The farthest station is kept over all turns of this window, so a turn with no spots doesn't
    // clear it.
    EXPECT_NE(window_text(w->status_field).find(", nothing in the last turn, farthest G4FAR at "), std::string::npos);
    ASSERT_TRUE(wspr_decoder_summary(*app, w->window()).has_value());
    const auto summary = std::get<tray::Beacons>(wspr_tray_status(*w, 14'095'600));
    EXPECT_EQ(summary.listener, "WSPR");
    // Three rows but two stations, because G4FAR was heard twice. std::get throws if the tray
    // status holds another kind, which also fails the test.
    EXPECT_EQ(summary.stations, 2u);
    EXPECT_EQ(summary.band, "20 meters");

    // The stick's news in the status line.
    send(listener::NoRadio{});
    EXPECT_EQ(window_text(w->status_field).rfind("radio not found, nothing in the last turn", 0), 0u);
    EXPECT_EQ(speech(*w), "Radio not found. Plug it in, and it starts by itself.");
    send(listener::Unplugged{"", "Maker Alpha"});
    // The status takes the name from the event's second field.
    EXPECT_EQ(window_text(w->status_field).rfind("Maker Alpha unplugged, ", 0), 0u);
}

TEST_F(WsprWindowTest, KeysAccessLettersAndEscapeFromEveryControl) {
    {
        const auto w = open();
        ASSERT_TRUE(w);
        // The key is sent to the beacon list whichever control has the focus. E comes last, when
        // the status field has the focus, so its check shows a real move back to the list.
        const std::pair<char, HWND> letters[] = {{'B', w->band_list},
                                                 {'D', w->details_box},
                                                 {'Y', w->speak_check},
                                                 {'T', w->status_field},
                                                 {'E', w->heard_list}};
        for (const auto& [letter, control] : letters) {
            SendMessageW(w->heard_list, WM_SYSKEYDOWN, static_cast<WPARAM>(letter), 0);
            EXPECT_EQ(GetFocus(), control) << letter;
        }
        // Alt+Y moved the focus to the check box without ticking it.
        EXPECT_FALSE(gui::is_checked(w->speak_check));
        EXPECT_EQ(SendMessageW(w->band_list, WM_CHAR, 0x0D, 0), 0);
        // An exact match, so the list asks for arrows and characters but not for Tab or all keys,
        // which stay with the dialog's own handling. The details box below needs just the one flag
        // tested.
        EXPECT_EQ(SendMessageW(w->heard_list, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
        EXPECT_EQ(SendMessageW(w->details_box, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL, DLGC_HASSETSEL);
        close_wspr_window(*app);
        pump();
    }
    for (int which = 0; which < 5; ++which) {
        SCOPED_TRACE(which);
        const auto w = open();
        ASSERT_TRUE(w);
        const HWND controls[] = {w->band_list, w->heard_list, w->details_box, w->speak_check, w->status_field};
        SendMessageW(controls[which], WM_KEYDOWN, VK_ESCAPE, 0);
        pump();
        EXPECT_FALSE(app->decoder_window(DecoderWindow::Wspr).filled());
        // Closing empties the open slot and moves the same window object to the closed slot,
        // hidden but still a valid handle.
        EXPECT_EQ(app->closed_decoder_window(DecoderWindow::Wspr).get(), w);
        EXPECT_FALSE(IsWindowVisible(w->window()));
        EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
        // The block above already stopped one listener, so pass 0 waits for the second stop and
        // pass 4 for the sixth.
        EXPECT_TRUE(wait_stopped(which + 2));
    }
}

TEST_F(WsprWindowTest, AWindowThatCantBeBuiltIsToldAndNothingOpensBesideAnotherChildWindow) {
    decoder_stand_ins(DecoderWindow::Wspr).build_fails = true;
    open_wspr_window(app);
    EXPECT_EQ(window_text(app->speech_label), "The WSPR window couldn't be opened.");
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Wspr).filled());
    decoder_stand_ins(DecoderWindow::Wspr).build_fails = false;
    auto other = std::make_shared<WsprWindow>();
    // The slot just has to be filled for the shell to count a child window as open. This record
    // was never built, so it is taken out again before teardown.
    app->name_window.fill(other);
    SetWindowTextW(app->speech_label, L"");
    open_wspr_window(app);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Wspr).filled());
    EXPECT_EQ(window_text(app->speech_label), "");
    (void)app->name_window.take();
    // Neither the failed build nor the refused open got as far as starting a listener.
    EXPECT_EQ(started(), 0u);
}

}  // namespace
}  // namespace bw
