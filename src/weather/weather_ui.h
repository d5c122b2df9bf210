#pragma once
// The main window's answer to a weather alert: the internet alert poller's messages turned into
// speech and Weather alerts heard entries, the switch of the main radio to the weather channel
// with the alert sound (shared with the weather radio's SAME alerts), the way back by Ctrl+E,
// and the Weather menu's alert sound and alert volume. The decisions are weather_actions'; this
// side reads the App and carries them out. UI thread only.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "src/shell/main/app.h"
#include "src/weather/weather_actions.h"

namespace bw {

// Start-up: the user's place into the poller's shared place, the channel for its reports (the App
// keeps the receiving end) and the poller, fetching over run_curl.
void start_alert_poller(App& app);

// The weather-alerts notice: takes every waiting message of the poller and acts on each in order.
void handle_weather_alerts(App& app);
void handle_weather_alerts(const AppRef& app);

// The sorting with the App's memory of the alerts said, at the time of the process clock.
bool alert_said_recently(App& app, std::string_view event);
SortedAlerts sort_alerts_for_radio(App& app, std::span<const std::string> events, std::span<const std::string> checks);

// Switches the main radio to the weather band (to `channel` when given and the band holds it),
// unmuted, at least at the alert volume, with the alert sound; closes the decoder window that
// holds the stick it needs. The caller speaks afterwards.
void switch_to_weather_channel(App& app, std::optional<std::uint32_t> channel);
// Ctrl+E: back to the radio as it was before the first switch.
void go_back_from_weather_alert(App& app);

// The Weather menu's alert sound and volume.
void set_alert_sound(App& app, std::uint32_t sound);    // 1 to 3
void set_alert_volume(App& app, std::uint32_t volume);  // 30 to 80
void play_alert_sound(App& app);
void choose_alert_sound(App& app);
// Every alert sound and volume check mark from the App's choices.
void refresh_alert_marks(App& app);

inline constexpr const char* alert_sound_dialog_title = "Choose your own weather alert sound";

// The file-open dialog of "Your own sound...": the chosen path, or none when it was cancelled or
// couldn't be shown. Tests put their own in place; an empty function puts the dialog back.
using AlertSoundChooser = std::function<std::optional<std::string>(HWND owner)>;
void set_alert_sound_chooser(AlertSoundChooser chooser);

}  // namespace bw
