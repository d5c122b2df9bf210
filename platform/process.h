#pragma once
// Child programs: run one by its full path without a window, with an empty standard input and
// both outputs read while it runs, and learn its exit code; or start one and leave it running.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct ProcessRun {
    bool started = false;
    // Standard output passed the limit: the program was ended and counts as failed.
    bool over_limit = false;
    std::uint32_t exit_code = 0;
    std::string output;  // standard output, at most the limit
    std::string errors;  // the start of standard error
};

// Runs `program` with `args` and waits for it to end. More than `output_limit` bytes on standard
// output end it at once.
ProcessRun run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::uint64_t output_limit);

// Starts `program` with `args` in its own folder and does not wait; false when it didn't start.
bool start_process(const std::filesystem::path& program, const std::vector<std::string>& args);

// A program of the system's own folder: the folder named by SystemRoot (C:\Windows when it is
// not set), then System32, then the file. Empty where there is no such folder.
std::filesystem::path system_program(std::string_view file_name);

}  // namespace bw
