// Closing the program while it asks something: the question closes unanswered and nothing of it is
// kept, the questions after it are not asked, and the program ends within 2 seconds with exit
// code 0, letting the single-copy mutex go. Each case runs the test build (the real program on a
// simulated stick) in a folder of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/windows/program/program_run.h"

namespace bw {
namespace {

using namespace std::chrono_literals;
using testing::Milliseconds;
using testing::ProgramRun;

constexpr const wchar_t* test_build = L"BrindlewicksSDR_test.exe";
// The tray icon's callback message; with the version 4 icon the event is its low word.
constexpr UINT tray_callback = 0x8051;

// A presets.txt, so that start-up doesn't offer to bring presets in.
constexpr const char* presets_file = "# Brindlewick's SDR preset banks\r\nbank\t-\t10\t-\tQuick presets\r\n";

// The closings: as the system or the task manager asks, from the taskbar's Close window, and the
// tray menu's Exit (chosen with the keyboard, Up from the top row is the last one).
void close_message(ProgramRun& run) {
    PostMessageW(run.main_window(), WM_CLOSE, 0, 0);
}
void close_from_taskbar(ProgramRun& run) {
    PostMessageW(run.main_window(), WM_SYSCOMMAND, SC_CLOSE, 0);
}
void exit_from_tray(ProgramRun& run) {
    PostMessageW(run.main_window(), tray_callback, 0, MAKELPARAM(WM_CONTEXTMENU, 1));
    const HWND menu = run.wait_for_menu(10s);
    ASSERT_NE(menu, nullptr) << "the tray menu opens";
    PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

HWND wait_for(ProgramRun& run, const wchar_t* text) {
    const HWND window = run.wait_for_window_showing(text, 30s);
    EXPECT_NE(window, nullptr) << "a window shows \"" << gui::narrow(text) << "\"";
    return window;
}

void press(HWND box, int button) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

// The driver offer, with its "Don't ask again" ticked: closing must not keep it.
bool driver_offer_ticked(ProgramRun& run) {
    const HWND offer = wait_for(run, L"needs its driver. Install it now?");
    const HWND box = offer ? testing::control_showing(offer, L"Don't ask again") : nullptr;
    if (!box) return false;
    SendMessageW(box, BM_CLICK, 0, 0);
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool presets_offer(ProgramRun& run) {
    return wait_for(run, L"bring presets over from another program") != nullptr;
}

bool place_question(ProgramRun& run) {
    return wait_for(run, L"Weather alerts need to know where you are") != nullptr;
}

struct Case {
    const char* name;
    const char* settings;                       // settings.txt; none: a first start
    bool presets;                               // a presets.txt beside the program
    const char* driver;                         // the sticks' driver service ("" for none); none: WinUSB
    std::function<bool(ProgramRun&)> bring_up;  // until the question is up; false when it isn't
    std::function<void(ProgramRun&)> close;
    std::vector<const char*> kept;     // settings.txt has lines starting so
    std::vector<const char*> dropped;  // and none starting so
};

TEST(CloseDuringQuestions, TheQuestionClosesUnansweredAndTheProgramEndsWithinTwoSeconds) {
    const Case cases[] = {
        {"the driver offer at start-up", nullptr, false, "", driver_offer_ticked, close_message, {},
         {"driver don't ask=", "weather asked="}},
        {"the offer to bring presets in, closed from the taskbar", nullptr, false, nullptr, presets_offer,
         close_from_taskbar, {}, {"weather asked="}},
        {"the file dialog of the presets offer", nullptr, false, nullptr,
         [](ProgramRun& run) {
             const HWND box = run.wait_for_window_showing(L"bring presets over from another program", 30s);
             if (!box) return false;
             press(box, IDYES);
             return wait_for(run, L"Bring in presets from another program") != nullptr;
         },
         close_message, {}, {"weather asked="}},
        // The question marks itself as asked before it shows, whatever comes of it.
        {"the question for the user's place", nullptr, true, nullptr, place_question, close_message,
         {"weather asked=yes"}, {"home="}},
        {"the Where you are window of that question, with a ZIP code typed", nullptr, true, nullptr,
         [](ProgramRun& run) {
             const HWND box = run.wait_for_window_showing(L"Weather alerts need to know where you are", 30s);
             if (!box) return false;
             press(box, IDYES);
             const HWND dialog = wait_for(run, L"Brindlewick's SDR - Where you are");
             const HWND zip = dialog ? FindWindowExW(dialog, nullptr, L"Edit", nullptr) : nullptr;
             if (!zip) return false;
             SendMessageW(zip, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"10001"));
             return true;
         },
         close_message, {"weather asked=yes"}, {"home="}},
        // The 2-second tick offers the driver for a stick that lost it while the program sits in
        // the tray.
        {"the driver offer of a running program in the tray, closed by the tray's Exit",
         "weather asked=yes\r\nupdates=off\r\nstart in the system tray=on\r\n", true, "WinUSB",
         [](ProgramRun& run) {
             const bool hidden = testing::poll_until(30s, [&] { return !IsWindowVisible(run.main_window()); });
             EXPECT_TRUE(hidden) << "the program goes to the tray";
             run.write("driver.txt", "\r\n");
             return hidden && driver_offer_ticked(run);
         },
         exit_from_tray, {"start in the system tray=on"}, {"driver don't ask="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run("closing", test_build);
        if (!run.built()) GTEST_SKIP() << "the test build isn't built";
        if (c.settings) run.write("settings.txt", c.settings);
        if (c.presets) run.write("presets.txt", presets_file);
        std::vector<std::pair<std::wstring, std::wstring>> environment;
        if (c.driver) {
            run.write("driver.txt", std::string(c.driver) + "\r\n");
            environment.emplace_back(L"BW_TEST_DRIVER", run.file("driver.txt").wstring());
        }
        ASSERT_TRUE(run.start(environment));
        ASSERT_TRUE(run.wait_for_main_window(30s)) << "the main window appears";
        if (!c.bring_up(run)) {
            ADD_FAILURE() << "the question didn't come up";
            continue;
        }

        c.close(run);
        EXPECT_TRUE(run.ended_within(2s)) << "the program ends within 2 seconds";
        // Ended or not, what it wrote is looked at once it is gone.
        EXPECT_TRUE(run.ended_within(20s));
        EXPECT_EQ(run.exit_code(), 0u);
        EXPECT_TRUE(testing::single_copy_mutex_free());

        EXPECT_EQ(run.read("presets.txt").has_value(), c.presets) << "presets.txt is written only by an answer";
        const std::string settings = run.read("settings.txt").value_or("");
        EXPECT_TRUE(testing::has_line_starting(settings, "frequency=")) << "the shutdown saved the settings";
        for (const char* line : c.kept) EXPECT_TRUE(testing::has_line_starting(settings, line)) << line;
        for (const char* line : c.dropped) EXPECT_FALSE(testing::has_line_starting(settings, line)) << line;
    }
}

}  // namespace
}  // namespace bw
