#pragma once
// Folders as the update install walks and removes them: an entry that is a link of any kind
// (a symbolic link, a junction, another reparse point) is told apart and never followed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bw {

enum class EntryKind : std::uint8_t { File, Folder, Link };

struct FolderEntry {
    std::filesystem::path name;  // the entry's own name
    EntryKind kind;
};

// The entries of a folder in the order the system lists them ("." and ".." left out); none when
// it can't be listed.
std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

// Removes the folder with everything in it; a link inside is removed itself, never what it
// points to. Errors are ignored.
void remove_tree(const std::filesystem::path& folder);

}  // namespace bw
