/*
 * Checks the text side of weather radio alert headers: parsing one header strictly, combining
 * several received copies into one, and turning the result into event names, area lists, end times
 * and county matches. Copies are voted on byte by byte first, and single copies are tried only if
 * the voted text doesn't parse. Parsed fields can be written back as header text or shortened to a
 * key. The times in a header are UTC, so the end time needs the local offset in minutes.
 */
#include "src/weather/same/header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bw {
namespace {

// Event TOR for location 048453, valid for 0 hours 30 minutes, issued on day 105 of the year at
// 17:00 UTC by KEWX/NWS. The text is 42 bytes long, and the byte positions used in the voting test
// count from its first Z.
constexpr const char* tornado = "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-";

TEST(SameHeader, AWellFormedHeaderParsesIntoItsFields) {
    const auto h = parse_same_header(tornado);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->originator, "WXR");
    EXPECT_EQ(h->event, "TOR");
    EXPECT_EQ(h->locations, std::vector<std::string>{"048453"});
    EXPECT_EQ(h->sender, "KEWX/NWS");
    EXPECT_EQ(h->duration_hours, 0u);
    EXPECT_EQ(h->duration_minutes, 30u);
    EXPECT_EQ(h->issue_day, 105u);
    EXPECT_EQ(h->issue_hour, 17u);
    EXPECT_EQ(h->issue_minute, 0u);
    EXPECT_EQ(same_header_text(*h), tornado);
    // The key leaves out the duration and the sender, so headers that differ only in those two
    // share a key.
    EXPECT_EQ(same_header_key(*h), "WXR-TOR-048453-1051700");
}

TEST(SameHeader, EveryRuleMustHold) {
    // Both texts are built in a loop to sit on either side of the limit of 31 locations, each
    // written as a dash and six digits.
    std::string locations32 = "ZCZC-WXR-TOR";
    for (int i = 0; i < 32; ++i) locations32 += "-048453";
    locations32 += "+0030-1051700-KEWX/NWS-";
    std::string locations31 = "ZCZC-WXR-TOR";
    for (int i = 0; i < 31; ++i) locations31 += "-048453";
    locations31 += "+0030-1051700-KEWX/NWS-";
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    // Nearly every case changes one thing in the good header, so a wrong result points at one
    // rule. The limits are tested from both sides where they matter: day 366 passes and 367 fails,
    // a sender field of eight characters passes and nine fails. Valid hours go up to 99, while
    // valid minutes stop at 59. Spaces may only follow the sender, never stand before it, inside
    // it or alone.
    const Case cases[] = {
        {"the header", tornado, true},
        {"without the last -", "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS", false},
        {"a ninth sender character", "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWSX-", false},
        {"a space in the sender", "ZCZC-WXR-TOR-048453+0030-1051700-KEWX NWS-", false},
        {"a sender padded with spaces", "ZCZC-EAS-RMT-008042-017187+0130-1361736-WXJ76   -", true},
        {"a sender of spaces alone", "ZCZC-WXR-TOR-048453+0030-1051700-        -", false},
        {"a space before the sender", "ZCZC-WXR-TOR-048453+0030-1051700- WXJ76-", false},
        {"a padded sender of nine", "ZCZC-WXR-TOR-048453+0030-1051700-WXJ76    -", false},
        {"a padded sender on day 000", "ZCZC-EAS-RMT-008042-017187+0130-0001736-WXJ76   -", false},
        {"32 locations", locations32, false},
        {"31 locations", locations31, true},
        {"a five-digit location", "ZCZC-WXR-TOR-04845+0030-1051700-KEWX/NWS-", false},
        {"valid minutes 60", "ZCZC-WXR-TOR-048453+0060-1051700-KEWX/NWS-", false},
        {"issue hour 24", "ZCZC-WXR-TOR-048453+0030-1052400-KEWX/NWS-", false},
        {"issue day 000", "ZCZC-WXR-TOR-048453+0030-0001700-KEWX/NWS-", false},
        {"issue day 367", "ZCZC-WXR-TOR-048453+0030-3671700-KEWX/NWS-", false},
        {"issue day 366", "ZCZC-WXR-TOR-048453+0030-3661700-KEWX/NWS-", true},
        {"another originator", "ZCZC-NWS-TOR-048453+0030-1051700-KEWX/NWS-", false},
        {"an event in lower case", "ZCZC-WXR-tor-048453+0030-1051700-KEWX/NWS-", false},
        {"99 hours 30 minutes", "ZCZC-EAS-RWT-000000+9930-1051700-KEWX/NWS-", true},
        {"no location", "ZCZC-WXR-TOR+0030-1051700-KEWX/NWS-", false},
        {"an empty location", "ZCZC-WXR-TOR--048453+0030-1051700-KEWX/NWS-", false},
        {"an empty location before +", "ZCZC-WXR-TOR-048453-+0030-1051700-KEWX/NWS-", false},
        {"no +", "ZCZC-WXR-TOR-048453-0030-1051700-KEWX/NWS-", false},
        {"no ZCZC-", "NNNN", false},
        {"bytes after the sender", "ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-X", false},
        {"an empty sender", "ZCZC-WXR-TOR-048453+0030-1051700--", false},
        {"letters in the time", "ZCZC-WXR-TOR-048453+00A0-1051700-KEWX/NWS-", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_same_header(c.text).has_value(), c.parses) << c.name;
}

// Shorter station identifiers arrive padded to the field's eight characters; the padding is no
// part of the sender and stays out of the texts.
TEST(SameHeader, APaddedSenderIsReadWithoutItsSpaces) {
    const char* padded = "ZCZC-EAS-RMT-008042-017187+0130-1361736-WXJ76   -";
    const std::vector<std::string> copies{padded, padded, padded};
    const auto h = vote_same_header(copies);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->sender, "WXJ76");
    EXPECT_EQ(h->locations, (std::vector<std::string>{"008042", "017187"}));
    EXPECT_EQ(h->issue_day, 136u);
    // Writing the header back doesn't restore the padding, so this text is three bytes shorter
    // than the received one.
    EXPECT_EQ(same_header_text(*h), "ZCZC-EAS-RMT-008042-017187+0130-1361736-WXJ76-");
    EXPECT_EQ(same_header_key(*h), "EAS-RMT-008042-017187-1361736");
}

TEST(SameHeader, VotingByteByByteWithTheFirstCopyWinningTies) {
    const std::string right = tornado;
    std::vector<std::string> copies{right, right, right};
    // The damage sits at a different position in each copy, so every byte still has two good votes
    // against one bad one, although no copy is intact.
    copies[0][10] = 'X';
    copies[1][20] = 'X';
    copies[2][30] = 'X';
    EXPECT_EQ(same_header_text(*vote_same_header(copies)), right);

    // Two copies disagree where the third is too short: the first copy's byte wins.
    std::string first = right, second = right;
    // Position 42 - 3 = 39 is the W of NWS, so this copy reads KEWX/NQS.
    second[right.size() - 3] = 'Q';
    // The third copy ends after the plus sign at position 19 and has no vote at position 39. That
    // leaves one vote for W and one for Q, and swapping the two full copies swaps the result.
    const std::vector<std::string> tie{first, second, right.substr(0, 20)};
    EXPECT_EQ(vote_same_header(tie)->sender, "KEWX/NWS");
    const std::vector<std::string> tie_other{second, first, right.substr(0, 20)};
    EXPECT_EQ(vote_same_header(tie_other)->sender, "KEWX/NQS");

    // Two copies with a byte too many outvote the good one, so the voted text fails: the first
    // copy that parses on its own wins.
    const std::string longer = "ZCZC-WXR-SVR-0048453+0030-1051700-KEWX/NWS-";
    // The extra digit shifts all that follows it, so the bytes no longer line up between the
    // copies. The two equal copies win the vote with a seven-digit location, which is not allowed,
    // and the intact copy in the middle is used instead.
    const std::vector<std::string> shifted{longer, right, longer};
    const auto h = vote_same_header(shifted);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, *parse_same_header(right));
    EXPECT_FALSE(vote_same_header({}));
    EXPECT_FALSE(vote_same_header(std::vector<std::string>{"garbage", "more garbage"}));

    // The cut comes after the dash that closes the sender. Without a plus sign that place can't be
    // found, and the text is returned as it is.
    EXPECT_EQ(trim_same_header(right + "trailing"), right);
    EXPECT_EQ(trim_same_header("ZCZC-no plus"), "ZCZC-no plus");
    // Unlike parse_same_header, which rejects bytes after the sender, this trims the copy before
    // it parses it.
    EXPECT_TRUE(parse_same_copy(right + "XYZ"));
    EXPECT_FALSE(parse_same_copy("ZCZC-WXR-TOR-04845\xFF+0030-1051700-KEWX/NWS-"));
}

TEST(SameHeader, EventNamesAndTexts) {
    EXPECT_EQ(same_event_name("TOR"), "Tornado Warning");
    EXPECT_EQ(same_event_name("TOE"), "911 Telephone Outage");
    EXPECT_EQ(same_event_name("WSW"), "Winter Storm Warning");
    // An unknown code is named by its last letter if that is A or W; otherwise the code itself is
    // returned.
    EXPECT_EQ(same_event_name("XXA"), "Watch");
    EXPECT_EQ(same_event_name("XXW"), "Warning");
    EXPECT_EQ(same_event_name("XXE"), "XXE");
    EXPECT_EQ(same_event_name("tor"), "tor");
    EXPECT_EQ(same_event_name(""), "");

    EXPECT_EQ(same_areas_text(std::vector<std::string>{}), "");
    EXPECT_EQ(same_areas_text(std::vector<std::string>{"A"}), "A");
    EXPECT_EQ(same_areas_text(std::vector<std::string>{"A", "B"}), "A and B");
    EXPECT_EQ(same_areas_text(std::vector<std::string>{"A", "B", "C"}), "A, B and C");

    struct Case {
        const char* header;
        std::int32_t offset;
        const char* end;
    };
    // The end is the issue time plus the duration plus the offset, wrapped to one day. For 23:59
    // with 99:59 and +840 that is 1439 + 5999 + 840 = 8278 minutes, less five days of 1440 leaves
    // 1078, or 5:58 PM. The last case gives -720 and must wrap upwards to 720, which is noon.
    const Case cases[] = {
        {"ZCZC-WXR-TOR-048453+0030-1052350-KEWX/NWS-", -300, "7:20 PM"},
        {"ZCZC-WXR-TOR-048453+0100-1050400-KEWX/NWS-", -300, "12:00 AM"},
        {"ZCZC-WXR-TOR-048453+0030-1051700-KEWX/NWS-", 0, "5:30 PM"},
        {"ZCZC-WXR-TOR-048453+0000-1051200-KEWX/NWS-", 0, "12:00 PM"},
        {"ZCZC-WXR-TOR-048453+0005-1051000-KEWX/NWS-", 300, "3:05 PM"},
        {"ZCZC-WXR-TOR-048453+9959-1052359-KEWX/NWS-", 840, "5:58 PM"},
        {"ZCZC-WXR-TOR-048453+0000-1050000-KEWX/NWS-", -720, "12:00 PM"},
    };
    for (const auto& c : cases) EXPECT_EQ(same_end_time_text(*parse_same_header(c.header), c.offset), c.end) << c.header;
    EXPECT_EQ(same_alert_text("Tornado Warning", "Travis County", "5:30 PM"),
              "Weather radio alert: Tornado Warning for Travis County until 5:30 PM. Ctrl+E goes back.");
}

TEST(SameHeader, WhichCountiesAHeaderCovers) {
    struct Case {
        const char* name;
        std::vector<std::string> locations;
        const char* code;
        bool covered;
    };
    // A location is a digit for the part of the county, two for the state and three for the
    // county. The first digit is ignored, county 000 means the whole state, and state 00 with
    // county 000 the whole country. A code that isn't five characters long matches nothing, not
    // even the whole country.
    const Case cases[] = {
        {"the whole country, whatever its first digit", {"700000"}, "48453", true},
        {"the whole state", {"039000"}, "39049", true},
        {"the whole state, not another", {"039000"}, "48453", false},
        {"a part of the county", {"148453"}, "48453", true},
        {"another county", {"048491"}, "48453", false},
        {"one of several", {"048491", "048453"}, "48453", true},
        {"no locations", {}, "48453", false},
        {"a four-character code", {"000000"}, "4845", false},
    };
    for (const auto& c : cases) EXPECT_EQ(county_matches(c.locations, c.code), c.covered) << c.name;
    const std::vector<std::string> codes{"48491", "48453", "39049"};
    // 39049 is kept through the statewide 039000, while 48491 is dropped because only its
    // neighbour 48453 is named.
    EXPECT_EQ(matching_counties(std::vector<std::string>{"048453", "039000"}, codes),
              (std::vector<std::string>{"48453", "39049"}));
}

}  // namespace
}  // namespace bw
