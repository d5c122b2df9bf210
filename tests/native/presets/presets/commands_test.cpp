/*
 * Checks the helpers behind the preset commands: finding a row by a typed letter, choosing the
 * bank to add to, asking about numbered imports, wording the results, and reading a station file.
 * Each test builds a small store in memory and compares returned values or whole sentences, so a
 * change of wording fails here. Bank 0 is Quick presets, and quick preset n sits in its slot n -
 * 1. Only the file test touches the disk.
 */
#include "src/presets/presets/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/base/files.h"

namespace bw {
namespace {

Preset station(std::string name, std::uint32_t hz) {
    return new_preset(std::move(name), hz, Mode::Nfm);
}

// Bank 0 comes from default_presets, and the added ones have three slots each. Names count from 2,
// so Bank2 is at index 1 and Bank3 at index 2.
Presets store_with_banks(std::size_t extra_banks) {
    Presets p = default_presets();
    for (std::size_t i = 0; i < extra_banks; ++i) p.add_bank("Bank" + std::to_string(i + 2), 3);
    return p;
}

ImportedPreset numbered(std::uint32_t hz, std::optional<std::uint32_t> n) {
    return ImportedPreset{std::string("S") + std::to_string(hz), n, hz};
}

TEST(FindRowByLetters, SearchesFromTheRowAfterTheSelectionAndTriesTheStartRowLast) {
    const std::vector<std::string> names{"Alpha", "beta", "Bravo", "Alpha"};
    struct Case {
        const char* name;
        std::size_t start;
        char32_t typed;
        std::optional<std::size_t> row;
    };
    // The search begins one row below the start, wraps at the end and comes to the start row last.
    // Typing the same letter again therefore moves on: b goes from row 1 to 2, then back round to
    // 1. A start of 9 counts as row 3, so the next row tried is 0.
    const Case cases[] = {
        {"b after the last Alpha wraps to beta", 3, U'b', 1},
        {"b again finds Bravo", 1, U'b', 2},
        {"and wraps round to beta", 2, U'B', 1},
        {"z matches nothing", 3, U'z', std::nullopt},
        {"the start row alone matches", 0, U'a', 3},
        {"a start past the end counts as the last row", 9, U'a', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_row_by_letters(names, c.start, c.typed), c.row);
    }
    EXPECT_EQ(find_row_by_letters({"Only"}, 0, U'o'), 0u) << "the start row is tried last";
    EXPECT_EQ(find_row_by_letters({}, 0, U'a'), std::nullopt);
    EXPECT_EQ(find_row_by_letters({"", "Éclair"}, 0, U'é'), 1u) << "an empty slot has no name to match";
}

TEST(FindRowByLetters, MatchesLettersOfEveryScriptWithoutRegardToCase) {
    const std::vector<std::string> names{"Łódź jazz", "Zebra", "Σταθμός", "Дача", "Ёлка", "ßound"};
    struct Case {
        const char* name;
        char32_t typed;
        std::optional<std::size_t> row;
    };
    // Every search starts at row 1, so a match in row 0 is found only after wrapping. Both forms
    // of small sigma match the capital, and capital sharp s matches the small one. Case is ignored
    // but marks on letters are not: l doesn't find Ł.
    const Case cases[] = {
        {"ł finds Ł", U'\u0142', 0},
        {"Ł finds Ł", U'\u0141', 0},
        {"σ finds Σ", U'\u03C3', 2},
        {"final ς finds Σ", U'\u03C2', 2},
        {"д finds Д", U'\u0434', 3},
        {"ё finds Ё", U'\u0451', 4},
        {"capital sharp s finds ß", U'\u1E9E', 5},
        {"l is not ł", U'l', std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_row_by_letters(names, 1, c.typed), c.row);
    }
}

TEST(PresetsRowNames, AreTheBareNamesOfSlotsOrBanks) {
    Presets p = store_with_banks(1);
    p.banks[1].slots[1] = station("Tower", 118'300'000);
    EXPECT_EQ(presets_row_names(p, BankRows{}), (std::vector<std::string>{"Quick presets", "Bank2"}));
    EXPECT_EQ(presets_row_names(p, SlotRows{1}), (std::vector<std::string>{"", "Tower", ""}));
    // A bank index past the end falls back to the rows of banks instead of giving an empty list.
    EXPECT_EQ(presets_row_names(p, SlotRows{5}), (std::vector<std::string>{"Quick presets", "Bank2"}));
}

TEST(ListBankIndex, IsTheShownBankElseTheSelectedRowClamped) {
    const Presets p = store_with_banks(2);
    // While slots are shown, the selected row is a slot and says nothing about the bank, so the
    // shown index is used. In the bank list the row is the bank: row 7 of three banks becomes 2,
    // and no selection becomes 0.
    EXPECT_EQ(list_bank_index(p, SlotRows{2}, 0), 2u);
    EXPECT_EQ(list_bank_index(p, BankRows{}, 1), 1u);
    EXPECT_EQ(list_bank_index(p, BankRows{}, 7), 2u);
    EXPECT_EQ(list_bank_index(p, BankRows{}, std::nullopt), 0u);
}

TEST(DefaultAddBank, FollowsTheShownBankThenTheMarkedOneThenBankTwo) {
    struct Case {
        const char* name;
        std::size_t extra_banks;
        PresetsView view;
        std::optional<std::size_t> marked;
        std::size_t bank;
    };
    // A shown bank that exists wins, then in the bank list the marked one, then index 1, and index
    // 0 if there is no second bank. A shown index past the end skips the mark: SlotRows{9} with
    // bank 2 marked still gives 1.
    const Case cases[] = {
        {"only Quick presets", 0, BankRows{}, std::nullopt, 0},
        {"bank rows, none marked", 2, BankRows{}, std::nullopt, 1},
        {"the marked bank", 2, BankRows{}, 2, 2},
        {"the shown bank wins over the marked one", 2, SlotRows{0}, 2, 0},
        {"a shown bank past the end", 2, SlotRows{9}, 2, 1},
        {"a shown bank past the end, Quick presets alone", 0, SlotRows{3}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presets p = store_with_banks(c.extra_banks);
        // Clearing the mark on each bank first lets the cases without a marked bank start with
        // none.
        for (Bank& b : p.banks) b.shown = false;
        if (c.marked) p.set_current_bank(*c.marked);
        EXPECT_EQ(default_add_bank(p, c.view), c.bank);
    }
}

TEST(ImportQuestion, OffersTheNumbersFromOneToTen) {
    Presets p = store_with_banks(1);
    // Offers keep the order of the stations and are not sorted. Here 0 and 11 fall outside the
    // range and one station has no number, which leaves 4, 10, 2.
    EXPECT_EQ(collect_quick_preset_offers({numbered(1, 0), numbered(2, 11), numbered(3, 4), numbered(4, 10),
                                           numbered(5, std::nullopt), numbered(6, 2)}),
              (std::vector<std::uint32_t>{4, 10, 2}));
    EXPECT_EQ(import_question(p, {numbered(1, 0), numbered(2, 11), numbered(3, std::nullopt)}, "Bank2"), std::nullopt)
        << "numbers outside 1-10 are never offered";

    struct Case {
        const char* name;
        std::vector<ImportedPreset> stations;
        bool quick_3_filled;
        ImportQuestion question;
    };
    // The flag after the text is the default answer, and it turns to No as soon as a wanted slot
    // is filled. A range is written from the lowest to the highest number, so stations 5 and 2
    // read as 2 to 5 although 3 and 4 are absent. If several stations share one number, the
    // question says that the last of them gets the slot.
    const Case cases[] = {
        {"one station numbered 3",
         {numbered(100, 3)},
         false,
         {"This preset is numbered 3. Make it quick preset 3 too?", true}},
        {"several, 2 to 5",
         {numbered(100, 5), numbered(101, 2), numbered(102, std::nullopt)},
         false,
         {"These presets are numbered 2 to 5. Make them quick presets 2 to 5 too?", true}},
        {"filled slots ask with No as the default and name the bank",
         {numbered(100, 3), numbered(101, 4)},
         true,
         {"These presets are numbered 3 to 4. Make them quick presets 3 to 4 too? Quick presets you already have "
          "in those slots move to Bank2.",
          false}},
        {"several, one of them numbered",
         {numbered(100, std::nullopt), numbered(101, 7)},
         false,
         {"These presets include one numbered 7. Make it quick preset 7 too?", true}},
        {"several with the one number",
         {numbered(100, 6), numbered(101, 6)},
         false,
         {"These presets include 2 numbered 6. Make the last of them quick preset 6 too?", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Work on a copy, so that a slot filled for one case isn't still filled in the next.
        Presets store = p;
        if (c.quick_3_filled) store.banks[0].slots[2] = station("Old", 146'520'000);
        EXPECT_EQ(import_question(store, c.stations, "Bank2"), c.question);
    }
}

TEST(ImportResultSentences, CountPresetsAndThoseAlreadyThere) {
    struct Case {
        ImportResult result;
        const char* text;
    };
    // Once the limit is reached, the sentence leaves out how many were already there: the 3 in the
    // last case doesn't appear.
    const Case cases[] = {
        {{1, 0, false}, "1 preset brought in."},
        {{3, 1, false}, "3 presets brought in. 1 was already there."},
        {{0, 4, false}, "0 presets brought in. 4 were already there."},
        {{1, 0, true}, "Imported 1 preset. You reached the limit of 2,500, so the rest were left out."},
        {{12, 3, true}, "Imported 12 presets. You reached the limit of 2,500, so the rest were left out."},
    };
    for (const Case& c : cases) EXPECT_EQ(brought_in_text(c.result), c.text);
}

TEST(ListAsBank, SaysWhatTheStoreDidWithTheNoteBehind) {
    struct Case {
        StationsAsBank done;
        const char* text;
    };
    // The four values are the bank, whether it was made now, how many presets were added, and
    // whether the limit was reached. No bank and no limit gives an empty text. The note is left
    // out if nothing was added, and the limit sentence comes last.
    const Case cases[] = {
        {{std::nullopt, false, 0, false}, ""},
        {{3, true, 6, false}, "Made the bank WWV with 6 presets. Note."},
        {{3, true, 1, false}, "Made the bank WWV with 1 preset. Note."},
        {{3, false, 0, false}, "WWV already has all of them."},
        {{3, false, 2, false}, "Added 2 presets to WWV. The rest were already there. Note."},
        {{3, false, 2, true},
         "Added 2 presets to WWV. The rest were already there. Note. You have reached the limit of 2,500 presets. "
         "Delete some to save more."},
        {{std::nullopt, false, 0, true}, "You have reached the limit of 2,500 presets. Delete some to save more."},
    };
    for (const Case& c : cases) EXPECT_EQ(list_as_bank_text(c.done, "WWV", "Note."), c.text);

    // The store finds the bank by name in any letter case.
    Presets p = store_with_banks(1);
    // Lower case on purpose: asking for "WWV" must find this bank at index 1 and not make a second
    // one.
    p.banks[1].name = "wwv";
    std::vector<Preset> wwv;
    wwv_frequency_texts(wwv_frequencies, wwv);
    const StationsAsBank done = p.add_stations_as_bank("WWV", wwv);
    EXPECT_EQ(done.bank, 1u);
    EXPECT_FALSE(done.made);
}

TEST(WwvFrequencyTexts, AppendTheSixTimeSignalFrequencies) {
    // The preset put in beforehand shows that the function appends to the caller's list and
    // doesn't clear it.
    std::vector<Preset> presets{new_preset("Kept", 100'700'000, Mode::Wfm)};
    wwv_frequency_texts(wwv_frequencies, presets);
    std::vector<std::string> names;
    for (const Preset& preset : presets) names.push_back(preset.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Kept", "WWV 2.5 MHz", "WWV 5 MHz", "WWV 10 MHz", "WWV 15 MHz",
                                               "WWV 20 MHz", "WWV 25 MHz"}));
    EXPECT_EQ(presets[2].mode, Mode::Am);
}

TEST(RecallSentences, NameTheSlotOrHowToFillIt) {
    // Slot 4 can be filled with its digit key, so the text names the shortcut. Slot 10 has no
    // single digit, so the text points to the menu.
    EXPECT_EQ(empty_quick_preset_text(4), "Quick preset 4 is empty. Ctrl+Shift+4 saves the frequency you're on there.");
    EXPECT_EQ(empty_quick_preset_text(10),
              "Quick preset 10 is empty. Save as a quick preset, in the Presets menu, saves the frequency you're on "
              "there.");
    EXPECT_EQ(recalled_quick_preset_text(2, "Tower 118.3"), "Quick preset 2, Tower 118.3");
    EXPECT_EQ(quick_preset_already_text(2, "Tower 118.3"), "Quick preset 2 is already Tower 118.3.");
}

TEST(ReadStationFile, RefusesAFileAbove16MegabytesAndReadsOneAtTheLimit) {
    const auto dir = std::filesystem::temp_directory_path() / "bw_station_file_test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "list.conf";
    {
        std::ofstream out(file, std::ios::binary);
        out << "A=101.1\n";
    }
    EXPECT_EQ(read_station_file(file).value_or("(failed)"), "A=101.1\n");
    // Growing the file by resize_file reaches the limit without writing 16 MB by hand. Exactly the
    // limit must still be read whole, and one byte more must be refused.
    std::filesystem::resize_file(file, largest_station_file);
    auto at_limit = read_station_file(file);
    ASSERT_TRUE(at_limit.has_value());
    EXPECT_EQ(at_limit->size(), largest_station_file);
    std::filesystem::resize_file(file, largest_station_file + 1);
    auto above = read_station_file(file);
    ASSERT_FALSE(above.has_value());
    EXPECT_EQ(above.error(), "That file couldn't be read: it is larger than 16 MB.");
    auto missing = read_station_file(dir / "none.conf");
    ASSERT_FALSE(missing.has_value());
    // Only the fixed start is compared; the reason after it is left open.
    EXPECT_TRUE(missing.error().starts_with("That file couldn't be read: ")) << missing.error();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace bw
