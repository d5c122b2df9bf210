#pragma once
// The program run as a process of its own, as the user starts it: one of the build's programs,
// linked into a folder of its own below the test's program folder, so that the data files it
// writes beside itself are its own. Its windows are found, pressed and closed from outside, as
// the user or the system would.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/shell/main/single_copy.h"

namespace bw::testing {

using Milliseconds = std::chrono::milliseconds;

// Asks until it holds or the time is up; true when it held.
inline bool poll_until(Milliseconds limit, const std::function<bool()>& holds) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(20);
    }
}

inline std::wstring window_title(HWND window) {
    wchar_t text[512]{};
    const int n = GetWindowTextW(window, text, 512);
    return std::wstring(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

inline std::wstring window_class(HWND window) {
    wchar_t name[64]{};
    const int n = GetClassNameW(window, name, 64);
    return std::wstring(name, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The top-level windows of a process, in z-order, shown or not.
inline std::vector<HWND> process_windows(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->pid) s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A child control of the window whose text contains `text`; none when there is none.
inline HWND control_showing(HWND window, std::wstring_view text) {
    struct Search {
        std::wstring_view text;
        HWND found;
    } search{text, nullptr};
    EnumChildWindows(
        window,
        [](HWND control, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (window_title(control).find(s->text) == std::wstring::npos) return TRUE;
            s->found = control;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// No copy of the program holds the single-copy mutex (the mutex is gone with its last handle).
inline bool single_copy_mutex_free() {
    const HANDLE held = OpenMutexW(SYNCHRONIZE, FALSE, single_copy_mutex_name);
    if (!held) return true;
    CloseHandle(held);
    return false;
}

// Whether a line of the text starts with `start`.
inline bool has_line_starting(std::string_view text, std::string_view start) {
    for (const std::string& line : split_lines(text))
        if (line.starts_with(start)) return true;
    return false;
}

class ProgramRun {
public:
    // The folder is made anew, holding only the program.
    ProgramRun(const std::string& folder_name, const std::wstring& program_name) {
        folder_ = program_folder() / "program runs" / folder_name;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        std::filesystem::create_directories(folder_, ec);
        program_ = folder_ / program_name;
        const std::filesystem::path built = program_folder() / program_name;
        if (!CreateHardLinkW(program_.c_str(), built.c_str(), nullptr)) std::filesystem::copy_file(built, program_, ec);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    // A copy left running holds the single-copy mutex, and every test after it would find it.
    ~ProgramRun() {
        end_if_running();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    const std::filesystem::path& folder() const { return folder_; }
    bool built() const { return std::filesystem::exists(program_); }
    std::filesystem::path file(std::string_view name) const { return folder_ / path_from_utf8(name); }
    void write(std::string_view name, std::string_view bytes) const {
        ASSERT_TRUE(write_file_whole(file(name), bytes)) << std::string(name);
    }
    // The file's bytes; none when it is missing.
    std::optional<std::string> read(std::string_view name) const {
        auto bytes = read_file_bytes(file(name));
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }

    // Starts the program from its folder with these variables added to the test's environment.
    bool start(const std::vector<std::pair<std::wstring, std::wstring>>& variables = {}) {
        end_if_running();
        main_window_ = nullptr;
        std::vector<std::pair<std::wstring, std::optional<std::wstring>>> before;
        for (const auto& [name, value] : variables) {
            wchar_t old[32'768];
            const DWORD n = GetEnvironmentVariableW(name.c_str(), old, 32'768);
            before.emplace_back(name,
                                n > 0 && n < 32'768 ? std::optional<std::wstring>(std::wstring(old, n)) : std::nullopt);
            SetEnvironmentVariableW(name.c_str(), value.c_str());
        }
        std::wstring command = L"\"" + program_.wstring() + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        const bool started = CreateProcessW(program_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                            folder_.c_str(), &si, &process_) != FALSE;
        for (const auto& [name, value] : before)
            SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
        if (!started) return false;
        CloseHandle(process_.hThread);
        process_.hThread = nullptr;
        return true;
    }

    // The main window: of the toolkit's class and titled exactly "Brindlewick's SDR". A message
    // box of the program carries the same title, and a close sent to it would answer it instead.
    HWND main_window() {
        if (main_window_ && IsWindow(main_window_)) return main_window_;
        for (const HWND window : process_windows(process_.dwProcessId))
            if (window_class(window) == gui::window_class_name && window_title(window) == L"Brindlewick's SDR")
                return main_window_ = window;
        return nullptr;
    }
    bool wait_for_main_window(Milliseconds limit) {
        return poll_until(limit, [&] { return main_window() != nullptr && IsWindowVisible(main_window()); });
    }
    // A shown window of the program other than the main window whose title or one of whose
    // controls shows the text.
    HWND window_showing(std::wstring_view text) {
        for (const HWND window : process_windows(process_.dwProcessId)) {
            if (window == main_window() || !IsWindowVisible(window)) continue;
            if (window_title(window).find(text) != std::wstring::npos || control_showing(window, text)) return window;
        }
        return nullptr;
    }
    HWND wait_for_window_showing(std::wstring_view text, Milliseconds limit) {
        HWND found = nullptr;
        poll_until(limit, [&] { return (found = window_showing(text)) != nullptr; });
        return found;
    }
    // A shown popup menu of the program.
    HWND wait_for_menu(Milliseconds limit) {
        HWND found = nullptr;
        poll_until(limit, [&] {
            for (const HWND window : process_windows(process_.dwProcessId))
                if (window_class(window) == L"#32768" && IsWindowVisible(window)) return (found = window) != nullptr;
            return false;
        });
        return found;
    }

    bool ended_within(Milliseconds limit) const {
        return process_.hProcess &&
               WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
    }
    // The running program's process handle; none before a start.
    HANDLE process() const { return process_.hProcess; }
    // 259 (still running) until it ends.
    DWORD exit_code() const {
        DWORD code = STILL_ACTIVE;
        if (process_.hProcess) GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    void end_if_running() {
        if (!process_.hProcess) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 10'000);
        }
        CloseHandle(process_.hProcess);
        process_ = {};
    }

    std::filesystem::path folder_, program_;
    PROCESS_INFORMATION process_{};
    HWND main_window_ = nullptr;
};

}  // namespace bw::testing
