/*
 * Polls for weather alerts on a detached thread and turns the answers into messages for the main
 * window. One round copies the place, gets the raw text from a file or the web, parses it into
 * distinct event names and compares them with those of the last readable answer. Fetching and
 * parsing both return none on failure, so trouble at either stage counts as one failed poll. The
 * poller state lives on the thread's own stack and needs no lock. Each message is put in the
 * channel before its signal, so a woken receiver finds it there.
 */
#include "src/weather/weather.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "src/base/clock.h"
#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/unicode.h"

#ifndef BW_WEATHER_ALERTS_BASE
#define BW_WEATHER_ALERTS_BASE "https://api.weather.gov"
#endif
#ifndef BW_MAKER_DOMAIN
#define BW_MAKER_DOMAIN "brindlewick.example"
#endif

namespace bw {
namespace {

constexpr auto no_place_wait = std::chrono::seconds(5);
// A pause is slept at most this long at a time (about 31 years), so that the time arithmetic of
// a huge WEATHER_EVERY can't overflow into a pause of nothing.
constexpr std::uint64_t longest_sleep_seconds = 1'000'000'000;

// 40.7128 becomes "40.713". snprintf cuts a longer number to the buffer instead of writing past
// it.
std::string fixed_three(double degrees) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", degrees);
    return text;
}

// Whether brackets and braces outside strings open more than `limit` levels at some point.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
    // One counter serves both kinds of bracket. Mismatched pairs such as "[}" are not noticed
    // here; the JSON parser refuses them afterwards.
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            // A backslash covers exactly one following character: in "a\"[" the escaped quote
            // doesn't end the string, so the bracket after it isn't counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 64, 64 open levels pass and the 65th ends the scan at once.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only above zero, so a stray closing bracket can't wrap the unsigned depth
            // round.
            --depth;
        }
    }
    return false;
}

// A member that is a string, trimmed; empty otherwise.
std::string string_member(const nlohmann::json& object, const char* name) {
    // The caller passes "properties" whatever its type, so a null or an array ends here as an
    // empty string.
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    // The type is tested first because get_ref throws when the value isn't a string.
    if (it == object.end() || !it->is_string()) return {};
    return std::string(trim_white_space(it->get_ref<const std::string&>()));
}

void sleep_seconds(std::uint64_t seconds) {
    clock().sleep_for(std::chrono::seconds(std::min(seconds, longest_sleep_seconds)));
}

}  // namespace

std::uint64_t weather_pause_seconds(std::optional<std::string_view> every) {
    if (!every) return default_weather_pause_seconds;
    std::string_view digits = *every;
    // One plus sign is dropped: "+90" gives 90, while "++90" meets the second plus in the loop and
    // gives the default.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return default_weather_pause_seconds;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return default_weather_pause_seconds;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a next digit of 5 just reaches the 64-bit maximum and
        // passes; a 6 gives the default.
        if (value > (UINT64_MAX - digit) / 10) return default_weather_pause_seconds;
        value = value * 10 + digit;
    }
    return value;
}

std::string weather_alerts_url(double latitude, double longitude) {
    return std::string(BW_WEATHER_ALERTS_BASE) + "/alerts/active?point=" + fixed_three(latitude) + "," +
           fixed_three(longitude);
}

CurlRequest weather_alerts_request(double latitude, double longitude) {
    CurlRequest request;
    request.url = weather_alerts_url(latitude, longitude);
    request.largest_body = weather_answer_limit;
    request.seconds = weather_fetch_seconds;
    request.headers = {std::string("User-Agent: (Brindlewick's SDR, ") + BW_MAKER_DOMAIN + ")",
                       "Accept: application/geo+json"};
    return request;
}

std::optional<std::string> fetch_weather_alerts(double latitude, double longitude, const WeatherFetch& fetch) {
    if (environment_set("WEATHER_FILE")) {
        const std::optional<std::string> name = environment_text("WEATHER_FILE");
        // A variable that is set but yields no text is a failed poll; it doesn't fall back to the
        // web.
        if (!name) return std::nullopt;
        Result<std::string> bytes = read_file_bytes(path_from_utf8(*name));
        if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
        return std::move(*bytes);
    }
    // Calling an empty std::function would throw, so a missing fetcher is treated as a failed
    // poll.
    if (!fetch) return std::nullopt;
    const std::optional<std::string> body = fetch(weather_alerts_request(latitude, longitude));
    if (!body) return std::nullopt;
    return valid_utf8(*body);
}

std::optional<std::vector<WeatherAlert>> parse_weather_alerts(std::string_view text) {
    if (nests_deeper_than(text, weather_answer_nesting_limit)) return std::nullopt;
    // Without exceptions: a text that isn't one JSON value comes back discarded.
    const nlohmann::json answer = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
    const auto features = answer.find("features");
    // An empty array passes and gives an empty list, which means a poll that worked with no
    // alerts, unlike none.
    if (features == answer.end() || !features->is_array()) return std::nullopt;
    std::vector<WeatherAlert> alerts;
    for (const nlohmann::json& feature : *features) {
        // A malformed entry is skipped by itself and doesn't spoil the rest of the answer.
        if (!feature.is_object()) continue;
        const auto properties = feature.find("properties");
        if (properties == feature.end()) continue;
        std::string event = string_member(*properties, "event");
        if (string_member(*properties, "status") != "Actual" || event.empty()) continue;
        // The first alert of a name keeps its position. Two actual "Flood Warning" entries around
        // a test "Tornado Warning" give one "Flood Warning".
        const bool seen =
            std::any_of(alerts.begin(), alerts.end(), [&](const WeatherAlert& a) { return a.event == event; });
        if (!seen) alerts.push_back(WeatherAlert{std::move(event)});
    }
    return alerts;
}

std::vector<WeatherAlertsUpdate> after_weather_poll(WeatherPollerState& state,
                                                    const std::optional<std::vector<WeatherAlert>>& answer) {
    std::vector<WeatherAlertsUpdate> out;
    if (!answer) {
        // The count stops at its maximum, since wrapping to 0 would let it reach 5 again.
        if (state.failures_in_row < UINT32_MAX) ++state.failures_in_row;
        // Failures one to four are silent, the fifth sends the message, and from the sixth on the
        // count is past 5.
        if (state.failures_in_row == 5 && !state.unreachable_said) {
            out.push_back(WeatherAlertsUpdate{WeatherAlertsUpdate::Unreachable{}});
            state.unreachable_said = true;
        }
        return out;
    }
    // Back goes out ahead of any alerts from the same answer.
    if (state.unreachable_said) out.push_back(WeatherAlertsUpdate{WeatherAlertsUpdate::Back{}});
    std::vector<WeatherAlert> fresh;
    for (const WeatherAlert& alert : *answer) {
        const auto& previous = state.previous_events;
        if (std::find(previous.begin(), previous.end(), alert.event) == previous.end()) fresh.push_back(alert);
    }
    // The list is replaced, not added to, and only after the comparison above. Answers of A, then
    // A and B, then B, then A and B report A, B, nothing, and A again. A failed poll leaves the
    // list as it was.
    state.previous_events.clear();
    for (const WeatherAlert& alert : *answer) state.previous_events.push_back(alert.event);
    if (!fresh.empty())
        out.push_back(WeatherAlertsUpdate{WeatherAlertsUpdate::Alerts{std::move(fresh), state.first_poll}});
    state.failures_in_row = 0;
    state.unreachable_said = false;
    // Cleared even when this answer held no alerts, so whatever appears later counts as new and
    // not as already in effect.
    state.first_poll = false;
    return out;
}

void weather_alert_poller(WeatherPoller poller, std::stop_token stop) {
    WeatherPollerState state;
    while (!stop.stop_requested()) {
        try {
            // The copy gives the whole round one pair of coordinates, even if the settings are
            // saved meanwhile. A null pointer counts as no place.
            const std::optional<HomeLocation> place = poller.place ? poller.place->copy() : std::nullopt;
            if (!place) {
                // No poll takes place here, so the failure count doesn't grow while the place is
                // missing.
                clock().sleep_for(no_place_wait);
                continue;
            }
            std::optional<std::vector<WeatherAlert>> answer;
            try {
                if (auto text = fetch_weather_alerts(place->latitude, place->longitude, poller.fetch))
                    answer = parse_weather_alerts(*text);
            } catch (...) {
                // Out of memory on an odd answer is one failed poll like any other.
                answer.reset();
            }
            for (WeatherAlertsUpdate& update : after_weather_poll(state, answer)) {
                // The main window may be gone already; the loop goes on all the same.
                (void)poller.sender.send(std::move(update));
                poller.notice.signal();
            }
            sleep_seconds(poller.pause_seconds);
        } catch (...) {
            // Nothing escapes the thread; the next poll comes after the usual pause.
            try {
                // This sleep has its own try because an exception leaving a thread's function ends
                // the whole process.
                sleep_seconds(poller.pause_seconds);
            } catch (...) {
            }
        }
    }
}

void start_weather_thread(std::shared_ptr<SharedHomePoint> place, Sender<WeatherAlertsUpdate> sender, WakeSender notice,
                          WeatherFetch fetch) {
    // The text is kept in a local because the view made from it below points into it.
    const std::optional<std::string> every = environment_text("WEATHER_EVERY");
    WeatherPoller poller{std::move(place), std::move(sender), std::move(notice),
                         weather_pause_seconds(every ? std::optional<std::string_view>(*every) : std::nullopt),
                         std::move(fetch)};
    // The lambda is mutable so that it can move the poller out of its capture. No stop token is
    // passed, and the default one never asks for a stop.
    std::thread([poller = std::move(poller)]() mutable { weather_alert_poller(std::move(poller)); }).detach();
}

}  // namespace bw
