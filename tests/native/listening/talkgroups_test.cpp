/*
 * Checks how talkgroup names and the heard and ignored choices are parsed, changed, written and
 * read back, and how they and the call log are put into words. Tests of plain functions work on
 * strings and lists in memory, while the tests that touch files share a fixture that starts each
 * of them with an empty folder. The file tests write raw bytes, load them, save the result and
 * read the bytes again, so both the parsed values and the exact line format are pinned. Tables of
 * cases stream the case's name or input into the failure message.
 */
#include "src/listening/talkgroups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/base/files.h"
#include "testkit/temp_folder.h"

namespace bw {
namespace {

using Sync = RadioEvent::EncryptionSync;
using Numbers = std::vector<std::uint16_t>;

class TalkgroupFiles : public ::testing::Test {
protected:
    // Removing first clears whatever an interrupted run left behind, which would otherwise pass
    // for a file the test had made. remove_all accepts a folder that isn't there.
    void SetUp() override {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // A failed write ends only this helper: ASSERT_TRUE returns from write, and the calling test
    // goes on with the failure recorded. The macro also needs the void return type.
    void write(const std::filesystem::path& file, const std::string& bytes) {
        ASSERT_TRUE(write_file_whole(file, bytes));
    }
    // A file that can't be read gives a marker text, so a missing file and an empty one compare
    // differently. The check after saving an empty list depends on that.
    std::string read(const std::filesystem::path& file) {
        auto bytes = read_file_bytes(file);
        return bytes ? *bytes : std::string("<missing>");
    }

    // Members are initialised in the order they are declared, so folder has to stay above the
    // paths built from it.
    std::filesystem::path folder = testkit::test_folder_path("talkgroups");
    std::filesystem::path names_file = folder / "talkgroups.txt";
    std::filesystem::path choices_file = folder / "talkgroup choices.txt";
    std::filesystem::path aside = folder / "talkgroup choices before encryption change.txt";
    std::filesystem::path aside2 = folder / "talkgroup choices before encryption change 2.txt";
};

TEST(TalkgroupNames, LinesOfTheNamesFile) {
    struct Case {
        const char* name;
        const char* line;
        std::optional<NamedTalkgroup> entry;
    };
    // A number may have a plus sign and must fit 16 bits, so 65535 passes and 70000 doesn't. Two
    // nearly empty names part ways: blanks alone reject the line, while control characters alone
    // keep it under the default name made from the number.
    const Case cases[] = {
        {"spaces around both fields", "  42 \tBus 7  ", NamedTalkgroup{42, "Bus 7"}},
        {"a plus sign", "+7\tFire", NamedTalkgroup{7, "Fire"}},
        {"the largest number", "65535\tTop", NamedTalkgroup{65535, "Top"}},
        {"zero", "0\tNone", NamedTalkgroup{0, "None"}},
        {"a tab in the name after the first is a space", "5\tA\tB", NamedTalkgroup{5, "A B"}},
        {"control characters only", "42\t\x01\x02", NamedTalkgroup{42, "Talkgroup 42"}},
        {"no tab", "42", std::nullopt},
        {"no number", "x\tName", std::nullopt},
        {"past 65,535", "70000\tName", std::nullopt},
        {"a minus sign", "-4\tName", std::nullopt},
        {"a lone plus", "+\tName", std::nullopt},
        {"an empty number", "\tName", std::nullopt},
        {"only spaces as the name", "42\t   ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_talkgroups_line(c.line), c.entry) << c.name;
}

TEST(TalkgroupNames, SettingAndFindingNames) {
    std::vector<NamedTalkgroup> names{{5, "Old"}, {9, "Nine"}, {5, "Older"}};
    // Talkgroup 5 is listed twice, and the first entry wins.
    EXPECT_EQ(find_talkgroup_name(names, 5), "Old");
    // Setting a name drops both old entries for 5 and adds one at the end, which is why 9 now
    // comes first. The outer blanks go and the tab inside becomes a space.
    set_talkgroup_name(names, 5, "  New\tname ");
    EXPECT_EQ(names, (std::vector<NamedTalkgroup>{{9, "Nine"}, {5, "New name"}}));
    // A blank name means no name, so the entry is removed instead of being kept empty.
    set_talkgroup_name(names, 9, "   ");
    EXPECT_EQ(names, (std::vector<NamedTalkgroup>{{5, "New name"}}));
    EXPECT_EQ(talkgroup_name(names, 5), "New name");
    // talkgroup_name falls back to a text made from the number, where find_talkgroup_name reports
    // that there is no entry.
    EXPECT_EQ(talkgroup_name(names, 1201), "Talkgroup 1201");
    EXPECT_EQ(find_talkgroup_name(names, 1201), std::nullopt);
    EXPECT_EQ(talkgroups_line({42, "Bus 7"}), "42\tBus 7\r\n");
}

TEST_F(TalkgroupFiles, NamesRoundTripAndBadLinesCostOnlyThemselves) {
    EXPECT_TRUE(load_talkgroups(names_file).empty());
    // The second line ends in a UTF-8 lead byte without its follower and the third has no tab, so
    // both are skipped. The last ends in a plain line feed and still loads; saving then gives it
    // CR LF.
    write(names_file, "1\tOne\r\n2\tTw\xC3\r\nno tab\r\n3\tThree\n");
    const auto names = load_talkgroups(names_file);
    EXPECT_EQ(names, (std::vector<NamedTalkgroup>{{1, "One"}, {3, "Three"}}));
    ASSERT_TRUE(save_talkgroups(names_file, names));
    EXPECT_EQ(read(names_file), "1\tOne\r\n3\tThree\r\n");
    // An empty list still writes the file, with no bytes in it.
    ASSERT_TRUE(save_talkgroups(names_file, {}));
    EXPECT_EQ(read(names_file), "");
    // Saving doesn't create a missing folder; it returns false.
    EXPECT_FALSE(save_talkgroups(folder / "no such folder" / "talkgroups.txt", names));
}

// Names as the name window gives them or a file holds them: each saves and loads back the same,
// and no name ever costs the line of another.
TEST_F(TalkgroupFiles, EveryNameSavesAndLoadsBackEqual) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> kept;  // none: the talkgroup has no name
    };
    // CR and LF become one space each, hence two spaces before 200. The nul byte case passes its
    // length because a string built from the bare literal would stop at the nul. Bad UTF-8 in a
    // typed name is replaced by U+FFFD, whereas a file line holding it is skipped.
    const Case cases[] = {
        {"ordinary", "Fire dispatch", "Fire dispatch"},
        {"CR LF and a tab inside", "Fire\r\n200\tPolice", "Fire  200 Police"},
        {"a lone line feed", "Fire\nPolice", "Fire Police"},
        {"control characters around", "\x1B Fire \x07", "Fire"},
        {"C1 next-line control", "Fire\xC2\x85Police", "Fire Police"},
        {"a nul byte", std::string("A\0B", 3), "A B"},
        {"only control characters", "\r\n\x01", std::nullopt},
        {"only blanks", "  \t ", std::nullopt},
        {"a number first", "200\tPolice", "200 Police"},
        {"bad UTF-8", "Caf\xE9", "Caf\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Entries before and after the tested one show whether a name spills into its neighbours:
        // a line end left in it would add or break a line, and the loaded list would differ.
        std::vector<NamedTalkgroup> names{{7, "Before"}};
        set_talkgroup_name(names, 42, c.typed);
        EXPECT_EQ(find_talkgroup_name(names, 42), c.kept) << c.name;
        names.push_back({9, "After"});
        ASSERT_TRUE(save_talkgroups(names_file, names)) << c.name;
        EXPECT_EQ(load_talkgroups(names_file), names) << c.name;
    }

    // Lines as hand editing leaves them: what loads saves and loads back the same.
    write(names_file, "1\t\x01\r\n2\tA\tB\r\n3\t x\ry \r\n4\t\xC2\x9F\r\n5\tFive\n");
    const auto first = load_talkgroups(names_file);
    EXPECT_EQ(first, (std::vector<NamedTalkgroup>{
                         {1, "Talkgroup 1"}, {2, "A B"}, {3, "x y"}, {4, "Talkgroup 4"}, {5, "Five"}}));
    ASSERT_TRUE(save_talkgroups(names_file, first));
    EXPECT_EQ(load_talkgroups(names_file), first);

    // A list made some other way still writes one line an entry.
    ASSERT_TRUE(save_talkgroups(names_file, {{42, "Fire\r\n200\tPolice"}, {43, ""}}));
    // Saving cleans the names itself, so an entry that never went through set_talkgroup_name can't
    // write a second line for talkgroup 200, and an empty name is written as the default one.
    EXPECT_EQ(read(names_file), "42\tFire  200 Police\r\n43\tTalkgroup 43\r\n");
}

TEST(TalkgroupChoicesText, ParsingAndWriting) {
    // The repeated 5 is kept once and blanks around the equals sign are allowed. The key must
    // match exactly, so ignored=9 is dropped, as are the value x and the line without a key.
    const TalkgroupChoices c =
        parse_talkgroup_choices("heard=5\r\nheard=5\r\nignore = 7\r\nignored=9\r\nheard=x\r\n=3\n");
    EXPECT_EQ(c.heard, Numbers{5});
    EXPECT_EQ(c.ignored, Numbers{7});
    // Heard lines come before ignore lines, and each list keeps its own order: 5 stays ahead of 3.
    EXPECT_EQ(talkgroup_choices_text({{5, 3}, {3}}), "heard=5\r\nheard=3\r\nignore=3\r\n");
}

TEST(TalkgroupChoicesText, HeardIgnoredAndFollowed) {
    TalkgroupChoices c;
    // The result says whether the talkgroup is newly heard, so the second call returns false and
    // adds nothing.
    EXPECT_TRUE(mark_talkgroup_heard(c, 8));
    EXPECT_FALSE(mark_talkgroup_heard(c, 8));
    EXPECT_TRUE(is_talkgroup_followed(c, 8));
    // The toggle returns the new state, true for followed. Ignoring touches only the ignored list,
    // so 8 stays in heard throughout.
    EXPECT_FALSE(toggle_talkgroup_ignored(c, 8));  // it was followed
    EXPECT_FALSE(is_talkgroup_followed(c, 8));
    EXPECT_EQ(ignored_talkgroups(c), Numbers{8});
    EXPECT_TRUE(toggle_talkgroup_ignored(c, 8));  // it was ignored
    EXPECT_TRUE(c.ignored.empty());
    EXPECT_EQ(c.heard, Numbers{8});
}

TEST_F(TalkgroupFiles, ChoicesFileSkipsOnlyItsBadLines) {
    EXPECT_EQ(load_talkgroup_choices(choices_file), TalkgroupChoices{});
    write(choices_file, "heard=1\r\nheard=\xFF\xFE\r\nignore=1\r\nheard=2\r\n");
    EXPECT_EQ(load_talkgroup_choices(choices_file), (TalkgroupChoices{{1, 2}, {1}}));
    ASSERT_TRUE(save_talkgroup_choices(choices_file, {{4}, {}}));
    EXPECT_EQ(read(choices_file), "heard=4\r\n");
}

TEST_F(TalkgroupFiles, MigrationSetsTheOldFileAsideOnce) {
    // The two encrypted lines differ in blanks and line ends, and both must be recognised. The
    // copy set aside has to match these bytes exactly.
    const std::string old = "heard=5\r\nencrypted=12\r\n encrypted = 13\nignore=5\r\n";
    write(choices_file, old);
    EXPECT_EQ(migrate_talkgroup_choices(choices_file), ChoicesMigration::Migrated);
    EXPECT_EQ(read(aside), old);
    EXPECT_EQ(read(choices_file), "heard=5\r\nignore=5\r\n");
    // A second start finds nothing to drop.
    EXPECT_EQ(migrate_talkgroup_choices(choices_file), ChoicesMigration::Nothing);
    EXPECT_FALSE(std::filesystem::exists(aside2));

    // The first name taken: the copy gets the number 2.
    write(choices_file, "encrypted=1\r\nheard=2");
    EXPECT_EQ(migrate_talkgroup_choices(choices_file), ChoicesMigration::Migrated);
    EXPECT_EQ(read(aside), old);
    EXPECT_EQ(read(aside2), "encrypted=1\r\nheard=2");
    // The kept line still has no line end, so migration carries the remaining text over as it was;
    // talkgroup_choices_text would have added CR LF.
    EXPECT_EQ(read(choices_file), "heard=2");
}

TEST_F(TalkgroupFiles, MigrationLeavesTheFileAloneWhenItCannotSetItAside) {
    // Nothing to do: no file, a file that isn't text.
    EXPECT_EQ(migrate_talkgroup_choices(choices_file), ChoicesMigration::Nothing);
    // There is an encrypted line to drop, but the invalid byte in the other line makes the whole
    // file count as not text, so nothing is changed or copied.
    write(choices_file, "encrypted=1\r\nheard=\xFF\r\n");
    EXPECT_EQ(migrate_talkgroup_choices(choices_file), ChoicesMigration::Nothing);
    EXPECT_FALSE(std::filesystem::exists(aside));

    // The copy can't be written where the folder's entries are not files: every name is a folder.
    write(choices_file, "encrypted=1\r\nheard=2\r\n");
    // A folder with something in it occupies the .part name, so no file can be put there and the
    // copy fails.
    std::filesystem::create_directories(folder / "talkgroup choices before encryption change.part" / "x");
    EXPECT_EQ(migrate_talkgroup_choices(choices_file), ChoicesMigration::Failed);
    // The choices may be rewritten only once the copy exists; after a failure the old lines are
    // still all there.
    EXPECT_EQ(read(choices_file), "encrypted=1\r\nheard=2\r\n");
}

TEST(TalkgroupRowsOrder, NamedFirstByNameThenByNumber) {
    const TalkgroupChoices c{{30, 10, 20}, {}};
    const std::vector<NamedTalkgroup> names{{20, "bravo"}, {40, "Alpha"}};
    // Talkgroup 40 is listed for its name although it was never heard. Then comes 20, and the
    // unnamed 10 and 30 follow by number.
    EXPECT_EQ(talkgroup_rows(c, names), (Numbers{40, 20, 10, 30}));
    // Equal names by number, a name that begins another first, a talkgroup named twice listed once.
    const std::vector<NamedTalkgroup> more{{9, "Fire"}, {3, "fire"}, {4, "Fire 2"}, {9, "Other"}};
    // Fire and fire count as equal, so 3 goes before 9. The second name for 9 is passed over, and
    // the unnamed 1 comes last despite its low number.
    EXPECT_EQ(talkgroup_rows({{9, 1}, {}}, more), (Numbers{3, 9, 4, 1}));
    EXPECT_TRUE(talkgroup_rows({}, {}).empty());
    EXPECT_EQ(talkgroup_row_text(names, {{}, {20}}, 20), "bravo, not checked");
    EXPECT_EQ(talkgroup_row_text(names, {{}, {20}}, 10), "Talkgroup 10, checked");
}

TEST(CallLogTexts, CallLines) {
    struct Case {
        const char* name;
        std::uint32_t kind, source;
        bool known;
        std::uint32_t hz;
        bool ignored;
        const char* text;
    };
    // Only kind 1 mentions the radio, so the update leaves out 1234 although it is passed in. An
    // unknown frequency is left out whatever hz holds, and trailing zeros are cut: 851,012,500 Hz
    // reads 851.0125 MHz.
    const Case cases[] = {
        {"a grant with all", 1, 1234, true, 851'012'500, false, "9:05 PM: Fire, radio 1234, on 851.0125 MHz"},
        {"an update has no radio", 0, 1234, true, 851'012'500, false, "9:05 PM: Fire, on 851.0125 MHz"},
        {"an unknown frequency", 1, 77, false, 851'012'500, false, "9:05 PM: Fire, radio 77"},
        {"ignored", 0, 0, false, 0, true, "9:05 PM: Fire, not followed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call_text("9:05 PM", "Fire", c.kind, c.source, c.known, c.hz, c.ignored), c.text) << c.name;
}

TEST(CallLogTexts, EncryptionTexts) {
    struct Case {
        const char* name;
        bool flagged;
        Sync sync;
        const char* text;
    };
    // Sync holds whether an algorithm was read, the algorithm and the key. A clear call hides key
    // 0, but an encrypted one shows it as 0x0000. The remark about the voice channel appears when
    // the sync says encrypted and the call wasn't flagged.
    const Case cases[] = {
        {"clear, key 0", false, {1, 0x80, 0}, "clear (alg 0x80)"},
        {"clear with a key", true, {1, 0x80, 0x12}, "flagged encrypted, clear, key 0x0012 (alg 0x80)"},
        {"flagged, not read", true, {}, "flagged encrypted, unknown (no alg read)"},
        {"not read", false, {}, "unknown (no alg read)"},
        {"AES found on the voice channel",
         false,
         {1, 0x84, 0x1234},
         "encrypted, AES-256, key 0x1234, its voice channel said so (alg 0x84)"},
        {"DES flagged", true, {1, 0x81, 0}, "encrypted, DES, key 0x0000 (alg 0x81)"},
        {"Triple DES", true, {1, 0x83, 1}, "encrypted, Triple DES, key 0x0001 (alg 0x83)"},
        {"ADP", true, {1, 0xAA, 0xBEEF}, "encrypted, ADP, key 0xBEEF (alg 0xAA)"},
        {"another algorithm", true, {1, 0x05, 2}, "encrypted, unknown kind, key 0x0002 (alg 0x05)"},
    };
    for (const Case& c : cases) EXPECT_EQ(encryption_text(c.flagged, c.sync), c.text) << c.name;
}

TEST(CallLogTexts, FormatAgo) {
    struct Case {
        std::uint64_t seconds;
        const char* text;
    };
    // Times round down to whole units: 3,599 seconds is still 59 minutes, and 7,300 seconds is 2
    // hours. The value 1 takes the singular.
    const Case cases[] = {
        {0, "less than a minute ago"}, {59, "less than a minute ago"}, {60, "1 minute ago"},
        {3'599, "59 minutes ago"},     {3'600, "1 hour ago"},          {7'300, "2 hours ago"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_ago(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace bw
