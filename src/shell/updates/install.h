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

#include "src/base/result.h"

namespace bw {

// Where an install works: the program file to replace, the unpacker, and whether a copy inside a
// build folder refuses to be updated (a developer's build turns that on).
struct InstallPlace {
    std::filesystem::path program;  // empty when the system gave no path
    std::filesystem::path unpacker;
    bool refuse_build_folder = false;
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

// The program file's path once the new one is in place, or a sentence for the user.
Result<std::filesystem::path> install_update(std::string_view zip, const InstallPlace& place);

// What an install leaves behind, removed at the next start: the work folder now; the ".old"
// file is given back to the caller when it is there, to be removed off the UI thread.
std::optional<std::filesystem::path> clean_up_work_folder(const std::filesystem::path& program);

// Up to 20 tries, 0.5 s apart, to delete the old program file.
void remove_old_program(const std::filesystem::path& path);

}  // namespace bw
