/*
 * Decides whether this process is the first copy and, if not, brings the running one forward. The
 * sign is whether the named mutex already existed when this copy asked for it. If it did, each
 * matching window is sent a registered message; only when none gives the agreed reply is a window
 * found by class and title restored and raised from here.
 */
#include "src/shell/main/single_copy.h"

#include <algorithm>
#include <chrono>
#include <cwchar>

#include "platform/win32/gui/gui.h"
#include "src/base/clock.h"

namespace bw {
namespace {

constexpr const wchar_t* main_title = L"Brindlewick's SDR";
// The old copy gets 50 tries, 0.3 s apart, to end after an update.
constexpr int updated_tries = 50;
constexpr auto updated_pause = std::chrono::milliseconds(300);

}  // namespace

BOOL CALLBACK collect_running_copy_windows(HWND window, LPARAM list) {
    wchar_t class_name[256]{};
    wchar_t title[256]{};
    GetClassNameW(window, class_name, 256);
    GetWindowTextW(window, title, 256);
    if (std::wcscmp(class_name, gui::window_class_name) == 0 && std::wcscmp(title, main_title) == 0)
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    // TRUE keeps the enumeration going to the next window.
    return TRUE;
}

bool ask_running_copy_to_come_back() {
    const UINT message = RegisterWindowMessageW(come_back_message_name);
    if (message == 0) return false;
    std::vector<HWND> windows;
    EnumWindows(collect_running_copy_windows, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        // Windows limits which process may come to the front, so this copy passes on its
        // permission before asking.
        AllowSetForegroundWindow(process);
        DWORD_PTR result = 0;
        // A window that hangs, runs out of time or answers otherwise is passed over for the next
        // one.
        if (SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, come_back_timeout_ms, &result) &&
            static_cast<LRESULT>(result) == come_back_reply)
            return true;
    }
    return false;
}

HWND find_running_copy_window() {
    return FindWindowW(gui::window_class_name, main_title);
}

std::optional<HANDLE> take_single_copy(const std::vector<std::string>& args) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, single_copy_mutex_name);
    // Read at once, before another call can change it: CreateMutexW returns a handle even when the
    // mutex already existed.
    DWORD error = GetLastError();
    if (std::find(args.begin(), args.end(), "--updated") != args.end()) {
        for (int tries = 0; error == ERROR_ALREADY_EXISTS && tries < updated_tries; ++tries) {
            // This copy's own handle would keep the mutex alive, and each new try would find it
            // existing.
            if (mutex) CloseHandle(mutex);
            clock().sleep_for(updated_pause);
            mutex = CreateMutexW(nullptr, FALSE, single_copy_mutex_name);
            error = GetLastError();
        }
    }
    // The handle stays open until the process ends: its existence marks the running copy. A
    // mutex that couldn't be made at all lets this copy run as the first.
    if (error != ERROR_ALREADY_EXISTS) return mutex;
    if (mutex) CloseHandle(mutex);
    if (!ask_running_copy_to_come_back()) {
        if (HWND window = find_running_copy_window()) {
            ShowWindow(window, SW_RESTORE);
            SetForegroundWindow(window);
        }
    }
    return std::nullopt;
}

}  // namespace bw
