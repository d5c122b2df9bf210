#pragma once
// The main window's event handler: its close, the wake-ups of the workers and the menu commands.
#include <optional>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/app.h"

namespace bw {

// The notices in the order the handler matches them.
enum class NoticeKind : std::uint8_t {
    RadioEvents,
    TwoSecond,
    DriverDone,
    SendToTray,
    Hide,
    OneSecond,
    UpdateChecked,
    UpdateDownloaded,
    JobStopped,
    NextWindow,
    Restore,
    WeatherAlerts,
    WeatherWatch,
    Passes,
};

// The App's notice that an event of this window and id stands for, or none.
std::optional<NoticeKind> match_notice(const App& app, HWND window, UINT id);

void main_window_event(const AppWeak& app, const gui::Event& event);

// Saves and stops everything in its order and ends the message loop.
void on_main_window_close(App& app);

}  // namespace bw
