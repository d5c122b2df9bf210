/*
 * Checks the list of alerts heard: the sentence built for one entry, the cap on the list and the
 * row to select after an addition. New entries go in at the front, so each addition moves the
 * older ones down a row, and the selection has to move with them.
 */
#include "src/weather/alerts_heard.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

// Sets only the hour and minute; the entry texts expected here show no other part of the time.
LocalTime at(int hour, int minute) {
    LocalTime t;
    t.hour = hour;
    t.minute = minute;
    return t;
}

TEST(AlertsHeard, EntryTexts) {
    struct Case {
        const char* name;
        const char* alert;
        const char* source;
        HeardStatus status;
        LocalTime time;
        const char* entry;
    };
    // The hours 0 and 12 both read as 12, with AM and PM telling them apart, and minutes keep two
    // digits: 0:07 gives 12:07 AM.
    const Case cases[] = {
        {"an internet Tornado Warning spoken at 3:05 PM", "Tornado Warning", "internet", HeardStatus::Spoken, at(15, 5),
         "Tornado Warning, internet, spoken, 3:05 PM."},
        {"just after midnight", "Flood Watch", "weather radio", HeardStatus::QuietNotChecked, at(0, 7),
         "Flood Watch, weather radio, quiet, not checked, 12:07 AM."},
        {"just after noon", "Flood Watch", "internet", HeardStatus::AlreadySaid, at(12, 7),
         "Flood Watch, internet, already said, 12:07 PM."},
        {"nine in the morning", "Heat Advisory", "internet", HeardStatus::Spoken, at(9, 0),
         "Heat Advisory, internet, spoken, 9:00 AM."},
        {"a minute before midnight", "Heat Advisory", "internet", HeardStatus::Spoken, at(23, 59),
         "Heat Advisory, internet, spoken, 11:59 PM."},
    };
    for (const auto& c : cases) EXPECT_EQ(alert_heard_entry(c.alert, c.source, c.status, c.time), c.entry) << c.name;
}

TEST(AlertsHeard, NewestFirstAndNeverMoreThan500) {
    std::vector<std::string> entries;
    for (int i = 1; i <= 501; ++i) {
        add_alert_heard_entry(entries, "entry " + std::to_string(i));
        EXPECT_LE(entries.size(), 500u);
    }
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front(), "entry 501");
    EXPECT_EQ(entries.back(), "entry 2") << "the 501st pushed the oldest out";
}

TEST(AlertsHeard, TheSelectionFollowsTheEntryItWasOn) {
    // The second argument is the row count after the addition. The result is the old row plus one,
    // capped at the last row: 4 of 6 gives 5, while 499 of 500 would give 500 and stays 499. No
    // rows at all give -1.
    EXPECT_EQ(row_after_new_entry(-1, 3), 0) << "none selected: the first";
    EXPECT_EQ(row_after_new_entry(4, 6), 5) << "the fifth row becomes the sixth";
    EXPECT_EQ(row_after_new_entry(0, 1), 0) << "the placeholder row gave way to the entry";
    EXPECT_EQ(row_after_new_entry(499, 500), 499) << "at most the last row";
    EXPECT_EQ(row_after_new_entry(0, 0), -1);
}

}  // namespace
}  // namespace bw
