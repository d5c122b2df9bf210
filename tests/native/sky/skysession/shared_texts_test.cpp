/*
 * Checks the text helpers for durations, counts, identities and clock times by comparing exact
 * results. Values go in as plain arguments, with no fixture or shared state between tests. Bad
 * input such as NaN or an empty string must still give a defined result.
 */
#include "src/sky/skysession/shared_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bw {
namespace {

TEST(SessionTexts, DurationsInWholeMinutes) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Minutes round to the nearest, with halves going up: 89.9 / 60 is 1.498 and gives 1, while 90
    // / 60 is 1.5 and gives 2. A zero minute part is dropped after whole hours.
    const Case cases[] = {
        {0, "less than a minute"},
        {29, "less than a minute"},
        {30, "1 minute"},
        {89.9, "1 minute"},
        {90, "2 minutes"},
        {3'540, "59 minutes"},
        {3'600, "1 hour"},
        {3'900, "1 hour 5 minutes"},
        {7'200, "2 hours"},
        {7'260, "2 hours 1 minute"},
        {-100, "less than a minute"},
        {std::nan(""), "less than a minute"},
        {3'600.0 * 1'000, "1,000 hours"},
    };
    for (const auto& c : cases) EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
}

TEST(SessionTexts, CountsWithTheirWord) {
    EXPECT_EQ(count_text(1, "plane", "planes"), "1 plane");
    EXPECT_EQ(count_text(0, "plane", "planes"), "0 planes");
    EXPECT_EQ(count_text(2, "plane", "planes"), "2 planes");
    EXPECT_EQ(count_text(1'024, "message", "messages"), "1,024 messages");
    EXPECT_EQ(count_text(std::numeric_limits<std::uint64_t>::max(), "x", "xs"), "18,446,744,073,709,551,615 xs");
}

TEST(SessionTexts, IdentityKeysKeepLettersAndDigits) {
    EXPECT_EQ(letters_and_digits(" n-123 ab."), "n123ab") << "letters keep their case";
    EXPECT_EQ(identity_key("n-123ab"), "N123AB");
    EXPECT_EQ(identity_key("N123AB"), "N123AB");
    EXPECT_EQ(identity_key(" N 123-AB "), "N123AB");
    EXPECT_EQ(identity_key("\u00C9N1"), "N1") << "letters outside ASCII are dropped";
    EXPECT_EQ(identity_key(""), "");
    EXPECT_EQ(identity_key("-./ "), "");
}

TEST(SessionTexts, ClockTextsBackToMinutes) {
    struct Case {
        const char* text;
        std::uint16_t minutes;
    };
    // Twelve counts as hour 0 and PM adds 720, while minutes stop at 59, so 12:75 PM is 0 + 720 +
    // 59 = 779. An unreadable or far too large hour counts as zero, and so does the whole time
    // before the suffix when there is no colon.
    const Case cases[] = {
        {"3:07 PM", 907},   {"12:05 AM", 5}, {"12:30 PM", 750},  {"12:00 AM", 0},   {"11:59 PM", 1'439},
        {" 9:30 am ", 570}, {"9:30", 570},   {"9:30 pM", 1'290}, {"12:75 PM", 779}, {"x:15 PM", 735},
        {"3 PM", 720},      {"", 0},         {"99999:00 AM", 0}, {"13:00 AM", 60},  {"3:07 XM", 187},
    };
    for (const auto& c : cases) EXPECT_EQ(clock_text_minutes(c.text), c.minutes) << c.text;
}

}  // namespace
}  // namespace bw
