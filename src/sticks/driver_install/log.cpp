/*
 * Keeps the driver installation's log file, gathers the library's own lines for it, and puts
 * missing built-in files next to the program. A notification to the log window makes
 * on_library_log_message read a line into a shared queue, and pump_messages_while_installing moves
 * the queue into the log, so library lines reach the file only when the run pumps. The reader and
 * the queue have separate locks that are not held together. The built-in library's bytes have to
 * be set before the start-up step, or libwdi.dll is passed over as having no content.
 */
#include "src/sticks/driver_install/log.h"

#include <array>
#include <chrono>
#include <mutex>
#include <system_error>

#include "src/base/system.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

extern "C" const unsigned char bw_libwdi_licence_txt[];
extern "C" const std::size_t bw_libwdi_licence_txt_size;

namespace bw {

namespace {

// Deletes a file over the limit (errors of both steps ignored), then opens it for appending.
std::unique_ptr<AppendFile> open_log_at(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A missing file sets ec and skips the removal. If the removal itself fails, the oversized
    // file is opened as it is.
    if (!ec && size > driver_log_limit) std::filesystem::remove(path, ec);
    return driver_host().open_for_appending(path);
}

// The reader slot and the line queue, each behind its own lock.
std::mutex reader_mutex;
WdiReadLogger reader_slot = nullptr;
std::mutex queue_mutex;
std::vector<std::string> line_queue;

// A view, not a copy: whoever sets it keeps the bytes alive.
std::span<const std::uint8_t> built_in_library_bytes;

// Its metadata can be read.
bool exists_now(const std::filesystem::path& path) {
    std::error_code ec;
    // symlink_status doesn't follow links, so a link whose target is gone still counts as present.
    const auto status = std::filesystem::symlink_status(path, ec);
    return !ec && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

DriverLog open_driver_log_in(const std::filesystem::path& first_folder, const std::filesystem::path& temporary_folder) {
    DriverLog log;
    log.file =
        open_log_at(first_folder.empty() ? std::filesystem::path(driver_log_name) : first_folder / driver_log_name);
    if (!log.file && !temporary_folder.empty()) log.file = open_log_at(temporary_folder / driver_log_name);
    return log;
}

DriverLog open_driver_log() {
    return open_driver_log_in(program_folder(), driver_host().temporary_folder());
}

void driver_log_line(DriverLog& log, std::string_view text) {
    if (!log.file) return;
    std::string line(text);
    line += '\n';
    log.file->append(line);
}

std::string driver_log_time_stamp(WallTime now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return std::to_string(seconds < 0 ? 0 : seconds) + " seconds since 1970 (UTC)";
}

void capture_library_log(const DriverLibrary& library) {
    const std::optional<void*> window = driver_host().make_log_window(on_library_log_message);
    if (!window) return;
    {
        // The reader is in place before the logger is registered, so the first notification
        // already finds it.
        std::lock_guard lock(reader_mutex);
        reader_slot = library.read_logger;
    }
    // 0x8001 is WM_APP + 1; a buffer size of 0 is the library's default.
    library.register_logger(*window, 0x8001, 0);
    library.set_log_level(1);
}

void on_library_log_message() {
    WdiReadLogger reader = nullptr;
    {
        std::lock_guard lock(reader_mutex);
        // The pointer is copied out so that the lock is not held during the call into the library.
        reader = reader_slot;
    }
    if (!reader) return;
    std::array<char, 4096> buffer{};
    std::uint32_t size = 0;
    if (reader(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &size) < 0) return;
    // The text ends at the first NUL, or after the full 4,096 bytes if there is none; size plays
    // no part in it.
    std::size_t n = 0;
    while (n < buffer.size() && buffer[n] != '\0') ++n;
    const std::string text = valid_utf8(std::string_view(buffer.data(), n));
    const std::string_view line = trim_white_space(text);
    if (line.empty()) return;
    std::lock_guard lock(queue_mutex);
    line_queue.emplace_back(line);
}

void pump_messages_while_installing(DriverLog& log) {
    // Dispatching comes first: it lets the log window queue its lines, and the swap below picks
    // them up in the same call.
    driver_host().dispatch_waiting_messages();
    std::vector<std::string> lines;
    {
        std::lock_guard lock(queue_mutex);
        // Swapping empties the queue at once and keeps the file writing outside the lock.
        lines.swap(line_queue);
    }
    for (const std::string& line : lines) driver_log_line(log, "    " + line);
}

void reset_library_log_capture() {
    {
        std::lock_guard lock(reader_mutex);
        reader_slot = nullptr;
    }
    std::lock_guard lock(queue_mutex);
    line_queue.clear();
}

WriteOutcome write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    if (exists_now(target)) return {};
    std::filesystem::path working = target;
    // For libwdi.dll this is "libwdi.dll.part" in the same folder, so the last step is a plain
    // rename and a half-written file doesn't appear under the target's name.
    working += ".part";
    if (Status written = write_file_flushed(working, bytes); !written) {
        std::filesystem::remove(working, ec);
        return {WriteOutcome::Kind::Failed, written.error()};
    }
    const Status renamed = rename_keeping_target(working, target);
    if (renamed) return {WriteOutcome::Kind::Written, {}};
    std::filesystem::remove(working, ec);
    // The rename also fails when something else created the target since the first check; that
    // counts as already there, not as a failure.
    if (exists_now(target)) return {};
    return {WriteOutcome::Kind::Failed, renamed.error()};
}

void set_built_in_library(std::span<const std::uint8_t> bytes) {
    built_in_library_bytes = bytes;
}

std::span<const std::uint8_t> built_in_library() {
    return built_in_library_bytes;
}

std::vector<BuiltInFile> built_in_driver_files() {
    return {
        {"libwdi.dll", built_in_library_bytes},
        {"libwdi LICENSE.txt", std::span<const std::uint8_t>(bw_libwdi_licence_txt, bw_libwdi_licence_txt_size)},
    };
}

void ensure_libwdi_dll_in(const std::filesystem::path& folder, const std::vector<BuiltInFile>& files) {
    std::vector<WriteOutcome> outcomes;
    bool all_there = true;
    for (const BuiltInFile& f : files) {
        // A program that carries no copy of a file (a test program) has nothing to write.
        outcomes.push_back(f.bytes.empty() ? WriteOutcome{} : write_file_atomically(folder / f.name, f.bytes));
        all_there = all_there && outcomes.back().kind == WriteOutcome::Kind::AlreadyThere;
    }
    // A start that finds everything in place doesn't open the log at all.
    if (all_there) return;
    DriverLog log = open_driver_log_in(folder, driver_host().temporary_folder());
    driver_log_line(log, "Brindlewick's SDR version " BW_VERSION ", at the start, " +
                             driver_log_time_stamp(clock().wall_now()) + ".");
    // clang-format off
    for (std::size_t i = 0; i < files.size(); ++i) {
        // outcomes has one entry per file in the same order, so the index pairs them; a file
        // already there gets no line.
        const WriteOutcome& o = outcomes[i];
        if (o.kind == WriteOutcome::Kind::Written)
            driver_log_line(log, files[i].name +
                                     " was missing next to the program, so the program wrote its own built-in copy there.");
        else if (o.kind == WriteOutcome::Kind::Failed)
            driver_log_line(log, files[i].name +
                                     " is missing next to the program, and the program couldn't write its built-in copy there: " +
                                     o.error);
    }
    // clang-format on
    driver_log_line(log, "");
}

void ensure_libwdi_dll() {
    const std::filesystem::path program = running_program_path();
    if (program.empty() || !program.has_parent_path()) return;
    ensure_libwdi_dll_in(program.parent_path(), built_in_driver_files());
}

}  // namespace bw
