#pragma once
// One copy of the program at a time: the named mutex marks a running copy; a second copy asks
// the running one to come back to the front and ends.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace bw {

inline constexpr const wchar_t* single_copy_mutex_name = L"Brindlewicks SDR single copy";
inline constexpr const wchar_t* come_back_message_name = L"Brindlewicks SDR come back";
// The running copy's answer to the come-back message ("BWSD").
inline constexpr LRESULT come_back_reply = 0x42575344;
// 5,000 ms for each window asked.
inline constexpr UINT come_back_timeout_ms = 5000;

// Takes the mutex (with "--updated", waiting up to 50 x 0.3 s for the old copy to let it go).
// A handle: this is the first copy; keep the handle until the process ends and go on. None:
// another copy runs; it was asked to come back and this copy must end with exit code 0 without
// starting the toolkit.
std::optional<HANDLE> take_single_copy(const std::vector<std::string>& args);

// The EnumWindows callback: appends (to the std::vector<HWND> behind `list`) every top-level
// window of the toolkit's class titled exactly "Brindlewick's SDR".
BOOL CALLBACK collect_running_copy_windows(HWND window, LPARAM list);
bool ask_running_copy_to_come_back();
HWND find_running_copy_window();

}  // namespace bw
