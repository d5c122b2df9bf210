#pragma once
// What the APRS window makes of its listener's news, without the window: the stations heard,
// newest first, with their row texts; reports added to them (with the daily log's entries and
// the sentence to speak); the status line and its words; and a station's details.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/base/place.h"
#include "src/ham/aprs.h"

namespace bw {

inline constexpr std::size_t aprs_most_stations = 500;
inline constexpr const char* aprs_folder_name = "APRS";
inline constexpr const char* aprs_no_stations_text = "No stations in the list yet.";

// One row of the list: the latest report heard under its key.
struct AprsStation {
    AprsReport report;
    std::string key;
    std::string last_heard;   // "3:05 PM"
    std::string first_heard;  // the same form, the first report of the key while it stayed listed
    std::uint32_t times_heard = 0;
};

// The window's list state: the stations, the reports counted since it opened, the status words
// after the counts, and the channel the listener was started on.
struct AprsList {
    std::vector<AprsStation> stations;
    std::uint32_t packets = 0;
    std::string status = "starting";
    std::uint32_t frequency = 144'390'000;
};

// The report's source, or "{object} (from {source})" for an object or item.
std::string aprs_station_key(const AprsReport& report);

// "No stations heard yet, starting", "1 station, 1 packet, listening on 144.39 MHz" and so on.
std::string aprs_summary_text(const AprsList& list);
// "listening on 144.39 MHz", with ", the space station's relay" on any other channel.
std::string aprs_listening_text(std::uint32_t frequency);
// "listening on 437.825 MHz, the space station's relay, following its Doppler shift (+2.5 kHz)".
std::string aprs_doppler_text(std::uint32_t frequency, std::int32_t offset_hz);

// For each station "{last heard}, {report text}".
std::vector<std::string> aprs_row_text(const std::vector<AprsStation>& stations,
                                       const std::optional<HomeLocation>& home);

// One report's entry of the daily log and the day file it goes to.
struct AprsLogLine {
    std::string date;  // the file's name
    std::string entry;
    bool operator==(const AprsLogLine&) const = default;
};

struct AprsAdded {
    std::vector<AprsLogLine> log;
    std::optional<std::string> spoken;    // the new stations' texts joined by ". ", when asked for
    std::optional<std::size_t> selected;  // the row to select: the kept key's, else the first
};

struct AprsAddOptions {
    std::optional<HomeLocation> home;
    bool speak = true;
    bool log = true;
    std::pair<std::string, std::string> now;  // time and date texts, as time_stamp_text gives them
};

// Adds the reports in order, each to the top of the list (a known key moves up with one more
// time heard), keeping at most 500 stations. `selected_key`: the key of the row selected before,
// which keeps the selection.
AprsAdded add_aprs_reports(AprsList& list, const std::vector<AprsReport>& reports,
                           const std::optional<std::string>& selected_key, const AprsAddOptions& options);

// Appends the entries to their day files in `folder`; a failure loses the entry only.
void write_aprs_log(const std::filesystem::path& folder, const std::vector<AprsLogLine>& lines);

// The lines of the details box for one station.
std::vector<std::string> aprs_details_lines(const AprsStation& station, const std::optional<HomeLocation>& home);

}  // namespace bw
