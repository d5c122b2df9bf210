/*
 * Describes the FT8 window to the shared HF window code and forwards the public calls to it. The
 * `ft8_band` record holds the texts, the settings fields and the callbacks through which that code
 * reaches the rows, the status text and the turn count of an Ft8Window. A finished turn enters
 * through the `turn` callback, which updates the rows, writes the log and hands back what to say.
 */
#include "src/ham/ft8_ui.h"

#include <utility>

#include "src/base/text.h"

namespace bw {

namespace {

// The callbacks capture nothing: they work on the window passed to them, so one constant record is
// enough.
const HfBand<Ft8Window, Ft8Decode> ft8_band{
    .slot = DecoderWindow::Ft8,
    .job = Job::Ft8,
    .texts =
        {
            .title = "Brindlewick's SDR - FT8",
            .heard_label = "&Messages, newest first:",
            .heard_name = "Messages, newest first",
            .heard_letter = 'm',
            .details_label = "&Details (Enter on a message):",
            .speak_check = "Sa&y each message (busy bands are chatty)",
        },
    .made_to_fail = "the FT8 window is made to fail",
    .plan = ft8_band_plan,
    .band_text = ft8_band_text,
    .frequency = &Settings::ft8_frequency,
    .speak = &Settings::ft8_speak,
    .folder_name = ft8_folder_name,
    .no_rows = "No messages yet. A turn takes 15 seconds.",
    .listen = ft8_listener,
    .status_text = [](Ft8Window& w) -> std::string& { return w.status_text; },
    .restarted = [](Ft8Window& w) { w.last_turn_count = 0; },
    .row_count = [](const Ft8Window& w) { return w.rows.size(); },
    .details = [](const Ft8Window& w, std::size_t row,
                  bool home_set) { return ft8_details_lines(w.rows[row], home_set); },
    .row_lines = [](const Ft8Window& w) { return collect_ft8_rows(w.rows); },
    .summary = [](const Ft8Window& w) { return ft8_turn_summary_text(w.status_text, w.last_turn_count); },
    .turn =
        [](Ft8Window& w, std::vector<Ft8Decode>& items, const Settings& settings, const std::filesystem::path& folder) {
            // This is the turn's own count, not the length of the list, so a turn without decodes
            // sets it to 0 and the summary shows the status text alone.
            w.last_turn_count = items.size();
            Ft8Turn turn =
                add_ft8_turn(w.rows, items, settings.home, settings.ft8_speak, [] { return time_stamp_text(); });
            write_ft8_log(folder, turn.log);
            // A member of a local is not moved by a plain return, hence the explicit move.
            return std::move(turn.spoken);
        },
    .tray_status = ft8_tray_status,
};

}  // namespace

void open_ft8_window(const AppRef& app) {
    open_hf_window(app, ft8_band);
}

void close_ft8_window(App& app) {
    close_hf_window(app, ft8_band);
}

std::shared_ptr<Ft8Window> open_ft8_window_record(const App& app) {
    return hf_window_record(app, ft8_band);
}

// Counts senders over all the rows still kept, not just those of the last turn.
TrayActivity ft8_tray_status(const Ft8Window& window, std::uint32_t dial_hz) {
    return TrayActivity{tray::Beacons{"FT8", ft8_tray_band_text(dial_hz), ft8_station_count(window.rows)}};
}

std::optional<TrayActivity> ft8_decoder_summary(App& app, HWND return_window) {
    return hf_decoder_summary(app, return_window, ft8_band);
}

}  // namespace bw
