/*
 * Compares the manual and the change log with the program's own source. Window names are cut out
 * of the App's header with regular expressions, looked up in a table kept by hand, and the
 * headings found there are sought in the manual's HTML. A window added to the header without a row
 * in the table therefore fails a test. Other tests hold the manual to one page without scripts and
 * the change log to a first section for the current version. The files are read from the tree at
 * BW_SOURCE_DIR while the tests run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "src/shell/updates/info.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF as stored, which the change log test depends on. A file that can't be
// opened records a failure and gives an empty string, and the calling test goes on.
std::string read_source(const fs::path& relative) {
    std::ifstream in(fs::path(BW_SOURCE_DIR) / relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Heading {
    int level;
    std::string text;
};

std::vector<Heading> headings(const std::string& html) {
    std::vector<Heading> found;
    // The back reference makes the closing level equal the opening one. A heading with an
    // attribute or an inner tag, such as <h2 id="x">, isn't matched, so it counts as absent in the
    // tests below.
    const std::regex heading("<h([1-6])>([^<]*)</h\\1>");
    for (std::sregex_iterator it(html.begin(), html.end(), heading), end; it != end; ++it)
        found.push_back({std::stoi((*it)[1]), (*it)[2]});
    return found;
}

// The windows the App keeps a slot for, the last-closed companions left out.
std::set<std::string> window_slots() {
    const std::string app = read_source("src/shell/main/app.h");
    std::set<std::string> slots;
    // Member declarations only: "ChildWindowSlot a, b;" on lines of their own.
    const std::regex declaration("\\n\\s*ChildWindowSlot\\s+([A-Za-z_][A-Za-z0-9_,\\s]*);");
    const std::regex name("[A-Za-z_][A-Za-z0-9_]*");
    // A match ends at its semicolon, so the line break after it is still free to begin the next
    // one, and declarations on neighbouring lines are both found. The inner loop can share this
    // end iterator, as a default-made one marks the end of any search.
    for (std::sregex_iterator it(app.begin(), app.end(), declaration), end; it != end; ++it) {
        const std::string names = (*it)[1];
        for (std::sregex_iterator n(names.begin(), names.end(), name); n != end; ++n)
            if (!n->str().starts_with("closed_")) slots.insert(n->str());
    }
    // The decoder windows, kept by kind: the names of their kinds.
    const std::regex kinds("enum class DecoderWindow : std::uint8_t \\{([^}]*)\\}");
    // Every identifier between the braces is taken as a kind, so a word in a comment there would
    // count as a window too.
    if (std::smatch found; std::regex_search(app, found, kinds)) {
        const std::string names = found[1];
        for (std::sregex_iterator n(names.begin(), names.end(), name), end; n != end; ++n) slots.insert(n->str());
    }
    return slots;
}

// Each window's heading in the manual. A window added to the App needs its row here, and its
// heading in docs/manual.html.
const std::map<std::string, std::string> window_headings = {
    {"name_window", "Name window"},
    {"sound_card_window", "Sound output window"},
    {"add_preset_dialog", "Add a preset dialog"},
    {"list_dialog", "List dialog"},
    {"scan_banks_dialog", "Scan chosen banks dialog"},
    {"last_heard_window", "Last heard window"},
    {"scan_settings_window", "Scan settings dialog"},
    {"scan_ranges_window", "Scan ranges window"},
    {"range_window", "Range dialog"},
    {"talkgroups_window", "Talkgroups window"},
    {"radios_window", "Radios window"},
    {"updates_window", "Updates window"},
    {"listening_log_window", "Listening log window"},
    {"wxwatch_channel_window", "Weather watch channel window"},
    {"wxwatch_counties_window", "Weather watch counties window"},
    {"alert_checklist_window", "Alert checklist window"},
    {"alerts_heard_window", "Weather alerts heard window"},
    {"where_you_are_window", "Where you are dialog"},
    {"Planes", "Planes overhead window"},
    {"Acars", "ACARS messages window"},
    {"Aprs", "APRS window"},
    {"Balloons", "Weather balloons window"},
    {"Ft8", "FT8 window"},
    {"Sensors", "Wireless sensors window"},
    {"Wspr", "WSPR beacons window"},
    {"SpaceStation", "Space station window"},
    {"TalkingPlanes", "Talking planes list window"},
};

TEST(Manual, EveryWindowOfTheProgramHasItsHeading) {
    const auto slots = window_slots();
    // Without this, a pattern that no longer fits the header would find nothing and the loop below
    // would pass unchecked. The table names 18 member slots and 9 decoder kinds, so losing the
    // kinds alone would leave 18 and stop here.
    ASSERT_GE(slots.size(), 20u) << "the App's window slots were not found";
    std::set<std::string> texts;
    for (const Heading& h : headings(read_source("docs/manual.html"))) texts.insert(h.text);
    for (const std::string& slot : slots) {
        const auto row = window_headings.find(slot);
        if (row == window_headings.end()) {
            ADD_FAILURE() << "the window " << slot << " has no heading in the manual";
            continue;
        }
        EXPECT_TRUE(texts.contains(row->second)) << row->second;
    }
    // The windows without a slot, and the decoder that runs without a window.
    for (const char* other : {"The main window", "Bringing in presets", "About box", "Weather alerts"})
        EXPECT_TRUE(texts.contains(other)) << other;
}

TEST(Manual, OnePageOfPlainHtmlWithItsHeadingsInOrder) {
    const std::string html = read_source("docs/manual.html");
    EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // Finds attributes such as onclick= inside a tag, in either case. The white space before "on"
    // is needed, or content= would be taken for a handler.
    const std::regex handler("<[^>]*\\son[a-z]+\\s*=", std::regex::icase);
    EXPECT_FALSE(std::regex_search(html, handler)) << "no event handlers";
    const auto found = headings(html);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().level, 1);
    int ones = 0, previous = 0;
    for (const Heading& h : found) {
        ones += h.level == 1;
        // With previous at 0, the first heading can't be deeper than level 1. Levels 1, 2, 3 pass
        // and 1, 3 fails, while going back up from 3 to 2 is allowed.
        EXPECT_LE(h.level, previous + 1) << "a level is skipped before " << h.text;
        previous = h.level;
    }
    EXPECT_EQ(ones, 1);
}

TEST(Manual, TheChangeLogHasThisVersionsSection) {
    const std::string log = read_source("docs/Change log.txt");
    // The first LF must come right after the first CR: with the CR at 9, both sides are 10. If the
    // log had no line ends at all, the left side would be npos and the right side would wrap to 0,
    // so the check would still fail.
    EXPECT_EQ(log.find('\n'), log.find("\r\n") + 1) << "CR LF line ends";
    // Asking for what is newer than "0" must give text that begins with this version's section.
    // Asking again from this version must give nothing, so no later section can be in the log.
    const std::string since_before = whats_new_text(log, "0");
    EXPECT_TRUE(since_before.starts_with("Version " + std::string(program_version()) + " - ")) << since_before;
    EXPECT_EQ(whats_new_text(log, program_version()), "") << "no section newer than this version";
}

}  // namespace
}  // namespace bw
