/*
 * Drives the window that lists the weather alerts heard, inside the running program, with real
 * window messages, and checks its rows, selection, focus and closing. The fixture's open() sends
 * the main window's menu command and then reads the window from its slot in app. Alerts come in by
 * report_alerts, through the poller's channel and notice, or straight through add_alert_heard. A
 * closed window moves from alerts_heard_window to closed_alerts_heard_window, so the tests look at
 * both slots.
 */
#include "src/weather/alerts_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>

#include "src/shell/main/child_windows.h"
#include "src/weather/same/alert_names.h"
#include "tests/windows/weather/weather_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

// Pixels per 96-dpi unit, taken from the whole screen's device context: 120 dpi gives 1.25.
double screen_scale() {
    const HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi / 96.0;
}

// The control's place and size in its window's client area, in 96-dpi units: x, y, width, height.
std::array<LONG, 4> place_of(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    POINT top_left{r.left, r.top}, bottom_right{r.right, r.bottom};
    // GetWindowRect answers in screen coordinates, so both corners are converted to the parent's
    // client area before the size is taken from their difference.
    ScreenToClient(GetParent(control), &top_left);
    ScreenToClient(GetParent(control), &bottom_right);
    const double s = screen_scale();
    // Adding 0.5 before the cast rounds to the nearest unit. At 120 dpi a left edge of 446 units
    // may land on pixel 557, which is 445.6 units; a plain cast would give 445.
    return {static_cast<LONG>(top_left.x / s + 0.5), static_cast<LONG>(top_left.y / s + 0.5),
            static_cast<LONG>((bottom_right.x - top_left.x) / s + 0.5),
            static_cast<LONG>((bottom_right.y - top_left.y) / s + 0.5)};
}

std::vector<std::string> list_rows(HWND list) {
    std::vector<std::string> rows;
    const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // The length leaves out the terminating null that LB_GETTEXT also writes; that one lands
        // on the string's own terminator.
        std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        rows.push_back(gui::narrow(text));
    }
    return rows;
}

// A key as the program's loop hands it on: through the dialog handling of the control's window.
void press(HWND control, WPARAM key) {
    MSG msg{control, WM_KEYDOWN, key, 0, 0, {}};
    // The dialog handling is what turns Enter and Escape into commands, and it needs the top-level
    // window, not the list. A message it has handled must not be dispatched again.
    if (!IsDialogMessageW(GetAncestor(control, GA_ROOT), &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    pump();
}

class AlertsHeard : public testing::WeatherTest {
protected:
    // Returns null when the command opened no window, which the tests use to check a refusal.
    std::shared_ptr<AlertsHeardWindow> open() {
        SendMessageW(app->main_window.handle(), WM_COMMAND, MAKEWPARAM(app->items.alerts_heard.id, 0), 0);
        pump();
        return app->alerts_heard_window.get_as<AlertsHeardWindow>();
    }
    // Clear speech.said before closing the window, because the last check here counts everything
    // recorded so far.
    void expect_closed(const std::shared_ptr<AlertsHeardWindow>& w) {
        EXPECT_FALSE(app->alerts_heard_window.filled());
        EXPECT_EQ(app->closed_alerts_heard_window.get(), w) << "kept hidden, not destroyed";
        EXPECT_FALSE(IsWindowVisible(w->window()));
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetFocus(), app->frequency_box);
        EXPECT_TRUE(said().empty()) << "closing says nothing";
    }
    int selected(const AlertsHeardWindow& w) { return gui::list_selection(w.list); }
};

TEST_F(AlertsHeard, WithNothingHeardOneRowSaysSoAndTheFirstAlertTakesItsPlace) {
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Weather alerts heard");
    EXPECT_EQ(window_text(w->label), "Weather alerts heard since the program opened, newest first:");
    EXPECT_EQ(window_text(w->close_button), "Close");
    EXPECT_EQ(place_of(w->label), (std::array<LONG, 4>{12, 12, 530, 24}));
    EXPECT_EQ(place_of(w->list), (std::array<LONG, 4>{12, 40, 530, 250}));
    EXPECT_EQ(place_of(w->close_button), (std::array<LONG, 4>{446, 300, 96, 30}));
    EXPECT_EQ(place_of(w->speech_label), (std::array<LONG, 4>{12, 340, 530, 24}));
    EXPECT_EQ(list_rows(w->list), (std::vector<std::string>{"No weather alerts heard yet."}));
    EXPECT_EQ(selected(*w), 0);
    EXPECT_EQ(GetFocus(), w->list);
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));

    report_alerts({"Tornado Warning"}, true);
    const auto rows = list_rows(w->list);
    // Still one row: the alert replaced the placeholder instead of joining it.
    ASSERT_EQ(rows.size(), 1u);
    // rfind with position 0 tests only how the row starts; what follows the last comma is left
    // open.
    EXPECT_EQ(rows[0].rfind("Tornado Warning, internet, spoken, ", 0), 0u) << rows[0];
    EXPECT_EQ(selected(*w), 0);
    // The record was not cleared after opening, so this one entry covers the opening and the alert
    // together.
    EXPECT_EQ(said().size(), 1u);
}

TEST_F(AlertsHeard, ANewEntryKeepsTheSelectedEntrySelected) {
    for (const char* name : {"A Watch", "B Watch", "C Watch", "D Watch", "E Watch", "F Watch"})
        add_alert_heard(*app, name, "weather radio", HeardStatus::QuietNotChecked);
    const auto w = open();
    ASSERT_TRUE(w);
    const auto before = list_rows(w->list);
    ASSERT_EQ(before.size(), 6u);
    EXPECT_EQ(before[0].rfind("F Watch, weather radio, quiet, not checked, ", 0), 0u) << before[0];
    // Newest first puts F Watch in row 0 and A Watch in row 5, so row 4 is B Watch. G Watch then
    // pushes every row down by one, and the selection has to follow B Watch to row 5.
    SendMessageW(w->list, LB_SETCURSEL, 4, 0);
    add_alert_heard(*app, "G Watch", "internet", HeardStatus::AlreadySaid);
    const auto after = list_rows(w->list);
    ASSERT_EQ(after.size(), 7u);
    EXPECT_EQ(after[0].rfind("G Watch, internet, already said, ", 0), 0u);
    EXPECT_EQ(selected(*w), 5);
    EXPECT_EQ(after[5], before[4]);
}

TEST_F(AlertsHeard, TheListNeverHoldsMoreThan500) {
    // Watch 0 to Watch 500 are 501 entries, one over the limit, so Watch 0 drops out and Watch 1
    // is last. The comma in the text compared below keeps Watch 10 or Watch 100 from matching.
    for (int i = 0; i < 501; ++i) add_alert_heard(*app, "Watch " + std::to_string(i), "internet", HeardStatus::Spoken);
    EXPECT_EQ(app->alerts_heard.borrow()->size(), 500u);
    EXPECT_EQ(app->alerts_heard.borrow()->back().rfind("Watch 1, ", 0), 0u) << "the oldest went";
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(list_rows(w->list).size(), 500u);
    SendMessageW(w->list, LB_SETCURSEL, 499, 0);
    // Row 499 held Watch 1, which this entry pushes out. Moving the selection down by one would
    // give 500, past the end, so it stays on 499, now Watch 2.
    add_alert_heard(*app, "Watch 501", "internet", HeardStatus::Spoken);
    EXPECT_EQ(selected(*w), 499) << "at most the last row";
}

TEST_F(AlertsHeard, EnterEscapeTheCancelCommandAndCloseAllClose) {
    struct Case {
        // Names the way of closing in failure messages, since all cases share one loop.
        const char* name;
        void (*close)(AlertsHeardWindow&);
    };
    const Case cases[] = {
        {"Enter", [](AlertsHeardWindow& w) { press(w.list, VK_RETURN); }},
        {"Escape", [](AlertsHeardWindow& w) { press(w.list, VK_ESCAPE); }},
        {"the cancel command", [](AlertsHeardWindow& w) { SendMessageW(w.window(), WM_COMMAND, IDCANCEL, 0); }},
        {"Close",
         [](AlertsHeardWindow& w) {
             // The same message a real click makes the button send to its parent: its id and
             // BN_CLICKED in one parameter, its handle in the other.
             SendMessageW(w.window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w.close_button), BN_CLICKED),
                          reinterpret_cast<LPARAM>(w.close_button));
         }},
        {"the close box", [](AlertsHeardWindow& w) { SendMessageW(w.window(), WM_CLOSE, 0, 0); }},
    };
    // All cases run against one program, so each opening also starts from the state the previous
    // closing left behind.
    for (const auto& c : cases) {
        const auto w = open();
        ASSERT_TRUE(w) << c.name;
        EXPECT_FALSE(app->closed_alerts_heard_window.filled()) << "the opening dropped the one closed before";
        speech.said.clear();
        c.close(*w);
        pump();
        expect_closed(w);
        // HasFailure covers the whole test so far, so after one case fails the later ones are
        // named too; the first name is the one to look at.
        if (HasFailure()) ADD_FAILURE() << c.name;
    }
}

// Another dialog window's record, as its slot holds it while it is open.
class OtherDialog final : public ChildWindow {
public:
    // Has no real window: a filled slot alone must be enough to keep the alerts window from
    // opening.
    HWND window() const override { return nullptr; }
};

TEST_F(AlertsHeard, NothingOpensOverAnotherDialogAndABuildFailureIsSaid) {
    app->alert_checklist_window.fill(std::make_shared<OtherDialog>());
    EXPECT_FALSE(open());
    EXPECT_TRUE(said().empty());
    (void)app->alert_checklist_window.take();

    // The other dialog's slot is empty again by now; otherwise open() would be refused before it
    // got as far as building the window.
    gui::testing::fail_windows_titled("Weather alerts heard");
    EXPECT_FALSE(open());
    gui::testing::fail_windows_titled("");
    EXPECT_EQ(said(), (std::vector<std::string>{"The weather alerts heard window couldn't be opened."}));
    // A main window left disabled after the failed build would take no more mouse or keyboard
    // input.
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));

    const auto w = open();
    ASSERT_TRUE(w);
    // Asks for the window a second time while it is open; the slot must still hold the same
    // object, not a new one.
    open_alerts_heard(*app);
    EXPECT_EQ(app->alerts_heard_window.get(), w) << "an open window stays as it is";
}

TEST_F(AlertsHeard, TheChecksInForce) {
    // With no checklist in the settings, the default checks apply.
    EXPECT_EQ(current_alert_checks(*app), default_alert_checks());
    app->settings.borrow_mut()->alert_checklist = std::vector<std::string>{};
    EXPECT_TRUE(current_alert_checks(*app).empty()) << "an empty list is not the same as none";
    app->settings.borrow_mut()->alert_checklist = std::vector<std::string>{"Heat Advisory"};
    EXPECT_EQ(current_alert_checks(*app), (std::vector<std::string>{"Heat Advisory"}));
    // Only Heat Advisory is checked now, so the sentence spoken must leave out Tornado Warning
    // although both arrive in one report.
    report_alerts({"Heat Advisory", "Tornado Warning"}, true);
    EXPECT_EQ(said(), (std::vector<std::string>{"Weather alert in effect: Heat Advisory. The weather channel is in "
                                                "the Band menu, Weather radio."}));
}

}  // namespace
}  // namespace bw
