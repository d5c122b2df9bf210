#pragma once
// The weather watch in the main window: its events drained on its notice and handled by
// wxwatch_events over the App, its status and held-back speech, and switching it on and off at
// start-up, from the Weather menu's "&Weather watch on" and when the main window closes. UI
// thread only.
#include <string>
#include <vector>

#include "src/shell/main/app.h"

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

}  // namespace bw
