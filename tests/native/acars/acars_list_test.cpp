/*
 * Checks the texts of the ACARS message list and the rules that tie its rows to its items. Items
 * stand newest first, while row_map says which item each visible row shows, so that hidden pings
 * leave gaps. The tests insert items, ask plan_acars_refill for the new rows and the row to
 * select, and store the returned row_map before they treat those rows as the ones on screen. A row
 * number therefore belongs to the last stored map, not to the newest items.
 */
#include "src/acars/acars_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw {
namespace {

// A complete message from the plane; a test blanks or replaces the fields it is about. Fields not
// set here, such as more_parts, keep their defaults.
AcarsMessage downlink(std::string text, std::string flight = "UA0123", std::string tail = "N123AB") {
    AcarsMessage m;
    m.frequency = 131'550'000;
    m.mode = '2';
    m.tail = std::move(tail);
    m.label = "H1";
    m.block_id = '3';
    m.message_number = "M01A";
    m.flight = std::move(flight);
    m.text = std::move(text);
    m.from_plane = true;
    return m;
}

// The plain words repeat the text, so an expected row tells which item it came from.
AcarsListItem item(std::string text, std::string heard = "3:07 PM") {
    return AcarsListItem{std::move(heard), downlink(text), "words of " + text};
}

// The list after inserting the texts in order (the last on top) with every row shown.
AcarsList list_of(const std::vector<std::string>& texts, bool show_pings = true) {
    AcarsList list;
    for (const auto& t : texts) insert_acars_item(list, item(t));
    // Inserting adds no rows by itself. The plan is made with no selection and its map stored, as
    // a window would do after filling its rows.
    list.row_map = plan_acars_refill(list, std::nullopt, show_pings).row_map;
    return list;
}

TEST(AcarsRowText, PartsThatAreThere) {
    struct Case {
        const char* name;
        AcarsMessage message;
        const char* row;
    };
    // Without a flight and a tail, the row must go from the time straight to the direction, with
    // no empty places between commas.
    AcarsMessage ground = downlink("");
    ground.from_plane = false;
    ground.flight.clear();
    ground.tail.clear();
    const Case cases[] = {
        {"flight and tail", downlink("X"), "3:07 PM, UA0123, N123AB, from the plane: the words"},
        {"tail only", downlink("X", ""), "3:07 PM, N123AB, from the plane: the words"},
        {"flight only", downlink("X", "UA0123", ""), "3:07 PM, UA0123, from the plane: the words"},
        {"the ground, naming no plane", ground, "3:07 PM, from the ground: the words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acars_row_text("3:07 PM", c.message, "the words"), c.row);
    }
}

TEST(AcarsDetails, LinesForEveryKindOfMessage) {
    AcarsListItem full{"11:58 AM", downlink("FIRST LINE\nSECOND LINE\n"), "Position report"};
    full.message.more_parts = true;
    // Line feeds in the message become CR LF here, and the line about more parts appears only
    // because the flag was set above.
    EXPECT_EQ(acars_details_text(full),
              "In plain words: Position report\r\n"
              "Heard at 11:58 AM on 131.55 MHz\r\n"
              "From the plane\r\n"
              "Flight: UA0123\r\n"
              "Tail number: N123AB\r\n"
              "Kind of message: message to or from the terminal (label H1)\r\n"
              "Message number: M01A\r\n"
              "More parts of this message follow\r\n"
              "\r\n"
              "As sent:\r\nFIRST LINE\r\nSECOND LINE\r\n");

    // from_plane keeps its default, and the text is blanks alone, which counts as no text. A
    // missing tail number is named as not sent, while the missing flight and message number have
    // no line.
    AcarsMessage ping;
    ping.frequency = 130'025'000;
    ping.label = "_d";
    ping.text = "  ";
    AcarsListItem ground{"1:00 AM", ping, "A ping"};
    EXPECT_EQ(acars_details_text(ground),
              "In plain words: A ping\r\n"
              "Heard at 1:00 AM on 130.025 MHz\r\n"
              "From the ground to the plane\r\n"
              "Tail number: not sent\r\n"
              "Kind of message: ping (label _d)\r\n"
              "\r\n"
              "No text (a ping)");

    // The block decoder keeps the label's characters as they came; the details show dots for
    // those that aren't printable.
    AcarsListItem odd{"1:00 AM", downlink("X"), "Odd"};
    // Neither character is printable, so both become dots, and a label without a known meaning is
    // named by the label itself.
    odd.message.label = "\x03\x17";
    EXPECT_NE(acars_details_text(odd).find("\r\nKind of message: label .. (label ..)\r\n"), std::string::npos)
        << acars_details_text(odd);
}

TEST(AcarsStatus, CountListeningAndFollowed) {
    EXPECT_EQ(acars_count_text(0), "No messages yet");
    EXPECT_EQ(acars_count_text(1), "1 message");
    EXPECT_EQ(acars_count_text(2), "2 messages");
    EXPECT_EQ(acars_count_text(500), "500 messages");
    EXPECT_EQ(acars_listening_text(), "listening on 6 channels");
    // The followed flight is optional: without it the line ends after the listening state, with no
    // trailing comma.
    EXPECT_EQ(acars_status_text(0, "starting", std::nullopt), "No messages yet, starting");
    EXPECT_EQ(acars_status_text(3, "Maker Alpha unplugged", std::string("following UA123")),
              "3 messages, Maker Alpha unplugged, following UA123");
}

TEST(AcarsTray, CountAndTheNewestSender) {
    struct Case {
        const char* name;
        std::string flight, tail;
        std::optional<std::string> sender;
    };
    // The flight is tried first and the tail only when nothing is left of the flight. Dots go from
    // both ends of the tail: "..N123AB." gives "N123AB", and " .. " leaves no sender at all.
    const Case cases[] = {
        {"the flight, trimmed", " UA0123 ", "N1", "UA0123"},
        {"the tail without its dots", "", "..N123AB.", "N123AB"},
        {"a tail of dots and spaces", "  ", " .. ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The older item has a flight of its own, so a summary that took its sender from the wrong
        // end of the list would fail in the last two cases.
        AcarsList list = list_of({"OLDER"});
        AcarsListItem newest = item("NEWER");
        newest.message.flight = c.flight;
        newest.message.tail = c.tail;
        insert_acars_item(list, newest);
        EXPECT_EQ(acars_tray_summary(list), (AcarsTraySummary{2, c.sender}));
    }
    EXPECT_EQ(acars_tray_summary(AcarsList{}), AcarsTraySummary{});
}

TEST(AcarsListRules, TheNewestFiveHundredAndTheirRows) {
    AcarsList list;
    for (int i = 0; i < 500; ++i) insert_acars_item(list, item("M" + std::to_string(i)));
    // None of these texts is blank, so hiding pings still leaves 500 rows, and row 499 is the last
    // item, M0.
    list.row_map = plan_acars_refill(list, std::nullopt, false).row_map;
    // The oldest is selected, then a 501st comes: it is dropped, and the count stays 500.
    const std::optional<std::size_t> oldest_row = 499;
    ASSERT_EQ(acars_item_at_row(list, oldest_row)->message.text, "M0");
    insert_acars_item(list, item("M500"));
    EXPECT_EQ(list.items.size(), 500u);
    EXPECT_EQ(list.items.front().message.text, "M500");
    EXPECT_EQ(list.items.back().message.text, "M1");
    EXPECT_EQ(acars_item_at_row(list, oldest_row), nullptr);  // its row names an item that went
    const AcarsRefill refill = plan_acars_refill(list, oldest_row, false);
    EXPECT_EQ(refill.rows.size(), 500u);
    EXPECT_EQ(refill.chosen_row, std::nullopt);  // the first row is selected
    EXPECT_EQ(refill.rows.front(), "3:07 PM, UA0123, N123AB, from the plane: words of M500");
}

TEST(AcarsListRules, TheSelectionStaysOnItsMessage) {
    AcarsList list = list_of({"A", "B", "C"});  // rows C, B, A
    // Row 1 is B, at item 1. Two inserts move B to item 3, and the stored map has to move with it
    // for row 1 to find B still.
    const std::optional<std::size_t> b_row = 1;
    insert_acars_item(list, item("D"));
    insert_acars_item(list, item("E"));
    EXPECT_EQ(acars_item_at_row(list, b_row)->message.text, "B");  // the rows still name their items
    const AcarsRefill refill = plan_acars_refill(list, b_row, true);
    EXPECT_EQ(refill.row_map, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // B's new row is 3, as every item has a row here.
    EXPECT_EQ(refill.chosen_row, 3u);
    // No selection: none chosen.
    EXPECT_EQ(plan_acars_refill(list, std::nullopt, true).chosen_row, std::nullopt);
    // A selection left over from a fuller list must do no harm when the list is empty.
    EXPECT_EQ(plan_acars_refill(AcarsList{}, 0, true).rows.size(), 0u);
}

TEST(AcarsListRules, PingsHiddenOrShownInTheirPlaces) {
    AcarsList list = list_of({"A", "", "B"}, false);  // items B, ping, A; rows B, A
    EXPECT_EQ(list.row_map, (std::vector<std::size_t>{0, 2}));
    // A batch of pings alone adds items but no rows.
    insert_acars_item(list, item(" "));
    insert_acars_item(list, item(""));
    // The items are now two pings, B, the first ping and A, so the visible rows stand for items 2
    // and 4.
    EXPECT_EQ(list.items.size(), 5u);
    const std::optional<std::size_t> a_row = 1;
    // A is still the second visible row, so the selection keeps its number although A moved from
    // item 2 to item 4.
    AcarsRefill hidden = plan_acars_refill(list, a_row, false);
    EXPECT_EQ(hidden.rows.size(), 2u);
    EXPECT_EQ(hidden.chosen_row, 1u);
    list.row_map = hidden.row_map;
    // Shown: every item in its place, the selection still on A.
    AcarsRefill shown = plan_acars_refill(list, a_row, true);
    EXPECT_EQ(shown.row_map, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // Item 3 is the ping inserted between A and B; its text is empty, so nothing follows "words of
    // ".
    EXPECT_EQ(shown.rows[3], "3:07 PM, UA0123, N123AB, from the plane: words of ");
    EXPECT_EQ(shown.chosen_row, 4u);
    // Row 0 now stands for the newest ping, which has no row once pings are hidden.
    list.row_map = shown.row_map;
    // A ping selected, then hidden again: the first row is selected.
    EXPECT_EQ(plan_acars_refill(list, 0, false).chosen_row, std::nullopt);
}

}  // namespace
}  // namespace bw
