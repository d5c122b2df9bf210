#pragma once
// The weather watch in the main window: its events drained on its notice and handled by
// wxwatch_events over the App, its status and held-back speech, and switching it on and off at
// start-up, from the Weather menu's "&Weather watch on" and when the main window closes. UI
// thread only.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/result.h"
#include "src/shell/main/app.h"
#include "src/weather/wxwatch_choices.h"

namespace bw {

// The weather-watch notice: takes every event waiting now and handles each in order.
void handle_wxwatch_events(App& app);
void handle_wxwatch_events(const AppRef& app);

void set_wxwatch_status(App& app, std::string status);
std::string wxwatch_status_text(const App& app);
// Announces the sentence, or holds it while a weather radio alert is less than 8 s old.
void say_wxwatch_text(App& app, std::string sentence);
// The county codes SAME alerts are matched against.
std::vector<std::string> wxwatch_counties(const App& app);

// Starts the watch when it is on and not running; says nothing.
void start_weather_watch(App& app);
// Stops a running watch without waiting for its thread (the job-join thread joins it).
void stop_weather_watch(App& app);
bool weather_watch_running(const App& app);
// The Weather menu's "&Weather watch on".
void toggle_weather_watch(App& app);

// The Weather watch channel window: find the strongest channel or fix one, and what the watch
// does now.
class WxWatchChannelWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND channel_label = nullptr, list = nullptr, now_label = nullptr, now_field = nullptr, ok_button = nullptr,
         cancel_button = nullptr, speech_label = nullptr;
    App* app = nullptr;  // the App keeps this record in its slots, so it outlives every handler
    std::optional<gui::Binding> escape_binding, focus_binding, list_binding, now_binding, event_binding;
};

void open_wxwatch_channel_window(App& app);
void open_wxwatch_channel_window(const AppRef& app);
Result<std::shared_ptr<WxWatchChannelWindow>> build_wxwatch_channel_window(App& app);
// Closes the window; OK (`accepted`) applies the chosen row.
void close_wxwatch_channel_window(App& app, bool accepted);

// The Weather watch counties window: a state box and its counties, ticked with Space.
class WxWatchCountiesWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND state_label = nullptr, state_box = nullptr, counties_label = nullptr, list = nullptr, close_button = nullptr,
         speech_label = nullptr;
    std::vector<StateItem> states;  // parallel to the state box
    CountyChoices choices;
    App* app = nullptr;
    std::optional<gui::Binding> escape_binding, focus_binding, list_binding, commands_binding, event_binding;
};

void open_wxwatch_counties_window(App& app);
void open_wxwatch_counties_window(const AppRef& app);
Result<std::shared_ptr<WxWatchCountiesWindow>> build_wxwatch_counties_window(App& app);
// Closes the window, storing a changed list, and says how many counties are checked.
void close_wxwatch_counties_window(App& app);

}  // namespace bw
