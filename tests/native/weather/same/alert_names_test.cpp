/*
 * Checks the table of known alert names and the rules built on it: grouping, matching a name as
 * received, deciding whether an alert is checked, and the comma-separated form kept in settings.
 * Matching comes first, since a received name is turned into its table spelling before it is
 * looked up in a list of checks. The order of the table matters too: groups, starting checks and
 * the settings text all follow it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "src/weather/same/alert_names.h"

namespace bw {
namespace {

using Names = std::vector<std::string>;

TEST(AlertNames, GroupsSplitTheKnownNamesInOrder) {
    const auto names = known_alert_names();
    ASSERT_EQ(names.size(), 134u);
    std::set<std::string_view> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), 134u);

    const auto groups = alert_checklist_groups();
    ASSERT_EQ(groups.size(), 14u);
    // The counts add up to 134, so the running index below ends exactly at the end of the names.
    // The first seven add up to 36, the number of starting checks, which makes names[36] the first
    // name of the eighth group.
    const std::size_t counts[] = {6, 2, 6, 2, 5, 3, 12, 18, 5, 21, 29, 9, 10, 6};
    std::size_t at = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Fatal on a mismatch, because a longer group would carry the index below past the last
        // name.
        ASSERT_EQ(groups[g].names.size(), counts[g]) << groups[g].name;
        for (auto name : groups[g].names) EXPECT_EQ(name, names[at++]);
    }
    EXPECT_EQ(at, names.size());
    EXPECT_EQ(groups[0].name, "Storms and wind");
    EXPECT_EQ(groups[10].name, "Water and coast (lakes and sea)");
    EXPECT_EQ(groups[13].names.back(), "Administrative Message");
    EXPECT_EQ(groups[12].names[2], "911 Telephone Outage");

    const Names starting = default_alert_checks();
    ASSERT_EQ(starting.size(), 36u);
    EXPECT_EQ(starting.front(), "Tornado Watch");
    EXPECT_EQ(starting.back(), "Law Enforcement Warning");
    EXPECT_EQ(names[36], "Flash Flood Watch");  // the first name that is no starting check
}

TEST(AlertNames, MatchingAndDisplayNames) {
    // A null canonical name means that the table has no match; the display name is then the given
    // text with its outer blanks removed.
    struct Case { const char* given; const char* canonical; const char* display; };
    const Case cases[] = {
        {"  tornado WARNING ", "Tornado Warning", "Tornado Warning"},
        {"911 telephone outage emergency", "911 Telephone Outage", "911 Telephone Outage"},
        {"PRACTICE/DEMO WARNING", "Practice/Demo Warning", "Practice/Demo Warning"},
        {"Tornado  Warning", nullptr, "Tornado  Warning"},  // inner blanks are not folded
        {" Something Odd ", nullptr, "Something Odd"},
    };
    for (const auto& c : cases) {
        const auto canonical = canonical_event_name(c.given);
        // A string_view can't be built from a null pointer, so a missing match is checked on its
        // own branch.
        if (c.canonical) {
            EXPECT_EQ(canonical, std::string_view(c.canonical)) << c.given;
        } else {
            EXPECT_FALSE(canonical) << c.given;
        }
        EXPECT_EQ(alert_display_name(c.given), c.display) << c.given;
    }
    EXPECT_TRUE(is_ignored_event(" network message NOTIFICATION"));
    EXPECT_TRUE(is_ignored_event("National Information Center"));
    EXPECT_FALSE(is_ignored_event("Tornado Warning"));
}

TEST(AlertNames, WhichAlertsAreChecked) {
    const Names starting = default_alert_checks();
    const Names empty;
    const Names with_ignored = {"Network Message Notification", "Tsunami Advisory"};
    const Names with_911 = {"911 Telephone Outage"};
    struct Case { const char* name; const Names* checklist; const char* alert; bool checked; };
    // Three rules apply in turn. An ignored name is never checked, even when listed. A known name
    // is checked only if the list holds it, so "Tornado Warning" fails on an empty list. An
    // unknown name ignores the list and is checked when it ends in "Warning" or "Watch" in exactly
    // that case, so "Warnings" and "warning" both fail.
    const Case cases[] = {
        {"starting check, odd case and blanks", &starting, " tornado WARNING ", true},
        {"known name, no starting check", &starting, "Tsunami Advisory", false},
        {"known name in the list", &with_ignored, "tsunami advisory", true},
        {"ignored name even when listed", &with_ignored, "Network Message Notification", false},
        {"unlisted warning, empty list", &empty, "Space Weather Warning", true},
        {"unlisted watch, empty list", &empty, "Space Weather Watch", true},
        {"unlisted warnings plural", &empty, "Space Weather Warnings", false},
        {"unlisted, wrong case ending", &empty, "Space Weather warning", false},
        {"known warning, empty list", &empty, "Tornado Warning", false},
        {"911 other form, listed", &with_911, "911 Telephone Outage Emergency", true},
        {"911 other form, not listed", &starting, "911 Telephone Outage Emergency", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_alert_checked(*c.checklist, c.alert), c.checked) << c.name;
}

TEST(AlertNames, SettingsTextForm) {
    const Names read = parse_alert_checks("Flood Watch,tornado watch, Not A Real Alert,Flood Watch");
    // Blanks around a name and its letter case don't matter, the unknown name and the second
    // "Flood Watch" are dropped, and the result is in table order, not in the order of the text.
    EXPECT_EQ(read, (Names{"Tornado Watch", "Flood Watch"}));
    EXPECT_EQ(join_alert_checks(read), "Tornado Watch,Flood Watch");

    EXPECT_TRUE(parse_alert_checks("").empty());
    EXPECT_EQ(join_alert_checks(Names{}), "");
    // Joining cleans up in the same way: "nope" is dropped, the longer 911 form becomes the
    // table's name, and it moves ahead of the last name in the table.
    EXPECT_EQ(join_alert_checks(Names{"administrative message", "911 Telephone Outage Emergency", "nope"}),
              "911 Telephone Outage,Administrative Message");

    const Names starting = default_alert_checks();
    EXPECT_EQ(parse_alert_checks(join_alert_checks(starting)), starting);

    EXPECT_EQ(alerts_checked_text(0), "0 alerts checked.");
    EXPECT_EQ(alerts_checked_text(1), "1 alert checked.");
    EXPECT_EQ(alerts_checked_text(36), "36 alerts checked.");
}

}  // namespace
}  // namespace bw
