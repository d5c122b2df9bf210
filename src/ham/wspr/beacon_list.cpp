/*
 * Turns decoded spots into what the window shows, logs and speaks. add_wspr_turn takes one turn's
 * spots, updates the WsprBeacons it is given and returns the log entries and speech as a
 * WsprTurnNews, which write_wspr_log can then append to the day file. The summary text reads the
 * count and the farthest station that add_wspr_turn left in the same WsprBeacons, while the
 * remaining functions format or count rows without changing them.
 */
#include "src/ham/wspr/beacon_list.h"

#include <algorithm>
#include <utility>

#include "src/base/text.h"
#include "src/ham/ft8/message.h"
#include "src/ham/iss.h"
#include "src/ham/wspr/message.h"
#include "src/ham/wspr/receiver.h"

namespace bw {

namespace {

// Keeps the farthest station: a distance strictly greater than the one known replaces it.
void weigh_distance(WsprBeacons& beacons, const WsprSpot& spot, const HomeLocation& home) {
    const std::optional<LatLon> square = grid_to_lat_lon(spot.grid);
    // A spot whose grid gives no position cannot compete, so the farthest station stays as it was.
    if (!square) return;
    const double miles = great_circle_miles(home.latitude, home.longitude, square->latitude, square->longitude).first;
    if (beacons.farthest_miles && !(miles > *beacons.farthest_miles)) return;
    beacons.farthest_miles = miles;
    beacons.farthest_text = spot.call + " at " + grouped_number_text(rounded_whole(miles)) + " miles";
}

}  // namespace

std::string wspr_row_line(const WsprRow& row) {
    return row.heard_at + ", " + row.text;
}

std::vector<std::string> wspr_row_lines(const std::vector<WsprRow>& rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const WsprRow& row : rows) lines.push_back(wspr_row_line(row));
    return lines;
}

std::string wspr_log_entry(const WsprRow& row) {
    return row.heard_at + ": " + row.text + " (" + decimal_text(row.spot.tone, 0) + " Hz above the dial)";
}

WsprTurnNews add_wspr_turn(WsprBeacons& beacons, const std::vector<WsprSpot>& spots,
                           const std::optional<HomeLocation>& home, bool speak,
                           const std::pair<std::string, std::string>& now) {
    WsprTurnNews news;
    news.date = now.second;
    // Set even when the turn brought no spots, so that the summary says nothing was heard instead
    // of how long a turn takes.
    beacons.turn_reported = true;
    beacons.turn_count = spots.size();
    std::vector<std::string> spoken;
    for (const WsprSpot& spot : spots) {
        WsprRow row{now.first, spot, wspr_spot_text(spot, home)};
        news.log.push_back(wspr_log_entry(row));
        // The farthest station is stored apart from the rows, so it outlives its own row when that
        // is trimmed away.
        if (home) weigh_distance(beacons, spot, *home);
        if (speak) spoken.push_back(row.text);
        // This has to come last in the loop: the row is moved from here, after the log and the
        // speech have used its text.
        beacons.rows.insert(beacons.rows.begin(), std::move(row));
    }
    // The newest are in front, so the cut takes the oldest: 499 rows and 3 new spots make 502, and
    // the last 2 go.
    if (beacons.rows.size() > wspr_most_rows) beacons.rows.resize(wspr_most_rows);
    // Stays without a value when speaking is off or the turn was empty.
    if (!spoken.empty()) news.spoken = join_texts(spoken, ". ");
    return news;
}

void write_wspr_log(const std::filesystem::path& folder, const WsprTurnNews& news) {
    // The result is discarded, so an entry that cannot be saved does not stop the ones after it.
    for (const std::string& entry : news.log) (void)save_text_file(folder, news.date, entry);
}

std::string wspr_turn_summary_text(const WsprBeacons& beacons) {
    std::string text = beacons.status_text;
    if (!beacons.turn_reported)
        text += ", a turn takes 2 minutes";
    else if (beacons.turn_count == 0)
        text += ", nothing in the last turn";
    else if (beacons.turn_count == 1)
        text += ", 1 beacon in the last turn";
    else
        text += ", " + std::to_string(beacons.turn_count) + " beacons in the last turn";
    if (beacons.farthest_miles) text += ", farthest " + beacons.farthest_text;
    return text;
}

std::vector<std::string> wspr_details_lines(const WsprRow& row, bool home_set) {
    const WsprSpot& spot = row.spot;
    std::vector<std::string> lines{
        "Heard at " + row.heard_at,
        "In words: " + row.text,
        "Sent: " + spot.call + " " + spot.grid + " " + std::to_string(spot.power),
        "Power: " + std::to_string(spot.power) + " dBm, " + wspr_power_text(spot.power),
    };
    // A grid that gives no position leaves out both the square and the hint about setting a home.
    if (const std::optional<LatLon> square = grid_to_lat_lon(spot.grid)) {
        lines.push_back("Grid square " + spot.grid + ": about " + decimal_text(square->latitude, 1) + ", " +
                        decimal_text(square->longitude, 1));
        if (!home_set) lines.push_back("Set where you are in the planes window to hear miles.");
    }
    lines.push_back("Signal: " + std::to_string(spot.snr) + " dB (in 2,500 Hz, the way WSPR reports it)");
    lines.push_back("Tone: " + decimal_text(spot.tone, 1) + " Hz above the dial; started " +
                    decimal_text(spot.start, 1) + " seconds after the even minute's second 1");
    return lines;
}

std::size_t wspr_station_count(const std::vector<WsprRow>& rows) {
    std::vector<std::string> calls;
    for (const WsprRow& row : rows)
        if (!row.spot.call.empty()) calls.push_back(row.spot.call);
    // std::unique only drops equal neighbours, so the calls must be sorted first: A, B, A becomes
    // A, A, B and counts as 2.
    std::sort(calls.begin(), calls.end());
    return static_cast<std::size_t>(std::unique(calls.begin(), calls.end()) - calls.begin());
}

std::string wspr_tray_band_text(std::uint32_t dial_hz) {
    return band_name_or_mhz_text(wspr_band_plan(), dial_hz);
}

}  // namespace bw
