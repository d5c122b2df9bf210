/*
 * Keeps talkgroup names and the heard and ignored lists as plain text files, and builds the row
 * and log texts from them. Loading reads line by line and drops what doesn't parse; saving builds
 * the whole text in memory and hands it to the whole-file writer. The functions hold no state of
 * their own: callers pass the lists in, change them here and save them in a separate call.
 * migrate_talkgroup_choices rewrites an older choices file, and does so only after a copy of it
 * has been read back and compared.
 */
#include "src/listening/talkgroups.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

// The limit passed to the parser is the largest 16-bit value, so the cast can't lose anything.
std::optional<std::uint16_t> talkgroup_number(std::string_view text) {
    const auto value = parse_plain_whole(text, 65'535);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

bool contains(const std::vector<std::uint16_t>& list, std::uint16_t talkgroup) {
    return std::find(list.begin(), list.end(), talkgroup) != list.end();
}

// A file that names a talkgroup twice in one list loads it once, at its first position.
void add_once(std::vector<std::uint16_t>& list, std::uint16_t talkgroup) {
    if (!contains(list, talkgroup)) list.push_back(talkgroup);
}

// All that follows the first "=" must be the number, so "heard=5=6" is skipped. Keys are trimmed
// but compared exactly: " heard =5" counts, "Heard=5" doesn't.
void add_choices_line(TalkgroupChoices& choices, std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const auto talkgroup = talkgroup_number(line.substr(equals + 1));
    if (!talkgroup) return;
    const std::string_view key = trim_white_space(line.substr(0, equals));
    if (key == "heard") add_once(choices.heard, *talkgroup);
    if (key == "ignore") add_once(choices.ignored, *talkgroup);
}

// Changes only A to Z. The bytes of longer UTF-8 characters are all above that range, so they stay
// whole, and accented capitals keep their case.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The lines of the text, each with its own line end (the last may have none).
std::vector<std::string_view> lines_with_ends(std::string_view text) {
    // The lines are views into the caller's text and last only as long as it does. Joined again
    // they give exactly the same bytes, which the migration relies on.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Only the key decides; the value isn't looked at, so an "encrypted" line with an unreadable
// number counts as well.
bool is_encrypted_line(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    return trim_white_space(line.substr(0, equals)) == "encrypted";
}

// Writes the copy under a free name beside the file: written and flushed under a working name,
// then moved to a name that nothing holds yet. None when no copy could be made.
std::optional<std::filesystem::path> set_copy_aside(const std::filesystem::path& folder, std::string_view bytes) {
    const std::filesystem::path working = folder / "talkgroup choices before encryption change.part";
    std::error_code ec;
    // A failed write may leave part of the file behind, so the working name is cleared before
    // giving up.
    if (!write_file_whole(working, bytes)) {
        std::filesystem::remove(working, ec);
        return std::nullopt;
    }
    constexpr std::string_view words = "talkgroup choices before encryption change";
    // The first try has no number, the second ends in " 2", and so on up to 10,000.
    for (std::uint32_t n = 1; n <= 10'000; ++n) {
        std::string name(words);
        if (n > 1) name += " " + std::to_string(n);
        name += ".txt";
        const std::filesystem::path copy = folder / path_from_utf8(name);
        // This look only skips names already in use. The rename below, which refuses to replace,
        // is what keeps an earlier copy from being overwritten if the name is taken in between.
        if (path_taken(copy)) continue;
        if (rename_without_replacing(working, copy)) return copy;
        // Taken meanwhile: the next number. Anything else ends the setting aside.
        if (path_taken(copy) && std::filesystem::exists(working, ec)) continue;
        break;
    }
    // Reached when a rename failed for another reason or every number was taken; the working file
    // must not stay behind.
    std::filesystem::remove(working, ec);
    return std::nullopt;
}

// A name as talkgroups.txt keeps it, cleaned as every name is; one with nothing readable left
// (control characters typed into the file by hand) keeps the words an unnamed talkgroup has,
// rather than a blank that the next load would drop.
std::string stored_name(std::string_view name, std::uint16_t talkgroup) {
    std::string cleaned = clean_name(name);
    if (cleaned.empty()) return "Talkgroup " + std::to_string(talkgroup);
    return cleaned;
}

}  // namespace

// ---- Names ----

std::filesystem::path talkgroups_path() {
    return program_folder() / "talkgroups.txt";
}

std::vector<NamedTalkgroup> load_talkgroups() {
    return load_talkgroups(talkgroups_path());
}

std::vector<NamedTalkgroup> load_talkgroups(const std::filesystem::path& file) {
    std::vector<NamedTalkgroup> names;
    // One line that isn't UTF-8 costs only itself, so that the next save keeps every other name.
    const auto lines = read_text_lines(file);
    if (!lines) return names;
    for (const std::string& line : *lines)
        if (auto entry = parse_talkgroups_line(line)) names.push_back(std::move(*entry));
    return names;
}

// The first tab ends the number; later tabs belong to the name and are cleaned with it.
// "101\tFire" gives talkgroup 101 named "Fire", while a line without a tab, name or valid number
// gives none.
std::optional<NamedTalkgroup> parse_talkgroups_line(std::string_view line) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim_white_space(line.substr(tab + 1));
    if (name.empty()) return std::nullopt;
    const auto talkgroup = talkgroup_number(line.substr(0, tab));
    if (!talkgroup) return std::nullopt;
    return NamedTalkgroup{*talkgroup, stored_name(name, *talkgroup)};
}

// Uses the same stored_name as the parser, so a written line reads back as the same entry.
std::string talkgroups_line(const NamedTalkgroup& entry) {
    return std::to_string(entry.talkgroup) + "\t" + stored_name(entry.name, entry.talkgroup) + "\r\n";
}

Status save_talkgroups(const std::vector<NamedTalkgroup>& names) {
    return save_talkgroups(talkgroups_path(), names);
}

Status save_talkgroups(const std::filesystem::path& file, const std::vector<NamedTalkgroup>& names) {
    std::string text;
    for (const NamedTalkgroup& entry : names) text += talkgroups_line(entry);
    return write_file_whole(file, text);
}

// A renamed talkgroup moves to the end of the list, and an empty text is how a name is deleted.
// Removing every entry first matters because lookups take the first match: an old duplicate would
// otherwise hide the new name.
void set_talkgroup_name(std::vector<NamedTalkgroup>& names, std::uint16_t talkgroup, std::string_view text) {
    std::erase_if(names, [&](const NamedTalkgroup& e) { return e.talkgroup == talkgroup; });
    // Cleaned as the file keeps it: a CR or LF kept here would split the entry's line in two.
    std::string name = clean_name(text);
    if (!name.empty()) names.push_back({talkgroup, std::move(name)});
}

std::optional<std::string> find_talkgroup_name(const std::vector<NamedTalkgroup>& names, std::uint16_t talkgroup) {
    for (const NamedTalkgroup& e : names)
        if (e.talkgroup == talkgroup) return e.name;
    return std::nullopt;
}

std::string talkgroup_name(const std::vector<NamedTalkgroup>& names, std::uint16_t talkgroup) {
    if (auto name = find_talkgroup_name(names, talkgroup)) return *name;
    return "Talkgroup " + std::to_string(talkgroup);
}

// ---- Choices ----

std::filesystem::path talkgroup_choices_path() {
    return program_folder() / "talkgroup choices.txt";
}

TalkgroupChoices load_talkgroup_choices(const std::filesystem::path& file) {
    TalkgroupChoices choices;
    // As with the names: a line that isn't UTF-8 is skipped alone, never the whole list.
    const auto lines = read_text_lines(file);
    if (!lines) return choices;
    for (const std::string& line : *lines) add_choices_line(choices, line);
    return choices;
}

TalkgroupChoices parse_talkgroup_choices(std::string_view text) {
    TalkgroupChoices choices;
    for (const std::string& line : split_lines(text)) add_choices_line(choices, line);
    return choices;
}

// Heard lines come first, then ignored ones, each in list order, so parsing the text gives back
// the same two lists as long as neither holds duplicates.
std::string talkgroup_choices_text(const TalkgroupChoices& choices) {
    std::string text;
    for (std::uint16_t t : choices.heard) text += "heard=" + std::to_string(t) + "\r\n";
    for (std::uint16_t t : choices.ignored) text += "ignore=" + std::to_string(t) + "\r\n";
    return text;
}

Status save_talkgroup_choices(const std::filesystem::path& file, const TalkgroupChoices& choices) {
    return write_file_whole(file, talkgroup_choices_text(choices));
}

bool mark_talkgroup_heard(TalkgroupChoices& choices, std::uint16_t talkgroup) {
    if (contains(choices.heard, talkgroup)) return false;
    choices.heard.push_back(talkgroup);
    return true;
}

// The result is the new state, true for followed, not whether something changed. Only the list in
// memory changes here.
bool toggle_talkgroup_ignored(TalkgroupChoices& choices, std::uint16_t talkgroup) {
    if (contains(choices.ignored, talkgroup)) {
        std::erase(choices.ignored, talkgroup);
        return true;
    }
    choices.ignored.push_back(talkgroup);
    return false;
}

bool is_talkgroup_followed(const TalkgroupChoices& choices, std::uint16_t talkgroup) {
    return !contains(choices.ignored, talkgroup);
}

std::vector<std::uint16_t> ignored_talkgroups(const TalkgroupChoices& choices) {
    return choices.ignored;
}

// Safe to call at each start: after a success no "encrypted" line is left, so the next call
// returns Nothing and makes no further copy.
ChoicesMigration migrate_talkgroup_choices(const std::filesystem::path& file) {
    const auto bytes = read_file_bytes(file);
    if (!bytes || !is_valid_utf8(*bytes)) return ChoicesMigration::Nothing;
    std::string kept;
    bool dropped = false;
    for (std::string_view line : lines_with_ends(*bytes)) {
        if (is_encrypted_line(line)) {
            dropped = true;
        } else {
            // Kept lines carry their own line ends, so the rest of the file stays byte for byte as
            // it was.
            kept += line;
        }
    }
    if (!dropped) return ChoicesMigration::Nothing;
    std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent path; "." puts the copy in the current folder, beside
    // the file.
    if (folder.empty()) folder = ".";
    const auto copy = set_copy_aside(folder, *bytes);
    if (!copy) return ChoicesMigration::Failed;
    const auto read_back = read_file_bytes(*copy);
    // The copy is compared in full before the original is touched, since after the rewrite it is
    // the only place the dropped lines remain.
    if (!read_back || *read_back != *bytes) return ChoicesMigration::Failed;
    // Through the whole-file writer: the old file is replaced in one step or not at all.
    if (!write_file_whole(file, kept)) return ChoicesMigration::Failed;
    return ChoicesMigration::Migrated;
}

std::vector<std::uint16_t> talkgroup_rows(const TalkgroupChoices& choices, const std::vector<NamedTalkgroup>& names) {
    std::vector<std::uint16_t> all = choices.heard;
    for (const NamedTalkgroup& e : names) all.push_back(e.talkgroup);
    // unique removes only neighbouring duplicates, so the sort must come first: heard 7, 3 and
    // named 3, 9 become 3, 7, 9.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    struct Row {
        std::uint16_t talkgroup;
        std::optional<std::string> key;  // the lower-cased name
    };
    std::vector<Row> rows;
    rows.reserve(all.size());
    for (std::uint16_t t : all) {
        const auto name = find_talkgroup_name(names, t);
        // A missing key marks an unnamed talkgroup, which differs from a name that happens to read
        // "Talkgroup 5": that one sorts among the named rows.
        rows.push_back({t, name ? std::optional<std::string>(lower_ascii(*name)) : std::nullopt});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Named before unnamed, then by key, then by number. With 5 = "Zulu", 9 = "alpha" and 2
        // unnamed, the order is 9, 5, 2.
        if (a.key.has_value() != b.key.has_value()) return a.key.has_value();
        if (a.key && *a.key != *b.key) return *a.key < *b.key;
        return a.talkgroup < b.talkgroup;
    });
    std::vector<std::uint16_t> out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(r.talkgroup);
    return out;
}

std::string talkgroup_row_text(const std::vector<NamedTalkgroup>& names, const TalkgroupChoices& choices,
                               std::uint16_t talkgroup) {
    return talkgroup_name(names, talkgroup) +
           (is_talkgroup_followed(choices, talkgroup) ? ", checked" : ", not checked");
}

// ---- The Calls log ----

std::filesystem::path calls_folder() {
    return program_folder() / "Calls";
}

// The source radio is added for grant kind 1 alone. For example, kind 1, source 1234, no known
// frequency and ignored give "7:04 PM: Fire, radio 1234, not followed".
std::string call_text(std::string_view time_text, std::string_view name, std::uint32_t grant_kind, std::uint32_t source,
                      bool frequency_known, std::uint32_t frequency, bool ignored) {
    std::string text = std::string(time_text) + ": " + std::string(name);
    if (grant_kind == 1) text += ", radio " + std::to_string(source);
    if (frequency_known) text += ", on " + mhz_text(frequency) + " MHz";
    if (ignored) text += ", not followed";
    return text;
}

// What was read from the voice channel outweighs the flag. Unflagged, with algorithm 0x84 and key
// 0x12, the text is "encrypted, AES-256, key 0x0012, its voice channel said so (alg 0x84)".
std::string encryption_text(bool flagged_encrypted, const RadioEvent::EncryptionSync& sync) {
    const std::string prefix = flagged_encrypted ? "flagged encrypted, " : "";
    if (sync.read == 0) return prefix + "unknown (no alg read)";
    char key[24];
    std::snprintf(key, sizeof key, ", key 0x%04X", static_cast<unsigned>(sync.key));
    char alg[24];
    std::snprintf(alg, sizeof alg, " (alg 0x%02X)", static_cast<unsigned>(sync.algorithm));
    // 0x80 is P25's identifier for unencrypted voice. The key is shown only when it isn't zero,
    // and the prefix stays, so a disagreement reads "flagged encrypted, clear (alg 0x80)".
    if (sync.algorithm == 0x80) return prefix + "clear" + (sync.key != 0 ? key : "") + alg;
    std::string kind;
    switch (sync.algorithm) {
        case 0x81:
            kind = "DES";
            break;
        case 0x83:
            kind = "Triple DES";
            break;
        case 0x84:
            kind = "AES-256";
            break;
        case 0xAA:
            kind = "ADP";
            break;
        default:
            kind = "unknown kind";
            break;
    }
    // The prefix is left out because the text already says encrypted; the added words tell that
    // the flag didn't.
    return "encrypted, " + kind + key + (flagged_encrypted ? "" : ", its voice channel said so") + alg;
}

// Whole units, rounded down: 119 seconds is "1 minute ago" and 7,199 is "1 hour ago". Hours are
// the largest unit, so two days read "48 hours ago".
std::string format_ago(std::uint64_t seconds) {
    if (seconds < 60) return "less than a minute ago";
    const bool hours = seconds >= 3'600;
    const std::uint64_t n = hours ? seconds / 3'600 : seconds / 60;
    return std::to_string(n) + (hours ? " hour" : " minute") + (n == 1 ? "" : "s") + " ago";
}

}  // namespace bw
