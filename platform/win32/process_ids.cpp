#include <windows.h>

#include "src/base/system.h"

namespace bw {

std::uint32_t current_process_id() {
    return GetCurrentProcessId();
}

bool process_running(std::uint32_t id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process that ended stays openable while anyone holds a handle to it.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace bw
