// The Windows-side test driver: starts the program under test, finds its window, sends real
// keystrokes with SendInput, logs every spoken sentence through the speech hook DLL, and checks
// what it is told to. The steps come on the command line:
//
//   bw_test_driver [--results FILE] [--speech FILE] STEP...
//     start PROGRAM                the program, with the speech hook on its process
//     start-second PROGRAM SECONDS another copy of the program, which must end with exit code 0
//                                  in time; the program under test stays the first
//     wait-window TITLE SECONDS    its top-level window with that title appears (not a message box)
//     keys KEY[,KEY...]            keystrokes: alt, down, up, escape, enter, tab, space, delete,
//                                  backspace, f1-f12,
//                                  a letter or digit, with ctrl+ / shift+ / alt+ in front
//     keys-in-place KEY[,KEY...]   the same keystrokes, without first bringing the window waited
//                                  for forward: they go where the program left the focus
//     expect-menu SECONDS          a menu of the program is open
//     expect-no-menu SECONDS       no menu of the program is open
//     expect-speech TEXT SECONDS   a spoken sentence contains TEXT
//     close                        asks the program's window to close
//     wait-exit SECONDS            the program ends, with exit code 0
//     sleep MILLISECONDS
//     mark FILE                    writes FILE (a script outside waits for it, e.g. to take a picture)
//     write FILE LINE              appends LINE and a line end to FILE (the test build's control file)
//     type TEXT                    types TEXT as characters into the focused control
//     wait-dialog TEXT SECONDS     a window of the program other than its main window shows TEXT;
//                                  keystrokes go to it from then on, while it is open
//     speech-mark                  later speech checks look only at sentences said from now on
//     expect-said TEXT SECONDS     a sentence said after the mark is exactly TEXT
//     expect-no-speech TEXT        no sentence said after the mark contains TEXT
//     expect-not-said TEXT         no sentence said after the mark is exactly TEXT
//     expect-control-text NAME TEXT SECONDS   the box after the label NAME ("Status", "Song",
//                                  "Frequency", "Squelch" ...; or a control id) contains TEXT; the
//                                  label is looked for in the window waited for first
//     expect-window-text NAME TEXT SECONDS   the same in the window waited for with wait-dialog only
//     note-control NAME            notes the box's text in the results
//     expect-file-contains FILE TEXT SECONDS  FILE exists and contains TEXT
//     expect-file-lacks FILE TEXT SECONDS    FILE is missing or doesn't contain TEXT
//     expect-file-size FILE BYTES SECONDS     FILE holds at least BYTES bytes
//     expect-tone WAV HZ SECONDS   the last second of the WAV has most of its power at HZ
//     expect-beep WAV HZ HZ SECONDS  the last 3 seconds of the WAV hold a loud tone of the first
//                                  frequency and after it one of the second
//     remember-level WAV           keeps the sound level of the WAV's last half second
//     expect-level WAV louder|quieter|silent|sound SECONDS   the level against the kept one (by 1.4 times)
//                                  (silent: below 0.05% of full scale, sound: above 0.2%)
//     expect-menu-item TEXT present|absent SECONDS   an item of the window's menus contains TEXT
//                                  (a checked item reads "{text} (checked)")
//     expect-list-row N TEXT SECONDS   row N (from 0) of the list box in the dialog waited for
//                                  contains TEXT
//     focus-mark                   later focus checks look only at focus events from now on
//     expect-focus NAME SECONDS    the last focus event after the mark is on the control NAME names
//                                  (as for expect-control-text, or a control whose own text starts
//                                  with NAME), looked for in the window waited for, else the main window
//     expect-no-focus-in-main      no focus event after the mark landed in the main window
//     expect-one-focus NAME SECONDS  as expect-focus, and half a second later that event is still
//                                  the only focus event after the mark
//
// Each check writes "PASS {what}" or "FAIL {what}" as a line; the exit code is the number of
// failed checks.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

std::wstring results_path, speech_path, focus_path;
int failures = 0;
PROCESS_INFORMATION program{};
HWND program_window = nullptr;
HWINEVENTHOOK speech_hook = nullptr;
HWINEVENTHOOK focus_hook = nullptr;
HWND key_target();
void hook_speech();
std::wstring menu_probe_path;  // where the menu probe writes the program's menus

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

void CALLBACK focus_out_of_context(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG, DWORD, DWORD) {
    if (event != EVENT_OBJECT_FOCUS || !hwnd) return;
    char line[32];
    std::snprintf(line, sizeof line, "%llx\r\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
    std::ofstream out(focus_path.c_str(), std::ios::app | std::ios::binary);
    out << line;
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
    menu_probe_path = (speech_path.empty() ? own_folder() + L"menus" : speech_path) + L".menus.txt";
    SetEnvironmentVariableW(L"BW_MENU_PROBE", menu_probe_path.c_str());
    if (!speech_path.empty()) {
        DeleteFileW(speech_path.c_str());
        SetEnvironmentVariableW(L"BW_SPEECH_LOG", speech_path.c_str());
        focus_path = speech_path + L".focus.txt";
        DeleteFileW(focus_path.c_str());
        SetEnvironmentVariableW(L"BW_FOCUS_LOG", focus_path.c_str());
    }
    std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    std::wstring command = L"\"" + path + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    const bool ok = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   folder.empty() ? nullptr : folder.c_str(), &si, &program) != FALSE;
    report(ok, "the program starts");
    if (!ok || speech_path.empty()) return;
    hook_speech();
}

// The speech hook on the program's process: in its context when the DLL can be loaded there.
void hook_speech() {
    if (speech_hook) UnhookWinEvent(speech_hook);
    if (focus_hook) UnhookWinEvent(focus_hook);
    speech_hook = nullptr;
    focus_hook = nullptr;
    const HMODULE dll = LoadLibraryW((own_folder() + L"bw_speech_hook.dll").c_str());
    const auto proc =
        dll ? reinterpret_cast<WINEVENTPROC>(reinterpret_cast<void*>(GetProcAddress(dll, "speech_event"))) : nullptr;
    if (proc) {
        speech_hook = SetWinEventHook(0x8019, 0x8019, dll, proc, program.dwProcessId, 0, WINEVENT_INCONTEXT);
    }
    const auto focus_proc =
        dll ? reinterpret_cast<WINEVENTPROC>(reinterpret_cast<void*>(GetProcAddress(dll, "focus_event"))) : nullptr;
    if (focus_proc)
        focus_hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, dll, focus_proc, program.dwProcessId, 0,
                                     WINEVENT_INCONTEXT);
    if (!focus_hook)
        focus_hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, focus_out_of_context,
                                     program.dwProcessId, 0, WINEVENT_OUTOFCONTEXT);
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
    // A message box carries the program's title too; it is never the window waited for.
    wchar_t cls[16]{};
    GetClassNameW(h, cls, 16);
    if (pid == s->pid && IsWindowVisible(h) && *s->title == title && wcscmp(cls, L"#32770") != 0) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

struct OtherSearch {
    DWORD not_pid;  // 0: any process
    const std::wstring* title;
    HWND found;
};

BOOL CALLBACK find_other_window(HWND h, LPARAM data) {
    auto* s = reinterpret_cast<OtherSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t title[256]{};
    GetWindowTextW(h, title, 256);
    if (pid != GetCurrentProcessId() && (s->not_pid == 0 || pid != s->not_pid) && IsWindowVisible(h) &&
        *s->title == title) {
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
        {L"alt", VK_MENU},      {L"down", VK_DOWN},     {L"up", VK_UP},          {L"left", VK_LEFT},
        {L"right", VK_RIGHT},   {L"escape", VK_ESCAPE}, {L"enter", VK_RETURN},   {L"tab", VK_TAB},
        {L"space", VK_SPACE},   {L"ctrl", VK_CONTROL},  {L"shift", VK_SHIFT},    {L"pageup", VK_PRIOR},
        {L"pagedown", VK_NEXT}, {L"delete", VK_DELETE}, {L"backspace", VK_BACK},
    };
    for (const auto& [n, vk] : names)
        if (name == n) return vk;
    if (name.size() >= 2 && name[0] == L'f')
        return static_cast<WORD>(VK_F1 + std::wcstol(name.c_str() + 1, nullptr, 10) - 1);
    if (name.size() == 1) return static_cast<WORD>(std::towupper(name[0]));
    return 0;
}

void send_chords(const std::wstring& shape);

void send_keys(const std::wstring& shape) {
    if (const HWND target = key_target()) SetForegroundWindow(target);
    send_chords(shape);
}

// Keystrokes go wherever the desktop's keyboard focus is.
void send_chords(const std::wstring& shape) {
    std::size_t start = 0;
    while (start <= shape.size()) {
        const std::size_t comma = shape.find(L',', start);
        const std::wstring chord =
            shape.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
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

bool speech_contains(const std::wstring& text);

// ---- speech after a mark ----

std::size_t speech_mark = 0;

std::string read_all(const std::wstring& path) {
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string all;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) all.append(buf, got);
    CloseHandle(f);
    return all;
}

bool file_exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> said_since_mark() {
    const std::string all = read_all(speech_path);
    std::vector<std::string> lines;
    std::size_t start = std::min(speech_mark, all.size());
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) break;  // a line still being written
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// ---- focus events after a mark ----

std::size_t focus_mark = 0;

std::vector<HWND> focused_since_mark() {
    const std::string all = read_all(focus_path);
    std::vector<HWND> windows;
    std::size_t start = std::min(focus_mark, all.size());
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        if (end == std::string::npos) break;
        windows.push_back(reinterpret_cast<HWND>(
            static_cast<UINT_PTR>(std::strtoull(all.substr(start, end - start).c_str(), nullptr, 16))));
        start = end + 1;
    }
    return windows;
}

std::string window_words(HWND h) {
    if (!h) return "(none)";
    wchar_t cls[32]{}, text[128]{};
    GetClassNameW(h, cls, 32);
    DWORD_PTR got = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &got);
    return utf8(cls) + " \"" + utf8(text) + "\"";
}

// ---- the program's other windows ----

HWND dialog_window = nullptr;

struct DialogSearch {
    DWORD pid;
    std::string text;
    HWND found;
};

BOOL CALLBACK child_has_text(HWND h, LPARAM data) {
    auto* s = reinterpret_cast<DialogSearch*>(data);
    // Asked of the control itself: an edit box of another process keeps its text there.
    std::vector<wchar_t> buf(65536, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 2000, &got);
    if (utf8(buf.data()).find(s->text) != std::string::npos) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK find_dialog(HWND h, LPARAM data) {
    auto* s = reinterpret_cast<DialogSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != s->pid || h == program_window || !IsWindowVisible(h)) return TRUE;
    DialogSearch inner{pid, s->text, nullptr};
    EnumChildWindows(h, child_has_text, reinterpret_cast<LPARAM>(&inner));
    if (inner.found) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

// Where keystrokes go: an open dialog the test waited for, else the main window.
HWND key_target() {
    if (dialog_window && IsWindow(dialog_window) && IsWindowVisible(dialog_window)) return dialog_window;
    dialog_window = nullptr;
    return program_window;
}

// The first list box of a window.
BOOL CALLBACK find_list_box(HWND h, LPARAM out) {
    wchar_t cls[16]{};
    GetClassNameW(h, cls, 16);
    if (_wcsicmp(cls, L"ListBox") != 0) return TRUE;
    *reinterpret_cast<HWND*>(out) = h;
    return FALSE;
}

std::string list_row_text(HWND list, int row) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0, SMTO_ABORTIFHUNG, 2000, &length) ||
        static_cast<LRESULT>(length) == LB_ERR || length > 4000)
        return {};
    wchar_t buf[4096]{};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                        2000, &got);
    return utf8(buf);
}

// ---- controls of the main window ----

struct LabelSearch {
    std::string name;
    HWND label;
};

std::string without_ampersands(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '&') out += c;
    return out;
}

BOOL CALLBACK find_label(HWND h, LPARAM data) {
    auto* s = reinterpret_cast<LabelSearch*>(data);
    wchar_t cls[32]{};
    GetClassNameW(h, cls, 32);
    if (_wcsicmp(cls, L"Static") != 0) return TRUE;
    wchar_t buf[256]{};
    GetWindowTextW(h, buf, 256);
    const std::string text = without_ampersands(utf8(buf));
    if (!s->name.empty() && text.rfind(s->name, 0) == 0) {
        s->label = h;
        return FALSE;
    }
    return TRUE;
}

// The control of `window` (the main window unless given) that a label names: the next window
// after the label among its siblings.
HWND control_named(const std::wstring& name, HWND window = program_window) {
    if (!window) return nullptr;
    wchar_t* end = nullptr;
    const long id = std::wcstol(name.c_str(), &end, 10);
    if (end && *end == 0 && !name.empty()) return GetDlgItem(window, static_cast<int>(id));
    LabelSearch s{utf8(name), nullptr};
    // For the main window, the window waited for comes first (a decoder window has a Status box
    // of its own).
    if (window == program_window) {
        const HWND dialog = key_target();
        if (dialog && dialog != program_window) EnumChildWindows(dialog, find_label, reinterpret_cast<LPARAM>(&s));
    }
    if (!s.label) EnumChildWindows(window, find_label, reinterpret_cast<LPARAM>(&s));
    return s.label ? GetWindow(s.label, GW_HWNDNEXT) : nullptr;
}

BOOL CALLBACK find_own_text(HWND h, LPARAM data) {
    auto* s = reinterpret_cast<LabelSearch*>(data);
    wchar_t buf[256]{};
    GetWindowTextW(h, buf, 256);
    if (!s->name.empty() && without_ampersands(utf8(buf)).rfind(s->name, 0) == 0) {
        s->label = h;
        return FALSE;
    }
    return TRUE;
}

// The control NAME names in the window waited for (else the main window): the one after a label
// of that name, or one whose own text starts with it (a button, a named list).
HWND focus_target(const std::wstring& name) {
    const HWND dialog = key_target();
    HWND control = control_named(name, dialog ? dialog : program_window);
    if (control) return control;
    LabelSearch s{utf8(name), nullptr};
    if (dialog) EnumChildWindows(dialog, find_own_text, reinterpret_cast<LPARAM>(&s));
    return s.label;
}

std::string control_text(HWND h) {
    wchar_t buf[8192]{};
    DWORD_PTR got = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &got);
    return utf8(buf);
}

// ---- the captured sound ----

struct Wav {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::vector<float> left;  // the first channel of the last stretch asked for
};

// The first channel of the last `seconds` of a 16-bit PCM WAV.
bool read_wav_tail(const std::wstring& path, double seconds, Wav& out) {
    const std::string all = read_all(path);
    if (all.size() < 44 || all.compare(0, 4, "RIFF") != 0 || all.compare(8, 4, "WAVE") != 0) return false;
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(all[at]) | static_cast<unsigned char>(all[at + 1])
                                                                                    << 8);
    };
    out.channels = u16(22);
    out.rate = u16(24) | static_cast<std::uint32_t>(u16(26)) << 16;
    if (u16(34) != 16 || out.channels == 0 || out.rate == 0) return false;
    const std::size_t frame = out.channels * 2u;
    const std::size_t frames = (all.size() - 44) / frame;
    const std::size_t want = std::min(frames, static_cast<std::size_t>(seconds * out.rate));
    if (want < out.rate / 10) return false;
    out.left.clear();
    for (std::size_t i = frames - want; i < frames; ++i) {
        const std::size_t at = 44 + i * frame;
        out.left.push_back(static_cast<float>(static_cast<std::int16_t>(u16(at))) / 32768.0f);
    }
    return true;
}

// The share of the signal's power at `hz` (Goertzel), from 0 to 1.
double tone_share(const std::vector<float>& x, double hz, double rate) {
    const double w = 2.0 * 3.14159265358979323846 * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (float v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += static_cast<double>(v) * v;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return total > 0 ? 2.0 * power / (static_cast<double>(x.size()) * total) : 0.0;
}

double rms(const std::vector<float>& x) {
    double total = 0;
    for (float v : x) total += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(total / static_cast<double>(x.size()));
}

double remembered_level = -1.0;

// Whether the last 3 seconds hold a tone of first_hz followed by one of second_hz, each loud and
// dominating a 40 ms window (a two-tone beep).
bool holds_beep(const Wav& wav, double first_hz, double second_hz) {
    const std::size_t window = wav.rate / 25, hop = window / 2;
    std::size_t first_at = 0;
    bool first_found = false;
    for (std::size_t at = 0; at + window <= wav.left.size(); at += hop) {
        const std::vector<float> piece(wav.left.begin() + static_cast<std::ptrdiff_t>(at),
                                       wav.left.begin() + static_cast<std::ptrdiff_t>(at + window));
        if (rms(piece) < 0.03) continue;
        if (!first_found && tone_share(piece, first_hz, wav.rate) > 0.6) {
            first_found = true;
            first_at = at;
        } else if (first_found && at > first_at && tone_share(piece, second_hz, wav.rate) > 0.6) {
            return true;
        }
    }
    return false;
}

// ---- menus ----

// The program's menus can only be read inside its process: the menu probe DLL's hook, set on its
// UI thread, writes them to a file when asked.
HHOOK menu_probe = nullptr;

std::string read_menus() {
    if (!program_window) return {};
    if (!menu_probe) {
        const HMODULE dll = LoadLibraryW((own_folder() + L"bw_menu_probe.dll").c_str());
        const auto proc =
            dll ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(dll, "menu_probe_hook"))) : nullptr;
        if (proc)
            menu_probe =
                SetWindowsHookExW(WH_CALLWNDPROC, proc, dll, GetWindowThreadProcessId(program_window, nullptr));
        if (!menu_probe) return {};
    }
    DeleteFileW(menu_probe_path.c_str());
    DWORD_PTR got = 0;
    SendMessageTimeoutW(program_window, RegisterWindowMessageW(L"bw_menu_probe"), 0, 0, SMTO_ABORTIFHUNG, 2000, &got);
    return read_all(menu_probe_path);
}

void type_text(const std::wstring& text) {
    if (const HWND target = key_target()) SetForegroundWindow(target);
    for (wchar_t c : text) {
        INPUT in[2]{};
        in[0].type = INPUT_KEYBOARD;
        in[0].ki.wScan = c;
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1] = in[0];
        in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
        pump_for(30);
    }
    pump_for(200);
}

bool speech_contains(const std::wstring& text) {
    const std::string want = utf8(text);
    for (const std::string& line : said_since_mark())
        if (line.find(want) != std::string::npos) return true;
    return false;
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
        } else if (step == L"start-second") {
            const std::wstring path = next();
            const double seconds = std::wcstod(next().c_str(), nullptr);
            std::wstring command = L"\"" + path + L"\"";
            const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
            STARTUPINFOW si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION second{};
            DWORD code = 259;
            if (CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder.empty() ? nullptr : folder.c_str(), &si, &second)) {
                if (poll(seconds, [&] { return WaitForSingleObject(second.hProcess, 0) == WAIT_OBJECT_0; }))
                    GetExitCodeProcess(second.hProcess, &code);
                else
                    TerminateProcess(second.hProcess, 1);
                CloseHandle(second.hThread);
                CloseHandle(second.hProcess);
            }
            report(code == 0, "a second copy ends with exit code 0 (" + std::to_string(code) + ")");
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
        } else if (step == L"keys-in-place") {
            send_chords(next());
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
        } else if (step == L"write") {
            const std::wstring file = next();
            const std::string line = utf8(next()) + "\r\n";
            const HANDLE f = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            const bool ok = f != INVALID_HANDLE_VALUE &&
                            WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
            if (!ok) report(false, "the line \"" + line + "\" is written to " + utf8(file));
        } else if (step == L"type") {
            type_text(next());
        } else if (step == L"wait-dialog") {
            const std::string text = utf8(next());
            const double seconds = std::wcstod(next().c_str(), nullptr);
            DialogSearch s{program.dwProcessId, text, nullptr};
            const bool ok = poll(seconds, [&] {
                s.found = nullptr;
                EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&s));
                return s.found != nullptr;
            });
            dialog_window = s.found;
            report(ok, "a window of the program shows \"" + text + "\"");
        } else if (step == L"expect-list-row") {
            const int row = static_cast<int>(std::wcstol(next().c_str(), nullptr, 10));
            const std::string text = utf8(next());
            const double seconds = std::wcstod(next().c_str(), nullptr);
            std::string seen;
            const bool ok = poll(seconds, [&] {
                HWND list = nullptr;
                if (dialog_window) EnumChildWindows(dialog_window, find_list_box, reinterpret_cast<LPARAM>(&list));
                seen = list ? list_row_text(list, row) : std::string("(no list)");
                return seen.find(text) != std::string::npos;
            });
            report(ok, "row " + std::to_string(row) + " of the list shows \"" + text + "\"" +
                           (ok ? "" : " (it shows \"" + seen + "\")"));
        } else if (step == L"focus-mark") {
            focus_mark = read_all(focus_path).size();
        } else if (step == L"expect-focus") {
            const std::wstring name = next();
            const double seconds = std::wcstod(next().c_str(), nullptr);
            HWND wanted = nullptr, last = nullptr;
            const bool ok = poll(seconds, [&] {
                wanted = focus_target(name);
                const auto focused = focused_since_mark();
                last = focused.empty() ? nullptr : focused.back();
                return wanted && last == wanted;
            });
            std::string now;
            if (!ok && program_window) {
                GUITHREADINFO info{};
                info.cbSize = sizeof info;
                if (GetGUIThreadInfo(GetWindowThreadProcessId(program_window, nullptr), &info))
                    now = "; active " + window_words(info.hwndActive) + ", focus " + window_words(info.hwndFocus);
                now += ", in front " + window_words(GetForegroundWindow());
            }
            report(ok, "the focus lands on " + utf8(name) + " with a focus event" +
                           (ok ? "" : " (the last event: " + window_words(last) + now + ")"));
        } else if (step == L"expect-one-focus") {
            const std::wstring name = next();
            const double seconds = std::wcstod(next().c_str(), nullptr);
            HWND wanted = nullptr;
            const auto on_wanted = [&] {
                wanted = focus_target(name);
                const auto focused = focused_since_mark();
                return wanted && !focused.empty() && focused.back() == wanted;
            };
            // A second event may come a little after the first: it is waited for.
            const bool landed = poll(seconds, on_wanted) && (pump_for(500), on_wanted());
            const auto focused = focused_since_mark();
            std::string heard;
            for (const HWND h : focused) heard += (heard.empty() ? "" : ", ") + window_words(h);
            report(landed && focused.size() == 1, "the focus lands on " + utf8(name) + " with one focus event" +
                                                      (landed && focused.size() == 1 ? "" : " (heard: " + heard + ")"));
        } else if (step == L"expect-no-focus-in-main") {
            std::string seen;
            for (const HWND h : focused_since_mark())
                if (program_window && (h == program_window || IsChild(program_window, h))) seen = window_words(h);
            report(seen.empty(), "no focus event lands in the main window" + (seen.empty() ? "" : " (" + seen + ")"));
        } else if (step == L"speech-mark") {
            speech_mark = read_all(speech_path).size();
        } else if (step == L"expect-said") {
            const std::string text = utf8(next());
            const double seconds = std::wcstod(next().c_str(), nullptr);
            const bool ok = poll(seconds, [&] {
                const auto lines = said_since_mark();
                return std::find(lines.begin(), lines.end(), text) != lines.end();
            });
            std::string heard;
            if (!ok)
                for (const auto& line : said_since_mark()) heard += " [" + line + "]";
            report(ok, "the program says exactly \"" + text + "\"" + (ok ? "" : "; it said:" + heard));
        } else if (step == L"expect-not-said") {
            const std::string text = utf8(next());
            const auto lines = said_since_mark();
            report(std::find(lines.begin(), lines.end(), text) == lines.end(),
                   "the program doesn't say exactly \"" + text + "\"");
        } else if (step == L"expect-no-speech") {
            const std::wstring text = next();
            report(!speech_contains(text), "the program doesn't say \"" + utf8(text) + "\"");
        } else if (step == L"expect-control-text") {
            const std::wstring name = next();
            const std::string text = utf8(next());
            const double seconds = std::wcstod(next().c_str(), nullptr);
            std::string seen;
            const bool ok = poll(seconds, [&] {
                const HWND control = control_named(name);
                seen = control ? control_text(control) : std::string("(no such control)");
                return seen.find(text) != std::string::npos;
            });
            report(ok,
                   "the " + utf8(name) + " box shows \"" + text + "\"" + (ok ? "" : " (it shows \"" + seen + "\")"));
        } else if (step == L"expect-window-text") {
            const std::wstring name = next();
            const std::string text = utf8(next());
            const double seconds = std::wcstod(next().c_str(), nullptr);
            std::string seen;
            const bool ok = poll(seconds, [&] {
                const HWND control = dialog_window ? control_named(name, dialog_window) : nullptr;
                seen = control ? control_text(control) : std::string("(no such control)");
                return seen.find(text) != std::string::npos;
            });
            report(ok, "the " + utf8(name) + " box of the window shows \"" + text + "\"" +
                           (ok ? "" : " (it shows \"" + seen + "\")"));
        } else if (step == L"note-control") {
            const std::wstring name = next();
            const HWND control = control_named(name);
            note("the " + utf8(name) + " box shows \"" +
                 (control ? control_text(control) : std::string("(no such control)")) + "\"");
        } else if (step == L"expect-file-contains") {
            const std::wstring file = next();
            const std::string text = utf8(next());
            const double seconds = std::wcstod(next().c_str(), nullptr);
            const bool ok = poll(seconds, [&] { return read_all(file).find(text) != std::string::npos; });
            report(ok, "the file " + utf8(file) + " holds \"" + text + "\"");
        } else if (step == L"expect-file-lacks") {
            const std::wstring file = next();
            const std::string text = utf8(next());
            const double seconds = std::wcstod(next().c_str(), nullptr);
            const bool ok = poll(seconds, [&] { return read_all(file).find(text) == std::string::npos; });
            report(ok, "the file " + utf8(file) + " doesn't hold \"" + text + "\"");
        } else if (step == L"expect-file-size") {
            const std::wstring file = next();
            const double bytes = std::wcstod(next().c_str(), nullptr);
            const double seconds = std::wcstod(next().c_str(), nullptr);
            std::size_t size = 0;
            const bool ok = poll(seconds, [&] {
                size = file_exists(file) ? read_all(file).size() : 0;
                return static_cast<double>(size) >= bytes;
            });
            report(ok, "the file " + utf8(file) + " holds at least " +
                           utf8(std::to_wstring(static_cast<long long>(bytes))) + " bytes (" + std::to_string(size) +
                           ")");
        } else if (step == L"expect-tone") {
            const std::wstring file = next();
            const double hz = std::wcstod(next().c_str(), nullptr);
            const double seconds = std::wcstod(next().c_str(), nullptr);
            double share = 0;
            const bool ok = poll(seconds, [&] {
                Wav wav;
                if (!read_wav_tail(file, 1.0, wav)) return false;
                share = tone_share(wav.left, hz, wav.rate);
                return share > 0.5;
            });
            char what[128];
            std::snprintf(what, sizeof what, "the sound holds the %.0f Hz tone (share %.2f)", hz, share);
            report(ok, what);
        } else if (step == L"expect-beep") {
            const std::wstring file = next();
            const double first = std::wcstod(next().c_str(), nullptr);
            const double second = std::wcstod(next().c_str(), nullptr);
            const double seconds = std::wcstod(next().c_str(), nullptr);
            const bool ok = poll(seconds, [&] {
                Wav wav;
                return read_wav_tail(file, 3.0, wav) && holds_beep(wav, first, second);
            });
            char what[128];
            std::snprintf(what, sizeof what, "the sound holds a beep of %.0f Hz, then %.0f Hz", first, second);
            report(ok, what);
        } else if (step == L"remember-level") {
            Wav wav;
            remembered_level = read_wav_tail(next(), 0.5, wav) ? rms(wav.left) : -1.0;
            char what[96];
            std::snprintf(what, sizeof what, "sound level %.4f kept", remembered_level);
            note(what);
        } else if (step == L"expect-level") {
            const std::wstring file = next();
            const std::wstring how = next();
            const double seconds = std::wcstod(next().c_str(), nullptr);
            double level = -1;
            const bool ok = poll(seconds, [&] {
                Wav wav;
                if (!read_wav_tail(file, 0.5, wav)) return false;
                level = rms(wav.left);
                if (how == L"silent") return level < 0.0005;
                if (how == L"sound") return level >= 0.002;
                if (remembered_level < 0) return false;
                if (how == L"louder") return level > remembered_level * 1.4;
                if (how == L"quieter") return level < remembered_level / 1.4;
                return false;
            });
            char what[160];
            std::snprintf(what, sizeof what, "the sound is %s (level %.4f, kept %.4f)", utf8(how).c_str(), level,
                          remembered_level);
            report(ok, what);
        } else if (step == L"expect-menu-item") {
            const std::string text = utf8(next());
            const bool present = next() == L"present";
            const double seconds = std::wcstod(next().c_str(), nullptr);
            bool read = false;
            const bool ok = poll(seconds, [&] {
                const std::string menus = read_menus();
                read = menus.find("end\r\n") != std::string::npos;
                return read && (menus.find(text) != std::string::npos) == present;
            });
            if (!read) note("the program's menus couldn't be read");
            report(ok, "the menu item \"" + text + "\" is " + (present ? "there" : "gone"));
        } else if (step == L"adopt-window") {
            const std::wstring title = next();
            const double seconds = std::wcstod(next().c_str(), nullptr);
            OtherSearch search{program.dwProcessId, &title, nullptr};
            const bool ok = poll(seconds, [&] {
                search.found = nullptr;
                EnumWindows(find_other_window, reinterpret_cast<LPARAM>(&search));
                return search.found != nullptr;
            });
            report(ok, "a new copy's window \"" + utf8(title) + "\" appears");
            if (ok) {
                DWORD pid = 0;
                GetWindowThreadProcessId(search.found, &pid);
                if (program.hProcess) CloseHandle(program.hProcess);
                if (program.hThread) CloseHandle(program.hThread);
                program = PROCESS_INFORMATION{};
                program.hProcess =
                    OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid);
                program.dwProcessId = pid;
                program_window = search.found;
                dialog_window = nullptr;
                if (menu_probe) UnhookWindowsHookEx(menu_probe);
                menu_probe = nullptr;
                if (!speech_path.empty()) hook_speech();
            }
        } else if (step == L"expect-no-window") {
            const std::wstring title = next();
            const double seconds = std::wcstod(next().c_str(), nullptr);
            OtherSearch search{0, &title, nullptr};
            const bool appeared = poll(seconds, [&] {
                search.found = nullptr;
                EnumWindows(find_other_window, reinterpret_cast<LPARAM>(&search));
                return search.found != nullptr;
            });
            report(!appeared, "no window \"" + utf8(title) + "\" appears");
        } else if (step == L"sleep") {
            pump_for(static_cast<DWORD>(std::wcstol(next().c_str(), nullptr, 10)));
        } else {
            report(false, "a known step: " + utf8(step));
        }
    }
    if (speech_hook) UnhookWinEvent(speech_hook);
    if (focus_hook) UnhookWinEvent(focus_hook);
    if (menu_probe) UnhookWindowsHookEx(menu_probe);
    if (program.hProcess && WaitForSingleObject(program.hProcess, 0) != WAIT_OBJECT_0)
        TerminateProcess(program.hProcess, 1);
    return failures;
}
