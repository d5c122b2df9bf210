#pragma once
// What the base layer needs of the operating system. Declared here and implemented once for
// each system under platform/, so that base reaches nothing above it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/base/clock.h"
#include "src/base/result.h"

namespace bw {

// Makes the file (or empties it), writes all of `bytes` and has the system put them on the disk
// before it returns, so that a rename after it can never publish a file whose bytes were still
// only in memory when the power went.
Status write_file_to_disk(const std::filesystem::path& path, std::string_view bytes);

// Moves `from` over `to`, replacing `to` in one step when it exists.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves `from` to `to` only while nothing is at `to`; fails rather than replace anything there.
Status rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// This process's id, as the system numbers the processes that run.
std::uint32_t current_process_id();
// Whether a process with this id runs now. An id the system keeps to itself (another user's
// process) counts as running; the id of one that ended may have been given to a new process.
bool process_running(std::uint32_t id);

// The full path of the running program file; empty when it can't be had.
std::filesystem::path running_program_path();

// Local calendar fields of a wall-clock time (GCC 12 has no time-zone database).
LocalTime system_local_time(WallTime t);

// Whether the environment variable is set, to anything (an empty value or one that isn't text too).
bool environment_set(std::string_view name);
// Its value as UTF-8; none when it is not set or its value is not valid text.
std::optional<std::string> environment_text(std::string_view name);

}  // namespace bw
