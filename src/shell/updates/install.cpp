#include "src/shell/updates/install.h"

#include <chrono>
#include <system_error>

#include "platform/folders.h"
#include "platform/process.h"
#include "src/base/clock.h"
#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/unicode.h"
#include "src/shell/updates/info.h"
#include "src/shell/updates/zip_check.h"

namespace bw {
namespace {

constexpr const char* build_folder_refused =
    "This copy runs from the program's build folder, so it can't be updated. To test updating, copy it into a "
    "folder of its own.";
constexpr const char* not_saved = "The update couldn't be saved in this program's folder.";
constexpr const char* not_unpacked = "The update couldn't be unpacked.";
constexpr const char* not_replaced = "The program file couldn't be replaced.";
constexpr const char* not_put_in_place = "The new program file couldn't be put in place.";

// tar.exe says little; more than this is not an unpacker working normally.
constexpr std::uint64_t unpacker_output_limit = 1'000'000;

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_program_file(const std::filesystem::path& name) {
    const std::string extension = path_to_utf8(name.extension());
    return ascii_equal_ignoring_case(extension, ".exe");
}

Status walk(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found) {
    const auto entries = list_folder(folder);
    if (!entries) return failure(update_not_as_expected);
    for (const FolderEntry& e : *entries) {
        switch (e.kind) {
        case EntryKind::Link:
            // Never followed: a link could lead out of the work folder or round in a loop.
            return failure(update_not_as_expected);
        case EntryKind::Folder:
            if (auto walked = walk(folder / e.name, found); !walked) return walked;
            break;
        case EntryKind::File:
            if (is_program_file(e.name)) found.push_back(folder / e.name);
            break;
        }
    }
    return {};
}

void copy_companions(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const std::string& name : companion_file_names()) {
        const std::filesystem::path file = from / path_from_utf8(name);
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) (void)copy_file_over(file, to / path_from_utf8(name));
    }
    const std::filesystem::path changed = from / changed_files_folder;
    const auto entries = list_folder(changed);
    if (!entries) return;
    std::error_code ec;
    std::filesystem::create_directories(to / changed_files_folder, ec);
    for (const FolderEntry& e : *entries)
        if (e.kind == EntryKind::File) (void)copy_file_over(changed / e.name, to / changed_files_folder / e.name);
}

}  // namespace

bool build_folder_rule_on() {
#ifdef BW_REFUSE_UPDATES_IN_BUILD_FOLDER
    return true;
#else
    return false;
#endif
}

InstallPlace running_install_place() {
    return InstallPlace{running_program_path(), system_program("tar.exe"), build_folder_rule_on()};
}

bool in_build_folder(const std::filesystem::path& folder) {
    for (const std::filesystem::path& part : folder)
        if (ascii_equal_ignoring_case(path_to_utf8(part), "target")) return true;
    return false;
}

std::filesystem::path old_program_path(const std::filesystem::path& program) {
    std::filesystem::path old = program;
    old += ".old";
    return old;
}

const std::vector<std::string>& companion_file_names() {
    static const std::vector<std::string> names = {
        "manual.html", "Change log.txt", "Licenses.txt", "README.txt", "Brindlewick's SDR quiet keys 1.1.nvda-addon",
        "libwdi.dll",  "libwdi LICENSE.txt",
    };
    return names;
}

Result<std::vector<std::filesystem::path>> collect_program_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    if (auto walked = walk(folder, found); !walked) return failure(walked.error());
    return found;
}

Result<std::filesystem::path> install_update(std::string_view zip, const InstallPlace& place) {
    const auto paths = program_paths_of(place.program);
    if (place.refuse_build_folder && paths && in_build_folder(paths->second)) return failure(build_folder_refused);
    if (!paths) return failure(paths.error());
    const auto& [program, folder] = *paths;
    // Nothing is written for a zip whose entries could land outside the work folder.
    if (auto checked = check_update_zip(zip); !checked) return failure(checked.error());

    const std::filesystem::path work = folder / work_folder_name;
    const std::filesystem::path zip_file = work / "update.zip";
    const std::filesystem::path unpacked = work / "unpacked";
    remove_tree(work);
    const auto fail = [&](const char* sentence) -> Result<std::filesystem::path> {
        remove_tree(work);
        return failure(sentence);
    };
    std::error_code ec;
    std::filesystem::create_directories(unpacked, ec);
    if (ec) return fail(not_saved);
    if (!write_file_whole(zip_file, zip)) return fail(not_saved);

    const ProcessRun tar = run_process(place.unpacker, {"-xf", path_to_utf8(zip_file), "-C", path_to_utf8(unpacked)},
                                       unpacker_output_limit);
    if (!tar.started || tar.over_limit || tar.exit_code != 0) return fail(not_unpacked);

    const auto programs = collect_program_files(unpacked);
    if (!programs || programs->size() != 1) return fail(update_not_as_expected);
    const std::filesystem::path new_program = programs->front();

    const std::filesystem::path old = old_program_path(program);
    std::filesystem::remove(old, ec);
    if (!replace_file(program, old)) return fail(not_replaced);
    if (!replace_file(new_program, program)) {
        (void)replace_file(old, program);
        return fail(not_put_in_place);
    }
    copy_companions(new_program.parent_path(), folder);
    remove_tree(work);
    return program;
}

std::optional<std::filesystem::path> clean_up_work_folder(const std::filesystem::path& program) {
    const auto paths = program_paths_of(program);
    if (!paths) return std::nullopt;
    remove_tree(paths->second / work_folder_name);
    const std::filesystem::path old = old_program_path(paths->first);
    std::error_code ec;
    if (!std::filesystem::exists(old, ec)) return std::nullopt;
    return old;
}

void remove_old_program(const std::filesystem::path& path) {
    for (int tries = 1;; ++tries) {
        std::error_code ec;
        if (std::filesystem::remove(path, ec) || !std::filesystem::exists(path, ec)) return;
        // Left for the next start after the last try.
        if (tries == 20) return;
        clock().sleep_for(std::chrono::milliseconds(500));
    }
}

}  // namespace bw
