/*
 * Checks the list of alert check boxes: its 148 rows, their texts, toggling, jumps between groups
 * and the return to the starting checks. The rows are a fixed list addressed by index, while the
 * state sits in an AlertChecks value that holds the checked names and a changed flag. The tests
 * change that value through a row index, then read it back as row texts or as the list to store.
 */
#include "src/weather/alert_checklist.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/weather/same/alert_names.h"

namespace bw {
namespace {

TEST(AlertChecklist, RowsAndTheirTextsUnderTheStartingChecks) {
    const auto rows = checklist_rows();
    ASSERT_EQ(rows.size(), 148u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const ChecklistRow& r) { return r.group; }), 14);
    const auto texts = checklist_row_texts(rows, default_alert_checks());
    ASSERT_EQ(texts.size(), 148u);
    struct Case {
        std::size_t row;
        const char* text;
    };
    // A heading stands before its alerts: the first group has six, in rows 1 to 6, so the second
    // heading is row 7. The last group has six too, which puts its heading at 148 - 7 = 141.
    const Case cases[] = {
        {0, "Storms and wind, group"},
        {1, "Tornado Watch, checked"},
        {2, "Tornado Warning, checked"},
        {7, "Floods, group"},
        {8, "Flash Flood Warning, checked"},
        {141, "Tests and messages, group"},
        {147, "Administrative Message, not checked"},
    };
    for (const auto& c : cases) EXPECT_EQ(texts[c.row], c.text) << c.row;
    // The comma belongs to the pattern, because a text with ", not checked" also ends in "
    // checked".
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.ends_with(", checked"); }),
              36);
    // Equal bytes only: a name in another letter case is not the same check.
    EXPECT_EQ(checklist_row_text(rows[2], {"tornado warning"}), "Tornado Warning, not checked");
}

TEST(AlertChecklist, SpaceFlipsAnAlertAndDoesNothingOnAGroup) {
    const auto rows = checklist_rows();
    AlertChecks checks{default_alert_checks(), false};
    EXPECT_FALSE(toggle_alert_check(checks, rows, 0)) << "a group row";
    EXPECT_FALSE(toggle_alert_check(checks, rows, -1)) << "no row";
    EXPECT_FALSE(toggle_alert_check(checks, rows, 148));
    EXPECT_FALSE(checks.changed);

    const auto first = toggle_alert_check(checks, rows, 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->row_text, "Tornado Warning, not checked");
    EXPECT_EQ(first->spoken, "not checked");
    // Row 2 starts out checked, so the first toggle takes one name away: 36 - 1 = 35.
    EXPECT_EQ(checks.checked.size(), 35u);
    const auto second = toggle_alert_check(checks, rows, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->row_text, "Tornado Warning, checked");
    EXPECT_EQ(second->spoken, "checked");
    EXPECT_TRUE(checks.changed) << "stays set though the list is back as it was";
    // Compared as row texts and as the stored list, not as the raw names, so the place a name gets
    // when it is checked again is left open.
    EXPECT_EQ(checklist_row_texts(rows, checks.checked), checklist_row_texts(rows, default_alert_checks()));
    EXPECT_EQ(checklist_to_store(checks), default_alert_checks()) << "stored in table order";

    AlertChecks empty{{}, false};
    EXPECT_EQ(toggle_alert_check(empty, rows, 147)->spoken, "checked");
    EXPECT_EQ(toggle_alert_check(empty, rows, 147)->spoken, "not checked");
    EXPECT_TRUE(checklist_to_store(empty).empty());
}

TEST(AlertChecklist, GroupJumps) {
    const auto rows = checklist_rows();
    struct Case {
        const char* name;
        int selected;
        bool forwards;
        std::optional<std::size_t> row;
    };
    // A jump goes to the nearest heading strictly before or after the selected row, so a heading
    // never finds itself. With no row the index is -1: forwards the nearest heading is row 0,
    // backwards there is none.
    const Case cases[] = {
        {"Page Down from the first group", 0, true, 7},
        {"Page Down from an alert", 3, true, 7},
        {"Page Up from an alert", 3, false, 0},
        {"Page Up from a group", 7, false, 0},
        {"Page Up on the first row", 0, false, std::nullopt},
        {"Page Down on the last group", 141, true, std::nullopt},
        {"Page Down past the last group", 145, true, std::nullopt},
        {"Page Up from the last row", 147, false, 141},
        {"Page Down with no row", -1, true, 0},
        {"Page Up with no row", -1, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(jump_to_group(rows, c.selected, c.forwards), c.row) << c.name;
}

TEST(AlertChecklist, PuttingBackTheStartingChecks) {
    const auto rows = checklist_rows();
    AlertChecks checks{{"Heat Advisory", "Test"}, false};
    toggle_alert_check(checks, rows, 1);
    EXPECT_EQ(put_back_starting_checks(checks), "Starting checks put back. 36 alerts checked.");
    EXPECT_EQ(checks.checked, default_alert_checks());
    EXPECT_TRUE(checks.changed);
    // The flag is set even when the list already equals the starting checks.
    AlertChecks untouched{default_alert_checks(), false};
    EXPECT_EQ(put_back_starting_checks(untouched), "Starting checks put back. 36 alerts checked.");
    EXPECT_TRUE(untouched.changed);
}

}  // namespace
}  // namespace bw
