#pragma once
// Two copies of a test program writing one file through the whole-file writer at the same time,
// as two copies of the program do when one starts while the other still saves. The test sets
// the variable below and starts two copies of its own program; in each copy the test environment
// of writer_copy_environment.h sees the variable, does the writes and ends the program before
// any test runs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.h"


namespace bw::testkit {

inline constexpr const char* writer_copy_variable = "BW_WRITER_COPY";

// So many writes of "settings.txt" in the folder.
struct WriterJob {
    std::filesystem::path folder;
    int rounds = 0;
};

// The variable's value for the job.
std::string writer_job_text(const WriterJob& job);
// The job the variable asks of this process; none when it is not set or not a job.
std::optional<WriterJob> writer_job_from_environment();

// A writer's text: 64 KiB of lines that each name the writer, so that a mix of two shows.
std::string writer_text(std::uint32_t writer);
// The writer whose whole text `text` is; none for anything else (a mix, a part).
std::optional<std::uint32_t> writer_of(std::string_view text);

using FileReader = Result<std::string> (*)(const std::filesystem::path& file);

// A copy's side: once both copies are ready, writes the file `rounds` times with its own text and
// reads it back with `read` after each write, which must give one writer's whole text. Prints
// "wrote {rounds} times as {id}" on standard output, or what went wrong; gives the exit code.
int run_writer_copy(const WriterJob& job, FileReader read);

// The test's side, with the variable set to the job: starts two copies of the running program
// at once and waits for both. What went wrong, one line a fault: a copy that failed or said
// something else, a final file that is not one of the copies' whole texts, anything left in the
// folder beside the file.
std::vector<std::string> two_writer_faults(const WriterJob& job, const std::string& gtest_filter);

}  // namespace bw::testkit
