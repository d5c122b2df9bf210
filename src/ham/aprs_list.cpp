/*
 * Keeps the list of stations heard and words everything shown about it. add_aprs_reports is the
 * one function here that changes the list: it turns each report into a row at the top, replaces
 * the older row of the same key, and returns log entries, speech and the row to select. The log
 * entries are written only when passed to write_aprs_log. The other functions build the status
 * line, the rows and the details from the state they are given.
 */
#include "src/ham/aprs_list.h"

#include <algorithm>
#include <cstdio>

#include "src/base/geo.h"
#include "src/base/text.h"

namespace bw {

namespace {

// printf into a string; every use here stays well within the buffer.
template <class... Args>
std::string formatted(const char* format, Args... args) {
    // A longer result would be cut at 255 characters, not written past the end.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

void add_weather_lines(const AprsWeather& w, std::vector<std::string>& lines) {
    if (w.temperature.valid) lines.push_back("Temperature: " + std::to_string(w.temperature.value) + " degrees");
    if (w.wind_speed.valid) {
        // Calm wins over a direction, which means nothing without wind.
        if (w.wind_speed.value == 0)
            lines.emplace_back("Wind: calm");
        else if (w.wind_direction.valid)
            lines.push_back("Wind: from the " + std::string(compass_word(w.wind_direction.value)) + " (" +
                            std::to_string(w.wind_direction.value) + " degrees) at " +
                            std::to_string(w.wind_speed.value) + " mph");
        else
            lines.push_back("Wind: " + std::to_string(w.wind_speed.value) + " mph");
    }
    if (w.gust.valid && w.gust.value != 0) lines.push_back("Gusts: " + std::to_string(w.gust.value) + " mph");
    if (w.humidity.valid) lines.push_back("Humidity: " + std::to_string(w.humidity.value) + " percent");
    if (w.pressure.valid) {
        // The value is in tenths: 10132 gives 1013.2 millibars and 29.92 inches.
        const double millibars = w.pressure.value / 10.0;
        lines.push_back(formatted("Pressure: %.1f millibars (%.2f inches)", millibars, millibars * 0.02953));
    }
    // Hundredths of an inch: 12 reads as 0.12.
    if (w.rain_hour.valid) lines.push_back(formatted("Rain in the last hour: %.2f inches", w.rain_hour.value / 100.0));
    if (w.rain_midnight.valid)
        lines.push_back(formatted("Rain since midnight: %.2f inches", w.rain_midnight.value / 100.0));
}

}  // namespace

// The source is part of an object's key, so objects of the same name from two senders keep
// separate rows, and neither replaces the sender's own row.
std::string aprs_station_key(const AprsReport& report) {
    if (report.object_name) return *report.object_name + " (from " + report.source + ")";
    return report.source;
}

std::string aprs_summary_text(const AprsList& list) {
    const std::size_t n = list.stations.size();
    std::string text = n == 0 ? "No stations heard yet" : n == 1 ? "1 station" : std::to_string(n) + " stations";
    // With no packets the count is left out, which gives "No stations heard yet, starting" at
    // first.
    if (list.packets == 1)
        text += ", 1 packet";
    else if (list.packets > 1)
        text += ", " + std::to_string(list.packets) + " packets";
    return text + ", " + list.status;
}

std::string aprs_listening_text(std::uint32_t frequency) {
    std::string text = "listening on " + mhz_text(frequency) + " MHz";
    // Every frequency but 144.39 MHz is described as the relay.
    if (frequency != 144'390'000) text += ", the space station's relay";
    return text;
}

std::string aprs_doppler_text(std::uint32_t frequency, std::int32_t offset_hz) {
    // The plus is added by hand because %.1f writes only a minus: 2500 gives "+2.5".
    return "listening on " + mhz_text(frequency) + " MHz, the space station's relay, following its Doppler shift (" +
           (offset_hz >= 0 ? "+" : "") + formatted("%.1f", offset_hz / 1'000.0) + " kHz)";
}

std::vector<std::string> aprs_row_text(const std::vector<AprsStation>& stations,
                                       const std::optional<HomeLocation>& home) {
    std::vector<std::string> rows;
    rows.reserve(stations.size());
    // Row i belongs to stations[i], so an index into the one serves for the other.
    for (const AprsStation& s : stations) rows.push_back(s.last_heard + ", " + aprs_report_text(s.report, home));
    return rows;
}

// Reports go in one after another, so the last of a batch ends at the top. All of them get the
// same time, the one in options.now.
AprsAdded add_aprs_reports(AprsList& list, const std::vector<AprsReport>& reports,
                           const std::optional<std::string>& selected_key, const AprsAddOptions& options) {
    AprsAdded added;
    const auto& [time, date] = options.now;
    std::vector<std::string> spoken;
    for (const AprsReport& report : reports) {
        // Counts reports, not stations, so a station heard again still adds one.
        ++list.packets;
        const std::string text = aprs_report_text(report, options.home);
        if (options.log) added.log.push_back({date, time + ": " + text + "\r\nSent: " + report.information});
        // Begins as a first hearing; a known key overwrites the first time and the count below.
        AprsStation station{report, aprs_station_key(report), time, time, 1};
        const auto known = std::find_if(list.stations.begin(), list.stations.end(),
                                        [&](const AprsStation& s) { return s.key == station.key; });
        // Settled before the erase, which makes `known` invalid. The old row's first time and
        // count are copied out before it for the same reason.
        const bool is_new = known == list.stations.end();
        if (!is_new) {
            station.first_heard = known->first_heard;
            station.times_heard = known->times_heard + 1;
            list.stations.erase(known);
        }
        list.stations.insert(list.stations.begin(), std::move(station));
        // The row at the end is the one unheard for longest. If its key is heard again later it
        // counts as new: spoken again, with a fresh first time and a count of 1.
        if (list.stations.size() > aprs_most_stations) list.stations.resize(aprs_most_stations);
        if (is_new && options.speak) spoken.push_back(text);
    }
    // Looked up only after all the inserts, since each one shifts the rows. A key is listed once
    // at most, so there is a single match.
    if (selected_key) {
        for (std::size_t i = 0; i < list.stations.size(); ++i)
            if (list.stations[i].key == *selected_key) added.selected = i;
    }
    // Falls back to the top row when nothing was selected or the selected key has dropped off the
    // end.
    if (!added.selected && !list.stations.empty()) added.selected = 0;
    if (!spoken.empty()) added.spoken = join_texts(spoken, ". ");
    return added;
}

void write_aprs_log(const std::filesystem::path& folder, const std::vector<AprsLogLine>& lines) {
    // The result is discarded on purpose, so one failed entry doesn't stop the ones after it.
    for (const AprsLogLine& line : lines) (void)save_text_file(folder, line.date, line.entry);
}

std::vector<std::string> aprs_details_lines(const AprsStation& station, const std::optional<HomeLocation>& home) {
    const AprsReport& r = station.report;
    std::vector<std::string> lines;
    // After one hearing the first and last times are the same, so one is enough.
    if (station.times_heard == 1)
        lines.push_back("Heard at " + station.last_heard);
    else
        lines.push_back("Last heard at " + station.last_heard + ", first at " + station.first_heard + ", " +
                        std::to_string(station.times_heard) + " times");
    lines.push_back("Call sign: " + r.source);
    if (r.object_name) lines.push_back("Object on the map: " + *r.object_name);
    lines.push_back("Kind: " + std::string(aprs_kind_word(r)));
    if (r.position) {
        const auto [lat, lon] = *r.position;
        if (home)
            lines.push_back("Where: " + distance_and_direction_text(home->latitude, home->longitude, lat, lon) +
                            formatted(" (%.4f, %.4f)", lat, lon));
        else
            lines.push_back(
                formatted("Where: %.4f, %.4f (set where you are in the planes window to hear miles)", lat, lon));
    }
    // Below 1 mph the station counts as standing still, the same limit as in aprs_report_text.
    if (r.speed && *r.speed >= 1.0) {
        if (r.course)
            lines.push_back("Moving: heading " + std::string(compass_word(*r.course % 360)) +
                            formatted(" at %.0f mph", *r.speed));
        else
            lines.push_back(formatted("Moving: %.0f mph", *r.speed));
    }
    if (r.altitude) lines.push_back("Height: " + grouped_number_text(*r.altitude) + " feet");
    if (r.weather) add_weather_lines(*r.weather, lines);
    if (r.message) lines.push_back("Message to " + r.message->first + ": " + r.message->second);
    if (r.status && !r.status->empty()) lines.push_back("Status: " + *r.status);
    if (!r.comment.empty()) lines.push_back("Comment: " + r.comment);
    // The parser leaves WIDE aliases out of the path, so an empty path can also mean a relay that
    // gave no call sign.
    if (!r.path.empty())
        lines.push_back("Relayed by " + join_texts(r.path, ", then "));
    else
        lines.emplace_back("Heard directly (or relayed without a name)");
    // An empty line sets the raw text apart from what was read out of it.
    lines.emplace_back();
    lines.push_back("Sent: " + r.information);
    return lines;
}

}  // namespace bw
