// A child program for the tests of waiting on another program: it sleeps BW_EXIT_SLEEP_MS
// milliseconds (none when unset), then ends with the code in BW_EXIT_CODE (0 when unset),
// whatever its arguments.
#include <windows.h>

#include <cwchar>

namespace {
unsigned long number_of(const wchar_t* name) {
    wchar_t text[32];
    const DWORD n = GetEnvironmentVariableW(name, text, 32);
    if (n == 0 || n >= 32) return 0;
    return std::wcstoul(text, nullptr, 10);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    Sleep(number_of(L"BW_EXIT_SLEEP_MS"));
    return static_cast<int>(number_of(L"BW_EXIT_CODE"));
}
