// The in-context WinEvent hooks: loaded into the program under test, one logs every sentence that
// the program speaks (the text of the label on which the live-region event is raised), one line
// each, in order, as UTF-8, to the file named by BW_SPEECH_LOG; the other logs the window of every
// focus event, as a screen reader hears where the focus lands, to the file named by BW_FOCUS_LOG.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

constexpr DWORD live_region_changed = 0x8019;

void append_line(const wchar_t* log, const std::wstring& text) {
    wchar_t path[MAX_PATH]{};
    if (!GetEnvironmentVariableW(log, path, MAX_PATH)) return;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string line(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), line.data(), n, nullptr, nullptr);
    line += "\r\n";
    // Opened for each line and appended at the end, so a reader sees whole lines.
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" __declspec(dllexport) void CALLBACK speech_event(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG,
                                                            DWORD, DWORD) {
    if (event != live_region_changed || !hwnd) return;
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    append_line(L"BW_SPEECH_LOG", text);
}

// One line a focus event: the window's handle in hex, which the driver compares with the windows
// it finds.
extern "C" __declspec(dllexport) void CALLBACK
    focus_event(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG, LONG, DWORD, DWORD) {
    if (event != EVENT_OBJECT_FOCUS || !hwnd) return;
    wchar_t line[32]{};
    swprintf(line, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
    append_line(L"BW_FOCUS_LOG", line);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
