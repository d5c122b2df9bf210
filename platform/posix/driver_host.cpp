/*
 * Implements the driver host with POSIX calls, plus two file operations that report failures as
 * text. The library and window calls give none, so an installation run can't get past them here,
 * while the administrator check, temporary folder and append file do real work.
 */
#include "platform/driver_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bw {

namespace {

// Code 2, for example, gives "No such file or directory (os error 2)".
std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

class PosixAppendFile final : public AppendFile {
public:
    // Takes ownership of the descriptor, which the destructor closes.
    explicit PosixAppendFile(int fd) : fd_(fd) {}
    ~PosixAppendFile() override { ::close(fd_); }
    void append(std::string_view bytes) override {
        // A write may take only part of the bytes, so the loop goes on with the rest; an error
        // drops what is left.
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
};

// The native build installs no driver: no library loads and there is no window to make.
class PosixDriverHost final : public DriverHost {
public:
    bool user_is_admin() override { return ::geteuid() == 0; }
    std::optional<DriverLibrary> load_library(const std::filesystem::path&, std::span<const std::uint8_t>) override {
        return std::nullopt;
    }
    std::optional<void*> make_log_window(std::function<void()>) override { return std::nullopt; }
    void dispatch_waiting_messages() override {}
    std::filesystem::path temporary_folder() override {
        // The error-code overload reports a failure through `ec` instead of throwing.
        std::error_code ec;
        auto folder = std::filesystem::temp_directory_path(ec);
        return ec ? std::filesystem::path() : folder;
    }
    std::unique_ptr<AppendFile> open_for_appending(const std::filesystem::path& path) override {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return nullptr;
        return std::make_unique<PosixAppendFile>(fd);
    }
};

}  // namespace

DriverHost& system_driver_host() {
    static PosixDriverHost host;
    return host;
}

// On failure the file stays behind, empty or partly written, as its old contents went at the open.
Status write_file_flushed(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failure(os_error_text(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            // Saved before the close, which may change errno. A write of 0 bytes sets no errno, so
            // EIO stands in.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return failure(os_error_text(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return failure(os_error_text(err));
    }
    ::close(fd);
    return {};
}

Status rename_keeping_target(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks and renames in one step, so no file can appear at `to` in between; an
    // existing one fails with EEXIST.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    return failure(os_error_text(errno));
}

}  // namespace bw
