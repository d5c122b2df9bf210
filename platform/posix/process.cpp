/*
 * Runs child programs with posix_spawn. run_process joins the child's three standard streams to
 * pipes, drains output and errors together until both end or the output limit is passed, then
 * collects the exit status. start_process uses no pipes and returns at once. Both build their
 * argument list with argv_of.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace bw {
namespace {

// Error text past this size is still read but dropped, so the child doesn't block on a full pipe.
constexpr std::size_t errors_kept = 64 * 1024;

// Owns both ends of a pipe; -1 marks an end that is closed or was never opened, so closing twice
// does nothing and an early return leaks no descriptor.
struct Pipe {
    int read = -1, write = -1;
    ~Pipe() { close_both(); }
    bool open() {
        int ends[2];
        // Close-on-exec keeps these descriptors out of the child; the copies made by dup2 on 0, 1
        // and 2 don't carry the flag and stay open there.
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        read = ends[0];
        write = ends[1];
        return true;
    }
    void close_read() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void close_write() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    void close_both() {
        close_read();
        close_write();
    }
};

std::vector<char*> argv_of(const std::filesystem::path& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into storage, so it must be complete before they are taken and must
    // outlive argv.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

ProcessRun run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::uint64_t output_limit) {
    ProcessRun run;
    Pipe out, err, in;
    if (!out.open() || !err.open() || !in.open()) return run;
    // Nothing is ever written to its input: it reads an end at once.
    in.close_write();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    std::vector<std::string> storage;
    std::vector<char*> argv = argv_of(program, args, storage);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    in.close_read();
    // The write ends must go from this process too, or the reads below would never see an end.
    out.close_write();
    err.close_write();
    if (spawned != 0) return run;

    int status = 0;
    // posix_spawn reports a program that can't be run as exit code 127 of the child.
    run.started = true;
    // Both pipes are watched at once: reading one to its end first could leave the child stuck
    // writing to the other.
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    char buffer[64 * 1024];
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& fd : fds) {
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fd.fd, buffer, sizeof buffer);
            if (got <= 0) {
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
                fd.fd = -1;
                --open_pipes;
                continue;
            }
            const auto n = static_cast<std::size_t>(got);
            if (fd.fd == out.read) {
                // Exactly the limit is allowed. With a limit of 100000, 65536 bytes held and 40000
                // arriving, 105536 is too much and the child is killed.
                if (run.output.size() + n > output_limit) {
                    run.over_limit = true;
                    run.output.clear();
                    ::kill(pid, SIGKILL);
                    open_pipes = 0;
                    break;
                }
                run.output.append(buffer, n);
            } else if (run.errors.size() < errors_kept) {
                // With 65000 bytes held and 1000 arriving, only 536 are added.
                run.errors.append(buffer, std::min(n, errors_kept - run.errors.size()));
            }
        }
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.exit_code = static_cast<std::uint32_t>(WEXITSTATUS(status));
        // A program may return 127 by itself, so this counts as not started only when its file is
        // missing.
        if (run.exit_code == 127 && !std::filesystem::exists(program)) run.started = false;
    } else {
        // Ended by a signal, as after the kill above.
        run.exit_code = 1;
    }
    return run;
}

bool start_process(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    std::vector<char*> argv = argv_of(program, args, storage);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Nobody waits for it; a child left behind is collected when this process ends.
    return true;
}

// The Windows system folder has no counterpart here: its programs are not found.
std::filesystem::path system_program(std::string_view) { return {}; }

}  // namespace bw
