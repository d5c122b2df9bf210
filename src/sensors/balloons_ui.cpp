/*
 * Runs the Weather balloons window: builds its controls, starts and stops the listener, and shows
 * and speaks what it reports. The listener wakes the window through a notice; balloons_events then
 * calls drain_balloon_events, which applies the waiting events in order to BalloonsWindow::state
 * and says the collected sentences in one go. The list box rows mirror state.balloons index for
 * index, so both change together in apply_event. Handlers hold the window and the App weakly and
 * do nothing once either is gone.
 */
#include "src/sensors/balloons_ui.h"

#include <shellapi.h>

#include <utility>
#include <variant>
#include <vector>

#include "src/base/clock.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind& balloons_kind = decoder_row(DecoderWindow::Balloons);

std::filesystem::path balloons_folder() {
    return program_folder() / balloons_folder_name;
}

void say(const BalloonsWindow& window, const std::string& sentence) {
    speak(window.speech_label, sentence);
}

// The name of the balloon selected in the list, as the list stands.
std::optional<std::string> selected_balloon(const BalloonsWindow& w) {
    const std::optional<std::size_t> row = list_selected_row(w.list);
    if (!row || *row >= w.state.balloons.size()) return std::nullopt;
    return w.state.balloons[*row].name;
}

// One event of a drain; the sentences it gives are said together once the drain is done.
void apply_event(BalloonsWindow& window, App& app, BalloonEvent& event, std::vector<std::string>& sentences) {
    AppJobDesk desk(app, Job::Balloons);
    // Shared by the events that change the job's state: the status word is shown at once, while
    // the sentence waits for the end of the drain.
    const auto show = [&](const JobNews& news) {
        window.state.status = news.status_word;
        refresh_balloons_status(window);
        if (news.sentence) sentences.push_back(*news.sentence);
    };
    std::visit(
        [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            // Picked at compile time by event type. The chain has no final else, so a new event
            // type without a branch here would compile and do nothing.
            if constexpr (std::is_same_v<E, BalloonSearching>) {
                show(job_opened(desk, balloons_searching_status));
            } else if constexpr (std::is_same_v<E, listener::NoRadio>) {
                show(job_no_radio(desk));
            } else if constexpr (std::is_same_v<E, BalloonListening>) {
                window.state.status = balloon_listening_status(e.frequency);
                refresh_balloons_status(window);
            } else if constexpr (std::is_same_v<E, listener::Say>) {
                sentences.push_back(e.text);
            } else if constexpr (std::is_same_v<E, listener::Unplugged>) {
                show(job_unplugged(e));
            } else if constexpr (std::is_same_v<E, BalloonFrame>) {
                // One copy of the settings serves the whole frame, so the logged row and the list
                // measure from the same home.
                const Settings settings = app.settings.get();
                const std::filesystem::path folder = balloons_folder();
                // Read before the frame goes in, because a new balloon enters at the top and moves
                // the others down: the balloon selected at row 0 is then at row 1, and
                // balloon_row_of finds it again by name.
                const std::optional<std::string> selected = selected_balloon(window);
                BalloonFrameNews news =
                    add_balloon_frame(window.state, e, settings.home, settings.balloons_speak, unix_now_seconds(),
                                      [&](const std::string& name, const std::string& text) {
                                          write_balloon_log(folder, name, text, time_stamp_text());
                                      });
                if (!news.matched) return;
                for (std::string& s : news.spoken) sentences.push_back(std::move(s));
                refill_list(window.list, collect_balloon_rows(window.state.balloons, settings.home),
                            balloon_row_of(window.state.balloons, selected));
                refresh_balloons_status(window);
            }
        },
        event);
}

// Returns true only for the two keys handled here: Enter in the list, and Ctrl+Shift+L whichever
// control has the focus.
bool balloons_key(const std::weak_ptr<BalloonsWindow>& weak, HWND control, WPARAM key, bool ctrl, bool shift) {
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return false;
    BalloonsWindow& w = *window;
    if (key == VK_RETURN && control == w.list) {
        show_balloon_details(w, *app);
        return true;
    }
    if (ctrl && shift && key == 'L') {
        open_balloons_folder(w);
        return true;
    }
    return false;
}

void balloons_events(const std::weak_ptr<BalloonsWindow>& weak, const gui::Event& event) {
    // The local shared_ptr keeps the record alive until this handler returns, whatever
    // close_balloons_window lets go of in the Close case.
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return;
    BalloonsWindow& w = *window;
    switch (event.kind) {
        case gui::EventKind::Notice:
            if (event.id == w.notice.id()) drain_balloon_events(w, *app);
            break;
        case gui::EventKind::Click:
            if (event.control == w.speak_box) {
                // The mutable borrow is a temporary that ends with this statement, so it is no
                // longer held when save_settings runs.
                app->settings.borrow_mut()->balloons_speak = gui::is_checked(w.speak_box);
                save_settings(*app);
            }
            break;
        case gui::EventKind::Close:
            close_balloons_window(*app);
            break;
        default:
            break;
    }
}

bool build_balloons_controls(BalloonsWindow& w) {
    const HWND p = w.window();
    // The four numbers read width, height, left, top: the list starts at 38 and is 170 high, so it
    // ends at 208, just above the next label at 216. Growing one control means shifting those
    // below it. The chain stops at the first control that can't be made, and the build then fails.
    return keep_control(w.list_label, gui::create_label(p, "&Balloons heard:", {300, 24, 12, 12})) &&
           keep_control(w.list, gui::create_list_box(p, "Balloons heard", {536, 170, 12, 38})) &&
           keep_control(w.details_label, gui::create_label(p, "&Details (Enter on a balloon):", {300, 24, 12, 216})) &&
           keep_control(w.details, gui::create_multiline_view(p, "", {536, 110, 12, 240})) &&
           keep_control(w.speak_box,
                        gui::create_check_box(p, "Sa&y when a balloon is found, every 10,000 feet, and when it bursts",
                                              {536, 26, 12, 358})) &&
           keep_control(w.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 398})) &&
           keep_control(w.status_box, gui::create_edit(p, "", {472, 26, 76, 396}, true)) &&
           keep_control(w.speech_label, gui::create_label(p, "", {536, 20, 12, 430}));
}

}  // namespace

std::shared_ptr<BalloonsWindow> open_balloons_window_record(const App& app) {
    return app.decoder_window(DecoderWindow::Balloons).get_as<BalloonsWindow>();
}

// ---- Opening, building and closing ----

void open_balloons_window(const AppRef& app) {
    const std::shared_ptr<BalloonsWindow> window = open_job_window<BalloonsWindow>(
        *app, balloons_kind, [&]() -> Result<std::shared_ptr<BalloonsWindow>> { return build_balloons_window(app); });
    // Without a window nothing further runs, so no listener starts that has nobody to drain it.
    if (!window) return;
    BalloonsListenerBody body = listener_stand_in<BalloonsListenerBody>(DecoderWindow::Balloons);
    if (body)
        window->listener.start(std::move(body), window->notice.sender());
    else
        start_balloons(window->listener, window->notice.sender());
    window->state.status = balloons_starting_status;
    gui::focus(window->list);
    AppJobDesk desk(*app, Job::Balloons);
    // The plan may replace the starting status with its own word and sentence; without news, the
    // status stays until the first event that changes it.
    if (auto news = job_start_planned(desk, plan_job_start(*app, Job::Balloons))) {
        window->state.status = news->status_word;
        if (news->sentence) say(*window, *news->sentence);
    }
    refresh_balloons_status(*window);
}

Result<std::shared_ptr<BalloonsWindow>> build_balloons_window(const AppRef& app) {
    if (decoder_stand_ins(DecoderWindow::Balloons).build_fails)
        return failure("the weather balloons window is made to fail");
    auto record = std::make_shared<BalloonsWindow>();
    if (const Status made = make_job_window(*record, app, balloons_window_title, 560, 470); !made)
        return failure(made.error());
    if (!build_balloons_controls(*record)) return failure("the weather balloons window's controls couldn't be made");
    auto notice = gui::create_notice(record->window());
    if (!notice) return failure(notice.error());
    record->notice = *notice;
    gui::set_checked(record->speak_box, app->settings.borrow()->balloons_speak);
    gui::focus(record->list);

    // The record owns the key table, so the handlers in it hold the record weakly; a shared_ptr
    // captured there would form a cycle and the record would never be freed.
    const std::weak_ptr<BalloonsWindow> weak = record;
    const AppWeak weak_app = app;
    auto keys = std::make_shared<JobKeys>();
    // The letters match the ampersand letters in build_balloons_controls (b in Balloons, d in
    // Details, t in Status, y in Say); change a label's letter and its entry here together.
    keys->controls = {
        {record->list, 'b', ControlRole::List},
        {record->details, 'd', ControlRole::TextBox},
        {record->status_box, 't', ControlRole::Plain},
        {record->speak_box, 'y', ControlRole::Plain},
    };
    keys->close = [weak_app] {
        if (const AppRef a = weak_app.lock()) close_balloons_window(*a);
    };
    keys->manual = [weak_app] {
        if (const AppRef a = weak_app.lock()) shell_open(*a);
    };
    keys->key_down = [weak](HWND control, WPARAM key, bool ctrl, bool shift) {
        return balloons_key(weak, control, key, ctrl, shift);
    };
    record->keys = keys;
    bind_job_keys(*record, keys, record->list);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) { balloons_events(weak, e); }))
        record->event_binding = std::move(*b);
    return record;
}

void close_balloons_window(App& app) {
    close_job_window<BalloonsWindow>(app, balloons_kind, {},
                                     [](BalloonsWindow& w) { return w.listener.stop(Job::Balloons); });
}

// ---- The window's work ----

void drain_balloon_events(BalloonsWindow& window, App& app) {
    if (!window.listener.has_events()) return;
    std::vector<BalloonEvent> events = window.listener.take_waiting();
    std::vector<std::string> sentences;
    // The order matters, since the status left showing is that of the last event that sets one.
    for (BalloonEvent& event : events) apply_event(window, app, event, sentences);
    if (!sentences.empty()) say(window, join_texts(sentences, ". "));
}

void refresh_balloons_status(BalloonsWindow& window) {
    set_text_if_changed(window.status_box, balloons_status_text(window.state.balloons.size(), window.state.status));
}

void show_balloon_details(BalloonsWindow& window, App& app) {
    const std::optional<std::size_t> row = list_selected_row(window.list);
    // Enter on an empty list, or with no row selected, says the no-balloons text and leaves the
    // details as they were.
    if (!row || *row >= window.state.balloons.size()) {
        say(window, balloons_none_text);
        return;
    }
    gui::set_text(window.details, balloon_report(window.state.balloons[*row], app.settings.borrow()->home));
    gui::focus(window.details);
}

void open_balloons_folder(BalloonsWindow& window) {
    const std::filesystem::path folder = balloons_folder();
    std::error_code ignored;
    // A folder that exists already is left as it is. This overload reports failure through the
    // error code instead of throwing.
    std::filesystem::create_directories(folder, ignored);
    const std::wstring path = gui::wide(path_to_utf8(folder));
    ShellExecuteW(window.window(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- The tray ----

TrayActivity balloons_status_line(const BalloonsWindow& window, const std::optional<HomeLocation>& home) {
    tray::Balloons line;
    for (BalloonSummary& s : balloon_summaries(window.state.balloons, home))
        line.balloons.push_back({std::move(s.name), s.feet, std::move(s.distance)});
    return TrayActivity{std::move(line)};
}

std::optional<TrayActivity> balloons_decoder_summary(App& app, HWND return_window) {
    const auto window = open_balloons_window_record(app);
    // Gives a summary only when the return window is set and is this window's own handle; a closed
    // window gives none.
    if (!window || !return_window || return_window != window->window()) return std::nullopt;
    return balloons_status_line(*window, app.settings.borrow()->home);
}

}  // namespace bw
