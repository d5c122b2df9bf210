/*
 * Builds four of the program's windows and checks the one drop-down list in each: the name given
 * to it for screen readers, the name read back where the system keeps such names, and its place
 * and dropped height. A table pairs each builder with its expected values; one loop builds a
 * window, finds its combo box among the children and checks it, then puts the speech label and the
 * main window back.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/ham/aprs_ui.h"
#include "src/presets/ranges_ui.h"
#include "src/sensors/sensors_ui.h"
#include "src/shell/speak.h"
#include "src/weather/wxwatch_ui.h"
#include "tests/windows/shell/dialog_testing.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;

BOOL CALLBACK collect_drop_down(HWND control, LPARAM out) {
    wchar_t name[32]{};
    GetClassNameW(control, name, 32);
    if (lstrcmpiW(name, L"ComboBox") == 0) reinterpret_cast<std::vector<HWND>*>(out)->push_back(control);
    return TRUE;
}

std::vector<HWND> drop_downs_of(HWND window) {
    std::vector<HWND> found;
    EnumChildWindows(window, collect_drop_down, reinterpret_cast<LPARAM>(&found));
    return found;
}

class DropDowns : public testing::ShellTest {};

// A drop-down list takes no window text, so without a name given through the accessibility
// services a screen reader reads only its chosen row.
TEST_F(DropDowns, EveryDropDownListHasItsSpokenName) {
    const HWND main = app->main_window.handle();
    struct Case {
        const char* window;
        std::function<Result<std::shared_ptr<ChildWindow>>()> build;
        std::string name;
        LONG x, y, width, height;  // the height with the list down
    };
    // With a height of 100 and a closed box 24 high, `expect_drop_down_place` accepts a dropped
    // bottom from 73 to 101 units below the box's top.
    const Case cases[] = {
        {"APRS", [&]() -> Result<std::shared_ptr<ChildWindow>> { return build_aprs_window(app); },
         "Space station relay frequency", 226, 422, 322, 100},
        {"Wireless sensors", [&]() -> Result<std::shared_ptr<ChildWindow>> { return build_sensors_window(app); },
         "Write each sensor to the file every", 266, 426, 160, 100},
        {"Add a scan range",
         [&]() -> Result<std::shared_ptr<ChildWindow>> { return build_range_window(*app, main, false, 0); }, "Mode",
         180, 118, 226, 200},
        {"Weather watch counties",
         [&]() -> Result<std::shared_ptr<ChildWindow>> { return build_wxwatch_counties_window(*app); }, "State", 76, 10,
         366, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        auto built = c.build();
        ASSERT_TRUE(built) << built.error();
        const std::shared_ptr<ChildWindow> record = *built;
        const std::vector<HWND> boxes = drop_downs_of(record->window());
        // A row holds one name and one place, so a second list in a window has to fail here.
        ASSERT_EQ(boxes.size(), 1u);
        const HWND box = boxes[0];
        EXPECT_EQ(gui::testing::given_accessible_name(box), c.name);
        if (testing::dialogs::accessibility_takes_names()) {
            EXPECT_EQ(testing::dialogs::accessible_name(box), c.name);
        }
        testing::dialogs::expect_drop_down_place(box, c.x, c.y, c.width, c.height);
        // No close command runs here, so the label is withdrawn and the main window enabled by
        // hand before the next builder runs.
        unregister_speech_label(record->window());
        gui::enable(main, true);
    }
    pump();
}

}  // namespace
}  // namespace bw
