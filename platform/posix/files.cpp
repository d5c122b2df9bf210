#include "src/base/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace bw {

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return failure(std::strerror(errno));
    return {};
}

Status rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    if (err != EINVAL && err != ENOSYS) return failure(std::strerror(err));
    // A file system without the no-replace rename: a hard link can't be made over a name either.
    if (::link(from.c_str(), to.c_str()) != 0) return failure(std::strerror(errno));
    if (::unlink(from.c_str()) != 0) {
        const int unlink_err = errno;
        ::unlink(to.c_str());
        return failure(std::strerror(unlink_err));
    }
    return {};
}

std::filesystem::path running_program_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return p;
}

}  // namespace bw
