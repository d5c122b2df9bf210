// The list dialog, Add a preset and Scan chosen banks, on a seeded presets.txt.
#include <gtest/gtest.h>
#include <windows.h>

#include "src/presets/banks_ui.h"
#include "src/presets/presets/commands.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/name_window.h"
#include "tests/windows/presets/presets_fixture.h"
#include "tests/windows/shell/answer_boxes.h"

namespace bw {
namespace {

using testing::AnswerBoxes;
using testing::presets_header_line;
using testing::press_default;
using testing::pump;
using testing::dialogs::alt_key;
using testing::dialogs::character;
using testing::dialogs::click;
using testing::dialogs::list_rows;
using testing::dialogs::press;
using testing::window_text;

// Bank indexes used below: 0 is Quick presets with Tower in slot 2, 1 is Police with two free
// slots, 2 is Full with its one slot taken and marked "c" for checked, and 3 is Empty.
const std::string seeded = std::string(presets_header_line) +
                           "bank\t-\t10\t-\tQuick presets\r\n"
                           "slot\t-\t2\t118.3\tair\tam\tTower\r\n"
                           "bank\t-\t3\t-\tPolice\r\n"
                           "slot\t-\t1\t460.125\tpsuhf\tnfm\tDispatch\r\n"
                           "bank\t-\t1\tc\tFull\r\n"
                           "slot\t-\t1\t156.8\tmarine\tnfm\tChannel 16\r\n"
                           "bank\t-\t2\t-\tEmpty\r\n";

// Opens the dialogs on those four banks and drives them with keys, clicks and list selections. The
// answers to message boxes are lined up beforehand, since a box would otherwise wait for a person.
class PresetDialogs : public testing::PresetsShellTest {
protected:
    PresetDialogs() { presets_at_start = seeded; }
    void SetUp() override {
        PresetsShellTest::SetUp();
        // Clears what start-up said, so a test can also check that nothing was spoken.
        gui::set_text(app->speech_label, "");
    }
    void TearDown() override {
        // Stops the forced window failure that one test sets up, so it can't reach the next test.
        gui::testing::fail_windows_titled("");
        PresetsShellTest::TearDown();
    }
    // Returns a shared pointer, so a test that keeps it can still look at the dialog after the app
    // has let go of it.
    std::shared_ptr<ListDialog> list_dialog() const { return app->list_dialog.get_as<ListDialog>(); }
    std::shared_ptr<AddPresetDialog> add_dialog() const { return app->add_preset_dialog.get_as<AddPresetDialog>(); }
    std::shared_ptr<ScanBanksDialog> banks_dialog() const { return app->scan_banks_dialog.get_as<ScanBanksDialog>(); }
    void fill_quick_presets() {
        auto presets = app->presets.borrow_mut();
        for (std::size_t i = 0; i < 10; ++i)
            if (!presets->banks[0].slots[i])
                presets->banks[0].slots[i] =
                    new_preset("Q" + std::to_string(i + 1), 146'400'000 + 20'000 * i, Mode::Nfm);
    }
};

// ---- The list dialog ----

TEST_F(PresetDialogs, AListOfNoRowsOpensWithNothingSelectedAndEnterCancelsIt) {
    app->pending_station.set(new_preset("Waiting", 146'520'000, Mode::Nfm));
    open_list_dialog(app, ListPurpose{ListPurpose::Kind::SaveTypedToQuickSlot}, "Nothing here", {}, 0);
    const auto dialog = list_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(window_text(dialog->window()), "Nothing here");
    EXPECT_EQ(window_text(dialog->list), "Nothing here");
    // Row 0 was asked for but doesn't exist, so nothing is selected. Enter then has no row to act
    // on and counts as cancelling.
    EXPECT_EQ(gui::list_selection(dialog->list), -1);
    // The main window is disabled while the dialog is open, which is what keeps a second command
    // from starting behind it.
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_EQ(GetFocus(), dialog->list);
    press(dialog->list, VK_RETURN);
    EXPECT_FALSE(app->list_dialog.filled());
    EXPECT_FALSE(app->pending_station.get()) << "cancelling drops the waiting station";
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_FALSE(IsWindowVisible(dialog->window()));
    EXPECT_EQ(GetFocus(), app->frequency_box);
    EXPECT_EQ(said(), "");
}

TEST_F(PresetDialogs, EscapeClosesTheDialogOnceAndAFirstRowPastTheEndSelectsTheLast) {
    // The numbers in braces are bank indexes, one for each row. Police, the bank moved from, is
    // left out. Starting row 7 is past the three rows and becomes row 2.
    open_list_dialog(app, ListPurpose{ListPurpose::Kind::MoveToBank, 1, 0}, "Move to which bank?", {0, 2, 3}, 7);
    const auto dialog = list_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(gui::list_selection(dialog->list), 2);
    EXPECT_EQ(list_rows(dialog->list),
              (std::vector<std::string>{"Bank 1, Quick presets, 1 of 10 used", "Bank 3, Full, 1 of 1 used",
                                        "Bank 4, Empty, 0 of 2 used"}));
    // Escape as the key, then as the character it makes: the second finds the slot empty.
    SendMessageW(dialog->list, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(app->list_dialog.filled());
    // Taken after the first Escape, so an unchanged count proves that the character didn't close
    // the dialog again.
    const auto retired = app->retired_windows.borrow()->size();
    SendMessageW(dialog->list, WM_CHAR, 0x1B, 0);
    pump();
    EXPECT_EQ(app->retired_windows.borrow()->size(), retired) << "closed once";
    EXPECT_EQ(GetFocus(), app->presets_list) << "a move gives the focus back to the list";
    EXPECT_EQ(app->presets.borrow()->filled_slot_count(1), 1u);
}

TEST_F(PresetDialogs, MovingIntoAFullBankAsksAndYesAddsOneSlot) {
    show_slots_of(1, 0);
    menu(app->items.slot_menu_items[3]);  // "&Move to a bank..."
    auto dialog = list_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(window_text(dialog->window()), "Move to which bank?");
    EXPECT_EQ(dialog->row_values, (std::vector<std::size_t>{0, 2, 3}));
    // Row 1 isn't bank 1: the row values are 0, 2 and 3, so this row stands for Full.
    gui::list_select(dialog->list, 1);
    {
        AnswerBoxes boxes({press_default});
        press(dialog->list, VK_RETURN);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "Full is full. Add a slot and move it there?");
        EXPECT_EQ(boxes.seen()[0].default_button, IDNO);
    }
    EXPECT_EQ(app->presets.borrow()->banks[2].slots.size(), 1u) << "No changes nothing";
    EXPECT_EQ(app->presets.borrow()->filled_slot_count(1), 1u);
    EXPECT_EQ(said(), "");

    // The same way again, this time answering Yes, to show that the earlier No left the preset
    // where it was and still movable.
    menu(app->items.slot_menu_items[3]);
    dialog = list_dialog();
    ASSERT_TRUE(dialog);
    gui::list_select(dialog->list, 1);
    {
        AnswerBoxes boxes({IDYES});
        click(dialog->ok_button);
    }
    EXPECT_EQ(app->presets.borrow()->banks[2].slots.size(), 2u);
    EXPECT_EQ(said(), "Added a slot. Moved Dispatch 460.125 to slot 2 of Full.");
    // The saved slot count went from 1 to 2, and the bank's checked mark came through unchanged.
    EXPECT_NE(presets_file().find("bank\t-\t2\tc\tFull\r\n"), std::string::npos) << presets_file();
}

TEST_F(PresetDialogs, MovingToQuickPresetsAsksForTheSlotAndAsksBeforeReplacing) {
    show_slots_of(1, 0);
    menu(app->items.slot_menu_items[3]);
    ASSERT_TRUE(list_dialog());
    // Row 0 is Quick presets, where the slot matters because it decides the key. The move
    // therefore asks a second question instead of taking the first free slot.
    gui::list_select(list_dialog()->list, 0);
    press(list_dialog()->list, VK_RETURN);
    // Fetched again because a different list now sits in the same place in the app.
    const auto slots = list_dialog();
    ASSERT_TRUE(slots) << "the quick-slot list opens from inside the choice";
    EXPECT_EQ(window_text(slots->window()), "Which quick preset slot, 1 to 10?");
    EXPECT_EQ(gui::list_selection(slots->list), 0) << "the first empty quick preset";
    // Row 1 is slot 2, which holds Tower, so choosing it has to bring up the question about
    // replacing.
    gui::list_select(slots->list, 1);
    {
        AnswerBoxes boxes({IDNO});
        press(slots->list, VK_RETURN);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "Quick preset 2 is Tower 118.3. Replace it? The old one will be deleted.");
        EXPECT_EQ(boxes.seen()[0].default_button, IDNO);
    }
    EXPECT_EQ(quick_item(2), "Quick preset &2: Tower 118.3\tCtrl+2");
}

TEST_F(PresetDialogs, SaveAsAQuickPresetAsksWhichAndHandsOverToTheNameWindow) {
    tune(146'520'000, Band::Ham2, Mode::Nfm);
    menu(app->items.save_quick_preset);
    const auto dialog = list_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(window_text(dialog->window()), "Which quick preset, 1 to 10?");
    EXPECT_EQ(list_rows(dialog->list)[1], "Slot 2, Tower 118.3");
    // Row 4 is quick preset 5. It is empty, so no question comes up and the name window follows
    // directly.
    gui::list_select(dialog->list, 4);
    press(dialog->list, VK_RETURN);
    const auto name = app->name_window.get_as<NameWindow>();
    ASSERT_TRUE(name);
    save_typed(*name, "Calling");
    EXPECT_EQ(said(), "Saved Calling 146.52 as quick preset 5");
}

// ---- Add a preset ----

TEST_F(PresetDialogs, AddAPresetSavesTheStationOfWhenItOpenedUnderItsTrimmedName) {
    tune(162'550'000, Band::WeatherRadio, Mode::Nfm);
    app->station_name.set("NOAA");
    press(app->frequency_box, 'P', true);
    const auto dialog = add_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(window_text(dialog->window()), "Add a preset");
    EXPECT_EQ(window_text(dialog->bank_list), "Bank");
    EXPECT_EQ(gui::get_text(dialog->name_box), "NOAA");
    EXPECT_EQ(GetFocus(), dialog->bank_list);
    EXPECT_EQ(gui::list_selection(dialog->bank_list), 1) << "Police is the bank marked as shown";
    EXPECT_FALSE(IsWindowEnabled(app->main_window.handle()));

    // The dialog must keep the station it was opened with. The saved line below still has 162.55
    // and its band and mode, not 100.7.
    tune(100'700'000, Band::FmBroadcast, Mode::Wfm);  // a retune while it is open
    // Covers both kinds of cleaning: the outer spaces are cut off, and the tab becomes a space,
    // since a tab would split the field in the saved file.
    gui::set_text(dialog->name_box, "  Weather\tradio ");
    press(dialog->name_box, VK_RETURN);
    EXPECT_FALSE(app->add_preset_dialog.filled());
    // Dispatch is in slot 1, so the first free slot of Police is 2. The second save further down
    // gets slot 3.
    EXPECT_EQ(said(), "Saved Weather radio 162.55 in Police, slot 2.");
    EXPECT_NE(presets_file().find("slot\t-\t2\t162.55\twx\tnfm\tWeather radio\r\n"), std::string::npos)
        << presets_file();
    EXPECT_EQ(GetFocus(), app->frequency_box);

    // An empty name saves the frequency text; the saved bank is offered first next time.
    tune(760'000, Band::AmBroadcast, Mode::Am);
    app->station_name.set(std::nullopt);
    open_add_preset_dialog(app);
    ASSERT_TRUE(add_dialog());
    EXPECT_EQ(gui::list_selection(add_dialog()->bank_list), 1);
    gui::set_text(add_dialog()->name_box, "   ");
    click(add_dialog()->save_button);
    EXPECT_EQ(said(), "Saved 760 in Police, slot 3.");
}

TEST_F(PresetDialogs, AFullBankIsOfferedOneMoreSlotWithNoAsTheDefault) {
    tune(156'450'000, Band::Marine, Mode::Nfm);
    open_add_preset_dialog(app);
    auto dialog = add_dialog();
    ASSERT_TRUE(dialog);
    // Row 2 is Full, whose only slot is taken.
    gui::list_select(dialog->bank_list, 2);
    {
        AnswerBoxes boxes({press_default});
        press(dialog->bank_list, VK_RETURN);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "Full is full. Add a slot and save it there?");
        // The box belongs to the dialog and not to the main window, so it comes up in front of the
        // dialog and returns to it.
        EXPECT_EQ(boxes.seen()[0].owner, dialog->window());
        EXPECT_EQ(boxes.seen()[0].default_button, IDNO);
    }
    EXPECT_TRUE(app->add_preset_dialog.filled()) << "No keeps the dialog open";
    EXPECT_EQ(GetFocus(), dialog->bank_list);
    {
        AnswerBoxes boxes({IDYES});
        // The dialog stayed open after No, so the same key can be pressed again without choosing
        // the bank anew.
        press(dialog->bank_list, VK_RETURN);
    }
    EXPECT_EQ(app->presets.borrow()->banks[2].slots.size(), 2u);
    EXPECT_EQ(said(), "Saved 156.45 in Full, slot 2.");
}

TEST_F(PresetDialogs, AFullQuickPresetsBankHandsTheStationToTheQuickSlotList) {
    // With no quick preset free, there is no slot the dialog could take by itself, so the user has
    // to pick one to replace.
    fill_quick_presets();
    tune(151'820'000, Band::Murs, Mode::Nfm);
    open_add_preset_dialog(app);
    ASSERT_TRUE(add_dialog());
    gui::list_select(add_dialog()->bank_list, 0);
    gui::set_text(add_dialog()->name_box, "MURS 1");
    press(add_dialog()->name_box, VK_RETURN);
    auto slots = list_dialog();
    ASSERT_TRUE(slots);
    EXPECT_EQ(window_text(slots->window()), "Which quick preset slot, 1 to 10?");
    // There is no empty slot to suggest, so the selection falls back to the first row.
    EXPECT_EQ(gui::list_selection(slots->list), 0);
    // The typed station waits in the app between the two dialogs. It must be dropped on
    // cancelling, or a later choice could save it.
    EXPECT_TRUE(app->pending_station.get());
    // Cancel drops the typed station: nothing saved, nothing said.
    const std::string before = presets_file();
    click(slots->cancel_button);
    EXPECT_FALSE(app->pending_station.get());
    EXPECT_EQ(presets_file(), before);
    EXPECT_EQ(said(), "");

    open_add_preset_dialog(app);
    gui::list_select(add_dialog()->bank_list, 0);
    gui::set_text(add_dialog()->name_box, "MURS 1");
    press(add_dialog()->name_box, VK_RETURN);
    slots = list_dialog();
    ASSERT_TRUE(slots);
    // Row 3 is slot 4, filled by the helper above, so the replacement has to be confirmed with
    // Yes.
    gui::list_select(slots->list, 3);
    {
        AnswerBoxes boxes({IDYES});
        press(slots->list, VK_RETURN);
    }
    EXPECT_EQ(said(), "Saved MURS 1 151.82 in Quick presets, slot 4.");
    EXPECT_EQ(quick_item(4), "Quick preset &4: MURS 1 151.82\tCtrl+4");
}

TEST_F(PresetDialogs, EachDialogSaysItsOwnSentenceWhenItCantBeBuilt) {
    tune(156'450'000, Band::Marine, Mode::Nfm);
    // Windows with this title fail to be created from here on. Each later call replaces the title,
    // so one dialog fails at a time.
    gui::testing::fail_windows_titled("Add a preset");
    open_add_preset_dialog(app);
    EXPECT_EQ(said(), "The name window couldn't be opened.");
    gui::testing::fail_windows_titled("Scan chosen banks");
    open_scan_banks_dialog(app);
    EXPECT_EQ(said(), "The list couldn't be opened.");
    // The sentence expected next is the same as the last one, so the label is cleared to prove
    // that it was spoken again.
    gui::set_text(app->speech_label, "");
    gui::testing::fail_windows_titled("Which quick preset, 1 to 10?");
    menu(app->items.save_quick_preset);
    EXPECT_EQ(said(), "The list couldn't be opened.");
    // A dialog that can't be built must not leave the main window disabled, which would lock the
    // user out, nor leave an entry that counts as an open window.
    EXPECT_TRUE(IsWindowEnabled(app->main_window.handle()));
    EXPECT_FALSE(any_child_window_open(*app));
}

// ---- Scan chosen banks ----

TEST_F(PresetDialogs, SpaceChecksOneBankAndStartScansTheCheckedOnes) {
    // Row 1 is Police. The dialog opens with the same row selected, while the marks come from the
    // banks, where only Full is checked.
    select(1);
    press(app->presets_list, VK_F5, false, true);
    const auto dialog = banks_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(window_text(dialog->window()), "Scan chosen banks");
    EXPECT_EQ(window_text(dialog->label), "Banks to scan (Space checks or unchecks):");
    EXPECT_EQ(list_rows(dialog->list),
              (std::vector<std::string>{
                  "Bank 1, Quick presets, 1 of 10 used, not checked", "Bank 2, Police, 1 of 3 used, not checked",
                  "Bank 3, Full, 1 of 1 used, checked", "Bank 4, Empty, 0 of 2 used, not checked"}));
    EXPECT_EQ(gui::list_selection(dialog->list), 1);
    SetForegroundWindow(dialog->window());
    press(dialog->list, VK_SPACE);
    // The row's text is rewritten with its new mark. The selection must stay on it, so that the
    // next Space acts on the same bank.
    EXPECT_EQ(list_rows(dialog->list)[1], "Bank 2, Police, 1 of 3 used, checked");
    EXPECT_EQ(list_rows(dialog->list)[2], "Bank 3, Full, 1 of 1 used, checked");
    EXPECT_EQ(gui::list_selection(dialog->list), 1);
    EXPECT_EQ(window_text(dialog->speech_label), "checked");
    // The dialog works on its own copy of the marks, which is what makes Cancel possible. Start is
    // what copies them to the banks.
    EXPECT_FALSE(app->presets.borrow()->banks[1].checked) << "only the dialog's own marks change";

    click(dialog->start_button);
    EXPECT_FALSE(app->scan_banks_dialog.filled());
    EXPECT_TRUE(app->presets.borrow()->banks[1].checked);
    // The scan receives bank indexes counted from 0, so Police and Full are 1 and 2.
    EXPECT_EQ(app->scan_fields.borrow()->chosen_banks, (ChosenBanks{{1, 2}, "2 banks"}));
    EXPECT_NE(said(), "") << "the scan command spoke";
}

TEST_F(PresetDialogs, CancelKeepsTheMarksAndStartWithNoneCheckedStaysOpen) {
    open_scan_banks_dialog(app);
    auto dialog = banks_dialog();
    ASSERT_TRUE(dialog);
    SetForegroundWindow(dialog->window());
    // Full is the only checked bank, so unchecking it leaves none.
    gui::list_select(dialog->list, 2);
    press(dialog->list, VK_SPACE);
    EXPECT_EQ(window_text(dialog->speech_label), "not checked");
    press(dialog->list, VK_RETURN);
    EXPECT_TRUE(app->scan_banks_dialog.filled());
    EXPECT_EQ(window_text(dialog->speech_label), "No banks are checked.");
    press(dialog->list, VK_ESCAPE);
    EXPECT_FALSE(app->scan_banks_dialog.filled());
    // The row was unchecked in the dialog, but the bank itself still has its mark.
    EXPECT_TRUE(app->presets.borrow()->banks[2].checked) << "Cancel leaves the banks' marks";

    // Only an empty bank checked: the marks are saved and the scan says there's nothing.
    open_scan_banks_dialog(app);
    dialog = banks_dialog();
    ASSERT_TRUE(dialog);
    // Full is unchecked and Empty checked, so the choice isn't empty but holds no presets. That
    // passes the dialog's own check and is refused by the scan.
    gui::list_select(dialog->list, 2);
    press(dialog->list, VK_SPACE);
    gui::list_select(dialog->list, 3);
    press(dialog->list, VK_SPACE);
    press(dialog->list, VK_RETURN);
    EXPECT_EQ(said(), "The checked banks have no presets to scan.");
    // The marks are written to the file even though no scan could start.
    EXPECT_NE(presets_file().find("bank\t-\t2\tc\tEmpty\r\n"), std::string::npos) << presets_file();

    // "Scan this bank" on the empty bank.
    select(3);
    press(app->presets_list, VK_F5);
    EXPECT_EQ(said(), "Empty has no presets to scan.");
    select(1);
    press(app->presets_list, VK_F5);
    // This key takes the selected bank alone: Empty is still the checked one, yet the scan gets
    // index 1 and is named after Police.
    EXPECT_EQ(app->scan_fields.borrow()->chosen_banks, (ChosenBanks{{1}, "bank 2, Police"}));
}

}  // namespace
}  // namespace bw
