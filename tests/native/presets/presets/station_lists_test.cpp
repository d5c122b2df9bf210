/*
 * Follows imported stations from text to stored presets. parse_station_list reads the text line by
 * line, skips without an error what it can't use, and gives each station a frequency with a name,
 * a number or neither. add_imported_presets then takes them in list order, works out band and mode
 * from the frequency, and passes over frequencies it finds already stored. Order matters, because
 * a later station can push an earlier one out of a quick preset, and because the import stops at
 * the first station that doesn't fit. Its ImportResult holds how many were added, how many were
 * already there, and whether it stopped early.
 */
#include <gtest/gtest.h>

#include "src/presets/presets/file.h"
#include "src/presets/presets/station_lists.h"

namespace bw {
namespace {

// The three helpers build the forms a parsed station can take. What stands before the "=" ends up
// as a name or as a number, not both.
ImportedPreset named(const char* name, std::uint32_t hz) { return ImportedPreset{name, std::nullopt, hz}; }
ImportedPreset numbered(std::uint32_t n, std::uint32_t hz) { return ImportedPreset{std::nullopt, n, hz}; }
ImportedPreset bare(std::uint32_t hz) { return ImportedPreset{std::nullopt, std::nullopt, hz}; }

// A key is a number when it is digits with an optional plus and fits 32 bits: 4294967295 is a
// number, 99999999999 a name. "-5" and a lone "+" are names too. A number isn't checked against
// the quick presets here, so 0 passes.
TEST(StationLists, EachLineAlone) {
    struct Case {
        const char* line;
        std::optional<ImportedPreset> expected;
    };
    // Frequencies are in MHz, with or without the unit: 460.125 gives 460'125'000 Hz. An exponent
    // is read, a decimal comma isn't, and 0.05 and 2000 are out of range. In a slot line the name
    // is everything after the sixth field, so a tab inside it turns into a space and "NOAA", tab,
    // " Seattle" gets two.
    const Case cases[] = {
        {"Police=460.125", named("Police", 460'125'000)},
        {"Police = 460.125 MHz", named("Police", 460'125'000)},
        {"3=162.55", numbered(3, 162'550'000)},
        {"=101.1", bare(101'100'000)},
        {"0=101.1", numbered(0, 101'100'000)},
        {"007=101.1", numbered(7, 101'100'000)},
        {"+5=101.1", numbered(5, 101'100'000)},
        {"+=101.1", named("+", 101'100'000)},
        {"-=101.1", named("-", 101'100'000)},
        {"-5=101.1", named("-5", 101'100'000)},
        {"99999999999=101.1", named("99999999999", 101'100'000)},
        {"4294967295=101.1", numbered(4'294'967'295u, 101'100'000)},
        {"Tower\t118.3\tAM", named("Tower", 118'300'000)},
        {"\t118.3", std::nullopt},  // trimmed first: no tab is left, and no "="
        {" \tTower \t 118.3 MHz ", named("Tower", 118'300'000)},
        {"slot\t-\t4\t162.55\twx\tnfm\tNOAA\t Seattle ", named("NOAA  Seattle", 162'550'000)},
        // Trimmed first, an unnamed slot line has too few fields left, and its "-" is no frequency.
        {"slot\t-\t4\t162.55\twx\tnfm\t", std::nullopt},
        {"bank\t-\t10\t-\tQuick presets", std::nullopt},
        {"cc\t-\t851.0125", std::nullopt},
        {"[Favorites]", std::nullopt},
        {"; Police=460.125", std::nullopt},
        {"# Police=460.125", std::nullopt},
        {"   # Police=460.125", std::nullopt},
        {"Name=0.05", std::nullopt},
        {"Name=2000", std::nullopt},
        {"Name=101,1", std::nullopt},
        {"A=B=101.1", std::nullopt},
        {"Police 460.125", std::nullopt},
        {"Exp=1.011e2", named("Exp", 101'100'000)},
        // Names are cleaned as every name the program keeps.
        {"Fire\x01\x1B[0m=460.125", named("Fire  [0m", 460'125'000)},
        {"\x01\x02=460.125", bare(460'125'000)},
        {"\x07\t460.125", bare(460'125'000)},
        {"Caf\xC2\x85\t460.125", named("Caf", 460'125'000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto stations = parse_station_list(c.line);
        if (!c.expected) {
            EXPECT_TRUE(stations.empty());
            // Leaves before c.expected is dereferenced, as it is empty here.
            continue;
        }
        // ASSERT ends the test when the count is wrong, so stations[0] is never read from an empty
        // list.
        ASSERT_EQ(stations.size(), 1u);
        EXPECT_EQ(stations[0], *c.expected);
    }
}

TEST(StationLists, LinesInOrderDuplicatesIncludedAndLineEndsOfEitherKind) {
    // The byte \xFF can't occur in UTF-8, so it becomes the replacement character and the station
    // is kept. One is listed twice because the parser doesn't look for duplicates; that is left to
    // the import.
    const auto stations = parse_station_list("[a]\r\nOne=100.1\r\n\r\n  \nTwo=100.2\nOne=100.1\r\nBad \xFF=100.3");
    EXPECT_EQ(stations, (std::vector<ImportedPreset>{named("One", 100'100'000), named("Two", 100'200'000),
                                                     named("One", 100'100'000), named("Bad \uFFFD", 100'300'000)}));
    EXPECT_TRUE(parse_station_list("").empty());
    EXPECT_TRUE(parse_station_list("nothing here\nat all").empty());
}

// The bank is pushed directly so that it has exactly the given slots, at index 1. With no empty
// slots to fill, imported presets are added behind them.
Presets store_with_bank(std::vector<Slot> slots = {}) {
    Presets p = default_presets();
    p.banks.push_back(Bank{"Imported", std::move(slots), false, false});
    return p;
}

TEST(ImportPresets, NamesBandsModesAndWhatIsAlreadyThere) {
    Presets p = store_with_bank({Preset{Band::Aviation, "Tower", 118'300'000, Mode::Am}});
    // The false at the end turns quick preset numbers off, so the 3 has no effect and 162.55 MHz
    // goes to bank 1 under its frequency text. A match is by frequency, whatever the name: Ground
    // equals the stored Tower, and Again equals the 101.1 added two steps before.
    const auto result = add_imported_presets(
        p,
        {numbered(3, 162'550'000), bare(101'100'000), named("Ground", 118'300'000), named("  HF  ", 25'000'000),
         named("Again", 101'100'000)},
        1, Mode::Usb, false);
    EXPECT_EQ(result, (ImportResult{3, 2, false}));
    ASSERT_EQ(p.banks[1].slots.size(), 4u);
    // The frequency decides the mode, here Nfm, although Usb was passed as the default.
    EXPECT_EQ(p.banks[1].slots[1], (Preset{Band::WeatherRadio, "162.55", 162'550'000, Mode::Nfm}));
    EXPECT_EQ(p.banks[1].slots[2], (Preset{Band::FmBroadcast, "101.1", 101'100'000, Mode::Wfm}));
    EXPECT_EQ(p.banks[1].slots[3], (Preset{std::nullopt, "HF", 25'000'000, Mode::Usb})) << "no band: the default mode";
    EXPECT_EQ(p.preset_count(), 4u);
}

TEST(ImportPresets, QuickPresetNumbers) {
    {
        SCOPED_TRACE("0 and 11 are no quick presets");
        Presets p = store_with_bank();
        // Quick presets run from 1 to 10, so these two are treated as stations without a number
        // and go to the target bank.
        EXPECT_EQ(add_imported_presets(p, {numbered(0, 101'100'000), numbered(11, 101'300'000)}, 1, Mode::Wfm, true),
                  (ImportResult{2, 0, false}));
        EXPECT_EQ(p.banks[1].slots.size(), 2u);
        EXPECT_EQ(p.banks[1].slots[0]->name, "101.1");
    }
    {
        SCOPED_TRACE("two stations numbered 4, another bank the target");
        Presets p = store_with_bank();
        // 101.1 takes quick preset 4 first, then 101.3 takes its place and 101.1 moves to bank 1.
        // Both count as added.
        EXPECT_EQ(add_imported_presets(p, {numbered(4, 101'100'000), numbered(4, 101'300'000)}, 1, Mode::Wfm, true),
                  (ImportResult{2, 0, false}));
        EXPECT_EQ(p.quick_preset(4)->frequency, 101'300'000u);
        ASSERT_EQ(p.banks[1].slots.size(), 1u);
        EXPECT_EQ(p.banks[1].slots[0]->frequency, 101'100'000u) << "the first, displaced into the bank";
    }
    {
        SCOPED_TRACE("two stations numbered 4 into Quick presets");
        Presets p = store_with_bank();
        // The target is Quick presets itself, so there is no other bank for the displaced station.
        // The result still says 2 added, though one remains.
        EXPECT_EQ(add_imported_presets(p, {numbered(4, 101'100'000), numbered(4, 101'300'000)}, 0, Mode::Wfm, true),
                  (ImportResult{2, 0, false}));
        EXPECT_EQ(p.quick_preset(4)->frequency, 101'300'000u);
        EXPECT_EQ(p.preset_count(), 1u) << "the displaced one is dropped";
    }
    {
        SCOPED_TRACE("already a quick preset, or already in the bank");
        Presets p = store_with_bank({Preset{Band::FmBroadcast, "", 101'500'000, Mode::Wfm}});
        p.banks[0].slots[0] = Preset{Band::FmBroadcast, "", 101'100'000, Mode::Wfm};
        // Both frequencies are stored, one in quick preset 1 and one in the bank, so they count as
        // already there even though their numbers ask for other quick presets.
        EXPECT_EQ(add_imported_presets(p, {numbered(2, 101'100'000), numbered(3, 101'500'000)}, 1, Mode::Wfm, true),
                  (ImportResult{0, 2, false}));
    }
    {
        SCOPED_TRACE("a displaced preset the bank holds already is dropped");
        Presets p = store_with_bank({Preset{Band::FmBroadcast, "", 101'500'000, Mode::Wfm}});
        p.banks[0].slots[4] = Preset{Band::FmBroadcast, "", 101'500'000, Mode::Wfm};
        // 101.7 pushes 101.5 out of quick preset 5. The bank holds 101.5 already, so moving it
        // there would store it twice.
        EXPECT_EQ(add_imported_presets(p, {numbered(5, 101'700'000)}, 1, Mode::Wfm, true), (ImportResult{1, 0, false}));
        EXPECT_EQ(p.banks[1].slots.size(), 1u);
        EXPECT_EQ(p.quick_preset(5)->frequency, 101'700'000u);
    }
}

TEST(ImportPresets, StopsAtTheLimitAndAtAFullQuickPresets) {
    {
        SCOPED_TRACE("2,499 stored, three new");
        std::vector<Slot> slots;
        for (std::uint32_t i = 0; i < 2'499; ++i) slots.emplace_back(Preset{std::nullopt, "", 420'000'000 + 1'000 * i, Mode::Nfm});
        Presets p = store_with_bank(std::move(slots));
        // One place is left and 101.1 takes it. 101.3 then stops the import, and the numbered
        // 101.5 behind it isn't added either.
        EXPECT_EQ(add_imported_presets(p, {bare(101'100'000), bare(101'300'000), numbered(2, 101'500'000)}, 1, Mode::Wfm, true),
                  (ImportResult{1, 0, true}));
        EXPECT_EQ(p.preset_count(), 2'500u);
        EXPECT_EQ(p.find_preset(101'300'000), std::nullopt);
    }
    {
        SCOPED_TRACE("into Quick presets without quick numbers");
        Presets p = store_with_bank();
        for (std::size_t i = 0; i < 8; ++i) p.banks[0].slots[i] = Preset{std::nullopt, "", 420'000'000 + 1'000 * static_cast<std::uint32_t>(i), Mode::Nfm};
        // Eight of the ten slots are filled, so two stations fit and the third stops the import.
        // Quick presets can't grow, so the last field is true here although the store is far below
        // its limit.
        EXPECT_EQ(add_imported_presets(p, {bare(101'100'000), bare(101'300'000), bare(101'500'000), bare(101'700'000)}, 0,
                                       Mode::Wfm, true),
                  (ImportResult{2, 0, true}));
        EXPECT_EQ(p.banks[0].slots.size(), 10u);
    }
}

TEST(ImportPresets, ThisProgramsOwnFileGivesEveryPresetWithBandsAndModesWorkedOutAgain) {
    Presets mine = default_presets();
    // Stored with no band and with Usb, which the import must not carry over: it comes back as
    // WeatherRadio and Nfm.
    mine.banks[0].slots[1] = Preset{std::nullopt, "Weather", 162'550'000, Mode::Usb};
    mine.banks.push_back(Bank{"Air", {std::nullopt, Preset{Band::Aviation, "Tower", 118'300'000, Mode::Am}}, true, true});
    // A control channel is written to the same file but is no preset, so it must not turn up among
    // the stations.
    mine.control_channels = {851'012'500};
    const auto stations = parse_station_list(format_presets(mine));
    EXPECT_EQ(stations, (std::vector<ImportedPreset>{named("Weather", 162'550'000), named("Tower", 118'300'000)}));
    Presets p = store_with_bank();
    EXPECT_EQ(add_imported_presets(p, stations, 1, Mode::Wfm, true), (ImportResult{2, 0, false}));
    EXPECT_EQ(p.banks[1].slots[0], (Preset{Band::WeatherRadio, "Weather", 162'550'000, Mode::Nfm}));
}

}  // namespace
}  // namespace bw
