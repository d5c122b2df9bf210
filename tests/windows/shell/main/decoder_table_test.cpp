/*
 * Opens the decoder windows through their table and the program's dialogs through their commands,
 * and checks the keyboard in each: Tab order, access letters, F1 and Escape. The fixture puts
 * quiet listeners in place before the app starts, so a window can open its job without hearing
 * anything, and takes them out after the app is torn down. `open` brings a window to the front,
 * `tab_order` then walks its controls from the focused one, and the resulting list drives the key
 * checks. The tests depend on that order, since the walk starts from whatever has the focus.
 */
#include "src/shell/main/decoder_table.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "src/acars/acars_ui.h"
#include "src/base/system.h"
#include "src/ham/aprs_ui.h"
#include "src/ham/ft8_ui.h"
#include "src/ham/iss.h"
#include "src/ham/iss_ui.h"
#include "src/ham/wspr_ui.h"
#include "src/listening/talkgroups_ui.h"
#include "src/planes/planes_ui.h"
#include "src/planes/where_you_are_ui.h"
#include "src/presets/banks_ui.h"
#include "src/presets/ranges_ui.h"
#include "src/presets/scan_ui.h"
#include "src/sensors/balloons_ui.h"
#include "src/sensors/sensors_ui.h"
#include "src/shell/listening_log.h"
#include "src/shell/log_ui.h"
#include "src/shell/main/hooks.h"
#include "src/shell/main/life.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/sound_card_window.h"
#include "src/shell/updates_ui.h"
#include "src/sticks/radios_ui.h"
#include "src/weather/alerts_ui.h"
#include "src/weather/wxwatch_ui.h"
#include "testkit/orbit_elements.h"
#include "testkit/stick_registry.h"
#include "testkit/stick_sim.h"
#include "tests/windows/shell/dialog_testing.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

// A listener that waits for its stop and hears nothing.
template <class T>
void wait_if_stop(T&&) {}
// For a `Receiver<StopRequest>` this overload is chosen over the template, which does nothing with
// the other arguments.
void wait_if_stop(Receiver<StopRequest>& stop) {
    (void)stop.receive();
}
// The listener bodies take different arguments, so the lambda accepts any list and visits it from
// left to right; the body ends once the stop has been received.
template <class Body>
Body quiet_listener() {
    return Body([](auto&&... args) { (wait_if_stop(args), ...); });
}

// Each decoder window's controls in their tab order from the one focused at opening, by access
// letter; '-' for a control whose letter does more than move the focus (the planes window's
// "where you are" button).
struct Case {
    DecoderWindow window;
    // One character for each tab stop, so the length is checked as well: "mdspkt" means six
    // controls, and "pdaksw-t" eight, the seventh of which is counted but not tried by its letter.
    const char* tab_letters;
};
const Case cases[] = {
    {DecoderWindow::Planes, "pdaksw-t"}, {DecoderWindow::Acars, "mdspkt"},  {DecoderWindow::TalkingPlanes, "pdt"},
    {DecoderWindow::Aprs, "sdnkift"},    {DecoderWindow::Balloons, "bdyt"}, {DecoderWindow::Ft8, "mdytb"},
    {DecoderWindow::Sensors, "sdnywt"},  {DecoderWindow::Wspr, "edytb"},    {DecoderWindow::SpaceStation, "pdwqlt"},
};
// A decoder window added without a row here stops the build.
static_assert(std::size(cases) == decoder_window_count);

class DecoderWindows : public testing::ShellTest {
protected:
    DecoderWindows() {
        settings.home = HomeLocation{40.44, -79.99};
        // With an answer already saved, the planes window doesn't put up its question about plane
        // logs, whose box would wait for a reply no test gives.
        settings.plane_logs = false;
    }
    void before_start() override {
        // The space station's passes come from an orbit file of a few hours ago.
        std::filesystem::remove(orbit_file_path());
        // 0.3 of a day is 25,920 seconds, or 7.2 hours. The unnamed stream closes at the end of
        // the statement, so the file is complete before the app starts.
        std::ofstream(orbit_file_path(), std::ios::binary)
            << testkit::station_elements_text(unix_now_seconds() - 0.3 * 86'400.0);
    }
    void SetUp() override {
        decoder_stand_ins(DecoderWindow::Planes).listener_body = quiet_listener<SkyWatchBody>();
        decoder_stand_ins(DecoderWindow::Acars).listener_body = quiet_listener<AcarsJobBody>();
        decoder_stand_ins(DecoderWindow::Aprs).listener_body = quiet_listener<AprsListenerBody>();
        decoder_stand_ins(DecoderWindow::Balloons).listener_body = quiet_listener<BalloonsListenerBody>();
        decoder_stand_ins(DecoderWindow::Ft8).listener_body = quiet_listener<Ft8ListenerBody>();
        decoder_stand_ins(DecoderWindow::Sensors).listener_body = quiet_listener<SensorsListenerBody>();
        decoder_stand_ins(DecoderWindow::Wspr).listener_body = quiet_listener<WsprListenerBody>();
        decoder_stand_ins(DecoderWindow::SpaceStation).listener_body = quiet_listener<PictureListenerBody>();
        ShellTest::SetUp();
    }
    void TearDown() override {
        if (app) {
            for (const JobWindowKind& row : decoder_table()) row.close(*app);
        }
        pump();
        ShellTest::TearDown();
        for (const JobWindowKind& row : decoder_table()) decoder_stand_ins(row.window) = {};
        std::filesystem::remove(orbit_file_path());
    }

    std::shared_ptr<JobWindow> open(const JobWindowKind& row) {
        row.open(app);
        pump();
        // Null when the slot is empty or holds another type of window; the callers check for that.
        auto window = app->decoder_window(row.window).get_as<JobWindow>();
        if (window) {
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    // The controls from the one the window focuses first, as Tab goes through them.
    static std::vector<HWND> tab_order(HWND window) {
        // The window must be in front with its focus set before this is called, because the list
        // begins with `GetFocus()`.
        std::vector<HWND> order{GetFocus()};
        // `GetNextDlgTabItem` wraps round, so coming back to the first control ends the walk. The
        // limit ends it when the first control is never met again, for example if the focus began
        // on something that is no tab stop.
        for (int i = 0; i < 20; ++i) {
            const HWND next = GetNextDlgTabItem(window, order.back(), FALSE);
            if (!next || next == order.front()) break;
            order.push_back(next);
        }
        return order;
    }

    // F1 pressed with the focus on each control in turn: each press asks for the manual once.
    void expect_f1_opens_the_manual(HWND window, const std::vector<HWND>& controls) {
        SetForegroundWindow(window);
        SetActiveWindow(window);
        pump();
        // The hook call below carries no window handle, so the test first makes sure that this
        // window is the active one.
        ASSERT_EQ(GetActiveWindow(), window);
        for (const HWND control : controls) {
            manuals_opened.clear();
            gui::focus(control);
            // A result of 1 tells the system that the hook has taken the key, so the control never
            // sees it. The release must be taken as well, but without opening the manual a second
            // time.
            EXPECT_EQ(keyboard_hook_proc(HC_ACTION, VK_F1, 1), 1) << window_text(control);
            EXPECT_EQ(keyboard_hook_proc(HC_ACTION, VK_F1, 1 | key_released), 1) << window_text(control);
            EXPECT_EQ(manuals_opened, std::vector<std::filesystem::path>{program_folder() / "manual.html"})
                << window_text(control);
        }
    }

    // Bits 30 and 31 of a key message's `lParam`: the key was down before, and it is now being
    // released. Joined with 1, the repeat count, they describe a single key-up.
    static constexpr LPARAM key_released = static_cast<LPARAM>(3u << 30);
};

TEST_F(DecoderWindows, EveryRowHasItsOwnKindMenuItemAndShortcut) {
    for (std::size_t i = 0; i < decoder_table().size(); ++i) {
        const JobWindowKind& row = decoder_table()[i];
        // The table is indexed by the enum's value, so a row out of its place would give another
        // window's commands.
        EXPECT_EQ(static_cast<std::size_t>(row.window), i);
        EXPECT_EQ(&decoder_row(row.window), &row);
        ASSERT_TRUE(row.open && row.close && row.menu_item && row.menu_text) << i;
        // Not every row has a job; those that do must be found again from it.
        if (row.job) {
            EXPECT_EQ(decoder_row_of_job(*row.job), &row);
        }
        // Comparing with the earlier rows alone still covers each pair once.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(decoder_table()[j].shortcut, row.shortcut) << i;
            EXPECT_NE((app->items.*decoder_table()[j].menu_item).id, (app->items.*row.menu_item).id) << i;
        }
    }
    // These jobs have no decoder window, so the lookup has to give null and not some row.
    EXPECT_EQ(decoder_row_of_job(Job::Radio), nullptr);
    EXPECT_EQ(decoder_row_of_job(Job::WeatherWatch), nullptr);
}

TEST_F(DecoderWindows, TabLettersF1AndEscapeInEveryWindow) {
    for (const Case& c : cases) {
        const JobWindowKind& row = decoder_row(c.window);
        SCOPED_TRACE(row.menu_text);
        const auto w = open(row);
        ASSERT_TRUE(w);

        // Tab goes through the controls in their order, and each letter focuses its control.
        const std::vector<HWND> order = tab_order(w->window());
        const std::string letters = c.tab_letters;
        ASSERT_EQ(order.size(), letters.size());
        for (std::size_t i = 0; i < letters.size(); ++i) {
            if (letters[i] == '-') continue;
            // The focus starts on the following control, so the letter has to move it. For the
            // last letter of "mdspkt", index 5, the start wraps to index 0.
            const HWND from = order[(i + 1) % order.size()];
            gui::focus(from);
            // Letter keys have the codes of the capitals. A small 't' is 0x74, which is the code
            // of F5.
            testing::dialogs::alt_key(from, static_cast<WPARAM>(std::toupper(letters[i])));
            EXPECT_EQ(GetFocus(), order[i]) << letters[i];
        }

        // F1 asks for the manual.
        manuals_opened.clear();
        SendMessageW(order.front(), WM_KEYDOWN, VK_F1, 0);
        pump();
        EXPECT_EQ(manuals_opened, std::vector<std::filesystem::path>{program_folder() / "manual.html"});
        // So does the F1 key itself, which the keyboard hook takes before any control, from each one.
        expect_f1_opens_the_manual(w->window(), order);

        // Escape, from the first control and from the last, closes it and the main window is back.
        for (const bool last : {false, true}) {
            // The first Escape closed the window, so the second round opens a new one.
            const auto shown = last ? open(row) : w;
            ASSERT_TRUE(shown);
            const std::vector<HWND> controls = tab_order(shown->window());
            const HWND from = last ? controls.back() : controls.front();
            gui::focus(from);
            // Emptied first, so that any text found afterwards was put there by this close.
            SetWindowTextW(app->speech_label, L"");
            SendMessageW(from, WM_KEYDOWN, VK_ESCAPE, 0);
            pump();
            EXPECT_FALSE(app->decoder_window(row.window).filled()) << last;
            EXPECT_FALSE(IsWindowVisible(shown->window())) << last;
            EXPECT_EQ(GetFocus(), app->frequency_box) << last;
            // The radio is announced as back only for windows with a job; the others leave the
            // label empty.
            EXPECT_EQ(window_text(app->speech_label), row.job ? "Back to the radio" : "") << last;
        }
    }
}

// The dialog windows and the two inside them, each opened as its command opens it; the window it
// gives is open and in front.
TEST_F(DecoderWindows, F1OpensTheManualInEveryDialogWindowFromEachControl) {
    const testing::OneSoundCard speakers;
    testkit::ScopedSimUsb usb;
    const testkit::ScopedStickRegistry registry(program_folder() / "radios f1 test.txt");
    const std::filesystem::path log = listening_log_path();
    // The test writes this file and removes it at the end, so a log that was there before must not
    // be touched.
    ASSERT_FALSE(std::filesystem::exists(log));
    std::ofstream(log, std::ios::binary) << "12:00 PM 1/1/2026, FRS channel 1, 462.5625 MHz\r\n";

    // An empty slot gives null, so a command that opened nothing fails the check in the loop by
    // its name.
    const auto in = [](const ChildWindowSlot& slot) -> HWND {
        const std::shared_ptr<ChildWindow> open = slot.get();
        return open ? open->window() : nullptr;
    };
    struct DialogCase {
        const char* name;
        std::function<HWND()> open;
    };
    // The cases run in order on one app, and some build on earlier ones: the sticks plugged in for
    // "Radios" are still there for the rename dialog.
    const DialogCase dialogs[] = {
        {"Sound output",
         [&] {
             choose_sound_card_window(*app);
             return in(app->sound_card_window);
         }},
        {"the name window",
         [&] {
             open_name_window(app, PagerTones{1000.0f, 1500.0f});
             return in(app->name_window);
         }},
        {"Add a preset",
         [&] {
             open_add_preset_dialog(app);
             return in(app->add_preset_dialog);
         }},
        {"Save as a quick preset",
         [&] {
             ask_quick_preset_slot(app, ListPurpose{ListPurpose::Kind::SaveHereToQuickSlot});
             return in(app->list_dialog);
         }},
        {"Scan chosen banks",
         [&] {
             open_scan_banks_dialog(app);
             return in(app->scan_banks_dialog);
         }},
        {"Last heard",
         [&] {
             // Gives the list a row before the window opens. The borrow ends with the statement,
             // so the window is free to read the same fields.
             app->scan_fields.borrow_mut()->last_heard.push_back(
                 LastHeard{Band::Frs, "FRS channel 12", "12:07 AM", 467'662'500, Mode::Nfm});
             open_last_heard_window(*app);
             return in(app->last_heard_window);
         }},
        {"Scan settings",
         [&] {
             open_scan_settings(*app);
             return in(app->scan_settings_window);
         }},
        {"Scan ranges",
         [&] {
             open_scan_ranges_window(*app);
             return in(app->scan_ranges_window);
         }},
        {"the range dialog",
         [&] {
             open_scan_ranges_window(*app);
             open_range_dialog(*app, false);
             return in(app->range_window);
         }},
        {"Talkgroups",
         [&] {
             open_talkgroups_window(*app);
             return in(app->talkgroups_window);
         }},
        {"Radios",
         [&] {
             for (const char* serial : {"00000001", "00000002"}) {
                 testkit::StickConfig config;
                 config.serial = UsbString::present(serial);
                 usb->plug(std::move(config));
             }
             // Brings the recorded count up to the two sticks just plugged in, before the window
             // opens.
             app->life->tick.last_stick_count = stick_count();
             open_radios_window(*app);
             return in(app->radios_window);
         }},
        {"the stick rename dialog",
         [&] {
             open_radios_window(*app);
             const auto radios = app->radios_window.get_as<RadiosWindow>();
             if (!radios) return HWND{};
             // A stick is selected first, so the rename command has one to work on. Its dialog is
             // kept in the Radios window's record, not in a slot of the app.
             gui::list_select(radios->list, 0);
             open_rename_dialog(*app, radios);
             return radios->rename_dialog ? radios->rename_dialog->window() : HWND{};
         }},
        {"Updates",
         [&] {
             open_updates_window(app, UpdatesWindowMode::Updated, "Heading", "Body");
             return in(app->updates_window);
         }},
        {"Your listening log",
         [&] {
             open_listening_log(app);
             return in(app->listening_log_window);
         }},
        {"Weather watch channel",
         [&] {
             open_wxwatch_channel_window(*app);
             return in(app->wxwatch_channel_window);
         }},
        {"Weather watch counties",
         [&] {
             open_wxwatch_counties_window(*app);
             return in(app->wxwatch_counties_window);
         }},
        {"Alert checklist",
         [&] {
             open_alert_checklist(*app);
             return in(app->alert_checklist_window);
         }},
        {"Weather alerts heard",
         [&] {
             open_alerts_heard(*app);
             return in(app->alerts_heard_window);
         }},
        {"Where you are",
         [&] {
             show_where_you_are_over_main_window(app);
             return in(app->where_you_are_window);
         }},
        {"Where you are over the planes window",
         [&] {
             // This dialog belongs to the planes window, which must be open first, and it is
             // looked up through that window.
             if (!open(decoder_row(DecoderWindow::Planes))) return HWND{};
             open_where_you_are(app, false);
             const auto dialog = planes_where_dialog(*app);
             return dialog ? dialog->window() : HWND{};
         }},
    };
    for (const DialogCase& c : dialogs) {
        SCOPED_TRACE(c.name);
        const HWND window = c.open();
        pump();
        ASSERT_TRUE(window);
        expect_f1_opens_the_manual(window, tab_order(window));

        // Escape closes it, and the window it was opened from.
        const HWND owner = GetWindow(window, GW_OWNER);
        SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
        pump();
        // A dialog opened over another window, such as the rename dialog over Radios, leaves that
        // window open, so it is closed as well before the next case.
        if (owner != app->main_window.handle()) {
            SendMessageW(owner, WM_COMMAND, IDCANCEL, 0);
            pump();
        }
        // A child window left open could change how the next command behaves, so the test stops
        // here.
        ASSERT_FALSE(any_child_window_open(*app));
    }
    std::filesystem::remove(log);
}

}  // namespace
}  // namespace bw
