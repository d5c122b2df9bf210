#pragma once
// What the Wireless sensors window does with the sensors it hears, apart from its controls: the
// drain of the listener's events, when a sensor is new (its second hearing), the daily log at
// most once per chosen interval on the window clock, what is spoken, the list rows with the
// selected sensor kept selected, the details refresh that keeps the reader's place, the Status
// field, naming the chosen sensor, and the tray's summary. The window implements
// `SensorWindowView` over its controls and `SensorJobDesk` over the App's job bookkeeping, and
// calls these functions from its handlers; everything runs on the UI thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/sensors/sensors.h"
#include "src/sensors/sensorwatch.h"
#include "src/sticks/job_link.h"

namespace bw {

// The window's controls and its speech label.
class SensorWindowView {
public:
    virtual ~SensorWindowView() = default;
    virtual void speak(const std::string& sentence) = 0;
    // The list box: its rows, and the selected row (none when nothing is selected). Replacing
    // the rows leaves no row selected, as a list box does.
    virtual std::vector<std::string> list_rows() = 0;
    virtual void set_list_rows(const std::vector<std::string>& rows) = 0;
    virtual std::optional<std::size_t> list_selection() = 0;
    virtual void set_list_selection(std::optional<std::size_t> row) = 0;
    // The Details box. Caret positions count UTF-16 units, as the edit control does.
    virtual std::string details_text() = 0;
    virtual void set_details_text(const std::string& text) = 0;
    virtual bool details_focused() = 0;
    virtual std::size_t details_caret() = 0;             // the start of its selection
    virtual void set_details_caret(std::size_t at) = 0;  // with an empty selection
    virtual void focus_details() = 0;
    // The name field and the Status field.
    virtual std::string name_text() = 0;
    virtual void set_name_text(const std::string& text) = 0;
    virtual void set_status(const std::string& text) = 0;
};

// The App's job bookkeeping for the wireless sensors job.
using SensorJobDesk = JobDesk;

// "sensors speak" and "sensor log every" as the App holds them.
struct SensorSettings {
    bool speak = true;
    std::uint32_t log_every_minutes = 3;
};

struct SensorWindowState {
    HeardSensors heard;  // since the window opened; only added to and updated
    SensorNames names;
    std::vector<std::string> listed_keys;       // the keys of the list rows as last rebuilt
    std::optional<std::string> chosen_key;      // whose details the Details box shows
    std::map<std::string, double> last_logged;  // window-clock seconds of each sensor's last log line
    std::map<std::string, std::int64_t> last_spoken_temperature;
    std::string status_text = "starting";
    std::optional<SteadyTime> opened_at;  // the window clock is 0 while it is unset
    std::filesystem::path log_folder;     // the "Sensors" folder
    std::filesystem::path names_file;     // "sensor names.txt"
};

inline constexpr std::string_view sensors_listening_text = "listening on 433.92 MHz";

// A new window's state: the names loaded from "sensor names.txt" in `folder`, the daily log in
// its "Sensors" folder, the window clock starting now.
SensorWindowState new_sensor_window_state(const std::filesystem::path& folder);
// Seconds since the window opened; 0 before.
double sensor_window_clock(const SensorWindowState& state);

// The handler of the window's notice: every event waiting now, in order. No receiver: nothing.
void drain_sensor_events(SensorWindowState& state, Receiver<SensorEvent>* events, const SensorSettings& settings,
                         SensorWindowView& view, SensorJobDesk& desk);
// The same over the events already taken from the channel, in the order sent.
void drain_sensor_events(SensorWindowState& state, std::vector<SensorEvent> waiting, const SensorSettings& settings,
                         SensorWindowView& view, SensorJobDesk& desk);
void rebuild_sensor_rows(SensorWindowState& state, SensorWindowView& view);
// The chosen sensor's details again, the reader's place kept; also the 2-second tick's call.
void refresh_sensors_list(SensorWindowState& state, SensorWindowView& view);
void update_sensors_status(const SensorWindowState& state, SensorWindowView& view);
// Enter on the list.
void show_sensor_details(SensorWindowState& state, SensorWindowView& view);
// Enter in the name field.
void save_chosen_sensor_name(SensorWindowState& state, SensorWindowView& view);
// "No sensors heard yet", "1 sensor", "{} sensors", then ", " and the job's state.
std::string sensors_status_text(const SensorWindowState& state);
// Where the caret goes when the Details box's text changes: the same line and column, held to
// the line's end, or on the last line when its line is gone. Positions in UTF-16 units.
std::size_t details_caret_after(std::string_view before, std::string_view after, std::size_t caret);

// The tray's summary: the number of listed sensors and, in list order, the named ones.
struct SensorSummaryEntry {
    std::string name;
    std::optional<double> temperature_f;
    std::optional<std::int32_t> humidity;
    bool operator==(const SensorSummaryEntry&) const = default;
};
struct SensorsSummary {
    std::uint64_t heard = 0;
    std::vector<SensorSummaryEntry> listed;
    bool operator==(const SensorsSummary&) const = default;
};
SensorsSummary sensors_status_line(const SensorWindowState& state);

// The choices of "Write each sensor to the file every", in minutes.
inline constexpr std::array<std::uint32_t, 4> sensor_log_intervals{1, 3, 5, 10};
// The choice shown for a stored value: its own, or 3 minutes for a value not among them.
std::size_t sensor_interval_index(std::uint32_t stored_minutes);
// The value to store and save when the user picks a choice; none when it is no choice or the
// stored value already.
std::optional<std::uint32_t> sensor_interval_chosen(std::optional<std::size_t> index, std::uint32_t stored_minutes);

}  // namespace bw
