#pragma once
// The Weather alerts heard window: the list of the alerts heard since the program opened, newest
// first, in a dialog window of its own (one dialog window at a time); and the checks in force
// that decide which alerts speak and wake the user.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/result.h"
#include "src/shell/main/app.h"
#include "src/weather/alert_checklist.h"
#include "src/weather/alerts_heard.h"

namespace bw {

inline constexpr const char* alerts_heard_window_title = "Weather alerts heard";

// The stored alert checklist, or the 36 starting checks when none is stored.
std::vector<std::string> current_alert_checks(const App& app);

// Adds an entry at the local time now ("internet" or "weather radio" as the source) and shows it
// in an open window at once.
void add_alert_heard(App& app, std::string_view alert, std::string_view source, HeardStatus status);

class AlertsHeardWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND label = nullptr, list = nullptr, close_button = nullptr, speech_label = nullptr;
    // The App keeps this record in its slots until it drops them, so it outlives every handler.
    App* app = nullptr;
    // Dropped before the window.
    std::optional<gui::Binding> escape_binding, focus_binding, list_binding, event_binding;
};

// Opens the window unless it or another dialog window is open (then nothing happens).
void open_alerts_heard(App& app);
void open_alerts_heard(const AppRef& app);
Result<std::shared_ptr<AlertsHeardWindow>> build_alerts_heard_window(App& app);
// Closes the window, saying nothing.
void close_alerts_heard(App& app);

// The Alert checklist: the alert kinds that speak and switch the radio, ticked with Space.
class AlertChecklistWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND label = nullptr, list = nullptr, put_back_button = nullptr, close_button = nullptr, speech_label = nullptr;
    std::vector<ChecklistRow> rows;
    AlertChecks checks;  // the working copy, stored at closing when changed
    App* app = nullptr;  // as AlertsHeardWindow's
    std::optional<gui::Binding> escape_binding, focus_binding, list_binding, event_binding;
};

// Opens the window unless it or another dialog window is open (then nothing happens).
void open_alert_checklist(App& app);
void open_alert_checklist(const AppRef& app);
Result<std::shared_ptr<AlertChecklistWindow>> build_alert_checklist_window(App& app);
// Closes the window, storing a changed checklist, and says how many alerts are checked.
void close_alert_checklist(App& app);

}  // namespace bw
