#pragma once
// The commands and handlers that the main window routes to and that other parts of the program
// carry out. Each is wired into the main window's event handler and key handler when the part
// that owns it is built; until then nothing calls them.
#include <cstdint>

#include "src/shell/main/app.h"

namespace bw {

// Radio sticks.
void on_install_driver_command(App& app);
void open_radios_window(const AppRef& app);
void on_driver_install_done(App& app);
void show_driver_balloon(App& app);
void job_stopped(App& app);
void switch_to_next_window(App& app);
void restore_front_window(App& app);
void ask_install_driver(App& app, std::uint32_t sticks);
void back_to_radio(App& app);

// Listening.
void toggle_pager_listening(App& app);
void set_page_announcement(App& app, std::uint8_t announcement);  // 0 speak, 1 sound, 2 both
void name_last_page(const AppRef& app);
void name_last_talkgroup(const AppRef& app);
void name_last_heard(const AppRef& app);
void open_pages_folder(App& app);
void open_calls_folder(App& app);
void toggle_talkgroup_speaking(App& app);
void toggle_talkgroup_following(App& app);
void mark_last_call_garbled(App& app);
void open_talkgroups_window(const AppRef& app);
void toggle_ignore_playing_talkgroup(App& app);
void speak_whos_talking(App& app);

// Presets, bands and scanning.
// Answers whether the item was one of the presets commands (and ran it).
bool on_presets_menu_command(const AppRef& app, UINT item);

// The decoder windows are opened and closed through the decoder table (decoder_table.h).

// Weather alerts and weather radio.
void toggle_weather_watch(App& app);
void open_wxwatch_channel_window(const AppRef& app);
void open_wxwatch_counties_window(const AppRef& app);
void open_alert_checklist(const AppRef& app);
void open_alerts_heard(const AppRef& app);
void go_back_from_weather_alert(App& app);
void play_alert_sound(App& app);
void choose_alert_sound(App& app);
void set_alert_sound(App& app, std::uint32_t sound);    // 1 to 3
void set_alert_volume(App& app, std::uint32_t volume);  // 30 to 80
void handle_weather_alerts(const AppRef& app);
void handle_wxwatch_events(const AppRef& app);

}  // namespace bw
