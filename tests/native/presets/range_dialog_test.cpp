/*
 * Checks the logic behind a dialog for adding and changing scan ranges, without opening a window.
 * Text fields are filled from a frequency or an existing range, then checked and turned back into
 * a ScanRange or into an error with a message and the field to focus. The remaining tests cover
 * the closing sentences and which list row is selected after a refill.
 */
#include "src/presets/range_dialog.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

// The text is hertz divided by 1,000 without trailing zeros, so 6,250 gives 6.25 and 200,000 gives
// 200 with no decimal point.
TEST(RangeDialog, StepInKilohertz) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {12'500, "12.5"}, {5'000, "5"}, {200, "0.2"}, {200'000, "200"}, {6'250, "6.25"}, {10, "0.01"}, {1'001, "1.001"},
    };
    for (const auto& [hz, text] : cases) EXPECT_EQ(step_khz_text(hz), text) << hz;
}

TEST(RangeDialog, StartingContents) {
    // A new range starts at the given frequency with the name and end left blank, and the step
    // depends on the mode: 12.5 kHz for narrow FM, 0.2 kHz for CW.
    EXPECT_EQ(add_range_fields(146'520'000, Mode::Nfm), (RangeFields{"", "146.520", "", "12.5", Mode::Nfm}));
    EXPECT_EQ(add_range_fields(7'040'000, Mode::Cw).step, "0.2");
    const std::pair<Mode, const char*> steps[] = {
        {Mode::Am, "5"}, {Mode::Wfm, "200"}, {Mode::P25, "12.5"}, {Mode::Usb, "1"}, {Mode::Lsb, "1"}};
    for (const auto& [mode, text] : steps) EXPECT_EQ(add_range_fields(100'000'000, mode).step, text);

    const ScanRange range = ScanRange::create("GMRS", 462'550'000, 462'725'000, 12'500, Mode::Nfm);
    EXPECT_EQ(change_range_fields(range), (RangeFields{"GMRS", "462.550", "462.725", "12.5", Mode::Nfm}));
}

TEST(RangeDialog, ChecksInOrderWithTheFieldToFocus) {
    const RangeFields good{"  2 meter  ", "146.400", "146.580", "20", Mode::Nfm};
    struct Case {
        RangeFields fields;
        const char* message;
        RangeField field;
    };
    // Each case copies the valid fields and spoils only what it needs, so the expected error can
    // come from nothing else.
    const auto with = [&](auto change) {
        RangeFields f = good;
        change(f);
        return f;
    };
    // The case with both a blank name and a start of 2000 fixes the order: the name is reported
    // first. 2000 MHz is above the 1750 MHz limit and 0.005 kHz is 5 Hz, under the 10 Hz minimum.
    // 100 to 1700 MHz in 10 Hz steps would be 160 million steps, and there the focus goes to the
    // step field.
    const Case cases[] = {
        {with([](RangeFields& f) { f.name = "   "; }), "Type a name for the range.", RangeField::Name},
        {with([](RangeFields& f) { f.name = "\t\x01\r\n"; }), "Type a name for the range.", RangeField::Name},
        {with([](RangeFields& f) {
             f.name = "";
             f.start = "2000";
         }),
         "Type a name for the range.", RangeField::Name},
        {with([](RangeFields& f) { f.start = "2000"; }), "Type the start in megahertz, like 28.000.",
         RangeField::Start},
        {with([](RangeFields& f) { f.end = "abc"; }), "Type the end in megahertz, like 28.070.", RangeField::End},
        {with([](RangeFields& f) { f.step = "0.005"; }), "Type the step in kilohertz, like 0.2 for 200 Hz, or 12.5.",
         RangeField::Step},
        {with([](RangeFields& f) { f.end = "146.000"; }), "The end has to be above the start.", RangeField::End},
        {with([](RangeFields& f) {
             f.start = "100";
             f.end = "1700";
             f.step = "0.01";
         }),
         "That's more than 50000 steps. Make the step bigger or the range smaller.", RangeField::Step},
    };
    for (const Case& c : cases) {
        const auto checked = check_range_fields(c.fields);
        ASSERT_FALSE(checked) << c.message;
        EXPECT_EQ(checked.error().message, c.message);
        EXPECT_EQ(checked.error().field, c.field) << c.message;
    }

    const auto made = check_range_fields(good);
    ASSERT_TRUE(made);
    // The blanks around the typed name are gone, and megahertz and kilohertz have become hertz:
    // 146.400 is 146,400,000 and 20 is 20,000.
    EXPECT_EQ(*made, ScanRange::create("2 meter", 146'400'000, 146'580'000, 20'000, Mode::Nfm));
}

TEST(RangeDialog, ClosingSentences) {
    // The sentence depends on the width: 180 kHz can be heard at once, while the 19 MHz of the air
    // band cannot.
    const ScanRange narrow = ScanRange::create("2 meter simplex", 146'400'000, 146'580'000, 20'000, Mode::Nfm);
    const ScanRange wide = ScanRange::create("Air band", 118'000'000, 137'000'000, 25'000, Mode::Am);
    EXPECT_EQ(range_saved_text(false, narrow), "Added 2 meter simplex. Find signals looks at all of it at once.");
    EXPECT_EQ(range_saved_text(true, wide),
              "Changed Air band. It's wider than the radio hears at once, so it's scanned step by step.");
    EXPECT_EQ(delete_range_question("Air band"), "Delete Air band?");
    EXPECT_EQ(range_deleted_text("Air band"), "Deleted Air band");
}

// An empty list selects nothing, whatever row was selected before, and no earlier row means the
// first. A row past the end becomes the last one: row 5 of 5 turns into index 4.
TEST(RangeDialog, RowToSelectAfterARefill) {
    EXPECT_EQ(range_row_to_select(0, 3), std::nullopt);
    EXPECT_EQ(range_row_to_select(5, std::nullopt), 0u);
    EXPECT_EQ(range_row_to_select(5, 2), 2u);
    EXPECT_EQ(range_row_to_select(5, 5), 4u);
}

}  // namespace
}  // namespace bw
