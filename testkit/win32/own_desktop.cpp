// Runs a test program on a desktop of its own and ends with its exit code:
//
//     bw_own_desktop.exe DESKTOP PROGRAM [ARGUMENTS...]
//
// The foreground window and the keyboard focus belong to a desktop, so test programs run side by
// side on one desktop take them from each other, and a sentence meant for the front window of one
// goes to another's. On a desktop of its own a test program's windows are the only ones.
//
// The desktops are made when the test prefix boots (scripts/wine-prefix), each kept open by a
// program on it: a desktop made here would start Wine's desktop process from the test, and that
// process would outlive the test holding its output open. When the desktop isn't there, the
// program runs on this program's desktop.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Where the argument after `from` starts in a command line, with its quoting as it was given.
const wchar_t* next_argument(const wchar_t* from) {
    bool quoted = false;
    for (; *from != L'\0'; ++from) {
        if (*from == L'"')
            quoted = !quoted;
        else if (*from == L' ' && !quoted)
            break;
    }
    while (*from == L' ') ++from;
    return from;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("bw_own_desktop: give a desktop and a program to run\n", stderr);
        return 2;
    }
    std::wstring child = next_argument(next_argument(GetCommandLineW()));
    HDESK desktop = OpenDesktopW(argv[1], 0, FALSE, GENERIC_ALL);
    std::wstring desktop_path = L"WinSta0\\" + std::wstring(argv[1]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (desktop != nullptr) startup.lpDesktop = desktop_path.data();
    PROCESS_INFORMATION started{};
    // On a loaded machine Wine now and then refuses a start with an internal error that the next
    // try doesn't meet.
    bool started_ok = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 3 && !started_ok; ++attempt) {
        if (attempt > 0) Sleep(500);
        started_ok =
            CreateProcessW(nullptr, child.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
        if (!started_ok) error = GetLastError();
    }
    if (!started_ok) {
        std::fprintf(stderr, "bw_own_desktop: the program couldn't be started (error %lu)\n", error);
        return 3;
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(started.hProcess, &code);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    if (desktop != nullptr) CloseDesktop(desktop);
    return static_cast<int>(code);
}
