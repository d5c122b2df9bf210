// The Windows-side test driver: starts the program under test, finds its window, sends real
// keystrokes with SendInput, logs every spoken sentence through the speech hook DLL, and checks
// what it is told to. The steps come on the command line:
//
//   bw_test_driver [--results FILE] [--speech FILE] STEP...
//     start PROGRAM                the program, with the speech hook on its process
//     wait-window TITLE SECONDS    its top-level window with that title appears
//     keys KEY[,KEY...]            keystrokes: alt, down, up, escape, enter, tab, space, f1-f12,
//                                  a letter or digit, with ctrl+ / shift+ / alt+ in front
//     expect-menu SECONDS          a menu of the program is open
//     expect-no-menu SECONDS       no menu of the program is open
//     expect-speech TEXT SECONDS   a spoken sentence contains TEXT
//     close                        asks the program's window to close
//     wait-exit SECONDS            the program ends, with exit code 0
//     sleep MILLISECONDS
//     mark FILE                    writes FILE (a script outside waits for it, e.g. to take a picture)
//
// Each check writes "PASS {what}" or "FAIL {what}" as a line; the exit code is the number of
// failed checks.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring results_path, speech_path;
int failures = 0;
PROCESS_INFORMATION program{};
HWND program_window = nullptr;
HWINEVENTHOOK speech_hook = nullptr;

void report(bool ok, const std::string& what) {
    const std::string line = std::string(ok ? "PASS " : "FAIL ") + what;
    if (!ok) ++failures;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (!results_path.empty()) {
        std::ofstream out(results_path.c_str(), std::ios::app | std::ios::binary);
        out << line << "\r\n";
    }
}

void note(const std::string& text) {
    std::printf("note: %s\n", text.c_str());
    if (!results_path.empty()) {
        std::ofstream out(results_path.c_str(), std::ios::app | std::ios::binary);
        out << "note: " << text << "\r\n";
    }
}

// Waits, handling this thread's messages (an out-of-context hook needs them).
void pump_for(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const DWORD now = GetTickCount();
        if (static_cast<LONG>(end - now) <= 0) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(end - now, 50), QS_ALLINPUT);
    }
}

template <class F>
bool poll(double seconds, F&& done) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds * 1000);
    for (;;) {
        if (done()) return true;
        if (static_cast<LONG>(end - GetTickCount()) <= 0) return false;
        pump_for(50);
    }
}

void CALLBACK speech_out_of_context(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG, DWORD, DWORD) {
    if (event != 0x8019 || !hwnd) return;
    wchar_t buf[4096]{};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &got);
    std::ofstream out(speech_path.c_str(), std::ios::app | std::ios::binary);
    out << utf8(buf) << "\r\n";
}

std::wstring own_folder() {
    wchar_t path[MAX_PATH]{};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

void start(const std::wstring& path) {
    if (!speech_path.empty()) {
        DeleteFileW(speech_path.c_str());
        SetEnvironmentVariableW(L"BW_SPEECH_LOG", speech_path.c_str());
    }
    std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    std::wstring command = L"\"" + path + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    const bool ok = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   folder.empty() ? nullptr : folder.c_str(), &si, &program) != FALSE;
    report(ok, "the program starts");
    if (!ok || speech_path.empty()) return;
    const HMODULE dll = LoadLibraryW((own_folder() + L"bw_speech_hook.dll").c_str());
    const auto proc = dll ? reinterpret_cast<WINEVENTPROC>(reinterpret_cast<void*>(GetProcAddress(dll, "speech_event")))
                          : nullptr;
    if (proc) {
        speech_hook = SetWinEventHook(0x8019, 0x8019, dll, proc, program.dwProcessId, 0, WINEVENT_INCONTEXT);
    }
    if (!speech_hook) {
        note("the in-context speech hook couldn't be set; sentences are read from outside");
        speech_hook = SetWinEventHook(0x8019, 0x8019, nullptr, speech_out_of_context, program.dwProcessId, 0,
                                      WINEVENT_OUTOFCONTEXT);
    }
}

struct Search {
    DWORD pid;
    const std::wstring* title;
    HWND found;
};

BOOL CALLBACK find_window(HWND h, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t title[256]{};
    GetWindowTextW(h, title, 256);
    if (pid == s->pid && IsWindowVisible(h) && *s->title == title) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK find_menu(HWND h, LPARAM data) {
    wchar_t cls[16]{};
    GetClassNameW(h, cls, 16);
    if (wcscmp(cls, L"#32768") == 0 && IsWindowVisible(h)) {
        *reinterpret_cast<bool*>(data) = true;
        return FALSE;
    }
    return TRUE;
}

bool menu_open() {
    if (!program_window) return false;
    const DWORD thread = GetWindowThreadProcessId(program_window, nullptr);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(thread, &info) && (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE))) return true;
    bool found = false;
    EnumWindows(find_menu, reinterpret_cast<LPARAM>(&found));
    return found;
}

WORD key_code(const std::wstring& name) {
    static const std::pair<const wchar_t*, WORD> names[] = {
        {L"alt", VK_MENU}, {L"down", VK_DOWN}, {L"up", VK_UP}, {L"left", VK_LEFT}, {L"right", VK_RIGHT},
        {L"escape", VK_ESCAPE}, {L"enter", VK_RETURN}, {L"tab", VK_TAB}, {L"space", VK_SPACE},
        {L"ctrl", VK_CONTROL}, {L"shift", VK_SHIFT}, {L"pageup", VK_PRIOR}, {L"pagedown", VK_NEXT},
    };
    for (const auto& [n, vk] : names)
        if (name == n) return vk;
    if (name.size() >= 2 && name[0] == L'f') return static_cast<WORD>(VK_F1 + std::wcstol(name.c_str() + 1, nullptr, 10) - 1);
    if (name.size() == 1) return static_cast<WORD>(std::towupper(name[0]));
    return 0;
}

void send_keys(const std::wstring& shape) {
    if (program_window) SetForegroundWindow(program_window);
    std::size_t start = 0;
    while (start <= shape.size()) {
        const std::size_t comma = shape.find(L',', start);
        const std::wstring chord = shape.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        std::vector<WORD> keys;
        std::size_t part = 0;
        while (part <= chord.size()) {
            const std::size_t plus = chord.find(L'+', part);
            keys.push_back(key_code(chord.substr(part, plus == std::wstring::npos ? std::wstring::npos : plus - part)));
            if (plus == std::wstring::npos) break;
            part = plus + 1;
        }
        std::vector<INPUT> inputs;
        for (WORD k : keys) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = k;
            inputs.push_back(in);
        }
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = *it;
            in.ki.dwFlags = KEYEVENTF_KEYUP;
            inputs.push_back(in);
        }
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        pump_for(300);
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
}

bool speech_contains(const std::wstring& text) {
    std::ifstream in(speech_path.c_str(), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(utf8(text)) != std::string::npos;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& step = args[i];
        const auto next = [&]() -> std::wstring { return i + 1 < args.size() ? args[++i] : std::wstring(); };
        if (step == L"--results") {
            results_path = next();
        } else if (step == L"--speech") {
            speech_path = next();
        } else if (step == L"start") {
            start(next());
        } else if (step == L"wait-window") {
            const std::wstring title = next();
            const double seconds = std::wcstod(next().c_str(), nullptr);
            Search s{program.dwProcessId, &title, nullptr};
            const bool ok = poll(seconds, [&] {
                EnumWindows(find_window, reinterpret_cast<LPARAM>(&s));
                return s.found != nullptr;
            });
            if (ok) program_window = s.found;
            report(ok, "the window \"" + utf8(title) + "\" appears");
        } else if (step == L"keys") {
            send_keys(next());
        } else if (step == L"expect-menu") {
            report(poll(std::wcstod(next().c_str(), nullptr), menu_open), "a menu is open");
        } else if (step == L"expect-no-menu") {
            report(poll(std::wcstod(next().c_str(), nullptr), [] { return !menu_open(); }), "no menu is open");
        } else if (step == L"expect-speech") {
            const std::wstring text = next();
            report(poll(std::wcstod(next().c_str(), nullptr), [&] { return speech_contains(text); }),
                   "the program says \"" + utf8(text) + "\"");
        } else if (step == L"close") {
            if (program_window) PostMessageW(program_window, WM_CLOSE, 0, 0);
        } else if (step == L"wait-exit") {
            const DWORD ms = static_cast<DWORD>(std::wcstod(next().c_str(), nullptr) * 1000);
            const bool ended = program.hProcess && poll(ms / 1000.0, [] {
                return WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0;
            });
            DWORD code = 259;
            if (ended) GetExitCodeProcess(program.hProcess, &code);
            report(ended && code == 0, "the program ends with exit code 0 (" + std::to_string(code) + ")");
        } else if (step == L"mark") {
            const HANDLE f = CreateFileW(next().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        } else if (step == L"sleep") {
            pump_for(static_cast<DWORD>(std::wcstol(next().c_str(), nullptr, 10)));
        } else {
            report(false, "a known step: " + utf8(step));
        }
    }
    if (speech_hook) UnhookWinEvent(speech_hook);
    if (program.hProcess && WaitForSingleObject(program.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(program.hProcess, 1);
    return failures;
}
