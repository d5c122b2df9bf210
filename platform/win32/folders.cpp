/*
 * Lists the direct entries of a folder and deletes whole trees. remove_tree calls list_folder for
 * each real folder and itself for each entry, so contents go before their folder. Links are
 * removed without touching what they point at.
 */
#include "platform/folders.h"

#include <windows.h>

namespace bw {

std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"*").wstring();
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<FolderEntry> entries;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        EntryKind kind = EntryKind::File;
        // Symbolic links, junctions and every other reparse point.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            kind = EntryKind::Link;
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            kind = EntryKind::Folder;
        entries.push_back({std::filesystem::path(name), kind});
    } while (FindNextFileW(search, &found));
    // Read before FindClose can change it. Any other error means the listing was cut short, and a
    // partial list is not returned.
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return std::nullopt;
    return entries;
}

void remove_tree(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // The system refuses to delete read-only files and folders.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(folder.c_str());
        return;
    }
    // A link to a folder goes as a folder of its own, without entering it.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (const auto entries = list_folder(folder))
            for (const FolderEntry& e : *entries) remove_tree(folder / e.name);
    }
    // Only an empty folder can be removed, so an entry that couldn't be deleted keeps its parent
    // folders too.
    RemoveDirectoryW(folder.c_str());
}

}  // namespace bw
