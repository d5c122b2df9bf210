#include "src/ham/ft8_ui.h"

#include <utility>

#include "src/base/text.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/radio_link.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind& ft8_kind = decoder_row(DecoderWindow::Ft8);

const HfTexts ft8_texts{
    .title = ft8_window_title,
    .heard_label = "&Messages, newest first:",
    .heard_name = "Messages, newest first",
    .heard_letter = 'm',
    .details_label = "&Details (Enter on a message):",
    .speak_check = "Sa&y each message (busy bands are chatty)",
};

std::filesystem::path ft8_folder() {
    return program_folder() / ft8_folder_name;
}

HfStatus ft8_status(Ft8Window& window) {
    return HfStatus{window.status_text, [&window] { ft8_turn_summary(window); }};
}

}  // namespace

std::shared_ptr<Ft8Window> open_ft8_window_record(const App& app) {
    return app.decoder_window(DecoderWindow::Ft8).get_as<Ft8Window>();
}

// ---- Opening, building and closing ----

void open_ft8_window(const AppRef& app) {
    const std::shared_ptr<Ft8Window> window = open_job_window<Ft8Window>(
        *app, ft8_kind, [&]() -> Result<std::shared_ptr<Ft8Window>> { return build_ft8_window(app); });
    if (!window) return;
    start_ft8_listening(*window, app->settings.borrow()->ft8_frequency);
    hf_window_opened(*window, *app, Job::Ft8, ft8_status(*window));
}

Result<std::shared_ptr<Ft8Window>> build_ft8_window(const AppRef& app) {
    if (decoder_stand_ins(DecoderWindow::Ft8).build_fails) return failure("the FT8 window is made to fail");
    auto record = std::make_shared<Ft8Window>();
    const Settings settings = app->settings.get();
    const Status made = make_hf_window(*record, app, ft8_texts, ft8_band_plan(), ft8_band_text, settings.ft8_frequency,
                                       settings.ft8_speak);
    if (!made) return failure(made.error());
    const HfWindowSide<Ft8Window> side{listen_on_ft8_band, show_ft8_details, open_ft8_folder,
                                       close_ft8_window,   ft8_timer_tick,   &Settings::ft8_speak};
    bind_hf_window(*record, ft8_texts.heard_letter, hf_actions<Ft8Window>(record, side));
    return record;
}

void close_ft8_window(App& app) {
    close_job_window<Ft8Window>(app, ft8_kind, {}, [](Ft8Window& w) { return w.listener.stop(Job::Ft8); });
}

// ---- Listening ----

void start_ft8_listening(Ft8Window& window, std::uint32_t dial_hz) {
    // The old listener ends by itself; nobody waits for its join. Its events go with its channel.
    if (window.listener.running()) (void)window.listener.stop(Job::Ft8);
    Ft8ListenerBody body = listener_stand_in<Ft8ListenerBody>(DecoderWindow::Ft8);
    window.listener.start(
        [body = std::move(body), dial_hz](Receiver<StopRequest> stop, Ft8EventLink link) {
            if (body)
                body(dial_hz, std::move(stop), std::move(link));
            else
                ft8_listener(dial_hz, std::move(stop), std::move(link));
        },
        window.notice.sender());
    window.status_text = "starting on " + ft8_band_text(dial_hz);
    window.last_turn_count = 0;
    ft8_turn_summary(window);
}

void listen_on_ft8_band(Ft8Window& window, App& app) {
    listen_on_hf_band(window, app, ft8_band_plan(), ft8_band_text, &Settings::ft8_frequency,
                      [&window](std::uint32_t dial) { start_ft8_listening(window, dial); });
}

void show_ft8_details(Ft8Window& window, App& app) {
    show_hf_details(window, app, window.rows.size(), ft8_no_messages_text, [&window](std::size_t row, bool home_set) {
        return ft8_details_lines(window.rows[row], home_set);
    });
}

void open_ft8_folder(Ft8Window& window) {
    open_job_folder(window.window(), ft8_folder());
}

void ft8_turn_summary(Ft8Window& window) {
    set_text_if_changed(window.status_field, ft8_turn_summary_text(window.status_text, window.last_turn_count));
}

void ft8_timer_tick(Ft8Window& window, App& app) {
    drain_hf_events<Ft8Decode>(window, app, Job::Ft8, window.listener, ft8_band_text, ft8_status(window),
                               [&](std::vector<Ft8Decode>& items, std::vector<std::string>& sentences) {
                                   const Settings settings = app.settings.get();
                                   window.last_turn_count = items.size();
                                   const Ft8Turn turn =
                                       add_ft8_turn(window.rows, items, settings.home, settings.ft8_speak,
                                                    [] { return time_stamp_text(); });
                                   write_ft8_log(ft8_folder(), turn.log);
                                   refill_list_keeping_index(window.heard_list, collect_ft8_rows(window.rows));
                                   ft8_turn_summary(window);
                                   if (turn.spoken) sentences.push_back(*turn.spoken);
                               });
}

// ---- The tray ----

TrayActivity ft8_tray_status(const Ft8Window& window, std::uint32_t dial_hz) {
    return TrayActivity{tray::Beacons{"FT8", ft8_tray_band_text(dial_hz), ft8_station_count(window.rows)}};
}

std::optional<TrayActivity> ft8_decoder_summary(App& app, HWND return_window) {
    const auto window = open_ft8_window_record(app);
    if (!window || !return_window || return_window != window->window()) return std::nullopt;
    return ft8_tray_status(*window, app.settings.borrow()->ft8_frequency);
}

}  // namespace bw
