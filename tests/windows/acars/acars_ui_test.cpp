#include "src/acars/acars_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "src/planes/planes_ui.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/job_window.h"
#include "src/sky/sky_files.h"
#include "src/sky/talking_ui.h"
#include "src/sticks/jobs_ui.h"
#include "tests/windows/shell/answer_boxes.h"
#include "tests/windows/shell/dialog_testing.h"
#include "tests/windows/shell/scripted_listener.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::pump;
using testing::window_text;

// The listener the tests run in place of the window's own.
using ScriptedJob = testing::ScriptedListener<AcarsEvent>;
// scripted_job is a free function with no fixture to reach, so SetUp points this at the fixture's
// listener and TearDown clears it last.
ScriptedJob* job = nullptr;

// Runs as the body of the ACARS job. With no test listener set it returns at once and the job is
// over.
void scripted_job(Receiver<StopRequest> stop, AcarsEventLink link) {
    if (job) job->run(stop, std::move(link));
}

// The ACARS files the window writes, kept by the test.
class KeptLogs final : public PlaneLogWriter {
public:
    // The vector belongs to the fixture and is only pointed to, so it must outlive the writer.
    // That way a test can still read the lines after the window has dropped its log.
    explicit KeptLogs(std::vector<std::string>* written) : written_(written) {}
    void write(std::span<const Plane* const>, double, double, double, const ClockTexts&) override {}
    // Keeps one line for each message, such as "HELLO | " and then its plain words. The text
    // "FAIL" is kept too, but also leaves a failure sentence behind, which is how a test plays a
    // full disk.
    void write_acars(const AcarsMessage& message, std::string_view words, const ClockTexts&) override {
        written_->push_back(message.text + " | " + std::string(words));
        if (message.text == "FAIL") failure_ = "A plane log couldn't be written: disk full";
    }
    void stopped_listening(double, const ClockTexts&) override {}
    // Hands the failure over and clears it in one step, so one failed write is reported once.
    std::optional<std::string> take_sentence() override { return std::exchange(failure_, std::nullopt); }

private:
    std::vector<std::string>* written_;
    std::optional<std::string> failure_;
};

// A child window without a real window behind it. It is enough to fill a slot in the app and so
// count as open.
class Blocking final : public ChildWindow {
public:
    HWND window() const override { return nullptr; }
};

// Builds a message from a plane, with only the parts that tests vary as parameters. An empty text
// makes a ping, and a message from the ground needs from_plane turned off afterwards.
AcarsMessage message(std::string text, std::string flight = "UA0123", std::string tail = "N123AB") {
    AcarsMessage m;
    m.frequency = 131'550'000;
    m.mode = '2';
    m.tail = std::move(tail);
    m.label = "H1";
    m.block_id = '3';
    m.message_number = "M01A";
    m.flight = std::move(flight);
    m.text = std::move(text);
    m.from_plane = true;
    return m;
}

// Opens the window on a shell of its own for each test, with the listeners and the log writer
// replaced.
class AcarsWindowTest : public testing::ShellTest {
protected:
    // The settings are filled in before SetUp runs. A plane_logs of false is an answer already
    // given, so opening the window asks no question; AcarsQuestionTest takes that answer away
    // again.
    AcarsWindowTest() {
        settings.home = HomeLocation{40.0, -80.0};
        settings.plane_logs = false;
    }
    void SetUp() override {
        job = &scripted_;
        decoder_stand_ins(DecoderWindow::Acars).listener_body = AcarsJobBody(scripted_job);
        // The planes job sends no events here. It blocks in receive until it is told to stop, so
        // it stays running without touching a radio.
        decoder_stand_ins(DecoderWindow::Planes).listener_body =
            SkyWatchBody([](Receiver<StopRequest> stop, bool, SkyEventLink) { (void)stop.receive(); });
        SkyFiles files;
        // The lambda holds this fixture's address, so TearDown has to replace the sky files before
        // the fixture is gone. Counting the calls shows how often a log was opened, even if
        // nothing was written to it.
        files.open_plane_logs = [this](const std::filesystem::path&) -> std::unique_ptr<PlaneLogWriter> {
            ++logs_opened_;
            return std::make_unique<KeptLogs>(&logged_);
        };
        set_sky_files(std::move(files));
        ShellTest::SetUp();
    }
    void TearDown() override {
        if (app) {
            close_talking_window(*app);
            close_planes_window(*app);
            close_acars_window(*app);
        }
        pump();
        ShellTest::TearDown();
        decoder_stand_ins(DecoderWindow::Acars).listener_body.reset();
        decoder_stand_ins(DecoderWindow::Planes).listener_body.reset();
        set_sky_files({});
        job = nullptr;
    }

    // Gives null when no window came up, so callers assert on the result. The wait for the first
    // start makes the listener's link ready for send; on a second opening in the same test it
    // passes at once, because the count is already 1 or more. The window is brought to the front
    // because later checks read the keyboard focus.
    std::shared_ptr<AcarsWindow> open() {
        open_acars_window(app);
        pump();
        auto window = open_acars_window_record(*app);
        if (window) {
            wait_started(1);
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    // Waits up to five seconds for the n-th start since the test began and gives false if it
    // doesn't come. The condition is checked before sleeping, so a start that came earlier isn't
    // missed.
    bool wait_started(int n) {
        std::unique_lock lock(scripted_.mutex);
        return scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.started >= n; });
    }
    bool wait_stopped(int n) {
        std::unique_lock lock(scripted_.mutex);
        return scripted_.changed.wait_for(lock, 5s, [&] { return scripted_.stopped >= n; });
    }
    // Needs a started job, because the link is read without checking that there is one. It is
    // copied under the lock and used after the lock is released, so the listener's thread is never
    // held up by the sending.
    void send(AcarsEvent event) {
        AcarsEventLink link;
        {
            std::lock_guard lock(scripted_.mutex);
            link = *scripted_.link;
        }
        send_acars_event(link, std::move(event));
        // The event has to come through the message queue of this thread, so the queue is pumped
        // five times with a short sleep before each, at least about 25 ms in all.
        for (int i = 0; i < 5; ++i) {
            Sleep(5);
            pump();
        }
    }
    std::string speech(const AcarsWindow& w) { return window_text(w.speech_label); }
    // Read in binary mode so that the \r\n line ends reach the checks unchanged.
    std::string settings_file() {
        std::ifstream in(program_folder() / "settings.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ScriptedJob scripted_;
    std::vector<std::string> logged_;
    int logs_opened_ = 0;
};

TEST_F(AcarsWindowTest, OpeningLaysOutTheWindowStartsTheJobAndASecondOpeningBringsItForward) {
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Brindlewick's SDR - ACARS messages");
    RECT client{};
    GetClientRect(w->window(), &client);
    EXPECT_EQ(client.right, 560);
    EXPECT_EQ(client.bottom, 470);
    // The tab order the dialog must follow. The loop compares five neighbouring pairs of these six
    // controls and leaves out the step from the last back to the first.
    const std::vector<HWND> tab_order = {w->list, w->details, w->speak_box, w->pings_box, w->logs_box, w->status_box};
    for (std::size_t i = 0; i + 1 < tab_order.size(); ++i)
        EXPECT_EQ(GetNextDlgTabItem(w->window(), tab_order[i], FALSE), tab_order[i + 1]) << i;
    EXPECT_EQ(window_text(w->list), "Messages, newest first");
    EXPECT_EQ(window_text(w->list_label), "&Messages, newest first:");
    EXPECT_EQ(window_text(w->details_label), "&Details (Enter on a message):");
    EXPECT_EQ(window_text(w->speak_box), "&Speak every plane's messages");
    EXPECT_EQ(window_text(w->pings_box), "Show empty &pings");
    EXPECT_EQ(window_text(w->logs_box), "&Keep plane logs");
    EXPECT_EQ(window_text(w->status_label), "S&tatus:");
    EXPECT_FALSE(gui::is_checked(w->speak_box) || gui::is_checked(w->pings_box) || gui::is_checked(w->logs_box));
    EXPECT_EQ(GetFocus(), w->list);
    // The job has started but hasn't sent Opened, so the status still says starting.
    EXPECT_EQ(window_text(w->status_box), "No messages yet, starting");
    EXPECT_TRUE(app->sky_session.borrow()->has_value());
    EXPECT_EQ(active_jobs(*app), std::vector<Job>{Job::Acars});

    // A second opening must find the window already there: the record is the same object and the
    // job count stays at 1.
    open_acars_window(app);
    pump();
    EXPECT_EQ(open_acars_window_record(*app), w);
    EXPECT_EQ(scripted_.started, 1);

    // Every access letter from every control moves the focus; no character follows.
    const std::pair<char, HWND> letters[] = {{'D', w->details},  {'S', w->speak_box},  {'P', w->pings_box},
                                             {'K', w->logs_box}, {'T', w->status_box}, {'M', w->list}};
    // Six starting controls times six letters, including the letter of the control that already
    // has the focus. The letters run on from each other, so after the first press the focus is no
    // longer on the control the key is sent to.
    for (const HWND from : tab_order)
        for (const auto& [letter, control] : letters) {
            testing::dialogs::alt_key(from, static_cast<WPARAM>(letter));
            EXPECT_EQ(GetFocus(), control) << letter;
        }
    EXPECT_EQ(SendMessageW(w->list, WM_CHAR, 0x01, 0), 0);
}

// One window takes the events one after another, so each check also shows that the news before it
// was replaced.
TEST_F(AcarsWindowTest, TheJobsNewsInOrder) {
    const auto w = open();
    ASSERT_TRUE(w);
    send(acars::Opened{});
    EXPECT_EQ(window_text(w->status_box), "No messages yet, listening on 6 channels");
    send(acars::Unplugged{"Blue unplugged. ACARS stopped until it's back.", "Blue"});
    EXPECT_EQ(window_text(w->status_box), "No messages yet, Blue unplugged");
    EXPECT_EQ(speech(*w), "Blue unplugged. ACARS stopped until it's back.");
    send(acars::NoRadio{});
    EXPECT_EQ(window_text(w->status_box), "No messages yet, radio not found");
    EXPECT_EQ(speech(*w), "Radio not found. Plug it in, and it starts by itself.");
    send(acars::Say{"Blue plugged back in. ACARS is back on it."});
    EXPECT_EQ(speech(*w), "Blue plugged back in. ACARS is back on it.");
    // The label keeps its last sentence, so it is emptied first. Otherwise the old words would
    // hide whether an Unplugged with an empty sentence stays silent while still changing the
    // status.
    SetWindowTextW(w->speech_label, L"");
    send(acars::Unplugged{"", "Blue"});
    EXPECT_EQ(window_text(w->status_box), "No messages yet, Blue unplugged");
    EXPECT_EQ(speech(*w), "");
}

TEST_F(AcarsWindowTest, MessagesAreListedNewestFirstLoggedAndSpokenAsOneText) {
    // Both settings are changed before the window opens, because it takes its check boxes and its
    // log from them at that moment. The log is therefore opened once, before any message.
    app->settings.borrow_mut()->plane_logs = true;
    app->settings.borrow_mut()->acars_speak_every_plane = true;
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(logs_opened_, 1);
    send(acars::Messages{{message("FIRST"), message("FAIL", "DL0042", "N77"), message("")}});
    // One ping: counted, not listed, not spoken, not logged as text.
    ASSERT_EQ(w->items.items.size(), 3u);
    const std::vector<std::string> rows = list_rows(w->list);
    ASSERT_EQ(rows.size(), 2u);
    // The batch goes in oldest first and is kept newest first: item 0 is the ping, item 1 is FAIL
    // and item 2 is FIRST. The ping has no row, so row 0 shows item 1 and row 1 shows item 2.
    const AcarsListItem& newest = w->items.items[1];
    EXPECT_EQ(rows[0], acars_row_text(newest.heard, newest.message, newest.words));
    EXPECT_NE(rows[0].find(", DL0042, N77, from the plane: "), std::string::npos);
    EXPECT_EQ(w->items.items[0].heard, newest.heard);  // one time for the batch
    EXPECT_EQ(window_text(w->status_box), "3 messages, starting");
    // The writer is handed all three messages, the ping included.
    EXPECT_EQ(logged_.size(), 3u);
    const std::string said = speech(*w);
    const std::string first = w->items.items[2].words;
    const std::string failure = "A plane log couldn't be written: disk full";
    // Speech is one label, and a second sentence would replace the first. Finding both the
    // message's words and the log failure in it shows that they were joined into one text.
    EXPECT_NE(said.find(first + ". "), std::string::npos) << said;
    EXPECT_NE(said.find(". " + failure + ". "), std::string::npos) << said;

    // Enter on the list shows the details; on a check box it does nothing.
    testing::dialogs::press(w->pings_box, VK_RETURN);
    EXPECT_EQ(window_text(w->details), "");
    // Row 1 is FIRST, which is item 2 because of the hidden ping. Using the row number as an item
    // number would show the details of FAIL.
    select_list_row(w->list, 1);
    testing::dialogs::press(w->list, VK_RETURN);
    EXPECT_EQ(window_text(w->details), acars_details_text(w->items.items[2]));
    EXPECT_EQ(GetFocus(), w->details);
}

// Each case opens a fresh window with one message, presses one key on one control and compares the
// outcome with the table. Modifiers count: Ctrl+F follows but Ctrl+Shift+F does nothing, and F8
// works only without Ctrl or Shift.
TEST_F(AcarsWindowTest, TheKeysOfEveryControl) {
    enum Action { Details, Closes, Follows, NoMessages, Nothing, F8Closes };
    struct Case {
        WPARAM key;
        bool ctrl, shift;
        // A pointer to a member, because the window and its handles are made anew in every round.
        HWND AcarsWindow::*control;
        Action action;
    };
    const Case cases[] = {
        {VK_RETURN, false, false, &AcarsWindow::list, Details},
        {VK_RETURN, false, false, &AcarsWindow::speak_box, Nothing},
        {VK_RETURN, false, false, &AcarsWindow::status_box, Nothing},
        {VK_ESCAPE, false, false, &AcarsWindow::list, Closes},
        {VK_ESCAPE, false, false, &AcarsWindow::details, Closes},
        {VK_ESCAPE, false, false, &AcarsWindow::speak_box, Closes},
        {VK_ESCAPE, false, false, &AcarsWindow::pings_box, Closes},
        {VK_ESCAPE, false, false, &AcarsWindow::logs_box, Closes},
        {VK_ESCAPE, false, false, &AcarsWindow::status_box, Closes},
        {'F', true, false, &AcarsWindow::list, Follows},
        {'F', true, false, &AcarsWindow::status_box, Follows},
        {'F', true, true, &AcarsWindow::list, Nothing},
        {VK_F8, false, false, &AcarsWindow::list, F8Closes},
        {VK_F8, false, false, &AcarsWindow::logs_box, F8Closes},
        {VK_F8, true, false, &AcarsWindow::list, Nothing},
        {VK_F8, false, true, &AcarsWindow::list, Nothing},
    };
    int opened = 0;
    for (const Case& c : cases) {
        // The distance from the start of the table is the number of the case, shown if a check
        // fails.
        SCOPED_TRACE(std::to_string(&c - cases));
        const auto w = open();
        ASSERT_TRUE(w);
        // open waits only for the first start, so from the second round on this is the wait that
        // makes sure the new job is running before send uses its link.
        ASSERT_TRUE(wait_started(++opened));
        send(acars::Messages{{message("HELLO")}});
        // Both labels are emptied after the message has come in, so words found later were caused
        // by the key.
        SetWindowTextW(w->speech_label, L"");
        SetWindowTextW(app->speech_label, L"");
        testing::dialogs::press((*w).*c.control, c.key, c.ctrl, c.shift);
        pump();
        const bool open_now = app->decoder_window(DecoderWindow::Acars).filled();
        EXPECT_EQ(open_now, c.action != Closes && c.action != F8Closes);
        // The shared pointer keeps the record usable after a key has closed the window. The
        // details must then read as empty, as they must for every action except Details.
        const std::string details = c.action == Details ? acars_details_text(w->items.items[0]) : "";
        EXPECT_EQ(window_text(w->details), details);
        const std::string said = c.action == Closes     ? "Back to the radio"
                                 : c.action == F8Closes ? "Planes and ACARS closed."
                                                        : "";
        // Only the closing actions have their sentence checked. Following speaks too, but that has
        // a test of its own.
        if (!said.empty()) {
            EXPECT_EQ(window_text(app->speech_label), said);
        }
        EXPECT_EQ(app->followed_plane.borrow()->has_value(), c.action == Follows);
        // Following is a switch, and every round sends a message from the same plane. Left set, it
        // would fail the next case that expects no followed plane, and a second Ctrl+F would turn
        // following off instead of on.
        app->followed_plane.set(std::nullopt);
        // Ends the rounds whose key left the window open. Waiting for the stop keeps an old job
        // from running on into the next round.
        close_acars_window(*app);
        pump();
        ASSERT_TRUE(wait_stopped(opened));
    }
}

TEST_F(AcarsWindowTest, CommandsWithoutARowOrAPlane) {
    const auto w = open();
    ASSERT_TRUE(w);
    show_acars_details(*w);
    EXPECT_EQ(speech(*w), "No messages in the list yet.");
    // Both commands give the same sentence on an empty list, so the label is emptied to show that
    // the second one spoke for itself.
    SetWindowTextW(w->speech_label, L"");
    follow_acars_plane(*w, *app);
    EXPECT_EQ(speech(*w), "No messages in the list yet.");
    // With neither flight nor tail there is nothing to follow, though the list has a row.
    AcarsMessage ground = message("CLEARED", "", "");
    ground.from_plane = false;
    send(acars::Messages{{ground}});
    // The first comma of the row must be the one that begins "from the ground", so no empty flight
    // or tail is listed before it.
    EXPECT_EQ(list_rows(w->list)[0].find(", from the ground: "), list_rows(w->list)[0].find(','));
    testing::dialogs::press(w->list, 'F', true, false);
    EXPECT_EQ(speech(*w), "That message doesn't say which plane it's from.");
    EXPECT_FALSE(app->followed_plane.borrow()->has_value());
}

TEST_F(AcarsWindowTest, FollowingAPlaneWithTheWindowOpen) {
    const auto w = open();
    ASSERT_TRUE(w);
    send(acars::Opened{});
    send(acars::Messages{{message("HELLO")}});
    follow_acars_plane(*w, *app);
    ASSERT_TRUE(app->followed_plane.borrow()->has_value());
    const std::string name = (*app->followed_plane.borrow())->name;
    // Adding the two labels together accepts the sentence in either window, but only once: if both
    // spoke it, the text would be there twice and the check would fail.
    EXPECT_EQ(window_text(app->speech_label) + window_text(w->speech_label),
              "Following " + name + ". Its ACARS messages are read out in plain words as they come.");
    EXPECT_EQ(window_text(w->status_box), "1 message, listening on 6 channels, following " + name);
    // Its next message is spoken.
    SetWindowTextW(w->speech_label, L"");
    // Speaking every plane's messages isn't turned on in this test, so these words are spoken
    // because the plane is followed.
    send(acars::Messages{{message("AGAIN")}});
    EXPECT_NE(speech(*w).find(w->items.items[0].words), std::string::npos);
    // The same command on the plane already followed ends the following, and its name leaves the
    // status.
    follow_acars_plane(*w, *app);
    EXPECT_EQ(window_text(w->status_box), "2 messages, listening on 6 channels");
}

TEST_F(AcarsWindowTest, TheCheckBoxesAndSettings) {
    const auto w = open();
    ASSERT_TRUE(w);
    send(acars::Messages{{message("A"), message(""), message("B")}});
    // Newest first, the items are B, the ping and A. With the ping hidden A is row 1, and with
    // pings shown it is row 2. The selection has to move with the message, not stay at its row
    // number.
    select_list_row(w->list, 1);  // A
    ASSERT_EQ(list_rows(w->list).size(), 2u);
    SendMessageW(w->pings_box, BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(app->settings.borrow()->acars_pings);
    EXPECT_NE(settings_file().find("acars pings=on\r\n"), std::string::npos);
    EXPECT_EQ(list_rows(w->list).size(), 3u);
    EXPECT_EQ(list_selected_row(w->list), std::size_t{2});

    SendMessageW(w->speak_box, BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(app->settings.borrow()->acars_speak_every_plane);
    EXPECT_NE(settings_file().find("acars speak every plane=on\r\n"), std::string::npos);

    // The setting has three states: unset, on and off. Comparing with true and false also shows
    // that a click leaves an answer and never an unset value. The window's own log is opened and
    // dropped at once, without opening the window again.
    SendMessageW(w->logs_box, BM_CLICK, 0, 0);
    pump();
    EXPECT_EQ(app->settings.borrow()->plane_logs, true);
    EXPECT_NE(settings_file().find("plane logs=on\r\n"), std::string::npos);
    EXPECT_TRUE(w->plane_logs);
    SendMessageW(w->logs_box, BM_CLICK, 0, 0);
    pump();
    EXPECT_EQ(app->settings.borrow()->plane_logs, false);
    EXPECT_FALSE(w->plane_logs);
}

TEST_F(AcarsWindowTest, TheCheckBoxesKeepTheArrowKeysAndTypedLetters) {
    const auto w = open();
    ASSERT_TRUE(w);
    for (HWND AcarsWindow::*box : {&AcarsWindow::speak_box, &AcarsWindow::pings_box, &AcarsWindow::logs_box}) {
        const HWND control = (*w).*box;
        SCOPED_TRACE(window_text(control));
        // A dialog asks each control which keys it wants for itself. Without the arrows flag an
        // arrow key would move the focus to a neighbour, and without the characters flag a typed
        // letter would be taken as an access key.
        const LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
        EXPECT_EQ(code & (DLGC_WANTARROWS | DLGC_WANTCHARS), DLGC_WANTARROWS | DLGC_WANTCHARS);
        // With a message passed along, the question is about that one key. Claiming Enter would
        // keep it from the dialog.
        MSG enter{control, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
        EXPECT_EQ(SendMessageW(control, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS, 0)
            << "Enter stays the dialog's";
        const bool checked = gui::is_checked(control);
        for (const WPARAM key : {VK_DOWN, VK_RIGHT, VK_UP, VK_LEFT}) {
            gui::focus(control);
            testing::dialogs::press(control, key);
            EXPECT_EQ(GetFocus(), control) << "key " << key;
        }
        // A typed letter is no access key for a control without Alt.
        gui::focus(control);
        // K is the access letter of the plane logs box. Taken as one, it would move the focus away
        // from the other two boxes or change the tick of the logs box itself.
        testing::dialogs::press(control, 'K');
        EXPECT_EQ(GetFocus(), control);
        EXPECT_EQ(gui::is_checked(control), checked);
    }
}

TEST_F(AcarsWindowTest, OpeningWithAnotherChildWindowOpenDoesNothing) {
    // Fills another window's slot, which must be enough to keep the ACARS window from opening.
    // Nothing is said and no job starts.
    app->where_you_are_window.fill(std::make_shared<Blocking>());
    open_acars_window(app);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Acars).filled());
    EXPECT_EQ(window_text(app->speech_label), "");
    (void)app->where_you_are_window.take();
    EXPECT_EQ(scripted_.started, 0);
}

TEST_F(AcarsWindowTest, AFailedBuildSaysSoAndStartsNoJob) {
    // Makes the creation of the window with this title fail. The app must then be as it was: an
    // empty slot, no sky session and no job, with only the sentence to show for it.
    gui::testing::fail_windows_titled(acars_window_title);
    open_acars_window(app);
    pump();
    gui::testing::fail_windows_titled("");
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Acars).filled());
    EXPECT_EQ(window_text(app->speech_label), "The ACARS window couldn't be opened.");
    EXPECT_FALSE(app->sky_session.borrow()->has_value());
    EXPECT_EQ(scripted_.started, 0);
}

TEST_F(AcarsWindowTest, F8OpensAllThreeAndClosesAllThree) {
    open_talking_planes_window(app);
    pump();
    // Kept so that the check below can tell the same window from one closed and opened again. F8
    // must leave it in place and in front while the other two open.
    const auto talking = app->decoder_window(DecoderWindow::TalkingPlanes).get();
    ASSERT_TRUE(talking);
    testing::dialogs::press(app->decoder_window(DecoderWindow::TalkingPlanes).get_as<TalkingWindow>()->list, VK_F8);
    pump();
    ASSERT_TRUE(wait_started(1));
    EXPECT_TRUE(app->decoder_window(DecoderWindow::Planes).filled());
    EXPECT_TRUE(app->decoder_window(DecoderWindow::Acars).filled());
    EXPECT_EQ(app->decoder_window(DecoderWindow::TalkingPlanes).get(), talking);
    EXPECT_EQ(GetForegroundWindow(), talking->window());

    // The second F8 comes from a different window than the first, yet must close all three, the
    // talking window included.
    testing::dialogs::press(open_acars_window_record(*app)->list, VK_F8);
    pump();
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Planes).filled());
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Acars).filled());
    EXPECT_FALSE(app->decoder_window(DecoderWindow::TalkingPlanes).filled());
    EXPECT_EQ(window_text(app->speech_label), "Planes and ACARS closed.");
    EXPECT_TRUE(wait_stopped(1));
}

// Leaves the plane logs setting unset, the state in which opening the window asks its question.
class AcarsQuestionTest : public AcarsWindowTest {
protected:
    AcarsQuestionTest() { settings.plane_logs.reset(); }
};

TEST_F(AcarsQuestionTest, ThePlaneLogsQuestionIsAskedOnceAndItsAnswerKept) {
    {
        // Answers the message box with Yes. The block ends its life before the second opening,
        // which gets a set of boxes with no answers and must not ask at all.
        testing::AnswerBoxes boxes({IDYES});
        open_acars_window(app);
        pump();
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].title, "Brindlewick's SDR");
        EXPECT_EQ(boxes.seen()[0].text, acars_plane_logs_question);
    }
    const auto w = open_acars_window_record(*app);
    ASSERT_TRUE(w);
    EXPECT_TRUE(gui::is_checked(w->logs_box));
    EXPECT_EQ(app->settings.borrow()->plane_logs, true);
    EXPECT_NE(settings_file().find("plane logs=on\r\n"), std::string::npos);
    EXPECT_EQ(logs_opened_, 1);
    ASSERT_TRUE(wait_started(1));
    close_acars_window(*app);
    pump();
    testing::AnswerBoxes none({});
    open_acars_window(app);
    pump();
    EXPECT_TRUE(none.seen().empty());
    EXPECT_TRUE(wait_started(2));
}

// A timer callback is given no pointer of the caller's, so the app is reached through this one. It
// is set only while the test below runs.
AppRef* closing_app = nullptr;
// The message box pumps messages while it waits, so this timer runs on the same thread inside the
// question. A tick that finds no box returns and leaves the timer going for another try. Once the
// box is there, the timer stops before anything else, so the closing is done once. The answer No
// is posted after the window is closed, so the question returns to a window that is already gone.
void CALLBACK close_then_answer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), testing::find_message_box, reinterpret_cast<LPARAM>(&box));
    if (!box || !closing_app) return;
    KillTimer(nullptr, id);
    close_acars_window(**closing_app);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
}

TEST_F(AcarsQuestionTest, AClosingDuringTheQuestionLeavesNoJobRunning) {
    closing_app = &app;
    // A timer without a window gets its id from the system, so the returned one has to be kept.
    // Stopping it again below covers a question that never appeared.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, close_then_answer);
    open_acars_window(app);
    pump();
    KillTimer(nullptr, timer);
    closing_app = nullptr;
    EXPECT_FALSE(app->decoder_window(DecoderWindow::Acars).filled());
    // The answer is kept even though the window was closed before it came.
    EXPECT_EQ(app->settings.borrow()->plane_logs, false);
    // Gives a job started by mistake time to show up in the count.
    Sleep(50);
    EXPECT_EQ(scripted_.started, 0);
    EXPECT_TRUE(active_jobs(*app).empty());
}

}  // namespace
}  // namespace bw
