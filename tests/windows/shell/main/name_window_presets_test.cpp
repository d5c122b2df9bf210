/*
 * Drives the name window through its purposes against a small store of three banks: quick presets,
 * Police and Fire. A test opens the window for a purpose, gives it typed text, then checks the
 * sentence spoken, the list rows and the exact text of the presets file. Banks and slots in a
 * purpose count from 0 while the sentences count from 1, so bank 1, slot 1 is slot 2 of Police;
 * quick preset numbers already count from 1.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "src/presets/banks_ui.h"
#include "src/shell/main/name_window.h"
#include "tests/windows/presets/presets_fixture.h"

namespace bw {
namespace {

using testing::PresetsShellTest;
using testing::presets_header_line;
using testing::pump;
using testing::window_text;

// The fields are separated by tabs. A bank line gives the number of slots and the name; a slot
// line gives the slot's number, the frequency in MHz, the band, the mode and the name. Only filled
// slots have a line, so this bank has ten slots and one preset.
const std::string quick_line = "bank\t-\t10\t-\tQuick presets\r\nslot\t-\t1\t162.55\twx\tnfm\tWeather\r\n";
const std::string police_lines = "bank\t-\t3\t-\tPolice\r\nslot\t-\t1\t460.125\tpsuhf\tnfm\tDispatch\r\n";
// The first slot is empty and the second holds 100.7, the frequency the fixture tunes to, so a
// test can start from a station that is already a preset.
const std::string fire_lines = "bank\t-\t2\t-\tFire\r\nslot\t-\t2\t100.7\tfm\twfm\tWXYZ\r\n";

// Puts the store's text in place in the constructor, which runs before SetUp, so it is there when
// the base class sets up. Tuning has to wait until that has finished.
class ShellNameWindowPresets : public PresetsShellTest {
protected:
    ShellNameWindowPresets() { presets_at_start = presets_header_line + quick_line + police_lines + fire_lines; }
    void SetUp() override {
        PresetsShellTest::SetUp();
        tune(100'700'000, Band::FmBroadcast, Mode::Wfm);
    }
    // Clicks the window's own Cancel button, then runs the waiting messages so that closing is
    // finished before the next window opens.
    void cancel(const std::shared_ptr<NameWindow>& w) {
        SendMessageW(w->cancel_button, BM_CLICK, 0, 0);
        pump();
    }
};

TEST_F(ShellNameWindowPresets, EachPresetPurposeOpensWithItsTexts) {
    app->station_name.set("KEXP");
    struct Case {
        const char* name;
        NamePurpose purpose;
        const char *title, *prompt, *initial, *button;
    };
    // The offered name depends on where the quick preset comes from: a tuned preset offers its own
    // name, WXYZ, even though the station calls itself KEXP, and without a preset the station's
    // name is used.
    const Case cases[] = {
        {"save in an empty slot", SaveInSlot{1, 1}, "Name for slot 2", "Name", "KEXP", "Save"},
        {"quick preset of a tuned preset", QuickPreset{SlotPlace{2, 1}, 5}, "Brindlewick's SDR", "Name for 100.7:", "WXYZ", "OK"},
        {"quick preset of the station", QuickPreset{std::nullopt, 5}, "Brindlewick's SDR", "Name for FM broadcast 100.7:",
         "KEXP", "OK"},
        {"rename a preset", RenamePreset{1, 0}, "Brindlewick's SDR", "New name for Dispatch 460.125:", "Dispatch", "OK"},
        {"rename a bank", BankName{true, 1}, "Brindlewick's SDR", "New name for Police:", "Police", "OK"},
        {"name a new bank", BankName{false, 0}, "New bank", "Name of the bank:", "", "OK"},
        {"a new bank's slots", NewBankSlots{}, "New bank", "How many slots? You can add more later.", "10", "OK"},
        {"add slots", AddSlots{1}, "Brindlewick's SDR", "How many slots do you want to add?", "", "OK"},
        {"remove empty slots", RemoveEmptySlots{1}, "Brindlewick's SDR", "How many empty slots do you want to remove?", "", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = open(c.purpose);
        ASSERT_TRUE(w);
        EXPECT_EQ(window_text(w->window()), c.title);
        EXPECT_EQ(window_text(w->prompt), c.prompt);
        EXPECT_EQ(window_text(w->text_box), c.initial);
        EXPECT_EQ(window_text(w->first_button), c.button);
        cancel(w);
        // Cancelling must be silent for each purpose.
        EXPECT_EQ(said(), "");
    }
    // Slot 2 of Police is empty, so no window opens, and nothing is said either.
    EXPECT_FALSE(open(RenamePreset{1, 1})) << "an empty slot has no name to change";
    EXPECT_EQ(said(), "");
}

TEST_F(ShellNameWindowPresets, AnEmptyBoxSavesTheStationInTheSlotUnderItsFrequencyText) {
    const auto w = open(SaveInSlot{1, 1});
    ASSERT_TRUE(w);
    app->presets_view.set(SlotRows{1});
    tune(146'520'000, Band::Ham2, Mode::Nfm);  // the station is the one the window opened on
    // Spaces alone count as no name. The frequency text is stored as the name instead, and the row
    // shows 100.7 once, not as both name and frequency.
    save_typed(*w, "  ");
    EXPECT_EQ(said(), "Saved 100.7 in slot 2 of Police.");
    EXPECT_EQ(presets_file(), presets_header_line + quick_line +
                                  "bank\t-\t3\tl\tPolice\r\n"
                                  "slot\t-\t1\t460.125\tpsuhf\tnfm\tDispatch\r\n"
                                  "slot\t-\t2\t100.7\tfm\twfm\t100.7\r\n" +
                                  fire_lines);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Slot 1, Dispatch 460.125", "Slot 2, 100.7", "Slot 3, empty"}));
    EXPECT_EQ(GetFocus(), app->presets_list);
}

TEST_F(ShellNameWindowPresets, ANewBankThenItsSlotCount) {
    auto w = open(BankName{false, 0});
    ASSERT_TRUE(w);
    save_typed(*w, "2,500");  // a name may be anything
    // Saving the bank's name replaces the window with one for the slot count, so the new one has
    // to be fetched from the App.
    w = app->name_window.get_as<NameWindow>();
    ASSERT_TRUE(w) << "the slot count is asked next";
    EXPECT_EQ(window_text(w->prompt), "How many slots? You can add more later.");
    // One above the largest count allowed. The bank isn't made until a count is accepted, so there
    // are still three.
    save_typed(*w, "2501");
    EXPECT_EQ(said(), "Type a number from 1 to 2500.");
    EXPECT_EQ(app->presets.borrow()->banks.size(), 3u);

    w = open(NewBankSlots{});  // the name waits for a later slot count
    ASSERT_TRUE(w);
    app->presets_view.set(SlotRows{1});
    // A plus sign is accepted, so this is 2. The view was on the slots of Police and must switch
    // to the banks, with the new one selected.
    save_typed(*w, "+2");
    EXPECT_EQ(said(), "Bank 4, 2,500, made with 2 slots.");
    EXPECT_EQ(app->presets_view.get(), PresetsView(BankRows{}));
    EXPECT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[3], "Bank 4, 2,500, 0 of 2 used");
    EXPECT_EQ(selected_row(), 3);
    EXPECT_EQ(presets_file(), presets_header_line + quick_line + police_lines + fire_lines + "bank\t-\t2\t-\t2,500\r\n");

    w = open(BankName{false, 0});
    // An empty name becomes "New bank", and a count of 1 gets the singular "slot".
    save_typed(*w, "");
    w = app->name_window.get_as<NameWindow>();
    ASSERT_TRUE(w);
    save_typed(*w, "1");
    EXPECT_EQ(said(), "Bank 5, New bank, made with 1 slot.");
}

TEST_F(ShellNameWindowPresets, TheTunedPresetMovesIntoTheQuickPreset) {
    // Ctrl+Shift+5 on 100.7 MHz, which the second slot of the third bank holds.
    app->presets_view.set(SlotRows{2});
    // Selects the second row, the preset about to move, so the test can tell a kept selection from
    // one reset to the top.
    refresh_presets_list(*app, 1);
    const auto w = open(QuickPreset{SlotPlace{2, 1}, 5});
    ASSERT_TRUE(w);
    save_typed(*w, "Classic");
    EXPECT_EQ(said(), "Saved Classic 100.7 as quick preset 5");
    EXPECT_EQ(quick_item(5), "Quick preset &5: Classic 100.7\tCtrl+5");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Slot 1, empty", "Slot 2, empty"}));
    EXPECT_EQ(selected_row(), 1) << "the selection is kept";
    // The preset is now a line of the quick presets, after slot 1, and gone from Fire, which keeps
    // its two slots.
    EXPECT_EQ(presets_file(), presets_header_line + quick_line + "slot\t-\t5\t100.7\tfm\twfm\tClassic\r\n" + police_lines +
                                  "bank\t-\t2\t-\tFire\r\n");
    EXPECT_EQ(GetFocus(), app->frequency_box);
}

TEST_F(ShellNameWindowPresets, AFullStoreRefusesANewPresetWithTheLimitSentence) {
    {
        // The block gives the borrowed store back before save_presets runs.
        auto presets = app->presets.borrow_mut();
        Bank lots{"Lots", {}, false, false};
        // The new bank isn't in the store yet, so its slots are added to the count by hand. With
        // three presets there already and a limit of 2,500, the loop adds 2,497, each 1 kHz above
        // the one before, so no two share a frequency.
        for (std::uint32_t i = 0; presets->preset_count() + lots.slots.size() < preset_limit; ++i)
            lots.slots.emplace_back(Preset{std::nullopt, "", 420'000'000 + 1'000 * i, Mode::Nfm});
        presets->banks.push_back(std::move(lots));
    }
    ASSERT_TRUE(save_presets(*app));
    const std::string before = presets_file();
    // Both purposes would add a preset, one to a bank and one to the quick presets, so each meets
    // the limit.
    for (NamePurpose purpose : {NamePurpose(SaveInSlot{1, 1}), NamePurpose(QuickPreset{std::nullopt, 2})}) {
        const auto w = open(purpose);
        ASSERT_TRUE(w);
        save_typed(*w, "One too many");
        EXPECT_EQ(said(), "You have reached the limit of 2,500 presets. Delete some to save more.");
        EXPECT_EQ(presets_file(), before);
    }
}

TEST_F(ShellNameWindowPresets, RenamesAndSlotCounts) {
    struct Case {
        NamePurpose purpose;
        const char* typed;
        const char* sentence;
    };
    // The cases build on each other and must keep their order. Police becomes Sheriff in the
    // fourth; its 3 slots grow to 5, of which 1 is filled, so 6 is out of range, 5 is more than
    // the 4 empty ones, and 4 leaves 1. In the first case the tab becomes a space, as a tab would
    // split the file's fields.
    const Case cases[] = {
        {RenamePreset{1, 0}, " Central\t1 ", "Renamed to Central 1 460.125"},
        {RenamePreset{1, 0}, "", "Renamed to 460.125"},
        {BankName{true, 1}, "", ""},
        {BankName{true, 1}, "Sheriff", "Renamed to Sheriff"},
        {AddSlots{1}, "0", "Type a number from 1 to 2500."},
        {AddSlots{0}, "1", "Quick presets is always 10 slots and can't be renamed or deleted."},
        {AddSlots{1}, "2", "Added 2 slots. Sheriff now has 5."},
        {RemoveEmptySlots{1}, "6", "Type a number from 1 to 5."},
        {RemoveEmptySlots{1}, "5", "Sheriff has only 4 empty slots. Filled slots are never removed."},
        {RemoveEmptySlots{1}, "4", "Removed 4 empty slots. Sheriff now has 1."},
        {RemoveEmptySlots{1}, "1", "Sheriff has no empty slots."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto w = open(c.purpose);
        ASSERT_TRUE(w);
        save_typed(*w, c.typed);
        EXPECT_EQ(said(), c.sentence);
    }
    EXPECT_EQ(presets_file(),
              presets_header_line + quick_line + "bank\t-\t1\t-\tSheriff\r\nslot\t-\t1\t460.125\tpsuhf\tnfm\t460.125\r\n" + fire_lines);
    EXPECT_EQ(rows()[1], "Bank 2, Sheriff, 1 of 1 used");
}

TEST_F(ShellNameWindowPresets, AFailedSaveKeepsTheChangeAndStillRefillsTheListAndTheQuickPresetItems) {
    // The file must go first, since a folder can't be made under its name. The folder inside keeps
    // it from being empty, so it can't simply be replaced.
    std::filesystem::remove(presets_path());
    std::filesystem::create_directories(presets_path() / "in the way");  // a folder where the file goes
    app->presets_view.set(SlotRows{2});
    refresh_presets_list(*app, 1);
    ASSERT_EQ(rows()[1], "Slot 2, WXYZ 100.7");
    const auto w = open(QuickPreset{SlotPlace{2, 1}, 5});
    ASSERT_TRUE(w);
    save_typed(*w, "");
    EXPECT_EQ(said(), "Your presets couldn't be saved.");
    EXPECT_EQ(rows()[1], "Slot 2, empty") << "the row no longer shows a preset that moved";
    EXPECT_EQ(quick_item(5), "Quick preset &5: 100.7\tCtrl+5");
    // The store in memory keeps the move although the file couldn't be written.
    EXPECT_EQ(app->presets.borrow()->quick_preset(5)->frequency, 100'700'000u);
    // Clears the folder and what is in it, which a plain remove would refuse.
    std::filesystem::remove_all(presets_path());
}

}  // namespace
}  // namespace bw
