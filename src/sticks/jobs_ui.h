#pragma once
// The Windows side of the job bookkeeping: the program's windows as the App and the Win32 calls
// show them, and the hooks' way to the App.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "src/shell/main/app.h"
#include "src/sticks/jobs.h"

namespace bw {

inline WindowHandle window_handle(HWND window) {
    return reinterpret_cast<WindowHandle>(window);
}
inline HWND window_of(WindowHandle handle) {
    return reinterpret_cast<HWND>(handle);
}

// The program's windows over one App; made for the moment of one call.
class AppWindows final : public ProgramWindows {
public:
    explicit AppWindows(App& app) : app_(app) {}

    WindowHandle main_window() override;
    std::vector<WindowHandle> open_window_handles() override;
    bool in_menu_loop() override;
    WindowHandle active_window() override;
    WindowHandle foreground_window() override;
    WindowHandle owner_of(WindowHandle window) override;
    bool exists(WindowHandle window) override;
    WindowHandle window_to_activate(WindowHandle window) override;
    bool main_window_minimised() override;
    bool main_window_enabled() override;
    bool in_tray() override;
    void restore_main_window() override;
    void bring_to_front(WindowHandle window) override;
    void announce(const std::string& sentence) override;
    void retry_restore_later() override;

private:
    App& app_;
};

// The open windows of Planes overhead, ACARS messages, Talking planes, APRS, Weather balloons,
// FT8, Wireless sensors, WSPR and Space station, in that order.
std::vector<HWND> open_window_handles(const App& app);

// A decoder window has closed: its speech label goes, the main window comes forward with the
// focus on its frequency box (unless hidden in the tray or disabled by a dialog), and "Back to
// the radio" is said.
void back_to_radio(App& app, HWND closing_window);

// The hooks reach the App through a weak reference kept for the UI thread.
void remember_app(const AppRef& app);
AppRef remembered_app();

}  // namespace bw
