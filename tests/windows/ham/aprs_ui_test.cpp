/*
 * Drives the APRS window with the same Win32 messages a user's keys and clicks produce, while a
 * scripted listener takes the radio's place. The fixture installs the listener, each test opens
 * the window or watches it fail to open, and listener events are sent in by hand. Results are then
 * read from the controls' text, the saved settings, the recorded starts and the daily log folder.
 * A file-level pointer joins the plain listener function to the running fixture, so it has to be
 * set before a window opens and cleared after the window is gone.
 */
#include "src/ham/aprs_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/job_window.h"
#include "src/shell/main/radio_link.h"
#include "tests/windows/shell/scripted_listener.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

// What one listener was started with, recorded in order in `scripted_.starts`. The frequency is in
// hertz, so 144'390'000 is the 144.390 MHz the window speaks of; `place` is empty while the
// settings hold no home.
struct AprsStart {
    std::uint32_t frequency;
    std::optional<HomeLocation> place;
};
using ScriptedAprs = testing::ScriptedListener<AprsEvent, AprsStart>;
// Points at the running fixture's `scripted_` from SetUp to the end of TearDown. The listener body
// is a plain function and has no other way to reach the fixture.
ScriptedAprs* scripted = nullptr;

// With no fixture set, this returns at once and records nothing.
void scripted_listener(std::uint32_t frequency, std::optional<HomeLocation> place, Receiver<StopRequest> stop,
                       AprsEventLink link) {
    if (scripted) scripted->run({frequency, place}, stop, std::move(link));
}

// Builds a report that carries only a status. The text is copied into `information` before it is
// moved into `status`; the other way round, `information` would be made from a moved-from string.
// For "back" the two fields are ">back" and "back".
AprsReport station(std::string source, std::string status) {
    AprsReport r;
    r.source = std::move(source);
    r.destination = "APRS";
    r.information = ">" + status;
    r.status = std::move(status);
    return r;
}

// GetWindowRect answers in screen coordinates. Mapping the rectangle as two points into the
// parent's client area makes it comparable with the layout table, wherever the window stands on
// the screen.
RECT place_of(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class AprsWindowTest : public testing::ShellTest {
protected:
    void SetUp() override {
        // The pointer and the listener body are in place before the shell is set up, so no window
        // can open without them. The log folder is removed so that a log file found later was
        // written by the test itself.
        scripted = &scripted_;
        decoder_stand_ins(DecoderWindow::Aprs).listener_body = AprsListenerBody(scripted_listener);
        ShellTest::SetUp();
        std::filesystem::remove_all(program_folder() / "APRS");
    }
    void TearDown() override {
        // The window is closed while the app still exists, and the pump handles the messages this
        // leaves behind. Only after the shell is down are the listener body and the pointer taken
        // away, since a running listener still uses `scripted_`.
        if (app) close_aprs_window(*app);
        pump();
        ShellTest::TearDown();
        decoder_stand_ins(DecoderWindow::Aprs).listener_body.reset();
        // The build failure test sets this and leaves the clearing to TearDown.
        decoder_stand_ins(DecoderWindow::Aprs).build_fails = false;
        scripted = nullptr;
        std::filesystem::remove_all(program_folder() / "APRS");
    }

    // Returns null when no window was recorded, which is why callers assert on the result.
    // Otherwise it waits for the listener to start and brings the window forward, so that the
    // focus checks look at an active window.
    std::shared_ptr<AprsWindow> open() {
        open_aprs_window(app);
        pump();
        auto window = open_aprs_window_record(*app);
        if (window) {
            wait_started(1);
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    // `n` is a running total for the whole test, not a count since the last call: opening makes 1,
    // and the first restart makes 2.
    bool wait_started(std::size_t n) { return scripted_.wait_started(n); }
    bool wait_stopped(int n) { return scripted_.wait_stopped(n); }
    void send(AprsEvent event) { scripted_.send(std::move(event)); }
    void click(HWND box) {
        SendMessageW(box, BM_CLICK, 0, 0);
        pump();
    }
    // Windows sends CBN_SELCHANGE for a user's choice but not for a selection set by message, so
    // it is sent by hand, with the control's id in the low word and the notification code in the
    // high word.
    void pick(const AprsWindow& w, int row) {
        gui::combo_select(w.frequency_box, row);
        SendMessageW(w.window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w.frequency_box), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(w.frequency_box));
        pump();
    }
    std::string speech(const AprsWindow& w) { return window_text(w.speech_label); }

    ScriptedAprs scripted_;
};

// Goes through one window's whole life: layout, tab order, defaults, access letters, then Escape
// twice and a second opening. The steps build on each other, so their order matters.
TEST_F(AprsWindowTest, TheLayoutItsKeysAndEscapeClosingTheDroppedListFirst) {
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - APRS ham radio");
    RECT client{};
    GetClientRect(w->window(), &client);
    EXPECT_EQ(client.right, 560);
    EXPECT_EQ(client.bottom, 540);
    struct Placed {
        HWND control;
        const char* text;
        LONG x, y, width, height;  // a height of 0: the system's own
    };
    // The full-width controls start at 12 and are 536 wide, so they end at 548 and leave 12 of the
    // 560 pixels. The frequency list ends on the same edge: 226 + 322 = 548.
    const Placed table[] = {
        {w->stations_label, "&Stations heard, newest first:", 12, 12, 300, 24},
        {w->stations, "Stations heard, newest first", 12, 38, 536, 170},
        {w->details_label, "&Details (Enter on a station):", 12, 216, 300, 24},
        {w->details, "", 12, 240, 536, 110},
        {w->speak_box, "Say &new stations", 12, 358, 200, 26},
        {w->log_box, "&Keep a daily log", 216, 358, 200, 26},
        {w->relay_box, "Listen to the space station's relay (437.825 MHz) &instead", 12, 390, 536, 26},
        {w->frequency_label, "Space station relay &frequency:", 12, 426, 210, 24},
        {w->frequency_box, "437.825 MHz (where ARISS says it's on now)", 226, 422, 322, 0},
        {w->status_label, "S&tatus:", 12, 466, 60, 24},
        {w->status_box, "No stations heard yet, starting", 76, 464, 472, 26},
        {w->speech_label, "", 12, 498, 536, 20},
    };
    for (const auto& p : table) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(window_text(p.control), p.text);
        const RECT r = place_of(p.control);
        EXPECT_EQ(r.left, p.x);
        EXPECT_EQ(r.top, p.y);
        EXPECT_EQ(r.right - r.left, p.width);
        // Skips only the height of the frequency list; its position and width are still compared.
        if (p.height) {
            EXPECT_EQ(r.bottom - r.top, p.height);
        }
    }
    const std::vector<HWND> tab_order = {w->stations,  w->details,       w->speak_box, w->log_box,
                                         w->relay_box, w->frequency_box, w->status_box};
    // Seven controls give six forward steps to check. The step from the last control back to the
    // first is not covered.
    for (std::size_t i = 0; i + 1 < tab_order.size(); ++i)
        EXPECT_EQ(GetNextDlgTabItem(w->window(), tab_order[i], FALSE), tab_order[i + 1]) << i;
    EXPECT_EQ(SendMessageW(w->frequency_box, CB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(gui::is_checked(w->speak_box));
    EXPECT_TRUE(gui::is_checked(w->log_box));
    EXPECT_FALSE(gui::is_checked(w->relay_box));
    EXPECT_EQ(GetFocus(), w->stations);
    ASSERT_EQ(scripted_.starts.size(), 1u);
    EXPECT_EQ(scripted_.starts[0].frequency, 144'390'000u);
    EXPECT_EQ(scripted_.starts[0].place, std::nullopt);

    // Opened again: brought forward, nothing more started.
    open_aprs_window(app);
    pump();
    EXPECT_EQ(scripted_.starts.size(), 1u);
    // Comparing the shared pointers shows that the second opening kept the same window object and
    // didn't build an equal one.
    EXPECT_EQ(open_aprs_window_record(*app), w);

    // Enter before any station; the access letters; control characters swallowed.
    SendMessageW(w->stations, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(speech(*w), "No stations in the list yet.");
    // Each letter is sent to the station list, wherever the focus has gone by then. S comes last,
    // so the focus ends on the list again.
    const std::pair<char, HWND> letters[] = {{'D', w->details},   {'N', w->speak_box},     {'K', w->log_box},
                                             {'I', w->relay_box}, {'F', w->frequency_box}, {'T', w->status_box},
                                             {'S', w->stations}};
    for (const auto& [letter, control] : letters) {
        SendMessageW(w->stations, WM_SYSKEYDOWN, static_cast<WPARAM>(letter), 0);
        EXPECT_EQ(GetFocus(), control) << letter;
    }
    // Alt+N has moved the focus to this box, which was checked at the start. It must still be
    // checked, because an access letter here focuses and doesn't toggle.
    EXPECT_TRUE(gui::is_checked(w->speak_box));
    EXPECT_EQ(SendMessageW(w->stations, WM_CHAR, 0x01, 0), 0);
    // An exact comparison: the list asks for arrows and characters but not for Tab, which stays
    // with the dialog's own navigation.
    EXPECT_EQ(SendMessageW(w->stations, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);

    // Escape with the relay list dropped closes the list only, and its character is ignored.
    gui::focus(w->frequency_box);
    SendMessageW(w->frequency_box, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessageW(w->frequency_box, CB_GETDROPPEDSTATE, 0, 0));
    // The dialog manager passes the pending message along when it asks for the dialog code.
    // Answering DLGC_WANTALLKEYS for this Escape keeps the key with the dropped list, where it
    // would otherwise be taken as a cancel of the window.
    MSG escape{};
    escape.hwnd = w->frequency_box;
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    EXPECT_EQ(SendMessageW(w->frequency_box, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape)),
              DLGC_WANTALLKEYS);
    SendMessageW(w->frequency_box, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageW(w->frequency_box, WM_CHAR, 0x1B, 0);
    pump();
    EXPECT_FALSE(SendMessageW(w->frequency_box, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(app->decoder_window(DecoderWindow::Aprs).filled());
    // The second Escape closes the window.
    SendMessageW(w->frequency_box, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Aprs).filled());
    // Closing empties the window's slot but keeps the object: the closed slot holds the same
    // record, and its window is hidden, not yet replaced.
    EXPECT_EQ(app->closed_decoder_window(DecoderWindow::Aprs).get(), w);
    EXPECT_FALSE(IsWindowVisible(w->window()));
    EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
    EXPECT_TRUE(wait_stopped(1));

    // Opened again; Escape from the list closes it.
    SetForegroundWindow(app->main_window.handle());
    pump();
    const auto again = open();
    ASSERT_TRUE(again);
    SendMessageW(again->stations, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Aprs).filled());
}

// Counts the starts through every change: 1 on opening, 2 relay on, 3 relay off, 4 relay on with a
// place, 5 on the other relay frequency. A choice made while the relay is off must add none.
TEST_F(AprsWindowTest, TheRelaySentencesItsFrequencyAndTheListenersItStarts) {
    const auto w = open();
    ASSERT_TRUE(w);
    // Without a place.
    click(w->relay_box);
    ASSERT_TRUE(wait_started(2));
    EXPECT_TRUE(app->settings.borrow()->aprs_space_station);
    EXPECT_EQ(scripted_.starts.back().frequency, 437'825'000u);
    EXPECT_EQ(scripted_.starts.back().place, std::nullopt);
    EXPECT_EQ(speech(*w),
              "Listening to the space station's APRS relay on 437.825 MHz. It's only heard while the station passes "
              "over: the space station window lists when. Set where you are in the planes window (Ctrl+J) so it can "
              "follow the station's Doppler shift.");
    EXPECT_EQ(window_text(w->status_box), "No stations heard yet, starting");
    click(w->relay_box);
    ASSERT_TRUE(wait_started(3));
    EXPECT_EQ(scripted_.starts.back().frequency, 144'390'000u);
    EXPECT_EQ(speech(*w), "Listening on 144.390 MHz");

    // The other frequency with the relay off: saved, the caption rewritten, no restart; the same
    // one again: nothing.
    pick(*w, 1);
    EXPECT_EQ(app->settings.borrow()->aprs_space_station_frequency, 145'825'000u);
    EXPECT_EQ(window_text(w->relay_box), "Listen to the space station's relay (145.825 MHz) &instead");
    pick(*w, 1);
    EXPECT_EQ(scripted_.starts.size(), 3u);

    // With a place: no sentence about it, the place goes to the listener, and a pass computation
    // starts when none has.
    app->settings.borrow_mut()->home = HomeLocation{40.44, -79.99};
    // Emptied first, so that a value found after the click can only come from turning the relay
    // on.
    app->pass_computation_start.set(std::nullopt);
    click(w->relay_box);
    ASSERT_TRUE(wait_started(4));
    EXPECT_EQ(scripted_.starts.back().frequency, 145'825'000u);
    EXPECT_EQ(scripted_.starts.back().place, (HomeLocation{40.44, -79.99}));
    EXPECT_EQ(speech(*w),
              "Listening to the space station's APRS relay on 145.825 MHz. It's only heard while the station passes "
              "over: the space station window lists when.");
    EXPECT_TRUE(app->pass_computation_start.get().has_value());
    // The first frequency with the relay on restarts there.
    pick(*w, 0);
    ASSERT_TRUE(wait_started(5));
    EXPECT_EQ(scripted_.starts.back().frequency, 437'825'000u);
    send(listener::Started{});
    EXPECT_EQ(window_text(w->status_box), "No stations heard yet, listening on 437.825 MHz, the space station's relay");
    // The shift is given in hertz and shown in kilohertz with one decimal: -1'200 becomes -1.2
    // kHz.
    send(listener::Extra{-1'200});
    EXPECT_EQ(window_text(w->status_box),
              "No stations heard yet, listening on 437.825 MHz, the space station's relay, following its Doppler "
              "shift (-1.2 kHz)");
    // Five starts and four stops: each restart ended the listener before it, and the fifth is
    // still running.
    EXPECT_TRUE(wait_stopped(4));
}

// Follows reports from the listener into the list, the speech, the log and the details, then turns
// speech and log off and checks that the counting goes on.
TEST_F(AprsWindowTest, StationsAreListedSpokenLoggedAndShowTheirDetails) {
    const auto w = open();
    ASSERT_TRUE(w);
    send(listener::Started{});
    EXPECT_EQ(window_text(w->status_box), "No stations heard yet, listening on 144.39 MHz");
    // The reports of one batch go on top one after the other, so N0CALL-9, the last, becomes row
    // 0. The speech keeps the order of the batch and names K1ABC first.
    send(listener::Results<AprsReport>{{station("K1ABC", "on the air"), station("N0CALL-9", "mobile")}});
    auto rows = list_rows(w->stations);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find(", N0CALL-9, status: mobile"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find(", K1ABC, status: on the air"), std::string::npos) << rows[1];
    EXPECT_EQ(list_selected_row(w->stations), 0u);
    EXPECT_EQ(speech(*w), "K1ABC, status: on the air. N0CALL-9, status: mobile");
    EXPECT_EQ(window_text(w->status_box), "2 stations, 2 packets, listening on 144.39 MHz");
    const auto [time, date] = time_stamp_text();
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::exists(program_folder() / "APRS" / (date + ".txt"), ec));

    // On K1ABC, which is heard again: it moves to the top and the selection goes with it.
    select_list_row(w->stations, 1);
    send(listener::Results<AprsReport>{{station("K1ABC", "back")}});
    // The selection belongs to the station and not to the row: K1ABC was selected in row 1 and is
    // now selected in row 0. The station count stays at 2 while the packets go from 2 to 3.
    EXPECT_EQ(list_selected_row(w->stations), 0u);
    EXPECT_EQ(window_text(w->status_box), "2 stations, 3 packets, listening on 144.39 MHz");
    SendMessageW(w->stations, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_EQ(GetFocus(), w->details);
    const std::string details = window_text(w->details);
    EXPECT_NE(details.find("Last heard at " + time), std::string::npos) << details;
    EXPECT_NE(details.find(", 2 times\r\nCall sign: K1ABC\r\n"), std::string::npos) << details;
    EXPECT_NE(details.find("\r\n\r\nSent: >back"), std::string::npos) << details;
    // `std::get` throws if the status is of another kind, so this line checks the kind as well.
    const auto summary = std::get<tray::Aprs>(aprs_tray_status(*w));
    EXPECT_EQ(summary.newest_key, "K1ABC");
    EXPECT_TRUE(aprs_decoder_summary(*app, w->window()).has_value());

    // Say-new and the log off, by their boxes.
    click(w->speak_box);
    click(w->log_box);
    EXPECT_FALSE(app->settings.borrow()->aprs_speak);
    EXPECT_FALSE(app->settings.borrow()->aprs_log);
    // The folder and the spoken text are cleared after the boxes are off, so anything that
    // reappears would come from the next report.
    std::filesystem::remove_all(program_folder() / "APRS");
    SetWindowTextW(w->speech_label, L"");
    send(listener::Results<AprsReport>{{station("W1AW", "quiet")}});
    EXPECT_EQ(speech(*w), "");
    EXPECT_FALSE(std::filesystem::exists(program_folder() / "APRS", ec));

    send(listener::NoRadio{});
    EXPECT_EQ(speech(*w), "Radio not found. Plug it in, and it starts by itself.");
    // W1AW was neither spoken nor logged but is still counted, which gives 3 stations and 4
    // packets. Losing the radio changes only the last part of the status.
    EXPECT_EQ(window_text(w->status_box), "3 stations, 4 packets, radio not found");
    send(listener::Unplugged{"", "Maker Alpha"});
    EXPECT_EQ(window_text(w->status_box), "3 stations, 4 packets, Maker Alpha unplugged");
}

// The failure is told in the main window's speech label, as the APRS window has none to speak
// with. The slot stays empty and no listener is started.
TEST_F(AprsWindowTest, AWindowThatCantBeBuiltIsTold) {
    decoder_stand_ins(DecoderWindow::Aprs).build_fails = true;
    open_aprs_window(app);
    EXPECT_EQ(window_text(app->speech_label), "The APRS window couldn't be opened.");
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Aprs).filled());
    EXPECT_TRUE(scripted_.starts.empty());
}

}  // namespace
}  // namespace bw
