#include "src/shell/main/decoder_table.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/acars/acars_ui.h"
#include "src/base/system.h"
#include "src/ham/aprs_ui.h"
#include "src/ham/ft8_ui.h"
#include "src/ham/iss.h"
#include "src/ham/iss_ui.h"
#include "src/ham/wspr_ui.h"
#include "src/planes/planes_ui.h"
#include "src/sensors/balloons_ui.h"
#include "src/sensors/sensors_ui.h"
#include "testkit/orbit_elements.h"
#include "tests/windows/shell/dialog_testing.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

// A listener that waits for its stop and hears nothing.
template <class T>
void wait_if_stop(T&&) {}
void wait_if_stop(Receiver<StopRequest>& stop) {
    (void)stop.receive();
}
template <class Body>
Body quiet_listener() {
    return Body([](auto&&... args) { (wait_if_stop(args), ...); });
}

// Each decoder window's controls in their tab order from the one focused at opening, by access
// letter; '-' for a control whose letter does more than move the focus (the planes window's
// "where you are" button).
struct Case {
    DecoderWindow window;
    const char* tab_letters;
};
const Case cases[] = {
    {DecoderWindow::Planes, "pdaksw-t"}, {DecoderWindow::Acars, "mdspkt"},  {DecoderWindow::TalkingPlanes, "pdt"},
    {DecoderWindow::Aprs, "sdnkift"},    {DecoderWindow::Balloons, "bdyt"}, {DecoderWindow::Ft8, "mdytb"},
    {DecoderWindow::Sensors, "sdnywt"},  {DecoderWindow::Wspr, "edytb"},    {DecoderWindow::SpaceStation, "pdwqlt"},
};
static_assert(std::size(cases) == decoder_window_count);

class DecoderWindows : public testing::ShellTest {
protected:
    DecoderWindows() {
        settings.home = HomeLocation{40.44, -79.99};
        settings.plane_logs = false;
    }
    void before_start() override {
        // The space station's passes come from an orbit file of a few hours ago.
        std::filesystem::remove(orbit_file_path());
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
        app->manual_opener = [this](const std::filesystem::path& file) { manuals_opened.push_back(file); };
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
        auto window = app->decoder_window(row.window).get_as<JobWindow>();
        if (window) {
            SetForegroundWindow(window->window());
            pump();
        }
        return window;
    }
    // The controls from the one the window focuses first, as Tab goes through them.
    static std::vector<HWND> tab_order(HWND window) {
        std::vector<HWND> order{GetFocus()};
        for (int i = 0; i < 20; ++i) {
            const HWND next = GetNextDlgTabItem(window, order.back(), FALSE);
            if (!next || next == order.front()) break;
            order.push_back(next);
        }
        return order;
    }

    std::vector<std::filesystem::path> manuals_opened;
};

TEST_F(DecoderWindows, EveryRowHasItsOwnKindMenuItemAndShortcut) {
    for (std::size_t i = 0; i < decoder_table().size(); ++i) {
        const JobWindowKind& row = decoder_table()[i];
        EXPECT_EQ(static_cast<std::size_t>(row.window), i);
        EXPECT_EQ(&decoder_row(row.window), &row);
        ASSERT_TRUE(row.open && row.close && row.menu_item && row.menu_text) << i;
        if (row.job) {
            EXPECT_EQ(decoder_row_of_job(*row.job), &row);
        }
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(decoder_table()[j].shortcut, row.shortcut) << i;
            EXPECT_NE((app->items.*decoder_table()[j].menu_item).id, (app->items.*row.menu_item).id) << i;
        }
    }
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
            const HWND from = order[(i + 1) % order.size()];
            gui::focus(from);
            testing::dialogs::alt_key(from, static_cast<WPARAM>(std::toupper(letters[i])));
            EXPECT_EQ(GetFocus(), order[i]) << letters[i];
        }

        // F1 asks for the manual.
        manuals_opened.clear();
        SendMessageW(order.front(), WM_KEYDOWN, VK_F1, 0);
        pump();
        EXPECT_EQ(manuals_opened, std::vector<std::filesystem::path>{program_folder() / "manual.html"});

        // Escape, from the first control and from the last, closes it and the main window is back.
        for (const bool last : {false, true}) {
            const auto shown = last ? open(row) : w;
            ASSERT_TRUE(shown);
            const std::vector<HWND> controls = tab_order(shown->window());
            const HWND from = last ? controls.back() : controls.front();
            gui::focus(from);
            SetWindowTextW(app->speech_label, L"");
            SendMessageW(from, WM_KEYDOWN, VK_ESCAPE, 0);
            pump();
            EXPECT_FALSE(app->decoder_window(row.window).filled()) << last;
            EXPECT_FALSE(IsWindowVisible(shown->window())) << last;
            EXPECT_EQ(GetFocus(), app->frequency_box) << last;
            EXPECT_EQ(window_text(app->speech_label), row.job ? "Back to the radio" : "") << last;
        }
    }
}

}  // namespace
}  // namespace bw
