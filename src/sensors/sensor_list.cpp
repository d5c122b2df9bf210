/*
 * Holds what the sensors window knows and decides what it shows, says and logs, reaching the
 * controls through SensorWindowView and the radio job through SensorJobDesk. Listener events enter
 * at drain_sensor_events; readings update the heard sensors, then the rows, the status and the
 * open details are brought up to date. listed_keys ties list rows to sensors and has to come from
 * the same rebuild as the rows in the view. Reading and log times are seconds since the window's
 * opening, so new_sensor_window_state, which sets that start and loads the names, comes first.
 */
#include "src/sensors/sensor_list.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

constexpr std::string_view no_sensors_text = "No sensors heard yet";

// Merges lambdas into one visitor. std::visit needs a handler for each event type, so a new type
// stops the build until it gets one.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

const HeardSensor* heard_sensor(const SensorWindowState& state, const std::string& key) {
    const auto it = state.heard.find(key);
    return it == state.heard.end() ? nullptr : &it->second;
}

// The key of the selected row, when a row is selected that the last rebuild listed.
std::optional<std::string> selected_key(const SensorWindowState& state, SensorWindowView& view) {
    const auto row = view.list_selection();
    if (!row || *row >= state.listed_keys.size()) return std::nullopt;
    return state.listed_keys[*row];
}

void write_log_entry(SensorWindowState& state, const std::string& key, const std::string& text, bool forced,
                     std::uint32_t log_every_minutes, double now) {
    if (!forced) {
        const auto it = state.last_logged.find(key);
        // With 10 minutes, a plain entry at 599 seconds is refused and one at 600 is written; with
        // 0 minutes none is refused. A sensor with no entry yet is written at once.
        if (it != state.last_logged.end() && now - it->second < static_cast<double>(log_every_minutes) * 60.0) return;
    }
    state.last_logged[key] = now;
    const auto [time, date] = time_stamp_text();
    (void)save_text_file(state.log_folder, date, time + ": " + text);
}

// One reading of a Results event; a sentence to say joins `sentences`.
void take_reading(SensorWindowState& state, const SensorReading& reading, double now, const SensorSettings& settings,
                  std::vector<std::string>& sentences) {
    const std::string key = sensor_key(reading);
    record_sensor_reading(state.heard, reading, now);
    const HeardSensor& sensor = state.heard.at(key);
    const bool named = sensor_name(state.names, key).has_value();
    const std::string summary = sensor_summary_line(sensor, state.names);
    // A sensor without a name is announced at its second reading; the first is only recorded.
    // Testing for exactly 2 keeps later readings from announcing it again.
    if (sensor.times_heard == 2 && !named) {
        write_log_entry(state, key, "New sensor: " + summary, true, settings.log_every_minutes, now);
        sentences.push_back("New sensor: " + sensor_display_name(sensor.reading, state.names));
        return;
    }
    if (sensor.times_heard < 2 && !named) return;
    write_log_entry(state, key, summary, false, settings.log_every_minutes, now);
    if (!named || !sensor.reading.temperature_f) return;
    // Spoken by whole degrees: 71.6 and then 72.3 both round to 72, so the second stays silent.
    // The value is noted even when speech is off, as that setting is looked at only at the end of
    // the drain.
    const std::int64_t t = rounded_whole(*sensor.reading.temperature_f);
    const auto spoken = state.last_spoken_temperature.find(key);
    if (spoken != state.last_spoken_temperature.end() && spoken->second == t) return;
    state.last_spoken_temperature[key] = t;
    sentences.push_back(sensor_display_name(sensor.reading, state.names) + ": " + sensor_spoken_text(sensor));
}

struct LineSpan {
    std::size_t start = 0;
    std::size_t length = 0;
};

// The lines of an edit control's text, split at CR LF.
std::vector<LineSpan> line_spans(std::u16string_view text) {
    std::vector<LineSpan> lines;
    std::size_t start = 0;
    // Gives at least one span, which details_caret_after relies on: an empty text gives {0, 0};
    // "a", CR LF, "bc" gives {0, 1} and {3, 2}; a text ending in CR LF gets an empty last line.
    for (;;) {
        const std::size_t end = text.find(u"\r\n", start);
        if (end == std::u16string_view::npos) {
            lines.push_back({start, text.size() - start});
            return lines;
        }
        lines.push_back({start, end - start});
        start = end + 2;
    }
}

}  // namespace

SensorWindowState new_sensor_window_state(const std::filesystem::path& folder) {
    SensorWindowState state;
    state.log_folder = folder / "Sensors";
    state.names_file = folder / path_from_utf8(sensor_names_file_name);
    state.names = load_sensor_names(state.names_file);
    state.opened_at = clock().steady_now();
    return state;
}

double sensor_window_clock(const SensorWindowState& state) {
    if (!state.opened_at) return 0.0;
    return std::chrono::duration<double>(clock().steady_now() - *state.opened_at).count();
}

void drain_sensor_events(SensorWindowState& state, Receiver<SensorEvent>* events, const SensorSettings& settings,
                         SensorWindowView& view, SensorJobDesk& desk) {
    if (events == nullptr) return;
    std::vector<SensorEvent> waiting;
    for (auto got = events->try_receive(); got; got = events->try_receive()) waiting.push_back(std::move(*got));
    drain_sensor_events(state, std::move(waiting), settings, view, desk);
}

void drain_sensor_events(SensorWindowState& state, std::vector<SensorEvent> waiting, const SensorSettings& settings,
                         SensorWindowView& view, SensorJobDesk& desk) {
    const double now = sensor_window_clock(state);
    std::vector<std::string> sentences;
    for (SensorEvent& event : waiting) {
        std::visit(Overloaded{
                       [&](listener::Started&) {
                           // This and the other job news are spoken at once whatever
                           // settings.speak says, so they come before the sentences of readings
                           // even when the readings arrived first.
                           if (auto sentence = desk.take_job_from_waiting()) view.speak(*sentence);
                           state.status_text = sensors_listening_text;
                           update_sensors_status(state, view);
                       },
                       [&](listener::NoRadio&) {
                           auto text = desk.plan_job_start_text();
                           // No text means no radio was found; a text, even an empty one, means
                           // the job is blocked, and the desk gives the reason. The return below
                           // leaves only this handler, and the drain goes on with the next event.
                           if (!text) {
                               state.status_text = "radio not found";
                               update_sensors_status(state, view);
                               view.speak("Radio not found. Plug it in, and it starts by itself.");
                               return;
                           }
                           state.status_text = desk.job_blocked_reason();
                           update_sensors_status(state, view);
                           if (!text->empty()) view.speak(*text);
                       },
                       [&](listener::Say& say) { view.speak(say.text); },
                       [&](listener::Unplugged& unplugged) {
                           state.status_text = unplugged.stick_name + " unplugged";
                           update_sensors_status(state, view);
                           if (!unplugged.text.empty()) view.speak(unplugged.text);
                       },
                       [&](listener::Results<SensorReading>& results) {
                           for (const SensorReading& reading : results.items)
                               take_reading(state, reading, now, settings, sentences);
                           rebuild_sensor_rows(state, view);
                           update_sensors_status(state, view);
                           refresh_sensors_list(state, view);
                       },
                       // The sensor listener sends no Extra.
                       [&](listener::Extra&) {},
                   },
                   event);
    }
    if (settings.speak && !sentences.empty()) {
        std::string joined;
        for (std::size_t k = 0; k < sentences.size(); ++k) {
            if (k != 0) joined += ". ";
            joined += sentences[k];
        }
        view.speak(joined);
    }
}

void rebuild_sensor_rows(SensorWindowState& state, SensorWindowView& view) {
    const double now = sensor_window_clock(state);
    std::vector<std::string> rows, keys;
    for (const HeardSensor* sensor : listed_sensors(state.heard, state.names)) {
        rows.push_back(sensor_row_text(*sensor, state.names, now));
        keys.push_back(sensor_key(sensor->reading));
    }
    // The selected row is a number in the old list, so it has to be turned into a key before
    // listed_keys and the rows are replaced. If the sensor in row 1 is selected and a new one
    // lands above it, it is found again at row 2 and stays selected.
    const std::optional<std::string> selected = selected_key(state, view);
    if (view.list_rows() != rows) view.set_list_rows(rows);
    std::optional<std::size_t> target;
    if (selected) {
        const auto at = std::find(keys.begin(), keys.end(), *selected);
        if (at != keys.end()) target = static_cast<std::size_t>(at - keys.begin());
    }
    // When the selected sensor is no longer listed, or nothing was selected, the first row is
    // taken; an empty list leaves no selection.
    if (!target && !rows.empty()) target = 0;
    if (view.list_selection() != target) view.set_list_selection(target);
    state.listed_keys = std::move(keys);
}

void refresh_sensors_list(SensorWindowState& state, SensorWindowView& view) {
    // The details follow the sensor opened last by show_sensor_details, not the list's selection;
    // until one is opened there is nothing to refresh.
    if (!state.chosen_key) return;
    std::optional<std::string> text;
    if (const HeardSensor* sensor = heard_sensor(state, *state.chosen_key))
        text = sensor_detail_text(*sensor, state.names, sensor_window_clock(state));
    const std::string shown = view.details_text();
    const auto changed = changed_text(shown, text);
    if (!changed) return;
    if (!view.details_focused()) {
        view.set_details_text(*changed);
        return;
    }
    // Setting an edit control's text sends its caret to the start, so the caret is read first and
    // put back at the matching place; otherwise an update would throw the reader to the top.
    const std::size_t caret = view.details_caret();
    view.set_details_text(*changed);
    view.set_details_caret(details_caret_after(shown, *changed, caret));
}

void update_sensors_status(const SensorWindowState& state, SensorWindowView& view) {
    view.set_status(sensors_status_text(state));
}

void show_sensor_details(SensorWindowState& state, SensorWindowView& view) {
    const std::optional<std::string> key = selected_key(state, view);
    const HeardSensor* sensor = key ? heard_sensor(state, *key) : nullptr;
    if (sensor == nullptr) {
        view.speak("No sensors heard yet. Most send every half minute or so.");
        return;
    }
    const std::string text = sensor_detail_text(*sensor, state.names, sensor_window_clock(state));
    state.chosen_key = key;
    view.set_details_text(text);
    view.focus_details();
}

void save_chosen_sensor_name(SensorWindowState& state, SensorWindowView& view) {
    const std::optional<std::string> key = selected_key(state, view);
    if (!key) {
        view.speak("Choose a sensor in the list first.");
        return;
    }
    const std::string typed = view.name_text();
    set_sensor_name(state.names, *key, typed);
    const bool saved = save_sensor_names(state.names, state.names_file);
    // Forgetting the last spoken temperature lets the next reading be spoken under the new name
    // even when the whole degree hasn't changed.
    state.last_spoken_temperature.erase(*key);
    view.set_name_text("");
    rebuild_sensor_rows(state, view);
    const std::string_view trimmed = trim_white_space(typed);
    if (!saved)
        view.speak("The name couldn't be saved.");
    else if (!trimmed.empty())
        view.speak("Named " + std::string(trimmed));
    else
        view.speak("Name taken away");
}

std::string sensors_status_text(const SensorWindowState& state) {
    // Counts the listed sensors, not the heard ones, so the number agrees with the rows.
    const std::size_t n = listed_sensors(state.heard, state.names).size();
    std::string count;
    if (n == 0)
        count = no_sensors_text;
    else if (n == 1)
        count = "1 sensor";
    else
        count = std::to_string(n) + " sensors";
    return count + ", " + state.status_text;
}

std::size_t details_caret_after(std::string_view before, std::string_view after, std::size_t caret) {
    // Edit controls count the caret in UTF-16 units, so the UTF-8 texts are converted first. The
    // caret keeps its line and column: in "ab", CR LF, "cdef" a caret at 7 is in the second line
    // at column 3; if the new text is "abcde", CR LF, "xy", that line starts at 7 and is 2 long,
    // so the caret goes to 9.
    const std::u16string old_text = utf8_to_utf16(before);
    const std::u16string new_text = utf8_to_utf16(after);
    const std::vector<LineSpan> old_lines = line_spans(old_text);
    std::size_t line = 0;
    while (line + 1 < old_lines.size() && old_lines[line + 1].start <= caret) ++line;
    const std::size_t column = caret > old_lines[line].start ? caret - old_lines[line].start : 0;
    const std::vector<LineSpan> new_lines = line_spans(new_text);
    // With fewer lines in the new text, the last one stands in for a line that is gone.
    const LineSpan& target = new_lines[std::min(line, new_lines.size() - 1)];
    return target.start + std::min(column, target.length);
}

SensorsSummary sensors_status_line(const SensorWindowState& state) {
    SensorsSummary summary;
    const auto listed = listed_sensors(state.heard, state.names);
    summary.heard = listed.size();
    for (const HeardSensor* sensor : listed) {
        // Sensors without a name count in heard but get no entry: with three listed and one named,
        // heard is 3 and there is one entry.
        if (!sensor_name(state.names, sensor_key(sensor->reading))) continue;
        SensorSummaryEntry entry;
        entry.name = sensor_display_name(sensor->reading, state.names);
        entry.temperature_f = sensor->reading.temperature_f;
        if (sensor->reading.humidity) entry.humidity = static_cast<std::int32_t>(*sensor->reading.humidity);
        summary.listed.push_back(std::move(entry));
    }
    return summary;
}

std::size_t sensor_interval_index(std::uint32_t stored_minutes) {
    for (std::size_t k = 0; k < sensor_log_intervals.size(); ++k)
        if (sensor_log_intervals[k] == stored_minutes) return k;
    // A stored value outside the table shows as the second choice.
    return 1;
}

std::optional<std::uint32_t> sensor_interval_chosen(std::optional<std::size_t> index, std::uint32_t stored_minutes) {
    if (!index || *index >= sensor_log_intervals.size()) return std::nullopt;
    const std::uint32_t minutes = sensor_log_intervals[*index];
    // Choosing what is already stored gives none. A stored value outside the table differs from
    // all the choices, so picking the row it is shown under does return a new value.
    if (minutes == stored_minutes) return std::nullopt;
    return minutes;
}

}  // namespace bw
