/*
 * Covers two sides of keeping presets: loading and writing the presets file, and the edits that
 * follow a typed name or number. On the file side, a load outcome becomes a PresetsTaken, whose
 * marks then go into save_presets_file; that call changes them in place, so the same marks have to
 * be carried from one save to the next. On the name side, functions edit a Presets value and
 * return a NameSave with the next step, the sentence to speak or show, and an index. The name
 * tests compare the whole NameSave and then look at the Presets, as a refused edit must leave it
 * unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "src/base/files.h"
#include "src/presets/presets/saves.h"
#include "src/presets/presets/texts.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using Then = NameSave::Then;
using Outcome = PresetsLoad::Outcome;

// Gives each test an empty folder. The path is only a name at first: a test decides whether a
// file, a folder or a link stands there, or nothing.
class SavePresets : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("presets-save");
        // Clears what an interrupted run may have left. remove_all doesn't fail when the folder
        // isn't there.
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "presets.txt";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir, path;
    // The exact text a save of the default presets produces, used to check the bytes on disk.
    const std::string written = format_presets(default_presets());
};

// The link's target is relative to its own folder, so it points to itself and can't be opened. The
// name still exists, so the load must report unreadable and not missing, which would start afresh
// and save.
TEST_F(SavePresets, NeverWritesAFileThatWasUnreadable) {
    fs::create_symlink("presets.txt", path);
    const PresetsTaken taken = presets_at_startup(load_presets_retrying(path, 1, {}));
    EXPECT_TRUE(taken.marks.unreadable);
    // The save changes the marks it is given, and taken is const, so it gets a copy.
    PresetsMarks marks = taken.marks;
    EXPECT_FALSE(save_presets_file(path, taken.presets, marks));
    // read_symlink looks at the link itself without following it, so it still works on a loop.
    EXPECT_EQ(fs::read_symlink(path), "presets.txt") << "the link to itself is not replaced";
}

// An empty file that exists is taken as an old store, not as a missing one, so it is kept under
// another name before anything is written.
TEST_F(SavePresets, TheOldFileIsSetAsideBeforeTheFirstSave) {
    ASSERT_TRUE(write_file_whole(path, ""));
    const PresetsTaken taken = presets_at_startup(load_presets_retrying(path, 5, {}));
    EXPECT_EQ(taken.marks, (PresetsMarks{false, true}));
    EXPECT_TRUE(taken.save_now);
    PresetsMarks marks = taken.marks;
    // The move has to come before the write. The other way round, the new text would be moved away
    // and the old bytes lost.
    ASSERT_TRUE(save_presets_file(path, taken.presets, marks));
    EXPECT_FALSE(marks.old_pending);
    EXPECT_EQ(*read_file_bytes(dir / "presets before banks.txt"), "");
    EXPECT_EQ(*read_file_bytes(path), written);

    ASSERT_TRUE(write_file_whole(path, "old again"));
    // The first save cleared the mark, so it is set again by hand to ask for a second move. The
    // plain set-aside name is taken by now, so the next one gets the number 2 and the first copy
    // stays.
    marks.old_pending = true;
    ASSERT_TRUE(save_presets_file(path, taken.presets, marks));
    EXPECT_EQ(*read_file_bytes(dir / "presets before banks 2.txt"), "old again");
}

// With nothing at the path there is nothing to move, and that counts as success. If it failed the
// save, a store whose old file was deleted could never be written again.
TEST_F(SavePresets, AnOldStoreWhoseFileIsGoneIsWrittenAndTheMarkClears) {
    PresetsMarks marks{false, true};
    ASSERT_TRUE(save_presets_file(path, default_presets(), marks));
    EXPECT_FALSE(marks.old_pending);
    EXPECT_FALSE(fs::exists(dir / "presets before banks.txt"));
}

TEST_F(SavePresets, AFailedMoveOrWriteFailsTheSave) {
    // A name whose details can't be had (its folder is a file) is taken, and can't be moved.
    ASSERT_TRUE(write_file_whole(dir / "file.txt", "x"));
    // The mark must outlive the failure. Cleared here, it would let a later save write over the
    // old file with no copy kept.
    PresetsMarks marks{false, true};
    EXPECT_FALSE(save_presets_file(dir / "file.txt" / "presets.txt", default_presets(), marks));
    EXPECT_TRUE(marks.old_pending) << "still to be set aside";

    fs::create_directories(path);  // a folder where the file goes
    // Default marks ask for no move, so this failure comes from the write alone.
    PresetsMarks plain;
    EXPECT_FALSE(save_presets_file(path, default_presets(), plain));
    EXPECT_TRUE(fs::is_directory(path));

    // fs::remove deletes a folder only when it is empty, so this also needs the failed save to
    // have left nothing inside.
    fs::remove(path);
    // Another link to itself: its target can't be looked up, yet the name is in use and must be
    // passed over. With 2 and 3 taken by plain files as well, the first free name is number 4.
    fs::create_symlink("presets before banks.txt", dir / "presets before banks.txt");
    ASSERT_TRUE(write_file_whole(path, "old"));
    for (int n = 2; n <= 3; ++n) ASSERT_TRUE(write_file_whole(dir / ("presets before banks " + std::to_string(n) + ".txt"), "x"));
    PresetsMarks old{false, true};
    ASSERT_TRUE(save_presets_file(path, default_presets(), old));
    EXPECT_EQ(*read_file_bytes(dir / "presets before banks 4.txt"), "old");
}

// presets_retry gives a result only when the unreadable mark is set, no dialog is open and the
// file can be read. Each condition is made to fail in turn before all three hold.
TEST_F(SavePresets, TheRetryWaitsForAMarkNoDialogAndAReadableFile) {
    fs::create_symlink("presets.txt", path);
    const PresetsMarks unreadable{true, false};
    EXPECT_EQ(presets_retry(path, unreadable, false), std::nullopt) << "still a link to itself";
    fs::remove(path);
    // A lone preset line with no bank line is read as the old form, and ends up as quick preset 1.
    // The readable file is in place before the next two checks, so only the dialog or the absent
    // mark can explain their empty results.
    ASSERT_TRUE(write_file_whole(path, "WXYZ\t100.7\tfm\twfm\t1\r\n"));
    EXPECT_EQ(presets_retry(path, unreadable, true), std::nullopt) << "a dialog is open";
    EXPECT_EQ(presets_retry(path, PresetsMarks{}, false), std::nullopt) << "nothing to retry";
    const auto taken = presets_retry(path, unreadable, false);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->marks, (PresetsMarks{false, true})) << "read in the old form: to be migrated";
    EXPECT_TRUE(taken->save_now);
    EXPECT_EQ(taken->presets.quick_preset(1)->name, "WXYZ");
}

TEST(PresetsOutcomes, StartUpAndTheLaterRead) {
    struct Case {
        Outcome outcome;
        PresetsMarks marks;
        bool first_run, save_now;
    };
    // Only Unreadable must hold back the save: the defaults would otherwise replace a file that
    // may still hold the user's presets. Missing also has nothing loaded, but there is no file to
    // lose, so it saves at once.
    const Case cases[] = {
        {Outcome::Read, {false, false}, false, false},
        {Outcome::ReadOld, {false, true}, false, true},
        {Outcome::Missing, {false, false}, true, true},
        {Outcome::Unreadable, {true, false}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        // Every outcome carries the same presets, so the outcome alone decides the marks and
        // flags.
        const PresetsTaken taken = presets_at_startup(PresetsLoad{c.outcome, default_presets()});
        EXPECT_EQ(taken.marks, c.marks);
        EXPECT_EQ(taken.first_run, c.first_run);
        EXPECT_EQ(taken.save_now, c.save_now);
    }
    // The extra bank makes these differ from the defaults, so the comparison shows that the loaded
    // presets are passed on.
    Presets read = default_presets();
    read.add_bank("Police", 2);
    // The true says the file was in the old form, which must give the same marks and save as
    // ReadOld does at start-up.
    const PresetsTaken later = presets_read_later(LoadedPresets{read, true});
    EXPECT_EQ(later.presets, read);
    EXPECT_EQ(later.marks, (PresetsMarks{false, true}));
    EXPECT_TRUE(later.save_now);
    EXPECT_FALSE(presets_read_later(LoadedPresets{read, false}).save_now);
}

// Frequencies are whole hertz, so 100'700'000 is 100.7 MHz. It equals the one preset in
// three_banks, which lets the quick preset tests treat that preset as the tuned one.
const TunedStation wfm_station{Band::FmBroadcast, 100'700'000, Mode::Wfm};

// Bank 0 is Quick presets, 1 is Police with three empty slots, and 2 is Fire with only slot index
// 1 filled. The tests below rely on these indexes and on the preset count of 1.
Presets three_banks() {
    Presets p = default_presets();
    p.add_bank("Police", 3);
    p.add_bank("Fire", 2);
    p.banks[2].slots[1] = Preset{Band::FmBroadcast, "WXYZ", 100'700'000, Mode::Wfm};
    return p;
}

TEST(NameSaves, SaveInSlotNamesByTheFrequencyTextWhenEmpty) {
    Presets p = three_banks();
    // Indexes start at 0 and the sentence counts from 1, so slot index 2 is read out as slot 3. A
    // name that is just the frequency text is said once, where "HF net" is followed by its
    // frequency, 25.
    EXPECT_EQ(save_in_slot(p, 1, 2, wfm_station, ""), (NameSave{Then::SaveAndRefill, "Saved 100.7 in slot 3 of Police.", 0}));
    EXPECT_EQ(p.banks[1].slots[2], (Preset{Band::FmBroadcast, "100.7", 100'700'000, Mode::Wfm}));
    EXPECT_EQ(p.current_bank(), 1u);
    EXPECT_EQ(save_in_slot(p, 1, 0, {std::nullopt, 25'000'000, Mode::Usb}, "HF net"),
              (NameSave{Then::SaveAndRefill, "Saved HF net 25 in slot 1 of Police.", 0}));
    EXPECT_EQ(p.banks[1].slots[0]->mode, Mode::Usb);
}

TEST(NameSaves, SaveInSlotAtTheLimitSaysSoAndChangesNothing) {
    Presets p = three_banks();
    p.add_bank("Lots", 0);
    p.banks[3].slots.clear();
    // Counts presets and not slots, so the one already in Fire is included. Steps of 1 kHz from
    // 420 MHz keep every frequency different and away from the tuned 100.7 MHz.
    for (std::uint32_t i = 0; p.preset_count() < preset_limit; ++i)
        p.banks[3].slots.emplace_back(Preset{std::nullopt, "", 420'000'000 + 1'000 * i, Mode::Nfm});
    const Presets before = p;
    EXPECT_EQ(save_in_slot(p, 1, 0, wfm_station, "x"), (NameSave{Then::Say, std::string(limit_reached_text), 0}));
    EXPECT_EQ(save_as_quick_preset(p, std::nullopt, 5, wfm_station, "x"),
              (NameSave{Then::Say, std::string(limit_reached_text), 0}));
    EXPECT_EQ(p, before);
    EXPECT_EQ(save_as_quick_preset(p, SlotPlace{2, 1}, 5, wfm_station, "Moved"),
              (NameSave{Then::SaveAndRefill, "Saved Moved 100.7 as quick preset 5", 0}))
        << "moving a preset adds none, so the limit doesn't stop it";
}

TEST(NameSaves, QuickPresetMovesTheTunedPresetOrMakesANewOne) {
    Presets p = three_banks();
    // Bank 2, slot index 1 holds the tuned frequency, so the preset moves from there. The number 5
    // is a quick preset number counted from 1, not an index.
    EXPECT_EQ(save_as_quick_preset(p, SlotPlace{2, 1}, 5, wfm_station, ""),
              (NameSave{Then::SaveAndRefill, "Saved 100.7 as quick preset 5", 0}));
    EXPECT_FALSE(p.banks[2].slots[1]) << "its old slot is empty";
    EXPECT_EQ(p.quick_preset(5), (Preset{Band::FmBroadcast, "100.7", 100'700'000, Mode::Wfm}));

    // A place that no longer holds the station's frequency: a new preset, the old quick one dropped.
    const TunedStation weather{Band::WeatherRadio, 162'550'000, Mode::Nfm};
    EXPECT_EQ(save_as_quick_preset(p, SlotPlace{2, 1}, 5, weather, "NOAA"),
              (NameSave{Then::SaveAndRefill, "Saved NOAA 162.55 as quick preset 5", 0}));
    EXPECT_EQ(p.quick_preset(5), (Preset{Band::WeatherRadio, "NOAA", 162'550'000, Mode::Nfm}));
    // The weather preset replaced the 100.7 one in quick preset 5, and Fire's slot was emptied by
    // the earlier move, so one preset is left.
    EXPECT_EQ(p.preset_count(), 1u);
}

TEST(NameSaves, RenamePreset) {
    Presets p = three_banks();
    EXPECT_EQ(rename_preset(p, 2, 1, "Classic"), (NameSave{Then::SaveAndRefill, "Renamed to Classic 100.7", 0}));
    EXPECT_EQ(rename_preset(p, 2, 1, ""), (NameSave{Then::SaveAndRefill, "Renamed to 100.7", 0}));
    EXPECT_EQ(p.banks[2].slots[1]->name, "100.7");
    const Presets before = p;
    EXPECT_EQ(rename_preset(p, 2, 0, "x"), (NameSave{})) << "an empty slot";
    // A bank index past the end gives the same default NameSave as an empty slot, with nothing to
    // save or say.
    EXPECT_EQ(rename_preset(p, 9, 0, "x"), (NameSave{}));
    EXPECT_EQ(p, before);
}

TEST(NameSaves, ANewBankItsSlotCountAndARename) {
    Presets p = three_banks();
    // Carries the new bank's name from the name step to the slot count step, so the two calls must
    // share it.
    std::string pending;
    EXPECT_EQ(name_new_bank(pending, ""), (NameSave{Then::AskSlotCount, "", 0}));
    EXPECT_EQ(pending, "New bank");
    EXPECT_EQ(name_new_bank(pending, "Marine"), (NameSave{Then::AskSlotCount, "", 0}));
    // The comma makes this unreadable as a count, although 2500 itself is allowed. The pending
    // name is kept, so the next try still makes Marine.
    EXPECT_EQ(make_bank_with_slots(p, pending, "2,500"), (NameSave{Then::Say, "Type a number from 1 to 2500.", 0}));
    EXPECT_EQ(p.banks.size(), 3u);
    // The last field is the new bank's index, 3, while the sentence counts from 1 and says Bank 4.
    // The same pending name then makes a second Marine, so bank names need not be unique.
    EXPECT_EQ(make_bank_with_slots(p, pending, "+1"), (NameSave{Then::SaveAndShowBank, "Bank 4, Marine, made with 1 slot.", 3}));
    EXPECT_EQ(make_bank_with_slots(p, pending, "12"), (NameSave{Then::SaveAndShowBank, "Bank 5, Marine, made with 12 slots.", 4}));
    EXPECT_EQ(p.banks[4].slots.size(), 12u);

    EXPECT_EQ(rename_bank_to(p, 1, ""), (NameSave{})) << "an empty name changes nothing";
    // Bank 0 is Quick presets, which can't be renamed.
    EXPECT_EQ(rename_bank_to(p, 0, "Mine"), (NameSave{}));
    EXPECT_EQ(rename_bank_to(p, 1, "Sheriff"), (NameSave{Then::SaveAndRefill, "Renamed to Sheriff", 0}));
    EXPECT_EQ(p.banks[1].name, "Sheriff");
}

// Every name the name window saves is kept as presets.txt keeps it, and a name of nothing
// readable counts as an empty one.
TEST(NameSaves, NamesAreCleanedAsTheFileKeepsThem) {
    Presets p = three_banks();
    // Each control character becomes one space, so the line break leaves two spaces, and the space
    // at the end is trimmed away.
    EXPECT_EQ(rename_preset(p, 2, 1, "Classic\r\nrock\x01"),
              (NameSave{Then::SaveAndRefill, "Renamed to Classic  rock 100.7", 0}));
    EXPECT_EQ(rename_preset(p, 2, 1, "\x01\x7F"), (NameSave{Then::SaveAndRefill, "Renamed to 100.7", 0}));
    EXPECT_EQ(save_as_quick_preset(p, std::nullopt, 2, wfm_station, "\x1B"),
              (NameSave{Then::SaveAndRefill, "Saved 100.7 as quick preset 2", 0}));
    // A tab separates fields in the file, so one kept in a name would break the line apart when
    // read back.
    EXPECT_EQ(save_as_quick_preset(p, std::nullopt, 3, wfm_station, "Jazz\tnight"),
              (NameSave{Then::SaveAndRefill, "Saved Jazz night 100.7 as quick preset 3", 0}));
    EXPECT_EQ(save_in_slot(p, 1, 0, wfm_station, "\x02"),
              (NameSave{Then::SaveAndRefill, "Saved 100.7 in slot 1 of Police.", 0}));
    std::string pending;
    name_new_bank(pending, "\x01");
    EXPECT_EQ(pending, "New bank");
    name_new_bank(pending, "Marine\r\n16");
    EXPECT_EQ(pending, "Marine  16");
    EXPECT_EQ(rename_bank_to(p, 1, "\x01\x02"), (NameSave{})) << "an empty name changes nothing";
    EXPECT_EQ(rename_bank_to(p, 1, "Sheriff\x07"), (NameSave{Then::SaveAndRefill, "Renamed to Sheriff", 0}));
    // The round trip shows that the names held in memory are the ones a later load gives back.
    EXPECT_EQ(parse_presets(format_presets(p)).presets, p);
}

TEST(NameSaves, AddingAndRemovingSlots) {
    Presets p = three_banks();
    EXPECT_EQ(add_typed_slots(p, 1, "2501"), (NameSave{Then::Say, "Type a number from 1 to 2500.", 0}));
    EXPECT_EQ(add_typed_slots(p, 0, "1"), (NameSave{Then::Say, std::string(quick_presets_fixed_text), 0}));
    EXPECT_EQ(add_typed_slots(p, 1, "1"), (NameSave{Then::SaveAndRefill, "Added 1 slot. Police now has 4.", 0}));
    EXPECT_EQ(add_typed_slots(p, 1, "2"), (NameSave{Then::SaveAndRefill, "Added 2 slots. Police now has 6.", 0}));

    // The limit is the bank's slot count, not its number of empty slots.
    EXPECT_EQ(remove_typed_empty_slots(p, 2, "3"), (NameSave{Then::Say, "Type a number from 1 to 2.", 0}));
    // Fire has two slots, so 2 passes the range check, but one is filled. The request is refused
    // whole and not cut down to the 1 that could go.
    EXPECT_EQ(remove_typed_empty_slots(p, 2, "2"),
              (NameSave{Then::Say, "Fire has only 1 empty slot. Filled slots are never removed.", 0}));
    EXPECT_EQ(remove_typed_empty_slots(p, 2, "1"), (NameSave{Then::SaveAndRefill, "Removed 1 empty slot. Fire now has 1.", 0}));
    EXPECT_EQ(remove_typed_empty_slots(p, 2, "1"), (NameSave{Then::Say, "Fire has no empty slots.", 0}));
    // Police grew from 3 slots to 4 and then 6, all empty, so all can go. A bank may be left with
    // no slots.
    EXPECT_EQ(remove_typed_empty_slots(p, 1, "6"), (NameSave{Then::SaveAndRefill, "Removed 6 empty slots. Police now has 0.", 0}));
    EXPECT_EQ(remove_typed_empty_slots(p, 0, "1"), (NameSave{Then::Say, std::string(quick_presets_fixed_text), 0}));
}

}  // namespace
}  // namespace bw
