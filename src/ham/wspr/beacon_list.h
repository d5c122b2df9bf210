#pragma once
// What the WSPR window keeps of the beacons heard: the rows newest first with the farthest
// station, the daily log, the status line and a beacon's details.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/base/place.h"
#include "src/ham/wspr/decode.h"

namespace bw {

inline constexpr std::size_t wspr_most_rows = 500;
inline constexpr const char* wspr_folder_name = "WSPR";
inline constexpr const char* wspr_no_beacons_text = "No beacons yet. A turn takes 2 minutes.";

struct WsprRow {
    std::string heard_at;  // "3:05 PM"
    WsprSpot spot;
    std::string text;  // wspr_spot_text when it was heard
    bool operator==(const WsprRow&) const = default;
};

// What the WSPR window keeps of the listener's turns.
struct WsprBeacons {
    std::vector<WsprRow> rows;  // newest first, at most 500
    std::string status_text;
    bool turn_reported = false;  // since listening (re)started
    std::size_t turn_count = 0;  // beacons in the last reported turn
    std::optional<double> farthest_miles;
    std::string farthest_text;  // "K1ABC at 1,024 miles"
};

// "3:05 PM, K1ABC, grid FN42, 5 watts, signal minus 21".
std::string wspr_row_line(const WsprRow& row);
std::vector<std::string> wspr_row_lines(const std::vector<WsprRow>& rows);
// "3:05 PM: K1ABC, grid FN42, 5 watts, signal minus 21 (1501 Hz above the dial)".
std::string wspr_log_entry(const WsprRow& row);

// A reported turn's day file, its entries, and the beacons to speak.
struct WsprTurnNews {
    std::string date;  // "2026-12-19": the day file's name
    std::vector<std::string> log;
    std::optional<std::string> spoken;  // the spot texts in the decoder's order, joined by ". "
};

// Adds a turn's spots to the rows, each on top of the one before (at most 500 kept), with the
// farthest station; `now` is the time and date text of the report.
WsprTurnNews add_wspr_turn(WsprBeacons& beacons, const std::vector<WsprSpot>& spots,
                           const std::optional<HomeLocation>& home, bool speak,
                           const std::pair<std::string, std::string>& now);
// Appends the turn's entries to its day file in `folder`; a failure loses the entry only.
void write_wspr_log(const std::filesystem::path& folder, const WsprTurnNews& news);

// The status field: "listening on 20 meters, 14.0956 MHz, 3 beacons in the last turn, farthest
// K1ABC at 1,024 miles".
std::string wspr_turn_summary_text(const WsprBeacons& beacons);
// The lines of the details box for one row.
std::vector<std::string> wspr_details_lines(const WsprRow& row, bool home_set);
// The number of different call signs among the rows, empty ones not counted.
std::size_t wspr_station_count(const std::vector<WsprRow>& rows);
// The band name of the plan's row, or "{} MHz" for a dial not in it.
std::string wspr_tray_band_text(std::uint32_t dial_hz);

}  // namespace bw
