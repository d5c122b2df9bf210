#pragma once
// Reading and writing the program's data files: UTF-8 text with CR LF line ends, written whole
// through a temporary file renamed over the old one, so that a crash mid-write never leaves a
// half-written file behind.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.h"

namespace bw {

// Writes `bytes` to a temporary file beside `path`, has them put on the disk and renames the
// temporary over `path`. The temporary's name holds this process's id and a number of its own,
// so no two writers, in one process or in two, ever share one. Stale temporaries of the same
// file are removed first (remove_stale_temporaries).
Status write_file_whole(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporaries of that file which no running process is writing: those of a process
// that has ended, this process's own that it is not writing now, those named as earlier builds
// named them, and any last written more than an hour ago, whoever named it (a new process may
// have been given a dead writer's id). Another running process's recent ones are left alone.
void remove_stale_temporaries(const std::filesystem::path& path);

namespace files_testing {
// Called with the temporary's path once it is on the disk and before the rename; null for none.
void set_before_rename(void (*hook)(const std::filesystem::path& temporary));
}  // namespace files_testing

// Appends `bytes` to the file in one write, making the file when it is missing (not its folder).
// A failure carries the system's description of what went wrong.
Status append_file_bytes(const std::filesystem::path& path, std::string_view bytes);

// The whole file; a failure when it is missing or unreadable.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// Whether the name is taken as far as the system can tell: only its own "not found" counts as
// free. A name whose details can't be had (access denied, a link that loops) is taken, and so is
// a link that points nowhere.
bool path_taken(const std::filesystem::path& path);

// Splits text into lines at LF, dropping a CR before it; a final line end adds no empty line.
std::vector<std::string> split_lines(std::string_view text);

// Reads a data file as lines, leaving out every line that is not valid UTF-8 (and a byte-order
// mark at the start). A missing or unreadable file gives a failure.
Result<std::vector<std::string>> read_text_lines(const std::filesystem::path& path);

// Joins lines with CR LF after each one.
std::string join_crlf(const std::vector<std::string>& lines);

}  // namespace bw
