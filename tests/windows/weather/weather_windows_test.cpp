// The Weather menu's three choice windows: the Alert checklist, the Weather watch channel window and
// the Weather watch counties window.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "src/base/files.h"
#include "src/shell/settings.h"
#include "src/weather/alerts_ui.h"
#include "src/weather/same/alert_names.h"
#include "src/weather/wxwatch_ui.h"
#include "tests/windows/shell/dialog_testing.h"
#include "tests/windows/weather/weather_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;
using namespace testing::dialogs;

// Opens the windows through their menu commands and works them with the messages that keys and
// clicks cause, then compares rows, focus, speech and the settings file. Checks of the file go
// through the saved text, so they also cover how a value is written.
class WeatherWindows : public testing::WeatherTest {
protected:
    void menu(const gui::MenuItem& item) {
        SendMessageW(app->main_window.handle(), WM_COMMAND, MAKEWPARAM(item.id, 0), 0);
        pump();
    }
    std::string settings_text() { return read_file_bytes(settings_path()).value_or(""); }
    // The line breaks on both sides make this match a whole line, so a longer list that merely
    // begins with the expected one is not accepted. A line at the very start of the file would not
    // be found.
    bool saved(const std::string& line) { return settings_text().find("\r\n" + line + "\r\n") != std::string::npos; }
    // Writes settings.txt with a line nothing else writes, so a rewrite shows.
    void mark_settings_file() { ASSERT_TRUE(write_file_whole(settings_path(), "untouched\r\n")); }
    // An open window disables the main window. Closing has to enable it again and put the focus
    // back in the frequency box, or the keyboard user is left nowhere.
    void expect_given_back() {
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetFocus(), app->frequency_box);
    }
    // The shared pointer keeps the record alive after the slot is emptied, so a test can still
    // compare it once the window has closed.
    std::shared_ptr<AlertChecklistWindow> checklist() {
        return app->alert_checklist_window.get_as<AlertChecklistWindow>();
    }
    std::shared_ptr<WxWatchChannelWindow> channel() {
        return app->wxwatch_channel_window.get_as<WxWatchChannelWindow>();
    }
    std::shared_ptr<WxWatchCountiesWindow> counties() {
        return app->wxwatch_counties_window.get_as<WxWatchCountiesWindow>();
    }
    // With nothing selected the list reports -1, which becomes a huge index here. at() then
    // throws, and the test fails instead of reading outside the rows.
    std::string row(HWND list, int r) { return list_rows(list).at(static_cast<std::size_t>(r)); }
    std::string selected_row(HWND list) { return row(list, gui::list_selection(list)); }
};

TEST_F(WeatherWindows, AlertChecklistLayoutKeysAndClosing) {
    menu(app->items.alert_checklist);
    const auto w = checklist();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Alert checklist");
    EXPECT_EQ(window_text(w->label), "Alerts that speak and wake you (Space checks or unchecks):");
    EXPECT_EQ(window_text(w->put_back_button), "&Put back the starting checks");
    EXPECT_EQ(window_text(w->close_button), "Close");
    EXPECT_EQ(window_text(w->list), "Alerts that speak and wake you");
    expect_place(w->label, 12, 12, 470, 24);
    expect_place(w->list, 12, 40, 470, 290);
    expect_place(w->put_back_button, 12, 340, 250, 30);
    expect_place(w->close_button, 386, 340, 96, 30);
    expect_place(w->speech_label, 12, 380, 470, 24);
    const auto rows = list_rows(w->list);
    // The count includes the group rows, so positions run from 0 to 147 and an alert's row is not
    // its place among the alerts.
    ASSERT_EQ(rows.size(), 148u);
    EXPECT_EQ(rows[0], "Storms and wind, group");
    EXPECT_EQ(rows[2], "Tornado Warning, checked");
    EXPECT_EQ(gui::list_selection(w->list), 0);
    EXPECT_EQ(GetFocus(), w->list);
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));

    speech.said.clear();
    // The selection is already on the first group, so Page Up has nowhere to go and says so.
    press(w->list, VK_PRIOR);
    press(w->list, VK_SPACE);  // on a group row: nothing
    press(w->list, VK_DOWN);
    press(w->list, VK_DOWN);
    press(w->list, VK_SPACE);
    // A real key press brings a character after the key message. The row must change once for the
    // pair; a second change would leave Tornado Warning checked again.
    character(w->list, ' ');
    EXPECT_EQ(row(w->list, 2), "Tornado Warning, not checked");
    EXPECT_EQ(gui::list_selection(w->list), 2);
    press(w->list, VK_NEXT);
    EXPECT_EQ(selected_row(w->list), "Floods, group");
    // Row 145 lies in the last group. Setting the selection by message sends no notification, so
    // the window has to read the current selection when the next key arrives.
    SendMessageW(w->list, LB_SETCURSEL, 145, 0);
    press(w->list, VK_NEXT);
    EXPECT_EQ(gui::list_selection(w->list), 145) << "the selection stays";
    // Three sentences for the whole sequence: Space on a group row, the arrow moves and the
    // successful jump to Floods add none of their own.
    EXPECT_EQ(speech.said, (std::vector<std::string>{"No more groups.", "not checked", "No more groups."}));

    speech.said.clear();
    click(w->put_back_button);
    EXPECT_EQ(speech.said, (std::vector<std::string>{"Starting checks put back. 36 alerts checked."}));
    EXPECT_EQ(row(w->list, 2), "Tornado Warning, checked");
    EXPECT_EQ(gui::list_selection(w->list), 145);
    EXPECT_EQ(GetFocus(), w->list);
    // Row 1 is Tornado Watch. Unchecking it takes the 36 starting checks to the 35 announced on
    // closing.
    SendMessageW(w->list, LB_SETCURSEL, 1, 0);
    press(w->list, VK_SPACE);

    speech.said.clear();
    press(w->list, VK_RETURN);
    // The character of the Enter key arrives after the window has closed and must not close or
    // announce anything a second time.
    character(w->list, '\r');
    EXPECT_FALSE(app->alert_checklist_window.filled());
    // Closing moves the record to a second slot, where it stays until the window is opened again.
    EXPECT_EQ(app->closed_alert_checklist_window.get(), w);
    expect_given_back();
    EXPECT_EQ(speech.said, (std::vector<std::string>{"35 alerts checked."}));
    std::vector<std::string> expected = default_alert_checks();
    expected.erase(expected.begin());  // Tornado Watch
    EXPECT_TRUE(saved("alert checklist=" + join_alert_checks(expected))) << settings_text();
    EXPECT_EQ(app->settings.borrow()->alert_checklist, expected);

    // Every alert but one unchecked: the singular count, the names in table order.
    app->settings.borrow_mut()->alert_checklist = std::vector<std::string>{};
    menu(app->items.alert_checklist);
    const auto again = checklist();
    ASSERT_TRUE(again);
    EXPECT_FALSE(app->closed_alert_checklist_window.filled()) << "the opening dropped the one closed before";
    EXPECT_EQ(row(again->list, 2), "Tornado Warning, not checked");
    // The last of the 148 rows, Administrative Message, becomes the one checked alert.
    SendMessageW(again->list, LB_SETCURSEL, 147, 0);
    press(again->list, VK_SPACE);
    speech.said.clear();
    press(again->list, VK_ESCAPE);
    EXPECT_EQ(speech.said, (std::vector<std::string>{"1 alert checked."}));
    EXPECT_TRUE(saved("alert checklist=Administrative Message"));
}

// Another dialog window's record, as its slot holds it while it is open.
class OtherDialog final : public ChildWindow {
public:
    HWND window() const override { return nullptr; }
};

TEST_F(WeatherWindows, EachClosesEveryWayOpensAloneAndSaysWhenItCantBeBuilt) {
    struct Window {
        const char* title;
        const gui::MenuItem* item;
        ChildWindowSlot* slot;
        const char* failed;
        const char* closing_said;  // by a close that keeps what was there
    };
    // The channel window says nothing when cancelled, hence the null. The counties window counts 0
    // here, against 1 in the fixture that sets a home location.
    const Window windows[] = {
        {"Alert checklist", &app->items.alert_checklist, &app->alert_checklist_window,
         "The alert checklist window couldn't be opened.", "36 alerts checked."},
        {"Brindlewick's SDR - Weather watch channel", &app->items.weather_watch_channel, &app->wxwatch_channel_window,
         "The weather watch channel window couldn't be opened.", nullptr},
        {"Weather watch counties: check the ones you want alerts for", &app->items.weather_watch_counties,
         &app->wxwatch_counties_window, "The weather watch counties window couldn't be opened.", "0 counties checked."},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.title);
        // A filled slot of some other window is enough to block the opening, even though its
        // record has no real window.
        app->alerts_heard_window.fill(std::make_shared<OtherDialog>());
        menu(*w.item);
        EXPECT_FALSE(w.slot->filled()) << "nothing while another child window is open";
        (void)app->alerts_heard_window.take();

        // Makes the creation of the window with this title fail. It has to be reset right after
        // the attempt, or the openings further down would fail too.
        gui::testing::fail_windows_titled(w.title);
        speech.said.clear();
        menu(*w.item);
        gui::testing::fail_windows_titled("");
        EXPECT_FALSE(w.slot->filled());
        EXPECT_EQ(speech.said, (std::vector<std::string>{w.failed}));
        // A failed opening must not leave the main window disabled, since there would be no child
        // window whose closing could enable it.
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));

        const std::vector<std::string> expected_said =
            w.closing_said ? std::vector<std::string>{w.closing_said} : std::vector<std::string>{};
        // Each lambda has a type of its own. The plus sign turns both into the same function
        // pointer type, without which the list's element type could not be deduced.
        const auto closers = {
            +[](HWND window) { SendMessageW(window, WM_COMMAND, IDCANCEL, 0); },
            +[](HWND window) { SendMessageW(window, WM_CLOSE, 0, 0); },
        };
        for (auto close : closers) {
            menu(*w.item);
            // Holding the record here lets the window handle be asked about after the slot has
            // been emptied.
            const auto open = w.slot->get();
            ASSERT_TRUE(open);
            EXPECT_EQ(window_text(open->window()), w.title);
            menu(*w.item);
            EXPECT_EQ(w.slot->get(), open) << "an open window stays as it is";
            speech.said.clear();
            close(open->window());
            pump();
            EXPECT_FALSE(w.slot->filled());
            EXPECT_FALSE(IsWindowVisible(open->window()));
            expect_given_back();
            EXPECT_EQ(speech.said, expected_said);
        }
    }
}

TEST_F(WeatherWindows, ChannelWindowLayoutNowFieldAndChoices) {
    app->settings.borrow_mut()->weather_watch_channel = 162'550'000;
    app->settings.borrow_mut()->weather_watch_found = 162'400'000;
    // Set before the window exists, so the Now field has to be filled from the stored status on
    // opening. The later call checks that an open window follows changes.
    set_wxwatch_status(*app, "Listening to 162.550 on Radio 2.");
    menu(app->items.weather_watch_channel);
    auto w = channel();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->channel_label), "Weather watch channel:");
    EXPECT_EQ(window_text(w->list), "Weather watch channel");
    EXPECT_EQ(window_text(w->now_label), "Now:");
    EXPECT_EQ(window_text(w->ok_button), "OK");
    EXPECT_EQ(window_text(w->cancel_button), "Cancel");
    expect_place(w->channel_label, 12, 12, 430, 24);
    expect_place(w->list, 12, 40, 430, 150);
    expect_place(w->now_label, 12, 198, 430, 24);
    expect_place(w->now_field, 12, 224, 430, 26);
    expect_place(w->ok_button, 240, 260, 96, 30);
    expect_place(w->cancel_button, 346, 260, 96, 30);
    expect_place(w->speech_label, 12, 296, 430, 24);
    EXPECT_EQ(list_rows(w->list), wxwatch_channel_rows());
    // Row 0 is the strongest-channel choice and the fixed channels follow in rising order: 162.475
    // is row 4 and 162.550 row 7. The chosen channel is selected here, not the found 162.400.
    EXPECT_EQ(gui::list_selection(w->list), 7);
    EXPECT_EQ(GetFocus(), w->list);
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_EQ(window_text(w->now_field), "Listening to 162.550 on Radio 2.");
    EXPECT_TRUE(GetWindowLongW(w->now_field, GWL_STYLE) & ES_READONLY);
    set_wxwatch_status(*app, "Finding the strongest weather channel.");
    EXPECT_EQ(window_text(w->now_field), "Finding the strongest weather channel.");

    // OK on the chosen channel: nothing saved, sent or said.
    mark_settings_file();
    speech.said.clear();
    click(w->ok_button);
    EXPECT_FALSE(app->wxwatch_channel_window.filled());
    expect_given_back();
    EXPECT_TRUE(speech.said.empty());
    EXPECT_EQ(settings_text(), "untouched\r\n");

    // A running watch (its command channel in the test's hands) is sent the choice.
    auto [commands, received] = make_channel<WxWatchCommand>();
    // The default-made thread runs nothing and is not joinable, so the worker can be dropped at
    // the end without a join. Commands stay in the channel for the test to read.
    app->wxwatch_worker.set(WxWatchWorker{std::move(commands), std::thread()});
    menu(app->items.weather_watch_channel);
    w = channel();
    ASSERT_TRUE(w);
    press(w->list, VK_UP);
    press(w->list, VK_UP);
    press(w->list, VK_UP);
    EXPECT_EQ(selected_row(w->list), "162.475");
    press(w->now_field, VK_ESCAPE);  // the Now field's Escape cancels
    EXPECT_FALSE(app->wxwatch_channel_window.filled());
    // Moving through the list stores nothing by itself; the three steps up are forgotten on
    // cancel.
    EXPECT_EQ(app->settings.borrow()->weather_watch_channel, 162'550'000u);

    menu(app->items.weather_watch_channel);
    w = channel();
    ASSERT_TRUE(w);
    SendMessageW(w->list, LB_SETCURSEL, 4, 0);
    speech.said.clear();
    press(w->list, VK_RETURN);
    character(w->list, '\r');
    EXPECT_EQ(speech.said, (std::vector<std::string>{"Weather watch channel: 162.475."}));
    EXPECT_TRUE(saved("weather watch channel=162475000"));
    EXPECT_TRUE(saved("weather watch found=162400000")) << "a fixed channel keeps the found one";
    // This is the first command in the channel, which also shows that the cancelled window before
    // it sent none.
    EXPECT_EQ(received.try_receive().value, WxWatchCommand{wxwatch_command::FixedChannel{162'475'000}});

    // Row 0 while the watch runs: the watch's own sentence follows, nothing here.
    menu(app->items.weather_watch_channel);
    w = channel();
    ASSERT_TRUE(w);
    EXPECT_EQ(gui::list_selection(w->list), 4);
    SendMessageW(w->list, LB_SETCURSEL, 0, 0);
    speech.said.clear();
    click(w->ok_button);
    EXPECT_TRUE(speech.said.empty());
    EXPECT_TRUE(saved("weather watch channel=strongest"));
    // Asking for the strongest channel removes the earlier result from the file, unlike a fixed
    // channel, which keeps it.
    EXPECT_EQ(settings_text().find("weather watch found="), std::string::npos);
    EXPECT_EQ(received.try_receive().value, WxWatchCommand{wxwatch_command::FindStrongest{}});
    (void)app->wxwatch_worker.take();

    // Row 0 with no watch running says so.
    menu(app->items.weather_watch_channel);
    w = channel();
    ASSERT_TRUE(w);
    EXPECT_EQ(gui::list_selection(w->list), 0);
    speech.said.clear();
    // Enter in the read-only Now field confirms the choice just as OK does.
    press(w->now_field, VK_RETURN);
    EXPECT_EQ(speech.said, (std::vector<std::string>{"Weather watch channel: find the strongest."}));
}

class WeatherWindowsPlaced : public WeatherWindows {
protected:
    // Set in the constructor because the application is built from these settings before the test
    // body runs. The point lies in Travis County, Texas, which the tests expect as the home
    // county.
    WeatherWindowsPlaced() { settings.home = HomeLocation{30.33, -97.78}; }
};

TEST_F(WeatherWindowsPlaced, CountiesWindowOpensOnTheHomeCountyAndTicksStateByState) {
    menu(app->items.weather_watch_counties);
    auto w = counties();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->state_label), "&State:");
    EXPECT_EQ(window_text(w->counties_label), "Counties (Space checks or unchecks):");
    EXPECT_EQ(window_text(w->list), "Counties");
    EXPECT_EQ(window_text(w->close_button), "Close");
    expect_place(w->state_label, 12, 14, 60, 24);
    expect_drop_down_place(w->state_box, 76, 10, 366, 300);
    EXPECT_EQ(gui::testing::given_accessible_name(w->state_box), "State");
    expect_place(w->counties_label, 12, 48, 430, 24);
    expect_place(w->list, 12, 76, 430, 240);
    expect_place(w->close_button, 346, 326, 96, 30);
    expect_place(w->speech_label, 12, 364, 430, 24);
    EXPECT_EQ(SendMessageW(w->state_box, CB_GETCOUNT, 0, 0), 53);
    EXPECT_EQ(w->states[static_cast<std::size_t>(gui::combo_selection(w->state_box))].name, "Texas");
    // Just the counties of Texas: the home county is among them, so no extra row is added at the
    // end.
    EXPECT_EQ(list_rows(w->list).size(), 254u);
    EXPECT_EQ(selected_row(w->list), "Travis County, checked");
    EXPECT_EQ(GetFocus(), w->list);

    // Looking only: the nearest-county behaviour stays.
    mark_settings_file();
    speech.said.clear();
    press(w->list, VK_RETURN);
    EXPECT_FALSE(app->wxwatch_counties_window.filled());
    expect_given_back();
    // The nearest county counts as checked although no list is stored. Closing without a change
    // must not write one, as that would replace the nearest-county rule with a fixed choice.
    EXPECT_EQ(speech.said, (std::vector<std::string>{"1 county checked."}));
    EXPECT_EQ(settings_text(), "untouched\r\n");

    menu(app->items.weather_watch_counties);
    w = counties();
    ASSERT_TRUE(w);
    speech.said.clear();
    press(w->list, VK_SPACE);
    character(w->list, ' ');
    EXPECT_EQ(selected_row(w->list), "Travis County, not checked");
    press(w->list, VK_SPACE);
    EXPECT_EQ(selected_row(w->list), "Travis County, checked");
    EXPECT_EQ(speech.said, (std::vector<std::string>{"not checked", "checked"}));

    // Another state: Travis County follows its counties with its state's name. Enter in the state
    // box moves to the list.
    gui::focus(w->state_box);
    // Looked up by name, so the test does not depend on where Oklahoma stands in the list.
    const int oklahoma = static_cast<int>(
        std::find_if(w->states.begin(), w->states.end(), [](const StateItem& s) { return s.name == "Oklahoma"; }) -
        w->states.begin());
    gui::combo_select(w->state_box, oklahoma);
    // Windows sends this notification for a user's choice but not for a selection made by code, so
    // the test sends it by hand.
    SendMessageW(w->window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w->state_box), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(w->state_box));
    pump();
    press(w->state_box, VK_RETURN);
    EXPECT_EQ(GetFocus(), w->list);
    auto rows = list_rows(w->list);
    // A checked county of another state stays reachable as an additional last row, with its
    // state's name to tell it from the counties shown.
    EXPECT_EQ(rows.back(), "Travis County, Texas, checked");
    EXPECT_EQ(rows.front(), "Adair County, not checked");
    EXPECT_EQ(gui::list_selection(w->list), static_cast<int>(rows.size() - 1))
        << "no Oklahoma county is checked: the home county's row";

    // The state already shown: the list is not filled again.
    SendMessageW(w->list, LB_SETCURSEL, 5, 0);
    // Row 5 serves as a marker: filling the list again would move the selection back to the home
    // county's row.
    SendMessageW(w->window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w->state_box), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(w->state_box));
    pump();
    EXPECT_EQ(gui::list_selection(w->list), 5);

    // Unticking the only county stores an empty list.
    SendMessageW(w->list, LB_SETCURSEL, static_cast<WPARAM>(rows.size() - 1), 0);
    press(w->list, VK_SPACE);
    speech.said.clear();
    press(w->list, VK_ESCAPE);
    EXPECT_EQ(speech.said, (std::vector<std::string>{"0 counties checked."}));
    EXPECT_TRUE(saved("weather watch counties=")) << settings_text();
    // A stored empty list differs from no stored list: it means no county is wanted, where a
    // missing one would bring back the nearest county.
    EXPECT_EQ(app->settings.borrow()->weather_watch_counties, std::vector<std::string>{});

    // Opened again on the empty list: Texas, and the home county selected but not checked.
    menu(app->items.weather_watch_counties);
    w = counties();
    ASSERT_TRUE(w);
    // The home location still decides the state and the selected row, while the check mark comes
    // from the stored list, which is now empty.
    EXPECT_EQ(selected_row(w->list), "Travis County, not checked");
    speech.said.clear();
    click(w->close_button);
    EXPECT_EQ(speech.said, (std::vector<std::string>{"0 counties checked."}));
}

}  // namespace
}  // namespace bw
