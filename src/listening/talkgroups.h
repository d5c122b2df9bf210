#pragma once
// P25 talkgroups as the user knows them: their names in talkgroups.txt, the talkgroups heard and
// ignored in "talkgroup choices.txt" (with the one-time setting aside of an older choices file),
// the order the Talkgroups window lists them in, and the texts of the daily Calls log.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.h"
#include "src/listening/radio/messages.h"

namespace bw {

// One entry of talkgroups.txt. A talkgroup has one entry after any change the program makes; a
// file edited by hand may hold more, and the first counts.
struct NamedTalkgroup {
    std::uint16_t talkgroup = 0;
    std::string name;
    bool operator==(const NamedTalkgroup&) const = default;
};

// The talkgroups heard on a control channel (in the order first heard) and those the user does not
// follow; each list holds a talkgroup at most once.
struct TalkgroupChoices {
    std::vector<std::uint16_t> heard;
    std::vector<std::uint16_t> ignored;
    bool operator==(const TalkgroupChoices&) const = default;
};

// ---- Names ----

std::filesystem::path talkgroups_path();
// A missing or unreadable file gives an empty list; lines that are not UTF-8 or don't read are
// left out one by one.
std::vector<NamedTalkgroup> load_talkgroups();
std::vector<NamedTalkgroup> load_talkgroups(const std::filesystem::path& file);
// "{number}\t{name}": the number trimmed (an optional "+", digits, at most 65,535), the name
// trimmed and not empty, then cleaned as a save writes it.
std::optional<NamedTalkgroup> parse_talkgroups_line(std::string_view line);
// "{}\t{}\r\n", the name cleaned (clean_name); a name with nothing readable left is written as
// "Talkgroup {}".
std::string talkgroups_line(const NamedTalkgroup& entry);
Status save_talkgroups(const std::vector<NamedTalkgroup>& names);
Status save_talkgroups(const std::filesystem::path& file, const std::vector<NamedTalkgroup>& names);
// Removes every entry of the talkgroup, then appends the text cleaned (clean_name: control
// characters, CR, LF and tab among them, made spaces, then trimmed) unless that is empty.
void set_talkgroup_name(std::vector<NamedTalkgroup>& names, std::uint16_t talkgroup, std::string_view text);
std::optional<std::string> find_talkgroup_name(const std::vector<NamedTalkgroup>& names, std::uint16_t talkgroup);
// The user's name, or "Talkgroup {}".
std::string talkgroup_name(const std::vector<NamedTalkgroup>& names, std::uint16_t talkgroup);

// ---- Choices ----

std::filesystem::path talkgroup_choices_path();
// Both lists empty when the file is missing or unreadable; lines that are not UTF-8 are skipped.
TalkgroupChoices load_talkgroup_choices(const std::filesystem::path& file);
// "heard={}" and "ignore={}" lines; any other line is skipped.
TalkgroupChoices parse_talkgroup_choices(std::string_view text);
std::string talkgroup_choices_text(const TalkgroupChoices& choices);
Status save_talkgroup_choices(const std::filesystem::path& file, const TalkgroupChoices& choices);
// True when the talkgroup was new to `heard` and was appended.
bool mark_talkgroup_heard(TalkgroupChoices& choices, std::uint16_t talkgroup);
// True when it was ignored and is followed now; false when it was followed and is ignored now.
bool toggle_talkgroup_ignored(TalkgroupChoices& choices, std::uint16_t talkgroup);
bool is_talkgroup_followed(const TalkgroupChoices& choices, std::uint16_t talkgroup);
std::vector<std::uint16_t> ignored_talkgroups(const TalkgroupChoices& choices);

// What setting an older choices file aside did.
enum class ChoicesMigration : std::uint8_t {
    Nothing,   // no file, no old lines, or the file isn't text
    Migrated,  // copied aside and rewritten without its "encrypted" lines
    Failed,    // the copy couldn't be made or didn't read back equal; the file is untouched
};
// An older choices file also had "encrypted" lines: the file is copied, exactly as it is, to
// "talkgroup choices before encryption change.txt" beside it (or "... 2.txt" and so on when that
// is taken), and only once that copy reads back equal is the file rewritten without them.
ChoicesMigration migrate_talkgroup_choices(const std::filesystem::path& file);

// The Talkgroups window's rows: the heard and the named talkgroups, named ones first by their
// lower-cased names (equal names by number), then the unnamed ones by number.
std::vector<std::uint16_t> talkgroup_rows(const TalkgroupChoices& choices, const std::vector<NamedTalkgroup>& names);
// "{name}, checked" for a followed talkgroup, "{name}, not checked" for an ignored one.
std::string talkgroup_row_text(const std::vector<NamedTalkgroup>& names, const TalkgroupChoices& choices,
                               std::uint16_t talkgroup);

// ---- The Calls log ----

std::filesystem::path calls_folder();
// "{time}: {name}{, radio N}{, on F MHz}{, not followed}".
std::string call_text(std::string_view time_text, std::string_view name, std::uint32_t grant_kind, std::uint32_t source,
                      bool frequency_known, std::uint32_t frequency, bool ignored);
// The encryption part of a call's entry; an `EncryptionSync` whose `read` is 0 says nothing was read.
std::string encryption_text(bool flagged_encrypted, const RadioEvent::EncryptionSync& sync);

// "less than a minute ago", "1 minute ago", "2 hours ago".
std::string format_ago(std::uint64_t seconds);

}  // namespace bw
