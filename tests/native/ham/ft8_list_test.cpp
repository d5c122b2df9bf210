/*
 * Follows heard FT8 messages into the list and out again: adding a turn of decodes, the spoken and
 * logged lines it gives, the selection after a refill, the counts, the details and the daily log
 * files. Several tests fill their rows through add_ft8_turn from packed messages, so unpacking and
 * wording run as well. The time is handed in as a callable, which lets a turn cross midnight
 * without a real clock.
 */
#include "src/ham/ft8_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "src/sticks/job_link.h"
#include "testkit/ft8_signals.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

Ft8Decode decode(const char* text, float tone = 1'000.0f) {
    return Ft8Decode{tone, 0.5f, testkit::ft8_pack_message(text).value()};
}

// Local times one minute apart from 11:58 PM on December 18, 2026.
struct Minutes {
    int minute = 58;
    // Each call moves on one minute: 58, 59, and then 60 - 60 = 0 gives 12:00 AM with the next
    // date. The text before the last digit has room for one digit only, enough for ten calls after
    // midnight.
    std::pair<std::string, std::string> operator()() {
        const int m = minute++;
        if (m < 60) return {"11:" + std::to_string(m) + " PM", "2026-12-18"};
        return {"12:0" + std::to_string(m - 60) + " AM", "2026-12-19"};
    }
};

// Row "old 0" is on top and so the newest; the highest number is the oldest and the first to be
// dropped.
std::vector<Ft8Row> rows_of(std::size_t n) {
    std::vector<Ft8Row> rows;
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back({"1:00 PM", "old " + std::to_string(i), Ft8FreeText{"OLD"}, 500.0f});
    return rows;
}

TEST(Ft8List, ATurnGoesOnTopLastDecodeFirstAndIsSpokenInTheDecodersOrder) {
    std::vector<Ft8Row> rows = rows_of(2);
    Minutes clock;
    const Ft8Turn turn = add_ft8_turn(
        rows, {decode("CQ K1ABC FN42", 1'200.5f), decode("W9XYZ K1ABC -11", 1'500.0f), decode("HELLO WORLD", 800.5f)},
        std::nullopt, true, std::ref(clock));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(collect_ft8_rows(rows),
              (std::vector<std::string>{"12:00 AM, Free text: HELLO WORLD", "11:59 PM, " + rows[1].plain_words,
                                        "11:58 PM, K1ABC calls CQ, grid FN42", "1:00 PM, old 0", "1:00 PM, old 1"}));
    ASSERT_TRUE(turn.spoken);
    EXPECT_EQ(*turn.spoken, "K1ABC calls CQ, grid FN42. " + rows[1].plain_words + ". Free text: HELLO WORLD");
    // The log entries, in the turn's order; the one after midnight for the next day's file.
    ASSERT_EQ(turn.log.size(), 3u);
    // Tones are rounded with halves going to the even number: 1,200.5 gives 1200 and 800.5 gives
    // 800, while in the details test 999.5 and 1,000.5 both give 1000.
    EXPECT_EQ(turn.log[0], (Ft8LogLine{"2026-12-18", "11:58 PM: CQ K1ABC FN42 (K1ABC calls CQ, grid FN42), 1200 Hz"}));
    EXPECT_EQ(turn.log[1].date, "2026-12-18");
    EXPECT_EQ(turn.log[2], (Ft8LogLine{"2026-12-19", "12:00 AM: HELLO WORLD (Free text: HELLO WORLD), 800 Hz"}));

    // Not asked to speak: nothing spoken. An empty turn changes nothing.
    EXPECT_FALSE(add_ft8_turn(rows, {decode("CQ W9XYZ EN37")}, std::nullopt, false, Minutes{}).spoken);
    const auto before = rows;
    const Ft8Turn empty = add_ft8_turn(rows, {}, std::nullopt, true, Minutes{});
    EXPECT_TRUE(empty.log.empty());
    EXPECT_FALSE(empty.spoken);
    EXPECT_EQ(rows, before);
}

TEST(Ft8List, KeepsAtMost500RowsDroppingTheOldest) {
    std::vector<Ft8Row> rows = rows_of(499);
    add_ft8_turn(rows, {decode("CQ K1ABC FN42"), decode("CQ W9XYZ EN37"), decode("CQ N0ABC DM79")}, std::nullopt,
                 false, Minutes{});
    // 499 + 3 = 502, so the two oldest rows, old 497 and old 498, are gone and old 496 is last.
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows[3].plain_words, "old 0");
    EXPECT_EQ(rows.back().plain_words, "old 496");
}

TEST(Ft8List, TheSelectionStaysAtItsIndexOrGoesToTheFirstLine) {
    const std::vector<std::string> shown{"a", "b", "c", "d", "e"};
    const std::vector<std::string> longer{"x", "y", "z", "a", "b", "c", "d", "e"};
    struct Case {
        const char* name;
        std::optional<std::size_t> selected;
        std::vector<std::string> rows;
        // The outer optional says whether to set the selection at all, the inner one which row. A
        // bare std::nullopt leaves the outer one empty, so nothing is set.
        std::optional<std::optional<std::size_t>> select;
    };
    // In the first case index 4 held "e" and now holds "b": the place is kept, not the text that
    // was there.
    const Case cases[] = {
        {"row 4 stays row 4", 4, longer, std::optional<std::size_t>(4)},
        {"nothing selected: the first line", std::nullopt, longer, std::optional<std::size_t>(0)},
        {"an index gone: the first line", 4, {"x", "y"}, std::optional<std::size_t>(0)},
        {"no rows: none", 2, {}, std::nullopt},
        {"the same rows: left alone", 3, shown, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RowsRefill refill = plan_rows_refill_keeping_index(shown, c.selected, c.rows);
        EXPECT_EQ(refill.select, c.select);
    }
}

TEST(Ft8List, CountsEachSenderOnceAndNoFreeTextOrContestMessages) {
    std::vector<Ft8Row> rows;
    Minutes clock;
    std::vector<Ft8Decode> turn;
    for (int i = 0; i < 5; ++i) turn.push_back(decode("CQ K1ABC FN42"));
    turn.push_back(decode("W9XYZ K1ABC RR73"));
    turn.push_back(decode("K1ABC W9XYZ -05"));
    turn.push_back(decode("TNX BOB 73 GL"));
    add_ft8_turn(rows, turn, std::nullopt, false, std::ref(clock));
    Ft8Row other{"1:00 PM", "?", Ft8Other{}, 700.0f};
    rows.push_back(other);
    EXPECT_EQ(ft8_station_count(rows), 2u);
    // Eight decodes and one contest row make nine; the free text and the contest row are left out.
    // The second call is the sender, so six of the seven come from K1ABC.
    EXPECT_EQ(collect_ft8_texts(rows).size(), 7u);
    EXPECT_EQ(ft8_station_count({}), 0u);
}

TEST(Ft8List, BandAndStatusTexts) {
    EXPECT_EQ(ft8_band_text(14'074'000), "20 meters, 14.074 MHz");
    EXPECT_EQ(ft8_band_text(1'840'000), "160 meters, 1.84 MHz");
    // This dial matches no entry of the band plan, so FT8 stands in for the band name; the tray
    // text then gives the frequency alone.
    EXPECT_EQ(ft8_band_text(14'080'000), "FT8, 14.08 MHz");
    EXPECT_EQ(ft8_tray_band_text(7'074'000), "40 meters");
    EXPECT_EQ(ft8_tray_band_text(7'075'500), "7.0755 MHz");
    EXPECT_EQ(ft8_turn_summary_text("listening on 20 meters, 14.074 MHz", 0), "listening on 20 meters, 14.074 MHz");
    EXPECT_EQ(ft8_turn_summary_text("listening", 1), "listening, 1 message in the last turn");
    EXPECT_EQ(ft8_turn_summary_text("listening", 3), "listening, 3 messages in the last turn");
}

TEST(Ft8List, DetailsOfFourFiveOrSixLines) {
    std::vector<Ft8Row> rows;
    add_ft8_turn(rows, {decode("HELLO WORLD", 999.5f), decode("CQ K1ABC FN42", 1'000.5f)}, std::nullopt, false,
                 Minutes{});
    // With false no home is set, which brings the hint about miles. With true one line fewer is
    // expected, and free text has neither a grid line nor the hint.
    const auto grid_lines = ft8_details_lines(rows[0], false);
    EXPECT_EQ(grid_lines,
              (std::vector<std::string>{"Heard at 11:59 PM", "Sent: CQ K1ABC FN42",
                                        "In words: K1ABC calls CQ, grid FN42", "Grid square FN42: about 42.5, -71.0",
                                        "Set where you are in the planes window to hear miles.",
                                        "Tone: 1000 Hz above the dial"}));
    EXPECT_EQ(ft8_details_lines(rows[0], true).size(), 5u);
    EXPECT_EQ(ft8_details_lines(rows[1], false),
              (std::vector<std::string>{"Heard at 11:58 PM", "Sent: HELLO WORLD", "In words: Free text: HELLO WORLD",
                                        "Tone: 1000 Hz above the dial"}));
}

TEST(Ft8List, OneLogFilePerDayInTheFolder) {
    const auto folder = testkit::test_folder_path("ft8_log") / "FT8";
    // Removing the parent clears what an earlier run left and takes the FT8 folder with it, so
    // write_ft8_log has to create the folder itself.
    std::filesystem::remove_all(folder.parent_path());
    write_ft8_log(folder,
                  {{"2026-12-18", "11:59 PM: A"}, {"2026-12-19", "12:00 AM: B"}, {"2026-12-19", "12:01 AM: C"}});
    const auto read = [&](const char* name) {
        // Binary mode keeps the carriage returns, which text mode on Windows would strip before
        // the comparison.
        std::ifstream in(folder / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(read("2026-12-18.txt"), "11:59 PM: A\r\n\r\n");
    EXPECT_EQ(read("2026-12-19.txt"), "12:00 AM: B\r\n\r\n12:01 AM: C\r\n\r\n");
    std::filesystem::remove_all(folder.parent_path());
}

}  // namespace
}  // namespace bw
