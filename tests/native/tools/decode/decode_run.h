#pragma once
// The decode program (or another of the tools) run as a user runs it: its exit code and what it
// wrote on each stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/files.h"

extern char** environ;

namespace bw {

struct DecodeRun {
    int exit_code = -1;
    std::string out, err;
};

inline DecodeRun run_program(const char* program, const std::filesystem::path& dir, std::vector<std::string> args) {
    const std::string out_file = (dir / "stdout.txt").string(), err_file = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    DecodeRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file_bytes(out_file).value_or("");
    run.err = read_file_bytes(err_file).value_or("");
    return run;
}

inline DecodeRun run_decode(const std::filesystem::path& dir, std::vector<std::string> args) {
    return run_program(BW_DECODE_PROGRAM, dir, std::move(args));
}

// In a line of words such as "  icao 4840D6 alt 38000 ft", the word after `key`: "38000" for
// "alt"; nothing when the key is not there.
inline std::optional<std::string> word_after(std::string_view line, std::string_view key) {
    const std::string padded = " " + std::string(line) + " ";
    const auto at = padded.find(" " + std::string(key) + " ");
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + key.size() + 2;
    return padded.substr(start, padded.find(' ', start) - start);
}

// The word after `key` read as a number; not a number when it is missing.
inline double number_after(std::string_view line, std::string_view key) {
    const auto word = word_after(line, key);
    return word ? std::stod(*word) : std::nan("");
}

}  // namespace bw
