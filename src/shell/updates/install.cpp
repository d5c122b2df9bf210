/*
 * Puts an update in place of the program file, and tidies up after it at a later start.
 * install_update checks the zip in memory, writes and unpacks it in a work folder, requires
 * exactly one program file in it, and only then lets swap_program touch the installed one; the
 * companions follow. A failure before the swap therefore leaves the installed files as they were.
 * clean_up_work_folder and remove_old_program deal with what remains, the second with retries,
 * since the old file may still be in use.
 */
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

// Goes down through the folders, adding to `found` as it goes. The first failure ends the whole
// walk, and `found` may then hold part of the files.
Status walk(InstallFiles& files, const std::filesystem::path& folder, std::vector<std::filesystem::path>& found) {
    const auto entries = files.list(folder);
    if (!entries) return failure(update_not_as_expected);
    for (const FolderEntry& e : *entries) {
        switch (e.kind) {
        case EntryKind::Link:
            // Never followed: a link could lead out of the work folder or round in a loop.
            return failure(update_not_as_expected);
        case EntryKind::Folder:
            if (auto walked = walk(files, folder / e.name, found); !walked) return walked;
            break;
        case EntryKind::File:
            if (is_program_file(e.name)) found.push_back(folder / e.name);
            break;
        }
    }
    return {};
}

// Each companion goes in whole or not at all; one that fails keeps the old one.
void put_companions(InstallFiles& files, const std::filesystem::path& from, const std::filesystem::path& to) {
    // The program has been swapped by now and a failed copy doesn't undo that, so the results are
    // dropped. A companion the update doesn't hold is skipped and the installed one stays.
    for (const std::string& name : companion_file_names()) {
        const std::filesystem::path file = path_from_utf8(name);
        std::error_code ec;
        // Links were refused when the unpacked folder was walked.
        if (std::filesystem::is_regular_file(from / file, ec)) (void)files.put_copy(from / file, to / file);
    }
    const std::filesystem::path changed = from / changed_files_folder;
    const auto changed_entries = files.list(changed);
    // When the folder can't be listed, none is made beside the program. Only files directly in it
    // are copied; folders below it are not.
    if (!changed_entries) return;
    (void)files.make_folders(to / changed_files_folder);
    for (const FolderEntry& e : *changed_entries)
        if (e.kind == EntryKind::File) (void)files.put_copy(changed / e.name, to / changed_files_folder / e.name);
}

// The old program to ".old" and the new one to the program's name. Where the system lets the
// program file be replaced, the name never stands empty; a running program file on Windows can
// only be renamed, so there it is renamed aside and the new one renamed in right after.
Status swap_program(InstallFiles& files, const std::filesystem::path& program, const std::filesystem::path& unpacked,
                    const std::filesystem::path& work) {
    // A copy of its own, on the disk before it takes the program's name, whatever the unpacker
    // left undone or marked read-only.
    const std::filesystem::path fresh = work / program.filename();
    if (!files.stage(unpacked, fresh)) return failure(not_put_in_place);
    const std::filesystem::path old = old_program_path(program);
    files.remove(old);
    // The copy comes first so that the old program is already kept when the move below replaces it
    // directly.
    if (!files.put_copy(program, old)) {
        files.remove(old);
        return failure(not_replaced);
    }
    if (files.move(fresh, program)) return {};
    // The replacement was refused, so the program itself is renamed over its copy. If that fails
    // too, it still has its name and the copy is deleted.
    if (!files.move(program, old)) {
        files.remove(old);
        return failure(not_replaced);
    }
    // Until this move succeeds no file has the program's name, so nothing else belongs between the
    // two.
    if (files.move(fresh, program)) return {};
    // Back under its name, or as a copy when even that is refused.
    if (!files.move(old, program)) (void)files.put_copy(old, program);
    return failure(not_put_in_place);
}

}  // namespace

Status InstallFiles::make_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return failure(ec.message());
    return {};
}

Status InstallFiles::write_whole(const std::filesystem::path& file, std::string_view bytes) {
    return write_file_whole(file, bytes);
}

bool InstallFiles::unpack(const std::filesystem::path& unpacker, const std::filesystem::path& zip,
                          const std::filesystem::path& into) {
    // `into` must exist already: -C makes tar change to it before unpacking.
    const ProcessRun tar =
        run_process(unpacker, {"-xf", path_to_utf8(zip), "-C", path_to_utf8(into)}, unpacker_output_limit);
    return tar.started && !tar.over_limit && tar.exit_code == 0;
}

std::optional<std::vector<FolderEntry>> InstallFiles::list(const std::filesystem::path& folder) {
    return list_folder(folder);
}

Status InstallFiles::stage(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto bytes = read_file_bytes(from);
    if (!bytes) return failure(bytes.error());
    // Only the bytes are carried over, so a read-only mark on `from` isn't. The whole file is held
    // in memory meanwhile.
    return write_file_to_disk(to, *bytes);
}

Status InstallFiles::put_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto bytes = read_file_bytes(from);
    if (!bytes) return failure(bytes.error());
    return write_file_whole(to, *bytes);
}

Status InstallFiles::move(const std::filesystem::path& from, const std::filesystem::path& to) {
    return replace_file(from, to);
}

void InstallFiles::remove(const std::filesystem::path& file) {
    std::error_code ec;
    // The error code keeps a failed deletion from throwing; a missing file is no error, and a file
    // that can't be deleted goes unreported.
    std::filesystem::remove(file, ec);
}

void InstallFiles::remove_tree(const std::filesystem::path& folder) {
    // Without bw:: the name would mean this method, which would call itself without end.
    bw::remove_tree(folder);
}

InstallFiles& system_install_files() {
    static InstallFiles files;
    return files;
}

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
    // Whole path parts are compared: "D:\src\Target\release" matches, "D:\target practice"
    // doesn't.
    for (const std::filesystem::path& part : folder)
        if (ascii_equal_ignoring_case(path_to_utf8(part), "target")) return true;
    return false;
}

std::filesystem::path old_program_path(const std::filesystem::path& program) {
    std::filesystem::path old = program;
    // += adds to the name itself, where / would start a new part: "radio.exe" becomes
    // "radio.exe.old".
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

Result<std::vector<std::filesystem::path>> collect_program_files(InstallFiles& files,
                                                                 const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    if (auto walked = walk(files, folder, found); !walked) return failure(walked.error());
    return found;
}

Result<std::vector<std::filesystem::path>> collect_program_files(const std::filesystem::path& folder) {
    return collect_program_files(system_install_files(), folder);
}

Result<std::filesystem::path> install_update(std::string_view zip, const InstallPlace& place) {
    const auto paths = program_paths_of(place.program);
    if (place.refuse_build_folder && paths && in_build_folder(paths->second)) return failure(build_folder_refused);
    if (!paths) return failure(paths.error());
    const auto& [program, folder] = *paths;
    // Nothing is written for a zip whose entries could land outside the work folder.
    if (auto checked = check_update_zip(zip); !checked) return failure(checked.error());
    InstallFiles& files = place.files ? *place.files : system_install_files();

    const std::filesystem::path work = folder / work_folder_name;
    const std::filesystem::path zip_file = work / "update.zip";
    const std::filesystem::path unpacked = work / "unpacked";
    // Leftovers of an install that broke off would be counted with the new files: a second program
    // file under "unpacked" would make the count below two.
    files.remove_tree(work);
    // Ends the install from here on: whatever the failing step, the work folder goes before the
    // sentence is returned. The returns above don't use it, as they have written nothing.
    const auto fail = [&](std::string sentence) -> Result<std::filesystem::path> {
        files.remove_tree(work);
        return failure(std::move(sentence));
    };
    if (!files.make_folders(unpacked)) return fail(not_saved);
    if (!files.write_whole(zip_file, zip)) return fail(not_saved);
    if (!files.unpack(place.unpacker, zip_file, unpacked)) return fail(not_unpacked);

    const auto programs = collect_program_files(files, unpacked);
    // None leaves nothing to install, and with two there is no telling which is the program.
    if (!programs || programs->size() != 1) return fail(update_not_as_expected);
    const std::filesystem::path new_program = programs->front();

    if (auto swapped = swap_program(files, program, new_program, work); !swapped) return fail(swapped.error());
    // The folder of the new program file, not "unpacked", because the zip may hold everything
    // inside a folder of its own.
    put_companions(files, new_program.parent_path(), folder);
    files.remove_tree(work);
    return program;
}

std::optional<std::filesystem::path> clean_up_work_folder(const std::filesystem::path& program) {
    const auto paths = program_paths_of(program);
    if (!paths) return std::nullopt;
    remove_tree(paths->second / work_folder_name);
    // Those a copy still running writes, such as the one this copy replaced while it closes, stay.
    for (const std::string& name : companion_file_names())
        remove_stale_temporaries(paths->second / path_from_utf8(name));
    const std::filesystem::path old = old_program_path(paths->first);
    std::error_code ec;
    // Only looked for, not deleted: the copy that was replaced may still be running from it. An
    // error while looking counts as not there.
    if (!std::filesystem::exists(old, ec)) return std::nullopt;
    return old;
}

void remove_old_program(const std::filesystem::path& path) {
    // remove gives false both for a missing file and for a failed deletion, so exists tells them
    // apart. Twenty tries have 19 waits between them, 9.5 s in all.
    for (int tries = 1;; ++tries) {
        std::error_code ec;
        if (std::filesystem::remove(path, ec) || !std::filesystem::exists(path, ec)) return;
        // Left for the next start after the last try.
        if (tries == 20) return;
        clock().sleep_for(std::chrono::milliseconds(500));
    }
}

}  // namespace bw
