#pragma once
// The space station: where it stands in the user's sky from its two-line elements, its passes over
// the user's place for the next two days, the Doppler shift of its signals, the fetch and the saved
// copy of its elements, the pass thread's body and the texts that tell a pass; also the wall clock
// in seconds since 1970 that stamps sample blocks and decoder results, and the great-circle
// distance the ham texts measure with.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/curl.h"
#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/base/notice.h"
#include "src/base/place.h"
#include "src/base/result.h"
#include "src/ham/sgp4.h"

namespace bw {

// (statute miles, initial bearing in degrees 0 up to 360) from the first place to the second,
// all four in degrees, north and east positive.
std::pair<double, double> great_circle_miles(double lat1, double lon1, double lat2, double lon2);

// ---- Orbit, look angles, passes and Doppler ----

// One parsed element set, ready for propagation.
struct OrbitElements {
    sgp4::Constants constants;
    double epoch = 0.0;  // Unix seconds, to the microsecond
};

// The station seen from the observer at one moment.
struct LookAngles {
    double elevation = 0.0;  // degrees above the horizon, negative below it
    double azimuth = 0.0;    // degrees clockwise from true north, 0 up to 360
    double range = 0.0;      // km
};

// One pass over the observer; all times Unix seconds.
struct IssPass {
    double rise = 0.0;
    double set = 0.0;
    double highest_time = 0.0;
    double highest_elevation = 0.0;  // degrees, never below 0
    double rise_azimuth = 0.0;
    double set_azimuth = 0.0;
    bool operator==(const IssPass&) const = default;
};

// The first pair of a "1 " line followed at once by a "2 " line, read and accepted by the
// propagator; nothing otherwise. Blank lines and a name line before line 1 are passed over.
std::optional<OrbitElements> parse_orbit_elements(std::string_view text);

// Nothing when the propagator fails at that time. The observer stands on the WGS-84 ellipsoid.
std::optional<LookAngles> look_angles(const OrbitElements& orbit, double latitude, double longitude, double time);

// The passes between `start` and start + hours x 3,600 s, in time order: a pass already up at the
// start rises at the start; one that has not set by the end is left out.
std::vector<IssPass> find_passes(const OrbitElements& orbit, double latitude, double longitude, double start,
                                 double hours);

// The frequency heard on the ground, or nothing when a look-angle computation fails.
std::optional<std::uint32_t> doppler_frequency(const OrbitElements& orbit, double latitude, double longitude,
                                               std::uint32_t sent, double time);

// Heard minus sent; 0 without an orbit or a place, or when a look-angle computation fails.
std::int32_t doppler_offset(std::uint32_t sent, const std::optional<OrbitElements>& orbit,
                            const std::optional<HomeLocation>& place, double time);

// At the process clock's time: (the stick's centre, 250 kHz below the heard frequency, and the
// offset heard minus sent).
std::pair<std::uint32_t, std::int32_t> doppler_tuning(std::uint32_t sent, const std::optional<OrbitElements>& orbit,
                                                      const std::optional<HomeLocation>& place);

// ---- The elements fetch and the orbit file ----

inline constexpr const char* orbit_file_name = "space station orbit.txt";
inline constexpr const char* orbit_fetch_failed_text =
    "The space station's orbit couldn't be fetched from CelesTrak. Is the internet connected?";
inline constexpr const char* orbit_answer_unreadable_text = "CelesTrak's answer couldn't be read.";

// "space station orbit.txt" in the program folder.
std::filesystem::path orbit_file_path();

// The saved elements, parsed; nothing when the file is missing, unreadable or not valid. Never
// downloads and never looks at the file's age.
std::optional<OrbitElements> iss_read_orbit_file();
std::optional<OrbitElements> read_orbit_file(const std::filesystem::path& file);

// The web request of the elements: the service's element query, 20 s, at most 10,000 bytes.
CurlRequest orbit_request();

// Gets one web answer; the program's is run_curl.
using OrbitFetch = std::function<std::optional<std::string>(const CurlRequest&)>;

// The elements to use at `now` (Unix seconds), or one of the two sentences above: the saved copy
// while it is fresh, else a download, which replaces the file when it reads, else the saved copy
// while its elements are less than 14 days old. Blocks for as long as the download takes.
Result<OrbitElements> fetch_space_station_orbit(double now);
Result<OrbitElements> fetch_space_station_orbit(double now, const std::filesystem::path& file, const OrbitFetch& fetch);

// ---- The pass thread and the pass texts ----

// The pass thread's message to the UI thread.
struct PassEvent {
    enum class Kind : std::uint8_t { Passes, Error };
    Kind kind = Kind::Passes;
    std::vector<IssPass> passes;  // Passes
    std::string error;            // Error: a sentence for the user
};

struct PassContext {
    Sender<PassEvent> events;
    double latitude = 0.0;
    double longitude = 0.0;
    WakeSender notice;
    // The program's is fetch_space_station_orbit at the program folder over run_curl.
    std::function<Result<OrbitElements>(double now)> fetch;
};

// The body of a pass thread: the elements, the passes from 15 minutes ago to 47 hours 45 minutes
// ahead, one event and the notice.
void iss_pass_thread(PassContext context);

// Every event waiting, in order: Passes replaces the passes and clears the status, Error keeps
// the passes and stores its sentence as the status.
void take_pass_events(Receiver<PassEvent>& receiver, std::vector<IssPass>& passes, std::optional<std::string>& status);

inline constexpr const char* pass_place_missing_text =
    "Set where you are in the planes window (Ctrl+J) first: the passes depend on it.";

// The local time's offset from UTC now, in seconds (a whole number of minutes), local minus UTC.
double utc_offset_seconds();
// The offset in force at that moment (Unix seconds), by the clock's local calendar of it.
double utc_offset_at(double time);

// "today at 9:05 PM", "tomorrow at 6:12 AM", "Saturday at 1:00 PM": the clock text and the day
// in the offset in force at `time`, "today" and "tomorrow" against now in `offset`, now's own.
std::string time_of_day_text(double time, double offset, double now);

// "Tomorrow at 6:12 AM, 6 minutes, highest 47 degrees, from the northwest to the southeast"
std::string pass_text(const IssPass& pass, double offset, double now);

// The pass the tick warns of at `now`: the first that rises later than now, at most 600 s ahead,
// with a highest elevation of 10 degrees or more; nothing when there is none.
std::optional<IssPass> pass_to_warn(const std::vector<IssPass>& passes, double now);
// "The space station passes over in 10 minutes, highest 47 degrees, from the northwest to the
// southeast."
std::string pass_warning_text(const IssPass& pass, double now);

}  // namespace bw
