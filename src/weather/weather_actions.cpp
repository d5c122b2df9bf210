/*
 * Decides what an alert message leads to and returns the decision as data, leaving windows and
 * radio to the caller. Names are sorted in two ways: for alerts in effect at start-up the user's
 * checks decide, and for later ones the memory of alerts already said counts too. That memory
 * belongs to the caller: looking a name up drops old entries, planning a message adds new ones,
 * and sorting alone adds none.
 */
#include "src/weather/weather_actions.h"

#include <algorithm>
#include <variant>

#include "src/weather/same/alert_names.h"

namespace bw {
namespace {

// Inherits the call operators of several lambdas as one overload set, so std::visit picks the
// handler by the payload's type. A new payload type without a handler then fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} deduce the lambda types, which can't be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::vector<std::string> event_names(std::span<const WeatherAlert> alerts) {
    std::vector<std::string> names;
    for (const WeatherAlert& alert : alerts) names.push_back(alert.event);
    return names;
}

// The alerts whose event is among the names, in order.
std::vector<WeatherAlert> alerts_named(std::span<const WeatherAlert> alerts, std::span<const std::string> names) {
    std::vector<WeatherAlert> out;
    for (const WeatherAlert& alert : alerts)
        if (std::find(names.begin(), names.end(), alert.event) != names.end()) out.push_back(alert);
    return out;
}

}  // namespace

SortedAlerts sort_alerts_in_effect(std::span<const std::string> events, std::span<const std::string> checks) {
    SortedAlerts sorted;
    for (const std::string& event : events) {
        // Tested ahead of the checks, so an ignored name stays out of both lists even if it is
        // checked.
        if (is_ignored_event(event)) continue;
        if (is_alert_checked(checks, event)) {
            sorted.names.push_back(event);
            sorted.heard.push_back(HeardAlert{event, HeardStatus::Spoken});
        } else {
            sorted.heard.push_back(HeardAlert{event, HeardStatus::QuietNotChecked});
        }
    }
    return sorted;
}

bool alert_said_recently(std::vector<AlertSaid>& said, std::string_view event, SteadyTime now) {
    // Names are compared in display form, so two event texts with the same display name count as
    // one alert.
    const std::string name = alert_display_name(event);
    // An entry 299 seconds old still counts; at exactly 300 it goes. Entries of every name are
    // dropped here, which keeps the list short.
    std::erase_if(said, [&](const AlertSaid& s) { return now - s.at >= alert_said_memory; });
    return std::any_of(said.begin(), said.end(), [&](const AlertSaid& s) { return s.name == name; });
}

SortedAlerts sort_alerts_for_radio(std::span<const std::string> events, std::span<const std::string> checks,
                                   std::vector<AlertSaid>& said, SteadyTime now) {
    SortedAlerts sorted;
    for (const std::string& event : events) {
        if (is_ignored_event(event)) continue;
        // The check comes before the memory: an alert unchecked since it was said is quiet, not
        // "already said".
        if (!is_alert_checked(checks, event)) {
            sorted.heard.push_back(HeardAlert{event, HeardStatus::QuietNotChecked});
        } else if (alert_said_recently(said, event, now)) {
            // The entry's time isn't renewed. An alert said at 0 seconds and repeated at 200 is
            // held back, but at 310 it is acted on again.
            sorted.heard.push_back(HeardAlert{event, HeardStatus::AlreadySaid});
        } else {
            sorted.names.push_back(event);
            sorted.heard.push_back(HeardAlert{event, HeardStatus::Spoken});
        }
    }
    return sorted;
}

std::string join_with_and(std::span<const WeatherAlert> alerts) {
    std::string text;
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        // Only the gap before the last name gets " and ": of three names, the second follows ", "
        // and the third " and ". A single name gets neither.
        if (i > 0) text += i + 1 == alerts.size() ? " and " : ", ";
        text += alerts[i].event;
    }
    return text;
}

AlertsPlan plan_weather_update(const WeatherAlertsUpdate& update, std::span<const std::string> checks,
                               std::vector<AlertSaid>& said, SteadyTime now) {
    AlertsPlan plan;
    std::visit(Overloaded{
                   [&](const WeatherAlertsUpdate::Unreachable&) { plan.sentence = weather_unreachable_text; },
                   [&](const WeatherAlertsUpdate::Back&) { plan.sentence = weather_back_text; },
                   [&](const WeatherAlertsUpdate::Alerts& a) {
                       const std::vector<std::string> events = event_names(a.alerts);
                       // This branch neither reads nor writes `said`, so a checked alert from
                       // start-up that ends and is later issued again can still switch the radio.
                       if (a.first) {
                           // Already in effect when the program started: said, never acted on.
                           SortedAlerts sorted = sort_alerts_in_effect(events, checks);
                           plan.heard = std::move(sorted.heard);
                           const std::vector<WeatherAlert> spoken = alerts_named(a.alerts, sorted.names);
                           if (!spoken.empty())
                               plan.sentence = "Weather alert in effect: " + join_with_and(spoken) +
                                               ". The weather channel is in the Band menu, Weather radio.";
                           return;
                       }
                       SortedAlerts sorted = sort_alerts_for_radio(events, checks, said, now);
                       // Stored before the return below, so alerts kept quiet or already said
                       // still reach the heard list.
                       plan.heard = std::move(sorted.heard);
                       const std::vector<WeatherAlert> acted = alerts_named(a.alerts, sorted.names);
                       // The plan then holds heard entries alone: no switch, no sentence, no
                       // balloon.
                       if (acted.empty()) return;
                       // Stored under the display name, the form in which alert_said_recently
                       // looks it up. This comes after the sorting, which would otherwise find
                       // these alerts already said.
                       for (const WeatherAlert& alert : acted)
                           said.push_back(AlertSaid{alert_display_name(alert.event), now});
                       plan.switch_radio = true;
                       plan.sentence = "Weather alert: " + join_with_and(acted) + ". Ctrl+E goes back.";
                       plan.balloon = true;
                   },
               },
               update.payload);
    return plan;
}

std::uint32_t weather_channel_for_alert(std::optional<std::uint32_t> last_used, std::optional<std::uint32_t> channel) {
    const Band band = Band::WeatherRadio;
    // A given channel outside the band is passed over, and the last used frequency gets its turn.
    if (channel && band.holds(*channel)) return *channel;
    if (last_used && band.holds(*last_used)) return *last_used;
    return band.info().default_frequency;
}

std::uint32_t alert_raised_volume(std::uint32_t volume, std::uint32_t alert_volume) {
    // With an alert volume of 70, a volume of 40 becomes 70 and one of 90 stays.
    return std::max(volume, alert_volume);
}

std::string back_from_alert_text(std::string_view station, bool muted) {
    std::string text = "Back to ";
    text += station;
    if (muted) text += ", muted";
    return text;
}

}  // namespace bw
