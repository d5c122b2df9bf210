/*
 * Builds the sentences shown or spoken for a parsed report. aprs_report_text joins the station's
 * name, a word for its kind, the distance from home, and weather or movement, then adds the status
 * after a colon. The kind word comes from what the report carries first and from its map symbol
 * second. The functions hold no state, and parts that a report lacks are left out of the text.
 */
#include "src/ham/aprs.h"

#include <cmath>
#include <cstdio>

#include "src/base/geo.h"
#include "src/base/text.h"

namespace bw {

namespace {

// Some codes mean this thing only in the primary table '/', so they give an empty word under any
// other table character. Empty tells aprs_kind_word to fall back to "status" or "station".
std::string_view symbol_word(char32_t table, char32_t code) {
    const bool primary = table == U'/';
    switch (code) {
        case U'!':
            return primary ? "police" : "";
        case U'#':
            return "relay station";
        case U'&':
            return "internet gateway";
        case U'\'':
        case U'^':
            return "aircraft";
        case U'-':
        case U'y':
            return "home station";
        case U'<':
            return "motorcycle";
        case U'=':
            return primary ? "train" : "";
        case U'>':
            return "car";
        case U'O':
            return primary ? "balloon" : "";
        case U'R':
            return "RV";
        case U'U':
            return "bus";
        case U'X':
            return primary ? "helicopter" : "";
        case U'Y':
        case U's':
            return "boat";
        case U'[':
            return "person on foot";
        case U'_':
            return "weather station";
        case U'a':
            return primary ? "ambulance" : "";
        case U'b':
            return "bicycle";
        case U'f':
            return primary ? "fire truck" : "";
        case U'j':
            return "jeep";
        case U'k':
        case U'u':
            return "truck";
        case U'n':
            return primary ? "node" : "";
        case U'r':
            return "repeater";
        case U'v':
            return "van";
        default:
            return "";
    }
}

}  // namespace

// The order decides: an object drawn with a car symbol is "object on the map", not "car", and one
// that carries weather is "weather station".
std::string_view aprs_kind_word(const AprsReport& report) {
    if (report.message) return "message";
    if (report.weather) return "weather station";
    if (report.object_name) return "object on the map";
    if (const std::string_view word = symbol_word(report.symbol_table, report.symbol_code); !word.empty()) return word;
    return report.status ? "status" : "station";
}

std::string aprs_weather_text(const AprsWeather& weather) {
    std::vector<std::string> parts;
    if (weather.temperature.valid) parts.push_back(std::to_string(weather.temperature.value) + " degrees");
    // A direction without a valid speed adds nothing, and a speed of 0 reads as calm whatever the
    // direction.
    if (weather.wind_speed.valid) {
        const std::int32_t speed = weather.wind_speed.value;
        if (speed == 0)
            parts.push_back("wind calm");
        else if (weather.wind_direction.valid)
            parts.push_back("wind from the " + std::string(compass_word(weather.wind_direction.value)) + " at " +
                            std::to_string(speed) + " mph");
        else
            parts.push_back("wind " + std::to_string(speed) + " mph");
    }
    return join_texts(parts, ", ");
}

std::string aprs_report_text(const AprsReport& report, const std::optional<HomeLocation>& home) {
    // A message leaves out kind, distance, movement and status: only sender, addressee and text
    // are given.
    if (report.message) return report.source + ", message to " + report.message->first + ": " + report.message->second;
    std::vector<std::string> parts;
    parts.push_back(report.object_name ? *report.object_name + " (from " + report.source + ")" : report.source);
    parts.emplace_back(aprs_kind_word(report));
    if (home && report.position)
        parts.push_back(distance_and_direction_text(home->latitude, home->longitude, report.position->first,
                                                    report.position->second));
    // Having weather rules out the heading even when its text is empty, since the else belongs to
    // this outer test.
    if (report.weather) {
        if (std::string weather = aprs_weather_text(*report.weather); !weather.empty())
            parts.push_back(std::move(weather));
    } else if (report.speed && report.course && *report.speed >= 1.0) {
        char buffer[64];
        // A course of 360 becomes 0 before the compass word is looked up. The temporary string
        // supplies the terminating zero that %s needs and lives until the call ends.
        std::snprintf(buffer, sizeof buffer, "heading %s at %.0f mph",
                      std::string(compass_word(*report.course % 360)).c_str(), *report.speed);
        parts.emplace_back(buffer);
    }
    std::string text = join_texts(parts, ", ");
    if (report.status && !report.status->empty()) text += ": " + *report.status;
    return text;
}

std::string aprs_relay_choice_text(std::uint32_t relay_hz) {
    return "Listen to the space station's relay (" + mhz_text(relay_hz) + " MHz) &instead";
}

std::vector<std::string> collect_frequency_choices(std::span<const SatFrequency> rows) {
    std::vector<std::string> labels;
    labels.reserve(rows.size());
    // Each label is copied into its own string, so the result doesn't depend on the rows staying
    // alive.
    for (const SatFrequency& row : rows) labels.emplace_back(row.label);
    return labels;
}

std::string time_and_date_text(const LocalTime& t) {
    // The pair comes as time, then date; the text puts them the other way round.
    const auto [time, date] = format_clock_time(t);
    return date + ", " + time;
}

std::string time_and_date_text() {
    const auto [time, date] = format_clock_time();
    return date + ", " + time;
}

}  // namespace bw
