#pragma once
// The internet alert poller: a thread of its own, from start-up to the end of the process, that
// asks the Weather Service's alerts web API which alerts are in effect at the user's place, once a
// minute by default, and tells the main window about alerts it has not reported before and about
// the service becoming unreachable and reachable again. It never touches a window: each report
// goes over a channel, followed by one signal of the main window's weather-alerts notice.
//
// The answer is GeoJSON: a top-level object whose "features" array holds one object per alert,
// its "properties" naming the "event" and the "status" ("Actual" for a real alert).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/curl.h"
#include "src/base/channel.h"
#include "src/base/notice.h"
#include "src/base/place.h"
#include "src/listening/audio/radio_shared.h"

namespace bw {

// One alert: its event name ("Tornado Warning"), trimmed, never empty.
struct WeatherAlert {
    std::string event;

    bool operator==(const WeatherAlert&) const = default;
};

// The poller's message to the main window.
struct WeatherAlertsUpdate {
    // The fifth poll in a row failed (sent once until a poll works again).
    struct Unreachable {
        bool operator==(const Unreachable&) const = default;
    };
    // The first poll that worked after Unreachable.
    struct Back {
        bool operator==(const Back&) const = default;
    };
    // Alerts not reported before, in the answer's order, never empty; `first` when they come from
    // the first poll that worked since the program started.
    struct Alerts {
        std::vector<WeatherAlert> alerts;
        bool first = false;

        bool operator==(const Alerts&) const = default;
    };
    std::variant<Unreachable, Back, Alerts> payload;

    bool operator==(const WeatherAlertsUpdate&) const = default;
};

// The user's place as the poller reads it before each poll; the shell writes it when the settings
// are saved.
using SharedHomePoint = Locked<std::optional<HomeLocation>>;

// Gets one web answer; the program's is run_curl, tests script their own.
using WeatherFetch = std::function<std::optional<std::string>(const CurlRequest&)>;

inline constexpr std::uint64_t default_weather_pause_seconds = 60;
// 20 seconds for an answer and 4 MiB of it at most; the service's answers are a few kilobytes.
inline constexpr std::uint32_t weather_fetch_seconds = 20;
inline constexpr std::uint64_t weather_answer_limit = 4 * 1024 * 1024;
// Deeper than this an answer is refused unread; the service's nest a few levels.
inline constexpr std::size_t weather_answer_nesting_limit = 64;

// The pause between polls from the value of WEATHER_EVERY: an optional "+" and decimal digits
// that fit in 64 bits, nothing else; 60 seconds for anything else or no value.
std::uint64_t weather_pause_seconds(std::optional<std::string_view> every);

// "{base}/alerts/active?point={latitude},{longitude}", each with three decimals.
std::string weather_alerts_url(double latitude, double longitude);
// The request of one poll: the address, the two headers, 20 seconds, 4 MiB.
CurlRequest weather_alerts_request(double latitude, double longitude);

// The raw answer for the point: the file WEATHER_FILE names when it is set (read again at every
// poll, no web request), else the web answer with every invalid byte made U+FFFD; none on any
// failure (also a file that is not valid UTF-8).
std::optional<std::string> fetch_weather_alerts(double latitude, double longitude, const WeatherFetch& fetch);

// The alerts of an answer, in order, one per event: those whose status is "Actual" and whose
// event is not blank. None when the text isn't one JSON value (white space may follow), nests
// deeper than the limit, or has no "features" array in a top-level object.
std::optional<std::vector<WeatherAlert>> parse_weather_alerts(std::string_view text);

// What the poller thread alone keeps between polls.
struct WeatherPollerState {
    std::uint32_t failures_in_row = 0;
    bool unreachable_said = false;
    bool first_poll = true;
    std::vector<std::string> previous_events;  // of the last answer that could be read
};

// The messages one poll sends: `answer` is the answer's alerts, or none when the poll failed.
std::vector<WeatherAlertsUpdate> after_weather_poll(WeatherPollerState& state,
                                                    const std::optional<std::vector<WeatherAlert>>& answer);

struct WeatherPoller {
    std::shared_ptr<SharedHomePoint> place;
    Sender<WeatherAlertsUpdate> sender;
    WakeSender notice;
    std::uint64_t pause_seconds = default_weather_pause_seconds;
    WeatherFetch fetch;
};

// The thread's body: polls for ever on the process clock (a test ends it through `stop`, which
// it looks at after each sleep). While no place is set it looks again every 5 seconds.
void weather_alert_poller(WeatherPoller poller, std::stop_token stop = {});

// Reads WEATHER_EVERY and starts the poller thread; it is never joined and runs until the process
// ends.
void start_weather_thread(std::shared_ptr<SharedHomePoint> place, Sender<WeatherAlertsUpdate> sender, WakeSender notice,
                          WeatherFetch fetch);

}  // namespace bw
