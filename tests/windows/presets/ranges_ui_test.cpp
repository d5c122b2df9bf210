/*
 * Drives the Scan ranges window and its add and change dialog with key presses and clicks in the
 * running program, then checks what was spoken, where the focus went, which windows are enabled
 * and what the ranges file holds. A test settles the file first and calls open() after, because
 * the window reads the file as it opens. The two windows stack: the main window is disabled while
 * the list is open, the list while the dialog is open, and closing one enables the window below. A
 * change goes into the list in memory and to the file at once.
 */
#include "src/presets/ranges_ui.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/files.h"
#include "src/presets/range_dialog.h"
#include "src/presets/ranges.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/name_window.h"
#include "tests/windows/presets/scanning_fixture.h"
#include "tests/windows/shell/dialog_testing.h"

namespace bw {
namespace {

using namespace testing::dialogs;
using testing::pump;
using testing::window_text;

// The first line of the file as the program writes it. Tests compare the whole file byte for byte,
// so the wording, the tabs after it and the line ending all count.
const char* const ranges_header =
    "# Brindlewick's SDR scan ranges: name, start (Hz), end (Hz), step (Hz), mode. Tabs between.\r\n";

// Gives each test a start without a ranges file and removes what it wrote.
class ScanRangesTest : public testing::Scanning {
protected:
    // The file goes before the base class starts the program, so a leftover of an earlier run
    // can't be read. The error code keeps a missing file from throwing.
    void SetUp() override {
        std::error_code ec;
        std::filesystem::remove(scan_ranges_path(), ec);
        Scanning::SetUp();
    }
    // Removed only after the base class has torn down, so that nothing done there can leave a file
    // for the next test.
    void TearDown() override {
        Scanning::TearDown();
        std::error_code ec;
        std::filesystem::remove(scan_ranges_path(), ec);
    }
    // Writes the header and then the given lines; with no lines the file exists but lists nothing,
    // which is not the same as no file. A failed assertion leaves only this helper, not the test
    // that called it.
    static void write_ranges(const std::string& lines) {
        ASSERT_TRUE(write_file_whole(scan_ranges_path(), std::string(ranges_header) + lines));
    }
    // The words for a missing file keep it apart from one that is there but empty.
    static std::string ranges_file() { return read_file_bytes(scan_ranges_path()).value_or("(no file)"); }

    // Presses Ctrl+Shift+E in the frequency box. Speech is cleared first, so a test sees just what
    // was said from the opening on. Gives null if the window didn't open.
    std::shared_ptr<ScanRangesWindow> open() {
        speech.said.clear();
        press(app->frequency_box, 'E', true, true);
        return app->scan_ranges_window.get_as<ScanRangesWindow>();
    }
    std::shared_ptr<RangeWindow> dialog() { return app->range_window.get_as<RangeWindow>(); }
    // What each way of closing must leave behind: the window hidden but still held by the program,
    // the main window enabled again and the focus in the frequency box. A main window left
    // disabled would take no more input.
    void expect_closed(const std::shared_ptr<ScanRangesWindow>& w) {
        EXPECT_FALSE(app->scan_ranges_window.filled());
        EXPECT_EQ(app->closed_ranges_window.get(), w) << "kept hidden, not destroyed";
        EXPECT_FALSE(IsWindowVisible(w->window()));
        EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
        EXPECT_EQ(GetFocus(), app->frequency_box);
    }
    // Types the dialog's fields and presses Enter in the step box.
    void fill_and_enter(const RangeWindow& d, const char* name, const char* start, const char* end, const char* step) {
        // The mode list isn't touched, so the range gets the mode the dialog opened with or the
        // test picked before.
        gui::set_text(d.name_box, name);
        gui::set_text(d.start_box, start);
        gui::set_text(d.end_box, end);
        gui::set_text(d.step_box, step);
        press(d.step_box, VK_RETURN);
    }
};

// With no file the window shows the built-in ranges, and Enter closes it and scans the selected
// one.
TEST_F(ScanRangesTest, WithNoFileTheBuiltInRangesShowAndEnterScansTheFirst) {
    play();
    tune(100'700'000, Band::FmBroadcast, Mode::Wfm);
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(window_text(w->window()), "Scan ranges");
    EXPECT_EQ(window_text(w->label), "Scan &ranges (Enter scans the one picked):");
    const std::vector<ScanRange> built_in = ham_band_ranges();
    const std::vector<std::string> rows = list_rows(w->list);
    ASSERT_EQ(rows.size(), 27u);
    EXPECT_EQ(rows[0], range_label(built_in[0]));
    EXPECT_EQ(gui::list_selection(w->list), 0);
    EXPECT_EQ(GetFocus(), w->list);
    // Disabled while the list is open, so the window behaves as a modal dialog.
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    expect_place(w->list, 12, 40, 450, 220);
    expect_place(w->add_button, 12, 272, 104, 30);
    expect_place(w->close_button, 358, 272, 104, 30);
    expect_place(w->speech_label, 12, 316, 450, 24);
    EXPECT_EQ(window_text(w->change_button), "&Change...");
    EXPECT_EQ(window_text(w->delete_button), "&Delete");

    // Once open, the key opens nothing more; nor does another dialog window open over it.
    press(w->list, 'E', true, true);
    EXPECT_EQ(app->scan_ranges_window.get(), w);
    open_last_heard_window(*app);
    EXPECT_FALSE(app->last_heard_window.filled());

    press(w->list, VK_RETURN);
    expect_closed(w);
    // Either kind of scan command will do; the name in the last spoken text is what ties it to the
    // first row.
    const std::vector<RadioCommand> commands = sent();
    ASSERT_FALSE(commands.empty());
    EXPECT_TRUE(commands.back().kind() == RadioCommand::Kind::StartRangeScan ||
                commands.back().kind() == RadioCommand::Kind::StartScan);
    ASSERT_FALSE(speech.said.empty());
    EXPECT_NE(speech.said.back().find(built_in[0].name), std::string::npos) << speech.said.back();
    EXPECT_EQ(ranges_file(), "(no file)") << "only a change writes the file";
}

// First the window is refused in silence because a name window is open, then two failures to build
// a window are forced, one for the list and one for the dialog.
TEST_F(ScanRangesTest, AnotherDialogWindowKeepsItShutAndAFailedBuildSaysSo) {
    open_name_window(app, PagerTones{1000.0f, 1500.0f});
    ASSERT_TRUE(app->name_window.filled());
    speech.said.clear();
    open_scan_ranges_window(*app);
    EXPECT_FALSE(app->scan_ranges_window.filled());
    EXPECT_TRUE(speech.said.empty());
    // The name window has to go, or it would keep the next attempt from getting as far as building
    // the window.
    save_name_window(*app, false);

    gui::testing::fail_windows_titled("Scan ranges");
    open_scan_ranges_window(*app);
    EXPECT_EQ(speech.said, std::vector<std::string>{"The scan ranges window couldn't be opened."});
    EXPECT_FALSE(app->scan_ranges_window.filled());
    // After a failed build nothing is open that could enable the main window later, so it must be
    // enabled already.
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
    gui::testing::fail_windows_titled("");

    const auto w = open();
    ASSERT_TRUE(w);
    gui::testing::fail_windows_titled("Add a scan range");
    alt_key(w->list, 'A');
    EXPECT_EQ(speech.said, std::vector<std::string>{"The range window couldn't be opened."});
    EXPECT_FALSE(app->range_window.filled());
    // The same rule one level up: the list window must not stay disabled when its dialog can't be
    // built.
    EXPECT_TRUE(IsWindowEnabled(w->window()));
    gui::testing::fail_windows_titled("");
}

TEST_F(ScanRangesTest, AnEmptyListSaysSoAndEscapeAndCloseGoBackToTheFrequencyBox) {
    // A file with only the header is the user's own empty list, so the built-in ranges don't come
    // back.
    write_ranges("");
    const auto w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(list_rows(w->list).empty());
    EXPECT_EQ(gui::list_selection(w->list), -1);
    press(w->list, VK_RETURN);
    EXPECT_EQ(app->scan_ranges_window.get(), w) << "the window stays";
    EXPECT_EQ(speech.said, std::vector<std::string>{"The list is empty. Add makes a range."});
    speech.said.clear();
    // Change and Delete both need a selected row, and each says so instead of opening a dialog or
    // asking a question.
    alt_key(w->list, 'C');
    alt_key(w->list, 'D');
    EXPECT_EQ(speech.said,
              (std::vector<std::string>{"Pick a range in the list first.", "Pick a range in the list first."}));
    press(w->list, VK_ESCAPE);
    expect_closed(w);

    // The Close button and the window's own close message must end the same way as Escape, so each
    // gets a newly opened window.
    const auto again = open();
    ASSERT_TRUE(again);
    click(again->close_button);
    expect_closed(again);
    const auto third = open();
    ASSERT_TRUE(third);
    SendMessageW(third->window(), WM_CLOSE, 0, 0);
    pump();
    expect_closed(third);
    // Holds for the whole test: neither Enter on the empty list nor any way of closing started a
    // scan.
    EXPECT_TRUE(sent().empty());
}

// The tuned station fills in the start, mode and step, while the name and the end stay empty for
// the user.
TEST_F(ScanRangesTest, AddStartsFromTheTunedFrequencyAndModeAndWritesTheFile) {
    write_ranges("");
    tune(146'520'000, Band::Ham2, Mode::Nfm);
    const auto w = open();
    ASSERT_TRUE(w);
    alt_key(w->list, 'A');
    const auto d = dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(window_text(d->window()), "Add a scan range");
    EXPECT_EQ(window_text(d->name_box), "");
    EXPECT_EQ(window_text(d->start_box), "146.520");
    EXPECT_EQ(window_text(d->end_box), "");
    EXPECT_EQ(gui::combo_selection(d->mode_list), 1) << "narrow FM";
    EXPECT_EQ(window_text(d->step_box), "12.5");
    EXPECT_EQ(GetFocus(), d->name_box);
    EXPECT_FALSE(IsWindowEnabled(w->window())) << "the Scan ranges window waits for the dialog";

    // The blanks around the name are dropped. Megahertz and kilohertz become whole hertz in the
    // file: 146.400 is written as 146400000 and a step of 20 as 20000. The range is only 180 kHz
    // wide, so the message says it's looked at all at once.
    fill_and_enter(*d, "  2 meter simplex ", "146.400", "146.580", "20");
    EXPECT_FALSE(app->range_window.filled());
    EXPECT_EQ(app->closed_range_window.get(), d);
    EXPECT_TRUE(IsWindowEnabled(w->window()));
    EXPECT_EQ(GetFocus(), w->list);
    EXPECT_EQ(list_rows(w->list), std::vector<std::string>{"2 meter simplex, 146.400 to 146.580, narrow FM"});
    EXPECT_EQ(gui::list_selection(w->list), 0);
    EXPECT_EQ(speech.said, std::vector<std::string>{"Added 2 meter simplex. Find signals looks at all of it at once."});
    EXPECT_EQ(ranges_file(), std::string(ranges_header) + "2 meter simplex\t146400000\t146580000\t20000\tnfm\r\n");

    // Change keeps the row and writes the change; a wide range is stepped through.
    speech.said.clear();
    click(w->change_button);
    const auto c = dialog();
    ASSERT_TRUE(c);
    EXPECT_EQ(window_text(c->window()), "Change a scan range");
    EXPECT_EQ(window_text(c->name_box), "2 meter simplex");
    EXPECT_EQ(window_text(c->end_box), "146.580");
    EXPECT_EQ(window_text(c->step_box), "20");
    // Entry 0 of the mode list is AM, as the "am" in the file shows.
    gui::combo_select(c->mode_list, 0);
    // 118 to 137 is 19 MHz, too wide to hear at once, hence the other message. The file then holds
    // this line alone, so the old range was replaced and not added to.
    fill_and_enter(*c, "Air band", "118", "137", "25");
    EXPECT_EQ(speech.said,
              std::vector<std::string>{
                  "Changed Air band. It's wider than the radio hears at once, so it's scanned step by step."});
    EXPECT_EQ(ranges_file(), std::string(ranges_header) + "Air band\t118000000\t137000000\t25000\tam\r\n");
}

TEST_F(ScanRangesTest, EnterOnTheModeListIsOkAndEnterOnCancelCancels) {
    write_ranges("");
    tune(146'520'000, Band::Ham2, Mode::Nfm);
    const auto w = open();
    ASSERT_TRUE(w);

    // Cancel first: Enter on the focused button presses it, and nothing is added.
    alt_key(w->list, 'A');
    auto d = dialog();
    ASSERT_TRUE(d);
    // Name and end are filled in and the rest has its defaults, so OK would have added a range
    // here. The empty list therefore proves that Enter meant Cancel.
    gui::set_text(d->name_box, "Simplex");
    gui::set_text(d->end_box, "146.580");
    gui::focus(d->cancel_button);
    press(d->cancel_button, VK_RETURN);
    EXPECT_FALSE(app->range_window.filled());
    EXPECT_TRUE(list_rows(w->list).empty());
    EXPECT_EQ(GetFocus(), w->list);

    // The mode list takes no Enter itself: the dialog manager's OK saves the range.
    alt_key(w->list, 'A');
    d = dialog();
    ASSERT_TRUE(d);
    // Start, step and mode are left as the dialog offered them, which is where 146520000, 12500
    // and nfm in the file come from.
    gui::set_text(d->name_box, "Simplex");
    gui::set_text(d->end_box, "146.580");
    alt_key(d->name_box, 'M');
    ASSERT_EQ(GetFocus(), d->mode_list);
    speech.said.clear();
    press(d->mode_list, VK_RETURN);
    EXPECT_FALSE(app->range_window.filled());
    EXPECT_EQ(speech.said, std::vector<std::string>{"Added Simplex. Find signals looks at all of it at once."});
    EXPECT_EQ(ranges_file(), std::string(ranges_header) + "Simplex\t146520000\t146580000\t12500\tnfm\r\n");
    EXPECT_EQ(GetFocus(), w->list);
}

// One dialog stays open through all the cases; a refused field shows a message box, and after it
// the focus is in the field to correct.
TEST_F(ScanRangesTest, EachBadFieldShowsItsBoxAndFocusesTheField) {
    write_ranges("");
    tune(146'520'000, Band::Ham2, Mode::Nfm);
    const auto w = open();
    ASSERT_TRUE(w);
    click(w->add_button);
    const auto d = dialog();
    ASSERT_TRUE(d);
    // The last member is a pointer to a member of RangeWindow, so a case can name its field before
    // it is applied to the open dialog.
    struct Case {
        const char *name, *start, *end, *step, *message;
        HWND RangeWindow::*field;
    };
    // The second case also has its end below its start, yet the message is about the start, so a
    // start that can't be used is reported before the two are compared. A step of 0.005 kHz is 5
    // Hz and is refused. In the last case both numbers are good by themselves, and the end gets
    // the focus.
    const Case cases[] = {
        {"", "146.4", "146.5", "20", "Type a name for the range.", &RangeWindow::name_box},
        {"A", "2000", "146.5", "20", "Type the start in megahertz, like 28.000.", &RangeWindow::start_box},
        {"A", "146.4", "x", "20", "Type the end in megahertz, like 28.070.", &RangeWindow::end_box},
        {"A", "146.4", "146.5", "0.005", "Type the step in kilohertz, like 0.2 for 200 Hz, or 12.5.",
         &RangeWindow::step_box},
        {"A", "146.4", "146.0", "20", "The end has to be above the start.", &RangeWindow::end_box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        speech.said.clear();
        gui::set_text(d->name_box, c.name);
        gui::set_text(d->start_box, c.start);
        gui::set_text(d->end_box, c.end);
        gui::set_text(d->step_box, c.step);
        // The key press doesn't return while the message box is up, so the helper has to answer
        // the box during the press.
        const BoxVisit box = with_box_answered([&] { press(d->name_box, VK_RETURN); });
        ASSERT_TRUE(box.done);
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, "Brindlewick's SDR");
        EXPECT_EQ(box.owner, d->window()) << "owned by the dialog";
        EXPECT_EQ(app->range_window.get(), d) << "the dialog stays";
        EXPECT_EQ(GetFocus(), (*d).*c.field);
        EXPECT_TRUE(speech.said.empty());
        // The count of open boxes must be back at zero after each one.
        EXPECT_EQ(app->open_message_boxes.get(), 0u);
    }
    EXPECT_EQ(ranges_file(), std::string(ranges_header)) << "nothing written";
    // The boxes still hold the values of the last bad case. Escape shows no message, so it leaves
    // without checking them.
    const BoxVisit none = with_box_answered([&] { press(d->step_box, VK_ESCAPE); });
    EXPECT_FALSE(none.done);
    EXPECT_FALSE(app->range_window.filled());
    EXPECT_TRUE(list_rows(w->list).empty()) << "Escape saves nothing";
}

// First the list's access key is tried from each button, then the dialog's five keys from each of
// its seven controls.
TEST_F(ScanRangesTest, AccessKeysReachEveryFieldFromEveryControlWithoutABeep) {
    write_ranges("A\t146400000\t146500000\t20000\tnfm\r\n");
    const auto w = open();
    ASSERT_TRUE(w);
    for (const HWND from : {w->add_button, w->change_button, w->delete_button, w->close_button}) {
        SetFocus(from);
        alt_key(from, 'R');
        EXPECT_EQ(GetFocus(), w->list);
    }
    SetFocus(w->close_button);
    alt_key(w->close_button, 'C');
    const auto d = dialog();
    ASSERT_TRUE(d);
    const std::pair<WPARAM, HWND RangeWindow::*> keys[] = {{'S', &RangeWindow::start_box},
                                                           {'E', &RangeWindow::end_box},
                                                           {'T', &RangeWindow::step_box},
                                                           {'M', &RangeWindow::mode_list},
                                                           {'N', &RangeWindow::name_box}};
    for (const HWND from :
         {d->name_box, d->start_box, d->end_box, d->mode_list, d->step_box, d->ok_button, d->cancel_button}) {
        for (const auto& [key, field] : keys) {
            // Reset for every key, or the next one would start from the field the last one reached
            // instead of the control under test.
            SetFocus(from);
            alt_key(from, key);
            EXPECT_EQ(GetFocus(), (*d).*field) << static_cast<char>(key);
        }
    }
    // Every Alt key's character was taken out of the queue.
    MSG left;
    // An Alt character that no control claims makes Windows beep when it reaches the default
    // window procedure. Looking without removing is enough to see that none is waiting.
    EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_SYSCHAR, WM_SYSCHAR, PM_NOREMOVE));
    click(d->cancel_button);
    EXPECT_FALSE(app->range_window.filled());
    EXPECT_EQ(GetFocus(), w->list);
}

// Deletes by the Delete key, the button and Alt+D in turn; only a Yes removes the row.
TEST_F(ScanRangesTest, DeleteAsksWithNoAsDefaultAndSelectsTheNewLastRow) {
    write_ranges("A\t146400000\t146500000\t20000\tnfm\r\nB\t446000000\t446200000\t12500\tnfm\r\n");
    const auto w = open();
    ASSERT_TRUE(w);
    gui::list_select(w->list, 1);
    const BoxVisit no = with_box_answered([&] { press(w->list, VK_DELETE); }, IDNO);
    ASSERT_TRUE(no.done);
    EXPECT_EQ(no.text, "Delete B?");
    EXPECT_EQ(no.caption, "Brindlewick's SDR");
    EXPECT_EQ(no.owner, w->window());
    EXPECT_EQ(no.default_button, IDNO);
    EXPECT_EQ(list_rows(w->list).size(), 2u);
    EXPECT_EQ(GetFocus(), w->list);

    const BoxVisit yes = with_box_answered([&] { click(w->delete_button); }, IDYES);
    ASSERT_TRUE(yes.done);
    EXPECT_EQ(speech.said.back(), "Deleted B");
    EXPECT_EQ(list_rows(w->list), std::vector<std::string>{"A, 146.400 to 146.500, narrow FM"});
    // B was the last row, so its index 1 no longer exists and the selection moves up to 0.
    EXPECT_EQ(gui::list_selection(w->list), 0) << "the new last row";
    EXPECT_EQ(GetFocus(), w->list);
    EXPECT_EQ(ranges_file(), std::string(ranges_header) + "A\t146400000\t146500000\t20000\tnfm\r\n");

    with_box_answered([&] { alt_key(w->list, 'D'); }, IDYES);
    EXPECT_EQ(speech.said.back(), "Deleted A");
    EXPECT_TRUE(list_rows(w->list).empty());
    EXPECT_EQ(gui::list_selection(w->list), -1) << "nothing left to select";
    // The emptied list is saved as a header without lines, and the file isn't removed; without it
    // the next opening would show the built-in ranges.
    EXPECT_EQ(ranges_file(), std::string(ranges_header));
}

TEST_F(ScanRangesTest, ChangingTheLastScannedRangeForgetsIt) {
    write_ranges("A\t146400000\t146500000\t20000\tnfm\r\n");
    // The same values as the line in the file, because the remembered range is matched by
    // comparing values.
    const ScanRange a = ScanRange::create("A", 146'400'000, 146'500'000, 20'000, Mode::Nfm);
    // Set directly, so the test needs no real scan.
    app->scan_fields.borrow_mut()->last_scanned_range = a;
    const auto w = open();
    ASSERT_TRUE(w);
    alt_key(w->list, 'C');
    const auto d = dialog();
    ASSERT_TRUE(d);
    // OK without an edit stores an equal range, so the remembered one still stands for a row in
    // the list.
    click(d->ok_button);
    EXPECT_EQ(app->scan_fields.borrow()->last_scanned_range, a) << "saved unchanged: still equal";
    alt_key(w->list, 'C');
    const auto c = dialog();
    ASSERT_TRUE(c);
    // Only the end differs, 146.52 instead of 146.5, and that is enough: no row equals the
    // remembered range any more, so it's dropped.
    fill_and_enter(*c, "A", "146.4", "146.52", "20");
    EXPECT_FALSE(app->scan_fields.borrow()->last_scanned_range.has_value());
}

// Covers two kinds of failed save: a list read from the file that can't be written back, and
// built-in ranges standing in for a file that couldn't be read.
TEST_F(ScanRangesTest, AFileThatCantBeWrittenSaysOnlyThatAndKeepsTheChangeInMemory) {
    write_ranges("A\t146400000\t146500000\t20000\tnfm\r\n");
    const auto w = open();
    ASSERT_TRUE(w);
    // Held open without sharing: neither read at the next opening nor replaced.
    const HANDLE held = CreateFileW(scan_ranges_path().wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    alt_key(w->list, 'A');
    const auto d = dialog();
    ASSERT_TRUE(d);
    fill_and_enter(*d, "B", "446", "446.2", "12.5");
    EXPECT_FALSE(app->range_window.filled()) << "the dialog closes";
    // The whole of the speech: no "Added B" comes before or after it, which would sound like a
    // success.
    EXPECT_EQ(speech.said, std::vector<std::string>{"Your scan ranges couldn't be saved."});
    EXPECT_EQ(list_rows(w->list).size(), 2u) << "the change is kept in memory";

    speech.said.clear();
    // Deleting reports the failure in the same way, again without saying that anything was
    // deleted.
    with_box_answered([&] { press(w->list, VK_DELETE); }, IDYES);
    EXPECT_EQ(speech.said, std::vector<std::string>{"Your scan ranges couldn't be saved."});
    press(w->list, VK_ESCAPE);

    // Opened again while the file can't be read: the built-in ranges stand in, and an edit of
    // them never replaces the user's file.
    const auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(list_rows(again->list).size(), 27u);
    EXPECT_TRUE(app->scan_ranges.borrow()->standing_in);
    alt_key(again->list, 'A');
    const auto e = dialog();
    ASSERT_TRUE(e);
    // The new range joins the 27 built-in ones in memory, making 28, while the save is refused.
    // Writing this list would put the built-in ranges in place of the user's own.
    fill_and_enter(*e, "C", "28", "28.07", "0.2");
    EXPECT_EQ(speech.said, std::vector<std::string>{"Your scan ranges couldn't be saved."});
    EXPECT_EQ(list_rows(again->list).size(), 28u);
    // The handle shares nothing, not even reading within this program, so it has to be closed
    // before the file can be compared.
    CloseHandle(held);
    EXPECT_EQ(ranges_file(), std::string(ranges_header) + "A\t146400000\t146500000\t20000\tnfm\r\n")
        << "the user's file is as it was";
}

}  // namespace
}  // namespace bw
