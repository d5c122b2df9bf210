#include "src/ham/ft8_ui.h"

#include <utility>
#include <variant>

#include "src/base/text.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind& ft8_kind = decoder_row(DecoderWindow::Ft8);

const HfTexts ft8_texts{"&Messages, newest first:", "Messages, newest first",
                        "&Details (Enter on a message):", "Sa&y each message (busy bands are chatty)"};

std::filesystem::path ft8_folder() {
    return program_folder() / ft8_folder_name;
}

void say(const Ft8Window& window, const std::string& sentence) {
    speak(window.speech_label, sentence);
}

// One event of a drain; the sentences it gives are said together once the drain is done.
void apply_event(Ft8Window& window, App& app, Ft8Event& event, std::vector<std::string>& sentences) {
    AppJobDesk desk(app, Job::Ft8);
    const auto show = [&](const JobNews& news) {
        window.status_text = news.status_word;
        ft8_turn_summary(window);
        if (news.sentence) sentences.push_back(*news.sentence);
    };
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, listener::Started>) {
                show(job_opened(desk, "listening on " + ft8_band_text(e.value)));
            } else if constexpr (std::is_same_v<E, listener::NoRadio>) {
                show(job_no_radio(desk));
            } else if constexpr (std::is_same_v<E, listener::Say>) {
                sentences.push_back(e.text);
            } else if constexpr (std::is_same_v<E, listener::Unplugged>) {
                show(job_unplugged(e));
            } else if constexpr (std::is_same_v<E, listener::Results<Ft8Decode>>) {
                const Settings settings = app.settings.get();
                window.last_turn_count = e.items.size();
                const Ft8Turn turn = add_ft8_turn(window.rows, e.items, settings.home, settings.ft8_speak,
                                                  [] { return time_stamp_text(); });
                write_ft8_log(ft8_folder(), turn.log);
                refill_list_keeping_index(window.messages, collect_ft8_rows(window.rows));
                ft8_turn_summary(window);
                if (turn.spoken) sentences.push_back(*turn.spoken);
            }
            // Extra is never sent by the FT8 listener.
        },
        event);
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
    gui::focus(window->messages);
    AppJobDesk desk(*app, Job::Ft8);
    if (auto news = job_start_planned(desk, plan_job_start(*app, Job::Ft8))) {
        window->status_text = news->status_word;
        ft8_turn_summary(*window);
        if (news->sentence) say(*window, *news->sentence);
    }
}

Result<std::shared_ptr<Ft8Window>> build_ft8_window(const AppRef& app) {
    if (decoder_stand_ins(DecoderWindow::Ft8).build_fails) return failure("the FT8 window is made to fail");
    auto record = std::make_shared<Ft8Window>();
    const Settings settings = app->settings.get();
    Result<HfWindowParts> parts = make_hf_window(*record, app, ft8_window_title, ft8_texts, ft8_band_plan(),
                                                 ft8_band_text, settings.ft8_frequency, settings.ft8_speak);
    if (!parts) return failure(parts.error());
    const HfControls& c = parts->controls;
    Ft8Window& w = *record;
    w.band_label = c.band_label;
    w.band_list = c.band_list;
    w.messages_label = c.heard_label;
    w.messages = c.heard_list;
    w.details_label = c.details_label;
    w.details = c.details;
    w.speak_box = c.speak_box;
    w.status_label = c.status_label;
    w.status_box = c.status_box;
    w.notice = parts->notice;

    const HfWindowSide<Ft8Window> side{listen_on_ft8_band, show_ft8_details, open_ft8_folder,
                                       close_ft8_window,   ft8_timer_tick,   &Settings::ft8_speak};
    w.keys = bind_hf_window(w, c, 'm', w.notice.id(), hf_actions<Ft8Window>(record, side));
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
    const std::optional<std::uint32_t> dial = chosen_band(window.band_list, ft8_band_plan());
    if (!dial) return;
    app.settings.borrow_mut()->ft8_frequency = *dial;
    save_settings(app);
    start_ft8_listening(window, *dial);
    say(window, "Listening on " + ft8_band_text(*dial));
}

void show_ft8_details(Ft8Window& window, App& app) {
    const std::optional<std::size_t> row = list_selected_row(window.messages);
    if (!row || *row >= window.rows.size()) {
        say(window, ft8_no_messages_text);
        return;
    }
    const bool home_set = app.settings.borrow()->home.has_value();
    gui::set_text(window.details, join_texts(ft8_details_lines(window.rows[*row], home_set), "\r\n"));
    gui::focus(window.details);
}

void open_ft8_folder(Ft8Window& window) {
    open_job_folder(window.window(), ft8_folder());
}

void ft8_turn_summary(Ft8Window& window) {
    set_text_if_changed(window.status_box, ft8_turn_summary_text(window.status_text, window.last_turn_count));
}

void ft8_timer_tick(Ft8Window& window, App& app) {
    if (!window.listener.has_events()) return;
    std::vector<Ft8Event> events = window.listener.take_waiting();
    std::vector<std::string> sentences;
    for (Ft8Event& event : events) apply_event(window, app, event, sentences);
    if (!sentences.empty()) say(window, join_texts(sentences, ". "));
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
