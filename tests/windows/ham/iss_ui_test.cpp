#include "src/ham/iss_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "src/base/system.h"
#include "src/ham/iss_details.h"
#include "src/ham/iss_pictures.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/job_window.h"
#include "src/shell/main/radio_link.h"
#include "src/sticks/jobs_ui.h"
#include "src/sticks/sticks/listener.h"
#include "src/sticks/sticks/registry.h"
#include "testkit/orbit_elements.h"
#include "testkit/sstv_signals.h"
#include "testkit/stick_sim.h"
#include "testkit/temp_folder.h"
#include "tests/windows/shell/scripted_listener.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::pump;
using testing::window_text;

// The listener the tests run in place of the window's own.
using ScriptedPictures = testing::ScriptedListener<PictureEvent, std::uint32_t>;
// Set for the length of one test. A plain function serves as the listener body and can't capture
// the fixture, so it finds the object through this pointer.
ScriptedPictures* scripted = nullptr;

// Runs until the stop request comes. With no test object it returns at once and the link is
// dropped.
void scripted_listener(PictureListening listening, Receiver<StopRequest> stop, PictureEventLink link) {
    if (scripted) scripted->run(listening.picture_hz, stop, std::move(link));
}

// A pass of the tests' own rising at `rise`.
IssPass pass_at(double rise, double minutes, double highest, double rise_azimuth, double set_azimuth) {
    // The highest point is put midway: 30 seconds for each minute of length against 60 for the
    // setting. A 6 minute pass sets 360 seconds after its rise and is highest at 180.
    return IssPass{rise, rise + minutes * 60.0, rise + minutes * 30.0, highest, rise_azimuth, set_azimuth};
}

// The test card is drawn at the mode's own size, which the log line then reports, such as 640x496
// for PD 120.
SstvPicture card(SstvMode mode) {
    const SstvModeInfo& info = sstv_mode_info(mode);
    return SstvPicture{testkit::sstv_test_card(info.width, info.height), info.width, info.height, mode};
}

// Only takes up a window slot, so the program believes another window is open. It has no handle,
// so nothing may be sent to it.
struct OtherWindow final : ChildWindow {
    HWND window() const override { return nullptr; }
};

class IssWindowTest : public testing::ShellTest {
protected:
    // The place has to be in the settings before the main window starts, or opening the window
    // would give the missing place sentence instead of passes.
    IssWindowTest() { settings.home = HomeLocation{40.44, -79.99}; }
    // The elements are 25,920 seconds old and the file is newly written, so the computation can
    // work from it. This fixture prepares no curl answer.
    void before_start() override {
        std::filesystem::remove(orbit_file_path());
        std::ofstream(orbit_file_path(), std::ios::binary)
            << testkit::station_elements_text(unix_now_seconds() - 0.3 * 86'400.0);
    }
    // The order matters: the listener body and the pictures folder are in place before the base
    // class starts the program. The folder is removed and not made again, so saving a picture has
    // to cope with its absence.
    void SetUp() override {
        scripted = &scripted_;
        decoder_stand_ins(DecoderWindow::SpaceStation).listener_body = PictureListenerBody(scripted_listener);
        std::filesystem::remove_all(pictures_);
        decoder_stand_ins(DecoderWindow::SpaceStation).files_folder = pictures_;
        ShellTest::SetUp();
    }
    void TearDown() override {
        if (app) close_iss_window(*app);
        pump();
        ShellTest::TearDown();
        decoder_stand_ins(DecoderWindow::SpaceStation).listener_body.reset();
        decoder_stand_ins(DecoderWindow::SpaceStation).build_fails = false;
        decoder_stand_ins(DecoderWindow::SpaceStation).files_folder.clear();
        scripted = nullptr;
        std::filesystem::remove_all(pictures_);
        std::filesystem::remove(orbit_file_path());
    }

    // Null when no window opened, so callers assert before using it. Bringing it to the front lets
    // GetFocus report its controls.
    std::shared_ptr<IssWindow> open() {
        open_iss_window(app);
        auto window = open_iss_window_record(*app);
        if (window) {
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    // Until the pass computation that opening started has brought its passes.
    bool wait_for_passes() {
        // Up to about 5 seconds. The passes arrive through a message to this thread, so without
        // the pump they would not show up however long it slept.
        for (int i = 0; i < 500; ++i) {
            if (!app->passes.get().empty()) return true;
            Sleep(10);
            pump();
        }
        return false;
    }
    // Counts all starts since the fixture was made, not since the last call, so a second start is
    // waited for with 2. The lock is needed because the listener writes the list from its own
    // thread. No messages are pumped meanwhile.
    bool wait_started(std::size_t n) {
        std::unique_lock lock(scripted_.mutex);
        return scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.starts.size() >= n; });
    }
    bool wait_stopped(int n) {
        std::unique_lock lock(scripted_.mutex);
        return scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.stopped >= n; });
    }
    // A copy, taken under the lock. A listener must have started before, as an empty link would be
    // dereferenced. A later start replaces the stored one, so a test that needs the old link takes
    // it beforehand.
    PictureEventLink link() {
        std::lock_guard lock(scripted_.mutex);
        return *scripted_.link;
    }
    // The event is queued and shown once messages are handled. Five rounds of 5 ms give the notice
    // time to arrive before the caller reads the labels.
    void send(const PictureEventLink& to, PictureEvent event) {
        send_job_event(to, std::move(event));
        for (int i = 0; i < 5; ++i) {
            Sleep(5);
            pump();
        }
    }
    void send(PictureEvent event) { send(link(), std::move(event)); }
    // Sent straight to the control, so the keyboard's state doesn't change: a shortcut with Ctrl
    // or Shift needs that state set separately.
    void key(HWND control, WPARAM k) {
        SendMessageW(control, WM_KEYDOWN, k, 0);
        pump();
    }
    std::string speech(const IssWindow& w) { return window_text(w.speech_label); }
    std::string status(const IssWindow& w) { return window_text(w.status_box); }
    // Changes the setting alone; no computation is started and the list isn't refreshed.
    void set_place(std::optional<HomeLocation> place) { app->settings.borrow_mut()->home = place; }

    ScriptedPictures scripted_;
    std::filesystem::path pictures_ = testkit::test_folder_path("iss-window-pictures");
};

// Screen coordinates turned into the parent's client coordinates. The rectangle is passed as its
// two corner points, hence the 2.
RECT place_of(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(IssWindowTest, TheLayoutThePassesAndTheirDetails) {
    // Opening while a dialog window is open does nothing.
    app->name_window.fill(std::make_shared<OtherWindow>());
    // The slot filled above is another window's, so the refusal has to come from the opening code
    // and not from its own slot being taken.
    open_iss_window(app);
    EXPECT_FALSE(app->decoder_window(DecoderWindow::SpaceStation).filled());
    (void)app->name_window.take();

    // The fixture's open() isn't used, because it pumps messages and the passes could arrive
    // before the waiting row is checked.
    open_iss_window(app);
    const auto w = open_iss_window_record(*app);
    ASSERT_TRUE(w);
    // Before the computation that opening started has brought anything.
    EXPECT_EQ(list_rows(w->passes), std::vector<std::string>{"Working out the passes..."});
    SetForegroundWindow(w->window());
    pump();
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - Space station");
    RECT client{};
    GetClientRect(w->window(), &client);
    EXPECT_EQ(client.right, 600);
    EXPECT_EQ(client.bottom, 600);
    struct Placed {
        HWND control;
        const char* text;
        LONG x, y, width, height;
    };
    // In client pixels. The rows keep 12 at both sides of the 600: 12 + 576 and 76 + 512 both end
    // at 588.
    const Placed table[] = {
        {w->passes_label, "&Passes over you in the next two days, at least 10 degrees high (Enter for details):", 12,
         12, 576, 24},
        {w->passes, "Passes over you in the next two days", 12, 38, 576, 140},
        {w->details_label, "&Details (Enter on a pass):", 12, 186, 300, 24},
        {w->details, "", 12, 210, 576, 110},
        {w->warn_box, "&Warn me 10 minutes before each pass at least 10 degrees high", 12, 328, 576, 26},
        {w->frequency_label, "Pictures fre&quency (Enter picks it):", 12, 362, 300, 24},
        {w->frequencies, "Pictures frequency", 12, 388, 576, 50},
        {w->listen_box, "&Listen for its pictures (uses the radio stick; saved in the Space station pictures folder)",
         12, 446, 576, 26},
        {w->status_label, "S&tatus:", 12, 488, 60, 24},
        {w->status_box, "not listening for pictures", 76, 486, 512, 26},
        {w->speech_label, "", 12, 524, 576, 20},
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
    // Opening alone must not claim a radio stick: both boxes are off, no listener has started and
    // the window doesn't count as one that uses a stick.
    EXPECT_FALSE(gui::is_checked(w->warn_box));
    EXPECT_FALSE(gui::is_checked(w->listen_box));
    EXPECT_EQ(list_rows(w->frequencies),
              (std::vector<std::string>{"437.55 MHz, its picture setup now (Robot 36, a picture every 2 minutes or so)",
                                        "145.8 MHz, for its special picture events (PD 120)"}));
    EXPECT_EQ(list_selected_row(w->frequencies), 0u);
    EXPECT_EQ(GetFocus(), w->passes);
    EXPECT_FALSE(w->listens_for_pictures());
    EXPECT_FALSE(stick_window_open(*app));
    EXPECT_TRUE(scripted_.starts.empty());

    // The computation's passes, as the list rows them.
    ASSERT_TRUE(wait_for_passes());
    const double offset = utc_offset_seconds();
    double now = unix_now_seconds();
    EXPECT_EQ(list_rows(w->passes), collect_pass_texts(passes_to_list(app->passes.get(), now), offset, now));
    // Opening again only brings it forward: no new computation.
    const auto started = app->pass_computation_start.get();
    open_iss_window(app);
    pump();
    EXPECT_EQ(app->pass_computation_start.get(), started);
    EXPECT_EQ(open_iss_window_record(*app), w);

    // Passes of the test's own: one ending in two seconds, one too low, one tomorrow at 6:12 AM
    // local time rising in the northwest.
    now = unix_now_seconds();
    // The last local midnight as UTC seconds. With now 1,000,000 and an offset of -18,000 the
    // local time is 982,000, its day starts at 950,400, and taking the offset away again gives
    // 968,400.
    const double today = std::floor((now + offset) / 86'400.0) * 86'400.0 - offset;
    // It rose 298 seconds ago and lasts 300. A pass still under way belongs in the list.
    const IssPass ending = pass_at(now - 298.0, 5.0, 25.0, 200.0, 40.0);
    // Half a degree under the limit of 10, so the four passes make three rows.
    const IssPass low = pass_at(now + 3'600.0, 5.0, 9.5, 0.0, 90.0);
    // 22,320 seconds after tomorrow's midnight. Azimuths run clockwise from north, so 318 lies
    // near northwest (315) and 135 is southeast.
    const IssPass tomorrow = pass_at(today + 86'400.0 + 6 * 3'600 + 12 * 60, 6.0, 47.0, 318.0, 135.0);
    const IssPass later = pass_at(today + 2 * 86'400.0 + 3'600.0, 4.0, 12.0, 90.0, 270.0);
    app->passes.set({ending, low, tomorrow, later});
    refresh_iss_passes(*app);
    const auto rows = list_rows(w->passes);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], pass_text(tomorrow, offset, now));
    // Finding the text at position 0 means the row begins with it; what follows is covered by the
    // comparison with pass_text above.
    EXPECT_EQ(
        rows[1].rfind("Tomorrow at 6:12 AM, 6 minutes, highest 47 degrees, from the northwest to the southeast", 0),
        0u);
    EXPECT_EQ(list_selected_row(w->passes), 0u);

    // Enter on tomorrow's pass: its details with the orbit's lines.
    select_list_row(w->passes, 1);
    key(w->passes, VK_RETURN);
    EXPECT_EQ(GetFocus(), w->details);
    auto lines = split_lines(window_text(w->details));
    // Four lines of times and three that need the orbit, as the count without an orbit file shows
    // further down.
    ASSERT_EQ(lines.size(), 7u) << window_text(w->details);
    EXPECT_EQ(lines[0], "Comes up tomorrow at 6:12 AM, in the northwest (318 degrees).");
    const auto orbit = iss_read_orbit_file();
    ASSERT_TRUE(orbit);
    // The distance is worked out separately from the same orbit, place and time. The range is in
    // kilometers: 2,000 give 1,243 miles.
    const auto look = look_angles(*orbit, 40.44, -79.99, tomorrow.highest_time);
    ASSERT_TRUE(look);
    const long long miles = std::llround(look->range * 0.621371);
    EXPECT_EQ(lines[4], "At its highest it's " + grouped_number_text(miles) + " miles from you.");
    // The orbit is built around the current time, so the distance differs from run to run and the
    // thousands comma can be demanded only when there is one.
    if (miles > 999) {
        EXPECT_NE(lines[4].find(','), std::string::npos);
    }
    // The shift is of 437.55 MHz whichever frequency is picked.
    select_list_row(w->frequencies, 1);
    key(w->frequencies, VK_RETURN);
    key(w->passes, VK_RETURN);
    lines = split_lines(window_text(w->details));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5].rfind("Its 437.55 MHz signal is shifted about ", 0), 0u) << lines[5];

    // The first row's pass ends while the window stays open: Enter still tells that pass.
    Sleep(2'500);
    select_list_row(w->passes, 0);
    key(w->passes, VK_RETURN);
    lines = split_lines(window_text(w->details));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], pass_details_lines(ending, std::nullopt, {40.44, -79.99}, offset, now)[0]);

    // Without an orbit file only the four lines of times.
    std::filesystem::remove(orbit_file_path());
    key(w->passes, VK_RETURN);
    EXPECT_EQ(split_lines(window_text(w->details)).size(), 4u);

    // Without a place, or on a status row: no pass.
    SetWindowTextW(w->speech_label, L"");
    set_place(std::nullopt);
    key(w->passes, VK_RETURN);
    EXPECT_EQ(speech(*w), "No pass picked.");
    set_place(HomeLocation{40.44, -79.99});
    // The one pass is too low to list, which leaves room for a status row: the sentence if there
    // is one, otherwise the waiting text.
    app->passes.set({low});
    app->pass_status.set(std::string("The space station's orbit couldn't be fetched."));
    refresh_iss_passes(*app);
    EXPECT_EQ(list_rows(w->passes), std::vector<std::string>{"The space station's orbit couldn't be fetched."});
    SetWindowTextW(w->speech_label, L"");
    key(w->passes, VK_RETURN);
    EXPECT_EQ(speech(*w), "No pass picked.");
    app->pass_status.set(std::nullopt);
    refresh_iss_passes(*app);
    EXPECT_EQ(list_rows(w->passes), std::vector<std::string>{"Working out the passes..."});
    // With no place set the place sentence is the row.
    set_place(std::nullopt);
    // No refresh and no pump before the check: the call itself puts the sentence in the open
    // window's list.
    spawn_iss_pass_thread(*app);
    EXPECT_EQ(list_rows(w->passes), std::vector<std::string>{pass_place_missing_text});

    // The warn box writes its setting.
    SendMessageW(w->warn_box, BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(app->settings.borrow()->space_station_warnings);
    EXPECT_NE(read_file_bytes(program_folder() / "settings.txt").value_or("").find("space station warnings=on"),
              std::string::npos);
    SendMessageW(w->warn_box, BM_CLICK, 0, 0);
    pump();
    EXPECT_FALSE(app->settings.borrow()->space_station_warnings);

    // Access letters.
    const std::pair<char, HWND> letters[] = {{'D', w->details},    {'Q', w->frequencies}, {'W', w->warn_box},
                                             {'L', w->listen_box}, {'T', w->status_box},  {'P', w->passes}};
    for (const auto& [letter, control] : letters) {
        // Alt with a letter arrives as this message at the focused control. It is sent to the
        // passes list each time, so the handling must work from there for all six letters.
        SendMessageW(w->passes, WM_SYSKEYDOWN, static_cast<WPARAM>(letter), 0);
        EXPECT_EQ(GetFocus(), control) << letter;
    }
    // Enter on a check box leaves it as it was, and its character is swallowed.
    EXPECT_EQ(SendMessageW(w->listen_box, WM_CHAR, 0x0D, 0), 0);
    EXPECT_FALSE(gui::is_checked(w->listen_box));
}

TEST_F(IssWindowTest, ListeningItsNewsSavingAndStopping) {
    const auto w = open();
    ASSERT_TRUE(w);
    // Picked while not listening: only stored.
    select_list_row(w->frequencies, 1);
    key(w->frequencies, VK_RETURN);
    EXPECT_EQ(speech(*w), "Pictures on 145.8 MHz");
    EXPECT_EQ(app->settings.borrow()->space_station_pictures_frequency, 145'800'000u);
    EXPECT_EQ(status(*w), "not listening for pictures");
    EXPECT_TRUE(scripted_.starts.empty());

    SendMessageW(w->listen_box, BM_CLICK, 0, 0);
    pump();
    // The listener starts on its own thread, so its list of starts may be read only after this
    // wait.
    ASSERT_TRUE(wait_started(1));
    EXPECT_EQ(scripted_.starts.back(), 145'800'000u);
    // Still "starting": the status turns to listening when the Started event comes, not when the
    // thread runs.
    EXPECT_EQ(status(*w), "starting on 145.8 MHz");
    EXPECT_TRUE(w->listens_for_pictures());
    EXPECT_TRUE(stick_window_open(*app));
    send(listener::Started{145'800'000});
    EXPECT_EQ(status(*w), "listening for pictures on 145.8 MHz");
    const std::string shift = "listening for pictures on 145.8 MHz, following its Doppler shift ";
    // The shift is in hertz and shown in kilohertz with one decimal and a sign: -3,400 becomes
    // -3.4, and zero takes a plus.
    send(picture::Doppler{-3'400});
    EXPECT_EQ(status(*w), shift + "(-3.4 kHz)");
    send(picture::Doppler{1'200});
    EXPECT_EQ(status(*w), shift + "(+1.2 kHz)");
    send(picture::Doppler{0});
    EXPECT_EQ(status(*w), shift + "(+0.0 kHz)");
    send(picture::Incoming{SstvMode::Pd120});
    EXPECT_EQ(status(*w), "receiving a picture (PD 120), about 126 seconds");
    EXPECT_EQ(speech(*w), "A picture is coming in, PD 120. It takes about 126 seconds.");

    // Two pictures in one minute keep both files, each with its log line.
    const LocalTime before = clock().local_now();
    send(card(SstvMode::Pd120));
    send(card(SstvMode::Pd120));
    const LocalTime after = clock().local_now();
    ASSERT_EQ(before.minute, after.minute) << "the minute turned over; run again";
    const std::string first = picture_file_name(before, SstvMode::Pd120);
    const std::string second = picture_file_name(before, SstvMode::Pd120, 2);
    // The date names the day's log file, which later steps of this test read again.
    const auto [time, date] = time_stamp_text(before);
    EXPECT_EQ(status(*w), "picture saved at " + time + ": " + second);
    EXPECT_EQ(speech(*w),
              "Picture saved in the Space station pictures folder: " + second + ". Ctrl+Shift+L opens the folder.");
    EXPECT_TRUE(std::filesystem::exists(pictures_ / path_from_utf8(first)));
    EXPECT_TRUE(std::filesystem::exists(pictures_ / path_from_utf8(second)));
    // The whole file is compared: one entry for each picture in order of arrival, both closed by
    // an empty line.
    EXPECT_EQ(read_file_bytes(pictures_ / (date + ".txt")).value_or(""),
              time + ": picture saved, PD 120 (640x496): " + first + "\r\n\r\n" + time +
                  ": picture saved, PD 120 (640x496): " + second + "\r\n\r\n");

    // A picture that can't be written.
    decoder_stand_ins(DecoderWindow::SpaceStation).files_folder = pictures_ / (date + ".txt") / "inside a file";
    send(card(SstvMode::Robot36));
    EXPECT_EQ(status(*w), "a picture came in but couldn't be saved");
    EXPECT_EQ(speech(*w), "A picture came in, but it couldn't be saved.");
    decoder_stand_ins(DecoderWindow::SpaceStation).files_folder = pictures_;

    send(listener::NoRadio{});
    EXPECT_EQ(status(*w), "radio not found");
    EXPECT_EQ(speech(*w), "Radio not found. Plug it in, and it starts by itself.");
    // The two texts go to different places: the sentence is spoken, and the stick's name makes the
    // status.
    send(listener::Unplugged{"Maker Alpha unplugged. Space station pictures stopped until it's back.", "Maker Alpha"});
    EXPECT_EQ(status(*w), "Maker Alpha unplugged");
    EXPECT_EQ(speech(*w), "Maker Alpha unplugged. Space station pictures stopped until it's back.");

    // Picked while listening: the listener starts again on the new frequency.
    select_list_row(w->frequencies, 0);
    key(w->frequencies, VK_RETURN);
    ASSERT_TRUE(wait_started(2));
    EXPECT_EQ(scripted_.starts.back(), 437'550'000u);
    EXPECT_EQ(status(*w), "starting on 437.55 MHz");
    EXPECT_EQ(speech(*w), "Pictures on 437.55 MHz");
    // Two starts and one stop: the first listener has ended and the one on the new frequency goes
    // on.
    EXPECT_TRUE(wait_stopped(1));

    // Unchecked: stopped. What the old listener had queued is still shown, and a finished
    // picture is saved and logged.
    const PictureEventLink old = link();
    SendMessageW(w->listen_box, BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(wait_stopped(2));
    EXPECT_EQ(status(*w), "not listening for pictures");
    EXPECT_FALSE(w->listens_for_pictures());
    SetWindowTextW(w->speech_label, L"");
    // The window already says it isn't listening, yet late events are handled as before. Dropping
    // them would lose a picture that was finished just before the stop.
    send(old, picture::Doppler{2'000});
    EXPECT_EQ(status(*w), "listening for pictures on 437.55 MHz, following its Doppler shift (+2.0 kHz)");
    send(old, picture::Incoming{SstvMode::Robot36});
    EXPECT_EQ(status(*w), "receiving a picture (Robot 36), about 36 seconds");
    EXPECT_EQ(speech(*w), "A picture is coming in, Robot 36. It takes about 36 seconds.");
    send(old, card(SstvMode::Robot36));
    // The time of this save wasn't noted, so only the beginning of the text is compared.
    EXPECT_EQ(status(*w).rfind("picture saved at ", 0), 0u) << status(*w);
    EXPECT_NE(read_file_bytes(pictures_ / (date + ".txt")).value_or("").find(": picture saved, Robot 36 (320x240): "),
              std::string::npos);

    // Ctrl+Shift+L makes the folder when it is missing and opens it.
    std::filesystem::remove_all(pictures_);
    std::vector<std::filesystem::path> opened;
    // Records the folder instead of opening it on the desktop. It holds a reference to the local
    // list, so it is taken away again before the test ends.
    decoder_stand_ins(DecoderWindow::SpaceStation).folder_opener = [&](const std::filesystem::path& folder) {
        opened.push_back(folder);
    };
    BYTE keys[256]{};
    GetKeyboardState(keys);
    // The high bit marks a key as held down. The key press is sent directly, so the shortcut can
    // see Ctrl and Shift only through this state.
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    key(w->passes, 'L');
    // Released again, or later key presses on this thread would look like shortcuts.
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    decoder_stand_ins(DecoderWindow::SpaceStation).folder_opener = nullptr;
    EXPECT_TRUE(std::filesystem::is_directory(pictures_));
    EXPECT_EQ(opened, std::vector<std::filesystem::path>{pictures_});
}

TEST_F(IssWindowTest, ABusyStickIsToldAndUncheckingTakesTheJobOffTheWaitingList) {
    testkit::ScopedSimUsb usb;
    // One simulated stick with default values; the job below takes it, which leaves none for the
    // pictures.
    usb->plug({});
    const auto w = open();
    ASSERT_TRUE(w);
    // The only stick is the FT8 job's.
    JobStick ft8(Job::Ft8);
    std::optional<OpenedStick> held = ft8.open();
    ASSERT_TRUE(held);
    // The slot has to be filled as well, so the job holding the stick looks like one whose window
    // is open.
    app->decoder_window(DecoderWindow::Ft8).fill(std::make_shared<OtherWindow>());
    SendMessageW(w->listen_box, BM_CLICK, 0, 0);
    pump();
    // The listener is started although no stick is free; the busy status and the place on the
    // waiting list come with it.
    ASSERT_TRUE(wait_started(1));
    EXPECT_EQ(status(*w), "every stick is busy");
    EXPECT_NE(speech(*w), "");
    // The job waits for whichever stick comes free, not for a particular one.
    EXPECT_EQ(app->waiting_lists.borrow()->any_stick, std::vector<Job>{Job::SpacePictures});
    SendMessageW(w->listen_box, BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(app->waiting_lists.borrow()->any_stick.empty());
    EXPECT_EQ(status(*w), "not listening for pictures");
    (void)app->decoder_window(DecoderWindow::Ft8).take();
    // The stick goes back while the simulated USB still exists; that is declared first in the test
    // and so is destroyed last.
    stick_registry().give_back_stick(std::move(*held));
}

TEST_F(IssWindowTest, EscapeAltF4AndTheCloseBoxGoBackToTheRadioAndABuildFailureIsOnlySaid) {
    // Three ways out, one in each round: Escape in a control, the system command Alt+F4 gives, and
    // the plain close message. All must lead to the same closing steps.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        const auto w = open();
        ASSERT_TRUE(w);
        SendMessageW(w->listen_box, BM_CLICK, 0, 0);
        pump();
        // Starts add up over the rounds because the scripted listener is shared: round 0 waits for
        // 1, round 2 for 3.
        ASSERT_TRUE(wait_started(static_cast<std::size_t>(how + 1)));
        // Emptied in each round, or the sentence from the round before would pass the check.
        SetWindowTextW(app->speech_label, L"");
        if (how == 0) SendMessageW(w->details, WM_KEYDOWN, VK_ESCAPE, 0);
        if (how == 1) SendMessageW(w->window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        if (how == 2) SendMessageW(w->window(), WM_CLOSE, 0, 0);
        pump();
        EXPECT_FALSE(app->decoder_window(DecoderWindow::SpaceStation).filled());
        // The slot is free but the record is kept as the closed window, and its handle can still
        // be asked whether it is visible.
        EXPECT_EQ(app->closed_decoder_window(DecoderWindow::SpaceStation).get(), w);
        EXPECT_FALSE(IsWindowVisible(w->window()));
        EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
        // Closing the window stops the listener although its box was left checked.
        EXPECT_TRUE(wait_stopped(how + 1));
    }
    // A window that can't be built says so and leaves the radio as it was.
    decoder_stand_ins(DecoderWindow::SpaceStation).build_fails = true;
    SetWindowTextW(app->speech_label, L"");
    open_iss_window(app);
    EXPECT_EQ(window_text(app->speech_label), "The space station window couldn't be opened.");
    EXPECT_FALSE(app->decoder_window(DecoderWindow::SpaceStation).filled());
    EXPECT_FALSE(radio_running(*app));
}

}  // namespace
}  // namespace bw
