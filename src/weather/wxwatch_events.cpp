/*
 * Turns the events of the weather watch into changes of `WxWatchFields` and calls on
 * `WxWatchServices`. `handle_wxwatch_event` picks the branch for an event; a SAME event goes on to
 * `same_event`, and a header from there to `same_header`, which decides whether it becomes a
 * spoken alert. Status changes go through `set_wxwatch_status`, which composes the shown text anew
 * from the status, the last code and the tone report. Ordinary sentences go through
 * `say_wxwatch_text`, while alerts set `hold_since` and are announced directly. Sentences held
 * meanwhile stay in `held_texts` until the caller asks for them with `take_held_wxwatch_texts`.
 */
#include "src/weather/wxwatch_events.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "src/base/calendar.h"
#include "src/base/text.h"
#include "src/weather/counties.h"
#include "src/weather/same/alert_names.h"
#include "src/weather/same/header.h"

namespace bw {

namespace {

namespace ev = wxwatch_event;

struct JobWords {
    std::string_view name;    // begins a status sentence
    std::string_view phrase;  // inside a spoken sentence
};

// The rows are found by the numeric value of `Job`, so their order must follow that enumeration. A
// row put in the wrong place gives other jobs the wrong words without any error.
constexpr JobWords job_words[] = {
    {"The radio", "the radio"},
    {"Planes", "Planes"},
    {"ACARS", "ACARS"},
    {"APRS", "APRS"},
    {"Weather balloons", "Weather balloons"},
    {"FT8", "FT8"},
    {"Wireless sensors", "Wireless sensors"},
    {"WSPR", "WSPR"},
    {"Space station pictures", "Space station pictures"},
    {"Weather watch", "Weather watch"},
};

// A value past the end of the table gives row 0, "The radio", instead of reading beyond the array.
// The rows are constants, so the views handed out stay valid.
const JobWords& words_of(Job job) {
    const auto index = static_cast<std::size_t>(job);
    return job_words[index < std::size(job_words) ? index : 0];
}

// Shows the unchanged status again, now with a new last code or tone report.
void refresh_status(WxWatchFields& fields, WxWatchServices& services) {
    // The status is copied into the by-value parameter before it is moved back into the same
    // field, so nothing is lost on the way.
    set_wxwatch_status(fields, services, fields.status);
}

// Runs through steps that can each end the work: note the code, drop repeats, match counties, sort
// by the checklist, and only then switch the radio and speak.
void same_header(WxWatchFields& fields, WxWatchServices& services, const SameHeader& header, const LocalTime& local,
                 SteadyTime now) {
    const std::string name = header_event_name(header);
    // Set before the check for repeats, so a header sent three times in a row moves the shown time
    // on three times but is decided on once.
    fields.last_code = "Last code heard: " + name + " at " + clock_texts(local).time + ".";
    refresh_status(fields, services);

    // A repeat of a header, with another valid time or sender too, is not handled again,
    // whatever was decided the first time.
    const std::string key = same_header_key(header);
    if (std::find(fields.headers_handled.begin(), fields.headers_handled.end(), key) != fields.headers_handled.end())
        return;
    // Remembered before counties and checklist are looked at. A header dropped for want of a
    // matching county therefore stays dropped when that county is checked later.
    fields.headers_handled.push_back(key);

    const std::vector<std::string> counties = services.counties();
    const std::vector<std::string> matched = matching_counties(header.locations, counties);
    if (matched.empty()) return;
    std::vector<std::string> names;
    // A matched code that `county_by_code` doesn't know loses its name in the sentence, but the
    // alert still goes on.
    for (const std::string& code : matched)
        if (auto county = county_by_code(code)) names.push_back(county->name);
    const std::string areas = same_areas_text(names);

    const std::vector<std::string> checks = services.alert_checks();
    const std::vector<std::string> alert{name};
    // The result has two sides: `heard` holds the entries to record in any case, `names` what is
    // still to be spoken. With `names` empty the entries are recorded, but the radio isn't
    // switched and nothing is said.
    const SortedAlerts sorted = services.sort_alerts_for_radio(alert, checks);
    for (const HeardAlert& heard : sorted.heard)
        services.add_alert_heard(heard.event + " for " + areas, "weather radio", heard.status);
    if (sorted.names.empty()) return;

    services.note_alert_said(alert_display_name(name));
    const std::string until = same_end_time_text(header, local_utc_offset());
    services.switch_to_weather_channel(fields.listening);
    // The hold begins before the alert is spoken. The alert itself doesn't pass through
    // `say_wxwatch_text`, so its own hold can't keep it back.
    fields.hold_since = now;
    services.announce_with_balloon(same_alert_text(name, areas, until));
}

// The last branch takes whatever payload is left and reads its `header`, so a new payload type
// without that member stops the build instead of being passed over.
void same_event(WxWatchFields& fields, WxWatchServices& services, const SameEvent& event, const LocalTime& local,
                SteadyTime now) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, SameEvent::ToneHeard>) {
                // Replaces an earlier report, an unreadable one too. A tone alone is only shown:
                // it is neither spoken nor does it start a hold.
                fields.tone_text = "The alert tone was heard at " + clock_texts(local).time + ".";
                refresh_status(fields, services);
            } else if constexpr (std::is_same_v<E, SameEvent::ToneUnreadable>) {
                fields.tone_text =
                    "The alert tone was heard at " + clock_texts(local).time + ", but the message couldn't be read.";
                refresh_status(fields, services);
                // Without a readable header there are no counties or names to check, so this is
                // recorded and spoken whatever the user has chosen.
                services.add_alert_heard("Alert tone heard, but the message couldn't be read", "weather radio",
                                         HeardStatus::Spoken);
                fields.hold_since = now;
                services.announce("Weather radio alert tone heard, but the message couldn't be read.");
            } else if constexpr (std::is_same_v<E, SameEvent::EndOfMessage>) {
                // Nothing: the header said everything.
            } else {
                same_header(fields, services, e.header, local, now);
            }
        },
        event.payload);
}

}  // namespace

// The division is done in double because a whole-number one would drop the kHz: 162'400'000 gives
// 162.4, written as "162.400".
std::string wxwatch_channel_text(std::uint32_t hz) {
    return decimal_text(static_cast<double>(hz) / 1'000'000.0, 3);
}

std::string wxwatch_searching_text() {
    return "Weather watch: finding the strongest weather channel.";
}

std::string wxwatch_found_text(std::uint32_t hz) {
    return "Weather watch: " + wxwatch_channel_text(hz) + " found.";
}

std::string wxwatch_no_channel_text() {
    return "Weather watch: no weather channel heard. Internet alerts still work.";
}

// `job_phrase` stands in the middle of the sentence, so it must be the phrase and not the name:
// "paused so the radio can use".
std::string wxwatch_paused_text(std::string_view job_phrase, std::string_view stick_name) {
    return "Weather watch paused so " + std::string(job_phrase) + " can use " + std::string(stick_name) +
           ". Internet alerts still work.";
}

std::string wxwatch_back_on_text(std::uint32_t hz) {
    return "Weather watch back on, " + wxwatch_channel_text(hz) + ".";
}

std::string wxwatch_needs_second_stick_text() {
    return "Weather watch needs a second stick. Internet alerts still work.";
}

std::string_view wxwatch_job_name(Job job) {
    return words_of(job).name;
}

std::string_view wxwatch_job_phrase(Job job) {
    return words_of(job).phrase;
}

// The parts are joined by a space only, so each has to bring its own full stop.
std::string wxwatch_status_text(const WxWatchFields& fields) {
    std::string text = fields.status;
    if (fields.last_code) text += " " + *fields.last_code;
    if (fields.tone_text) text += " " + *fields.tone_text;
    return text;
}

// The last code and the tone report outlive a change of status, since only the first part of the
// composed text is replaced.
void set_wxwatch_status(WxWatchFields& fields, WxWatchServices& services, std::string status) {
    fields.status = std::move(status);
    services.show_status(wxwatch_status_text(fields));
}

// With no alert so far the sentence is spoken at once. After an alert at 0 s, one at 7.9 s is held
// and one at exactly 8 s is spoken.
void say_wxwatch_text(WxWatchFields& fields, WxWatchServices& services, std::string sentence, SteadyTime now) {
    if (fields.hold_since && now - *fields.hold_since < wxwatch_hold_time) {
        fields.held_texts.push_back(std::move(sentence));
        return;
    }
    services.announce(sentence);
}

// Can be asked at any time: it gives nothing while none are held or the hold still runs. Sentences
// held at 2 s and 6 s come out together as one text.
std::optional<std::string> take_held_wxwatch_texts(WxWatchFields& fields, SteadyTime now) {
    if (fields.held_texts.empty()) return std::nullopt;
    // A further alert moves `hold_since` on, so with alerts at 0 s and 5 s the held sentences wait
    // until 13 s.
    if (fields.hold_since && now - *fields.hold_since < wxwatch_hold_time) return std::nullopt;
    std::string joined;
    for (const std::string& text : fields.held_texts) {
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    fields.held_texts.clear();
    return joined;
}

std::vector<std::string> wxwatch_counties(const std::optional<std::vector<std::string>>& county_list,
                                          const std::optional<HomeLocation>& home) {
    // An empty list means that every county was unchecked. Going on to the home place here would
    // bring back alerts the user has turned off.
    if (county_list) return *county_list;
    if (home) {
        if (auto county = nearest_county(home->latitude, home->longitude)) return {county->code};
    }
    // No counties chosen and no place: headers are shown as the last code heard, never announced.
    return {};
}

// Where a branch changes both, the status is set before the sentence is said, so the shown text is
// up to date even if the sentence is held.
void handle_wxwatch_event(WxWatchFields& fields, WxWatchServices& services, const WxWatchEvent& event,
                          const LocalTime& local, SteadyTime now) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ev::Searching>) {
                set_wxwatch_status(fields, services, "Finding the strongest weather channel.");
                say_wxwatch_text(fields, services, wxwatch_searching_text(), now);
            } else if constexpr (std::is_same_v<E, ev::ChannelFound>) {
                // The channel is saved whether or not it is announced. The status stays as it is;
                // `ListeningOn` puts the channel into it.
                services.set_found_channel(e.frequency);
                if (e.announce) say_wxwatch_text(fields, services, wxwatch_found_text(e.frequency), now);
            } else if constexpr (std::is_same_v<E, ev::NoChannel>) {
                set_wxwatch_status(fields, services, "No weather channel heard. It looks again every 10 minutes.");
                if (e.announce) say_wxwatch_text(fields, services, wxwatch_no_channel_text(), now);
            } else if constexpr (std::is_same_v<E, ev::ListeningOn>) {
                fields.paused = false;
                // Kept for `same_header`, which passes it on when an alert switches the radio.
                fields.listening = e.frequency;
                set_wxwatch_status(fields, services,
                                   "Listening to " + wxwatch_channel_text(e.frequency) + " on " + e.stick_name + ".");
            } else if constexpr (std::is_same_v<E, ev::Waiting>) {
                // A pause keeps its own status until the watch listens again.
                if (fields.paused) return;
                // No stick gives the first text. One stick gives the second only while the radio
                // is paused for a job; one stick otherwise, or two and more, gives the third.
                const std::uint32_t sticks = services.stick_count();
                const char* status = sticks == 0 ? "Needs a second stick."
                                     : sticks == 1 && services.radio_paused_for_job()
                                         ? "Waiting while the radio uses the only stick."
                                         : "Waiting for a free stick.";
                set_wxwatch_status(fields, services, status);
            } else if constexpr (std::is_same_v<E, ev::Paused>) {
                // While this is set, `Waiting` events leave the status alone. `ListeningOn` and
                // `Resumed` clear it.
                fields.paused = true;
                fields.listening.reset();
                set_wxwatch_status(
                    fields, services,
                    "Paused: " + std::string(wxwatch_job_name(e.job)) + " is using " + e.stick_name + ".");
                say_wxwatch_text(fields, services, wxwatch_paused_text(wxwatch_job_phrase(e.job), e.stick_name), now);
            } else if constexpr (std::is_same_v<E, ev::Resumed>) {
                // Neither the status nor `listening` changes here; both are set by `ListeningOn`.
                fields.paused = false;
                say_wxwatch_text(fields, services, wxwatch_back_on_text(e.frequency), now);
            } else if constexpr (std::is_same_v<E, ev::Say>) {
                say_wxwatch_text(fields, services, e.text, now);
            } else if constexpr (std::is_same_v<E, ev::Unplugged>) {
                fields.listening.reset();
                set_wxwatch_status(fields, services, e.stick_name + " unplugged.");
                // An empty text means that the status alone reports the unplugging.
                if (!e.text.empty()) say_wxwatch_text(fields, services, e.text, now);
            } else {
                same_event(fields, services, e.event, local, now);
            }
        },
        event);
}

}  // namespace bw
