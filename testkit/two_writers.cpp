/*
 * Checks that two processes replacing the same file at once never leave a mixed or partial text.
 * The parent starts its own program twice; each copy takes its job from the environment, waits for
 * the other, then writes and reads back the shared file round after round. Every text is derived
 * from its writer's process id, so a reader can rebuild it and compare in full. The copies report
 * through their exit code and last output line, which the parent checks along with the final file
 * and the folder's contents.
 */
#include "testkit/two_writers.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <cstdio>
#include <thread>

#include "platform/process.h"
#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw::testkit {

namespace {

constexpr std::size_t text_bytes = 64 * 1024;
const char* const file_name = "settings.txt";
const char* const ready_folder = "ready";

std::optional<std::uint32_t> number_of(std::string_view digits) {
    const auto n = parse_plain_whole(digits, std::numeric_limits<std::uint32_t>::max());
    if (!n) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// Both copies mark themselves ready and start together, so that their writes overlap from the
// first; a copy whose partner never comes starts alone after 60 s.
void wait_for_partner(const std::filesystem::path& folder) {
    // The marks live in their own subfolder so that counting them never counts the shared file.
    // Each is named by process id, so the two copies cannot make the same one.
    const std::filesystem::path ready = folder / ready_folder;
    std::error_code ec;
    std::filesystem::create_directories(ready, ec);
    (void)write_file_to_disk(ready / std::to_string(current_process_id()), "");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        int marks = 0;
        // An error while listing ends the count early, and the next pass a millisecond later tries
        // again.
        for (std::filesystem::directory_iterator it(ready, ec), end; !ec && it != end; it.increment(ec)) ++marks;
        if (marks >= 2) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

// The round count comes first so that the folder may contain spaces: "50 /tmp/a b" is split at its
// first space only.
std::string writer_job_text(const WriterJob& job) {
    return std::to_string(job.rounds) + " " + path_to_utf8(job.folder);
}

// Gives nothing when the variable is unset, has no space or does not start with a plain whole
// number.
std::optional<WriterJob> writer_job_from_environment() {
    const auto text = environment_text(writer_copy_variable);
    if (!text) return std::nullopt;
    const std::size_t space = text->find(' ');
    if (space == std::string::npos) return std::nullopt;
    const auto rounds = number_of(std::string_view(*text).substr(0, space));
    if (!rounds) return std::nullopt;
    return WriterJob{path_from_utf8(text->substr(space + 1)), static_cast<int>(*rounds)};
}

// Whole lines are added until the text reaches 64 KiB, so it may run slightly over. The id stands
// in every line, so a piece of another writer's text shows wherever it lands.
std::string writer_text(std::uint32_t writer) {
    std::string text;
    for (int line = 0; text.size() < text_bytes; ++line)
        text += "writer " + std::to_string(writer) + " line " + std::to_string(line) + "\r\n";
    return text;
}

std::optional<std::uint32_t> writer_of(std::string_view text) {
    constexpr std::string_view start = "writer ";
    if (!text.starts_with(start)) return std::nullopt;
    const auto writer = number_of(text.substr(start.size(), text.find(' ', start.size()) - start.size()));
    if (!writer || text != writer_text(*writer)) return std::nullopt;
    return writer;
}

// Returns the exit code: 0 after all rounds, 1 at the first failure, with the reason printed. The
// reader is passed in, so different ways of reading can be put to the same test.
int run_writer_copy(const WriterJob& job, FileReader read) {
    const std::uint32_t own = current_process_id();
    const std::string text = writer_text(own);
    const std::filesystem::path file = job.folder / file_name;
    wait_for_partner(job.folder);
    for (int round = 1; round <= job.rounds; ++round) {
        if (auto written = write_file_whole(file, text); !written) {
            std::printf("write %d of %u failed: %s\n", round, own, written.error().c_str());
            return 1;
        }
        const auto back = read(file);
        if (!back) {
            std::printf("read %d of %u failed: %s\n", round, own, back.error().c_str());
            return 1;
        }
        // The partner may have written since, so its text is as good as our own here; only a text
        // that is neither whole fails.
        if (!writer_of(*back)) {
            std::printf("after write %d of %u the file is no writer's whole text (%zu bytes)\n", round, own,
                        back->size());
            return 1;
        }
    }
    std::printf("wrote %d times as %u\n", job.rounds, own);
    return 0;
}

// Returns one message for each fault, and an empty list when all went well. The copies get only
// the filter as argument, not the job, and job must match what they run, since its round count is
// compared with their output.
std::vector<std::string> two_writer_faults(const WriterJob& job, const std::string& gtest_filter) {
    const std::filesystem::path program = running_program_path();
    ProcessRun runs[2];
    {
        // Each thread fills its own element, and both join at the closing brace, before runs is
        // read.
        std::jthread first([&] { runs[0] = run_process(program, {gtest_filter}, 64 * 1024); });
        std::jthread second([&] { runs[1] = run_process(program, {gtest_filter}, 64 * 1024); });
    }
    std::vector<std::string> faults;
    std::vector<std::uint32_t> writers;
    // Must stay the same as the start of the last line printed by run_writer_copy, such as "wrote
    // 50 times as 1234".
    const std::string done = "wrote " + std::to_string(job.rounds) + " times as ";
    for (const ProcessRun& run : runs) {
        // The test program's own lines come first; the copy's is the last.
        std::string said = run.output;
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
        // Keeps the last line only. With no newline left, npos + 1 is 0 and nothing is erased.
        said.erase(0, said.find_last_of('\n') + 1);
        // Process ids are never 0.
        const std::uint32_t writer =
            said.starts_with(done) ? number_of(std::string_view(said).substr(done.size())).value_or(0) : 0;
        if (run.started && run.exit_code == 0 && writer != 0) {
            writers.push_back(writer);
        } else {
            faults.push_back("a copy ended with " + std::to_string(run.exit_code) + ": " + run.output + run.errors);
        }
    }
    // The last write must belong to a copy that succeeded, so if both failed this is reported as
    // well.
    const auto final_text = read_file_bytes(job.folder / file_name);
    const auto final_writer = final_text ? writer_of(*final_text) : std::nullopt;
    if (!final_writer || std::find(writers.begin(), writers.end(), *final_writer) == writers.end())
        faults.push_back("the file at the end is not one copy's whole text");
    std::error_code ec;
    // Anything besides the shared file and the ready folder counts as a fault, such as a temporary
    // file that a write left behind.
    for (std::filesystem::directory_iterator it(job.folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        if (name != file_name && name != ready_folder) faults.push_back("left in the folder: " + name);
    }
    return faults;
}

}  // namespace bw::testkit
