/*
 * Connects the sensor list's logic to the window's real controls, the job's listener, the settings
 * and the tray. Opening builds the window, gives it a fresh state, starts the listener and then
 * the job. The listener gets the notice's sender, and the notice's event drains what is waiting
 * into the state, which reaches the controls through a short-lived SensorControls. Handlers hold
 * weak pointers to the window and the app and do nothing once either is gone. Several functions
 * here share a name with one that takes the window's state: the one here supplies the controls and
 * settings, the other does the work.
 */
#include "src/sensors/sensors_ui.h"

#include <shellapi.h>

#include <cstddef>
#include <filesystem>
#include <utility>
#include <vector>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

const JobWindowKind& sensors_kind = decoder_row(DecoderWindow::Sensors);

std::filesystem::path sensors_folder() {
    return program_folder() / "Sensors";
}

void say(const SensorsWindow& window, const std::string& sentence) {
    speak(window.speech_label, sentence);
}

// What the sensor list's logic sees of the window's controls.
class SensorControls final : public SensorWindowView {
public:
    explicit SensorControls(SensorsWindow& window) : w_(window) {}

    // Inside this class the bare name speak finds this method, so the sentence goes through say,
    // which reaches the free function.
    void speak(const std::string& sentence) override { say(w_, sentence); }
    // The bw:: is needed: without it the name would find this method, which takes no argument.
    std::vector<std::string> list_rows() override { return bw::list_rows(w_.sensors_list); }
    void set_list_rows(const std::vector<std::string>& rows) override { gui::list_set_rows(w_.sensors_list, rows); }
    std::optional<std::size_t> list_selection() override { return list_selected_row(w_.sensors_list); }
    void set_list_selection(std::optional<std::size_t> row) override { select_list_row(w_.sensors_list, row); }
    std::string details_text() override { return gui::get_text(w_.details_box); }
    void set_details_text(const std::string& text) override { gui::set_text(w_.details_box, text); }
    bool details_focused() override { return GetFocus() == w_.details_box; }
    std::size_t details_caret() override {
        DWORD start = 0;
        // Only the start of the selection is asked for; the null last argument leaves out its end.
        SendMessageW(w_.details_box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        return start;
    }
    void set_details_caret(std::size_t at) override {
        // Equal start and end place the caret without selecting anything. EM_SETSEL doesn't
        // scroll, so the next message brings the caret into view.
        SendMessageW(w_.details_box, EM_SETSEL, static_cast<WPARAM>(at), static_cast<LPARAM>(at));
        SendMessageW(w_.details_box, EM_SCROLLCARET, 0, 0);
    }
    void focus_details() override { gui::focus(w_.details_box); }
    std::string name_text() override { return gui::get_text(w_.name_field); }
    void set_name_text(const std::string& text) override { gui::set_text(w_.name_field, text); }
    void set_status(const std::string& text) override { set_text_if_changed(w_.status_field, text); }

private:
    SensorsWindow& w_;
};

SensorSettings sensor_settings(const App& app) {
    // The values are copied out, so the settings are borrowed only while this function runs and a
    // caller may change them afterwards.
    const auto settings = app.settings.borrow();
    return SensorSettings{settings->sensors_speak, settings->sensor_log_every};
}

// Gives true for a key it acted on, and false for any other or when the window or app is gone.
// Enter depends on which control has it: in the name field it saves the name, in the list it shows
// the details. Ctrl+Shift+L works from whichever control passes its keys here.
bool sensors_key(const std::weak_ptr<SensorsWindow>& weak, HWND control, WPARAM key, bool ctrl, bool shift) {
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return false;
    SensorsWindow& w = *window;
    if (key == VK_RETURN && control == w.name_field) {
        SensorControls view(w);
        save_chosen_sensor_name(w.state, view);
        return true;
    }
    if (key == VK_RETURN && control == w.sensors_list) {
        SensorControls view(w);
        show_sensor_details(w.state, view);
        return true;
    }
    if (ctrl && shift && key == 'L') {
        open_sensors_folder(w);
        return true;
    }
    return false;
}

void sensors_events(const std::weak_ptr<SensorsWindow>& weak, const gui::Event& event) {
    // This shared pointer is held until the function returns, so w stays valid even if closing
    // makes the app let go of its record.
    const auto window = weak.lock();
    const AppRef app = window ? window->app.lock() : nullptr;
    if (!app) return;
    SensorsWindow& w = *window;
    switch (event.kind) {
        case gui::EventKind::Notice:
            if (event.id == w.notice.id()) drain_sensor_events(w, *app);
            break;
        case gui::EventKind::Click:
            if (event.control == w.speak_check) on_sensors_speak_toggled(w, *app);
            break;
        case gui::EventKind::Close:
            close_sensors_window(*app);
            break;
        default:
            break;
    }
}

std::optional<LRESULT> sensors_choices(SensorsWindow& w, UINT message, WPARAM wparam, LPARAM lparam) {
    // For a message from a control, lparam is the control's handle and the high word of wparam
    // says what happened. Anything but a new choice in the interval box gives no result, which
    // leaves the message unanswered here.
    if (message != WM_COMMAND || reinterpret_cast<HWND>(lparam) != w.interval_combo || HIWORD(wparam) != CBN_SELCHANGE)
        return std::nullopt;
    if (const AppRef app = w.app.lock()) on_sensor_interval_chosen(w, *app);
    return 0;
}

bool build_sensors_controls(SensorsWindow& w) {
    const HWND p = w.window();
    // The chain stops at the first control that can't be made. Order matters: Windows tabs through
    // controls as they were created, and a label's & letter moves to the control after it, so each
    // label must come just before its own control. The & letters are the same as the tags in
    // build_sensors_window, so change both together.
    return keep_control(w.sensors_label, gui::create_label(p, "&Sensors heard, yours first:", {300, 24, 12, 12})) &&
           keep_control(w.sensors_list, gui::create_list_box(p, "Sensors heard, yours first", {536, 170, 12, 38})) &&
           keep_control(w.details_label, gui::create_label(p, "&Details (Enter on a sensor):", {300, 24, 12, 216})) &&
           keep_control(w.details_box, gui::create_unwrapped_view(p, "", {536, 110, 12, 240})) &&
           keep_control(w.name_label,
                        gui::create_label(p, "&Name for the chosen sensor (Enter saves it):", {330, 24, 12, 360})) &&
           keep_control(w.name_field, gui::create_edit(p, "", {202, 26, 346, 358}, false)) &&
           keep_control(w.speak_check, gui::create_check_box(
                                           p, "Sa&y new sensors, and your named sensors' temperature when it changes",
                                           {536, 26, 12, 392})) &&
           keep_control(w.interval_label,
                        gui::create_label(p, "&Write each sensor to the file every:", {250, 24, 12, 430})) &&
           keep_control(w.interval_combo,
                        gui::create_combo_box(p, "Write each sensor to the file every", {160, 100, 266, 426})) &&
           keep_control(w.status_label, gui::create_label(p, "S&tatus:", {60, 24, 12, 466})) &&
           keep_control(w.status_field, gui::create_edit(p, "", {472, 26, 76, 464}, true)) &&
           keep_control(w.speech_label, gui::create_label(p, "", {536, 20, 12, 498}));
}

}  // namespace

std::shared_ptr<SensorsWindow> open_sensors_window_record(const App& app) {
    return app.decoder_window(DecoderWindow::Sensors).get_as<SensorsWindow>();
}

// ---- Opening, building and closing ----

void open_sensors_window(const AppRef& app) {
    const std::shared_ptr<SensorsWindow> window = open_job_window<SensorsWindow>(
        *app, sensors_kind, [&]() -> Result<std::shared_ptr<SensorsWindow>> { return build_sensors_window(app); });
    if (!window) return;
    SensorsWindow& w = *window;
    // This replaces the whole state, so the opening time and status word have to be set after it.
    w.state = new_sensor_window_state(program_folder());
    SensorsListenerBody body = listener_stand_in<SensorsListenerBody>(DecoderWindow::Sensors);
    w.listener.start(
        [body = std::move(body)](Receiver<StopRequest> stop, SensorEventLink link) {
            if (body)
                body(std::move(stop), std::move(link));
            else
                sensorwatch_thread(std::move(stop), std::move(link));
        },
        w.notice.sender());
    w.state.opened_at = clock().steady_now();
    w.state.status_text = std::string(starting_word);
    gui::focus(w.sensors_list);
    AppJobDesk desk(*app, Job::Sensors);
    // News from the start replaces the starting word, and is spoken only if it carries a sentence.
    // The status field is written once, after this, so it shows the final word.
    if (auto news = job_start_planned(desk, plan_job_start(*app, Job::Sensors))) {
        w.state.status_text = news->status_word;
        if (news->sentence) say(w, *news->sentence);
    }
    SensorControls view(w);
    update_sensors_status(w.state, view);
}

// Gives either a complete window or a failure with its reason. On an early return the half-built
// record is let go with its last shared pointer.
Result<std::shared_ptr<SensorsWindow>> build_sensors_window(const AppRef& app) {
    if (decoder_stand_ins(DecoderWindow::Sensors).build_fails)
        return failure("the wireless sensors window is made to fail");
    auto record = std::make_shared<SensorsWindow>();
    if (const Status made = make_job_window(*record, app, sensors_window_title, 560, 536); !made)
        return failure(made.error());
    if (!build_sensors_controls(*record)) return failure("the wireless sensors window's controls couldn't be made");
    auto notice = gui::create_notice(record->window());
    if (!notice) return failure(notice.error());
    record->notice = *notice;
    // Rows are added in the order of sensor_log_intervals, so a row's number is also its index
    // there. The selection below and on_sensor_interval_chosen both count on this.
    for (const std::uint32_t minutes : sensor_log_intervals)
        gui::combo_add(record->interval_combo, minutes_text(minutes));
    // The controls get their starting values before any handler is bound, so filling them in can't
    // be taken for a choice by the user.
    const SensorSettings settings = sensor_settings(*app);
    gui::combo_select(record->interval_combo, static_cast<int>(sensor_interval_index(settings.log_every_minutes)));
    gui::set_checked(record->speak_check, settings.speak);
    gui::focus(record->sensors_list);

    // The record owns the keys and bindings made below. If their callbacks held it by a shared
    // pointer, it would keep itself alive and never be freed.
    const std::weak_ptr<SensorsWindow> weak = record;
    const AppWeak weak_app = app;
    auto keys = std::make_shared<JobKeys>();
    keys->controls = {
        {record->sensors_list, 's', ControlRole::List},    {record->details_box, 'd', ControlRole::TextBox},
        {record->name_field, 'n', ControlRole::Edit},      {record->speak_check, 'y', ControlRole::Plain},
        {record->interval_combo, 'w', ControlRole::Combo}, {record->status_field, 't', ControlRole::Plain},
    };
    keys->close = [weak_app] {
        if (const AppRef a = weak_app.lock()) close_sensors_window(*a);
    };
    keys->manual = [weak_app] {
        if (const AppRef a = weak_app.lock()) shell_open(*a);
    };
    keys->key_down = [weak](HWND control, WPARAM key, bool ctrl, bool shift) {
        return sensors_key(weak, control, key, ctrl, shift);
    };
    record->keys = keys;
    bind_job_keys(*record, keys, record->sensors_list);
    record->choice_binding = bind_owner_raw(record->window(), combo_choice_id, weak, sensors_choices);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) { sensors_events(weak, e); }))
        record->event_binding = std::move(*b);
    return record;
}

void close_sensors_window(App& app) {
    // The shared closing code knows nothing of this window's listener, so the way to stop it is
    // passed in.
    close_job_window<SensorsWindow>(app, sensors_kind, {},
                                    [](SensorsWindow& w) { return w.listener.stop(Job::Sensors); });
}

// ---- What the window hears and the user's choices ----

void drain_sensor_events(SensorsWindow& window, App& app) {
    // A notice may arrive when an earlier one has already emptied the queue; then there is nothing
    // to do.
    if (!window.listener.has_events()) return;
    SensorControls view(window);
    AppJobDesk desk(app, Job::Sensors);
    // The settings are read afresh for each drain, so a changed speak box or interval counts from
    // the next events without restarting the listener.
    drain_sensor_events(window.state, window.listener.take_waiting(), sensor_settings(app), view, desk);
}

void refresh_sensors_list(SensorsWindow& window) {
    SensorControls view(window);
    refresh_sensors_list(window.state, view);
}

void on_sensors_speak_toggled(SensorsWindow& window, App& app) {
    // The mutable borrow ends with this statement, before save_settings needs the settings itself.
    app.settings.borrow_mut()->sensors_speak = gui::is_checked(window.speak_check);
    save_settings(app);
}

void on_sensor_interval_chosen(SensorsWindow& window, App& app) {
    const int row = gui::combo_selection(window.interval_combo);
    // A negative row means nothing is selected. It becomes an empty index, as a cast of -1 would
    // give a huge one.
    const std::optional<std::size_t> index =
        row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
    // The current interval goes in with the chosen row. When no value comes back, the settings are
    // neither changed nor saved.
    const auto chosen = sensor_interval_chosen(index, app.settings.borrow()->sensor_log_every);
    if (!chosen) return;
    app.settings.borrow_mut()->sensor_log_every = *chosen;
    save_settings(app);
}

void open_sensors_folder(SensorsWindow& window) {
    const std::filesystem::path folder = sensors_folder();
    std::error_code ignored;
    // The folder may not exist yet, so it is made before it is opened. This overload reports
    // through the error code instead of throwing, and a failure doesn't stop the attempt to open
    // it.
    std::filesystem::create_directories(folder, ignored);
    if (const auto& opener = decoder_stand_ins(DecoderWindow::Sensors).folder_opener) {
        opener(folder);
        return;
    }
    const std::wstring path = gui::wide(path_to_utf8(folder));
    ShellExecuteW(window.window(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---- The tray ----

TrayActivity sensors_status_line(const SensorsWindow& window) {
    // The argument is the state, so this picks the overload that does the counting; the rest
    // copies its entries, in order, into the tray's own types.
    const SensorsSummary summary = sensors_status_line(window.state);
    tray::Sensors sensors;
    sensors.heard = summary.heard;
    for (const SensorSummaryEntry& entry : summary.listed)
        sensors.listed.push_back(tray::Sensor{entry.name, entry.temperature_f, entry.humidity});
    return TrayActivity{std::move(sensors)};
}

std::optional<TrayActivity> sensors_decoder_summary(App& app, HWND return_window) {
    const auto window = open_sensors_window_record(app);
    // A null return_window is refused before the comparison, so it can never match a window whose
    // own handle is null.
    if (!window || !return_window || return_window != window->window()) return std::nullopt;
    return sensors_status_line(*window);
}

}  // namespace bw
