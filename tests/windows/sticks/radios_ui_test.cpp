/*
 * Drives the Radios window and its rename dialog inside the running program with simulated sticks,
 * through the same keys, clicks and window messages a user causes. Each press goes through the
 * dialog manager to the control, and the tests then compare three things: the sentence spoken and
 * its label, the text of the line, and the content of radios.txt. The fixture replaces the speech
 * output, the USB bus and the stick registry, so nothing is read from real hardware or the user's
 * choices. A closed window is kept hidden until the next opening, which many checks rely on.
 */
#include "src/sticks/radios_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/files.h"
#include "src/shell/main/life.h"
#include "src/shell/main/name_window.h"
#include "src/shell/speak.h"
#include "testkit/stick_registry.h"
#include "testkit/stick_sim.h"
#include "testkit/temp_folder.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw {
namespace {

using testing::pump;
using testing::window_text;

// The three parts are the maker, the product and the serial number that the simulated stick
// reports. The same text identifies the stick in radios.txt, so the expected file contents below
// repeat it.
const std::string key_a = "Realtek|Alpha|00000001";
const std::string key_b = "Realtek|Beta|00000002";

// Keeps every sentence with the label it went to.
class LabelledSpeech final : public SpeechPlatform {
public:
    // The window functions ask the real Windows, so decisions based on the foreground window
    // behave as in the program. Just the output below is replaced.
    WindowRef root_of(WindowRef label) override { return GetAncestor(static_cast<HWND>(label), GA_ROOT); }
    WindowRef foreground() override { return GetForegroundWindow(); }
    bool exists(WindowRef window) override { return IsWindow(static_cast<HWND>(window)); }
    // Records the sentence and leaves the label's own text alone, so tests with this platform must
    // look in said and not at the label.
    void set_text(WindowRef label, std::string_view utf8) override { said.emplace_back(static_cast<HWND>(label), utf8); }
    void raise_live_region(WindowRef) override {}

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& [label, text] : said) out.push_back(text);
        return out;
    }
    std::vector<std::pair<HWND, std::string>> said;
};

// Gives the factor between 96-dpi units and pixels: 144 dpi yields 1.5, and 96 dpi yields 1.
double screen_scale() {
    const HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi / 96.0;
}

// A control's place in its window's client area and its size, in 96-dpi units.
RECT place_of(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    POINT p{r.left, r.top};
    // Turns the corner from screen coordinates into those of the parent's client area, the ones
    // the layout is given in.
    ScreenToClient(GetParent(control), &p);
    const double s = screen_scale();
    // The last two fields carry the width and height, not the right and bottom edges. Adding 0.5
    // before the cut rounds to the nearest unit: at a scale of 1.5, 19 pixels give 12.67 + 0.5 =
    // 13.17, so 13.
    return RECT{static_cast<LONG>(p.x / s + 0.5), static_cast<LONG>(p.y / s + 0.5),
                static_cast<LONG>((r.right - r.left) / s + 0.5), static_cast<LONG>((r.bottom - r.top) / s + 0.5)};
}

// One unit of tolerance absorbs the rounding done when the layout is scaled to pixels and again
// when place_of scales it back.
void expect_place(HWND control, LONG x, LONG y, LONG width, LONG height) {
    const RECT p = place_of(control);
    EXPECT_NEAR(p.left, x, 1);
    EXPECT_NEAR(p.top, y, 1);
    EXPECT_NEAR(p.right, width, 1);
    EXPECT_NEAR(p.bottom, height, 1);
}

// Used for both the Radios window and the rename dialog, which share the title. Sizes are given in
// 96-dpi units and compared in pixels, with 1.5 pixels of play for rounding.
void expect_dialog_frame(HWND window, HWND owner, LONG width, LONG height) {
    EXPECT_EQ(window_text(window), "Brindlewick's SDR - Radios");
    EXPECT_EQ(GetWindow(window, GW_OWNER), owner);
    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    const double s = screen_scale();
    EXPECT_NEAR(client.right, width * s, 1.5);
    EXPECT_NEAR(client.bottom, height * s, 1.5);
    EXPECT_NEAR(outer.left, 300 * s, 1.5);
    EXPECT_NEAR(outer.top, 300 * s, 1.5);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0) << "no minimise, maximise or resizing";
}

// A key as the program's loop hands it on: through the dialog manager of the control's window.
void press(HWND control, WPARAM key) {
    MSG msg{control, WM_KEYDOWN, key, 0, 0, {}};
    // IsDialogMessageW returns zero when the message isn't one it handles, and then the message is
    // dispatched the ordinary way, as a message loop would.
    if (!IsDialogMessageW(GetAncestor(control, GA_ROOT), &msg)) DispatchMessageW(&msg);
    pump();
}

std::vector<std::string> rows_of(HWND list) {
    std::vector<std::string> rows;
    const auto n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // The length doesn't count the closing null that LB_GETTEXT writes too. That null lands on
        // the string's own terminator, so the buffer is large enough.
        std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        rows.push_back(gui::narrow(text));
    }
    return rows;
}

// The running program with simulated sticks named "Realtek Alpha" and "Realtek Beta" plugged in
// once start-up is through, and a stick registry whose radios.txt is the test's own.
class Radios : public testing::ShellTest {
protected:
    Radios() : folder(testkit::test_folder_path("radios-ui")) {
        // The folder must be empty before the registry is built, because the tests tell a
        // radios.txt that was never written from one that is empty.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        registry.emplace(radios_file());
    }
    ~Radios() override {
        // The registry goes first, while its file's folder still exists. Removal errors are
        // swallowed, since a destructor mustn't throw.
        registry.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void SetUp() override {
        ShellTest::SetUp();
        // An ASSERT that fails in the base class returns from that function alone, so this one has
        // to stop itself before it uses an app that may not be there.
        if (HasFatalFailure()) return;
        // Replaced after start-up, so the sentences spoken while the program starts aren't
        // recorded.
        previous_speech_ = set_speech_platform(&speech);
        alpha = plug("Alpha", "00000001");
        beta = plug("Beta", "00000002");
    }
    void TearDown() override {
        gui::testing::fail_windows_titled("");
        // The window is closed while the recording platform is still in place. The earlier
        // platform comes back next, before the fixture's speech member is destroyed, so no pointer
        // to it is left behind.
        close_radios_window(*app);
        pump();
        set_speech_platform(previous_speech_);
        ShellTest::TearDown();
    }

    std::filesystem::path radios_file() const { return folder / "radios.txt"; }
    std::string radios_text() const { return read_file_bytes(radios_file()).value_or("(no file)"); }
    // Plugs a stick in while the tick looks away: it takes the new count as the one it knows.
    std::shared_ptr<testkit::SimStick> plug(const char* product, const char* serial) {
        testkit::StickConfig config;
        config.product = UsbString::present(product);
        config.serial = UsbString::present(serial);
        auto stick = usb->plug(std::move(config));
        app->life->tick.last_stick_count = stick_count();
        return stick;
    }
    void unplug(const std::shared_ptr<testkit::SimStick>& stick) {
        usb->unplug(*stick);
        // The same as in plug: the tick is given the new count, so it doesn't treat the removal as
        // news of its own and add a sentence.
        app->life->tick.last_stick_count = stick_count();
    }
    void write_radios(const char* text) {
        ASSERT_TRUE(write_file_whole(radios_file(), text));
        // A registry of the same file that hasn't read it yet.
        registry.reset();
        registry.emplace(radios_file());
    }

    std::shared_ptr<RadiosWindow> open() {
        // Cleared first, so that what is recorded afterwards comes from this opening alone.
        speech.said.clear();
        open_radios_window(*app);
        pump();
        // Comes back empty when the window didn't open. When it was open already, the same window
        // is returned again.
        return app->radios_window.get_as<RadiosWindow>();
    }
    // LB_SETCURSEL sends the parent no selection notice, so picking a line this way has no side
    // effects.
    static void select(const RadiosWindow& w, int row) { SendMessageW(w.list, LB_SETCURSEL, row, 0); }
    // Returns the dialog that F2 opened, or null when the line has no stick to rename or the
    // dialog couldn't be built.
    std::shared_ptr<RenameDialog> rename_on(RadiosWindow& w, int row) {
        select(w, row);
        press(w.list, VK_F2);
        return w.rename_dialog;
    }
    // The whole state after closing: the slot is empty, the window lives on hidden in the second
    // slot, and the main window is enabled, in front and has the focus in the frequency box.
    void expect_back_on_main_window(const std::shared_ptr<RadiosWindow>& w) {
        EXPECT_FALSE(app->radios_window.filled());
        EXPECT_EQ(app->closed_radios_window.get(), w) << "kept hidden, not destroyed";
        EXPECT_TRUE(IsWindow(w->window()));
        EXPECT_FALSE(IsWindowVisible(w->window()));
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetForegroundWindow(), app->main_window.handle());
        EXPECT_EQ(GetFocus(), app->frequency_box);
        EXPECT_FALSE(any_child_window_open(*app));
    }
    // What the Radios window said, through its own label.
    std::vector<std::string> said_in(const RadiosWindow& w) const {
        // Checks along the way that each sentence went to this window's own label. One sent to the
        // main window's label fails here, so callers that expect those read speech.said directly.
        std::vector<std::string> out;
        for (const auto& [label, text] : speech.said) {
            EXPECT_EQ(label, w.speech_label) << text;
            out.push_back(text);
        }
        return out;
    }

    std::filesystem::path folder;
    testkit::ScopedSimUsb usb;
    // Optional so that write_radios can replace it in the middle of a test with one that reads the
    // file afresh.
    std::optional<testkit::ScopedStickRegistry> registry;
    std::shared_ptr<testkit::SimStick> alpha, beta;
    LabelledSpeech speech;

private:
    SpeechPlatform* previous_speech_ = nullptr;
};

TEST_F(Radios, OpensOverTheDisabledMainWindowWithTheTwentyNineLines) {
    // With no radios.txt at all, every line shows its default: the main radio is the first stick,
    // jobs take a free one and bands follow the main radio.
    const auto w = open();
    ASSERT_TRUE(w);
    expect_dialog_frame(w->window(), app->main_window.handle(), 460, 360);
    EXPECT_EQ(window_text(w->label), "&Which radio does what (Space changes the one you're on):");
    // With SS_NOPREFIX set, the ampersand would be drawn as a plain character and Alt+W wouldn't
    // lead to the list.
    EXPECT_EQ(GetWindowLongW(w->label, GWL_STYLE) & SS_NOPREFIX, 0) << "its & marks the access key";
    EXPECT_EQ(window_text(w->list), "Which radio does what") << "the list's accessible name";
    EXPECT_EQ(window_text(w->close_button), "Close");
    EXPECT_EQ(window_text(w->speech_label), "");
    expect_place(w->label, 12, 12, 430, 24);
    expect_place(w->list, 12, 40, 430, 240);
    expect_place(w->close_button, 346, 290, 96, 30);
    expect_place(w->speech_label, 12, 326, 430, 24);

    const std::vector<std::string> rows = {
        "Main radio: radio 1, Realtek Alpha",
        "Planes overhead: whichever stick is free",
        "ACARS messages: whichever stick is free",
        "APRS: whichever stick is free",
        "Weather balloons: whichever stick is free",
        "FT8: whichever stick is free",
        "WSPR: whichever stick is free",
        "Wireless sensors: whichever stick is free",
        "Space station pictures: whichever stick is free",
        "Weather watch: whichever stick is free",
        "FM broadcast: same as the main radio",
        "AM broadcast: same as the main radio",
        "Shortwave: same as the main radio",
        "Aviation: same as the main radio",
        "Weather radio: same as the main radio",
        "Train: same as the main radio",
        "Marine: same as the main radio",
        "Ham 10 meters: same as the main radio",
        "Ham 6 meters: same as the main radio",
        "Ham 2 meters: same as the main radio",
        "Ham 1.25 meters: same as the main radio",
        "Ham 70 centimeters: same as the main radio",
        "FRS: same as the main radio",
        "GMRS: same as the main radio",
        "MURS: same as the main radio",
        "CB: same as the main radio",
        "Public safety VHF: same as the main radio",
        "Public safety UHF: same as the main radio",
        "Public safety 700 and 800, P25: same as the main radio",
    };
    EXPECT_EQ(rows_of(w->list), rows);
    EXPECT_EQ(gui::list_selection(w->list), 0);
    EXPECT_EQ(GetFocus(), w->list);
    EXPECT_EQ(w->plugged_sticks.size(), 2u);

    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_TRUE(any_child_window_open(*app));
    bool registered = false;
    // Both halves have to belong together: a pair with the right window and another label doesn't
    // count.
    for (const auto& [window, label] : speech_registry().pairs())
        registered |= window == w->window() && label == w->speech_label;
    EXPECT_TRUE(registered) << "the window's speech label is registered";
    EXPECT_TRUE(speech.said.empty()) << "opening says nothing";

    SendMessageW(w->close_button, BM_CLICK, 0, 0);
    pump();
    expect_back_on_main_window(w);
    EXPECT_TRUE(speech.said.empty()) << "nothing was changed, so nothing was saved";
    // The file was never created, which is stricter than finding it empty.
    EXPECT_EQ(radios_text(), "(no file)");
}

TEST_F(Radios, SpaceOnTheFt8LineStepsThroughTheSticksAndSavesEachStep) {
    const auto w = open();
    ASSERT_TRUE(w);
    // Lines are counted from zero, so 5 is the FT8 line, the sixth in the list.
    select(*w, 5);
    struct Step {
        const char* sentence;
        const char* row;
        const char* file;  // radios.txt after the press
    };
    // With two sticks the cycle has five stops: each stick as a preference, each as the only one
    // allowed, then no choice. The last stop removes the entry, so the file exists but is empty.
    const Step steps[] = {
        {"Realtek Alpha", "FT8: Realtek Alpha", "ft8=Realtek|Alpha|00000001\r\n"},
        {"Realtek Beta", "FT8: Realtek Beta", "ft8=Realtek|Beta|00000002\r\n"},
        {"only Realtek Alpha", "FT8: only Realtek Alpha", "ft8=only Realtek|Alpha|00000001\r\n"},
        {"only Realtek Beta", "FT8: only Realtek Beta", "ft8=only Realtek|Beta|00000002\r\n"},
        {"whichever stick is free", "FT8: whichever stick is free", ""},
    };
    // The generation is compared with its value before the first press. It must rise by exactly
    // one for each press, so a choice that is stored twice would be noticed.
    const std::uint32_t generation = stick_registry().choices_generation();
    std::uint32_t press_count = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sentence);
        speech.said.clear();
        press(w->list, VK_SPACE);
        ++press_count;
        EXPECT_EQ(said_in(*w), std::vector<std::string>{step.sentence});
        EXPECT_EQ(radios_text(), step.file);
        EXPECT_EQ(rows_of(w->list).at(5), step.row);
        EXPECT_EQ(gui::list_selection(w->list), 5) << "the line stays selected";
        EXPECT_EQ(stick_registry().choices_generation(), generation + press_count) << "running jobs look at it";
    }
    EXPECT_EQ(rows_of(w->list).size(), 29u);

    speech.said.clear();
    press(w->list, VK_ESCAPE);
    expect_back_on_main_window(w);
    // The saves during the presses were announced in the window. Closing adds a single sentence,
    // and it goes to the main window's label, because the other one is hidden by then.
    ASSERT_EQ(speech.said.size(), 1u);
    EXPECT_EQ(speech.said[0].first, app->speech_label);
    EXPECT_EQ(speech.said[0].second, "Radio choices saved");
    EXPECT_EQ(radios_text(), "") << "closing saves nothing more";
}

TEST_F(Radios, ABandOrTheP25LineWithNoChoiceLosesItsEntry) {
    write_radios("band wx=only Realtek|Beta|00000002\r\nband p25=Realtek|Alpha|00000001\r\n");
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(rows_of(w->list).at(14), "Weather radio: only Realtek Beta");
    EXPECT_EQ(rows_of(w->list).at(28), "Public safety 700 and 800, P25: Realtek Alpha");
    select(*w, 14);
    // "only Realtek Beta" is the last stop of the cycle with two sticks, so one press leads to no
    // choice. The weather line vanishes from the file and the P25 line stays as it was.
    press(w->list, VK_SPACE);
    EXPECT_EQ(said_in(*w), std::vector<std::string>{"same as the main radio"});
    EXPECT_EQ(radios_text(), "band p25=Realtek|Alpha|00000001\r\n");
    select(*w, 28);
    press(w->list, VK_SPACE);
    // A preferred Alpha steps to a preferred Beta, the same cycle the job lines use.
    EXPECT_EQ(radios_text(), "band p25=Realtek|Beta|00000002\r\n");
}

TEST_F(Radios, AChoiceOfAStickNotPluggedInGoesToNoChoiceWithOnePress) {
    write_radios("ft8=only Nooelec|NESDR SMArt|00000009\r\nradio=Nooelec|NESDR SMArt|00000009\r\n");
    const auto w = open();
    ASSERT_TRUE(w);
    // The stick isn't there, but its choice is shown with its name, taken from the key in the
    // file, and isn't dropped by opening the window.
    EXPECT_EQ(rows_of(w->list).at(0), "Main radio: Nooelec NESDR SMArt, not plugged in");
    EXPECT_EQ(rows_of(w->list).at(5), "FT8: only Nooelec NESDR SMArt, not plugged in");
    select(*w, 5);
    // The absent stick has no place in the cycle, so the first press can't go to a next one and
    // falls back to no choice. The second starts the cycle at the first stick.
    press(w->list, VK_SPACE);
    press(w->list, VK_SPACE);
    EXPECT_EQ(said_in(*w), (std::vector<std::string>{"whichever stick is free", "Realtek Alpha"}));
    // The main radio's choice is carried along untouched even though its stick is absent too. The
    // FT8 entry now comes after it, although it was first in the file as written.
    EXPECT_EQ(radios_text(), "radio=Nooelec|NESDR SMArt|00000009\r\nft8=Realtek|Alpha|00000001\r\n");
}

TEST_F(Radios, TheStickListStaysAsItWasWhenTheWindowOpened) {
    auto gamma = plug("Gamma", "00000003");
    auto w = open();
    ASSERT_TRUE(w);
    const HWND first_window = w->window();
    // Pulled out after opening, so the window's own list and the sticks on the bus no longer
    // agree.
    unplug(gamma);
    select(*w, 5);
    for (int i = 0; i < 3; ++i) press(w->list, VK_SPACE);
    EXPECT_EQ(said_in(*w), (std::vector<std::string>{"Realtek Alpha", "Realtek Beta", "Realtek Gamma"}))
        << "a stick pulled out while the window is open stays in its cycle";
    press(w->list, VK_ESCAPE);
    EXPECT_TRUE(IsWindow(first_window)) << "closed from its own key, it stays until the next opening";
    // Gives up the test's own share of the window. While it was held, the next opening couldn't
    // destroy the old window and the check below would fail.
    w.reset();

    const auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->plugged_sticks.size(), 2u) << "the next opening lists the sticks afresh";
    // The saved choice names the stick that is gone, so the fresh window marks it as absent.
    EXPECT_EQ(rows_of(again->list).at(5), "FT8: Realtek Gamma, not plugged in");
    EXPECT_FALSE(IsWindow(first_window)) << "the window closed last is dropped by the next opening";
    EXPECT_FALSE(app->closed_radios_window.filled());
}

TEST_F(Radios, F2OnTheMainRadioLineRenamesTheFirstStick) {
    // The list the tick compares against to notice plugging and pulling. It is filled by hand so
    // the test can see that a rename changes the name in it as well.
    app->life->tick.plug.previous = {{key_a, "Realtek Alpha"}, {key_b, "Realtek Beta"}};
    const auto w = open();
    ASSERT_TRUE(w);
    // The main radio line has no saved choice here, so the rename applies to the stick it stands
    // for, radio 1.
    const auto dialog = rename_on(*w, 0);
    ASSERT_TRUE(dialog);
    expect_dialog_frame(dialog->window(), w->window(), 400, 130);
    EXPECT_EQ(window_text(dialog->label), "New name for Realtek Alpha:");
    EXPECT_EQ(window_text(dialog->text_box), "Realtek Alpha");
    EXPECT_EQ(window_text(dialog->ok_button), "OK");
    EXPECT_EQ(window_text(dialog->cancel_button), "Cancel");
    expect_place(dialog->label, 12, 12, 376, 24);
    expect_place(dialog->text_box, 12, 40, 376, 26);
    expect_place(dialog->ok_button, 186, 80, 96, 30);
    expect_place(dialog->cancel_button, 292, 80, 96, 30);
    EXPECT_EQ(GetFocus(), dialog->text_box);
    // Starts with values that differ from the expected ones, so a message that writes nothing
    // can't pass. "Realtek Alpha" has 7 + 1 + 5 = 13 characters, hence the end at 13.
    DWORD from = 1, to = 0;
    SendMessageW(dialog->text_box, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 13u) << "the whole name is selected";
    EXPECT_FALSE(IsWindowEnabled(w->window()));
    EXPECT_EQ(dialog->stick_key, key_a);
    EXPECT_TRUE(speech.said.empty());

    gui::set_text(dialog->text_box, "Kitchen radio");
    press(dialog->text_box, VK_RETURN);
    EXPECT_FALSE(w->rename_dialog);
    EXPECT_FALSE(IsWindowVisible(dialog->window()));
    EXPECT_TRUE(IsWindowEnabled(w->window()));
    EXPECT_EQ(GetForegroundWindow(), w->window());
    EXPECT_EQ(GetFocus(), w->list);
    EXPECT_EQ(said_in(*w), std::vector<std::string>{"Renamed to Kitchen radio."});
    EXPECT_EQ(radios_text(), "name Realtek|Alpha|00000001=Kitchen radio\r\n");
    EXPECT_EQ(rows_of(w->list).at(0), "Main radio: radio 1, Kitchen radio");
    EXPECT_EQ(gui::list_selection(w->list), 0);
    // The open window's own copy of the stick list must be updated too, since its lines and
    // sentences take the names from there.
    EXPECT_EQ(w->plugged_sticks.at(0).name, "Kitchen radio");
    EXPECT_EQ(stick_choice_name(key_a), "Kitchen radio") << "every sentence names it so at once";
    const std::vector<std::pair<std::string, std::string>> plugged = {{key_a, "Kitchen radio"},
                                                                      {key_b, "Realtek Beta"}};
    EXPECT_EQ(app->life->tick.plug.previous, plugged) << "so does the sentence when it is pulled out";

    // The name shows on every line of that stick.
    select(*w, 5);
    press(w->list, VK_SPACE);
    EXPECT_EQ(said_in(*w).back(), "Kitchen radio");
    EXPECT_EQ(rows_of(w->list).at(5), "FT8: Kitchen radio");
}

TEST_F(Radios, F2OnALineWithoutAStickSaysHowToGiveItOne) {
    const auto w = open();
    ASSERT_TRUE(w);
    // One line of each kind that can be without a stick: a band, a job and the P25 line.
    for (const int row : {14, 5, 28}) {
        SCOPED_TRACE(row);
        speech.said.clear();
        EXPECT_FALSE(rename_on(*w, row));
        EXPECT_EQ(said_in(*w), std::vector<std::string>{"No stick on this line. Space picks one, then F2 renames it."});
        EXPECT_TRUE(IsWindowEnabled(w->window()));
    }
    // With a stick chosen on the line, F2 renames that one.
    select(*w, 14);
    // Two presses from no choice: the first picks Alpha, the second Beta, so the rename that
    // follows must be for the second stick.
    press(w->list, VK_SPACE);
    press(w->list, VK_SPACE);
    const auto dialog = rename_on(*w, 14);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(window_text(dialog->label), "New name for Realtek Beta:");
    EXPECT_EQ(dialog->stick_key, key_b);
}

TEST_F(Radios, WhatARenameLeavesInRadiosTxt) {
    struct Case {
        const char* name;
        const char* typed;
        const char* sentence;
        const char* file;
        const char* row;
    };
    // The typed text is trimmed and its tab turned into a space. When nothing is left, or the
    // result is the stick's own name, the name line is removed and not written with a useless
    // value.
    const Case cases[] = {
        {"blank gives the stick its own name back", "  ", "Back to its own name, Realtek Alpha.", "",
         "Main radio: radio 1, Realtek Alpha"},
        {"its own name leaves no name line", " Realtek Alpha ", "Renamed to Realtek Alpha.", "",
         "Main radio: radio 1, Realtek Alpha"},
        {"a tab is stored as a space", "Loft\tradio", "Renamed to Loft radio.",
         "name Realtek|Alpha|00000001=Loft radio\r\n", "Main radio: radio 1, Loft radio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts again from a stored name, so a case that should remove it has
        // something to remove.
        write_radios("name Realtek|Alpha|00000001=Den radio\r\n");
        const auto w = open();
        ASSERT_TRUE(w);
        EXPECT_EQ(rows_of(w->list).at(0), "Main radio: radio 1, Den radio");
        const auto dialog = rename_on(*w, 0);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(window_text(dialog->label), "New name for Den radio:");
        gui::set_text(dialog->text_box, c.typed);
        SendMessageW(dialog->ok_button, BM_CLICK, 0, 0);
        pump();
        EXPECT_EQ(said_in(*w), std::vector<std::string>{c.sentence});
        EXPECT_EQ(radios_text(), c.file);
        EXPECT_EQ(rows_of(w->list).at(0), c.row);
        // Closed inside the loop, because the next round's open would otherwise return this window
        // with its old names.
        close_radios_window(*app);
        pump();
    }
}

TEST_F(Radios, EscapeInTheRenameDialogCancelsAndItsCloseBoxSaysNothing) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*end)(RenameDialog&);
        std::vector<std::string> said;
    };
    // Canceling in any of the four ways is confirmed with a word. The close box ends the dialog
    // just the same but stays silent, so its list of sentences is empty.
    const Case cases[] = {
        {"Escape in the box", [](RenameDialog& d) { press(d.text_box, VK_ESCAPE); }, {"Canceled."}},
        {"the cancel command", [](RenameDialog& d) { SendMessageW(d.window(), WM_COMMAND, IDCANCEL, 0); },
         {"Canceled."}},
        {"the Cancel button", [](RenameDialog& d) { SendMessageW(d.cancel_button, BM_CLICK, 0, 0); }, {"Canceled."}},
        {"the character of Escape", [](RenameDialog& d) { SendMessageW(d.text_box, WM_CHAR, 0x1B, 0); },
         {"Canceled."}},
        {"the close box", [](RenameDialog& d) { SendMessageW(d.window(), WM_CLOSE, 0, 0); }, {}},
    };
    const auto w = open();
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speech.said.clear();
        // The test's share keeps the dialog and its window handles alive after closing, which the
        // late messages at the end of the round need.
        const auto dialog = rename_on(*w, 0);
        ASSERT_TRUE(dialog);
        gui::set_text(dialog->text_box, "Not this one");
        c.end(*dialog);
        pump();
        EXPECT_FALSE(w->rename_dialog);
        EXPECT_FALSE(IsWindowVisible(dialog->window()));
        EXPECT_TRUE(IsWindowEnabled(w->window()));
        EXPECT_EQ(GetFocus(), w->list);
        EXPECT_EQ(said_in(*w), c.said);
        EXPECT_EQ(radios_text(), "(no file)");
        // What reaches the closed dialog afterwards does nothing.
        speech.said.clear();
        // Messages still on their way when a dialog closes can arrive late. They mustn't close it
        // a second time or speak again.
        SendMessageW(dialog->text_box, WM_CHAR, 0x1B, 0);
        SendMessageW(dialog->window(), WM_CLOSE, 0, 0);
        pump();
        EXPECT_TRUE(speech.said.empty());
    }
    speech.said.clear();
    press(w->list, VK_ESCAPE);
    EXPECT_TRUE(speech.said.empty()) << "nothing was saved";
}

TEST_F(Radios, AFailedSaveKeepsTheChoiceAndSaysSo) {
    const auto w = open();
    ASSERT_TRUE(w);
    // A folder where radios.txt should be: nothing can replace it.
    std::filesystem::create_directories(radios_file());
    select(*w, 5);
    press(w->list, VK_SPACE);
    EXPECT_EQ(said_in(*w), std::vector<std::string>{"Realtek Alpha. The choice couldn't be saved."});
    EXPECT_EQ(rows_of(w->list).at(5), "FT8: Realtek Alpha");
    // The registry keeps the new choice in memory although writing failed, so the list, the
    // running jobs and the next press all go on from it.
    EXPECT_EQ(stick_registry().load_radios().ft8, key_a) << "the choice holds for this run";
    press(w->list, VK_SPACE);
    EXPECT_EQ(said_in(*w).back(), "Realtek Beta. The choice couldn't be saved.") << "and steps on from there";

    speech.said.clear();
    const auto dialog = rename_on(*w, 0);
    ASSERT_TRUE(dialog);
    gui::set_text(dialog->text_box, "Kitchen radio");
    press(dialog->text_box, VK_RETURN);
    // A rename that can't be saved is told the same way: the new name first, then the failure.
    EXPECT_EQ(said_in(*w), std::vector<std::string>{"Renamed to Kitchen radio. The choice couldn't be saved."});
    EXPECT_EQ(rows_of(w->list).at(0), "Main radio: radio 1, Kitchen radio");

    speech.said.clear();
    press(w->list, VK_ESCAPE);
    expect_back_on_main_window(w);
    EXPECT_TRUE(speech.said.empty()) << "nothing reached radios.txt, so closing doesn't say it was saved";
}

TEST_F(Radios, EveryWayOfClosingGivesTheMainWindowBack) {
    struct Case {
        const char* name;
        void (*close)(RadiosWindow&);
    };
    const Case cases[] = {
        {"Escape in the list", [](RadiosWindow& w) { press(w.list, VK_ESCAPE); }},
        {"Enter in the list", [](RadiosWindow& w) { press(w.list, VK_RETURN); }},
        {"the character of Escape", [](RadiosWindow& w) { SendMessageW(w.list, WM_CHAR, 0x1B, 0); }},
        {"the Close button", [](RadiosWindow& w) { SendMessageW(w.close_button, BM_CLICK, 0, 0); }},
        {"the cancel command", [](RadiosWindow& w) { SendMessageW(w.window(), WM_COMMAND, IDCANCEL, 0); }},
        {"the close box", [](RadiosWindow& w) { SendMessageW(w.window(), WM_CLOSE, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = open();
        ASSERT_TRUE(w);
        // Closing speaks only after something was saved, so each round first changes a line. The
        // choice carries over from round to round and each press moves it one stop further, so
        // there is a change every time.
        select(*w, 1);
        press(w->list, VK_SPACE);
        // Drops the sentence for the new choice, leaving the one that closing adds.
        speech.said.clear();
        c.close(*w);
        pump();
        expect_back_on_main_window(w);
        ASSERT_EQ(speech.said.size(), 1u);
        EXPECT_EQ(speech.said[0].second, "Radio choices saved");
        // What reaches the closed window afterwards does nothing.
        speech.said.clear();
        // The hidden window still exists and can receive this. It must not report the saved
        // choices again.
        SendMessageW(w->list, WM_CHAR, 0x1B, 0);
        pump();
        EXPECT_TRUE(speech.said.empty());
    }
}

TEST_F(Radios, TheControlsKeepEnterEscapeAndTheirCharactersFromTheDialogManager) {
    const auto w = open();
    ASSERT_TRUE(w);
    // A control is asked with WM_GETDLGCODE which keys it wants, and the message in question comes
    // along in lParam. That lets it answer differently for Enter and Escape than for other keys.
    const auto code = [](HWND control, UINT message, WPARAM key) {
        MSG asked{control, message, key, 0, 0, {}};
        return SendMessageW(control, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&asked));
    };
    EXPECT_EQ(code(w->list, WM_KEYDOWN, VK_DOWN), DLGC_WANTARROWS | DLGC_WANTCHARS);
    // DLGC_WANTMESSAGE claims this one message. Without it the dialog manager would turn Enter or
    // Escape into a button command, and the control would never see the key.
    EXPECT_EQ(code(w->list, WM_KEYDOWN, VK_RETURN), DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTMESSAGE);
    EXPECT_EQ(code(w->list, WM_KEYDOWN, VK_ESCAPE), DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTMESSAGE);
    // The claim covers the key press alone. For the character of Escape the ordinary answer comes
    // back.
    EXPECT_EQ(code(w->list, WM_CHAR, VK_ESCAPE), DLGC_WANTARROWS | DLGC_WANTCHARS);
    // A result of zero means that the message was dealt with. Sent directly, without the key press
    // before it, the character must neither close the window nor change a choice.
    EXPECT_EQ(SendMessageW(w->list, WM_CHAR, '\r', 0), 0);
    EXPECT_EQ(SendMessageW(w->list, WM_CHAR, ' ', 0), 0);
    EXPECT_TRUE(app->radios_window.filled()) << "the characters of Enter and Space are only swallowed";
    EXPECT_EQ(radios_text(), "(no file)");

    press(w->list, VK_DOWN);
    EXPECT_EQ(gui::list_selection(w->list), 1) << "the arrow keys still move in the list";

    const auto dialog = rename_on(*w, 0);
    ASSERT_TRUE(dialog);
    // DLGC_HASSETSEL marks the box as an edit control, which is how the dialog manager knows to
    // select its text when it gets the focus.
    const LRESULT box = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
    EXPECT_EQ(code(dialog->text_box, WM_KEYDOWN, 'A'), box);
    EXPECT_EQ(code(dialog->text_box, WM_KEYDOWN, VK_RETURN), box | DLGC_WANTMESSAGE);
    EXPECT_EQ(code(dialog->text_box, WM_KEYDOWN, VK_ESCAPE), box | DLGC_WANTMESSAGE);
    EXPECT_EQ(SendMessageW(dialog->text_box, WM_CHAR, '\r', 0), 0);
    EXPECT_EQ(w->rename_dialog, dialog) << "the character of Enter is only swallowed";
    press(dialog->text_box, VK_ESCAPE);
}

TEST_F(Radios, WithFewerThanTwoSticksItSaysWhyInsteadOfOpening) {
    const auto expect_said = [&](const char* sentence) {
        EXPECT_FALSE(open());
        // An ASSERT in the lambda leaves the lambda only. It still guards the indexing in the
        // lines after it.
        ASSERT_EQ(speech.said.size(), 1u);
        EXPECT_EQ(speech.said[0].first, app->speech_label);
        EXPECT_EQ(speech.said[0].second, sentence);
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_FALSE(app->closed_radios_window.filled());
    };
    // Beta goes first and leaves one stick, then Alpha leaves none. The two counts have sentences
    // of their own, both spoken through the main window.
    unplug(beta);
    expect_said("Only one radio is plugged in. The Radios window is for choosing between two or more.");
    unplug(alpha);
    expect_said("No radio stick is plugged in. The Radios window is for choosing between two or more.");
}

TEST_F(Radios, OpeningWhileItOrAnotherDialogIsOpenDoesNothing) {
    const auto w = open();
    ASSERT_TRUE(w);
    // The second request returns the same window without a sentence, so it is neither built again
    // nor announced.
    EXPECT_EQ(open(), w);
    EXPECT_TRUE(speech.said.empty());
    close_radios_window(*app);
    pump();

    // Another dialog over the main window blocks the opening too. The refusal comes before the
    // hidden window of the last time is dropped, so that one is still in its slot.
    open_name_window(app, PagerTones{1000.0f, 1500.0f});
    pump();
    ASSERT_TRUE(app->name_window.filled());
    EXPECT_FALSE(open());
    EXPECT_EQ(app->closed_radios_window.get(), w) << "the hidden one stays as it was";
    EXPECT_TRUE(speech.said.empty());
    save_name_window(*app, false);
}

TEST_F(Radios, CtrlShiftOAndTheRadiosItemOpenIt) {
    BYTE keys[256]{};
    GetKeyboardState(keys);
    // The high bit marks a key as held down in this thread's keyboard state. A message sent
    // directly doesn't change that state, so Ctrl and Shift have to be set by hand before the O.
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(app->frequency_box, WM_KEYDOWN, 'O', 0);
    // Released again before the messages are pumped, so that nothing handled later sees Ctrl and
    // Shift as held.
    keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    pump();
    ASSERT_TRUE(app->radios_window.filled()) << "Ctrl+Shift+O, whether or not the item is in the menu";
    close_radios_window(*app);
    pump();

    SendMessageW(app->main_window.handle(), WM_COMMAND, MAKEWPARAM(app->items.radios.id, 0), 0);
    pump();
    EXPECT_TRUE(app->radios_window.filled()) << "Radio, Radios...";
}

TEST_F(Radios, AWindowOrDialogThatCanNotBeBuilt) {
    gui::testing::fail_windows_titled(radios_window_title);
    EXPECT_FALSE(open());
    EXPECT_EQ(speech.texts(), std::vector<std::string>{"The Radios window couldn't be opened."});
    // The main window is disabled only for a window that really opens. Left disabled after a
    // failure, the program couldn't be used any more.
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_FALSE(app->closed_radios_window.filled());
    gui::testing::fail_windows_titled("");

    const auto w = open();
    ASSERT_TRUE(w);
    // The rename dialog has the same title as the Radios window, which is already built by now, so
    // this makes the dialog fail and leaves its owner alone.
    gui::testing::fail_windows_titled(radios_window_title);
    EXPECT_FALSE(rename_on(*w, 0));
    EXPECT_TRUE(speech.said.empty()) << "only the default beep";
    // No sentence is expected for this failure, unlike the one for the Radios window itself. The
    // line keeps the focus and the window stays usable.
    EXPECT_TRUE(IsWindowEnabled(w->window()));
    EXPECT_EQ(GetFocus(), w->list);
}

TEST_F(Radios, ClosingWithTheRenameDialogOpenClosesItWithoutAWord) {
    const auto w = open();
    ASSERT_TRUE(w);
    const auto dialog = rename_on(*w, 0);
    ASSERT_TRUE(dialog);
    // Closes the owner directly while its dialog is still open and has it disabled. The dialog
    // must go too, and the main window must get its focus back as after any other closing.
    close_radios_window(*app);
    pump();
    expect_back_on_main_window(w);
    EXPECT_FALSE(w->rename_dialog);
    EXPECT_FALSE(IsWindowVisible(dialog->window()));
    // Neither "Canceled." nor a sentence about saved choices: the rename was dropped and nothing
    // was changed.
    EXPECT_TRUE(speech.said.empty());
    EXPECT_EQ(radios_text(), "(no file)");
}

}  // namespace
}  // namespace bw
