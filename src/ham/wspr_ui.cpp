/*
 * Fits the WSPR beacons window into the window code shared by the HF bands. One constant table
 * holds its texts, settings, listener and callbacks, and the functions below hand that table to
 * the shared code. When a turn's spots arrive, the turn callback adds them to the window's list,
 * writes the log and returns what is to be spoken.
 */
#include "src/ham/wspr_ui.h"

#include <utility>

#include "src/base/text.h"
#include "src/ham/wspr/receiver.h"

namespace bw {

namespace {

// The callbacks without a capture reach all state through the window they are given. The letter in
// heard_letter is the one marked by & in heard_label, so change the two together. The details
// callback indexes the rows unchecked, so its row must be below what row_count gives.
const HfBand<WsprWindow, WsprSpot> wspr_band{
    .slot = DecoderWindow::Wspr,
    .job = Job::Wspr,
    .texts =
        {
            .title = "Brindlewick's SDR - WSPR beacons",
            .heard_label = "B&eacons, newest first:",
            .heard_name = "Beacons, newest first",
            .heard_letter = 'e',
            .details_label = "&Details (Enter on a beacon):",
            .speak_check = "Sa&y each beacon heard",
        },
    .made_to_fail = "the WSPR window is made to fail",
    .plan = wspr_band_plan,
    .band_text = wspr_band_text,
    .frequency = &Settings::wspr_frequency,
    .speak = &Settings::wspr_speak,
    .folder_name = wspr_folder_name,
    .no_rows = wspr_no_beacons_text,
    .listen = wspr_listener,
    .status_text = [](WsprWindow& w) -> std::string& { return w.beacons.status_text; },
    .restarted = [](WsprWindow& w) { w.beacons.turn_reported = false; },
    .row_count = [](const WsprWindow& w) { return w.beacons.rows.size(); },
    .details = [](const WsprWindow& w, std::size_t row,
                  bool home_set) { return wspr_details_lines(w.beacons.rows[row], home_set); },
    .row_lines = [](const WsprWindow& w) { return wspr_row_lines(w.beacons.rows); },
    .summary = [](const WsprWindow& w) { return wspr_turn_summary_text(w.beacons); },
    .turn =
        [](WsprWindow& w, std::vector<WsprSpot>& items, const Settings& settings, const std::filesystem::path& folder) {
            // The list is updated first because the log and the speech are both made from the news
            // it returns.
            WsprTurnNews news = add_wspr_turn(w.beacons, items, settings.home, settings.wspr_speak, time_stamp_text());
            write_wspr_log(folder, news);
            // Moved out last, after the log has read the news.
            return std::move(news.spoken);
        },
    .tray_status = wspr_tray_status,
};

}  // namespace

void open_wspr_window(const AppRef& app) {
    open_hf_window(app, wspr_band);
}

void close_wspr_window(App& app) {
    close_hf_window(app, wspr_band);
}

std::shared_ptr<WsprWindow> open_wspr_window_record(const App& app) {
    return hf_window_record(app, wspr_band);
}

// Built from the rows alone, so the tray's station count follows the list as turns are added.
TrayActivity wspr_tray_status(const WsprWindow& window, std::uint32_t dial_hz) {
    return TrayActivity{tray::Beacons{"WSPR", wspr_tray_band_text(dial_hz), wspr_station_count(window.beacons.rows)}};
}

std::optional<TrayActivity> wspr_decoder_summary(App& app, HWND return_window) {
    return hf_decoder_summary(app, return_window, wspr_band);
}

}  // namespace bw
