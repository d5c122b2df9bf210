#include "src/ham/wspr_ui.h"

#include <utility>
#include <variant>

#include "src/base/text.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind& wspr_kind = decoder_row(DecoderWindow::Wspr);

const HfTexts wspr_texts{"B&eacons, newest first:", "Beacons, newest first",
                         "&Details (Enter on a beacon):", "Sa&y each beacon heard"};

std::filesystem::path wspr_folder() {
    return program_folder() / wspr_folder_name;
}

void say(const WsprWindow& window, const std::string& sentence) {
    speak(window.speech_label, sentence);
}

// One event of a drain; the sentences it gives are said together once the drain is done.
void apply_event(WsprWindow& window, App& app, WsprEvent& event, std::vector<std::string>& sentences) {
    AppJobDesk desk(app, Job::Wspr);
    const auto show = [&](const JobNews& news) {
        window.beacons.status_text = news.status_word;
        wspr_turn_summary(window);
        if (news.sentence) sentences.push_back(*news.sentence);
    };
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, listener::Started>) {
                show(job_opened(desk, "listening on " + wspr_band_text(e.value)));
            } else if constexpr (std::is_same_v<E, listener::NoRadio>) {
                show(job_no_radio(desk));
            } else if constexpr (std::is_same_v<E, listener::Say>) {
                sentences.push_back(e.text);
            } else if constexpr (std::is_same_v<E, listener::Unplugged>) {
                show(job_unplugged(e));
            } else if constexpr (std::is_same_v<E, listener::Results<WsprSpot>>) {
                const Settings settings = app.settings.get();
                const WsprTurnNews news =
                    add_wspr_turn(window.beacons, e.items, settings.home, settings.wspr_speak, time_stamp_text());
                write_wspr_log(wspr_folder(), news);
                refill_list_keeping_index(window.beacons_list, wspr_row_lines(window.beacons.rows));
                wspr_turn_summary(window);
                if (news.spoken) sentences.push_back(*news.spoken);
            }
            // Extra is never sent by the WSPR listener.
        },
        event);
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
    gui::focus(window->beacons_list);
    AppJobDesk desk(*app, Job::Wspr);
    if (auto news = job_start_planned(desk, plan_job_start(*app, Job::Wspr))) {
        window->beacons.status_text = news->status_word;
        wspr_turn_summary(*window);
        if (news->sentence) say(*window, *news->sentence);
    }
}

Result<std::shared_ptr<WsprWindow>> build_wspr_window(const AppRef& app) {
    if (decoder_stand_ins(DecoderWindow::Wspr).build_fails) return failure("the WSPR window is made to fail");
    auto record = std::make_shared<WsprWindow>();
    const Settings settings = app->settings.get();
    Result<HfWindowParts> parts = make_hf_window(*record, app, wspr_window_title, wspr_texts, wspr_band_plan(),
                                                 wspr_band_text, settings.wspr_frequency, settings.wspr_speak);
    if (!parts) return failure(parts.error());
    const HfControls& c = parts->controls;
    WsprWindow& w = *record;
    w.band_label = c.band_label;
    w.band_list = c.band_list;
    w.beacons_label = c.heard_label;
    w.beacons_list = c.heard_list;
    w.details_label = c.details_label;
    w.details_box = c.details;
    w.speak_check = c.speak_box;
    w.status_label = c.status_label;
    w.status_field = c.status_box;
    w.notice = parts->notice;

    const HfWindowSide<WsprWindow> side{listen_on_wspr_band, show_wspr_details, open_wspr_folder,
                                        close_wspr_window,   wspr_timer_tick,   &Settings::wspr_speak};
    w.keys = bind_hf_window(w, c, 'e', w.notice.id(), hf_actions<WsprWindow>(record, side));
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
    const std::optional<std::uint32_t> dial = chosen_band(window.band_list, wspr_band_plan());
    if (!dial) return;
    app.settings.borrow_mut()->wspr_frequency = *dial;
    save_settings(app);
    start_wspr_listening(window, *dial);
    say(window, "Listening on " + wspr_band_text(*dial));
}

void show_wspr_details(WsprWindow& window, App& app) {
    const std::optional<std::size_t> row = list_selected_row(window.beacons_list);
    if (!row || *row >= window.beacons.rows.size()) {
        say(window, wspr_no_beacons_text);
        return;
    }
    const bool home_set = app.settings.borrow()->home.has_value();
    gui::set_text(window.details_box, join_texts(wspr_details_lines(window.beacons.rows[*row], home_set), "\r\n"));
    gui::focus(window.details_box);
}

void open_wspr_folder(WsprWindow& window) {
    open_job_folder(window.window(), wspr_folder());
}

void wspr_turn_summary(WsprWindow& window) {
    set_text_if_changed(window.status_field, wspr_turn_summary_text(window.beacons));
}

void wspr_timer_tick(WsprWindow& window, App& app) {
    if (!window.listener.has_events()) return;
    std::vector<WsprEvent> events = window.listener.take_waiting();
    std::vector<std::string> sentences;
    for (WsprEvent& event : events) apply_event(window, app, event, sentences);
    if (!sentences.empty()) say(window, join_texts(sentences, ". "));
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
