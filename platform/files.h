#pragma once
// File-system operations that differ between the systems.
#include <filesystem>

#include "src/base/result.h"

namespace bw {

// Moves `from` over `to`, replacing `to` in one step when it exists.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The full path of the running program file; empty when it can't be had.
std::filesystem::path running_program_path();

}  // namespace bw
