#pragma once
// The shell's running main window on a real desktop (Wine's virtual desktop with its taskbar):
// the icon calls reach the shell's notification area and are recorded on the way, keys and
// clicks go through SendInput, and the shell's balloon is read back from the shell's process.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/shell/main/life.h"
#include "src/shell/tray_ui.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw::testing {

// Pumps the UI thread's messages until `done` or the time is up (real time: on a real desktop
// the shell and the other process answer in their own time). The last look decides.
inline bool pump_until(const std::function<bool()>& done, int limit_ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    }
    return true;
}

// Handles what arrives for a while, for checks that something does not happen.
inline void pump_for(int ms) {
    pump_until([] { return false; }, ms);
}

inline void send_key(WORD key, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

inline void press_key(WORD key) {
    send_key(key, false);
    send_key(key, true);
}

// A mouse click at a desktop point: left or right button.
inline void click_at(POINT at, bool right) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3]{};
    in[0].type = INPUT_MOUSE;
    in[0].mi.dx = static_cast<LONG>((at.x * 65536 + width / 2) / width);
    in[0].mi.dy = static_cast<LONG>((at.y * 65536 + height / 2) / height);
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1] = in[0];
    in[1].mi.dwFlags = (right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN) | MOUSEEVENTF_ABSOLUTE;
    in[2] = in[0];
    in[2].mi.dwFlags = (right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP) | MOUSEEVENTF_ABSOLUTE;
    SendInput(3, in, sizeof in[0]);
}

// The shell's taskbar window, in the shell's process.
inline HWND taskbar_window() {
    return FindWindowW(L"Shell_TrayWnd", nullptr);
}

// The middle of the notification area's rightmost icon: ours is the only one. The taskbar is as
// high as one icon and lays its icons out from its right end.
inline POINT our_icon_point() {
    RECT r{};
    GetWindowRect(taskbar_window(), &r);
    const LONG side = r.bottom - r.top;
    return POINT{r.right - side / 2, r.top + side / 2};
}

// Whether the shell holds our icon: it accepts a change only for an icon it has.
inline bool icon_in_shell(HWND main_window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = main_window;
    data.uID = tray_icon_id;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// The shell's visible balloon: a balloon tooltip of another process.
struct Balloon {
    HWND window = nullptr;
    std::wstring text;
};

inline BOOL CALLBACK find_balloon(HWND window, LPARAM found) {
    wchar_t name[64]{};
    GetClassNameW(window, name, 64);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    if (process != GetCurrentProcessId() && IsWindowVisible(window) && (style & TTS_BALLOON) &&
        std::wstring(name) == TOOLTIPS_CLASSW) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The tooltip's text lives in the shell's process: ask for it into memory lent there.
inline std::wstring remote_tooltip_text(HWND tooltip) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(tooltip, &process_id);
    const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id);
    if (!process) return {};
    std::wstring text;
    constexpr std::size_t text_offset = 1024, text_units = 512;
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, text_offset + text_units * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    if (remote) {
        TTTOOLINFOW info{};
        info.cbSize = sizeof info;
        info.lpszText = reinterpret_cast<wchar_t*>(remote + text_offset);
        SIZE_T moved = 0;
        if (WriteProcessMemory(process, remote, &info, sizeof info, &moved) &&
            SendMessageW(tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(remote)) &&
            ReadProcessMemory(process, remote, &info, sizeof info, &moved)) {
            // The enumeration names the tool (window and id); its text is asked for apart.
            info.lpszText = reinterpret_cast<wchar_t*>(remote + text_offset);
            const wchar_t nothing = L'\0';
            WriteProcessMemory(process, remote + text_offset, &nothing, sizeof nothing, &moved);
            WriteProcessMemory(process, remote, &info, sizeof info, &moved);
            SendMessageW(tooltip, TTM_GETTEXTW, text_units, reinterpret_cast<LPARAM>(remote));
            wchar_t units[text_units]{};
            if (ReadProcessMemory(process, remote + text_offset, units, sizeof units - sizeof(wchar_t), &moved))
                text = units;
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

inline Balloon shown_balloon() {
    Balloon b;
    EnumWindows(find_balloon, reinterpret_cast<LPARAM>(&b.window));
    if (b.window) b.text = remote_tooltip_text(b.window);
    return b;
}

struct NotifyCall {
    DWORD message;
    std::wstring tip;
    BOOL answer;
};

// What the tray menu showed while it was open, read by the thread that works it.
struct MenuSeen {
    std::vector<std::wstring> rows;  // "-" for a separator
    bool mute_checked = false;
    std::wstring chosen;  // the row highlighted when the last key went in
};

class DesktopTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (HasFatalFailure()) return;
        life = app->life;
        ASSERT_TRUE(life);
        tray = life->tray;
        // Every icon call goes to the shell; the answers are kept.
        tray_testing::set_shell_notify([this](DWORD message, NOTIFYICONDATAW* data) {
            const BOOL answer = Shell_NotifyIconW(message, data);
            calls.push_back({message, data->szTip, answer});
            return answer;
        });
        ASSERT_NE(taskbar_window(), nullptr) << "the desktop has a taskbar";
        SetForegroundWindow(main());
        ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == main(); })) << "the main window is in front";
    }
    void TearDown() override {
        if (app) {
            send_key(VK_F9, true);
            if (app->in_tray.get()) restore_windows(*app, *tray);
            tray->state.hide_pending = false;
            pump();
            NOTIFYICONDATAW data{};
            data.cbSize = sizeof data;
            data.hWnd = main();
            data.uID = tray_icon_id;
            Shell_NotifyIconW(NIM_DELETE, &data);
        }
        tray_testing::set_shell_notify({});
        tray.reset();
        life.reset();
        ShellTest::TearDown();
    }

    HWND main() const { return app->main_window.handle(); }
    int count(DWORD message) const {
        int n = 0;
        for (const auto& c : calls) n += c.message == message;
        return n;
    }
    std::string speech() const { return window_text(app->speech_label); }
    void clear_speech() const { SetWindowTextW(app->speech_label, L""); }

    // F9 pressed, as the user does; the sentence comes at once, the hide a second later.
    void press_f9() {
        press_key(VK_F9);
        ASSERT_TRUE(pump_until([&] { return tray->state.hide_pending || app->in_tray.get(); })) << "F9 reached the program";
    }
    // The hide notice, as the waiting thread gives it a second after F9.
    void hide_now() {
        ASSERT_TRUE(handle_life_notice(*app, *life, NoticeKind::Hide));
        pump();
    }
    void go_to_tray() {
        press_f9();
        if (HasFatalFailure()) return;
        hide_now();
        ASSERT_TRUE(app->in_tray.get());
        ASSERT_TRUE(app->tray_icon_shown.get()) << "the shell took the icon";
    }

    // Right-clicks our icon; a helper thread reads the menu once it shows and types `keys` into it.
    MenuSeen work_tray_menu(std::vector<WORD> keys) {
        MenuSeen seen;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            HWND popup = nullptr;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < end) {
                popup = FindWindowW(L"#32768", nullptr);
                if (popup && IsWindowVisible(popup)) break;
                popup = nullptr;
                Sleep(20);
            }
            if (popup) {
                const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
                const int n = GetMenuItemCount(menu);
                for (int i = 0; i < n; ++i) {
                    wchar_t text[256]{};
                    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
                    if (state & MF_SEPARATOR) {
                        seen.rows.push_back(L"-");
                        continue;
                    }
                    GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
                    seen.rows.push_back(text);
                    if (seen.rows.back() == L"Mute") seen.mute_checked = (state & MF_CHECKED) != 0;
                }
                for (std::size_t k = 0; k < keys.size(); ++k) {
                    if (k + 1 == keys.size()) {
                        Sleep(100);
                        for (int i = 0; i < n; ++i)
                            if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) {
                                wchar_t text[256]{};
                                GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
                                seen.chosen = text;
                            }
                    }
                    press_key(keys[k]);
                    Sleep(50);
                }
            }
            finished = true;
        });
        click_at(our_icon_point(), true);
        // The menu runs inside the icon's message; it returns when the thread has chosen.
        const bool done = pump_until([&] { return finished.load(); }, 8000);
        worker.join();
        EXPECT_TRUE(done);
        pump_for(200);
        return seen;
    }

    std::shared_ptr<ProgramLife> life;
    std::shared_ptr<Tray> tray;
    std::vector<NotifyCall> calls;
};

}  // namespace bw::testing
