#pragma once
// What the main window makes of the weather watch's events, as far as it needs no window: the
// status text with the last code heard and the tone report, the sentences (held back for 8 s
// after a weather radio alert so that they don't talk over it), the SAME alert decision (a header
// handled once, matched against the user's counties, sorted by the alert checklist and the
// alerts said lately, then the heard entries, the switch of the radio and the spoken alert), the
// counties alerts are matched against, and the local time's offset from UTC. The App's side
// (wxwatch_ui) reaches speech, settings and the radio through `WxWatchServices`.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/calendar.h"
#include "src/base/clock.h"
#include "src/base/place.h"
#include "src/weather/alerts_heard.h"
#include "src/weather/weather_actions.h"
#include "src/weather/wxwatch.h"

namespace bw {

inline constexpr auto wxwatch_hold_time = std::chrono::seconds(8);

inline constexpr const char* wxwatch_starting_status = "Starting.";
inline constexpr const char* wxwatch_off_status = "Off.";
inline constexpr const char* wxwatch_on_text = "Weather watch on";
inline constexpr const char* wxwatch_off_text = "Weather watch off";

// What the main window keeps of the weather watch and changes on its events. Lives as long as
// the program: stopping the watch clears only `listening` and `paused`.
struct WxWatchFields {
    std::string status;
    std::optional<std::string> last_code;  // "Last code heard: {} at {}."
    std::optional<std::string> tone_text;  // the report of the last warning tone
    std::optional<std::uint32_t> listening;
    std::vector<std::string> headers_handled;  // same_header_key of every header, never shortened
    std::vector<std::string> held_texts;
    std::optional<SteadyTime> hold_since;  // the last weather radio alert or unreadable tone
    bool paused = false;                   // another job took the watch's stick
};

// The App as the event handling reaches it.
class WxWatchServices {
public:
    virtual ~WxWatchServices() = default;
    virtual void announce(const std::string& sentence) = 0;
    virtual void announce_with_balloon(const std::string& sentence) = 0;
    // The status changed; the Weather watch channel window shows the composed text when open.
    virtual void show_status(const std::string& composed) = 0;
    // The channel a search found, kept in the settings and saved.
    virtual void set_found_channel(std::uint32_t frequency) = 0;
    virtual std::uint32_t stick_count() = 0;
    virtual bool radio_paused_for_job() = 0;
    // The county codes SAME alerts are matched against (wxwatch_counties of the App).
    virtual std::vector<std::string> counties() = 0;
    // The alert checklist in force.
    virtual std::vector<std::string> alert_checks() = 0;
    virtual SortedAlerts sort_alerts_for_radio(std::span<const std::string> names,
                                               std::span<const std::string> checks) = 0;
    virtual void add_alert_heard(const std::string& alert, std::string_view source, HeardStatus status) = 0;
    virtual void note_alert_said(const std::string& display_name) = 0;
    virtual void switch_to_weather_channel(std::optional<std::uint32_t> channel) = 0;
};

// "162.550": MHz with exactly three decimals.
std::string wxwatch_channel_text(std::uint32_t hz);
std::string wxwatch_searching_text();
std::string wxwatch_found_text(std::uint32_t hz);
std::string wxwatch_no_channel_text();
std::string wxwatch_paused_text(std::string_view job_phrase, std::string_view stick_name);
std::string wxwatch_back_on_text(std::uint32_t hz);
std::string wxwatch_needs_second_stick_text();
// "The radio", "Planes", ... for the status; "the radio", "Planes", ... for the sentence.
std::string_view wxwatch_job_name(Job job);
std::string_view wxwatch_job_phrase(Job job);

// The status, then the last code heard and the tone report when there are any.
std::string wxwatch_status_text(const WxWatchFields& fields);
// Replaces the status and shows the composed text.
void set_wxwatch_status(WxWatchFields& fields, WxWatchServices& services, std::string status);
// Announces the sentence, or holds it back while an alert less than 8 whole seconds old is heard.
void say_wxwatch_text(WxWatchFields& fields, WxWatchServices& services, std::string sentence, SteadyTime now);
// The held sentences joined by spaces, leaving none held, once the hold is over; the tick says them.
std::optional<std::string> take_held_wxwatch_texts(WxWatchFields& fields, SteadyTime now);

// The checked list when there is one (even empty), else the county nearest the place, else none.
std::vector<std::string> wxwatch_counties(const std::optional<std::vector<std::string>>& county_list,
                                          const std::optional<HomeLocation>& home);

// One event of the weather watch, at the local time and process time given.
void handle_wxwatch_event(WxWatchFields& fields, WxWatchServices& services, const WxWatchEvent& event,
                          const LocalTime& local, SteadyTime now);

}  // namespace bw
