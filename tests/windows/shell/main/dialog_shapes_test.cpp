// Every window shaped as a dialog keeps its place, its client size, its frame and its owner.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "platform/win32/gui/gui.h"
#include "src/planes/where_you_are_ui.h"
#include "src/presets/scan_ui.h"
#include "src/shell/log_ui.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/job_window.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/sound_card_window.h"
#include "src/shell/updates_ui.h"
#include "src/weather/alerts_ui.h"
#include "testkit/fake_audio_out.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;

const audio::OutputConfig stereo{48'000, 2, audio::SampleFormat::F32};

// The audio host is swapped for a fake one with a known set of cards, so the sound card window has
// the same height on every machine.
class DialogShapes : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Two devices and the default choice give the sound card window three rows. Its expected
        // height is 30 * 3 + 110 = 200, so a change to this list must be matched in that row of
        // the table.
        host.devices = {{"Speakers", stereo, {}, {}, {}}, {"Headphones", stereo, {}, {}, {}}};
        host.default_device = 0;
        audio::set_audio_host(&host);
    }
    void TearDown() override {
        // The base tears down first, while the fake host is still installed. The pointer is then
        // cleared before the member it points to is destroyed.
        ShellTest::TearDown();
        audio::set_audio_host(nullptr);
    }
    testkit::FakeAudioHost host;
};

// Gives the screen's scale relative to 96 dots per inch, so that the table can hold unscaled
// sizes. At 144 DPI the result is 1.5, and a width of 440 is expected as 660 pixels.
double scale() {
    const HDC dc = GetDC(nullptr);
    const double s = GetDeviceCaps(dc, LOGPIXELSY) / 96.0;
    ReleaseDC(nullptr, dc);
    return s;
}

// A window made for one row: its handle, and whatever keeps it alive until the row is checked.
struct Made {
    HWND window = nullptr;
    // The void pointer can hold a record of any type and still destroys it properly. It stays
    // empty for the main window, which exists before its row runs.
    std::shared_ptr<void> keep;
};

TEST_F(DialogShapes, EachWindowHasItsPlaceSizeFrameAndOwner) {
    const HWND main = app->main_window.handle();
    struct Case {
        const char* name;
        int width, height;
        bool owned_by_main;  // else owned by no window
        bool minimize_box;
        std::function<Made()> make;
    };
    // The builders return different record types, so this is generic. A failed build becomes an
    // empty Made, which the ASSERT in the loop reports, and a good one is held by its shared
    // pointer.
    const auto from = [](const auto& built) -> Made {
        if (!built) return {};
        return Made{(*built)->window(), *built};
    };
    // The rows hold functions, not windows, so each window is made only when the loop reaches its
    // row.
    const std::vector<Case> cases = {
        {"listening log", 560, 360, true, false, [&] { return from(build_listening_log_window(app, "")); }},
        {"last heard", 440, 300, true, false, [&] { return from(build_last_heard_window(*app)); }},
        {"scan settings", 440, 200, true, false, [&] { return from(scan_settings_dialog(*app)); }},
        {"alerts heard", 560, 380, true, false, [&] { return from(build_alerts_heard_window(*app)); }},
        {"where you are", 440, 300, true, false, [&] { return from(build_where_you_are_window(app, main)); }},
        {"job window", 560, 560, true, false,
         [&] {
             // The record is created by the row itself and filled by make_job_window, so it has to
             // be passed on as the keeper too.
             auto record = std::make_shared<JobWindow>();
             if (!make_job_window(*record, app, "Brindlewick's SDR - FT8", 560, 560)) return Made{};
             return Made{record->window(), record};
         }},
        {"name window", 400, 130, true, false,
         [&] {
             // The window is picked up from its slot after the messages have run. An empty slot
             // gives an empty Made and fails the row.
             open_name_window(app, PagerTones{1000.0f, 1500.0f});
             pump();
             auto w = app->name_window.get();
             return w ? Made{w->window(), w} : Made{};
         }},
        {"sound card", 460, 30 * 3 + 110, true, false,  // the default card and the two others
         [&] {
             choose_sound_card_window(*app);
             pump();
             auto w = app->sound_card_window.get();
             return w ? Made{w->window(), w} : Made{};
         }},
        {"updates", 560, 380, true, false,
         [&] {
             open_updates_window(app, UpdatesWindowMode::Updated, "Heading", "Body");
             pump();
             auto w = app->updates_window.get();
             return w ? Made{w->window(), w} : Made{};
         }},
        {"updates, first use", 560, 470, true, false,
         [&] {
             open_updates_window(app, UpdatesWindowMode::FirstUse, "Heading", "Body");
             pump();
             auto w = app->updates_window.get();
             return w ? Made{w->window(), w} : Made{};
         }},
        {"main window", 440, 432, false, true,
         [&] {
             return Made{main, nullptr};
         }},
    };
    const double s = scale();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Made made = c.make();
        ASSERT_TRUE(made.window);
        RECT client{}, outer{};
        GetClientRect(made.window, &client);
        GetWindowRect(made.window, &outer);
        // A client rectangle starts at 0, 0, so right and bottom are the width and height. One
        // pixel of slack covers rounding: 130 at a scale of 1.25 is 162.5.
        EXPECT_NEAR(client.right, c.width * s, 1);
        EXPECT_NEAR(client.bottom, c.height * s, 1);
        EXPECT_NEAR(outer.left, 300 * s, 1);
        EXPECT_NEAR(outer.top, 300 * s, 1);
        const LONG style = GetWindowLongW(made.window, GWL_STYLE);
        // WS_CAPTION is made of two bits, so the masked value is compared whole; a test for
        // non-zero would pass with only one of them.
        EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
        EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0) << "a fixed size";
        EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, c.minimize_box);
        EXPECT_EQ(GetWindow(made.window, GW_OWNER), c.owned_by_main ? main : nullptr);
        // Dialogs opened through their slot go again before the next row opens.
        for (ChildWindowSlot* slot : {&app->name_window, &app->sound_card_window, &app->updates_window})
            if (slot->get() && slot->get()->window() == made.window) {
                // Both updates rows use the same slot, so it must be empty before the second one
                // opens. The local pointer keeps the window alive while the main window takes over
                // again.
                const std::shared_ptr<ChildWindow> record = slot->take();
                hand_back_to_main_window(*app, record->window());
                pump();
            }
    }
}

}  // namespace
}  // namespace bw
