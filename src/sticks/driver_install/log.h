#pragma once
// "radio driver log.txt": the log of the driver installation, UTF-8 with LF line ends, grown by
// appending and started afresh once it passes 512 KiB; the capture of the driver-install
// library's own lines, which its log window queues and the run moves into the log; and the
// start-up step that writes the built-in library and its licence next to the program.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/driver_host.h"
#include "src/base/clock.h"

namespace bw {

inline constexpr const char* driver_log_name = "radio driver log.txt";
// A log larger than this is deleted before it is opened; one of exactly this size stays.
inline constexpr std::uintmax_t driver_log_limit = 524'288;

// The open log; every write does nothing while it is absent.
struct DriverLog {
    std::unique_ptr<AppendFile> file;
};

// The log in `first_folder`, else in `temporary_folder`, else absent.
DriverLog open_driver_log_in(const std::filesystem::path& first_folder, const std::filesystem::path& temporary_folder);
// The log next to the program (the bare name in the current folder when its folder can't be
// found), else in the user's temporary folder.
DriverLog open_driver_log();
// Appends the text and an LF; write errors are ignored.
void driver_log_line(DriverLog& log, std::string_view text);

// "{} seconds since 1970 (UTC)", 0 for a clock before 1970.
std::string driver_log_time_stamp(WallTime now);

// Sets up the capture of the library's lines: the hidden window, the reader, the logger and
// the log level 1. Without a window nothing is captured and the level stays unset.
void capture_library_log(const DriverLibrary& library);
// What the log window does with one notification: reads one line through the reader (a
// zeroed 4,096-byte buffer), trims it and queues it when it is not empty.
void on_library_log_message();
// Dispatches the messages waiting for this thread, then moves the queued lines into the log,
// each as four spaces and the line.
void pump_messages_while_installing(DriverLog& log);
// Empties the reader slot and the line queue (tests only).
void reset_library_log_capture();

// ---- The built-in files ----

struct WriteOutcome {
    enum class Kind : std::uint8_t { AlreadyThere, Written, Failed };
    Kind kind = Kind::AlreadyThere;
    std::string error;  // for Failed
    bool operator==(const WriteOutcome&) const = default;
};

// Writes `bytes` to "{target}.part", flushes it and renames it to `target` without replacing
// anything there. An existing target is never replaced, whatever it holds.
WriteOutcome write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

struct BuiltInFile {
    std::string name;
    std::span<const std::uint8_t> bytes;
};

// The library the program carries; set by the program's entry before start-up.
void set_built_in_library(std::span<const std::uint8_t> bytes);
std::span<const std::uint8_t> built_in_library();
// "libwdi.dll", then "libwdi LICENSE.txt".
std::vector<BuiltInFile> built_in_driver_files();

// Writes the missing built-in files into `folder` and notes what it did in the log there.
void ensure_libwdi_dll_in(const std::filesystem::path& folder, const std::vector<BuiltInFile>& files);
// The same next to the program; nothing when its folder can't be found.
void ensure_libwdi_dll();

}  // namespace bw
