/*
 * Writes and renames files through POSIX calls, with errno turned into the failure text, and finds
 * the running program's path, which is empty when it can't be read. The two renames differ in what
 * happens to an existing target: one replaces it, the other fails and leaves it alone.
 */
#include "src/base/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace bw {

Status write_file_to_disk(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failure(std::string("the file couldn't be made: ") + std::strerror(errno));
    const auto fail = [fd](const char* what) -> Status {
        // Taken before close, which may set errno itself.
        const int err = errno;
        ::close(fd);
        return failure(std::string(what) + std::strerror(err));
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A short write is no failure, the loop goes on from done; a result of 0 ends it instead
        // of spinning.
        if (n <= 0) return fail("the file couldn't be written: ");
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("the file couldn't be put on the disk: ");
    if (::close(fd) != 0) return failure(std::string("the file couldn't be written: ") + std::strerror(errno));
    return {};
}

Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return failure(std::strerror(errno));
    return {};
}

Status rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    // EINVAL or ENOSYS means the flag or the call isn't supported; another error, such as EEXIST
    // for a taken name, is final.
    if (err != EINVAL && err != ENOSYS) return failure(std::strerror(err));
    // A file system without the no-replace rename: a hard link can't be made over a name either.
    if (::link(from.c_str(), to.c_str()) != 0) return failure(std::strerror(errno));
    // Both names lead to the same file until this succeeds; if it fails, the new name is taken
    // back.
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
