// The presets list's keys, type-ahead and context menus, the quick presets and the Presets menu,
// on a seeded presets.txt.
#include <gtest/gtest.h>
#include <windows.h>

#include "src/presets/banks_ui.h"
#include "src/presets/presets/commands.h"
#include "src/shell/main/life.h"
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

// Bank lines give the slot count and the name; the slot lines under them give the slot number
// counted from 1, megahertz, band, mode and name. Tests count banks and rows from 0, so bank 2 is
// Weather, whose row 0 is beta in slot 1 and row 3 is Weather in slot 4. Expected texts such as "1
// of 2 used" for Marine and "1 of 3 used" for Police follow from these lines, so a change here
// breaks tests far below.
const std::string four_banks = std::string(presets_header_line) +
                               "bank\t-\t10\t-\tQuick presets\r\n"
                               "slot\t-\t2\t118.3\tair\tam\tTower\r\n"
                               "bank\t-\t3\t-\tPolice\r\n"
                               "slot\t-\t1\t460.125\tpsuhf\tnfm\tDispatch\r\n"
                               "bank\t-\t10\t-\tWeather\r\n"
                               "slot\t-\t1\t162.4\twx\tnfm\tbeta\r\n"
                               "slot\t-\t4\t162.55\twx\tnfm\tWeather\r\n"
                               "bank\t-\t2\t-\tMarine\r\n"
                               "slot\t-\t2\t156.8\tmarine\tnfm\tChannel 16\r\n";

// Starts the main window on four_banks, with the focus in the list and nothing said yet.
class PresetsList : public testing::PresetsShellTest {
protected:
    // Set in the constructor because googletest runs it before SetUp, so the text is in place when
    // before_start looks for it.
    PresetsList() { presets_at_start = four_banks; }
    void SetUp() override {
        PresetsShellTest::SetUp();
        gui::focus(app->presets_list);
        // Clears whatever start-up said, so that a check for an empty label proves the key under
        // test was silent.
        gui::set_text(app->speech_label, "");
    }
    // The popup handler goes first: the one the context menu test installs holds a reference to a
    // local of that test, which is gone by now.
    void TearDown() override {
        gui::testing::answer_popups(nullptr);
        PresetsShellTest::TearDown();
    }
    // Null when no name window is open, which the tests use as a check in itself.
    std::shared_ptr<NameWindow> name_window() const { return app->name_window.get_as<NameWindow>(); }
    // Does nothing but pump when no name window is open, so a test can call it without asking
    // first.
    void close_name_window() {
        if (name_window()) save_name_window(*app, false);
        pump();
    }
};

// Row 2 of the banks is Weather, and Backspace has to come back to that same row, not to the top
// of the list.
TEST_F(PresetsList, EnterOpensABankAndBackspaceGoesBackToTheBanks) {
    select(2);
    press(app->presets_list, VK_RETURN);
    EXPECT_EQ(app->presets_view.get(), PresetsView(SlotRows{2}));
    EXPECT_EQ(rows()[3], "Slot 4, Weather 162.55");
    EXPECT_EQ(selected_row(), 0);
    EXPECT_EQ(said(), "") << "opening a bank says nothing";
    press(app->presets_list, VK_BACK);
    EXPECT_EQ(app->presets_view.get(), PresetsView(BankRows{}));
    EXPECT_EQ(selected_row(), 2);
    EXPECT_EQ(said(), "Banks.");
    // Without clearing, the "Banks." of the first Backspace would still stand and the next check
    // couldn't tell silence from a repeat.
    gui::set_text(app->speech_label, "");
    press(app->presets_list, VK_BACK);
    EXPECT_EQ(said(), "") << "Backspace in the bank rows does nothing";
    EXPECT_EQ(selected_row(), 2);
}

// Frequency, band and mode all start different from the slot's, so each of the three checks needs
// a real change: 162.55 becomes 162'550'000 Hz, "wx" the weather band and "nfm" narrow FM. The
// mode switch is silent in that the label holds the tuning message alone.
TEST_F(PresetsList, EnterOnAFilledSlotTunesItAndSwitchesTheModeSilently) {
    tune(100'700'000, Band::FmBroadcast, Mode::Wfm);
    show_slots_of(2, 3);
    press(app->presets_list, VK_RETURN);
    EXPECT_EQ(app->frequency.get(), 162'550'000u);
    EXPECT_EQ(app->band.get(), Band(Band::WeatherRadio));
    EXPECT_EQ(app->mode.get(), Mode::Nfm);
    EXPECT_EQ(said(), "Tuned to Weather 162.55");
}

// The same empty slot is tried with two stations. 460.125 sits in Police while Weather is open, so
// the search for a duplicate covers the other banks too. 162.475 is in no bank, so the name window
// opens.
TEST_F(PresetsList, EnterOnAnEmptySlotOffersTheStationOnlyWhenItMayBeAdded) {
    show_slots_of(2, 1);
    tune(460'125'000, Band::PublicSafetyUhf, Mode::Nfm);
    press(app->presets_list, VK_RETURN);
    EXPECT_EQ(said(), "Dispatch 460.125 is already in your presets. F2 in the list renames it.");
    EXPECT_FALSE(name_window());

    tune(162'475'000, Band::WeatherRadio, Mode::Nfm);
    press(app->presets_list, VK_RETURN);
    const auto window = name_window();
    ASSERT_TRUE(window);
    // The purpose is a variant, and get_if gives null for another kind; the assertion stops the
    // test before the pointer is used. Bank and slot count from 0, so slot 1 is the row shown as
    // "Slot 2".
    const auto* purpose = std::get_if<SaveInSlot>(&window->purpose);
    ASSERT_TRUE(purpose);
    EXPECT_EQ(purpose->bank, 2u);
    EXPECT_EQ(purpose->slot, 1u);
    close_name_window();
}

// A slot trades places with its neighbour, empty or not, and the selection follows the preset:
// beta goes from row 0 to row 1 and leaves slot 1 empty.
TEST_F(PresetsList, AltUpAndDownMoveSlotsAndBanksAndSayTheEdges) {
    show_slots_of(2, 0);
    alt_key(app->presets_list, VK_UP);
    EXPECT_EQ(said(), "beta 162.4 is already in the first slot.");
    alt_key(app->presets_list, VK_DOWN);
    EXPECT_EQ(rows()[0], "Slot 1, empty");
    EXPECT_EQ(rows()[1], "Slot 2, beta 162.4");
    EXPECT_EQ(selected_row(), 1);
    EXPECT_EQ(said(), "beta 162.4 moved down. It is now slot 2.");
    // The move is in the file at once, with no separate save.
    EXPECT_NE(presets_file().find("slot\t-\t2\t162.4\twx\tnfm\tbeta\r\n"), std::string::npos) << presets_file();
    // Row 9 is both empty and last; the message about the empty slot wins over the one about the
    // edge.
    select(9);
    alt_key(app->presets_list, VK_DOWN);
    EXPECT_EQ(said(), "Slot 10 is empty.");

    app->presets_view.set(BankRows{});
    refresh_presets_list(*app, 3);
    alt_key(app->presets_list, VK_DOWN);
    EXPECT_EQ(said(), "Marine is already last.");
    // Police is in row 1, so moving it up would push Quick presets out of the first place, which
    // is refused.
    select(1);
    alt_key(app->presets_list, VK_UP);
    EXPECT_EQ(said(), "Quick presets always stays bank 1.");
    // Weather trades places with Police: row 2 becomes row 1, and the spoken bank number counts
    // from 1, hence "bank 2".
    select(2);
    alt_key(app->presets_list, VK_UP);
    EXPECT_EQ(said(), "Weather moved up. It is now bank 2.");
    EXPECT_EQ(rows()[1], "Bank 2, Weather, 2 of 10 used");
    EXPECT_EQ(selected_row(), 1);
}

// Deleting is tried twice, first answered with the default button and then with Yes. Of four
// banks, three are left, and row 2 now shows Marine, renumbered from bank 4 to bank 3.
TEST_F(PresetsList, DeleteBankAsksWithNoAsTheDefaultAndSelectsTheBankThatTookItsPlace) {
    select(2);
    {
        AnswerBoxes boxes({press_default});
        press(app->presets_list, VK_DELETE);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].title, "Delete bank");
        EXPECT_EQ(boxes.seen()[0].default_button, IDNO);
        EXPECT_EQ(boxes.seen()[0].owner, app->main_window.handle());
        EXPECT_EQ(boxes.seen()[0].text,
                  "Delete the bank Weather? It has 2 presets. All 2 will be lost, and this can't be undone.");
    }
    EXPECT_EQ(rows().size(), 4u) << "Enter keeps the bank";
    {
        AnswerBoxes boxes({IDYES});
        press(app->presets_list, VK_DELETE);
    }
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(selected_row(), 2);
    EXPECT_EQ(rows()[2], "Bank 3, Marine, 1 of 2 used");
    EXPECT_EQ(said(), "Deleted the bank Weather and its 2 presets.");
    // Both the bank's name and the preset of the same name must be gone. The search can't trip
    // over a band, since that is written as "wx".
    EXPECT_EQ(presets_file().find("Weather"), std::string::npos);
    EXPECT_EQ(GetFocus(), app->presets_list);

    // No answer is lined up here, because Quick presets refuses both keys in the label without
    // asking.
    select(0);
    press(app->presets_list, VK_DELETE);
    EXPECT_EQ(said(), "Quick presets is always 10 slots and can't be renamed or deleted.");
    press(app->presets_list, VK_F2);
    EXPECT_EQ(said(), "Quick presets is always 10 slots and can't be renamed or deleted.");
}

TEST_F(PresetsList, AFailedSaveStillShowsTheStoreAsItIsSoTheNextKeyActsOnWhatItsRowShows) {
    // presets.txt can't be written: the mark the start-up load sets for a file it couldn't read.
    app->presets_unreadable.set(true);
    // Kept to show that the file stays byte for byte the same although the bank is gone from the
    // store in memory.
    const std::string before = presets_file();
    select(2);
    {
        AnswerBoxes boxes({IDYES});
        press(app->presets_list, VK_DELETE);
    }
    EXPECT_EQ(said(), "Your presets couldn't be saved.");
    EXPECT_EQ(presets_file(), before);
    // The list must drop the row even though saving failed. With the old rows still showing, row 2
    // would read Weather while Enter opened Marine, and a second Delete would hit the wrong bank.
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[2], "Bank 3, Marine, 1 of 2 used");
    press(app->presets_list, VK_RETURN);
    EXPECT_EQ(rows()[1], "Slot 2, Channel 16 156.8") << "Enter opens the bank its row shows";
}

// Unlike a bank, a deleted slot keeps its row: slot 2 of Marine turns empty and no other row moves
// up.
TEST_F(PresetsList, DeletingASlotAsksAndEmptiesIt) {
    show_slots_of(3, 1);
    {
        AnswerBoxes boxes({press_default});
        press(app->presets_list, VK_DELETE);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "Delete Channel 16 156.8? Are you sure?");
        EXPECT_EQ(boxes.seen()[0].title, "Brindlewick's SDR");
        EXPECT_EQ(boxes.seen()[0].default_button, IDNO);
    }
    EXPECT_EQ(rows()[1], "Slot 2, Channel 16 156.8");
    {
        AnswerBoxes boxes({IDYES});
        press(app->presets_list, VK_DELETE);
    }
    EXPECT_EQ(rows()[1], "Slot 2, empty");
    EXPECT_EQ(said(), "Deleted Channel 16 156.8");
    EXPECT_EQ(GetFocus(), app->presets_list);
}

TEST_F(PresetsList, TypedLettersSelectTheNextRowByName) {
    // Rows named Alpha, beta, Bravo, Alpha.
    app->presets.borrow_mut()->banks[0].name = "Alpha";
    app->presets.borrow_mut()->banks[1].name = "beta";
    app->presets.borrow_mut()->banks[2].name = "Bravo";
    app->presets.borrow_mut()->banks[3].name = "Alpha";
    // The names were changed in the store directly, so the rows have to be rebuilt; the last row
    // is selected to make the first search wrap.
    refresh_presets_list(*app, 3);
    // The search starts below the selection, wraps at the end and ignores case: from row 3 it
    // passes Alpha in row 0 and stops at beta in row 1, then goes to Bravo in row 2, then wraps to
    // row 1 again.
    for (const int expected : {1, 2, 1}) {
        character(app->presets_list, 'b');
        EXPECT_EQ(selected_row(), expected);
    }
    // A letter that matches no row leaves the selection alone.
    character(app->presets_list, 'z');
    EXPECT_EQ(selected_row(), 1);
    show_slots_of(2, 3);
    character(app->presets_list, 'B');
    EXPECT_EQ(selected_row(), 0) << "slots are found by their presets' names";
    EXPECT_EQ(said(), "");
}

TEST_F(PresetsList, TheContextMenuFitsTheRowAndItsChoiceComesBackAsACommand) {
    struct Popup {
        HMENU menu = nullptr;
        POINT at{};
        UINT choose = 0;
    } popup;
    // The handler holds popup by reference, so setting popup.choose later changes the answer to
    // the next menu. While it is 0, nothing is chosen.
    gui::testing::answer_popups([&popup](HMENU menu, int x, int y) {
        popup.menu = menu;
        popup.at = {x, y};
        return popup.choose;
    });
    RECT list{};
    GetWindowRect(app->presets_list, &list);
    const auto context_menu = [&] {
        // A position of -1 is what Windows sends when the context menu is asked for from the
        // keyboard. There is no mouse point to use then, so the menu opens 20 pixels in from the
        // list's corner.
        SendMessageW(app->presets_list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(app->presets_list), -1);
        pump();
    };

    select(0);
    context_menu();
    EXPECT_EQ(popup.menu, app->quick_bank_menu.handle());
    EXPECT_EQ(popup.at.x, list.left + 20);
    EXPECT_EQ(popup.at.y, list.top + 20);
    // With no row selected the menu is the same as on Quick presets.
    select(std::nullopt);
    context_menu();
    EXPECT_EQ(popup.menu, app->quick_bank_menu.handle());

    // "&Open" of the bank menu opens the bank and puts the focus back into the list.
    select(3);
    // The focus is moved away first, or finding it in the list afterwards would prove nothing.
    gui::focus(app->frequency_box);
    popup.choose = app->items.bank_menu_items[0].id;
    context_menu();
    EXPECT_EQ(popup.menu, app->bank_menu.handle());
    EXPECT_EQ(app->presets_view.get(), PresetsView(SlotRows{3}));
    EXPECT_EQ(GetFocus(), app->presets_list);

    // "&Tune to it" of the slot menu on an empty slot says so.
    popup.choose = app->items.slot_menu_items[0].id;
    // Marine's one preset is in slot 2, so row 0 is empty.
    select(0);
    context_menu();
    EXPECT_EQ(popup.menu, app->slot_menu.handle());
    EXPECT_EQ(said(), "Slot 1 is empty.");

    // "R&emove empty slots..." on a bank with none, and "&Add slots..." on Quick presets.
    app->presets_view.set(BankRows{});
    refresh_presets_list(*app, 1);
    menu(app->items.bank_menu_items[4]);
    ASSERT_TRUE(name_window()) << "Police has 1 of 3 used";
    EXPECT_TRUE(std::holds_alternative<RemoveEmptySlots>(name_window()->purpose));
    close_name_window();
    {
        // The inner block ends the mutable borrow before the list is refreshed from the same
        // store. Erasing the empty first slot leaves Marine with its single filled one.
        auto presets = app->presets.borrow_mut();
        presets->banks[3].slots.erase(presets->banks[3].slots.begin());
    }
    refresh_presets_list(*app, 3);
    menu(app->items.bank_menu_items[4]);
    EXPECT_EQ(said(), "Marine has no empty slots.");
    select(0);
    menu(app->items.bank_menu_items[3]);
    EXPECT_EQ(said(), "Quick presets is always 10 slots and can't be renamed or deleted.");
    // "&Rename" of the bank menu opens the name window, which keeps the focus.
    select(1);
    menu(app->items.bank_menu_items[2]);
    ASSERT_TRUE(name_window());
    EXPECT_NE(GetFocus(), app->presets_list);
    close_name_window();
}

// The digit keys work from the frequency box and from the list alike, and 0 stands for the tenth
// quick preset. Its message names the menu where the others name a Ctrl+Shift key.
TEST_F(PresetsList, CtrlDigitsRecallQuickPresetsAndSayEmptyOnes) {
    tune(100'700'000, Band::FmBroadcast, Mode::Wfm);
    press(app->frequency_box, '2', true);
    EXPECT_EQ(app->frequency.get(), 118'300'000u);
    EXPECT_EQ(app->mode.get(), Mode::Am);
    EXPECT_EQ(said(), "Quick preset 2, Tower 118.3");
    press(app->presets_list, '4', true);
    EXPECT_EQ(said(), "Quick preset 4 is empty. Ctrl+Shift+4 saves the frequency you're on there.");
    press(app->frequency_box, '0', true);
    EXPECT_EQ(said(),
              "Quick preset 10 is empty. Save as a quick preset, in the Presets menu, saves the frequency you're on "
              "there.");
    // The label still holds the message for preset 10. Had the number pad counted as a 4, the text
    // would now speak of preset 4.
    press(app->frequency_box, VK_NUMPAD4, true);
    EXPECT_EQ(said(),
              "Quick preset 10 is empty. Save as a quick preset, in the Presets menu, saves the frequency you're on "
              "there.")
        << "the number pad's digits do nothing";
    // The menu items count from 0, so item 1 is quick preset 2.
    menu(app->items.quick_preset_items[1]);
    EXPECT_EQ(said(), "Quick preset 2, Tower 118.3");
    EXPECT_EQ(app->life->tray->links.quick_preset_label(*app, 2), "Quick preset 2, Tower 118.3");
    EXPECT_EQ(app->life->tray->links.quick_preset_label(*app, 3), "Quick preset 3, empty");
}

// Three cases: the same station already there is only reported, a different one needs a Yes before
// the name window opens, and an empty quick preset skips the question.
TEST_F(PresetsList, CtrlShiftDigitsSaveTheStationAfterTheReplaceQuestion) {
    tune(118'300'000, Band::Aviation, Mode::Am);
    press(app->frequency_box, '2', true, true);
    EXPECT_EQ(said(), "Quick preset 2 is already Tower 118.3.");
    EXPECT_FALSE(name_window());

    tune(121'500'000, Band::Aviation, Mode::Am);
    {
        AnswerBoxes boxes({press_default});
        press(app->frequency_box, '2', true, true);
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].text, "Quick preset 2 is Tower 118.3. Replace it? The old one will be deleted.");
        EXPECT_EQ(boxes.seen()[0].default_button, IDNO);
    }
    EXPECT_FALSE(name_window()) << "Enter alone keeps the old quick preset";
    {
        AnswerBoxes boxes({IDYES});
        press(app->frequency_box, '2', true, true);
    }
    ASSERT_TRUE(name_window());
    save_typed(*name_window(), "Guard");
    EXPECT_EQ(said(), "Saved Guard 121.5 as quick preset 2");
    // The menu item takes the new name at once and keeps its access key and its shortcut after the
    // tab.
    EXPECT_EQ(quick_item(2), "Quick preset &2: Guard 121.5\tCtrl+2");

    tune(146'520'000, Band::Ham2, Mode::Nfm);
    press(app->frequency_box, '5', true, true);
    ASSERT_TRUE(name_window()) << "an empty quick preset opens the name window at once";
    close_name_window();
}

TEST_F(PresetsList, TheFirstRunsQuestionIsNotAskedWhenPresetsTxtIsThere) {
    EXPECT_TRUE(first_run_boxes.empty());
}

// Leaves presets_at_start unset, so no presets.txt is written before start-up and the program sees
// a first run.
class PresetsFirstRunQuestion : public testing::PresetsShellTest {};

// The question has been asked and answered by the time the body runs. What is left is a file with
// the header and one bank of 10 slots without a single slot line.
TEST_F(PresetsFirstRunQuestion, AsksWithYesAsTheDefaultAndNoStartsWithTheEmptyQuickPresets) {
    ASSERT_EQ(first_run_boxes.size(), 1u);
    EXPECT_EQ(first_run_boxes[0].text, std::string(first_run_import_question));
    EXPECT_EQ(first_run_boxes[0].default_button, IDYES);
    EXPECT_EQ(presets_file(), std::string(presets_header_line) + "bank\t-\t10\t-\tQuick presets\r\n");
}

}  // namespace
}  // namespace bw
