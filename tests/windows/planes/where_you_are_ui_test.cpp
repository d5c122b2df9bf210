/*
 * Runs the dialog that asks where the user is, first over an already running main window and then
 * as part of program start-up. A test opens it with a given saved place, types or clicks through
 * window messages, and compares the stored settings, the text of settings.txt, the focus and the
 * window that was blocked. Closing the dialog also releases a radio start that was waiting, so the
 * fixtures stop the radio before they shut down. The start-up tests launch the whole program and
 * have its message boxes answered automatically, with the existing data files moved aside
 * meanwhile.
 */
#include "src/planes/where_you_are_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "src/presets/presets/file.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/settings.h"
#include "tests/windows/shell/answer_boxes.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

using testing::AnswerBoxes;
using testing::BoxSeen;

// Read in binary so that the line ends stay \r\n, which the two helpers below search for. If the
// file can't be opened the result is an empty string.
std::string settings_text() {
    std::ifstream in(settings_path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Finds a complete line. The added \r\n lets the first line of the file match as well, and the one
// after it stops a longer line from matching: "home zip=" isn't found in "home zip=15213". A last
// line without a line end doesn't count.
bool has_line(const std::string& text, const std::string& line) {
    return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos;
}

// Matches only at the start of a line, so "home=" isn't found in "home zip=15213".
bool has_line_starting(const std::string& text, const std::string& start) {
    return ("\r\n" + text).find("\r\n" + start) != std::string::npos;
}

// The factor from layout units to pixels: 1.0 at 96 dots per inch, 1.5 at 144. The screen's device
// context is borrowed from the system and must be given back.
double screen_scale() {
    const HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi / 96.0;
}

// Sends the message straight to the control, then handles whatever it posted. Also used for
// BM_CLICK, where the key is 0.
void send_key(HWND control, UINT message, WPARAM key) {
    SendMessageW(control, message, key, 0);
    pump();
}

// ---- The dialog over the running main window ----

class WhereYouAre : public testing::ShellTest {
protected:
    // Lifts the window failure that the last test of this fixture sets up, so that it can't reach
    // the tests after it. The radio is stopped first of all the shut-down steps, because closing
    // the dialog may have started it.
    void TearDown() override {
        gui::testing::fail_windows_titled("");
        if (app) stop_radio(*app);
        ShellTest::TearDown();
    }

    // Stores the place, then shows the dialog. With the defaults it also wipes a place saved by an
    // earlier round of the same test.
    std::shared_ptr<WhereYouAreWindow> open(std::optional<HomeLocation> home = std::nullopt,
                                            std::optional<std::string> zip = std::nullopt) {
        {
            // The inner block ends this borrow of the settings before the dialog opens, since the
            // dialog has to read them itself.
            auto s = app->settings.borrow_mut();
            s->home = home;
            s->home_zip = zip;
        }
        show_where_you_are_over_main_window(app);
        pump();
        return app->where_you_are_window.get_as<WhereYouAreWindow>();
    }

    // The common check after every way of closing: the record moves to the closed slot with its
    // window hidden but alive, and the main window can be used again.
    void expect_closed(const std::shared_ptr<WhereYouAreWindow>& d) {
        EXPECT_FALSE(app->where_you_are_window.filled());
        EXPECT_EQ(app->closed_where_you_are_window.get(), d) << "kept hidden, not destroyed";
        EXPECT_TRUE(IsWindow(d->window()));
        EXPECT_FALSE(IsWindowVisible(d->window()));
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetFocus(), app->frequency_box);
        EXPECT_FALSE(any_child_window_open(*app));
    }
};

TEST_F(WhereYouAre, TheDialogIsLaidOutAsDrawnOverTheMainWindow) {
    const auto d = open();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->from_startup);
    EXPECT_EQ(window_text(d->window()), "Brindlewick's SDR - Where you are");
    EXPECT_EQ(window_text(d->label),
              "So the program can say how far away planes are, and in which direction. Kept only on this computer.");
    struct Control {
        HWND control;
        const char* text;
        int x, y, width, height;
    };
    // Positions and sizes are for 96 dots per inch. The label has no text here because its wording
    // was compared above.
    const Control controls[] = {
        {d->label, nullptr, 12, 8, 416, 40},
        {d->zip_choice, "By &ZIP code", 12, 52, 200, 26},
        {d->lat_lon_choice, "By &latitude and longitude", 212, 52, 216, 26},
        {d->zip_label, "ZIP &code:", 12, 92, 150, 24},
        {d->zip_box, "", 170, 90, 100, 26},
        {d->latitude_label, "L&atitude:", 12, 132, 150, 24},
        {d->latitude_box, "", 170, 130, 180, 26},
        {d->longitude_label, "L&ongitude:", 12, 168, 150, 24},
        {d->longitude_box, "", 170, 166, 180, 26},
        {d->ok_button, "OK", 222, 220, 96, 30},
        {d->cancel_button, "Cancel", 332, 220, 96, 30},
    };
    const double scale = screen_scale();
    for (const Control& c : controls) {
        SCOPED_TRACE(c.text ? c.text : "the label");
        if (c.text) {
            EXPECT_EQ(window_text(c.control), c.text);
        }
        RECT r{};
        GetWindowRect(c.control, &r);
        POINT p{r.left, r.top};
        // GetWindowRect gives screen coordinates, while the table counts from the dialog's client
        // area.
        ScreenToClient(d->window(), &p);
        // At a scale of 1.5 the OK button's 222 becomes 333. The 1.5 pixels of slack allow for
        // rounding at scales that don't give whole numbers.
        EXPECT_NEAR(p.x, c.x * scale, 1.5);
        EXPECT_NEAR(p.y, c.y * scale, 1.5);
        EXPECT_NEAR(r.right - r.left, c.width * scale, 1.5);
        EXPECT_NEAR(r.bottom - r.top, c.height * scale, 1.5);
    }
    RECT client{};
    GetClientRect(d->window(), &client);
    EXPECT_NEAR(client.right, 440 * scale, 1.5);
    EXPECT_NEAR(client.bottom, 300 * scale, 1.5);
    const LONG style = GetWindowLongW(d->window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "a fixed size";
    // A group starts at a control with WS_GROUP and runs to the next one that has it, so both
    // choices belong together and the arrow keys can move between them.
    EXPECT_TRUE(GetWindowLongW(d->zip_choice, GWL_STYLE) & WS_GROUP) << "the choices start a group";
    EXPECT_FALSE(GetWindowLongW(d->lat_lon_choice, GWL_STYLE) & WS_GROUP);
    for (HWND box : {d->zip_box, d->latitude_box, d->longitude_box}) EXPECT_TRUE(IsWindowEnabled(box));
    EXPECT_EQ(GetWindow(d->window(), GW_OWNER), app->main_window.handle());
    // The owner is disabled while the dialog is open, which is what makes it modal.
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_TRUE(any_child_window_open(*app)) << "one of the dialog windows";
    SendMessageW(d->cancel_button, BM_CLICK, 0, 0);
    pump();
    expect_closed(d);
}

TEST_F(WhereYouAre, TheSavedPlaceChoosesTheStartingChoiceAndFillsItsBoxes) {
    struct Case {
        const char* name;
        std::optional<HomeLocation> home;
        std::optional<std::string> zip;
        bool by_zip;
        const char *zip_text, *latitude, *longitude;
    };
    // A place found by ZIP code shows only the ZIP code and leaves the coordinate boxes empty.
    // Typed coordinates appear with four decimals, so 40.5 is shown as 40.5000.
    const Case cases[] = {
        {"no place yet", std::nullopt, std::nullopt, true, "", "", ""},
        {"a place found by ZIP code", HomeLocation{40.4443, -79.9553}, "15213", true, "15213", "", ""},
        {"a place typed as coordinates", HomeLocation{40.5, -80.25}, std::nullopt, false, "", "40.5000", "-80.2500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = open(c.home, c.zip);
        ASSERT_TRUE(d);
        EXPECT_EQ(gui::is_checked(d->zip_choice), c.by_zip);
        EXPECT_EQ(gui::is_checked(d->lat_lon_choice), !c.by_zip);
        EXPECT_EQ(GetFocus(), c.by_zip ? d->zip_choice : d->lat_lon_choice) << "the selected choice has the focus";
        EXPECT_EQ(window_text(d->zip_box), c.zip_text);
        EXPECT_EQ(window_text(d->latitude_box), c.latitude);
        EXPECT_EQ(window_text(d->longitude_box), c.longitude);
        SendMessageW(d->window(), WM_COMMAND, IDCANCEL, 0);
        pump();
        expect_closed(d);
    }
}

TEST_F(WhereYouAre, TheAltKeysMoveTheFocusAndChooseWithoutABeep) {
    const auto d = open();
    ASSERT_TRUE(d);
    struct Case {
        WPARAM key;
        HWND (*focused)(const WhereYouAreWindow&);
        // Only the letters of the two choices change the choice; those of the text boxes merely
        // move the focus.
        std::optional<bool> by_zip;  // none: the choice stays
    };
    // The order matters: L selects coordinates, so C, A and O are tried with that choice in force,
    // and Z at the end brings back the ZIP code for the next starting control.
    const Case cases[] = {
        {'L', [](const WhereYouAreWindow& w) { return w.lat_lon_choice; }, false},
        {'C', [](const WhereYouAreWindow& w) { return w.zip_box; }, std::nullopt},
        {'A', [](const WhereYouAreWindow& w) { return w.latitude_box; }, std::nullopt},
        {'O', [](const WhereYouAreWindow& w) { return w.longitude_box; }, std::nullopt},
        {'Z', [](const WhereYouAreWindow& w) { return w.zip_choice; }, true},
    };
    // From each of the six controls the handler is bound to.
    const HWND from[] = {d->zip_choice, d->lat_lon_choice, d->zip_box, d->latitude_box, d->longitude_box, d->ok_button};
    for (const HWND start : from) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(1, static_cast<char>(c.key)));
            gui::focus(start);
            // Read after the focus has moved, so that a choice changed by the focus itself isn't
            // blamed on the letter.
            const bool before = gui::is_checked(d->zip_choice);
            // In a real key press the character message is already queued when the key is handled,
            // so it is posted first. Setting bit 0x20 makes the letter lower case, L (0x4C) to l
            // (0x6C). If it stayed in the queue, Windows would beep for an unknown access letter.
            PostMessageW(start, WM_SYSCHAR, static_cast<WPARAM>(c.key | 0x20), 0);
            SendMessageW(start, WM_SYSKEYDOWN, c.key, 0);
            MSG left;
            EXPECT_FALSE(PeekMessageW(&left, start, WM_SYSCHAR, WM_SYSCHAR, PM_NOREMOVE)) << "the character is gone";
            EXPECT_EQ(GetFocus(), c.focused(*d));
            EXPECT_EQ(gui::is_checked(d->zip_choice), c.by_zip.value_or(before));
            EXPECT_NE(gui::is_checked(d->zip_choice), gui::is_checked(d->lat_lon_choice)) << "one choice at a time";
        }
    }
    EXPECT_TRUE(app->where_you_are_window.filled());
    send_key(d->cancel_button, BM_CLICK, 0);
}

TEST_F(WhereYouAre, TheTextBoxesKeepEnterAndEscapeFromTheDialogHandling) {
    const auto d = open();
    ASSERT_TRUE(d);
    for (const HWND box : {d->zip_box, d->latitude_box, d->longitude_box}) {
        for (const WPARAM key : {WPARAM{VK_RETURN}, WPARAM{VK_ESCAPE}}) {
            MSG asked{box, WM_KEYDOWN, key, 0, 0, {}};
            // The dialog manager asks a control this way, passing the message in question, before
            // it takes Enter or Escape for itself. DLGC_WANTALLKEYS leaves the key to the box, and
            // DLGC_HASSETSEL has to survive so that tabbing into the box still selects its text.
            const LRESULT code = SendMessageW(box, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&asked));
            EXPECT_TRUE(code & DLGC_WANTALLKEYS);
            EXPECT_TRUE(code & DLGC_HASSETSEL);
        }
    }
    SendMessageW(d->cancel_button, BM_CLICK, 0, 0);
    pump();
}

TEST_F(WhereYouAre, EnterInABoxSwitchesTheChoiceAndSavesFromItsBoxes) {
    struct Case {
        const char* name;
        bool start_by_zip;
        HWND WhereYouAreWindow::*box;
        const char *zip, *latitude, *longitude;
        HomeLocation place;
        std::optional<std::string> saved_zip;
        const char* home_line;
        const char* zip_line;
    };
    // 40 30 0 N is 40 + 30/60 = 40.5, and 80 15 0 is 80 + 15/60 = 80.25. Without a letter that
    // longitude is taken as west and becomes negative; with E it stays positive. The last row
    // takes its place from the ZIP table and ignores the 1 and 2 in the other boxes.
    const Case cases[] = {
        {"Enter in the latitude box while the ZIP code is chosen",
         true,
         &WhereYouAreWindow::latitude_box,
         "15213",
         "40 30 0 N",
         "80 15 0",
         {40.5, -80.25},
         std::nullopt,
         "home=40.5000,-80.2500",
         "home zip="},
        {"Enter in the longitude box: east stays east",
         true,
         &WhereYouAreWindow::longitude_box,
         "",
         "40.5",
         "80 15 0 E",
         {40.5, 80.25},
         std::nullopt,
         "home=40.5000,80.2500",
         "home zip="},
        {"Enter in the ZIP box while coordinates are chosen; padded", false, &WhereYouAreWindow::zip_box, "  15213 ",
         "1", "2", *zip_location("15213"), "15213", "home=40.4356,-79.9641", "home zip=15213"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = open();
        ASSERT_TRUE(d);
        // The starting choice is the opposite of the box that gets Enter, so a correct save proves
        // that Enter switched it.
        gui::set_checked(d->zip_choice, c.start_by_zip);
        gui::set_checked(d->lat_lon_choice, !c.start_by_zip);
        gui::set_text(d->zip_box, c.zip);
        gui::set_text(d->latitude_box, c.latitude);
        gui::set_text(d->longitude_box, c.longitude);
        const HWND box = (*d).*c.box;
        gui::focus(box);
        send_key(box, WM_KEYDOWN, VK_RETURN);
        // A real Enter also produces a character message. By then the dialog has closed, but its
        // window is only hidden, so the box still receives it.
        send_key(box, WM_CHAR, '\r');
        expect_closed(d);
        const Settings s = app->settings.get();
        ASSERT_TRUE(s.home);
        EXPECT_NEAR(s.home->latitude, c.place.latitude, 1e-9);
        EXPECT_NEAR(s.home->longitude, c.place.longitude, 1e-9);
        // Coordinates clear the saved ZIP code even if the ZIP box has text, as in the first row;
        // the file then holds "home zip=" with nothing behind it.
        EXPECT_EQ(s.home_zip, c.saved_zip);
        const std::string file = settings_text();
        EXPECT_TRUE(has_line(file, c.home_line)) << file;
        EXPECT_TRUE(has_line(file, c.zip_line)) << file;
        EXPECT_EQ(app->alert_poller_place->copy(), s.home) << "the alert poller's copy follows";
    }
}

TEST_F(WhereYouAre, OkReadsTheBoxesOfTheChosenWayOnly) {
    const auto d = open();
    ASSERT_TRUE(d);
    gui::set_text(d->zip_box, "15213");
    // The bad latitude does no harm because a dialog opened without a place starts on the ZIP
    // code, and only that box is read.
    gui::set_text(d->latitude_box, "not a latitude");
    send_key(d->ok_button, BM_CLICK, 0);
    expect_closed(d);
    EXPECT_EQ(app->settings.get().home_zip, "15213");
}

TEST_F(WhereYouAre, WrongInputIsToldInABoxOwnedByTheDialogAndTheFocusGoesToItsBox) {
    struct Case {
        const char* name;
        bool by_zip;
        const char *zip, *latitude, *longitude;
        const char* message;
        HWND WhereYouAreWindow::*box;
    };
    const Case cases[] = {
        {"a ZIP code not in the list", true, "00000", "40", "-80",
         "That ZIP code isn't in the list. Type a 5-digit US ZIP code, or choose latitude and longitude instead.",
         &WhereYouAreWindow::zip_box},
        {"a latitude past the pole", false, "", "90.5", "80",
         "The latitude isn't right. Type it like 40.5 or 40 30 0 N.", &WhereYouAreWindow::latitude_box},
        {"a longitude with two points", false, "", "40", "80.1.5",
         "The longitude isn't right. Type it like -80.25 or 80 15 0 W.", &WhereYouAreWindow::longitude_box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An old settings file would hide whether this round saved anything, so the check further
        // down needs it gone.
        std::filesystem::remove(settings_path());
        const auto d = open();
        ASSERT_TRUE(d);
        gui::set_checked(d->zip_choice, c.by_zip);
        gui::set_checked(d->lat_lon_choice, !c.by_zip);
        gui::set_text(d->zip_box, c.zip);
        gui::set_text(d->latitude_box, c.latitude);
        gui::set_text(d->longitude_box, c.longitude);
        // The focus starts on OK, so finding it in the faulty box afterwards shows that it was
        // moved there.
        gui::focus(d->ok_button);
        {
            // The message box keeps the click from returning until it is answered, so the answers
            // have to be ready beforehand. The block ends the watching before the dialog itself is
            // checked.
            AnswerBoxes boxes({IDOK});
            boxes.watch(*app);
            SendMessageW(d->ok_button, BM_CLICK, 0, 0);
            pump();
            ASSERT_EQ(boxes.seen().size(), 1u);
            EXPECT_EQ(boxes.seen()[0].text, c.message);
            EXPECT_EQ(boxes.seen()[0].title, "Brindlewick's SDR");
            EXPECT_EQ(boxes.seen()[0].owner, d->window());
            // Counted while the box was showing; after the answer the count must be back at 0.
            EXPECT_EQ(boxes.seen()[0].open_boxes, 1u);
        }
        EXPECT_EQ(app->open_message_boxes.get(), 0u);
        EXPECT_EQ(GetFocus(), (*d).*c.box);
        EXPECT_EQ(app->where_you_are_window.get(), d) << "the dialog stays open";
        EXPECT_TRUE(IsWindowVisible(d->window()));
        EXPECT_FALSE(app->settings.get().home) << "nothing is stored";
        EXPECT_FALSE(std::filesystem::exists(settings_path()));
        SendMessageW(d->cancel_button, BM_CLICK, 0, 0);
        pump();
        expect_closed(d);
    }
}

TEST_F(WhereYouAre, CancelEscapeAndTheCloseBoxKeepThePlaceAsItWas) {
    struct Case {
        const char* name;
        void (*close)(const WhereYouAreWindow&);
    };
    const Case cases[] = {
        {"Cancel", [](const WhereYouAreWindow& w) { SendMessageW(w.cancel_button, BM_CLICK, 0, 0); }},
        {"Escape in a text box",
         [](const WhereYouAreWindow& w) { SendMessageW(w.latitude_box, WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"a typed Escape character in a text box",
         [](const WhereYouAreWindow& w) { SendMessageW(w.zip_box, WM_CHAR, 0x1B, 0); }},
        {"Escape on a choice",
         [](const WhereYouAreWindow& w) { SendMessageW(w.zip_choice, WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"Escape from the dialog manager",
         [](const WhereYouAreWindow& w) {
             gui::focus(w.cancel_button);
             // Goes the way of a normal message loop: the dialog manager sees the key first, and
             // it is dispatched only if the manager didn't use it.
             MSG msg{w.cancel_button, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
             if (!IsDialogMessageW(w.window(), &msg)) DispatchMessageW(&msg);
         }},
        {"the cancel command", [](const WhereYouAreWindow& w) { SendMessageW(w.window(), WM_COMMAND, IDCANCEL, 0); }},
        {"the close box", [](const WhereYouAreWindow& w) { SendMessageW(w.window(), WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settings_path());
        const auto d = open(HomeLocation{40.5, -80.25});
        ASSERT_TRUE(d);
        // An edit that differs from the saved place, so a close that saved by mistake would show
        // up in the settings.
        gui::set_text(d->latitude_box, "10");
        c.close(*d);
        pump();
        expect_closed(d);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(app->settings.get().home, (HomeLocation{40.5, -80.25}));
        EXPECT_FALSE(std::filesystem::exists(settings_path())) << "nothing saved";
        // A second answer after the dialog has closed does nothing.
        where_you_are_answer(*app, d, true);
        EXPECT_EQ(app->closed_where_you_are_window.get(), d);
    }
}

TEST_F(WhereYouAre, ClosingLetsTheWaitingRadioStart) {
    const auto d = open();
    ASSERT_TRUE(d);
    // Marks a radio start as waiting, as start-up does when a dialog is in the way.
    app->auto_start_pending.set(true);
    EXPECT_FALSE(radio_running(*app));
    SendMessageW(d->cancel_button, BM_CLICK, 0, 0);
    pump();
    EXPECT_FALSE(app->auto_start_pending.get());
    EXPECT_TRUE(radio_running(*app)) << "nothing else holds it";

    // Another dialog window open holds the start until it closes too.
    stop_radio(*app);
    pump();
    const auto again = open();
    ASSERT_TRUE(again);
    app->auto_start_pending.set(true);
    // A record with no real window behind it. Filling the slot is enough, since the check for open
    // dialogs is what holds the radio back.
    struct Held final : ChildWindow {
        HWND window() const override { return nullptr; }
    };
    app->name_window.fill(std::make_shared<Held>());
    SendMessageW(again->cancel_button, BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(app->auto_start_pending.get());
    EXPECT_FALSE(radio_running(*app));
    // Emptied by hand, because there is no window whose closing would do it.
    app->name_window.take();
}

TEST_F(WhereYouAre, OpeningWhileOpenOrWithThePlanesWindowDoesNothingAndTheNextOpeningDropsTheClosedOne) {
    const auto first = open();
    ASSERT_TRUE(first);
    show_where_you_are_over_main_window(app);
    EXPECT_EQ(app->where_you_are_window.get(), first);
    SendMessageW(first->cancel_button, BM_CLICK, 0, 0);
    pump();
    const HWND old = first->window();

    struct Held final : ChildWindow {
        HWND window() const override { return nullptr; }
    };
    // The planes window has its own way of asking for the place, so while its slot is filled the
    // dialog over the main window doesn't open.
    app->decoder_window(DecoderWindow::Planes).fill(std::make_shared<Held>());
    show_where_you_are_over_main_window(app);
    EXPECT_FALSE(app->where_you_are_window.filled());
    app->decoder_window(DecoderWindow::Planes).take();

    const auto second = open();
    ASSERT_TRUE(second);
    EXPECT_NE(second->window(), old);
    // The closed record is kept only until the next opening, which builds a new window and lets go
    // of the old one.
    EXPECT_FALSE(app->closed_where_you_are_window.filled());
    SendMessageW(second->cancel_button, BM_CLICK, 0, 0);
    pump();

    // Makes the creation of a window with this title fail. The main window must then stay enabled,
    // or the user would be locked out with no dialog to close.
    gui::testing::fail_windows_titled(where_you_are_title);
    show_where_you_are_over_main_window(app);
    EXPECT_FALSE(app->where_you_are_window.filled()) << "dropped without a word";
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
}

// ---- The start-up question ----

class StartUpQuestion : public ::testing::Test {
protected:
    // These tests start the real program in its own folder, so data files already there are
    // renamed with .kept and brought back in TearDown. A failed rename is ignored and leaves the
    // file in place.
    void SetUp() override {
        for (const char* name : {"pagers.txt", "settings.txt", "presets.txt"}) {
            const auto file = program_folder() / name;
            std::error_code ec;
            if (std::filesystem::exists(file))
                std::filesystem::rename(file, program_folder() / (std::string(name) + ".kept"), ec);
        }
    }
    void TearDown() override {
        if (running) {
            stop_radio(*running->app);
            pump();
        }
        // The program is shut down before the files are touched, so anything it writes on its way
        // out is removed with the rest and can't overwrite the files being restored.
        running.reset();
        pump();
        for (const char* name : {"pagers.txt", "settings.txt", "presets.txt"}) {
            const auto file = program_folder() / name;
            const auto kept = program_folder() / (std::string(name) + ".kept");
            std::error_code ec;
            std::filesystem::remove(file, ec);
            if (std::filesystem::exists(kept)) std::filesystem::rename(kept, file, ec);
        }
    }
    // Starts the program with the settings, answering the boxes that show with the buttons.
    // With no updates mode chosen the first start would wait for the updates first-use window.
    std::vector<BoxSeen> start(Settings s, std::vector<int> buttons) {
        if (!s.updates) s.updates = updates_off;
        // A presets.txt keeps the first run's question about other programs' presets away.
        if (!std::filesystem::exists(presets_path())) {
            EXPECT_TRUE(write_file_whole(presets_path(),
                                         "# Brindlewick's SDR preset banks\r\nbank\t-\t10\t-\tQuick presets\r\n"));
        }
        // Created before the program starts, because the question appears during start-up and
        // blocks it until a button is chosen.
        AnswerBoxes boxes(std::move(buttons));
        running = start_program(s);
        EXPECT_TRUE(running.has_value());
        pump();
        return boxes.seen();
    }
    // Only valid after `start` has succeeded, since it reads `running` without checking it.
    App& app() { return *running->app; }

    std::optional<Running> running;
};

TEST_F(StartUpQuestion, IsAskedOnlyWithoutAPlaceAndBeforeItWasAsked) {
    struct Case {
        const char* name;
        std::optional<HomeLocation> home;
        bool asked;
        bool question;
    };
    const Case cases[] = {
        {"no place, never asked", std::nullopt, false, true},
        {"a place set", HomeLocation{40.5, -80.25}, false, false},
        {"asked before", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts without the file that the one before saved, so the line checked below
        // must come from this start.
        std::filesystem::remove(settings_path());
        Settings s;
        s.home = c.home;
        s.weather_asked = c.asked;
        // One No is ready in all three cases; where the question isn't asked it stays unused and
        // no box is seen.
        const auto seen = start(s, {IDNO});
        ASSERT_EQ(seen.size(), c.question ? 1u : 0u);
        if (c.question) {
            EXPECT_EQ(seen[0].text, where_you_are_question);
            EXPECT_EQ(seen[0].title, "Brindlewick's SDR");
            EXPECT_EQ(seen[0].owner, app().main_window.handle());
            EXPECT_TRUE(has_line(settings_text(), "weather asked=yes")) << "saved before the question, kept on No";
            EXPECT_TRUE(app().settings.get().weather_asked);
        }
        EXPECT_FALSE(app().where_you_are_window.filled());
        EXPECT_FALSE(app().auto_start_pending.get()) << "the radio started at the end of start-up";
        stop_radio(app());
        pump();
        // The program has to be gone completely before the next round starts another one.
        running.reset();
        pump();
    }
}

TEST_F(StartUpQuestion, YesShowsTheDialogThatHoldsTheRadioUntilItCloses) {
    Settings s;
    const auto seen = start(s, {IDYES});
    ASSERT_EQ(seen.size(), 1u);
    const auto d = app().where_you_are_window.get_as<WhereYouAreWindow>();
    // Answering Yes opens the same dialog as the tests above, marked as coming from start-up and
    // not as the planes window's first question.
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->from_startup);
    EXPECT_FALSE(d->asked_first);
    EXPECT_EQ(GetWindow(d->window(), GW_OWNER), app().main_window.handle());
    EXPECT_TRUE(any_child_window_open(app()));
    EXPECT_TRUE(app().auto_start_pending.get()) << "the open dialog holds the start";
    EXPECT_FALSE(radio_running(app()));
    EXPECT_EQ(GetFocus(), d->zip_choice);

    // settings.txt before a place is saved: "home zip=" with nothing after it, and no "home" line.
    const std::string before = settings_text();
    // The two entries differ when empty: the ZIP line is written with no value, while the place
    // has no line at all.
    EXPECT_TRUE(has_line(before, "home zip=")) << before;
    EXPECT_FALSE(has_line_starting(before, "home=")) << before;

    gui::set_text(d->zip_box, "15213");
    gui::focus(d->zip_box);
    // Enter in the ZIP box saves and closes in one step, and closing is what lets the waiting
    // radio start.
    send_key(d->zip_box, WM_KEYDOWN, VK_RETURN);
    EXPECT_FALSE(app().where_you_are_window.filled());
    EXPECT_EQ(GetFocus(), app().frequency_box);
    EXPECT_FALSE(app().auto_start_pending.get());
    EXPECT_TRUE(radio_running(app())) << "started once the dialog closed";
    const std::string after = settings_text();
    EXPECT_TRUE(has_line(after, "home=40.4356,-79.9641")) << after << "the ZIP table's place of 15213";
    EXPECT_TRUE(has_line(after, "home zip=15213")) << after;
}

}  // namespace
}  // namespace bw
