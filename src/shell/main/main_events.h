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

// Saves and stops everything in its order and ends the message loop. While a question runs its own
// message loop, or start-up runs, it closes the questions unanswered instead and the close follows
// once they have returned.
void on_main_window_close(App& app);

// The taskbar's "Close window" reaches the main window as SC_CLOSE, which the system leaves
// unanswered while a question or a dialog window has disabled the main window: this takes it as a
// close all the same.
std::optional<gui::Binding> bind_close_from_taskbar(const AppRef& app);

}  // namespace bw
