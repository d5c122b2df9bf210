/*
 * Drives the planes window from outside: the tests open it, feed it radio news through a scripted
 * listener, and read back its list, status line and speech. The listener has to be running before
 * `send` is used, because `send` copies the link that the listener was started with, pushes an
 * event through it and pumps messages until the window has acted. Time is moved rather than waited
 * for: `pass` shifts the window's start time back, and the next event or notice makes the list
 * catch up. The fixtures without a place and for the talking list build on the same steps.
 */
#include "src/planes/planes_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "src/shell/main/decoder_table.h"
#include "src/shell/main/job_window.h"
#include "src/sky/sky_files.h"
#include "src/sky/talking_ui.h"
#include "src/sky/texts.h"
#include "src/sticks/jobs_ui.h"
#include "tests/windows/shell/scripted_listener.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::pump;
using testing::window_text;

// The planes made by `report` share this longitude, so their distance from home depends on
// latitude alone.
constexpr double home_lat = 40.0, home_lon = -80.0;

// Turns a distance due north into a latitude. Twice the miles over 7917.6 is an angle in radians,
// and 180 / pi makes it degrees. For 3 miles: 6 / 7917.6 = 0.000758 radians = 0.0434 degrees, so
// the result is about 40.0434.
double north_of_home(double miles) {
    return home_lat + 2.0 * miles / 7917.6 * 180.0 / std::numbers::pi;
}

// The listener the tests run in place of the window's own.
using ScriptedSky = testing::ScriptedListener<SkyWatchEvent, bool>;
// Points at the running fixture's own member, so it is set in SetUp and must be null again before
// that fixture is destroyed.
ScriptedSky* sky = nullptr;

// A free function can't see the fixture, so it reaches the script through `sky`. When `sky` is
// null it returns at once, without having recorded a start.
void scripted_listener(Receiver<StopRequest> stop, bool on_978, SkyEventLink link) {
    if (sky) sky->run(on_978, stop, std::move(link));
}

class PlanesWindowTest : public testing::ShellTest {
protected:
    // The settings are filled in the constructor, ahead of SetUp, so a derived fixture's
    // constructor can still change them, as the one without a place does.
    PlanesWindowTest() {
        settings.home = HomeLocation{home_lat, home_lon};
        settings.plane_logs = false;
    }
    // The pointer and the listener body are in place before the shared set-up runs, so a planes
    // window opened afterwards gets the script and not a real receiver.
    void SetUp() override {
        sky = &scripted_;
        decoder_stand_ins(DecoderWindow::Planes).listener_body = SkyWatchBody(scripted_listener);
        ShellTest::SetUp();
    }
    // Taken down in the reverse order: the window closes and its messages are handled while the
    // app and the script still exist, and only then are the listener body and `sky` cleared.
    void TearDown() override {
        if (app) close_planes_window(*app);
        pump();
        ShellTest::TearDown();
        decoder_stand_ins(DecoderWindow::Planes).listener_body.reset();
        sky = nullptr;
    }

    // Opens the window and returns its record once the listener has started, so that `send` has a
    // link to use. Only for tests with a home place: without one no listener starts until the
    // place is given, and the wait would run out its five seconds.
    std::shared_ptr<PlanesWindow> open() {
        open_planes_window(app);
        pump();
        auto window = open_planes_window_record(*app);
        if (window) {
            wait_started(1);
            // The tests read the focus with GetFocus, which needs the window to be the active one.
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    // Waits up to five seconds for the listener to have been started `n` times in total, and
    // returns false on a timeout. The count never restarts within a test, so a second listener is
    // waited for with 2, not with 1.
    bool wait_started(int n) {
        std::unique_lock lock(scripted_.mutex);
        return scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.started >= n; });
    }
    // Delivers one event as if the listener had sent it. The link is that of the listener started
    // last, so after a restart the news goes through the new one.
    void send(SkyWatchEvent event) {
        SkyEventLink link;
        {
            // The listener's thread shares these fields, so the link is copied under the lock and
            // used after the lock is released; sending while holding it could block a listener
            // that needs the same mutex.
            std::lock_guard lock(scripted_.mutex);
            link = *scripted_.link;
        }
        send_sky_event(link, std::move(event));
        // The news reaches the window through its message queue, so five short rounds of sleeping
        // and pumping give it at least 25 ms to arrive and be handled.
        for (int i = 0; i < 5; ++i) {
            Sleep(5);
            pump();
        }
    }
    // The window's clock moves on by `seconds`.
    static void pass(PlanesWindow& w, double seconds) {
        *w.started -= std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    }
    // Without miles the report has no position, which makes a plane that is listed but has no
    // distance. Without a call sign that field stays empty.
    static UatReport report(std::uint32_t address, std::optional<double> miles, const char* call_sign = nullptr) {
        UatReport r;
        r.address = address;
        if (miles) r.position = LatLon{north_of_home(*miles), home_lon};
        r.altitude = 12000;
        if (call_sign) r.call_sign = call_sign;
        return r;
    }
    // Each plane heard twice, so that it is listed.
    void hear(const std::vector<UatReport>& reports) {
        // The second copy follows the whole first one, so planes A and B arrive as A, B, A, B in a
        // single event. Sending a report once instead leaves its plane unlisted.
        std::vector<UatReport> twice = reports;
        twice.insert(twice.end(), reports.begin(), reports.end());
        send(sky::UatReports{twice});
    }
    std::string speech(const PlanesWindow& w) { return window_text(w.speech_label); }

    // Used from the test and from the listener's thread. Its mutex guards the counts and the link,
    // and `changed` wakes the waits on them.
    ScriptedSky scripted_;
};

TEST_F(PlanesWindowTest, OpeningLaysOutTheWindowStartsTheJobAndASecondOpeningBringsItForward) {
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - Planes overhead");
    RECT client{};
    GetClientRect(w->window(), &client);
    EXPECT_EQ(client.right, 520);
    EXPECT_EQ(client.bottom, 504);
    // The tab order is the creation order of the controls that take the focus.
    const std::vector<HWND> tab_order = {w->list,          w->details,          w->announce_box,
                                         w->keep_logs_box, w->small_planes_box, w->miles_box,
                                         w->where_button,  w->status_box};
    // Asks the dialog manager for the control after each one. The loop stops one short of the end
    // because the last control has no successor in the table.
    for (std::size_t i = 0; i + 1 < tab_order.size(); ++i)
        EXPECT_EQ(GetNextDlgTabItem(w->window(), tab_order[i], FALSE), tab_order[i + 1]) << i;
    EXPECT_EQ(window_text(w->list), "Planes, closest first");
    EXPECT_EQ(window_text(w->miles_box), "25");
    EXPECT_EQ(gui::is_checked(w->announce_box), true);
    EXPECT_EQ(gui::is_checked(w->keep_logs_box), false);
    EXPECT_EQ(GetFocus(), w->list);
    EXPECT_EQ(window_text(w->status_box), "No planes yet, starting, 0 messages a second");
    EXPECT_TRUE(app->sky_session.borrow()->has_value());
    EXPECT_EQ(active_jobs(*app), std::vector<Job>{Job::Planes});

    open_planes_window(app);
    pump();
    EXPECT_EQ(open_planes_window_record(*app), w);
    // Still one start: the second opening found the same record and didn't run another listener.
    EXPECT_EQ(scripted_.started, 1);
}

TEST_F(PlanesWindowTest, TheListenersNewsAndTheFirstRefreshAfterFiveSeconds) {
    const auto w = open();
    ASSERT_TRUE(w);
    send(sky::Opened{});
    EXPECT_EQ(window_text(w->status_box), "No planes yet, listening, 0 messages a second");
    app->settings.borrow_mut()->announce_planes = false;
    hear({report(0xA00001, 3.0, "UAL1"), report(0xA00002, 8.0), report(0xA00003, std::nullopt)});
    // Heard, but the list waits for the first refresh.
    EXPECT_EQ(list_rows(w->list).size(), 0u);
    // Moving the clock alone changes nothing on screen. The empty report below is what makes the
    // window look at its clock and do the refresh that is now due.
    pass(*w, 5.0);
    send(sky::UatReports{});
    const auto& planes = w->plane_table->planes();
    ASSERT_EQ(list_rows(w->list).size(), 3u);
    EXPECT_EQ(list_rows(w->list)[0], plane_state_text(planes.at(0xA00001), home_lat, home_lon));
    EXPECT_EQ(list_selected_row(w->list), std::size_t{0});
    // Plane 0xA00003 has no position, so it counts among the 3 but not among the 2. Six reports
    // over about five seconds are shown as 1 message a second.
    EXPECT_EQ(window_text(w->status_box), "3 planes, 2 with a position, listening, 1 messages a second");

    send(sky::Unplugged{"Blue unplugged. Planes stopped until it's back.", "Blue"});
    EXPECT_EQ(speech(*w), "Blue unplugged. Planes stopped until it's back.");
    send(sky::NoRadio{});
    EXPECT_EQ(speech(*w), "Radio not found. Plug it in, and it starts by itself.");
    send(sky::Say{"Blue plugged back in. Planes is back on it."});
    EXPECT_EQ(speech(*w), "Blue plugged back in. Planes is back on it.");
}

TEST_F(PlanesWindowTest, PlanesUnheardForAMinuteGoAndTheSelectionStaysOnItsPlane) {
    const auto w = open();
    ASSERT_TRUE(w);
    app->settings.borrow_mut()->announce_planes = false;
    hear({report(0xA00001, 3.0), report(0xA00002, 8.0)});
    pass(*w, 5.0);
    send(sky::UatReports{});
    select_list_row(w->list, 1);  // the 8-mile plane
    // A closer plane comes: the chosen plane keeps its selection on its new row.
    hear({report(0xA00003, 1.0)});
    pass(*w, 5.0);
    send(sky::UatReports{});
    ASSERT_EQ(list_rows(w->list).size(), 3u);
    // The rows are now the planes at 1, 3 and 8 miles, so the chosen one has moved from row 1 to
    // row 2.
    EXPECT_EQ(list_selected_row(w->list), std::size_t{2});
    // Nothing changed: the list is left alone.
    const std::vector<std::string> before = list_rows(w->list);
    pass(*w, 5.0);
    send(sky::UatReports{});
    EXPECT_EQ(list_rows(w->list), before);

    // The first two were last heard at about 0 s on the window's clock, the third at about 5 s:
    // just under 60 s unheard they stay, at 60.5 s they are gone.
    pass(*w, 59.95 - planes_now(*w));
    send(sky::UatReports{});
    EXPECT_EQ(list_rows(w->list).size(), 3u);
    pass(*w, 0.55);
    // The last refresh was only about half a second ago on the window's clock, so without this
    // reset the next one wouldn't be due and the old rows would stay. The third plane, heard at
    // about 5 s, is then some 55.5 s old and remains.
    w->last_refresh = 0;
    send(sky::UatReports{});
    EXPECT_EQ(list_rows(w->list).size(), 1u);
    // The chosen plane was pruned: the first row.
    EXPECT_EQ(list_selected_row(w->list), std::size_t{0});
    // With nothing left, nothing is selected and Ctrl+S says so.
    pass(*w, 61.0);
    send(sky::UatReports{});
    EXPECT_EQ(list_rows(w->list).size(), 0u);
    EXPECT_EQ(list_selected_row(w->list), std::nullopt);
    say_nearest_plane(*w);
    EXPECT_EQ(speech(*w), "No planes heard yet.");
}

TEST_F(PlanesWindowTest, NoticesWithoutEventsStillPruneWhileTheStickIsAway) {
    const auto w = open();
    ASSERT_TRUE(w);
    app->settings.borrow_mut()->announce_planes = false;
    hear({report(0xA00001, 3.0)});
    pass(*w, 5.0);
    send(sky::UatReports{});
    ASSERT_EQ(list_rows(w->list).size(), 1u);
    // The listener waits for its stick and only signals.
    pass(*w, 61.0);
    {
        // Signals the notice without queuing an event, so the pruning checked below can't depend
        // on news having arrived. The lock covers the link, as in `send`.
        std::lock_guard lock(scripted_.mutex);
        scripted_.link->notice.signal();
    }
    Sleep(10);
    pump();
    EXPECT_EQ(list_rows(w->list).size(), 0u);
    say_nearest_plane(*w);
    EXPECT_EQ(speech(*w), "No planes heard yet.");
}

TEST_F(PlanesWindowTest, CtrlSWithOnlyPlanesHeardOnceSaysNoPlanesHeard) {
    const auto w = open();
    ASSERT_TRUE(w);
    // Sent directly and not through `hear`, since `hear` would repeat the report and so make the
    // plane count as heard.
    send(sky::UatReports{{report(0xA00001, 3.0)}});
    say_nearest_plane(*w);
    EXPECT_EQ(speech(*w), "No planes heard yet.");
}

TEST_F(PlanesWindowTest, DetailsAndFollowingWithoutARowOrAfterThePlaneWent) {
    const auto w = open();
    ASSERT_TRUE(w);
    app->settings.borrow_mut()->announce_planes = false;
    show_plane_details(*w);
    EXPECT_EQ(speech(*w), "No planes in the list yet.");
    hear({report(0xA00001, 3.0, "UAL42")});
    pass(*w, 5.0);
    send(sky::UatReports{});
    show_plane_details(*w);
    EXPECT_EQ(GetFocus(), w->details);
    EXPECT_FALSE(window_text(w->details).empty());
    follow_chosen_plane(*w, *app);
    ASSERT_TRUE(app->followed_plane.borrow()->has_value());
    EXPECT_EQ((*app->followed_plane.borrow())->address, std::uint32_t{0xA00001});
    // Empties the table behind the list's back. The row is still shown and selected, since no
    // refresh has happened, so following has to cope with a row whose plane no longer exists.
    w->plane_table->planes().clear();
    follow_chosen_plane(*w, *app);
    EXPECT_EQ(speech(*w), "That plane hasn't been heard for a minute, so it's gone from the list.");
}

TEST_F(PlanesWindowTest, AnnouncementsNearestFirstOnceAndTheMilesBox) {
    const auto w = open();
    ASSERT_TRUE(w);
    hear({report(0xA00001, 40.0), report(0xA00002, 2.0), report(0xA00003, 5.0)});
    pass(*w, 5.0);
    send(sky::UatReports{});
    const auto& planes = w->plane_table->planes();
    // The planes came in as 40, 2 and 5 miles but are spoken nearest first. The one at 40 miles
    // lies outside the 25 of the setting and is left out.
    EXPECT_EQ(speech(*w), plane_state_text(planes.at(0xA00002), home_lat, home_lon) + ". " +
                              plane_state_text(planes.at(0xA00003), home_lat, home_lon));

    // Typed distances.
    struct Typed {
        const char* text;
        std::uint32_t stored;
        const char* said;
    };
    // A refused text leaves the setting at 25 and puts 25 back in the box. Spaces and a plus sign
    // are accepted, so " +30 " gives 30; that row comes last because it changes the stored value
    // the others expect.
    const Typed typed[] = {
        {"30.5", 25, "Type a number of miles from 1 to 250."}, {"-5", 25, "Type a number of miles from 1 to 250."},
        {"0", 25, "Type a number of miles from 1 to 250."},    {"251", 25, "Type a number of miles from 1 to 250."},
        {"", 25, "Type a number of miles from 1 to 250."},     {" +30 ", 30, "Announcing planes within 30 miles"},
    };
    for (const Typed& t : typed) {
        gui::set_text(w->miles_box, t.text);
        set_announce_miles(*w, *app);
        EXPECT_EQ(app->settings.borrow()->announce_within_miles, t.stored) << t.text;
        EXPECT_EQ(speech(*w), t.said) << t.text;
        EXPECT_EQ(window_text(w->miles_box), std::to_string(t.stored)) << t.text;
    }
    // Widening to 50 announces the 40-mile plane at once; its sentence comes before the one of
    // the typed distance.
    SetWindowTextW(w->speech_label, L"");
    set_announce_distance(*w, *app, 50);
    // Only the 40-mile plane is spoken. Those at 2 and 5 miles were announced before and aren't
    // repeated when the distance grows.
    EXPECT_EQ(speech(*w), plane_state_text(planes.at(0xA00001), home_lat, home_lon));

    // Up and Down on the stored setting.
    struct Step {
        std::uint32_t from;
        WPARAM key;
        std::uint32_t to;
    };
    // The keys go to the next multiple of 5 in their direction, so 27 becomes 30 or 25, and stop
    // at 1 and 250. From 5, Down gives 1 and not 0, and from 1, Up gives 5 and not 6.
    const Step steps[] = {{27, VK_UP, 30}, {25, VK_UP, 30},   {27, VK_DOWN, 25}, {25, VK_DOWN, 20}, {5, VK_DOWN, 1},
                          {3, VK_DOWN, 1}, {250, VK_UP, 250}, {1, VK_DOWN, 1},   {1, VK_UP, 5}};
    for (const Step& s : steps) {
        app->settings.borrow_mut()->announce_within_miles = s.from;
        // The box shows another number on purpose: from a stored 27, Up must give 30, whereas a
        // step taken from the text 99 would give 100.
        gui::set_text(w->miles_box, "99");
        SendMessageW(w->miles_box, WM_KEYDOWN, s.key, 0);
        EXPECT_EQ(app->settings.borrow()->announce_within_miles, s.to) << s.from;
        EXPECT_EQ(window_text(w->miles_box), std::to_string(s.to)) << s.from;
    }
}

TEST_F(PlanesWindowTest, TheSmallPlanesSwitchStartsANewListenerOnTheOtherFrequency) {
    const auto w = open();
    ASSERT_TRUE(w);
    hear({report(0xA00001, 3.0)});
    gui::set_checked(w->small_planes_box, true);
    set_small_planes_978(*w, *app);
    EXPECT_EQ(speech(*w), "Listening on 978 MHz for small planes");
    // The first listener already made the count 1, so 2 proves that a new one was started. The
    // flag checked next is the frequency choice it was started with.
    ASSERT_TRUE(wait_started(2));
    EXPECT_TRUE(scripted_.starts.back());
    EXPECT_TRUE(w->listener.running());
    EXPECT_TRUE(w->plane_table->planes().empty());
    EXPECT_TRUE(w->announced.empty());
    EXPECT_TRUE(app->settings.borrow()->planes_on_978);
    // The new listener's news reaches the window.
    send(sky::Opened{});
    EXPECT_EQ(w->status_word, "listening on 978 MHz for small planes");
}

TEST_F(PlanesWindowTest, EscapeClosesStopsTheListenerAndGoesBackToTheRadio) {
    const auto w = open();
    ASSERT_TRUE(w);
    SendMessageW(w->list, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Planes).filled());
    EXPECT_EQ(app->closed_decoder_window(DecoderWindow::Planes).get(), w);
    EXPECT_FALSE(IsWindowVisible(w->window()));
    EXPECT_EQ(window_text(app->speech_label), "Back to the radio");
    EXPECT_FALSE(app->sky_session.borrow()->has_value());
    std::unique_lock lock(scripted_.mutex);
    // The listener ends on its own thread, perhaps after the window is already hidden, so its end
    // is waited for and not read at once.
    EXPECT_TRUE(scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.stopped == 1; }));
}

TEST_F(PlanesWindowTest, AccessLettersMoveTheFocusAndControlCharactersAreSwallowed) {
    const auto w = open();
    ASSERT_TRUE(w);
    const std::pair<char, HWND> letters[] = {
        {'D', w->details},   {'A', w->announce_box}, {'K', w->keep_logs_box}, {'S', w->small_planes_box},
        {'W', w->miles_box}, {'T', w->status_box},   {'P', w->list}};
    for (const auto& [letter, control] : letters) {
        SendMessageW(w->list, WM_SYSKEYDOWN, static_cast<WPARAM>(letter), 0);
        EXPECT_EQ(GetFocus(), control) << letter;
    }
    // 0x01 is the character that Ctrl+A produces. Backspace is a control character too, 0x08, so
    // the miles box has to let that one through.
    EXPECT_EQ(SendMessageW(w->list, WM_CHAR, 0x01, 0), 0);
    // Backspace still edits the miles box.
    gui::set_text(w->miles_box, "25");
    // Puts the caret behind the 5. At the start of the text, Backspace would have nothing to
    // delete.
    SendMessageW(w->miles_box, EM_SETSEL, 2, 2);
    SendMessageW(w->miles_box, WM_CHAR, 0x08, 0);
    EXPECT_EQ(window_text(w->miles_box), "2");
}

class PlanesWithoutPlaceTest : public PlanesWindowTest {
protected:
    // Runs after the base constructor has set a home, and before SetUp, so the program starts with
    // no place at all.
    PlanesWithoutPlaceTest() { settings.home.reset(); }
};

TEST_F(PlanesWithoutPlaceTest, CancelWhileAskedFirstClosesTheWindow) {
    open_planes_window(app);
    pump();
    const auto w = open_planes_window_record(*app);
    ASSERT_TRUE(w);
    EXPECT_EQ(speech(*w), "First, tell the program where you are, so it can say how far away the planes are.");
    ASSERT_TRUE(w->where_dialog);
    EXPECT_TRUE(w->where_dialog->asked_first);
    EXPECT_FALSE(IsWindowEnabled(w->window()));
    // False is the Cancel answer. As the dialog was opened by the planes window before it had a
    // place, refusing closes that window too, and no listener is ever started.
    where_you_are_answer(*app, w->where_dialog, false);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Planes).filled());
    EXPECT_EQ(scripted_.started, 0);
}

TEST_F(PlanesWithoutPlaceTest, OkSavesStartsTheJobAndEmptiesTheListAndTheAnnouncedSet) {
    open_planes_window(app);
    pump();
    const auto w = open_planes_window_record(*app);
    ASSERT_TRUE(w && w->where_dialog);
    // The choice of ZIP code is cleared and the other set by hand, so that OK reads the two
    // coordinate boxes.
    gui::set_checked(w->where_dialog->zip_choice, false);
    gui::set_checked(w->where_dialog->lat_lon_choice, true);
    gui::set_text(w->where_dialog->latitude_box, "40");
    gui::set_text(w->where_dialog->longitude_box, "-80");
    where_you_are_answer(*app, w->where_dialog, true);
    pump();
    EXPECT_EQ(speech(*w), "Saved. Listening for planes.");
    ASSERT_TRUE(wait_started(1));
    ASSERT_TRUE(w->plane_table);
    EXPECT_TRUE(IsWindowEnabled(w->window()));
    EXPECT_EQ(GetFocus(), w->list);
    // Heard and announced, then a new place: the list and the announced set are emptied.
    hear({report(0xA00001, 3.0)});
    pass(*w, 5.0);
    send(sky::UatReports{});
    ASSERT_EQ(list_rows(w->list).size(), 1u);
    ASSERT_EQ(w->announced.size(), 1u);
    open_where_you_are(app, false);
    ASSERT_TRUE(w->where_dialog);
    // Nothing is typed this time: the boxes as they open are accepted. The place is therefore
    // unchanged, yet the list, the table and the announced set are emptied, while the running
    // listener is kept.
    where_you_are_answer(*app, w->where_dialog, true);
    pump();
    EXPECT_EQ(speech(*w), "Saved. Listening for planes.");
    EXPECT_EQ(list_rows(w->list).size(), 0u);
    EXPECT_TRUE(w->announced.empty());
    EXPECT_TRUE(w->plane_table->planes().empty());
    // The focus returns to the button for changing the place, whereas after the first question it
    // went to the list.
    EXPECT_EQ(GetFocus(), w->where_button);
    EXPECT_EQ(scripted_.started, 1);
}

// ---- The Talking planes list and the session's App side ----

struct ReportsWritten {
    // Both vectors grow together, so the same index in each describes the same report.
    std::vector<bool> ended;  // one per report written
    std::vector<std::size_t> planes;
};

class TalkingListTest : public PlanesWindowTest {
protected:
    void SetUp() override {
        PlanesWindowTest::SetUp();
        SkyFiles files;
        // Replaces the writer with one that only records its arguments and sets a path, so no
        // report file is created. It captures the fixture and has to be removed before the fixture
        // goes away.
        files.write_session_report = [this](SkySession& session, const std::filesystem::path& folder, double,
                                            const ClockTexts&, bool ended) -> Result<std::filesystem::path> {
            written_.ended.push_back(ended);
            written_.planes.push_back(session.planes.size());
            session.report_path = folder / "report.txt";
            return *session.report_path;
        };
        set_sky_files(std::move(files));
    }
    // The writer is reset last, because closing the planes window in the base TearDown can end a
    // session and so still call it.
    void TearDown() override {
        if (app) close_talking_window(*app);
        PlanesWindowTest::TearDown();
        set_sky_files({});
    }
    std::shared_ptr<TalkingWindow> talking() {
        return app->decoder_window(DecoderWindow::TalkingPlanes).get_as<TalkingWindow>();
    }
    ReportsWritten written_;
};

TEST_F(TalkingListTest, WithoutASessionTheListIsEmptyAndSaysSo) {
    open_talking_planes_window(app);
    pump();
    const auto t = talking();
    ASSERT_TRUE(t);
    EXPECT_EQ(window_text(t->window()), "Brindlewick's SDR - Talking planes list");
    EXPECT_TRUE(list_rows(t->list).empty());
    EXPECT_EQ(window_text(t->status_box), sky_not_listening_text);
    EXPECT_FALSE(any_child_window_open(*app));
    show_session_report(*app);
    // The sentence may go to the main window's label or to this window's own, so whichever has
    // text is compared.
    EXPECT_EQ(window_text(app->speech_label).empty() ? window_text(t->speech_label) : window_text(app->speech_label),
              sky_not_listening_text);
    SendMessageW(t->list, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::TalkingPlanes).filled());
    EXPECT_EQ(app->closed_decoder_window(DecoderWindow::TalkingPlanes).get(), t);
}

TEST_F(TalkingListTest, PlanesHeardOverheadAreListedFollowedAndReportedWhenTheLastSideCloses) {
    const auto w = open();
    ASSERT_TRUE(w);
    app->settings.borrow_mut()->announce_planes = false;
    hear({report(0xA00001, 3.0, "UAL42")});
    pass(*w, 5.0);
    send(sky::UatReports{});
    open_talking_planes_window(app);
    pump();
    const auto t = talking();
    ASSERT_TRUE(t);
    ASSERT_EQ(list_rows(t->list).size(), 1u);
    EXPECT_EQ(window_text(t->status_box), "1 plane heard now: 1 overhead, 0 by ACARS only");
    EXPECT_EQ(list_selected_row(t->list), std::size_t{0});

    follow_selected_talking_plane(*t, *app);
    ASSERT_TRUE(app->followed_plane.borrow()->has_value());
    const std::string name = (*app->followed_plane.borrow())->name;
    const std::string said = window_text(app->speech_label) + window_text(t->speech_label);
    EXPECT_NE(said.find("Following " + name +
                        ". Its ACARS messages are read out in plain words as they come. Open ACARS messages with "
                        "Ctrl+Shift+J to hear them."),
              std::string::npos);
    // The same command on the followed plane turns following off.
    follow_selected_talking_plane(*t, *app);
    EXPECT_FALSE(app->followed_plane.borrow()->has_value());
    // Followed before under another address but the same call sign: Ctrl+F on it stops following,
    // as its row's "following" mark says it is the followed plane.
    app->followed_plane.set(PlaneIdentity{"Earlier name", std::nullopt, "UAL42", std::nullopt, 0xA00009u});
    follow_selected_talking_plane(*t, *app);
    EXPECT_FALSE(app->followed_plane.borrow()->has_value());
    // The sentence uses the name stored with the followed plane, not the name in the selected row.
    EXPECT_NE((window_text(app->speech_label) + window_text(t->speech_label)).find("Stopped following Earlier name."),
              std::string::npos);

    show_session_report(*app);
    // A report asked for while the session runs is marked as not ended. Closing the last side
    // writes a second one with the mark set, and the count of one plane shows that it was written
    // before the session's planes were dropped.
    ASSERT_EQ(written_.ended, std::vector<bool>{false});

    // The planes side closes, the last side: the list empties at once and the report is written.
    close_planes_window(*app);
    pump();
    EXPECT_FALSE(app->sky_session.borrow()->has_value());
    EXPECT_EQ(written_.ended, (std::vector<bool>{false, true}));
    EXPECT_EQ(written_.planes.back(), 1u);
    EXPECT_TRUE(list_rows(t->list).empty());
    EXPECT_EQ(window_text(t->status_box), sky_not_listening_text);
}

TEST_F(TalkingListTest, ASessionThatHeardNothingWritesNoReport) {
    const auto w = open();
    ASSERT_TRUE(w);
    close_planes_window(*app);
    pump();
    EXPECT_TRUE(written_.ended.empty());
    EXPECT_FALSE(app->sky_session.borrow()->has_value());
}

TEST_F(TalkingListTest, F8OpensThePlanesWindowAndClosesEverythingAgain) {
    // With nothing open this opens the planes window. Once windows are open, the same command,
    // reached below through F8, closes them all.
    close_planes_and_acars(app);
    pump();
    const auto w = open_planes_window_record(*app);
    ASSERT_TRUE(w);
    ASSERT_TRUE(wait_started(1));
    open_talking_planes_window(app);
    pump();
    ASSERT_TRUE(talking());
    SendMessageW(talking()->list, WM_KEYDOWN, VK_F8, 0);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Planes).filled());
    EXPECT_FALSE(app->decoder_window(DecoderWindow::TalkingPlanes).filled());
    EXPECT_EQ(window_text(app->speech_label), "Planes and ACARS closed.");
}

}  // namespace
}  // namespace bw
