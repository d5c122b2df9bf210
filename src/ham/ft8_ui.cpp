#include "src/ham/ft8_ui.h"

#include <utility>
#include <variant>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind ft8_kind{&App::ft8_window, &App::closed_ft8_window, Job::Ft8, ft8_window_failed};

ft8_testing::ListenerBody& listener_body() {
    static ft8_testing::ListenerBody body;
    return body;
}

bool& build_fails() {
    static bool fails = false;
    return fails;
}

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

bool ft8_key(const std::weak_ptr<Ft8Window>& weak, HWND control, WPARAM key, bool ctrl, bool shift) {
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return false;
    Ft8Window& w = *window;
    if (key == VK_RETURN && control == w.band_list) {
        listen_on_ft8_band(w, *app);
        return true;
    }
    if (key == VK_RETURN && control == w.messages) {
        show_ft8_details(w, *app);
        return true;
    }
    if (ctrl && shift && key == 'L') {
        open_ft8_folder(w);
        return true;
    }
    return false;
}

void ft8_events(const std::weak_ptr<Ft8Window>& weak, const gui::Event& event) {
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return;
    Ft8Window& w = *window;
    switch (event.kind) {
        case gui::EventKind::Notice:
            if (event.id == w.notice.id()) ft8_timer_tick(w, *app);
            break;
        case gui::EventKind::Click:
            if (event.control == w.speak_box) {
                app->settings.borrow_mut()->ft8_speak = gui::is_checked(w.speak_box);
                save_settings(*app);
            }
            break;
        case gui::EventKind::Close:
            close_ft8_window(*app);
            break;
        default:
            break;
    }
}

bool build_ft8_controls(Ft8Window& w) {
    const HWND p = w.window();
    const auto put = [](HWND& out, Result<HWND> made) {
        if (made) out = *made;
        return made.has_value();
    };
    return put(w.band_label, gui::create_label(p, "&Band (Enter listens there):", {300, 24, 12, 12})) &&
           put(w.band_list, gui::create_list_box(p, "Band (Enter listens there)", {536, 80, 12, 38})) &&
           put(w.messages_label, gui::create_label(p, "&Messages, newest first:", {300, 24, 12, 126})) &&
           put(w.messages, gui::create_list_box(p, "Messages, newest first", {536, 150, 12, 152})) &&
           put(w.details_label, gui::create_label(p, "&Details (Enter on a message):", {300, 24, 12, 310})) &&
           put(w.details, gui::create_multiline_view(p, "", {536, 100, 12, 334})) &&
           put(w.speak_box,
               gui::create_check_box(p, "Sa&y each message (busy bands are chatty)", {536, 26, 12, 442})) &&
           put(w.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 482})) &&
           put(w.status_box, gui::create_edit(p, "", {472, 26, 76, 480}, true)) &&
           put(w.speech_label, gui::create_label(p, "", {536, 20, 12, 514}));
}

}  // namespace

namespace ft8_testing {
void set_listener_body(ListenerBody body) {
    listener_body() = std::move(body);
}
void set_build_fails(bool fails) {
    build_fails() = fails;
}
}  // namespace ft8_testing

std::shared_ptr<Ft8Window> open_ft8_window_record(const App& app) {
    return app.ft8_window.get_as<Ft8Window>();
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
    if (build_fails()) return failure("the FT8 window is made to fail");
    auto record = std::make_shared<Ft8Window>();
    if (const Status made = make_job_window(*record, app, ft8_window_title, 560, 560); !made)
        return failure(made.error());
    if (!build_ft8_controls(*record)) return failure("the FT8 window's controls couldn't be made");
    auto notice = gui::create_notice(record->window());
    if (!notice) return failure(notice.error());
    record->notice = *notice;
    const Settings settings = app->settings.get();
    const auto plan = ft8_band_plan();
    for (const BandPlanEntry& band : plan)
        gui::list_add(record->band_list, ft8_band_text(static_cast<std::uint32_t>(band.dial_hz)));
    select_list_row(record->band_list, band_plan_row(plan, settings.ft8_frequency));
    gui::set_checked(record->speak_box, settings.ft8_speak);
    gui::focus(record->messages);

    const std::weak_ptr<Ft8Window> weak = record;
    const AppWeak weak_app = app;
    auto keys = std::make_shared<JobKeys>();
    keys->controls = {
        {record->band_list, 'b', ControlRole::List},   {record->messages, 'm', ControlRole::List},
        {record->details, 'd', ControlRole::TextBox},  {record->speak_box, 'y', ControlRole::Plain},
        {record->status_box, 't', ControlRole::Plain},
    };
    keys->close = [weak_app] {
        if (const AppRef a = weak_app.lock()) close_ft8_window(*a);
    };
    keys->manual = [weak_app] {
        if (const AppRef a = weak_app.lock()) shell_open(*a);
    };
    keys->key_down = [weak](HWND control, WPARAM key, bool ctrl, bool shift) {
        return ft8_key(weak, control, key, ctrl, shift);
    };
    record->keys = keys;
    bind_job_keys(*record, keys, record->messages);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) { ft8_events(weak, e); }))
        record->event_binding = std::move(*b);
    return record;
}

void close_ft8_window(App& app) {
    close_job_window<Ft8Window>(app, ft8_kind, {}, [](Ft8Window& w) { return w.listener.stop(Job::Ft8); });
}

// ---- Listening ----

void start_ft8_listening(Ft8Window& window, std::uint32_t dial_hz) {
    // The old listener ends by itself; nobody waits for its join. Its events go with its channel.
    if (window.listener.running()) (void)window.listener.stop(Job::Ft8);
    ft8_testing::ListenerBody body = listener_body();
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
    const std::optional<std::size_t> row = list_selected_row(window.band_list);
    const auto plan = ft8_band_plan();
    if (!row || *row >= plan.size()) return;
    const auto dial = static_cast<std::uint32_t>(plan[*row].dial_hz);
    app.settings.borrow_mut()->ft8_frequency = dial;
    save_settings(app);
    start_ft8_listening(window, dial);
    say(window, "Listening on " + ft8_band_text(dial));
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
