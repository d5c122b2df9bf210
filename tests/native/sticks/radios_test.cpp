/*
 * Checks the choice logic and wording behind a list of radio roles: which entry of radios.txt each
 * role reads and writes, how a choice steps from stick to stick, how it reads in words and what a
 * rename does. A choice is an optional string that holds nothing, a stick key, or "only " followed
 * by a key. The roles come from radio_roles, fed with the real band table, and tests pick them by
 * name or by fixed row, so a changed row order breaks more than the order test. Tables of cases
 * run in loops, with SCOPED_TRACE naming the case that failed.
 */
#include "src/sticks/radios.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/presets/bands.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using Choice = std::optional<std::string>;

const std::string key_a = "Realtek|Alpha|00000001";
const std::string key_b = "Realtek|Beta|00000002";
// In none of the stick lists below, so it plays the stick that was chosen once and is now
// unplugged.
const std::string key_gone = "Nooelec|NESDR SMArt|00000009";

// Stick A carries a name of the user's, stick B its own.
const std::vector<Stick> two_sticks = {
    Stick{key_a, "Den radio", "Realtek Alpha", 0},
    Stick{key_b, "Realtek Beta", "Realtek Beta", 1},
};

// Keeps the order of band_table(), because the order test expects a role's band number to be its
// position in that table.
std::vector<RoleBand> the_band_table() {
    std::vector<RoleBand> bands;
    for (const BandInfo& b : band_table()) bands.push_back(RoleBand{b.name, b.key});
    return bands;
}

// The result points into the caller's vector, which must outlive it and must not be empty. An
// unknown name marks the test as failed and returns the first role, so the caller still has
// something valid to work with.
const RadioRole& role_named(const std::vector<RadioRole>& roles, std::string_view name) {
    for (const RadioRole& r : roles)
        if (r.name == name) return r;
    ADD_FAILURE() << "no role " << name;
    return roles.front();
}

// The list is one main radio, 9 jobs, 18 bands and one P25 line: 1 + 9 + 18 + 1 = 29 rows. The
// names are checked first, then the kind and payload of each block.
TEST(RadioRoles, TheTwentyNineLinesInTheWindowsOrder) {
    const auto roles = radio_roles(the_band_table());
    const std::vector<std::string> names = {
        "Main radio",
        "Planes overhead",
        "ACARS messages",
        "APRS",
        "Weather balloons",
        "FT8",
        "WSPR",
        "Wireless sensors",
        "Space station pictures",
        "Weather watch",
        "FM broadcast",
        "AM broadcast",
        "Shortwave",
        "Aviation",
        "Weather radio",
        "Train",
        "Marine",
        "Ham 10 meters",
        "Ham 6 meters",
        "Ham 2 meters",
        "Ham 1.25 meters",
        "Ham 70 centimeters",
        "FRS",
        "GMRS",
        "MURS",
        "CB",
        "Public safety VHF",
        "Public safety UHF",
        "Public safety 700 and 800, P25",
    };
    // An assertion that ends the test, since the loops and fixed rows below would index past the
    // end of a shorter list.
    ASSERT_EQ(roles.size(), names.size());
    for (std::size_t i = 0; i < roles.size(); ++i) EXPECT_EQ(roles[i].name, names[i]) << "row " << i + 1;

    EXPECT_EQ(roles[0].kind, RadioRole::Kind::MainRadio);
    const Job jobs[] = {Job::Planes, Job::Acars,   Job::Aprs,          Job::Balloons,     Job::Ft8,
                        Job::Wspr,   Job::Sensors, Job::SpacePictures, Job::WeatherWatch};
    // Jobs fill rows 1 to 9, right after the main radio.
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(roles[1 + i].kind, RadioRole::Kind::Job);
        EXPECT_EQ(roles[1 + i].job, jobs[i]);
    }
    // Bands fill rows 10 to 27, and r.band is the index into band_table(), not the row. Weather
    // radio, for example, is row 14 and band 4.
    for (std::size_t i = 0; i < 18; ++i) {
        const RadioRole& r = roles[10 + i];
        EXPECT_EQ(r.kind, RadioRole::Kind::Band);
        EXPECT_EQ(r.band, i);
        EXPECT_EQ(r.band_key, band_table()[i].key);
    }
    // P25 is a kind of its own with no band number checked, yet it has a band key, which is why
    // its choice is stored as "band p25" like that of a band.
    EXPECT_EQ(roles[28].kind, RadioRole::Kind::P25);
    EXPECT_EQ(roles[28].band_key, "p25");
}

// Each case starts from empty choices, so the formatted file must be exactly the one line that
// belongs to the role. The key in the file can't be derived from the name on screen: Space station
// pictures is stored as sstv.
TEST(RadioRoles, EachLineReadsAndWritesItsOwnEntryOfRadiosTxt) {
    const auto roles = radio_roles(the_band_table());
    struct Case {
        const char* role;
        const char* line;  // what radios.txt holds after "A" is set on that line alone
    };
    const Case cases[] = {
        {"Main radio", "radio=A\r\n"},
        {"Planes overhead", "planes=A\r\n"},
        {"FT8", "ft8=A\r\n"},
        {"WSPR", "wspr=A\r\n"},
        {"Wireless sensors", "sensors=A\r\n"},
        {"Space station pictures", "sstv=A\r\n"},
        {"Weather watch", "wxwatch=A\r\n"},
        {"Weather radio", "band wx=A\r\n"},
        {"Public safety UHF", "band psuhf=A\r\n"},
        {"Public safety 700 and 800, P25", "band p25=A\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const RadioRole& role = role_named(roles, c.role);
        RadioChoices choices;
        set_role_choice(choices, role, "A");
        EXPECT_EQ(format_radios_file(choices), c.line);
        EXPECT_EQ(role_choice(choices, role), "A");
        // Catches two roles sharing one entry: after the write, every role that doesn't compare
        // equal to this one must still have no choice.
        for (const RadioRole& other : roles) {
            if (!(other == role)) {
                EXPECT_EQ(role_choice(choices, other), std::nullopt) << other.name;
            }
        }
    }
}

// Jobs and bands are stored differently, but setting either to nothing must make its line vanish
// rather than leave an empty value. An "only" choice is one value, so "ft8=only B" goes as a
// whole, while the name and seen lines are untouched.
TEST(RadioRoles, NoChoiceClearsAJobLineAndRemovesABandEntry) {
    const auto roles = radio_roles(the_band_table());
    RadioChoices choices = parse_radios_file(
        "radio=A\r\nft8=only B\r\nband fm=A\r\nband wx=B\r\nband p25=only A\r\nname A=Den radio\r\nseen=A\r\n");
    set_role_choice(choices, role_named(roles, "FT8"), std::nullopt);
    set_role_choice(choices, role_named(roles, "Weather radio"), std::nullopt);
    set_role_choice(choices, role_named(roles, "Public safety 700 and 800, P25"), std::nullopt);
    EXPECT_EQ(format_radios_file(choices), "radio=A\r\nband fm=A\r\nname A=Den radio\r\nseen=A\r\n");
    set_role_choice(choices, role_named(roles, "Main radio"), std::nullopt);
    set_role_choice(choices, role_named(roles, "FM broadcast"), std::nullopt);
    EXPECT_EQ(format_radios_file(choices), "name A=Den radio\r\nseen=A\r\n");
}

// With sticks A and B the cycle has five stops: no choice, A, B, only A, only B, then no choice
// again. Every plain key comes before the first "only".
TEST(NextStickChoice, SpaceStepsThroughThePluggedSticks) {
    const std::vector<Stick> only_b = {two_sticks[1]};
    struct Case {
        const char* name;
        Choice current;
        std::vector<Stick> sticks;
        Choice next;
    };
    // A current choice that equals none of the stops goes to no choice instead of to a neighbour.
    // The comparison is exact, so a difference in case or a second space after "only" is enough to
    // fall outside the cycle.
    const Case cases[] = {
        {"no choice to A", std::nullopt, two_sticks, key_a},
        {"A to B", key_a, two_sticks, key_b},
        {"B to only A", key_b, two_sticks, "only " + key_a},
        {"only A to only B", "only " + key_a, two_sticks, "only " + key_b},
        {"only B back to no choice", "only " + key_b, two_sticks, std::nullopt},
        {"a stick not plugged in goes to no choice", key_gone, two_sticks, std::nullopt},
        {"and so does only a stick not plugged in", "only " + key_gone, two_sticks, std::nullopt},
        {"the key of a stick no longer first", key_a, only_b, std::nullopt},
        {"one stick: no choice to it", std::nullopt, only_b, key_b},
        {"one stick: it to only it", key_b, only_b, "only " + key_b},
        {"byte for byte: a key in other case is not plugged in", "realtek|alpha|00000001", two_sticks, std::nullopt},
        {"byte for byte: only with two spaces is outside the cycle", "only  " + key_a, two_sticks, std::nullopt},
        {"byte for byte: ONLY is outside the cycle", "ONLY " + key_a, two_sticks, std::nullopt},
        {"no sticks: no choice stays", std::nullopt, {}, std::nullopt},
        {"no sticks: any key goes", key_a, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(next_stick_choice(c.current, c.sticks), c.next);
    }
}

TEST(NextStickChoice, AStickNotPluggedInIsOutOfTheCycleOnceLeft) {
    std::vector<Choice> seen;
    Choice choice = key_gone;
    // Ten presses are two full rounds of five. The unplugged key is the starting point and must
    // not come back in either round.
    for (int press = 0; press < 10; ++press) {
        choice = next_stick_choice(choice, two_sticks);
        seen.push_back(choice);
    }
    const std::vector<Choice> expected = {std::nullopt, key_a, key_b, "only " + key_a, "only " + key_b,
                                          std::nullopt, key_a, key_b, "only " + key_a, "only " + key_b};
    EXPECT_EQ(seen, expected);
}

// The references point into roles, and members are initialised in the order they are declared, so
// roles has to stay first. The row numbers rely on the order checked in
// TheTwentyNineLinesInTheWindowsOrder.
class RadioWords : public StickTest {
protected:
    const std::vector<RadioRole> roles = radio_roles(the_band_table());
    const RadioRole& main_radio = roles[0];
    const RadioRole& ft8 = roles[5];
    const RadioRole& weather_radio = roles[14];
    const RadioRole& p25 = roles[28];
};

TEST_F(RadioWords, EachKindOfChoiceInWords) {
    // A name the user gave a stick that is not plugged in.
    RadioChoices choices;
    // Only key_gone gets a saved name. key_unnamed has none, so its words are made from the key
    // itself: the first two fields with a space between them, and the serial left out.
    set_stick_name(choices, key_gone, "Attic radio");
    // choice_row_text is given no RadioChoices, so the name must be saved through sticks before
    // the table runs.
    sticks->save_radios(choices);
    const std::string key_unnamed = "Realtek|RTL2838UHIDIR|00000005";

    struct Case {
        const char* name;
        const RadioRole* role;
        Choice choice;
        std::vector<Stick> sticks;
        const char* words;
    };
    // With no choice the words depend on the kind of role: the main radio names the first plugged
    // stick, a job takes whichever is free, and bands and P25 follow the main radio. With a choice
    // the kind no longer matters, and "only" and "not plugged in" are added around the stick's
    // name.
    const Case cases[] = {
        {"the main radio with no choice", &main_radio, std::nullopt, two_sticks, "radio 1, Den radio"},
        {"the main radio with no sticks", &main_radio, std::nullopt, {}, "radio 1"},
        {"a job with no choice", &ft8, std::nullopt, two_sticks, "whichever stick is free"},
        {"a band with no choice", &weather_radio, std::nullopt, two_sticks, "same as the main radio"},
        {"P25 with no choice", &p25, std::nullopt, two_sticks, "same as the main radio"},
        {"a stick by its user's name", &ft8, key_a, two_sticks, "Den radio"},
        {"a stick by its own name", &weather_radio, key_b, two_sticks, "Realtek Beta"},
        {"the main radio on a stick", &main_radio, key_b, two_sticks, "Realtek Beta"},
        {"only a stick", &p25, "only " + key_a, two_sticks, "only Den radio"},
        {"a named stick not plugged in", &ft8, key_gone, two_sticks, "Attic radio, not plugged in"},
        {"an unnamed stick not plugged in", &main_radio, key_unnamed, two_sticks,
         "Realtek RTL2838UHIDIR, not plugged in"},
        {"only a stick not plugged in", &ft8, "only " + key_gone, two_sticks, "only Attic radio, not plugged in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choice_row_text(*sticks, *c.role, c.choice, c.sticks), c.words);
    }
    // A whole row is the role's name, a colon and the same words as above.
    EXPECT_EQ(radio_role_rows(*sticks, main_radio, std::nullopt, two_sticks), "Main radio: radio 1, Den radio");
    EXPECT_EQ(radio_role_rows(*sticks, p25, "only " + key_b, two_sticks),
              "Public safety 700 and 800, P25: only Realtek Beta");
    // A stick that is plugged in gets its bare name, without the "not plugged in" ending.
    EXPECT_EQ(not_plugged_text(*sticks, two_sticks, key_b), "Realtek Beta");
}

TEST_F(RadioWords, TheStickF2Renames) {
    struct Case {
        const char* name;
        const RadioRole* role;
        Choice choice;
        std::vector<Stick> sticks;
        // Either the key of the stick to rename or the sentence that says why there is none.
        Result<std::string> target;
    };
    // Only the main radio falls back to the first plugged stick when nothing is chosen; bands,
    // jobs and P25 need a choice of their own. "only " is stripped to leave the bare key, and an
    // unplugged stick can still be renamed, since its key is returned without a look at the list.
    const Case cases[] = {
        {"the main radio with no choice: the first stick", &main_radio, std::nullopt, two_sticks, key_a},
        {"the main radio with no sticks", &main_radio, std::nullopt, {}, failure(no_stick_on_line_text)},
        {"a band with no choice", &weather_radio, std::nullopt, two_sticks, failure(no_stick_on_line_text)},
        {"a job with no choice", &ft8, std::nullopt, two_sticks, failure(no_stick_on_line_text)},
        {"a chosen stick", &weather_radio, key_b, two_sticks, key_b},
        {"only a stick", &p25, "only " + key_b, two_sticks, key_b},
        {"a stick not plugged in", &ft8, key_gone, two_sticks, key_gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stick_to_rename(*c.role, c.choice, c.sticks), c.target);
    }
}

TEST(RenameResult, WhatATypedNameDoes) {
    struct Case {
        const char* name;
        const char* typed;
        // Nothing here means that no name is stored and the stick goes by its own name.
        Choice new_name;
        const char* sentence;
    };
    // Typed text is cleaned before it is compared with the stick's own name, and the no-break
    // space counts as white space. Blank input and the own name both store nothing, but their
    // sentences differ. The comparison minds case, so "realtek alpha" is stored as a new name.
    const Case cases[] = {
        {"a new name", "Kitchen radio", "Kitchen radio", "Renamed to Kitchen radio."},
        {"blank", "", std::nullopt, "Back to its own name, Realtek Alpha."},
        {"white space only", " \t\u00A0 ", std::nullopt, "Back to its own name, Realtek Alpha."},
        {"the stick's own name", "Realtek Alpha", std::nullopt, "Renamed to Realtek Alpha."},
        {"its own name with spaces around", "  Realtek Alpha \t", std::nullopt, "Renamed to Realtek Alpha."},
        {"its own name in other case is a name", "realtek alpha", "realtek alpha", "Renamed to realtek alpha."},
        {"a tab inside becomes a space", "Loft\tradio", "Loft radio", "Renamed to Loft radio."},
        {"spaces around are trimmed", "   Loft radio  ", "Loft radio", "Renamed to Loft radio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenameOutcome r = rename_result_text(c.typed, "Realtek Alpha");
        EXPECT_EQ(r.new_name, c.new_name);
        EXPECT_EQ(r.sentence, c.sentence);
    }
}

TEST(RadiosSentences, FailedSavesAndTooFewSticks) {
    // A choice's words have no full stop, so one is added before the second sentence. The rename
    // sentence already ends in one and must not get two.
    EXPECT_EQ(choice_not_saved_text("only Den radio"), "only Den radio. The choice couldn't be saved.");
    EXPECT_EQ(rename_not_saved_text("Renamed to Den radio."), "Renamed to Den radio. The choice couldn't be saved.");
    EXPECT_EQ(too_few_sticks_text(1),
              "Only one radio is plugged in. The Radios window is for choosing between two or more.");
    EXPECT_EQ(too_few_sticks_text(0),
              "No radio stick is plugged in. The Radios window is for choosing between two or more.");
}

// previous is an optional list of key and name pairs, and announced holds keys alone, so a rename
// may touch only the name in the matching pair.
TEST(RenameInPlugState, TheRecordOfPluggedSticksTakesTheNewName) {
    StickPlugState state;
    rename_in_plug_state(state, key_a, "Den radio");
    // Creating a list here would turn "nothing recorded yet" into a record of plugged sticks.
    EXPECT_FALSE(state.previous) << "nothing recorded yet stays so";
    state.previous = {{key_a, "Realtek Alpha"}, {key_b, "Realtek Beta"}};
    state.announced = {key_a};
    // Now that A is recorded, its name changes in place: the order, stick B and the announced keys
    // stay as they were.
    rename_in_plug_state(state, key_a, "Den radio");
    const std::vector<std::pair<std::string, std::string>> expected = {{key_a, "Den radio"}, {key_b, "Realtek Beta"}};
    EXPECT_EQ(state.previous, expected);
    EXPECT_EQ(state.announced, std::vector<std::string>{key_a});
}

}  // namespace
}  // namespace bw
