#pragma once
// What the program's website says about updates: update.txt read into an UpdateInfo, dotted
// versions and their order, the "What's new" text of release notes and of the change log shipped
// beside the program, and the escaping of a file name for the download address.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/base/result.h"

namespace bw {

// This build's version; compared with the website's and recorded as "updated from".
std::string_view program_version();
// The address of the program's folder on its website, without a trailing slash ("https://...").
std::string_view update_base_address();
// The same without its scheme, as the first-use text shows it.
std::string_view update_site();

struct UpdateInfo {
    std::string version;      // trimmed; always a valid version
    std::string zip;          // never empty
    std::string sha256_text;  // 64 lower-case hexadecimal digits
    std::string notes;        // everything after the header's closing empty line, line ends LF
    std::uint64_t size = 0;   // the zip's length in bytes

    bool operator==(const UpdateInfo&) const = default;
};

using Version = std::vector<std::uint32_t>;

// Dotted decimal parts, each with an optional "+"; none for anything else.
std::optional<Version> parse_version(std::string_view text);
// Part by part from the left; a list that begins the other is the older one.
bool version_newer(const Version& candidate, const Version& than);

// Invalid byte sequences become U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The update information file; none when it is unreadable.
std::optional<UpdateInfo> parse_update_info(std::string_view text);

// The sections of the notes for versions newer than `since`, joined with CR LF and trimmed.
std::string whats_new_text(std::string_view notes, std::string_view since);

inline constexpr const char* change_log_missing =
    "The change log for this version couldn't be found. It is the file Change log.txt in the program's folder.";

// "What's new" since `from` of "Change log.txt" in `folder`, or the sentence above when that is
// empty (a missing or invalid file reads as empty).
std::string read_change_log(std::string_view from, const std::filesystem::path& folder);

// Digits, ASCII letters, "-", "." and "_" stay; every other byte becomes %XX.
std::string percent_encode(std::string_view text);

// The running program file's full path and its folder.
Result<std::pair<std::filesystem::path, std::filesystem::path>> own_program_paths();
// The same from a given program file path (empty: the system gave none).
Result<std::pair<std::filesystem::path, std::filesystem::path>> program_paths_of(const std::filesystem::path& program);

}  // namespace bw
