/*
 * Exercises the wireless sensors window through window messages, with a scripted listener
 * supplying the readings. Opening the window starts the listener, whose link then carries events
 * from the test to the window; after each event the test pumps messages and checks the controls,
 * the speech label, the settings and the files. Readings build on each other within one opening,
 * because the window counts hearings, remembers what it last spoke and measures time since it was
 * opened. The longer tests therefore depend on the order of their steps. The fixture clears the
 * sensor logs and saved names around each test, so that none starts with another's names.
 */
#include "src/sensors/sensors_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "src/base/text.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/job_window.h"
#include "src/shell/main/radio_link.h"
#include "src/sticks/jobs_ui.h"
#include "tests/windows/shell/dialog_testing.h"
#include "tests/windows/shell/scripted_listener.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::pump;
using testing::window_text;

// The listener the tests run in place of the window's own.
using ScriptedSensors = testing::ScriptedListener<SensorEvent>;
// Holds the current test's listener from SetUp until TearDown sets it back to null; with null in
// it the function below returns at once.
ScriptedSensors* scripted = nullptr;

void scripted_listener(Receiver<StopRequest> stop, SensorEventLink link) {
    if (scripted) scripted->run(stop, std::move(link));
}

// Makes a reading that differs from others only in id, temperature and channel. Humidity stays at
// 45, so changes in what is spoken come from the temperature.
SensorReading tower(std::uint32_t id, double f, std::string channel = "A") {
    SensorReading r;
    r.id = id;
    r.kind = acurite_tower_kind;
    r.channel = std::move(channel);
    r.temperature_f = f;
    r.humidity = 45;
    r.battery_low = false;
    return r;
}

std::string read_all(const std::filesystem::path& file) {
    // Binary mode keeps the carriage returns, which the check on the end of the log relies on. A
    // missing file gives empty text.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search moves on by one character after a match, so overlapping matches count too: "aa"
    // is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class SensorsWindowTest : public testing::ShellTest {
protected:
    void SetUp() override {
        scripted = &scripted_;
        decoder_stand_ins(DecoderWindow::Sensors).listener_body = SensorsListenerBody(scripted_listener);
        // Records the folder instead of opening it on the screen. The lambda holds a pointer to
        // this fixture, so TearDown has to clear it before the fixture is destroyed.
        decoder_stand_ins(DecoderWindow::Sensors).folder_opener = [this](const std::filesystem::path& folder) {
            opened_folders.push_back(folder);
        };
        ShellTest::SetUp();
        forget_files();
    }
    void TearDown() override {
        if (app) close_sensors_window(*app);
        pump();
        ShellTest::TearDown();
        decoder_stand_ins(DecoderWindow::Sensors).listener_body.reset();
        decoder_stand_ins(DecoderWindow::Sensors).build_fails = false;
        decoder_stand_ins(DecoderWindow::Sensors).folder_opener = nullptr;
        scripted = nullptr;
        forget_files();
    }
    static void forget_files() {
        // The error code overloads don't throw when the files aren't there, which is the usual
        // case before a test. Its value is ignored for that reason.
        std::error_code ec;
        std::filesystem::remove_all(program_folder() / "Sensors", ec);
        // A saved name would bring its sensor back as a named one in the next test, changing the
        // row order and what is spoken.
        std::filesystem::remove(program_folder() / "sensor names.txt", ec);
    }

    // Gives null if the window was refused. Otherwise it waits for the new listener, because
    // send() needs the link that the listener stores when it starts.
    std::shared_ptr<SensorsWindow> open() {
        const int before = scripted_.started;
        open_sensors_window(app);
        pump();
        auto window = open_sensors_window_record(*app);
        if (window) {
            wait_started(before + 1);
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    bool wait_started(int n) {
        std::unique_lock lock(scripted_.mutex);
        return scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.started >= n; });
    }
    // Compares with "at least", so it also succeeds at once when the listener stopped before the
    // wait began.
    bool wait_stopped(int n) {
        std::unique_lock lock(scripted_.mutex);
        return scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.stopped >= n; });
    }
    // Sends one event and lets the window take it before returning, so two calls in a row are
    // handled one after the other. A listener must have started first.
    void send(SensorEvent event) {
        SensorEventLink link;
        {
            std::lock_guard lock(scripted_.mutex);
            link = *scripted_.link;
        }
        send_sensor_event(link, std::move(event));
        for (int i = 0; i < 5; ++i) {
            Sleep(5);
            pump();
        }
    }
    // The whole vector travels as one event, so its readings are handled in the same drain.
    // Separate calls make separate drains.
    void hear(std::vector<SensorReading> readings) { send(listener::Results<SensorReading>{std::move(readings)}); }
    // The window clock moved on by so many seconds.
    static void later(SensorsWindow& w, std::chrono::seconds by) { *w.state.opened_at -= by; }
    static std::string speech(const SensorsWindow& w) { return window_text(w.speech_label); }
    static void clear_speech(const SensorsWindow& w) { SetWindowTextW(w.speech_label, L""); }
    // One file a day holds the lines of the sensors together, so the tests search it by sensor
    // name.
    static std::string todays_log() {
        const auto [time, date] = time_stamp_text();
        return read_all(program_folder() / "Sensors" / (date + ".txt"));
    }

    ScriptedSensors scripted_;
    std::vector<std::filesystem::path> opened_folders;
};

TEST_F(SensorsWindowTest, TheLayoutTheSettingsShownAndOpeningAgain) {
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - Wireless sensors");
    RECT client{};
    GetClientRect(w->window(), &client);
    EXPECT_EQ(client.right, 560);
    EXPECT_EQ(client.bottom, 536);
    const LONG style = GetWindowLongW(w->window(), GWL_STYLE);
    // The window has a fixed size: no minimise or maximise box and no sizing border.
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_EQ(GetWindow(w->window(), GW_OWNER), app->main_window.handle());
    struct Placed {
        HWND control;
        const char* text;
        LONG x, y, width, height;  // a height of 0 is not checked
    };
    const Placed table[] = {
        {w->sensors_label, "&Sensors heard, yours first:", 12, 12, 300, 24},
        {w->sensors_list, "Sensors heard, yours first", 12, 38, 536, 170},
        {w->details_label, "&Details (Enter on a sensor):", 12, 216, 300, 24},
        {w->details_box, "", 12, 240, 536, 110},
        {w->name_label, "&Name for the chosen sensor (Enter saves it):", 12, 360, 330, 24},
        {w->name_field, "", 346, 358, 202, 26},
        {w->speak_check, "Sa&y new sensors, and your named sensors' temperature when it changes", 12, 392, 536, 26},
        {w->interval_label, "&Write each sensor to the file every:", 12, 430, 250, 24},
        {w->interval_combo, nullptr, 266, 426, 160, 0},
        {w->status_label, "S&tatus:", 12, 466, 60, 24},
        {w->status_field, "No sensors heard yet, starting", 76, 464, 472, 26},
        {w->speech_label, "", 12, 498, 536, 20},
    };
    for (const auto& p : table) {
        SCOPED_TRACE(p.text ? p.text : "the interval choices");
        if (p.text) {
            EXPECT_EQ(window_text(p.control), p.text);
        }
        // Left, top, width and height.
        const RECT r = testing::dialogs::place_of(p.control);
        EXPECT_EQ(r.left, p.x);
        EXPECT_EQ(r.top, p.y);
        EXPECT_EQ(r.right, p.width);
        // The drop-down's row in the table has no text and a height of 0, so its place and width
        // are checked but not these two.
        if (p.height) {
            EXPECT_EQ(r.bottom, p.height);
        }
    }
    const std::vector<HWND> tab_order = {w->sensors_list, w->details_box,    w->name_field,
                                         w->speak_check,  w->interval_combo, w->status_field};
    for (std::size_t i = 0; i + 1 < tab_order.size(); ++i)
        EXPECT_EQ(GetNextDlgTabItem(w->window(), tab_order[i], FALSE), tab_order[i + 1]) << i;
    ASSERT_EQ(SendMessageW(w->interval_combo, CB_GETCOUNT, 0, 0), 4);
    const char* choices[] = {"1 minute", "3 minutes", "5 minutes", "10 minutes"};
    for (int i = 0; i < 4; ++i) {
        wchar_t text[32]{};
        SendMessageW(w->interval_combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(gui::narrow(text), choices[i]);
    }
    // Index 1 is "3 minutes", the interval in force when no other has been stored. The logging
    // test below counts on it.
    EXPECT_EQ(gui::combo_selection(w->interval_combo), 1);
    EXPECT_TRUE(gui::is_checked(w->speak_check));
    EXPECT_EQ(GetFocus(), w->sensors_list);
    EXPECT_TRUE(stick_window_open(*app));

    // Opened again: brought forward, nothing more started.
    open_sensors_window(app);
    pump();
    EXPECT_EQ(scripted_.started, 1);
    EXPECT_EQ(open_sensors_window_record(*app), w);

    // Each stored interval shows its choice, and the box shows "sensors speak".
    const std::pair<std::uint32_t, int> shown[] = {{1, 0}, {5, 2}, {10, 3}, {7, 1}};
    for (const auto& [stored, index] : shown) {
        SCOPED_TRACE(stored);
        close_sensors_window(*app);
        app->settings.borrow_mut()->sensor_log_every = stored;
        app->settings.borrow_mut()->sensors_speak = false;
        const auto again = open();
        ASSERT_TRUE(again);
        // The variable w still keeps the first record alive, so a different pointer really means a
        // new record.
        EXPECT_NE(again, w);
        EXPECT_EQ(gui::combo_selection(again->interval_combo), index);
        EXPECT_FALSE(gui::is_checked(again->speak_check));
        EXPECT_EQ(app->settings.borrow()->sensor_log_every, stored);
    }
}

TEST_F(SensorsWindowTest, NothingOpensBesideAnotherChildWindowAndAFailedBuildIsTold) {
    auto other = std::make_shared<SensorsWindow>();
    app->name_window.fill(other);
    open_sensors_window(app);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Sensors).filled());
    // Being refused because another child window is open is silent, unlike the failed build
    // further down.
    EXPECT_EQ(window_text(app->speech_label), "");
    (void)app->name_window.take();

    decoder_stand_ins(DecoderWindow::Sensors).build_fails = true;
    start_radio(*app);
    pump();
    ASSERT_TRUE(radio_running(*app));
    open_sensors_window(app);
    EXPECT_EQ(window_text(app->speech_label), "The wireless sensors window couldn't be opened.");
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Sensors).filled());
    EXPECT_TRUE(radio_running(*app));
    // The listener must not start before the window has been built, or it would run with no window
    // to report to.
    EXPECT_EQ(scripted_.started, 0);
    stop_radio(*app);
    pump();
}

TEST_F(SensorsWindowTest, KeysEscapeOnTheOpenChoicesAccessLettersAndTheSettings) {
    const auto w = open();
    ASSERT_TRUE(w);
    // Access letters move the focus; Alt+Y leaves the box as it is.
    const std::pair<char, HWND> letters[] = {{'D', w->details_box},    {'N', w->name_field},  {'T', w->status_field},
                                             {'W', w->interval_combo}, {'Y', w->speak_check}, {'S', w->sensors_list}};
    // Each key goes to the control that has the focus, so the letters form a chain: D from the
    // list, N from the details, T from the name field, and so on. In this way each of the six
    // controls is shown to handle an access letter.
    for (const auto& [letter, control] : letters) {
        testing::dialogs::alt_key(GetFocus(), static_cast<WPARAM>(letter));
        EXPECT_EQ(GetFocus(), control) << letter;
    }
    EXPECT_TRUE(gui::is_checked(w->speak_check));
    // Control characters: swallowed on the list, Backspace still edits the name.
    EXPECT_EQ(SendMessageW(w->sensors_list, WM_CHAR, 0x01, 0), 0);
    gui::set_text(w->name_field, "ab");
    // Puts the caret behind the "b", since Backspace removes the character before it.
    SendMessageW(w->name_field, EM_SETSEL, 2, 2);
    SendMessageW(w->name_field, WM_CHAR, 0x08, 0);
    EXPECT_EQ(window_text(w->name_field), "a");
    // The edit control's own answer must still come through the window's handling of this message.
    EXPECT_EQ(SendMessageW(w->details_box, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL, DLGC_HASSETSEL);

    // A click on the box and a new interval are saved; the same interval again changes nothing.
    SendMessageW(w->speak_check, BM_CLICK, 0, 0);
    pump();
    EXPECT_FALSE(app->settings.borrow()->sensors_speak);
    // The change must reach the settings file at once, not just the settings in memory.
    EXPECT_NE(read_all(program_folder() / "settings.txt").find("sensors speak=off"), std::string::npos);
    gui::combo_select(w->interval_combo, 3);
    // Choosing an entry from code sends no CBN_SELCHANGE, so the notification a user's choice
    // would cause is sent by hand. Entry 3 is 10 minutes.
    SendMessageW(w->window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w->interval_combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(w->interval_combo));
    EXPECT_EQ(app->settings.borrow()->sensor_log_every, 10u);
    EXPECT_NE(read_all(program_folder() / "settings.txt").find("sensor log every=10"), std::string::npos);

    // Ctrl+L and Shift+L do nothing; Ctrl+Shift+L makes the Sensors folder.
    testing::dialogs::press(w->sensors_list, 'L', true, false);
    testing::dialogs::press(w->sensors_list, 'L', false, true);
    // The folder was removed in SetUp, so its absence shows that neither half of the shortcut
    // created it.
    EXPECT_FALSE(std::filesystem::exists(program_folder() / "Sensors"));
    EXPECT_TRUE(opened_folders.empty());
    testing::dialogs::press(w->status_field, 'L', true, true);
    EXPECT_TRUE(std::filesystem::is_directory(program_folder() / "Sensors"));
    EXPECT_EQ(opened_folders, std::vector<std::filesystem::path>{program_folder() / "Sensors"});

    // Escape on the open drop-down list closes only the list, and the Escape character after it
    // is not a close; the next Escape closes the window.
    gui::focus(w->interval_combo);
    SendMessageW(w->interval_combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessageW(w->interval_combo, CB_GETDROPPEDSTATE, 0, 0));
    // This is how the dialog manager asks about a key: it passes the pending message along. While
    // the list is open the combo box must claim all keys, or the dialog manager would take Escape
    // as a cancel and the whole window would close.
    MSG asked{w->interval_combo, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_EQ(
        SendMessageW(w->interval_combo, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&asked)) & DLGC_WANTALLKEYS,
        DLGC_WANTALLKEYS);
    SendMessageW(w->interval_combo, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_FALSE(SendMessageW(w->interval_combo, CB_GETDROPPEDSTATE, 0, 0));
    // One press of Escape gives a key message and then a character. The character alone closes the
    // window in the next test, so here the one belonging to the press that shut the list must be
    // ignored.
    SendMessageW(w->interval_combo, WM_CHAR, 0x1B, 0);
    pump();
    EXPECT_TRUE(app->decoder_window(DecoderWindow::Sensors).filled());
    // With the list shut the combo box no longer claims the key, so the same question gets the
    // ordinary answer.
    EXPECT_EQ(
        SendMessageW(w->interval_combo, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&asked)) & DLGC_WANTALLKEYS,
        0);
    SetWindowTextW(app->speech_label, L"");
    SendMessageW(w->interval_combo, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Sensors).filled());
    EXPECT_EQ(app->closed_decoder_window(DecoderWindow::Sensors).get(), w);
    EXPECT_FALSE(IsWindowVisible(w->window()));
    EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
    EXPECT_TRUE(wait_stopped(1));
}

TEST_F(SensorsWindowTest, EscapeAndTheCloseBoxCloseFromEveryControl) {
    // Rounds 0 to 5 send the Escape character to one control each, and round 6 closes the window
    // itself. The handles are fetched anew in each round because each opening builds a new window.
    for (int which = 0; which < 7; ++which) {
        SCOPED_TRACE(which);
        const auto w = open();
        ASSERT_TRUE(w);
        SetWindowTextW(app->speech_label, L"");
        const HWND controls[] = {w->sensors_list, w->details_box,    w->name_field,
                                 w->speak_check,  w->interval_combo, w->status_field};
        if (which < 6)
            SendMessageW(controls[which], WM_CHAR, 0x1B, 0);
        else
            SendMessageW(w->window(), WM_CLOSE, 0, 0);
        pump();
        EXPECT_FALSE(app->decoder_window(DecoderWindow::Sensors).filled());
        EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
        // Each round starts and stops one listener, so the number of stops is one more than the
        // round.
        EXPECT_TRUE(wait_stopped(which + 1));
    }
}

TEST_F(SensorsWindowTest, SensorsAreListedLoggedSpokenNamedAndSummarised) {
    const auto w = open();
    ASSERT_TRUE(w);
    // With no rows there is nothing to show or name, so both Enter keys answer with a hint
    // instead.
    SendMessageW(w->sensors_list, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(speech(*w), "No sensors heard yet. Most send every half minute or so.");
    SendMessageW(w->name_field, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(speech(*w), "Choose a sensor in the list first.");
    send(listener::Started{});
    EXPECT_EQ(window_text(w->status_field), "No sensors heard yet, listening on 433.92 MHz");

    // Heard once: nothing; its second hearing lists, logs and says it; another new one in the
    // same drain is said in the same sentence.
    hear({tower(4660, 72.5)});
    EXPECT_TRUE(list_rows(w->sensors_list).empty());
    // Still the sentence from before the reading, which shows that nothing new was said.
    EXPECT_EQ(speech(*w), "Choose a sensor in the list first.");
    EXPECT_FALSE(std::filesystem::exists(program_folder() / "Sensors"));
    // The first hearing of 77 is sent apart, so that the next call is the second hearing for both
    // sensors and they become new together.
    hear({tower(77, 60.0, "B")});
    hear({tower(4660, 72.5), tower(77, 60.0, "B")});
    ASSERT_EQ(list_rows(w->sensors_list).size(), 2u);
    EXPECT_EQ(list_selected_row(w->sensors_list), 0u);
    EXPECT_EQ(window_text(w->status_field), "2 sensors, listening on 433.92 MHz");
    EXPECT_EQ(speech(*w),
              "New sensor: AcuRite tower sensor 4660, channel A. New sensor: AcuRite tower sensor 77, "
              "channel B");
    std::string log = todays_log();
    // Temperatures are rounded to whole degrees for the log, with halves going up: 72.5 is written
    // as 73.
    EXPECT_EQ(count_of(log, ": New sensor: AcuRite tower sensor 4660, channel A: 73 degrees"), 1u) << log;
    // Each entry ends with a blank line, so the file closes with two line ends of two characters
    // each.
    EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");

    // Within 3 minutes nothing more is written; after them, one line more.
    hear({tower(4660, 72.5)});
    // One second past the 3 minute interval. The reading before it wrote nothing; the one after it
    // adds a line, and with the "New sensor" line, which holds the same words, the count is 2.
    later(*w, 181s);
    hear({tower(4660, 72.5)});
    log = todays_log();
    EXPECT_EQ(count_of(log, "AcuRite tower sensor 4660, channel A: 73 degrees"), 2u) << log;

    // The details of the second row; the tick's refresh keeps the caret on the third line.
    select_list_row(w->sensors_list, 1);
    SendMessageW(w->sensors_list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    EXPECT_EQ(GetFocus(), w->details_box);
    const std::string details = window_text(w->details_box);
    EXPECT_NE(details.find("AcuRite tower sensor 77, channel B"), std::string::npos) << details;
    // Lines are counted from 0, so 2 is the third line. The caret goes four characters into it.
    const LRESULT third = SendMessageW(w->details_box, EM_LINEINDEX, 2, 0);
    ASSERT_GE(third, 0);
    SendMessageW(w->details_box, EM_SETSEL, third + 4, third + 4);
    // Ten more minutes change the text of the details. Without that, the refresh could leave the
    // box alone and the caret check would prove nothing.
    later(*w, 600s);
    refresh_sensors_list(*w);
    EXPECT_NE(window_text(w->details_box), details);
    DWORD caret = 0;
    SendMessageW(w->details_box, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
    // The expected place is worked out from the new text, because a line above may have changed
    // length. The caret keeps its line and column, not its character number.
    EXPECT_EQ(caret, static_cast<DWORD>(SendMessageW(w->details_box, EM_LINEINDEX, 2, 0) + 4));

    // Naming the selected sensor: saved, said, moved to the top and still selected; its
    // temperature is then spoken, and not again while it rounds the same.
    gui::set_text(w->name_field, "  Garden  ");
    SendMessageW(w->name_field, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(speech(*w), "Named Garden");
    EXPECT_EQ(window_text(w->name_field), "");
    EXPECT_NE(read_all(program_folder() / "sensor names.txt").find("Garden"), std::string::npos);
    EXPECT_EQ(list_selected_row(w->sensors_list), 0u);
    EXPECT_EQ(list_rows(w->sensors_list)[0].rfind("Garden: ", 0), 0u);
    // 60.4 is spoken as 60, the first reading since the naming. 59.6 also rounds to 60 and stays
    // silent, while 60.5 rounds to 61 and is spoken.
    hear({tower(77, 60.4, "B")});
    EXPECT_EQ(speech(*w), "Garden: 60 degrees, 45 percent humidity");
    clear_speech(*w);
    hear({tower(77, 59.6, "B")});
    EXPECT_EQ(speech(*w), "");
    hear({tower(77, 60.5, "B")});
    EXPECT_EQ(speech(*w), "Garden: 61 degrees, 45 percent humidity");

    // The tray's summary names the named sensor.
    const auto summary = sensors_decoder_summary(*app, w->window());
    ASSERT_TRUE(summary);
    // Both sensors are counted, but only the named one is listed, with its temperature unrounded.
    const auto& sensors = std::get<tray::Sensors>(*summary);
    EXPECT_EQ(sensors.heard, 2u);
    ASSERT_EQ(sensors.listed.size(), 1u);
    EXPECT_EQ(sensors.listed[0].name, "Garden");
    EXPECT_EQ(sensors.listed[0].temperature, 60.5);
    EXPECT_EQ(sensors.listed[0].humidity, 45);
    // The summary belongs to the sensors window, so another window's handle gives none.
    EXPECT_FALSE(sensors_decoder_summary(*app, app->main_window.handle()));

    // Blanks take the name away. With "sensors speak" off only job sentences are said.
    gui::set_text(w->name_field, "   ");
    SendMessageW(w->name_field, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(speech(*w), "Name taken away");
    app->settings.borrow_mut()->sensors_speak = false;
    clear_speech(*w);
    // Two readings of one sensor in a single batch count as two hearings, enough to list and log
    // it at once. Only the speaking is switched off.
    hear({tower(9, 50.0), tower(9, 50.0)});
    EXPECT_EQ(speech(*w), "");
    EXPECT_EQ(list_rows(w->sensors_list).size(), 3u);
    EXPECT_EQ(count_of(todays_log(), "New sensor: AcuRite tower sensor 9, channel A"), 1u);
    send(listener::NoRadio{});
    EXPECT_EQ(window_text(w->status_field), "3 sensors, radio not found");
    // What concerns the radio is said even though sensor speaking is off.
    EXPECT_EQ(speech(*w), "Radio not found. Plug it in, and it starts by itself.");
    send(listener::Unplugged{"", "Maker Alpha"});
    EXPECT_EQ(window_text(w->status_field), "3 sensors, Maker Alpha unplugged");

    // Closed and opened again: the heard sensors are forgotten.
    close_sensors_window(*app);
    const auto again = open();
    ASSERT_TRUE(again);
    EXPECT_TRUE(list_rows(again->sensors_list).empty());
    EXPECT_EQ(window_text(again->status_field), "No sensors heard yet, starting");
}

}  // namespace
}  // namespace bw
