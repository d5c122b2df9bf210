/*
 * Finds the program's own entry among the registry's tray icon entries and marks it as promoted,
 * unless the entry holds a number already. Entries are matched by executable path, which may start
 * with a folder id in braces in place of a real folder. The first tests cover that matching, and
 * the later ones run reading and promoting over a fake key tree held in plain structs. The keys
 * point into the test's own entries, so a test can make an open or a write fail and count the
 * writes afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/base/unicode.h"
#include "src/shell/tray.h"

namespace bw {
namespace {

// The same id in both forms. The text splits the last eight bytes into a group of two and a group
// of six.
constexpr FolderId program_files{0x905E63B6, 0xC1BF, 0x494E, {0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A}};
constexpr const char* program_files_text = "{905e63b6-c1bf-494e-b29c-65b732d3d21a}";

// The folder lookup handed to the code under test. It knows one id, and its answer ends with a
// backslash while the rest of an entry begins with one; the known-folder case still has to match a
// program path with a single backslash there.
std::optional<std::string> folders(const FolderId& id) {
    if (id == program_files) return "C:\\Program Files\\";
    return std::nullopt;
}

TEST(SplitKnownFolderPath, IdAndRest) {
    // Blanks at the ends are dropped and hexadecimal digits may be in either case. The rest keeps
    // its leading backslash.
    const auto split = split_known_folder_path("  {905E63B6-c1bf-494E-B29C-65B732D3D21A}\\Tools\\sdr.exe ");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->first, program_files);
    EXPECT_EQ(split->second, "\\Tools\\sdr.exe");
    EXPECT_EQ(split_known_folder_path("{905E63B6-C1BF-494E-B29C-65B732D3D21A}")->second, "");

    // The accepted form is groups of 8, 4, 4, 4 and 12 hexadecimal digits between two braces. The
    // text ending in G has every length right, and the one with a sixth group has all 32 digits,
    // so neither counting characters nor counting digits is enough.
    const char* refused[] = {
        "C:\\x.exe",
        "{905E63B6-C1BF-494E-B29C-65B732D3D21A\\x.exe",    // no closing brace
        "{905E63B6-C1BF-494E-B29C-65B732D3D21}\\x.exe",    // last group short
        "{905E63B6C1BF-494E-B29C-65B732D3D21A0000}\\x",    // groups run together
        "{905E63B6-C1BF-494E-B29C-65B732D3D21G}\\x.exe",   // not hexadecimal
        "{905E63B6-C1BF-494E-B29C-65B7-32D3D21A}\\x.exe",  // a sixth group
        "{}",
    };
    for (const char* text : refused) EXPECT_FALSE(split_known_folder_path(text)) << text;
}

TEST(ExecutablePathMatches, KnownFolderLooseAndExact) {
    const std::string program = "C:\\Program Files\\Tools\\BrindlewicksSDR.exe";
    struct Case {
        const char* name;
        std::string entry;
        bool matches;
    };
    // Case doesn't matter in a match. When an id can't be resolved, what follows the closing brace
    // is compared with the end of the program's path, so "{not a guid}\BrindlewicksSDR.exe"
    // matches on the file name. That rest has to start with a backslash, which pins it to whole
    // path parts, and a backslash alone is too little.
    const Case cases[] = {
        {"known folder in any case", std::string(program_files_text) + "\\TOOLS\\brindlewicksSDR.EXE", true},
        {"known folder, other program", std::string(program_files_text) + "\\Tools\\other.exe", false},
        {"plain path, other case, blanks", "  c:\\program files\\tools\\BRINDLEWICKSSDR.exe ", true},
        {"unknown folder id, matching rest", "{00000000-0000-0000-0000-000000000001}\\Tools\\BrindlewicksSDR.exe",
         true},
        {"unknown folder id, rest too short", "{00000000-0000-0000-0000-000000000001}\\", false},
        {"unknown folder id, rest without backslash", "{00000000-0000-0000-0000-000000000001}BrindlewicksSDR.exe",
         false},
        {"loose brace text, matching rest", "{not a guid}\\BrindlewicksSDR.exe", true},
        {"empty entry", "", false},
        {"other path", "C:\\Other\\BrindlewicksSDR.exe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(executable_path_matches(c.entry, program, folders), c.matches) << c.name;
}

TEST(LowerCaseText, CommonScripts) {
    // Lowering A to Z alone would leave the first letter of "ÜBER" as it is. Marked Latin, Greek,
    // Cyrillic and full-width letters all have to change.
    EXPECT_EQ(lower_case_text("C:\\ÜBER\\ŁÓDŹ\\ΑΒΓ\\МОСКВА\\Ｘ"), "c:\\über\\łódź\\αβγ\\москва\\ｘ");
}

// A registry of subkeys with values, as the shell fills it.
struct FakeEntry {
    // An empty optional means the value is absent, which is not the same as holding 0. The tests
    // fill these fields by position, so their order matters.
    std::optional<RegistryValue> path;
    std::optional<RegistryValue> promoted;
    bool opens = true;
    bool writable = true;
    // Counts attempts, including those refused because writable is false.
    int writes = 0;
};

// Lays text out as the registry stores it: UTF-16 with the low byte first, then a two-byte zero.
// "C" becomes 0x43, 0x00.
RegistryValue text_value(const std::string& text, RegistryType type = RegistryType::Text) {
    RegistryValue v;
    v.type = type;
    for (char16_t u : utf8_to_utf16(text)) {
        v.bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        v.bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    v.bytes.push_back(0);
    v.bytes.push_back(0);
    return v;
}

// Low byte first, so 1 becomes the bytes 1, 0, 0, 0.
RegistryValue number_value(std::uint32_t n) {
    return {RegistryType::Number,
            {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
             static_cast<std::uint8_t>(n >> 24)}};
}

// Plays two kinds of key, chosen by the constructor. A parent lists and opens entries; a child
// reads and writes one entry. Just one of the pointers is set, so open_subkey needs a parent, and
// value and set_number need a child. Neither pointer owns anything: the entries must outlive the
// keys, and the vector must not grow while a child is open.
class FakeKey final : public RegistryKey {
public:
    explicit FakeKey(FakeEntry* entry) : entry_(entry) {}
    explicit FakeKey(std::vector<std::pair<std::string, FakeEntry>>* entries) : entries_(entries) {}
    std::optional<std::string> subkey_name(std::uint32_t index) override {
        if (!entries_ || index >= entries_->size()) return std::nullopt;
        return (*entries_)[index].first;
    }
    std::unique_ptr<RegistryKey> open_subkey(std::string_view name) override {
        // Taken by reference, so the child key writes into the test's own entry and not into a
        // copy. A name that subkey_name lists can still give null here, when its entry has opens
        // set to false.
        for (auto& [n, e] : *entries_)
            if (n == name && e.opens) return std::make_unique<FakeKey>(&e);
        return nullptr;
    }
    std::optional<RegistryValue> value(std::string_view name, std::size_t max_bytes) override {
        // Any name other than ExecutablePath reads the promoted number. A value longer than
        // max_bytes is reported as absent and isn't cut short.
        const auto& v = name == "ExecutablePath" ? entry_->path : entry_->promoted;
        if (!v || v->bytes.size() > max_bytes) return std::nullopt;
        return v;
    }
    bool set_number(std::string_view name, std::uint32_t number) override {
        EXPECT_EQ(name, "IsPromoted");
        ++entry_->writes;
        if (!entry_->writable) return false;
        entry_->promoted = number_value(number);
        return true;
    }

private:
    FakeEntry* entry_ = nullptr;
    std::vector<std::pair<std::string, FakeEntry>>* entries_ = nullptr;
};

const std::optional<std::string> program = "C:\\Program Files\\Tools\\BrindlewicksSDR.exe";

TEST(PromoteTrayIcon, WritesOnlyWhereNoChoiceIsHeld) {
    // The first entry belongs to another program. The second names this one through the folder id
    // and has the expandable text type, which must be read like plain text.
    std::vector<std::pair<std::string, FakeEntry>> entries = {
        {"1", {text_value("C:\\Windows\\explorer.exe"), std::nullopt}},
        {"2",
         {text_value(std::string(program_files_text) + "\\Tools\\BrindlewicksSDR.exe", RegistryType::ExpandableText),
          std::nullopt}},
    };
    FakeKey key(&entries);
    // State 0 is a matching entry without a number, state 1 a matching entry with its number in
    // value, and state 2 no matching entry. Promoting returns 1 after a write, 0 when an entry
    // matched but nothing was written, and 2 when none matched.
    EXPECT_EQ(read_icon_promotion(&key, program, folders), (IconPromotion{0, 0}));
    EXPECT_EQ(promote_tray_icon(&key, program, folders), 1);
    EXPECT_EQ(entries[1].second.writes, 1);
    EXPECT_EQ(entries[0].second.writes, 0);
    EXPECT_EQ(read_icon_promotion(&key, program, folders), (IconPromotion{1, 1}));
    // Now it holds a number: left alone.
    EXPECT_EQ(promote_tray_icon(&key, program, folders), 0);
    EXPECT_EQ(entries[1].second.writes, 1);
}

TEST(PromoteTrayIcon, TheUsersChoiceOfZeroStays) {
    std::vector<std::pair<std::string, FakeEntry>> entries = {
        {"a", {text_value(*program), number_value(0)}},
    };
    FakeKey key(&entries);
    // What counts is that a number is there, not that it differs from zero, so a stored 0 is left
    // alone just like a 1.
    EXPECT_EQ(promote_tray_icon(&key, program, folders), 0);
    EXPECT_EQ(entries[0].second.writes, 0);
    EXPECT_EQ(read_icon_promotion(&key, program, folders), (IconPromotion{1, 0}));
}

TEST(PromoteTrayIcon, NoEntryYetAndBrokenEntries) {
    // None of these gives a match: the first can't be opened, the second has no path, the third
    // holds a number where text is needed, and the fourth is another program. Each is passed over,
    // and the answer is the same as for a missing key.
    std::vector<std::pair<std::string, FakeEntry>> entries = {
        {"closed", {text_value(*program), std::nullopt, /*opens=*/false}},
        {"no path", {std::nullopt, std::nullopt}},
        {"number path", {number_value(5), std::nullopt}},
        {"other", {text_value("C:\\x.exe"), std::nullopt}},
    };
    FakeKey key(&entries);
    EXPECT_EQ(promote_tray_icon(&key, program, folders), 2);
    EXPECT_EQ(read_icon_promotion(&key, program, folders).state, 2u);
    EXPECT_EQ(promote_tray_icon(nullptr, program, folders), 2);    // the key is missing
    EXPECT_EQ(promote_tray_icon(&key, std::nullopt, folders), 2);  // the program's path is unknown
    EXPECT_EQ(read_icon_promotion(nullptr, program, folders).state, 2u);
}

TEST(PromoteTrayIcon, AFailedWriteGivesZeroAndALaterEntryOverridesTheReading) {
    // Both entries match, and the later one decides the reading: "old" alone would give {1, 1},
    // but "new" has no number, so {0, 0} comes out.
    std::vector<std::pair<std::string, FakeEntry>> entries = {
        {"old", {text_value(*program), number_value(1)}},
        {"new", {text_value(*program), std::nullopt, true, /*writable=*/false}},
    };
    FakeKey key(&entries);
    EXPECT_EQ(read_icon_promotion(&key, program, folders), (IconPromotion{0, 0}));
    // The first entry held a number (0), the second's write failed.
    EXPECT_EQ(promote_tray_icon(&key, program, folders), 0);
    EXPECT_EQ(entries[1].second.writes, 1);
}

TEST(RegistryTextValue, TextTypesOnlyAndBrokenUnits) {
    FakeEntry entry{text_value("C:\\a.exe"), std::nullopt};
    // The key points at entry, so each new entry.path below is read through this same key.
    FakeKey key(&entry);
    EXPECT_EQ(registry_text_value(key), "C:\\a.exe");
    entry.path = number_value(3);
    EXPECT_FALSE(registry_text_value(key));
    // A lone high surrogate becomes the replacement character.
    entry.path = RegistryValue{RegistryType::Text, {'a', 0, 0x00, 0xD8, 'b', 0, 0, 0, 0, 0}};
    // The units are 0061, D800, 0062, 0000, 0000, and both closing zeros are dropped. The expected
    // literal is in two pieces because a "b" right after \xBD would be read as one more
    // hexadecimal digit.
    EXPECT_EQ(registry_text_value(key),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(PromotionChanged, OnlyBetweenTwoFoundEntries) {
    struct Case {
        IconPromotion old_state, new_state;
        bool changed;
    };
    // State 2 on either side means no change, even when the values differ. Otherwise the values
    // decide, and an entry without a number has value 0: going from {0, 0} to {1, 1} is a change,
    // but from {1, 0} to {0, 0} isn't.
    const Case cases[] = {
        {{0, 0}, {1, 1}, true},  {{1, 1}, {1, 0}, true},  {{1, 0}, {0, 0}, false},
        {{2, 0}, {1, 1}, false}, {{1, 1}, {2, 0}, false}, {{1, 1}, {1, 1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(promotion_changed(c.old_state, c.new_state), c.changed)
            << c.old_state.state << c.old_state.value << " " << c.new_state.state << c.new_state.value;
}

}  // namespace
}  // namespace bw
