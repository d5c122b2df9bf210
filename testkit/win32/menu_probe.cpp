// A window-procedure hook DLL that the test driver sets on the program's UI thread: menus can't be
// read from another process, so when the driver sends the registered message "bw_menu_probe" to
// a window, the hook writes every item text of that window's menus (submenus indented by a tab
// per level, a checked item followed by " (checked)"), one line each as UTF-8, to the file named
// by BW_MENU_PROBE.
#include <windows.h>

#include <string>

namespace {

void append_items(HMENU menu, int depth, std::string& out) {
    if (!menu || depth > 4) return;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512]{};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
        const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string line(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, line.data(), n, nullptr, nullptr);
        const bool checked = (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0;
        out += std::string(static_cast<std::size_t>(depth), '\t') + line + (checked ? " (checked)" : "") + "\r\n";
        append_items(GetSubMenu(menu, i), depth + 1, out);
    }
}

void write_menus(HWND window) {
    wchar_t path[MAX_PATH]{};
    if (!GetEnvironmentVariableW(L"BW_MENU_PROBE", path, MAX_PATH)) return;
    std::string out;
    append_items(GetMenu(window), 0, out);
    out += "end\r\n";
    // Written whole under a temporary name and moved in place, so the driver never reads half.
    const std::wstring temporary = std::wstring(path) + L".tmp";
    const HANDLE f = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    CloseHandle(f);
    MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK menu_probe_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && lparam) {
        static const UINT probe = RegisterWindowMessageW(L"bw_menu_probe");
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
        if (call->message == probe) write_menus(call->hwnd);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
