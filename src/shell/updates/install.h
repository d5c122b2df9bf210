#pragma once
// Putting a downloaded update zip in place of the program file: written to a work folder beside
// the program, checked, unpacked with the system's tar.exe, the one program file in it moved into
// the program's place (the running file keeps going under its ".old" name), and the companion
// files copied beside it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders.h"
#include "src/base/result.h"

namespace bw {

// The file steps of an install, one place so that a test can make any one of them fail.
class InstallFiles {
public:
    virtual ~InstallFiles() = default;
    virtual Status make_folders(const std::filesystem::path& folder);
    virtual Status write_whole(const std::filesystem::path& file, std::string_view bytes);
    // Runs the unpacker on the zip into the folder; true when it ended well.
    virtual bool unpack(const std::filesystem::path& unpacker, const std::filesystem::path& zip,
                        const std::filesystem::path& into);
    virtual std::optional<std::vector<FolderEntry>> list(const std::filesystem::path& folder);
    // Writes a copy of `from` at `to` and has it put on the disk.
    virtual Status stage(const std::filesystem::path& from, const std::filesystem::path& to);
    // Copies `from` into a temporary beside `to`, on the disk, and renames it over `to`: at every
    // moment `to` is the old file or the new one, never a part of either.
    virtual Status put_copy(const std::filesystem::path& from, const std::filesystem::path& to);
    // Renames, replacing a file at `to`.
    virtual Status move(const std::filesystem::path& from, const std::filesystem::path& to);
    virtual void remove(const std::filesystem::path& file);
    virtual void remove_tree(const std::filesystem::path& folder);
};

// The system's own file steps.
InstallFiles& system_install_files();

// Where an install works: the program file to replace, the unpacker, and whether a copy inside a
// build folder refuses to be updated (a developer's build turns that on).
struct InstallPlace {
    std::filesystem::path program;  // empty when the system gave no path
    std::filesystem::path unpacker;
    bool refuse_build_folder = false;
    InstallFiles* files = nullptr;  // the system's when none
};

// The running program, the system's tar.exe and this build's rule.
InstallPlace running_install_place();

// Whether this build refuses updates inside a build folder.
bool build_folder_rule_on();

// Whether some folder on the path of `folder` is named "target" in any letter case.
bool in_build_folder(const std::filesystem::path& folder);

// The program file's path with ".old" after its whole name.
std::filesystem::path old_program_path(const std::filesystem::path& program);

inline constexpr const char* work_folder_name = "update in progress";

// The companion files taken from the folder of the new program file, in this order.
const std::vector<std::string>& companion_file_names();
inline constexpr const char* changed_files_folder = "tunerworks changed files";

// Every file whose extension is "exe" in any letter case, in the folder and below it. A folder
// that can't be listed, or a link met anywhere, gives the "didn't hold" sentence.
Result<std::vector<std::filesystem::path>> collect_program_files(const std::filesystem::path& folder);
Result<std::vector<std::filesystem::path>> collect_program_files(InstallFiles& files,
                                                                 const std::filesystem::path& folder);

// The program file's path once the new one is in place, or a sentence for the user. A program
// stays at the program's name throughout, and a failed step leaves the old one there.
Result<std::filesystem::path> install_update(std::string_view zip, const InstallPlace& place);

// What an install leaves behind, removed at the next start: the work folder and the temporaries
// of the companion files now; the ".old" file is given back to the caller when it is there, to be
// removed off the UI thread.
std::optional<std::filesystem::path> clean_up_work_folder(const std::filesystem::path& program);

// Up to 20 tries, 0.5 s apart, to delete the old program file.
void remove_old_program(const std::filesystem::path& path);

}  // namespace bw
