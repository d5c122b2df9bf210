#include "src/base/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace bw {

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return failure(std::strerror(errno));
    return {};
}

std::filesystem::path running_program_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return p;
}

}  // namespace bw
