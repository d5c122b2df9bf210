#include "src/ham/wspr_ui.h"

#include <utility>

#include "src/base/text.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/radio_link.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind& wspr_kind = decoder_row(DecoderWindow::Wspr);

const HfTexts wspr_texts{
    .title = wspr_window_title,
    .heard_label = "B&eacons, newest first:",
    .heard_name = "Beacons, newest first",
    .heard_letter = 'e',
    .details_label = "&Details (Enter on a beacon):",
    .speak_check = "Sa&y each beacon heard",
};

std::filesystem::path wspr_folder() {
    return program_folder() / wspr_folder_name;
}

HfStatus wspr_status(WsprWindow& window) {
    return HfStatus{window.beacons.status_text, [&window] { wspr_turn_summary(window); }};
}

}  // namespace

std::shared_ptr<WsprWindow> open_wspr_window_record(const App& app) {
    return app.decoder_window(DecoderWindow::Wspr).get_as<WsprWindow>();
}

// ---- Opening, building and closing ----

void open_wspr_window(const AppRef& app) {
    const std::shared_ptr<WsprWindow> window = open_job_window<WsprWindow>(
        *app, wspr_kind, [&]() -> Result<std::shared_ptr<WsprWindow>> { return build_wspr_window(app); });
    if (!window) return;
    start_wspr_listening(*window, app->settings.borrow()->wspr_frequency);
    hf_window_opened(*window, *app, Job::Wspr, wspr_status(*window));
}

Result<std::shared_ptr<WsprWindow>> build_wspr_window(const AppRef& app) {
    if (decoder_stand_ins(DecoderWindow::Wspr).build_fails) return failure("the WSPR window is made to fail");
    auto record = std::make_shared<WsprWindow>();
    const Settings settings = app->settings.get();
    const Status made = make_hf_window(*record, app, wspr_texts, wspr_band_plan(), wspr_band_text,
                                       settings.wspr_frequency, settings.wspr_speak);
    if (!made) return failure(made.error());
    const HfWindowSide<WsprWindow> side{listen_on_wspr_band, show_wspr_details, open_wspr_folder,
                                        close_wspr_window,   wspr_timer_tick,   &Settings::wspr_speak};
    bind_hf_window(*record, wspr_texts.heard_letter, hf_actions<WsprWindow>(record, side));
    return record;
}

void close_wspr_window(App& app) {
    close_job_window<WsprWindow>(app, wspr_kind, {}, [](WsprWindow& w) { return w.listener.stop(Job::Wspr); });
}

// ---- Listening ----

void start_wspr_listening(WsprWindow& window, std::uint32_t dial_hz) {
    // The old listener ends by itself; nobody waits for its join. Its events go with its channel.
    if (window.listener.running()) (void)window.listener.stop(Job::Wspr);
    WsprListenerBody body = listener_stand_in<WsprListenerBody>(DecoderWindow::Wspr);
    window.listener.start(
        [body = std::move(body), dial_hz](Receiver<StopRequest> stop, WsprEventLink link) {
            if (body)
                body(dial_hz, std::move(stop), std::move(link));
            else
                wspr_listener(dial_hz, std::move(stop), std::move(link));
        },
        window.notice.sender());
    window.beacons.status_text = "starting on " + wspr_band_text(dial_hz);
    window.beacons.turn_reported = false;
    wspr_turn_summary(window);
}

void listen_on_wspr_band(WsprWindow& window, App& app) {
    listen_on_hf_band(window, app, wspr_band_plan(), wspr_band_text, &Settings::wspr_frequency,
                      [&window](std::uint32_t dial) { start_wspr_listening(window, dial); });
}

void show_wspr_details(WsprWindow& window, App& app) {
    show_hf_details(
        window, app, window.beacons.rows.size(), wspr_no_beacons_text,
        [&window](std::size_t row, bool home_set) { return wspr_details_lines(window.beacons.rows[row], home_set); });
}

void open_wspr_folder(WsprWindow& window) {
    open_job_folder(window.window(), wspr_folder());
}

void wspr_turn_summary(WsprWindow& window) {
    set_text_if_changed(window.status_field, wspr_turn_summary_text(window.beacons));
}

void wspr_timer_tick(WsprWindow& window, App& app) {
    drain_hf_events<WsprSpot>(window, app, Job::Wspr, window.listener, wspr_band_text, wspr_status(window),
                              [&](std::vector<WsprSpot>& items, std::vector<std::string>& sentences) {
                                  const Settings settings = app.settings.get();
                                  const WsprTurnNews news = add_wspr_turn(window.beacons, items, settings.home,
                                                                          settings.wspr_speak, time_stamp_text());
                                  write_wspr_log(wspr_folder(), news);
                                  refill_list_keeping_index(window.heard_list, wspr_row_lines(window.beacons.rows));
                                  wspr_turn_summary(window);
                                  if (news.spoken) sentences.push_back(*news.spoken);
                              });
}

// ---- The tray ----

TrayActivity wspr_tray_status(const WsprWindow& window, std::uint32_t dial_hz) {
    return TrayActivity{tray::Beacons{"WSPR", wspr_tray_band_text(dial_hz), wspr_station_count(window.beacons.rows)}};
}

std::optional<TrayActivity> wspr_decoder_summary(App& app, HWND return_window) {
    const auto window = open_wspr_window_record(app);
    if (!window || !return_window || return_window != window->window()) return std::nullopt;
    return wspr_tray_status(*window, app.settings.borrow()->wspr_frequency);
}

}  // namespace bw
