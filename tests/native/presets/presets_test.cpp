/*
 * Checks the rules of the preset store, a list of banks whose first one holds ten fixed quick
 * presets. The tests build a store with store_with or full_store, run edits and queries on it, and
 * compare the returned values, the errors and often the whole store by value. Bank and slot
 * indexes count from 0, so what the row texts call bank 2 is banks[1], while quick preset numbers
 * count from 1. Each test owns its store, but the steps inside a test build on one another, so
 * their order matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "src/presets/presets.h"

namespace bw {
namespace {

using Kind = PresetError::Kind;

// The band is derived from the frequency. The name goes in as given, without the cleaning that
// new_preset does, so callers pass names that are already in their cleaned form.
Preset station(std::string name, std::uint32_t hz, Mode mode = Mode::Nfm) {
    return Preset{band_of_frequency(hz, std::nullopt), std::move(name), hz, mode};
}

// Bank 1 with `quick` of its ten slots filled, then the given banks.
Presets store_with(std::vector<Bank> more, std::size_t quick = 0) {
    Presets p = default_presets();
    // Slots are indexed without a bounds check, so quick must not exceed 10. Slot i gets the name
    // Q(i+1) at 146 MHz plus i times 5 kHz: Q1 is on 146.000 MHz and Q10 on 146.045 MHz.
    for (std::size_t i = 0; i < quick; ++i) p.banks[0].slots[i] = station("Q" + std::to_string(i + 1), 146'000'000 + 5'000 * static_cast<std::uint32_t>(i));
    // The first bank given becomes banks[1], because banks[0] is the quick presets.
    for (Bank& b : more) p.banks.push_back(std::move(b));
    return p;
}

Bank bank(std::string name, std::vector<Slot> slots) { return Bank{std::move(name), std::move(slots), false, false}; }

// 2,500 presets: the ten quick presets and 2,490 in bank 2, which also has one empty slot last.
Presets full_store() {
    std::vector<Slot> slots;
    // No frequency repeats: slot 0 is on 420.000 MHz and slot 2,489 on 422.489 MHz. A station
    // added later on 118 MHz is therefore never skipped as one the bank already holds.
    for (std::uint32_t i = 0; i < 2'490; ++i) slots.emplace_back(station("", 420'000'000 + 1'000 * i));
    // The free slot at index 2,490 makes sure that a refused store is due to the preset limit and
    // not to a full bank.
    slots.emplace_back();
    return store_with({bank("Lots", std::move(slots))}, 10);
}

// An empty slot still counts as a slot, so the bank has ten of them while preset_count is 0.
TEST(PresetsStore, TheDefaultStoreIsTenEmptyQuickPresets) {
    const Presets p = default_presets();
    ASSERT_EQ(p.banks.size(), 1u);
    EXPECT_EQ(p.banks[0].name, "Quick presets");
    EXPECT_EQ(p.banks[0].slots.size(), 10u);
    EXPECT_EQ(p.preset_count(), 0u);
    EXPECT_TRUE(p.control_channels.empty());
    EXPECT_EQ(p.bank_rows(), std::vector<std::string>{"Bank 1, Quick presets, 0 of 10 used"});
}

TEST(PresetsStore, AddBankTrimsTheNameAndMakesAtLeastOneSlot) {
    Presets p = default_presets();
    // add_bank returns the index of the new bank. Asking for 0 slots still gives one, and that
    // slot is empty.
    EXPECT_EQ(p.add_bank("  Police ", 0), 1u);
    EXPECT_EQ(p.banks[1], bank("Police", {std::nullopt}));
    EXPECT_EQ(p.add_bank("Fire", 3), 2u);
    EXPECT_EQ(p.banks[2].slots.size(), 3u);
    EXPECT_EQ(p.rename_bank(2, "  "), PresetResult<void>{}) << "an empty name is taken as it is";
    EXPECT_EQ(p.banks[2].name, "");
    // Names are cleaned as the file keeps them, so what the store holds is what comes back.
    EXPECT_EQ(p.rename_bank(2, "Fire\r\nand\trescue\x01"), PresetResult<void>{});
    // The carriage return, the line feed and the tab each turn into one space, which gives two
    // spaces after Fire and one before rescue. The control character at the end leaves nothing
    // behind, because blanks at the ends are trimmed after the replacement.
    EXPECT_EQ(p.banks[2].name, "Fire  and rescue");
    p.add_bank("\x1BPolice\x07", 1);
    // Two banks may have the same name: this is a second Police next to banks[1], since add_bank
    // does not look for an existing one.
    EXPECT_EQ(p.banks[3].name, "Police");
    EXPECT_EQ(new_preset("\tTower\r\n118.3 ", 118'300'000, Mode::Am).name, "Tower  118.3");
    const std::vector<Preset> wwv{new_preset("WWV 10", 10'000'000, Mode::Am)};
    EXPECT_EQ(p.add_stations_as_bank("\x01WWV\x02", wwv).bank, 4u);
    EXPECT_EQ(p.banks[4].name, "WWV");
    // The station is already in the bank, so nothing is added, yet the index of the bank that was
    // found is still returned.
    EXPECT_EQ(p.add_stations_as_bank("WWV", wwv).bank, 4u) << "the same bank, found by its cleaned name";
}

// Runs each refused edit on its own copy of one store, then checks both the error and that the
// store is unchanged. An edit therefore has to finish its checks before it touches a bank or slot.
TEST(PresetsStore, RefusalsComeInCheckOrderAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<std::optional<PresetError>(Presets&)> run;
        PresetError expected;
    };
    // The edits return results with different value types. Reducing each to an optional error lets
    // one table hold them all, with nullopt standing for an edit that unexpectedly went through.
    const auto error_of = [](const auto& result) -> std::optional<PresetError> {
        if (result) return std::nullopt;
        return result.error();
    };
    // Index 1 is the mixed bank, 2 the one without slots, 3 the full one, and 9 is past the end.
    // Some rows fix which error wins: a move into the full quick presets gives BankFull when
    // adding a slot is not allowed, but QuickPresetsFixed when it is. The 3 beside OnlyEmptySlots
    // is how many empty slots the mixed bank has, against the 4 asked for.
    const Case cases[] = {
        {"rename bank 1", [&](Presets& p) { return error_of(p.rename_bank(0, "Favorites")); }, {Kind::QuickPresetsFixed}},
        {"remove bank 1", [&](Presets& p) { return error_of(p.remove_bank(0)); }, {Kind::QuickPresetsFixed}},
        {"add slots to bank 1", [&](Presets& p) { return error_of(p.add_slots(0, 1)); }, {Kind::QuickPresetsFixed}},
        {"remove slots of bank 1", [&](Presets& p) { return error_of(p.remove_empty_slots(0, 1)); }, {Kind::QuickPresetsFixed}},
        {"rename a bank past the end", [&](Presets& p) { return error_of(p.rename_bank(9, "x")); }, {Kind::NotFound}},
        {"remove a bank past the end", [&](Presets& p) { return error_of(p.remove_bank(9)); }, {Kind::NotFound}},
        {"add slots past the end", [&](Presets& p) { return error_of(p.add_slots(9, 1)); }, {Kind::NotFound}},
        {"remove slots past the end", [&](Presets& p) { return error_of(p.remove_empty_slots(9, 1)); }, {Kind::NotFound}},
        {"remove more empty slots than there are", [&](Presets& p) { return error_of(p.remove_empty_slots(1, 4)); },
         {Kind::OnlyEmptySlots, 3}},
        {"remove from a bank without slots", [&](Presets& p) { return error_of(p.remove_empty_slots(2, 1)); },
         {Kind::NoEmptySlots}},
        {"remove from a full bank", [&](Presets& p) { return error_of(p.remove_empty_slots(3, 1)); },
         {Kind::NoEmptySlots}},
        {"store in a full bank", [&](Presets& p) { return error_of(p.store_in_first_empty(3, station("", 460'000'000))); },
         {Kind::BankFull}},
        {"store past the end", [&](Presets& p) { return error_of(p.store_in_first_empty(9, station("", 460'000'000))); },
         {Kind::NotFound}},
        {"put past the last slot", [&](Presets& p) { return error_of(p.put_preset(1, 4, station("", 460'000'000))); },
         {Kind::NotFound}},
        {"move from an empty slot", [&](Presets& p) { return error_of(p.move_preset_between_banks(1, 0, 3, true)); },
         {Kind::NotFound}},
        {"move to a bank past the end", [&](Presets& p) { return error_of(p.move_preset_between_banks(1, 1, 9, true)); },
         {Kind::NotFound}},
        {"move into a full bank without adding", [&](Presets& p) { return error_of(p.move_preset_between_banks(1, 1, 3, false)); },
         {Kind::BankFull}},
        {"move into full quick presets without adding",
         [&](Presets& p) { return error_of(p.move_preset_between_banks(1, 1, 0, false)); }, {Kind::BankFull}},
        {"move into full quick presets, adding allowed",
         [&](Presets& p) { return error_of(p.move_preset_between_banks(1, 1, 0, true)); }, {Kind::QuickPresetsFixed}},
        {"quick preset 0", [&](Presets& p) { return error_of(p.make_quick_preset(1, 1, 0)); }, {Kind::NotFound}},
        {"quick preset 11", [&](Presets& p) { return error_of(p.make_quick_preset(1, 1, 11)); }, {Kind::NotFound}},
        {"quick preset of an empty slot", [&](Presets& p) { return error_of(p.make_quick_preset(1, 0, 3)); }, {Kind::NotFound}},
    };
    // Bank 2: empty, filled, empty, empty; bank 3 has no slots; bank 4 is full.
    const Presets before = store_with({bank("Mixed", {std::nullopt, station("Tower", 118'300'000, Mode::Am), std::nullopt, std::nullopt}),
                                       bank("None", {}), bank("Full", {station("", 460'100'000)})},
                                      10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps an edit that wrongly succeeds from upsetting the cases
        // after it.
        Presets p = before;
        EXPECT_EQ(c.run(p), c.expected);
        // Comparing the whole store also catches an edit that returns the right error after
        // changing something, such as a source slot emptied before the target was checked.
        EXPECT_EQ(p, before);
    }
}

// Removal works backwards and passes over filled slots. From empty, Tower, empty, empty, taking
// two leaves empty, Tower; taking one more has to reach past Tower to the empty slot in front of
// it.
TEST(PresetsStore, EmptySlotsGoFromTheEndAndFilledOnesStay) {
    Presets p = store_with({bank("Mixed", {std::nullopt, station("Tower", 118'300'000), std::nullopt, std::nullopt})});
    ASSERT_EQ(p.remove_empty_slots(1, 2), PresetResult<std::size_t>(2));
    EXPECT_EQ(p.banks[1].slots, (std::vector<Slot>{std::nullopt, station("Tower", 118'300'000)}));
    ASSERT_EQ(p.remove_empty_slots(1, 1), PresetResult<std::size_t>(1));
    EXPECT_EQ(p.banks[1].slots, (std::vector<Slot>{station("Tower", 118'300'000)}));
    // add_slots returns the bank's new slot count: adding 0 leaves the single slot, and adding 2
    // then makes 3. Unlike in add_bank, a count of 0 is not raised to one.
    EXPECT_EQ(p.add_slots(1, 0), PresetResult<std::size_t>(1));
    EXPECT_EQ(p.add_slots(1, 2), PresetResult<std::size_t>(3));
}

// The limit is on the number of stored presets, so replacing and moving still work at 2,500, while
// filling an empty slot with a new preset is refused.
TEST(PresetsStore, AtTheLimitOnlyWhatWouldAddAPresetIsRefused) {
    Presets p = full_store();
    ASSERT_TRUE(p.at_preset_limit());
    const Presets before = p;
    EXPECT_EQ(p.store_in_first_empty(1, station("", 450'500'000)).error(), PresetError{Kind::LimitReached});
    // Slot 2,490 is the empty one, so this put would raise the count to 2,501. The put into slot 0
    // further down replaces a preset and is allowed.
    EXPECT_EQ(p.put_preset(1, 2'490, station("", 450'500'000)).error(), PresetError{Kind::LimitReached});
    EXPECT_EQ(p, before);

    const auto replaced = p.put_preset(1, 0, station("New", 450'500'000));
    ASSERT_TRUE(replaced);
    // On success put_preset returns what the slot held before, here the first of the presets that
    // full_store made.
    EXPECT_EQ(*replaced, station("", 420'000'000));
    // A move within one bank goes to its first empty slot, here the last one, and empties the
    // source. The count stays at 2,500.
    EXPECT_EQ(p.move_preset_between_banks(1, 1, 1, false), PresetResult<std::size_t>(2'490));
    EXPECT_FALSE(p.banks[1].slots[1]);
    // The preset just moved to slot 2,490 becomes quick preset 4 and pushes Q4 out. Q4 is not put
    // anywhere else in the store, which is why the count falls to 2,499.
    const auto displaced = p.make_quick_preset(1, 2'490, 4);
    ASSERT_TRUE(displaced);
    EXPECT_EQ(displaced->value().name, "Q4") << "handed back to the caller";
    EXPECT_EQ(p.preset_count(), 2'499u);
}

TEST(PresetsStore, PutPresetOnAStoreWithoutBanksIsNotFound) {
    // A default-constructed store has no banks at all, not even the quick presets that
    // default_presets adds, so even bank 0 has to be checked before it is used.
    Presets p;
    EXPECT_EQ(p.put_preset(0, 0, station("", 100'700'000)).error(), PresetError{Kind::NotFound});
}

TEST(PresetsStore, MovingIntoTheSameOrAnotherBank) {
    Presets p = store_with({bank("A", {station("One", 151'820'000), std::nullopt}), bank("B", {station("Two", 151'880'000)})});
    // The target slot is chosen before the source is emptied. If slot 0 were cleared first, it
    // would itself be the first empty slot and the preset would not move.
    EXPECT_EQ(p.move_preset_between_banks(1, 0, 1, false), PresetResult<std::size_t>(1)) << "the first empty slot";
    EXPECT_EQ(p.banks[1].slots, (std::vector<Slot>{std::nullopt, station("One", 151'820'000)}));
    // Bank B is full, and the last argument allows it to grow. The value returned is the slot
    // index in the target bank, here the appended slot 1.
    EXPECT_EQ(p.move_preset_between_banks(1, 1, 2, true), PresetResult<std::size_t>(1)) << "a slot is added";
    EXPECT_EQ(p.banks[2].slots, (std::vector<Slot>{station("Two", 151'880'000), station("One", 151'820'000)}));
    EXPECT_EQ(p.banks[1].slots.size(), 2u) << "the source keeps its slot count";
}

// The arguments are the bank index, the slot index and then the quick preset number, which counts
// from 1. Slot index 2 of bank 0 is therefore quick preset 3 itself.
TEST(PresetsStore, MakingAQuickPreset) {
    Presets p = store_with({bank("A", {station("Five", 151'940'000)})}, 10);
    // Moving a preset onto its own place must change nothing. Handling it like any other move
    // would push Q3 out and then empty its slot.
    EXPECT_EQ(p.make_quick_preset(0, 2, 3), PresetResult<std::optional<Preset>>(std::nullopt)) << "already quick preset 3";
    EXPECT_EQ(p.banks[0].slots[2]->name, "Q3");
    const auto old = p.make_quick_preset(0, 2, 5);
    // The first test is for success and the second for a displaced preset. Both are needed, since
    // a success with an empty optional means that the target slot was free.
    ASSERT_TRUE(old && *old);
    EXPECT_EQ((*old)->name, "Q5");
    EXPECT_FALSE(p.banks[0].slots[2]);
    EXPECT_EQ(p.banks[0].slots[4]->name, "Q3");
    // Slot 3 was emptied by the move to quick preset 5 above, so nothing is displaced here.
    EXPECT_EQ(p.make_quick_preset(1, 0, 3), PresetResult<std::optional<Preset>>(std::nullopt)) << "slot 3 was empty";
    EXPECT_EQ(p.quick_preset(3)->name, "Five");
    EXPECT_FALSE(p.banks[1].slots[0]);
}

// Nine of the ten quick presets are filled, which leaves room for one. The first store into bank 0
// takes slot index 9; the second finds no free slot and is dropped, because that bank never grows.
// Bank A is full too, but gets a second slot.
TEST(PresetsStore, StoreInBankGrowsEveryBankButQuickPresets) {
    Presets p = store_with({bank("A", {station("", 151'820'000)})}, 9);
    p.store_in_bank(1, station("", 151'880'000));
    EXPECT_EQ(p.banks[1].slots.size(), 2u);
    p.store_in_bank(0, station("", 151'940'000));
    p.store_in_bank(0, station("", 154'570'000));
    EXPECT_EQ(p.banks[0].slots.size(), 10u);
    EXPECT_EQ(p.banks[0].slots[9]->frequency, 151'940'000u);
    EXPECT_EQ(p.find_preset(154'570'000), std::nullopt) << "not stored";
}

TEST(PresetsStore, QueriesAndRowTexts) {
    Presets p = store_with({bank("Police", {std::nullopt, station("Dispatch", 460'125'000), std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt}),
                            bank("FM", {Preset{Band::FmBroadcast, "", 100'700'000, Mode::Wfm}})});
    p.banks[0].slots[1] = station("Tower", 118'300'000, Mode::Am);
    // Valid numbers run from 1 to 10. Both numbers outside that range and empty slots, like number
    // 3, give nullopt.
    EXPECT_EQ(p.quick_preset(0), std::nullopt);
    EXPECT_EQ(p.quick_preset(11), std::nullopt);
    EXPECT_EQ(p.quick_preset(2)->name, "Tower");
    EXPECT_EQ(p.quick_preset(3), std::nullopt);
    EXPECT_EQ(p.quick_preset_label(2), "Quick preset 2, Tower 118.3");
    EXPECT_EQ(p.quick_preset_label(3), "Quick preset 3, empty");
    EXPECT_EQ(p.find_preset(460'125'000), (SlotPlace{1, 1}));
    // Frequencies are matched to the exact hertz, so being off by 1 Hz finds nothing.
    EXPECT_EQ(p.find_preset(460'125'001), std::nullopt);
    EXPECT_EQ(p.filled_slot_count(1), 1u);
    EXPECT_EQ(p.empty_slot_count(1), 6u);
    EXPECT_EQ(p.first_empty_slot(1), 0u);
    EXPECT_EQ(p.first_empty_slot(2), std::nullopt);
    EXPECT_EQ(p.slot_label(1, 6), "Slot 7, empty");
    // A preset without a name is labeled by its frequency alone, and the label counts slots from
    // 1.
    EXPECT_EQ(p.slot_label(2, 0), "Slot 1, 100.7");
    EXPECT_EQ(p.slot_label(2, 5), "Slot 6, empty") << "a slot that is not there";
    EXPECT_EQ(p.slot_rows(2), std::vector<std::string>{"Slot 1, 100.7"});
    EXPECT_TRUE(p.slot_rows(7).empty());
    EXPECT_EQ(p.bank_rows(), (std::vector<std::string>{"Bank 1, Quick presets, 1 of 10 used", "Bank 2, Police, 1 of 7 used",
                                                        "Bank 3, FM, 1 of 1 used"}));
    EXPECT_EQ(checked_text("Bank 2, Police, 1 of 7 used", true), "Bank 2, Police, 1 of 7 used, checked");
    EXPECT_EQ(checked_text("x", false), "x, not checked");

    // No bank is current until one is set. Setting another clears the mark on the earlier one, so
    // at most one bank is shown, and an index past the end, here 3 with three banks, leaves none
    // current.
    EXPECT_EQ(p.current_bank(), std::nullopt);
    p.set_current_bank(2);
    EXPECT_EQ(p.current_bank(), 2u);
    p.set_current_bank(1);
    EXPECT_EQ(p.current_bank(), 1u);
    EXPECT_FALSE(p.banks[2].shown);
    p.set_current_bank(3);
    EXPECT_EQ(p.current_bank(), std::nullopt);
}

// A preset can be a control channel if it is P25 on any of the tested frequencies, or narrow FM
// inside the trunking ranges. Control on 851.0125 MHz and Digital pass; Voice on 460 MHz is
// outside the ranges, and Wide has the wrong mode.
TEST(PresetsStore, TrunkingCandidatesAndLearnedControlChannels) {
    Presets p = store_with({bank("County", {station("Control", 851'012'500, Mode::Nfm), station("Voice", 460'000'000, Mode::Nfm),
                                            station("Digital", 460'050'000, Mode::P25), station("Wide", 852'000'000, Mode::Wfm)}),
                            bank("City", {station("Other", 460'050'000, Mode::P25)})});
    EXPECT_EQ(p.bank_control_channels(1), (std::vector<Preset>{station("Control", 851'012'500, Mode::Nfm),
                                                               station("Digital", 460'050'000, Mode::P25)}));
    EXPECT_TRUE(p.bank_control_channels(9).empty());
    EXPECT_EQ(p.banks_with_control_channel(460'050'000), (std::vector<std::size_t>{1, 2}));
    EXPECT_TRUE(p.banks_with_control_channel(460'000'000).empty()) << "nfm outside the trunking ranges";

    // The result is true only when the frequency was newly learned, so a repeat gives false just
    // as a refusal does.
    EXPECT_TRUE(p.learn_control_channel(851'012'500));
    EXPECT_FALSE(p.learn_control_channel(851'012'500)) << "learned once";
    EXPECT_FALSE(p.learn_control_channel(460'000'000)) << "only a p25 preset counts outside the ranges";
    EXPECT_TRUE(p.learn_control_channel(460'050'000));
    EXPECT_FALSE(p.learn_control_channel(852'000'000)) << "a wide FM preset is no candidate";
    EXPECT_FALSE(p.learn_control_channel(853'000'000)) << "no preset on it";
    // Learned frequencies stay in the order they were learned: 851.0125 MHz comes before the lower
    // 460.050 MHz.
    EXPECT_EQ(p.control_channels, (std::vector<std::uint32_t>{851'012'500, 460'050'000}));
    EXPECT_TRUE(p.is_control_channel(460'050'000));
    Presets none;
    EXPECT_FALSE(none.learn_control_channel(460'050'000));
}

TEST(PresetsStore, StationsAsABankFindTheBankInAnyCaseAndSkipHeldFrequencies) {
    Presets p = store_with({bank("Police", {station("Dispatch", 460'125'000), std::nullopt})});
    const std::vector<Preset> list{station("Other name", 460'125'000), station("Tac", 460'150'000),
                                   station("Tac 2", 460'175'000)};
    // The name is matched after trimming and without regard to case. Dispatch's frequency is
    // already held, so that station is skipped and the stored name stays; Tac fills the empty slot
    // and Tac 2 needs a new one, which gives added 2 and three slots.
    const StationsAsBank added = p.add_stations_as_bank(" police ", list);
    EXPECT_EQ(added.bank, 1u);
    EXPECT_FALSE(added.made);
    EXPECT_EQ(added.added, 2u);
    EXPECT_FALSE(added.limit);
    EXPECT_EQ(p.banks[1].slots.size(), 3u) << "the empty slot first, then one appended";
    EXPECT_EQ(p.banks[1].slots[0]->name, "Dispatch");

    const StationsAsBank again = p.add_stations_as_bank("POLICE", list);
    // An existing bank is reported even when nothing was added to it. Only a new bank that stays
    // empty gives nullopt, as with Airport below.
    EXPECT_EQ(again.bank, 1u);
    EXPECT_EQ(again.added, 0u);
    EXPECT_EQ(p.banks.size(), 2u);

    const StationsAsBank nothing = p.add_stations_as_bank("Airport", {});
    EXPECT_EQ(nothing.bank, std::nullopt);
    EXPECT_FALSE(nothing.made);
    EXPECT_EQ(p.banks.size(), 2u) << "a new bank that got nothing is removed again";

    const StationsAsBank made = p.add_stations_as_bank(" Airport ", {station("Tower", 118'300'000, Mode::Am)});
    EXPECT_EQ(made.bank, 2u);
    EXPECT_TRUE(made.made);
    EXPECT_EQ(p.banks[2].name, "Airport");
    // The single slot a new bank starts with takes the first station, so no empty slot is left
    // over.
    EXPECT_EQ(p.banks[2].slots.size(), 1u);
}

TEST(PresetsStore, StationsAsABankStopAtTheLimit) {
    Presets p = full_store();
    const StationsAsBank refused = p.add_stations_as_bank("New", {station("", 118'300'000)});
    EXPECT_EQ(refused.bank, std::nullopt);
    EXPECT_TRUE(refused.limit);
    // The bank made for the stations must be taken away again when the limit lets none in, or the
    // store would differ from a freshly built one here.
    EXPECT_EQ(p, full_store());

    p.banks[1].slots[0].reset();  // 2,499 stored
    // One place is free, so the first station is stored and the second meets the limit. The limit
    // flag is thus also set when part of the list was stored, and callers need to look at added as
    // well.
    const StationsAsBank one = p.add_stations_as_bank("Lots", {station("", 118'300'000), station("", 118'325'000)});
    EXPECT_EQ(one.added, 1u);
    EXPECT_TRUE(one.limit);
    EXPECT_EQ(p.preset_count(), 2'500u);
}

// A list whose name matches the quick presets in any case goes into bank 0. With nine slots
// filled, the first station takes the tenth and the second is left out, because the bank is not
// allowed an eleventh slot.
TEST(PresetsStore, StationsNamedAfterQuickPresetsNeverGrowIt) {
    Presets p = store_with({}, 9);
    const StationsAsBank added =
        p.add_stations_as_bank("quick presets", {station("", 118'300'000), station("", 118'325'000)});
    EXPECT_EQ(added.bank, 0u);
    EXPECT_EQ(added.added, 1u);
    EXPECT_EQ(p.banks[0].slots.size(), 10u);
}

}  // namespace
}  // namespace bw
