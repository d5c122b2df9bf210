/*
 * Lists one folder level and removes whole trees. A folder that can't be opened gives none, an
 * empty one an empty list; removal errors are dropped.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace bw {

std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<FolderEntry> entries;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        EntryKind kind = EntryKind::File;
        // lstat looks at the link itself, so a link to a folder is a Link and not a Folder. An
        // entry it can't read stays a File.
        if (::lstat((folder / name).c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                kind = EntryKind::Link;
            else if (S_ISDIR(st.st_mode))
                kind = EntryKind::Folder;
        }
        entries.push_back({std::filesystem::path(name), kind});
    }
    ::closedir(dir);
    return entries;
}

void remove_tree(const std::filesystem::path& folder) {
    // The standard library's removal never follows a symbolic link here.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace bw
