/*
 * Tests the choices for the weather watch as plain data, without a window. For the channel, a row
 * number and the present settings give what to save, send and say. For the counties,
 * fill_county_rows builds the rows for one state and stores them in CountyChoices, and
 * toggle_county takes an index into those stored rows. Filling must therefore come before
 * toggling, and must be done again after the state or the checked list is changed from outside.
 */
#include "src/weather/wxwatch_choices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bw {
namespace {

using namespace wxwatch_command;

TEST(WxWatchChannelChoice, RowsAndTheOpeningRow) {
    EXPECT_EQ(wxwatch_channel_rows(),
              (std::vector<std::string>{"Find the strongest weather channel", "162.400", "162.425", "162.450",
                                        "162.475", "162.500", "162.525", "162.550"}));
    // Row 0 is the search and the channels follow in steps of 25 kHz: 162.550 lies six steps above
    // 162.400, so it is row 7.
    EXPECT_EQ(wxwatch_channel_row(162'550'000), 7);
    EXPECT_EQ(wxwatch_channel_row(162'400'000), 1);
    // A frequency outside the list opens on row 0, just as no fixed channel does.
    EXPECT_EQ(wxwatch_channel_row(162'560'000), 0) << "not one of the seven";
    EXPECT_EQ(wxwatch_channel_row(std::nullopt), 0);
}

TEST(WxWatchChannelChoice, WhatClosingSavesSendsAndSays) {
    const std::optional<std::uint32_t> none;
    // Three steps above 162.400, which makes it row 4 in the cases below.
    const std::optional<std::uint32_t> at_475 = 162'475'000u;
    struct Case {
        const char* name;
        bool accepted;
        // -1 means that no row is selected.
        int row;
        std::optional<std::uint32_t> fixed;
        bool running;
        bool save;
        // The setting after closing. Where nothing is saved it equals the one before.
        std::optional<std::uint32_t> new_fixed;
        bool forget_found;
        std::optional<WxWatchCommand> command;
        std::optional<std::string> spoken;
    };
    // Cancelling, having no row, or picking the channel already fixed changes nothing. Another
    // fixed channel is saved and spoken, and a command is sent only if the watch is running. Row 0
    // saves and forgets the found channel even when the search was already chosen, so it starts a
    // new search. While running it sends the command and says nothing; otherwise it speaks the
    // choice.
    const Case cases[] = {
        {"cancel", false, 4, none, true, false, none, false, std::nullopt, std::nullopt},
        {"no row", true, -1, at_475, true, false, at_475, false, std::nullopt, std::nullopt},
        {"the fixed channel again", true, 4, at_475, true, false, at_475, false, std::nullopt, std::nullopt},
        {"the fixed channel again, not running", true, 4, at_475, false, false, at_475, false, std::nullopt,
         std::nullopt},
        {"fixing while strongest, running", true, 4, none, true, true, at_475, false, FixedChannel{162'475'000},
         "Weather watch channel: 162.475."},
        {"fixing while strongest, not running", true, 4, none, false, true, at_475, false, std::nullopt,
         "Weather watch channel: 162.475."},
        {"another fixed channel, running", true, 7, at_475, true, true, 162'550'000u, false, FixedChannel{162'550'000},
         "Weather watch channel: 162.550."},
        {"strongest while fixed, running", true, 0, at_475, true, true, none, true, FindStrongest{}, std::nullopt},
        {"strongest while fixed, not running", true, 0, at_475, false, true, none, true, std::nullopt,
         "Weather watch channel: find the strongest."},
        {"strongest while strongest, running", true, 0, none, true, true, none, true, FindStrongest{}, std::nullopt},
        {"strongest while strongest, not running", true, 0, none, false, true, none, true, std::nullopt,
         "Weather watch channel: find the strongest."},
    };
    for (const auto& c : cases) {
        const ChannelChoice choice = wxwatch_channel_choice(c.accepted, c.row, c.fixed, c.running);
        EXPECT_EQ(choice.save, c.save) << c.name;
        EXPECT_EQ(choice.fixed, c.new_fixed) << c.name;
        EXPECT_EQ(choice.forget_found, c.forget_found) << c.name;
        EXPECT_EQ(choice.command, c.command) << c.name;
        EXPECT_EQ(choice.spoken, c.spoken) << c.name;
    }
}

TEST(WxWatchCounties, TheStateBoxIsSortedByName) {
    const auto items = state_box_items();
    // The entry for all states and 52 more.
    ASSERT_EQ(items.size(), 53u);
    EXPECT_FALSE(items[0].code);
    EXPECT_EQ(items[0].name, "All states");
    // Starts at the second entry, because "All states" stays on top whatever its place in the
    // alphabet.
    EXPECT_TRUE(std::is_sorted(items.begin() + 1, items.end(),
                               [](const StateItem& a, const StateItem& b) { return a.name < b.name; }));
    // Gives the position of a name, or the size of the list if it is missing.
    const auto at = [&](const char* name) {
        return std::find_if(items.begin(), items.end(), [&](const StateItem& s) { return s.name == name; }) -
               items.begin();
    };
    // By code Puerto Rico, 72, would come after the states; by name it stands between these two.
    EXPECT_EQ(at("Puerto Rico"), at("Pennsylvania") + 1);
    EXPECT_EQ(at("Rhode Island"), at("Puerto Rico") + 1);
    EXPECT_EQ(items[static_cast<std::size_t>(at("Texas"))].code, "48");
}

TEST(WxWatchCounties, RowTexts) {
    const County travis{"48453", "Travis County", 30.3338, -97.7829};
    // No state has the code 03, so the lookup of the state's name finds nothing.
    const County unknown_state{"03001", "Nowhere County", 0, 0};
    // The first two digits of a county code are its state. The state's name is left out when that
    // state is the one shown: 48453 belongs to 48, so Texas isn't repeated.
    EXPECT_EQ(checklist_row_text(travis, true, std::string("48")), "Travis County, checked");
    EXPECT_EQ(checklist_row_text(travis, false, std::string("40")), "Travis County, Texas, not checked");
    EXPECT_EQ(checklist_row_text(travis, false, std::nullopt), "Travis County, Texas, not checked");
    // An unknown state leaves its place empty and the row is still made.
    EXPECT_EQ(checklist_row_text(unknown_state, true, std::nullopt), "Nowhere County, , checked");
}

TEST(WxWatchCounties, TexasWithACheckedCountyOfOklahomaAfterIt) {
    CountyChoices choices;
    // One county of another state, one of the state shown and one code that no county has.
    choices.checked = {"40109", "48453", "99999"};
    const CountyRows shown = fill_county_rows(choices, std::string("48"));
    ASSERT_EQ(shown.texts.size(), 255u) << "254 Texas counties, then Oklahoma County; 99999 is not in the table";
    EXPECT_EQ(shown.texts.front(), "Anderson County, not checked");
    EXPECT_EQ(shown.texts.back(), "Oklahoma County, Oklahoma, checked");
    ASSERT_GE(shown.selected, 0);
    EXPECT_EQ(shown.texts[static_cast<std::size_t>(shown.selected)], "Travis County, checked")
        << "the first checked row of the state, not the other state's";
    // Filling also writes to the choices: the state shown, and the rows that a later toggle refers
    // to.
    EXPECT_EQ(choices.chosen_state, "48");
    EXPECT_EQ(choices.rows.size(), 255u);

    CountyChoices oklahoma_only;
    oklahoma_only.checked = {"40109"};
    const CountyRows texas = fill_county_rows(oklahoma_only, std::string("48"));
    // Oklahoma County is checked and is in the list after the Texas rows, yet the selection stays
    // on the first row.
    EXPECT_EQ(texas.selected, 0) << "a checked county of another state is not selected";
}

TEST(WxWatchCounties, OpeningStateAndSelectionWithAndWithoutAPlace) {
    const auto items = state_box_items();
    const County travis = *county_by_code("48453");

    CountyChoices placed;
    placed.home = travis;
    placed.checked = {"48453"};
    // The state comes from the home county, whose code begins with 48.
    const std::size_t item = opening_state_item(items, placed.home);
    EXPECT_EQ(items[item].name, "Texas");
    const CountyRows shown = fill_county_rows(placed, items[item].code);
    EXPECT_EQ(shown.texts[static_cast<std::size_t>(shown.selected)], "Travis County, checked");

    // The user's own list holds nothing: the home county's row is still where the list opens.
    placed.checked.clear();
    // Filled again because the row texts are made at that moment and don't follow later changes to
    // the checked list.
    const CountyRows unticked = fill_county_rows(placed, items[item].code);
    EXPECT_EQ(unticked.texts[static_cast<std::size_t>(unticked.selected)], "Travis County, not checked");

    CountyChoices nowhere;
    // Without a home county the box opens on its first entry, "All states", and the list then
    // holds every county of the table.
    EXPECT_EQ(opening_state_item(items, std::nullopt), 0u);
    const CountyRows all = fill_county_rows(nowhere, std::nullopt);
    EXPECT_EQ(all.texts.size(), 3222u);
    EXPECT_EQ(all.selected, 0);
    // The rows run by state from Alabama to Wyoming, and each names its state because none is
    // singled out.
    EXPECT_EQ(all.texts.front(), "Autauga County, Alabama, not checked");
    // Cuts off the county's name at the first comma, so only the state and the mark are compared.
    EXPECT_EQ(all.texts.back().substr(all.texts.back().find(", ") + 2), "Wyoming, not checked");
}

TEST(WxWatchCounties, TogglingAndTheClosingCount) {
    CountyChoices choices;
    choices.checked = {"48453"};
    // Called for the rows it stores in the choices; the returned texts aren't needed here.
    fill_county_rows(choices, std::string("48"));
    const auto travis_row = static_cast<int>(
        std::find_if(choices.rows.begin(), choices.rows.end(), [](const County& c) { return c.code == "48453"; }) -
        choices.rows.begin());
    // An index before the first row or just past the last gives no result and leaves the choices
    // unmarked as changed.
    EXPECT_FALSE(toggle_county(choices, -1));
    EXPECT_FALSE(toggle_county(choices, static_cast<int>(choices.rows.size())));
    EXPECT_FALSE(choices.changed);

    const auto off = toggle_county(choices, travis_row);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->row_text, "Travis County, not checked");
    EXPECT_EQ(off->spoken, "not checked");
    EXPECT_TRUE(choices.checked.empty()) << "the only county unticked";
    EXPECT_TRUE(choices.changed);
    EXPECT_EQ(counties_checked_text(choices.checked.size()), "0 counties checked.");

    // Row 0 of Texas is Anderson County, 48001. Travis County was unticked above, so ticking it
    // again puts it after Anderson.
    toggle_county(choices, 0);
    const auto on = toggle_county(choices, travis_row);
    EXPECT_EQ(on->spoken, "checked");
    EXPECT_EQ(choices.checked, (std::vector<std::string>{"48001", "48453"})) << "in the order they were ticked";
    // Only 1 takes the singular; 0 is "0 counties", as checked above.
    EXPECT_EQ(counties_checked_text(1), "1 county checked.");
    EXPECT_EQ(counties_checked_text(2), "2 counties checked.");
    EXPECT_EQ(counties_checked_text(1'000), "1,000 counties checked.") << "the count grouped with commas";
    EXPECT_EQ(counties_checked_text(3'143), "3,143 counties checked.");
}

}  // namespace
}  // namespace bw
