/*
 * Checks how a preset store turns into tab-separated text and back, and how that text is loaded,
 * saved and moved aside on disk. The first tests work on strings alone: format_presets gives the
 * text, parse_presets reads it, and chaining the two shows that a second save changes nothing.
 * Text in the older layout is read by parse_old_presets and ends up in the same kind of store. The
 * PresetsFolder tests use real files and symbolic links in a folder cleared around each test, with
 * a fake clock that measures the pauses between tries.
 */
#include "src/presets/presets/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "src/base/files.h"
#include "src/base/text.h"
#include "testkit/fake_clock.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = PresetsLoad::Outcome;

Bank bank(std::string name, std::vector<Slot> slots, bool checked = false, bool shown = false) {
    return Bank{std::move(name), std::move(slots), checked, shown};
}

// The format check sits in the helper, so each caller also shows that its text wasn't taken for
// the old format. Being an EXPECT, it reports a failure and lets the caller go on.
Presets read(std::string_view text) {
    const LoadedPresets loaded = parse_presets(text);
    EXPECT_FALSE(loaded.old_format);
    return loaded.presets;
}

// A file of this program's with bank 1's line first.
std::string file(std::string_view lines) {
    // Bank 1 has rules of its own, so it is put in front here: the first bank line a test adds is
    // then found at banks[1], free of those rules.
    return "# Brindlewick's SDR preset banks\r\nbank\t-\t10\t-\tQuick presets\r\n" + std::string(lines);
}

// Slots count from 0 in memory and from 1 in the text, so slots[2] is written as slot 3. An empty
// slot gets no line and survives through the bank's count, as in the 4 slots and two slot lines of
// the Police bank. Trailing zeros go: 453'000'000 Hz is written as 453.
TEST(PresetsFile, WritesExactBytes) {
    Presets p = default_presets();
    p.banks[0].slots[2] = Preset{Band::FmBroadcast, "WXYZ", 100'700'000, Mode::Wfm};
    // Tab, CR and LF would split a field or a line, so each becomes one space: the CR LF in the
    // second name leaves two. The spaces around Tac are written as they stand and go when the text
    // is read.
    p.banks.push_back(bank("Police\tand fire", {std::nullopt, Preset{std::nullopt, "Dispatch\r\nnorth", 460'125'000, Mode::P25},
                                                 std::nullopt, Preset{Band::PublicSafetyUhf, " Tac ", 453'000'000, Mode::Nfm}},
                           true, true));
    // One flag each, c for checked and l for shown; the bank before has both, and the quick
    // presets have a dash for neither.
    p.banks.push_back(bank("Scan me", {}, true, false));
    p.banks.push_back(bank("Shown", {std::nullopt}, false, true));
    p.control_channels = {851'012'500, 460'050'000};
    EXPECT_EQ(format_presets(p),
              "# Brindlewick's SDR preset banks\r\n"
              "bank\t-\t10\t-\tQuick presets\r\n"
              "slot\t-\t3\t100.7\tfm\twfm\tWXYZ\r\n"
              "bank\t-\t4\tcl\tPolice and fire\r\n"
              "slot\t-\t2\t460.125\tnone\tp25\tDispatch  north\r\n"
              "slot\t-\t4\t453\tpsuhf\tnfm\t Tac \r\n"
              "bank\t-\t0\tc\tScan me\r\n"
              "bank\t-\t1\tl\tShown\r\n"
              "cc\t-\t851.0125\r\n"
              "cc\t-\t460.05\r\n");
}

// The texts are compared, not the whole stores: the tab in the third name is lost in the first
// save, so the stores differ, while both texts already have the space.
TEST(PresetsFile, WhatTheProgramWritesReadsBackAndRewritesByteForByte) {
    Presets p = default_presets();
    p.banks[0].slots[9] = Preset{Band::AmBroadcast, "News", 760'000, Mode::Am};
    p.banks.push_back(bank("Air", {Preset{Band::Aviation, "Tower 118.3", 118'300'000, Mode::Am}, std::nullopt,
                                    Preset{std::nullopt, "Name\twith tab", 25'000'000, Mode::Usb}},
                           true, false));
    p.banks.push_back(bank("Empty", {}, false, true));
    p.control_channels = {851'012'500};
    const std::string text = format_presets(p);
    const Presets back = read(text);
    EXPECT_EQ(format_presets(back), text);
    EXPECT_EQ(back.banks.size(), 3u);
    EXPECT_EQ(back.banks[1].slots[2]->name, "Name with tab") << "the tab written as a space and read back as one";
    EXPECT_EQ(back.banks[2], bank("Empty", {}, false, true));
    EXPECT_EQ(back.control_channels, p.control_channels);
}

// Bank 1 keeps the name Quick presets and ten slots whatever its line says. Here twelve slots are
// cut to ten, and the presets from 11 and 12 move to slots 1 and 2 of a bank added after Police. A
// count below ten is raised instead, as the second text shows.
TEST(PresetsFile, BankOneIsBroughtBackToItsRules) {
    const Presets p = read(
        "bank\t-\t12\tc\tFavorites\r\n"
        "slot\t-\t3\t162.55\twx\tnfm\tWeather\r\n"
        "slot\t-\t11\t100.7\tfm\twfm\tEleven\r\n"
        "slot\t-\t12\t101.1\tfm\twfm\tTwelve\r\n"
        "bank\t-\t2\t-\tPolice\r\n");
    ASSERT_EQ(p.banks.size(), 3u);
    EXPECT_EQ(p.banks[0].name, "Quick presets");
    EXPECT_EQ(p.banks[0].slots.size(), 10u);
    EXPECT_TRUE(p.banks[0].checked) << "its flags stay as read";
    EXPECT_EQ(p.banks[0].slots[2]->name, "Weather");
    EXPECT_EQ(p.banks[1].name, "Police");
    EXPECT_EQ(p.banks[2].name, "My presets");
    ASSERT_EQ(p.banks[2].slots.size(), 2u);
    EXPECT_EQ(p.banks[2].slots[0]->name, "Eleven");
    EXPECT_EQ(p.banks[2].slots[1]->name, "Twelve");

    const Presets short_one = read("bank\t-\t3\t-\tQuick\r\n");
    EXPECT_EQ(short_one.banks, default_presets().banks);
}

TEST(PresetsFile, SlotLinesGrowTheBankOrTakeTheFirstEmptySlot) {
    // A number that doesn't fit the bank doesn't cost the preset. Slot 5 in a bank of 3 grows it
    // to 5; a second slot 2 in a bank of 4 goes to slot 1; a second slot 1 in a bank of 1 finds
    // nothing empty and is appended as slot 2.
    const Presets p = read(file(
        "bank\t-\t3\t-\tGrows\r\n"
        "slot\t-\t5\t460.1\tpsuhf\tnfm\tFive\r\n"
        "bank\t-\t4\t-\tRepeats\r\n"
        "slot\t-\t2\t460.2\tpsuhf\tnfm\tFirst\r\n"
        "slot\t-\t2\t460.3\tpsuhf\tnfm\tSecond\r\n"
        "bank\t-\t1\t-\tFull\r\n"
        "slot\t-\t1\t460.4\tpsuhf\tnfm\tOne\r\n"
        "slot\t-\t1\t460.5\tpsuhf\tnfm\tAppended\r\n"));
    ASSERT_EQ(p.banks.size(), 4u);
    EXPECT_EQ(p.banks[1].slots.size(), 5u);
    EXPECT_EQ(p.banks[1].slots[4]->name, "Five");
    EXPECT_EQ(p.banks[2].slots.size(), 4u);
    EXPECT_EQ(p.banks[2].slots[1]->name, "First");
    EXPECT_EQ(p.banks[2].slots[0]->name, "Second") << "a repeated number goes to the first empty slot";
    ASSERT_EQ(p.banks[3].slots.size(), 2u);
    EXPECT_EQ(p.banks[3].slots[1]->name, "Appended");
}

// Each line goes into a bank with one empty slot, so a rejected line shows as a slot still empty
// and a bank that didn't grow. A band that doesn't fit costs just the band, while a bad frequency,
// slot number or record type costs the line.
TEST(PresetsFile, FieldsAreReadOneByOne) {
    struct Case {
        const char* name;
        const char* line;
        std::optional<Preset> expected;  // slot 1 of bank 2
    };
    // In the case of the joined name, " A " and "B " are put together with a space for the tab,
    // and trimming the ends of the result leaves two spaces between A and B.
    const Case cases[] = {
        {"a band that doesn't hold the frequency is dropped", "slot\t-\t1\t162.55\tfm\tnfm\tWeather",
         Preset{std::nullopt, "Weather", 162'550'000, Mode::Nfm}},
        {"the band is not worked out again", "slot\t-\t1\t162.55\tnone\tnfm\tWeather",
         Preset{std::nullopt, "Weather", 162'550'000, Mode::Nfm}},
        {"a mode key is lower case", "slot\t-\t1\t100.7\tfm\tFM\tWXYZ", Preset{Band::FmBroadcast, "WXYZ", 100'700'000, Mode::Wfm}},
        {"a unit after the number", "slot\t-\t1\t146.52 MHz\tham2\tnfm\tCalling",
         Preset{Band::Ham2, "Calling", 146'520'000, Mode::Nfm}},
        {"above 1750 MHz", "slot\t-\t1\t2000\tnone\tnfm\tToo high", std::nullopt},
        {"the name's later fields joined", "slot\t-\t1\t100.7\tfm\twfm\t A \tB ", Preset{Band::FmBroadcast, "A  B", 100'700'000, Mode::Wfm}},
        {"slot number 0", "slot\t-\t0\t100.7\tfm\twfm\tZero", std::nullopt},
        {"slot number with a plus", "slot\t-\t +1 \t100.7\tfm\twfm\tPlus", Preset{Band::FmBroadcast, "Plus", 100'700'000, Mode::Wfm}},
        {"too few fields", "slot\t-\t1\t100.7\tfm\twfm", std::nullopt},
        {"second field not a dash", "slot\tx\t1\t100.7\tfm\twfm\tX", std::nullopt},
        {"record type in capitals", "Slot\t-\t1\t100.7\tfm\twfm\tX", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Presets p = read(file(std::string("bank\t-\t1\t-\tTest\r\n") + c.line + "\r\n"));
        ASSERT_EQ(p.banks.size(), 2u);
        EXPECT_EQ(p.banks[1].slots.size(), 1u);
        EXPECT_EQ(p.banks[1].slots[0], c.expected);
    }
}

TEST(PresetsFile, BankLinesFlagsAndControlChannels) {
    // An unreadable count gives a bank of no slots, and the flags may stand in either order. The
    // bank line without flags and name is skipped and doesn't close the bank before it, so the
    // slot line after it lands in "Second shown". Of the three cc lines, the second repeats the
    // first once its unit is ignored, and 2000 MHz is out of range.
    const Presets p = read(file(
        "cc\t-\t851.0125\r\n"
        "bank\t-\tmany\tlc\t Unreadable count \r\n"
        "bank\t-\t2\tl\tSecond shown\r\n"
        "cc\t-\t 851.0125 MHz\r\n"
        "cc\t-\t2000\r\n"
        "bank\t-\t1\r\n"
        "slot\t-\t1\t460.1\tpsuhf\tnfm\tAfter a short bank line\r\n"));
    ASSERT_EQ(p.banks.size(), 3u);
    EXPECT_EQ(p.banks[1], bank("Unreadable count", {}, true, true));
    EXPECT_FALSE(p.banks[2].shown) << "only the first shown bank stays shown";
    EXPECT_EQ(p.banks[2].slots.size(), 2u);
    EXPECT_EQ(p.banks[2].slots[0]->name, "After a short bank line") << "into the bank read last";
    EXPECT_EQ(p.control_channels, std::vector<std::uint32_t>{851'012'500});

    const Presets early = read("slot\t-\t1\t460.1\tpsuhf\tnfm\tBefore every bank\r\nbank\t-\t10\t-\tQ\r\n");
    EXPECT_EQ(early.banks, default_presets().banks) << "a slot line before any bank line is skipped";
}

TEST(PresetsFile, NoBankLineReadGivesTheDefaultBanksButKeepsControlChannels) {
    // The bank line lacks its name field, so it gives no bank. The text still counts as the
    // current format, which read() checks, and the cc line is kept.
    const Presets p = read("bank\t-\t10\t-\r\ncc\t-\t851.0125\r\n");
    EXPECT_EQ(p.banks, default_presets().banks);
    EXPECT_EQ(p.control_channels, std::vector<std::uint32_t>{851'012'500});
}

TEST(PresetsFile, OneInvalidByteCostsNothingElse) {
    // \xFF can't occur in UTF-8, and \xC3 needs a continuation byte but has a space after it. Each
    // becomes one U+FFFD and the space stays. Lines ending in a bare LF are read like those with
    // CR LF.
    const Presets p = read(file(
        "bank\t-\t2\t-\tBad \xFF byte\r\n"
        "slot\t-\t1\t460.1\tpsuhf\tnfm\tAlso \xC3 bad\n"
        "slot\t-\t2\t460.2\tpsuhf\tnfm\tGood\n"));
    ASSERT_EQ(p.banks.size(), 2u);
    EXPECT_EQ(p.banks[1].name, "Bad \uFFFD byte");
    EXPECT_EQ(p.banks[1].slots[0]->name, "Also \uFFFD bad");
    EXPECT_EQ(p.banks[1].slots[1]->name, "Good");
}

TEST(PresetsFile, AHugeSlotCountIsBoundedAndKeepsEveryPreset) {
    // The empty slots of all banks share one limit, which the sum in
    // EveryStoreSavesAndReadsBackEqual puts at 100'000. The quick presets use 10, so Huge gets
    // 99'990 empty slots and one for its preset, 99'991 in all, instead of the four billion its
    // line asks for. Presets don't count, so Third is kept although its bank shrinks from 5 slots
    // to 1.
    const Presets p = read(file(
        "bank\t-\t4000000000\t-\tHuge\r\n"
        "slot\t-\t4000000000\t460.1\tpsuhf\tnfm\tLast\r\n"
        "bank\t-\t5\t-\tAfter\r\n"
        "slot\t-\t3\t460.2\tpsuhf\tnfm\tThird\r\n"));
    ASSERT_EQ(p.banks.size(), 3u);
    // The quick presets' ten empty slots count too; the preset the huge bank holds is besides them.
    EXPECT_EQ(p.banks[1].slots.size(), most_empty_slots_read - 10 + 1);
    EXPECT_EQ(p.banks[1].slots[0]->name, "Last") << "kept, where a repeated number goes";
    ASSERT_EQ(p.banks[2].slots.size(), 1u) << "nothing is left for the next bank's empty slots";
    EXPECT_EQ(p.banks[2].slots[0]->name, "Third");
}

// Every store the program keeps saves and reads back equal, and what a file gives saves and
// reads back as it was read, through any number of restarts.
TEST(PresetsFile, EveryStoreSavesAndReadsBackEqual) {
    const auto with = [](std::vector<Bank> more, std::vector<std::uint32_t> cc = {}) {
        Presets p = default_presets();
        for (Bank& b : more) p.banks.push_back(std::move(b));
        p.control_channels = std::move(cc);
        return p;
    };
    const auto preset = [](std::string name, std::uint32_t hz = 460'125'000) {
        return Slot{Preset{std::nullopt, std::move(name), hz, Mode::Nfm}};
    };
    // Exactly as many empty slots as the reader makes, and presets among and after them.
    Presets at_the_bound = default_presets();
    {
        // Big has three presets, which leaves 99'987 empty slots; After adds 3 and the quick
        // presets 10, exactly 100'000. Presets at the front, in the middle and at the end would
        // show a reader that counts them as empty slots.
        Bank big = bank("Big", std::vector<Slot>(99'990));
        big.slots[0] = preset("First");
        big.slots[50'000] = preset("Middle");
        big.slots.back() = preset("Last");
        at_the_bound.banks.push_back(std::move(big));
        at_the_bound.banks.push_back(bank("After", {preset("One"), {}, {}, {}, preset("Five")}));
    }
    // 5 presets + 100'000 = 100'005 slots. If the limit changes, the test stops here instead of
    // running a case that has left the boundary.
    ASSERT_EQ(at_the_bound.preset_count() + most_empty_slots_read, 10 + 99'990 + 5);

    struct Case {
        const char* name;
        Presets kept;
        Presets read;  // what the next start reads
    };
    // A control character becomes a space and the ends are trimmed, so the ESC before [1m vanishes
    // while the DEL after Tac leaves a second space. A bank left without a name becomes "New
    // bank"; a preset may stay nameless. A leading # does no harm, since the line itself begins
    // with bank or slot.
    const Case cases[] = {
        {"the default store", default_presets(), default_presets()},
        {"ordinary banks, flags and control channels",
         with({bank("Air", {preset("Tower", 118'300'000), {}, preset("Ground", 121'900'000)}, true, true),
               bank("Empty", {{}}, false, false)},
              {851'012'500, 460'050'000}),
         with({bank("Air", {preset("Tower", 118'300'000), {}, preset("Ground", 121'900'000)}, true, true),
               bank("Empty", {{}}, false, false)},
              {851'012'500, 460'050'000})},
        {"names with tabs and line ends", with({bank("Police\tand\r\nfire", {preset("Dispatch\r\nnorth")})}),
         with({bank("Police and  fire", {preset("Dispatch  north")})})},
        {"control characters", with({bank("\x1B[1mFire\x07", {preset("\x01Tac\x7F 2\xC2\x85")})}),
         with({bank("[1mFire", {preset("Tac  2")})})},
        {"a bank name of control characters alone", with({bank("\x01\x02", {preset("x")})}),
         with({bank("New bank", {preset("x")})})},
        {"an empty bank name", with({bank("", {{}})}), with({bank("New bank", {{}})})},
        {"an empty preset name", with({bank("A", {preset(""), preset("\t\x01")})}),
         with({bank("A", {preset(""), preset("")})})},
        {"names beginning with a hash", with({bank("#1 repeaters", {preset("# 7")})}),
         with({bank("#1 repeaters", {preset("# 7")})})},
        {"a bank of no slots", with({bank("None", {})}), with({bank("None", {})})},
        {"bad UTF-8 in a name", with({bank("Caf\xE9", {preset("a\xFF")})}),
         with({bank("Caf\xEF\xBF\xBD", {preset("a\xEF\xBF\xBD")})})},
        {"as many empty slots as the reader makes", at_the_bound, at_the_bound},
    };
    for (const auto& c : cases) {
        Presets store = c.kept;
        // The first round may turn kept into read. The next two start from read and must give it
        // again, so one pass has to finish all the cleaning.
        for (int start = 1; start <= 3; ++start) {
            store = read(format_presets(store));
            EXPECT_TRUE(store == c.read) << c.name << ", start " << start;
        }
    }

    // Lines as hand editing leaves them: what loads saves and loads back the same.
    const char* const lines[] = {
        "bank\t-\t2\t-\t\x01\r\nslot\t-\t1\t146.52\tnone\tnfm\t\x02\r\n",
        "bank\t-\t2\t-\tA\tB\r\nslot\t-\t2\t146.52\tnone\tnfm\t a\rb \tc\r\n",
        "bank\t-\t3\tcl\t  Spaced  \r\nslot\t-\t9\t146.52\tham2m\tFM\tGrown\r\n",
        "bank\t-\t0\t-\t\r\n",
    };
    for (const char* line : lines) {
        const Presets first = read(file(line));
        const Presets again = read(format_presets(first));
        EXPECT_TRUE(again == first) << line;
        EXPECT_EQ(format_presets(again), format_presets(first)) << line;
        for (const Bank& b : first.banks) EXPECT_FALSE(clean_name(b.name).empty()) << line;
    }
}

TEST(PresetsFile, OldFormatIntoQuickPresetsAndMyPresets) {
    // Each old line holds name, MHz, band key, mode key and quick preset number. The last two have
    // no readable frequency, so seven lines give five presets. A leading plus is accepted: +4 is
    // quick preset 4.
    const std::string text =
        "WXYZ\t100.7\tfm\twfm\t3\r\n"
        "Second three\t101.1\t\t\t3\r\n"
        "Eleven\t102.5\tfm\twfm\t11\r\n"
        "Weather\t162.55\tpsvhf\tnfm\t+4\r\n"
        "Train\t160.5\tmarine\t\r\n"
        "Only a name\r\n"
        "Bad\tfrequency\r\n";
    const auto old = parse_old_presets(text);
    ASSERT_EQ(old.size(), 5u);
    EXPECT_EQ(old[0], (OldPreset{Band::FmBroadcast, "WXYZ", 100'700'000, Mode::Wfm, 3}));
    EXPECT_EQ(old[1].quick_preset, std::nullopt) << "3 was taken by an earlier line";
    EXPECT_EQ(old[2].quick_preset, std::nullopt) << "11 is no quick preset";
    EXPECT_EQ(old[3], (OldPreset{Band::PublicSafetyVhf, "Weather", 162'550'000, Mode::Nfm, 4}));
    EXPECT_EQ(old[4], (OldPreset{Band::Marine, "Train", 160'500'000, Mode::Wfm, std::nullopt}))
        << "a key of a band that holds it; a missing mode is wide FM";

    const LoadedPresets loaded = parse_presets(text);
    EXPECT_TRUE(loaded.old_format);
    const Presets& p = loaded.presets;
    ASSERT_EQ(p.banks.size(), 2u);
    EXPECT_EQ(p.banks[0].slots[2]->name, "WXYZ");
    EXPECT_EQ(p.banks[0].slots[3]->name, "Weather");
    EXPECT_EQ(p.banks[1].name, "My presets");
    ASSERT_EQ(p.banks[1].slots.size(), 3u);
    EXPECT_EQ(p.banks[1].slots[0]->name, "Second three");
    EXPECT_EQ(p.banks[1].slots[1]->name, "Eleven");
    EXPECT_EQ(p.banks[1].slots[0]->band, Band(Band::FmBroadcast)) << "the first band in table order without a key";
    EXPECT_EQ(p.banks[1].slots[2]->band, Band(Band::Marine)) << "the key's band, since it holds the frequency";

    // My presets is made on demand: both presets have a quick slot here, so no second bank
    // appears.
    const LoadedPresets only_quick = parse_presets("A\t100.7\tfm\twfm\t1\nB\t101.1\tfm\twfm\t2\n");
    EXPECT_EQ(only_quick.presets.banks.size(), 1u);
    const LoadedPresets empty = parse_presets("");
    EXPECT_TRUE(empty.old_format);
    EXPECT_EQ(empty.presets, default_presets());
}

// path is named but not created, so a test that writes nothing meets a missing file. Clearing in
// SetUp as well removes what an interrupted run left behind.
class PresetsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testkit::test_folder_path("presets");
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "presets.txt";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir, path;
};

TEST_F(PresetsFolder, MissingFileTakesOneTryAndNoWaiting) {
    testkit::ScopedFakeClock clock;
    // With auto advance a pause moves the fake time on instead of holding up the test, so the time
    // gone by tells how long the loader waited.
    clock->set_auto_advance(true);
    const SteadyTime start = clock->steady_now();
    const PresetsLoad load = load_presets_retrying(path, 5, 200ms);
    EXPECT_EQ(load.outcome, Outcome::Missing);
    EXPECT_EQ(load.presets, default_presets());
    EXPECT_EQ(clock->steady_now() - start, Duration::zero());
}

TEST_F(PresetsFolder, ALinkToItselfIsAnUnreadableFileAfterFiveTriesAndFourPauses) {
    // Opening a link to itself fails with an error other than not found, which gives an unreadable
    // file without touching permissions. Five tries have four gaps, 4 x 200 ms = 800 ms, so no
    // pause follows the last.
    fs::create_symlink("presets.txt", path);
    testkit::ScopedFakeClock clock;
    clock->set_auto_advance(true);
    const SteadyTime start = clock->steady_now();
    const PresetsLoad load = load_presets_retrying(path, 5, 200ms);
    EXPECT_EQ(load.outcome, Outcome::Unreadable) << "only the system's not found counts as missing";
    EXPECT_EQ(clock->steady_now() - start, Duration(800ms));
    EXPECT_EQ(fs::read_symlink(path), "presets.txt");
}

TEST_F(PresetsFolder, AFileThatBecomesReadableStopsTheRetries) {
    fs::create_symlink("presets.txt", path);
    // No auto advance here: the loader stays in its first pause until the test moves the clock,
    // and the file is swapped in that gap.
    testkit::ScopedFakeClock clock;
    PresetsLoad load{Outcome::Missing, {}};
    std::thread loader([&] { load = load_presets_retrying(path, 5, 200ms); });
    while (clock->waiting() == 0) std::this_thread::yield();  // the first try failed: it sleeps
    fs::remove(path);
    ASSERT_TRUE(write_file_whole(path, file("bank\t-\t1\t-\tPolice\r\n")));
    // One pause is enough for the second try. If that try failed too, the loader would sleep again
    // with nothing to move the clock, and join() would hang instead of the test failing.
    clock->advance(200ms);
    loader.join();
    EXPECT_EQ(load.outcome, Outcome::Read);
    ASSERT_EQ(load.presets.banks.size(), 2u);
    EXPECT_EQ(load.presets.banks[1].name, "Police");
}

TEST_F(PresetsFolder, LoadsBothFormats) {
    ASSERT_TRUE(write_file_whole(path, "WXYZ\t100.7\tfm\twfm\t1\r\n"));
    EXPECT_EQ(load_presets_retrying(path, 5, 200ms).outcome, Outcome::ReadOld);
    ASSERT_TRUE(write_presets(path, default_presets()));
    EXPECT_EQ(load_presets_retrying(path, 5, 200ms).outcome, Outcome::Read);
    EXPECT_EQ(*read_file_bytes(path), "# Brindlewick's SDR preset banks\r\nbank\t-\t10\t-\tQuick presets\r\n");
}

TEST_F(PresetsFolder, TheOldFileGoesToTheFirstFreeName) {
    // The plain name comes first and numbering starts at 2, so with both taken the next is 3. The
    // old file is moved even though it is empty.
    ASSERT_TRUE(write_file_whole(dir / "presets before banks.txt", "first"));
    ASSERT_TRUE(write_file_whole(dir / "presets before banks 2.txt", "second"));
    ASSERT_TRUE(write_file_whole(path, ""));
    const auto moved = move_old_presets_aside(path);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, dir / "presets before banks 3.txt");
    EXPECT_EQ(*read_file_bytes(*moved), "");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(*read_file_bytes(dir / "presets before banks.txt"), "first");
}

TEST_F(PresetsFolder, ANameWhoseDetailsCantBeHadIsTaken) {
    // The link exists, but asking for its target's details fails. Taking that failure for a free
    // name would let the rename replace the link.
    fs::create_symlink("presets before banks.txt", dir / "presets before banks.txt");
    ASSERT_TRUE(write_file_whole(path, "old"));
    const auto moved = move_old_presets_aside(path);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, dir / "presets before banks 2.txt");
    EXPECT_EQ(fs::read_symlink(dir / "presets before banks.txt"), "presets before banks.txt") << "the link stays";
    EXPECT_EQ(*read_file_bytes(*moved), "old");
}

TEST_F(PresetsFolder, ARenameThatFailsGivesTheError) {
    const auto moved = move_old_presets_aside(path);  // nothing to move
    EXPECT_FALSE(moved);
    EXPECT_FALSE(fs::exists(dir / "presets before banks.txt"));
}

}  // namespace
}  // namespace bw
