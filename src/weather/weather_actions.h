#pragma once
// What the main window makes of an alert, as far as it needs no window: the sorting of alert
// names into those to speak or act on and the heard entries, the memory of the alerts said in
// the last 300 seconds, the names joined in a sentence, the plan for each message of the internet
// alert poller, and the record of the radio as it was before an alert switched it to the weather
// channel. The weather watch's SAME alerts use the same sorting, memory and record.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/clock.h"
#include "src/presets/bands.h"
#include "src/weather/alerts_heard.h"
#include "src/weather/weather.h"

namespace bw {

inline constexpr auto alert_said_memory = std::chrono::seconds(300);

inline constexpr const char* weather_unreachable_text =
    "Weather alerts can't reach the Weather Service. Check the internet connection.";
inline constexpr const char* weather_back_text = "Weather alerts are back: the Weather Service can be reached again.";
inline constexpr const char* no_weather_go_back_text = "No weather alert to go back from.";

// A heard entry: the event name as received and what was done with it.
struct HeardAlert {
    std::string event;
    HeardStatus status = HeardStatus::Spoken;

    bool operator==(const HeardAlert&) const = default;
};

// An alert said (or acted on): its display name and when.
struct AlertSaid {
    std::string name;
    SteadyTime at;
};

struct SortedAlerts {
    std::vector<std::string> names;  // to speak, or to act on
    std::vector<HeardAlert> heard;
};

// The alerts already in effect at the first poll: checked names are spoken, the others kept quiet;
// ignored names leave no entry.
SortedAlerts sort_alerts_in_effect(std::span<const std::string> events, std::span<const std::string> checks);

// Whether an alert of that name (by its display name) was said less than 300 seconds before
// `now`; older entries leave the list first.
bool alert_said_recently(std::vector<AlertSaid>& said, std::string_view event, SteadyTime now);

// Later alerts: checked names not said in the last 300 seconds are acted on, checked names said
// then are "already said", the others kept quiet; ignored names leave no entry.
SortedAlerts sort_alerts_for_radio(std::span<const std::string> events, std::span<const std::string> checks,
                                   std::vector<AlertSaid>& said, SteadyTime now);

// "A", "A and B", "A, B and C".
std::string join_with_and(std::span<const WeatherAlert> alerts);

// What one message of the poller comes to.
struct AlertsPlan {
    std::vector<HeardAlert> heard;  // entries for the heard list, source "internet", in order
    bool switch_radio = false;      // to the weather channel, with the alert sound
    std::optional<std::string> sentence;
    bool balloon = false;  // the sentence goes out with a tray balloon whenever the program is hidden
};

// Plans the message; an alert acted on is noted in `said` at `now`.
AlertsPlan plan_weather_update(const WeatherAlertsUpdate& update, std::span<const std::string> checks,
                               std::vector<AlertSaid>& said, SteadyTime now);

// The radio as it was before the first switch to the weather channel, until Ctrl+E uses it.
struct WeatherGoBack {
    std::optional<Band> band;
    std::uint32_t frequency = 0;
    std::uint32_t volume = 0;  // 0 to 100
    bool muted = false;
    bool radio_on = false;  // playing, or stopped only because a decoder job took its stick
    Mode mode = Mode::Wfm;

    bool operator==(const WeatherGoBack&) const = default;
};

// The weather channel an alert tunes: a given channel of the band, else the band's last used
// frequency while the band holds it, else its default (162.55 MHz).
std::uint32_t weather_channel_for_alert(std::optional<std::uint32_t> last_used, std::optional<std::uint32_t> channel);

// The volume raised to the alert volume; a louder one stays.
std::uint32_t alert_raised_volume(std::uint32_t volume, std::uint32_t alert_volume);

// "Back to {station}", with ", muted" when the radio goes back to being muted.
std::string back_from_alert_text(std::string_view station, bool muted);

}  // namespace bw
