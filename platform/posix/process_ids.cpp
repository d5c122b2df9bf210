#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "src/base/system.h"

namespace bw {

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

bool process_running(std::uint32_t id) {
    // 0 would ask about this process group and ids past INT_MAX read as -1 (every process).
    if (id == 0 || id > static_cast<std::uint32_t>(INT_MAX)) return false;
    if (::kill(static_cast<pid_t>(id), 0) == 0) return true;
    return errno == EPERM;
}

}  // namespace bw
