/*
 * Fixes the exact wording of the preset sentences, list rows and menu items, and the rules for
 * reading a typed name or count. Slot and bank positions go in as indexes from 0 and come out
 * counted from 1, while quick preset numbers go in as they are shown. Typed text passes through
 * preset_with_typed_name or parse_count, which settle empty and malformed input before it reaches
 * the store. presets_list_fill turns the store into rows and corrects the view and the selected
 * row when they no longer fit.
 */
#include <gtest/gtest.h>

#include "src/presets/presets/texts.h"

namespace bw {
namespace {

// Sentences with a count appear with 1 and with 2, since the noun, and at times more of the
// sentence, changes. For a bank to be deleted there is also a form for 0, which says it is empty
// and gives no warning of loss.
TEST(PresetSentences, EveryTemplateFilledWithOneAndTwo) {
    struct Case {
        // Holds the finished text as a std::string, so the comparison with expected is by content
        // and not by pointer.
        std::string built;
        const char* expected;
    };
    // A slot index of 6 is read out as slot 7, and a bank index of 1 as bank 2, but quick presets
    // 3 and 10 keep their numbers. The count prompt writes 2500 without a comma, the form
    // parse_count accepts, while the limit sentences write 2,500.
    const Case cases[] = {
        {moved_to_slot_text("Tower 118.3", 0, "Airport"), "Moved Tower 118.3 to slot 1 of Airport."},
        {added_slot_and_moved_text("Tower 118.3", 1, "Airport"), "Added a slot. Moved Tower 118.3 to slot 2 of Airport."},
        {bank_full_move_question("Airport"), "Airport is full. Add a slot and move it there?"},
        {saved_in_bank_slot_text("Tower 118.3", "Airport", 0), "Saved Tower 118.3 in Airport, slot 1."},
        {bank_full_save_question("Airport"), "Airport is full. Add a slot and save it there?"},
        {saved_in_slot_text("Tower 118.3", 1, "Airport"), "Saved Tower 118.3 in slot 2 of Airport."},
        {replace_quick_preset_question(3, "WXYZ 100.7"),
         "Quick preset 3 is WXYZ 100.7. Replace it? The old one will be deleted."},
        {slot_moved_text("Tower 118.3", true, 0), "Tower 118.3 moved up. It is now slot 1."},
        {slot_moved_text("Tower 118.3", false, 1), "Tower 118.3 moved down. It is now slot 2."},
        {already_first_slot_text("Tower 118.3"), "Tower 118.3 is already in the first slot."},
        {already_last_slot_text("Tower 118.3"), "Tower 118.3 is already in the last slot."},
        {bank_moved_text("Police", true, 1), "Police moved up. It is now bank 2."},
        {bank_moved_text("Police", false, 2), "Police moved down. It is now bank 3."},
        {already_last_bank_text("Police"), "Police is already last."},
        {empty_slot_text(6), "Slot 7 is empty."},
        {delete_preset_question("Tower 118.3"), "Delete Tower 118.3? Are you sure?"},
        {delete_bank_question("Police", 0), "Delete the bank Police? It is empty."},
        {delete_bank_question("Police", 1),
         "Delete the bank Police? It has 1 preset. It will be lost, and this can't be undone."},
        {delete_bank_question("Police", 2),
         "Delete the bank Police? It has 2 presets. All 2 will be lost, and this can't be undone."},
        {bank_deleted_text("Police", 0), "Deleted the bank Police."},
        {bank_deleted_text("Police", 1), "Deleted the bank Police and its 1 preset."},
        {bank_deleted_text("Police", 2), "Deleted the bank Police and its 2 presets."},
        {no_empty_slots_text("Police"), "Police has no empty slots."},
        {only_empty_slots_text("Police", 1), "Police has only 1 empty slot. Filled slots are never removed."},
        {only_empty_slots_text("Police", 2), "Police has only 2 empty slots. Filled slots are never removed."},
        {slots_removed_text(1, "Police", 9), "Removed 1 empty slot. Police now has 9."},
        {slots_removed_text(2, "Police", 8), "Removed 2 empty slots. Police now has 8."},
        {slots_added_text(1, "Police", 11), "Added 1 slot. Police now has 11."},
        {slots_added_text(2, "Police", 12), "Added 2 slots. Police now has 12."},
        {bank_made_text(1, "Police", 1), "Bank 2, Police, made with 1 slot."},
        {bank_made_text(2, "Fire", 2), "Bank 3, Fire, made with 2 slots."},
        {made_bank_with_presets_text("KSEA", 1), "Made the bank KSEA with 1 preset."},
        {made_bank_with_presets_text("KSEA", 2), "Made the bank KSEA with 2 presets."},
        {added_presets_text(1, "KSEA"), "Added 1 preset to KSEA. The rest were already there."},
        {added_presets_text(2, "KSEA"), "Added 2 presets to KSEA. The rest were already there."},
        {already_has_all_text("KSEA"), "KSEA already has all of them."},
        {imported_to_limit_text(1), "Imported 1 preset. You reached the limit of 2,500, so the rest were left out."},
        {imported_to_limit_text(2), "Imported 2 presets. You reached the limit of 2,500, so the rest were left out."},
        {banks_count_text(1), "1 bank"},
        {banks_count_text(2), "2 banks"},
        {bank_choice_text(1, "Police"), "bank 2, Police"},
        {no_presets_to_scan_text("Police"), "Police has no presets to scan."},
        {scanning_text("Police"), "Scanning Police."},
        {all_on_skip_list_text("Police"), "All the presets in Police are on the skip list."},
        {now_on_text("851.0125", "County"), "Now on 851.0125, County."},
        {saved_as_quick_preset_text("WXYZ 100.7", 10), "Saved WXYZ 100.7 as quick preset 10"},
        {renamed_to_text("Tower 118.3"), "Renamed to Tower 118.3"},
        {type_a_number_text(2'500), "Type a number from 1 to 2500."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

// The band and mode are taken as given and not worked out from the frequency: the first case keeps
// PublicSafetyVhf and Wfm at 162.55 MHz, where an import would choose WeatherRadio and Nfm.
TEST(PresetTypedName, KeepsTheGivenBandAndModeAndNamesByFrequencyWhenEmpty) {
    struct Case {
        const char* name;
        std::uint32_t hz;
        std::optional<Band> band;
        Mode mode;
        const char* typed;
        Preset expected;
    };
    // Names are trimmed before the test for empty, so spaces and a tab count as no name. The name
    // is then the frequency text, in MHz, or in kHz for AM broadcast: 760'500 Hz gives "760". The
    // half kilohertz is missing from the name only; the stored frequency keeps it.
    const Case cases[] = {
        {"trimmed name", 162'550'000, Band::PublicSafetyVhf, Mode::Wfm, "  Weather ",
         {Band::PublicSafetyVhf, "Weather", 162'550'000, Mode::Wfm}},
        {"empty: the MHz text", 100'700'000, Band::FmBroadcast, Mode::Wfm, "", {Band::FmBroadcast, "100.7", 100'700'000, Mode::Wfm}},
        {"spaces only: the kHz text on AM", 760'500, Band::AmBroadcast, Mode::Am, " \t ",
         {Band::AmBroadcast, "760", 760'500, Mode::Am}},
        {"no band stays no band", 118'300'000, std::nullopt, Mode::Usb, "", {std::nullopt, "118.3", 118'300'000, Mode::Usb}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preset_with_typed_name(c.hz, c.band, c.mode, c.typed), c.expected);
    }
}

// Spaces around the number, one leading plus and leading zeros are accepted. Zero is refused
// whatever the largest value is, so a caller that gets a number knows it is at least 1.
TEST(PresetCount, ReadsOnlyAPlainWholeNumberUpToTheLargest) {
    struct Case {
        const char* text;
        // The largest value is itself allowed: with 4, "4" is read and "5" isn't. With 0 nothing
        // can be read.
        std::uint64_t largest;
        std::optional<std::uint64_t> expected;
    };
    // The two longest numbers test the edge of 64 bits. UINT64_MAX itself must be read, and a
    // number past it must be refused, not wrapped round to a smaller one that would pass the range
    // check.
    const Case cases[] = {
        {"+7", 2'500, 7},          {" 12 ", 2'500, 12},        {"2500", 2'500, 2'500},     {"007", 2'500, 7},
        {"0", 2'500, std::nullopt}, {"-7", 2'500, std::nullopt}, {"7.5", 2'500, std::nullopt}, {"2,500", 2'500, std::nullopt},
        {"2501", 2'500, std::nullopt}, {"", 2'500, std::nullopt}, {"+", 2'500, std::nullopt}, {"-", 2'500, std::nullopt},
        {"++7", 2'500, std::nullopt}, {"7 slots", 2'500, std::nullopt},
        {"99999999999999999999", UINT64_MAX, std::nullopt},  // past 64 bits
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"5", 4, std::nullopt},    {"4", 4, 4},                {"1", 0, std::nullopt},
    };
    // The quotes in the message make an empty text or one with spaces visible when a case fails.
    for (const Case& c : cases) EXPECT_EQ(parse_count(c.text, c.largest), c.expected) << '"' << c.text << '"';
}

// Police is at index 1, behind Quick presets, and all its slots are empty.
Presets store_with_bank(std::size_t slots) {
    Presets p = default_presets();
    p.add_bank("Police", slots);
    return p;
}

TEST(PresetsListFill, RowsSelectionAndAViewOfABankThatIsGone) {
    Presets p = store_with_bank(10);
    // Ten rows have indexes 0 to 9, so the asked row 12 is brought back to the last one, 9. This
    // keeps a selection valid after the list has become shorter.
    const auto slots = presets_list_fill(p, SlotRows{1}, 12);
    EXPECT_EQ(slots.view, PresetsView(SlotRows{1}));
    EXPECT_EQ(slots.rows.size(), 10u);
    EXPECT_EQ(slots.rows[0], "Slot 1, empty");
    EXPECT_EQ(slots.selected, 9u) << "row 12 asked of ten rows";

    // With no row asked for, the first is selected.
    const auto banks = presets_list_fill(p, BankRows{}, std::nullopt);
    EXPECT_EQ(banks.rows, (std::vector<std::string>{"Bank 1, Quick presets, 0 of 10 used", "Bank 2, Police, 0 of 10 used"}));
    EXPECT_EQ(banks.selected, 0u);

    // Bank 5 doesn't exist, so the view falls back to the list of banks. The caller has to take
    // the view from the result, not the one it asked for. Two banks give rows 0 and 1, so the
    // selection is the last.
    const auto gone = presets_list_fill(p, SlotRows{5}, 3);
    EXPECT_EQ(gone.view, PresetsView(BankRows{}));
    EXPECT_EQ(gone.selected, 1u);

    p.banks[1].slots.clear();
    // With no rows, even row 0 would be out of range, so nothing is selected.
    const auto empty = presets_list_fill(p, SlotRows{1}, 0);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.selected, std::nullopt);
}

// The "&" marks the access key and the tab sets off the shortcut, as in Windows menu texts. Quick
// preset 10 has its "&" before the 0, to match Ctrl+0 and leave the 1 to quick preset 1.
TEST(QuickPresetItems, NumberAccessKeyLabelAndShortcut) {
    Presets p = default_presets();
    // Slot index 1 is quick preset 2, and index 9 below is quick preset 10.
    p.banks[0].slots[1] = Preset{Band::Aviation, "Tower", 118'300'000, Mode::Am};
    p.banks[0].slots[9] = Preset{Band::FmBroadcast, "WXYZ", 100'700'000, Mode::Wfm};
    EXPECT_EQ(quick_preset_item_text(p, 1), "Quick preset &1: empty\tCtrl+1");
    EXPECT_EQ(quick_preset_item_text(p, 2), "Quick preset &2: Tower 118.3\tCtrl+2");
    EXPECT_EQ(quick_preset_item_text(p, 3), "Quick preset &3: empty\tCtrl+3");
    EXPECT_EQ(quick_preset_item_text(p, 10), "Quick preset 1&0: WXYZ 100.7\tCtrl+0");
}

}  // namespace
}  // namespace bw
