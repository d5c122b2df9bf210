/*
 * Ties the weather watch to the App: it starts and stops the worker thread, handles the worker's
 * events and runs the channel and counties windows. The worker's events wait in a channel until
 * `handle_wxwatch_events` drains it; `with_fields` then lends the App's fields to the event rules,
 * which reach speech, settings and sticks through `AppWxWatchServices`. Each window is built into
 * a record kept in the App; closing takes the record out, stores what was chosen and announces the
 * result. Settings are shared by all of this, so borrows of them are mostly kept to one statement
 * or a small block and end before `save_settings`.
 */
#include "src/weather/wxwatch_ui.h"

#include <utility>

#include "src/base/clock.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/speak.h"
#include "src/sticks/sticks.h"
#include "src/weather/alerts_ui.h"
#include "src/weather/weather_ui.h"

namespace bw {
namespace {

// The App as the weather watch's event handling reaches it.
class AppWxWatchServices final : public WxWatchServices {
public:
    explicit AppWxWatchServices(App& app) : app_(app) {}

    // The `bw::` is needed here and below: inside the class the member of the same name hides the
    // free function.
    void announce(const std::string& sentence) override { bw::announce(app_, sentence); }
    void announce_with_balloon(const std::string& sentence) override { bw::announce_with_balloon(app_, sentence); }
    void show_status(const std::string& composed) override {
        // With the window closed the text is dropped. Nothing is lost by that, as the window fills
        // its Now field from the current fields when it is built.
        if (const auto window = app_.wxwatch_channel_window.get_as<WxWatchChannelWindow>())
            gui::set_text(window->now_field, composed);
    }
    void set_found_channel(std::uint32_t frequency) override {
        // The borrow ends with this statement, before `save_settings` is called.
        app_.settings.borrow_mut()->weather_watch_found = frequency;
        save_settings(app_);
    }
    std::uint32_t stick_count() override { return bw::stick_count(); }
    bool radio_paused_for_job() override { return stick_registry().radio_paused_for_job(); }
    std::vector<std::string> counties() override { return wxwatch_counties(app_); }
    std::vector<std::string> alert_checks() override { return current_alert_checks(app_); }
    SortedAlerts sort_alerts_for_radio(std::span<const std::string> names,
                                       std::span<const std::string> checks) override {
        return bw::sort_alerts_for_radio(app_, names, checks);
    }
    void add_alert_heard(const std::string& alert, std::string_view source, HeardStatus status) override {
        bw::add_alert_heard(app_, alert, source, status);
    }
    void note_alert_said(const std::string& display_name) override {
        // Stamped with the steady clock, so the age of the entry doesn't jump when the system time
        // is set.
        app_.alerts_said.borrow_mut()->push_back(AlertSaid{display_name, clock().steady_now()});
    }
    void switch_to_weather_channel(std::optional<std::uint32_t> channel) override {
        bw::switch_to_weather_channel(app_, channel);
    }

private:
    App& app_;
};

// Runs `f` on the App's weather watch fields, taken out of their guard so that the services it
// calls may read the App freely.
template <class F>
void with_fields(App& app, F&& f) {
    // Until `set` below, the App doesn't hold the real fields. A nested `with_fields`, or anything
    // else written to `app.wxwatch` by `f`, would be overwritten when this copy is put back, so
    // `f` must work on the `fields` it is given.
    WxWatchFields fields = app.wxwatch.take();
    AppWxWatchServices services(app);
    f(fields, services);
    app.wxwatch.set(std::move(fields));
}

}  // namespace

void handle_wxwatch_events(const AppRef& app) {
    if (app) handle_wxwatch_events(*app);
}

// Collects what has arrived first and handles it afterwards. Events that come in during the
// handling wait for the next call.
void handle_wxwatch_events(App& app) {
    std::vector<WxWatchEvent> events;
    {
        // The borrow of the receiver lasts only for this block, so the handling below may reach
        // the App's event channel again.
        auto receiver = app.wxwatch_events.borrow_mut();
        // There is no receiver before the first start or after a stop.
        if (!receiver->has_value()) return;
        while (auto received = (*receiver)->try_receive()) events.push_back(std::move(*received));
    }
    for (const WxWatchEvent& event : events) {
        // The fields are taken out and put back for each event, so every event sees what the one
        // before it changed.
        with_fields(app, [&](WxWatchFields& fields, WxWatchServices& services) {
            // Both clocks are read as the event is handled, so a time such as "heard at" is that
            // of the handling, not of the sending.
            handle_wxwatch_event(fields, services, event, clock().local_now(), clock().steady_now());
        });
    }
}

// For callers outside the event handling. Inside a `with_fields` callback the overload that takes
// the fields must be used instead.
void set_wxwatch_status(App& app, std::string status) {
    with_fields(app, [&](WxWatchFields& fields, WxWatchServices& services) {
        set_wxwatch_status(fields, services, std::move(status));
    });
}

std::string wxwatch_status_text(const App& app) {
    return wxwatch_status_text(*app.wxwatch.borrow());
}

void say_wxwatch_text(App& app, std::string sentence) {
    with_fields(app, [&](WxWatchFields& fields, WxWatchServices& services) {
        say_wxwatch_text(fields, services, std::move(sentence), clock().steady_now());
    });
}

// One borrow covers both reads, so the list and the home place belong to the same state of the
// settings. The result is a list of its own and outlives the borrow.
std::vector<std::string> wxwatch_counties(const App& app) {
    auto settings = app.settings.borrow();
    return wxwatch_counties(settings->weather_watch_counties, settings->home);
}

void start_weather_watch(App& app) {
    // The setting must be on before the call. A worker that is already kept makes a second call do
    // nothing, so two watches never run from here at once.
    if (!app.settings.borrow()->weather_watch || app.wxwatch_worker.borrow()->has_value()) return;
    auto [sender, receiver] = make_channel<WxWatchEvent>();
    // A copy, so that no borrow of the settings is held while the worker starts.
    const Settings settings = app.settings.get();
    // Each optional channel travels as a flag and a number, and the number counts only when the
    // flag is true. With no fixed channel and 162'550'000 found earlier, this passes false, 0,
    // true, 162'550'000.
    WxWatchWorker worker =
        start_wxwatch(settings.weather_watch_channel.has_value(), settings.weather_watch_channel.value_or(0),
                      settings.weather_watch_found.has_value(), settings.weather_watch_found.value_or(0),
                      WxWatchEventLink{std::move(sender), app.notices.weather_watch_notice.sender()});
    app.wxwatch_worker.set(std::move(worker));
    // Events the new thread has sent by now wait in the channel and are read once the receiver is
    // in place.
    app.wxwatch_events.set(std::move(receiver));
    // A pause left set would make the event handling ignore `Waiting`, and the status would stay
    // at "Starting."
    app.wxwatch.borrow_mut()->paused = false;
    set_wxwatch_status(app, wxwatch_starting_status);
}

void stop_weather_watch(App& app) {
    // Taking the worker out makes `weather_watch_running` false at once, even while the thread is
    // still ending, and lets a second stop pass over this block.
    if (std::optional<WxWatchWorker> worker = app.wxwatch_worker.take()) {
        // A thread that has ended already doesn't hear it.
        (void)worker->commands.send(wxwatch_command::Stop{});
        // Nothing waits for the thread here: the job-join thread joins it, and the watch gives
        // its stick back itself as it ends.
        (void)stick_registry().spawn_job_join(Job::WeatherWatch, std::move(worker->thread));
    }
    // Events still on their way are lost.
    app.wxwatch_events.take();
    auto fields = app.wxwatch.borrow_mut();
    fields->paused = false;
    fields->listening.reset();
}

// Tells whether a worker is kept, not whether its thread still runs: a thread that ended by itself
// leaves the worker in place.
bool weather_watch_running(const App& app) {
    return app.wxwatch_worker.borrow()->has_value();
}

void toggle_weather_watch(App& app) {
    // The lambda bounds the borrow, which must be over before saving and starting, as
    // `start_weather_watch` borrows the settings itself.
    const bool on = [&] {
        auto settings = app.settings.borrow_mut();
        settings->weather_watch = !settings->weather_watch;
        return settings->weather_watch;
    }();
    gui::check_item(app.items.weather_watch_on, on);
    save_settings(app);
    if (!on) {
        // Stopping comes first because it drops the receiver: no late event can then replace the
        // "Off." status set next.
        stop_weather_watch(app);
        set_wxwatch_status(app, wxwatch_off_status);
        announce(app, wxwatch_off_text);
        return;
    }
    start_weather_watch(app);
    // The watch has been started and its setting stays on whatever the count is; only the spoken
    // sentence differs. One stick with the radio not paused for a job gives the plain "Weather
    // watch on".
    const std::uint32_t sticks = stick_count();
    // The main radio holds the only stick, or is due back on it: the watch waits for another.
    if (sticks == 0 || (sticks == 1 && stick_registry().radio_paused_for_job())) {
        app.settings.borrow_mut()->weather_watch_second_stick_said = true;
        save_settings(app);
        announce(app, wxwatch_needs_second_stick_text());
        return;
    }
    announce(app, wxwatch_on_text);
}

// ---- The Weather watch channel window ----

namespace {

// Enter, Escape and the characters the list and the Now field take themselves.
std::optional<LRESULT> dialog_keys(App& app, UINT msg, WPARAM wp, LPARAM lp, LRESULT extra_code,
                                   void (*close)(App&, bool)) {
    switch (msg) {
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS | extra_code;
            // All keys are claimed only when the question is about Enter or Escape. Claiming them
            // every time would take Tab away from the dialog's moving between controls.
            if (gui::asks_about_enter_or_escape(lp)) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_KEYDOWN:
            if (wp != VK_RETURN && wp != VK_ESCAPE) return std::nullopt;
            {
                DialogHandlerScope scope(app);
                close(app, wp == VK_RETURN);
            }
            return 0;
        case WM_CHAR:
            // Windows sends Enter as a character too, after the key press. It is dropped here so
            // that the control doesn't react to it.
            if (wp == '\r') return 0;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Shared by the list and the Now field, which differ only in the dialog code they add.
std::optional<gui::Binding> bind_channel_keys(HWND control, const std::weak_ptr<WxWatchChannelWindow>& weak,
                                              LRESULT extra_code) {
    return bind_owner_raw(control, control_keys_id, weak,
                          [extra_code](WxWatchChannelWindow& r, UINT m, WPARAM wp, LPARAM lp) {
                              return dialog_keys(*r.app, m, wp, lp, extra_code, close_wxwatch_channel_window);
                          });
}

void on_channel_window_event(const std::weak_ptr<WxWatchChannelWindow>& weak, const gui::Event& e) {
    // The lock keeps the record alive until the handler returns, even though closing takes it out
    // of the App. Once the record is gone, events are ignored.
    const auto r = weak.lock();
    if (!r) return;
    const bool ok = e.kind == gui::EventKind::Click && e.control == r->ok_button;
    // Closing the window by its frame counts as Cancel, so the selected row isn't taken over.
    const bool cancel =
        (e.kind == gui::EventKind::Click && e.control == r->cancel_button) || e.kind == gui::EventKind::Close;
    if (!ok && !cancel) return;
    DialogHandlerScope scope(*r->app);
    close_wxwatch_channel_window(*r->app, ok);
}

}  // namespace

void open_wxwatch_channel_window(const AppRef& app) {
    if (app) open_wxwatch_channel_window(*app);
}

void open_wxwatch_channel_window(App& app) {
    open_dialog(app, app.wxwatch_channel_window, app.closed_wxwatch_channel_window, build_wxwatch_channel_window,
                wxwatch_channel_failed);
}

// Every failure returns before the main window is disabled, so the user is never left with a main
// window that takes no input and no dialog.
Result<std::shared_ptr<WxWatchChannelWindow>> build_wxwatch_channel_window(App& app) {
    auto record = std::make_shared<WxWatchChannelWindow>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    auto window = gui::create_window(dialog_window_shape(wxwatch_channel_title, 460, 330, main));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();
    // The chain stops at the first control that can't be made, and the record then cleans up as it
    // goes out of scope.
    const bool built =
        keep_control(record->channel_label, gui::create_label(w, "Weather watch channel:", {430, 24, 12, 12})) &&
        keep_control(record->list, gui::create_list_box(w, "Weather watch channel", {430, 150, 12, 40})) &&
        keep_control(record->now_label, gui::create_label(w, "Now:", {430, 24, 12, 198})) &&
        keep_control(record->now_field, gui::create_edit(w, wxwatch_status_text(app), {430, 26, 12, 224}, true)) &&
        keep_control(record->ok_button, gui::create_button(w, "OK", {96, 30, 240, 260}, false)) &&
        keep_control(record->cancel_button, gui::create_button(w, "Cancel", {96, 30, 346, 260}, false)) &&
        keep_control(record->speech_label, gui::create_label(w, "", {430, 24, 12, 296}));
    if (!built) return failure("a control of the weather watch channel window couldn't be made");

    for (const std::string& row : wxwatch_channel_rows()) gui::list_add(record->list, row);
    // The row can be selected only now that the rows are in the list.
    gui::list_select(record->list, wxwatch_channel_row(app.settings.borrow()->weather_watch_channel));
    gui::focus(record->list);
    register_speech_label(w, record->speech_label);
    // Disabled while the dialog is open, so that the user can't work in both windows at once.
    gui::enable(main, false);

    // The bindings are kept in the record, so a strong pointer inside them would make the record
    // keep itself alive.
    const std::weak_ptr<WxWatchChannelWindow> weak = record;
    record->list_binding = bind_channel_keys(record->list, weak, 0);
    // The binding answers the dialog code question in the edit field's place, so the flag saying
    // that the field understands text selection has to be added here.
    record->now_binding = bind_channel_keys(record->now_field, weak, DLGC_HASSETSEL);
    if (auto b = gui::bind_events(w, [weak](const gui::Event& e) { on_channel_window_event(weak, e); }))
        record->event_binding = std::move(*b);
    record->escape_binding = bind_escape_close<WxWatchChannelWindow>(w, weak, [](WxWatchChannelWindow& r) {
        DialogHandlerScope scope(*r.app);
        close_wxwatch_channel_window(*r.app, false);
    });
    record->focus_binding = bind_keep_focus(w, record->list);
    return record;
}

// Taking the record out of the App first makes a second call, from a further close event for
// instance, return without doing anything.
void close_wxwatch_channel_window(App& app, bool accepted) {
    const auto record = std::dynamic_pointer_cast<WxWatchChannelWindow>(app.wxwatch_channel_window.take());
    if (!record) return;
    // Read while the list still exists; the dialog is closed before the row is used.
    const int row = gui::list_selection(record->list);
    unregister_speech_label(record->window());
    close_dialog(app, app.closed_wxwatch_channel_window, record);
    destroy_retired_dialogs(app);

    // Worked out from the stored channel before it is overwritten below, and from whether a watch
    // runs.
    const ChannelChoice choice =
        wxwatch_channel_choice(accepted, row, app.settings.borrow()->weather_watch_channel, weather_watch_running(app));
    // Without a save there is neither a command nor a sentence, so the window closes silently.
    if (!choice.save) return;
    {
        auto settings = app.settings.borrow_mut();
        settings->weather_watch_channel = choice.fixed;
        // With the found channel gone, the next start passes it to the worker as absent.
        if (choice.forget_found) settings->weather_watch_found.reset();
    }
    save_settings(app);
    if (choice.command) {
        // The sender is copied out, so the worker isn't borrowed while the command is sent.
        std::optional<Sender<WxWatchCommand>> commands;
        if (const auto& worker = *app.wxwatch_worker.borrow()) commands = worker->commands;
        // A watch that has ended already reads the choice from the settings at its next start.
        if (commands) (void)commands->send(*choice.command);
    }
    // Comes last, after saving and sending, and is spoken even if the command didn't reach a
    // watch.
    if (choice.spoken) announce(app, *choice.spoken);
}

// ---- The Weather watch counties window ----

namespace {

// Used at opening and when another state is chosen. The selection is set after the rows because it
// refers to the new ones.
void fill_counties(WxWatchCountiesWindow& record, const std::optional<std::string>& state) {
    const CountyRows shown = fill_county_rows(record.choices, state);
    gui::list_set_rows(record.list, shown.texts);
    gui::list_select(record.list, shown.selected);
}

// Changes only `record.choices` and the row shown; the settings are written when the window
// closes. A row that can't be toggled leaves the list alone and says nothing.
void toggle_county_row(WxWatchCountiesWindow& record) {
    const int row = gui::list_selection(record.list);
    const auto toggled = toggle_county(record.choices, row);
    if (!toggled) return;
    gui::list_replace(record.list, static_cast<std::size_t>(row), toggled->row_text);
    // Selected again so that the row stays current after its text is replaced, and a second Space
    // undoes the first.
    gui::list_select(record.list, row);
    speak(record.speech_label, toggled->spoken);
}

void state_chosen(WxWatchCountiesWindow& record) {
    const int item = gui::combo_selection(record.state_box);
    // A negative item, meaning no choice, is turned away before the cast, which would make a huge
    // index of it.
    if (item < 0 || static_cast<std::size_t>(item) >= record.states.size()) return;
    const std::optional<std::string>& code = record.states[static_cast<std::size_t>(item)].code;
    // Choosing the state already shown keeps the list and the user's row in it. An empty list is
    // filled all the same.
    if (code == record.choices.chosen_state && gui::list_count(record.list) > 0) return;
    fill_counties(record, code);
}

// The one way out for Enter, Escape, the Close button and the window's own close: all of them keep
// the changes, as this window has no Cancel.
void close_counties(WxWatchCountiesWindow& record) {
    DialogHandlerScope scope(*record.app);
    close_wxwatch_counties_window(*record.app);
}

std::optional<LRESULT> counties_keys(WxWatchCountiesWindow& record, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
            if (gui::asks_about_enter_or_escape(lp)) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_KEYDOWN:
            if (wp == VK_SPACE) {
                toggle_county_row(record);
                return 0;
            }
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                close_counties(record);
                return 0;
            }
            return std::nullopt;
        case WM_CHAR:
            // The key presses for Enter and Space have been dealt with above. Their characters are
            // dropped, since a list box would use a character to search its rows.
            if (wp == '\r' || wp == ' ') return 0;
            if (wp == VK_ESCAPE) {
                close_counties(record);
                return 0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The state box's choice, and Enter in it (the OK command) moving on to the counties.
std::optional<LRESULT> counties_commands(WxWatchCountiesWindow& record, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_COMMAND) return std::nullopt;
    if (LOWORD(wp) == IDOK) {
        gui::focus(record.list);
        return 0;
    }
    // Other controls send their notices through the same message, so both the sender and the kind
    // of notice are checked.
    if (reinterpret_cast<HWND>(lp) == record.state_box && HIWORD(wp) == CBN_SELCHANGE) {
        state_chosen(record);
        return 0;
    }
    return std::nullopt;
}

}  // namespace

void open_wxwatch_counties_window(const AppRef& app) {
    if (app) open_wxwatch_counties_window(*app);
}

void open_wxwatch_counties_window(App& app) {
    open_dialog(app, app.wxwatch_counties_window, app.closed_wxwatch_counties_window, build_wxwatch_counties_window,
                wxwatch_counties_failed);
}

Result<std::shared_ptr<WxWatchCountiesWindow>> build_wxwatch_counties_window(App& app) {
    auto record = std::make_shared<WxWatchCountiesWindow>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    auto window = gui::create_window(dialog_window_shape(wxwatch_counties_title, 460, 400, main));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();
    const bool built = keep_control(record->state_label, create_access_label(w, "&State:", {60, 24, 12, 14})) &&
                       keep_control(record->state_box, gui::create_combo_box(w, "State", {366, 300, 76, 10})) &&
                       keep_control(record->counties_label,
                                    gui::create_label(w, "Counties (Space checks or unchecks):", {430, 24, 12, 48})) &&
                       keep_control(record->list, gui::create_list_box(w, "Counties", {430, 240, 12, 76})) &&
                       keep_control(record->close_button, gui::create_button(w, "Close", {96, 30, 346, 326}, false)) &&
                       keep_control(record->speech_label, gui::create_label(w, "", {430, 24, 12, 364}));
    if (!built) return failure("a control of the weather watch counties window couldn't be made");

    // Kept in the record in the order of the box's rows, because `state_chosen` uses the selected
    // row as an index into it.
    record->states = state_box_items();
    for (const StateItem& state : record->states) gui::combo_add(record->state_box, state.name);
    {
        // The block ends this borrow before `wxwatch_counties` borrows the settings again. Without
        // a home place `choices.home` stays empty.
        const auto settings = app.settings.borrow();
        if (settings->home) record->choices.home = nearest_county(settings->home->latitude, settings->home->longitude);
    }
    // One index serves both the box and `states`, so the state selected and the counties listed
    // agree at opening.
    const std::size_t item = opening_state_item(record->states, record->choices.home);
    gui::combo_select(record->state_box, static_cast<int>(item));
    // Starts from the counties in force, not just the stored list: with none chosen yet and a home
    // place set, the nearest county appears checked.
    record->choices.checked = wxwatch_counties(app);
    fill_counties(*record, record->states[item].code);
    gui::focus(record->list);
    register_speech_label(w, record->speech_label);
    gui::enable(main, false);

    const std::weak_ptr<WxWatchCountiesWindow> weak = record;
    record->list_binding = bind_owner_raw(record->list, control_keys_id, weak, counties_keys);
    record->commands_binding = bind_owner_raw(w, counties_enter_id, weak, counties_commands);
    if (auto b = gui::bind_events(w, [weak](const gui::Event& e) {
            // The record is locked for the whole handler, as closing drops the App's hold on it.
            const auto r = weak.lock();
            if (!r) return;
            const bool close_clicked = e.kind == gui::EventKind::Click && e.control == r->close_button;
            if (close_clicked || e.kind == gui::EventKind::Close) close_counties(*r);
        }))
        record->event_binding = std::move(*b);
    record->escape_binding =
        bind_escape_close<WxWatchCountiesWindow>(w, weak, [](WxWatchCountiesWindow& r) { close_counties(r); });
    record->focus_binding = bind_keep_focus(w, record->list);
    return record;
}

void close_wxwatch_counties_window(App& app) {
    const auto record = std::dynamic_pointer_cast<WxWatchCountiesWindow>(app.wxwatch_counties_window.take());
    if (!record) return;
    // Counts all the checked counties, not only those of the state shown.
    const std::size_t count = record->choices.checked.size();
    // Written only after a change. Just looking would otherwise store the nearest county as a
    // fixed list, and the alerts would no longer follow the home place when it moves.
    if (record->choices.changed) {
        app.settings.borrow_mut()->weather_watch_counties = record->choices.checked;
        save_settings(app);
    }
    unregister_speech_label(record->window());
    close_dialog(app, app.closed_wxwatch_counties_window, record);
    destroy_retired_dialogs(app);
    // Said after the dialog is gone, and also when nothing was changed.
    announce(app, counties_checked_text(count));
}

}  // namespace bw
