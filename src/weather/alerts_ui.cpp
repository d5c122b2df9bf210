#include "src/weather/alerts_ui.h"

#include "src/base/clock.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/speak.h"
#include "src/weather/same/alert_names.h"

namespace bw {
namespace {

// The entries, or the one row that says there are none.
void fill_rows(HWND list, const std::vector<std::string>& entries) {
    gui::list_clear(list);
    if (entries.empty()) gui::list_add(list, no_alerts_heard_text);
    for (const std::string& entry : entries) gui::list_add(list, entry);
}

std::optional<LRESULT> list_keys(AlertsHeardWindow& record, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETDLGCODE:
            // Enter and Escape come to the list instead of the dialog manager.
            if (gui::asks_about_enter_or_escape(lp))
                return static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS);
            return std::nullopt;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                DialogHandlerScope scope(*record.app);
                close_alerts_heard(*record.app);
                return 0;
            }
            return std::nullopt;
        case WM_CHAR:
            if (wp == '\r') return 0;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::vector<std::string> current_alert_checks(const App& app) {
    const auto settings = app.settings.borrow();
    if (settings->alert_checklist) return *settings->alert_checklist;
    return default_alert_checks();
}

void add_alert_heard(App& app, std::string_view alert, std::string_view source, HeardStatus status) {
    std::vector<std::string> entries;
    {
        auto heard = app.alerts_heard.borrow_mut();
        add_alert_heard_entry(*heard, alert_heard_entry(alert, source, status, clock().local_now()));
        entries = *heard;
    }
    const auto record = app.alerts_heard_window.get_as<AlertsHeardWindow>();
    if (!record) return;
    const int selected = gui::list_selection(record->list);
    fill_rows(record->list, entries);
    gui::list_select(record->list, static_cast<int>(row_after_new_entry(selected, entries.size())));
}

void open_alerts_heard(const AppRef& app) {
    if (app) open_alerts_heard(*app);
}

void open_alerts_heard(App& app) {
    if (app.alerts_heard_window.filled() || any_child_window_open(app)) return;
    Result<std::shared_ptr<AlertsHeardWindow>> built = build_alerts_heard_window(app);
    if (!built) {
        announce(app, alerts_heard_failed);
        return;
    }
    app.alerts_heard_window.fill(*built);
    retire_dialog(app, app.closed_alerts_heard_window.take());
    destroy_retired_dialogs(app);
}

Result<std::shared_ptr<AlertsHeardWindow>> build_alerts_heard_window(App& app) {
    auto record = std::make_shared<AlertsHeardWindow>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    gui::WindowSpec shape;
    shape.title = alerts_heard_window_title;
    shape.width = 560;
    shape.height = 380;
    shape.x = 300;
    shape.y = 300;
    shape.style = WS_CAPTION | WS_SYSMENU;
    shape.owner = main;
    auto window = gui::create_window(shape);
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    auto label =
        gui::create_label(w, "Weather alerts heard since the program opened, newest first:", {530, 24, 12, 12});
    if (!label) return failure(label.error());
    record->label = *label;
    auto list = gui::create_list_box(w, "Weather alerts heard", {530, 250, 12, 40});
    if (!list) return failure(list.error());
    record->list = *list;
    auto close = gui::create_button(w, "Close", {96, 30, 446, 300}, false);
    if (!close) return failure(close.error());
    record->close_button = *close;
    auto speech = gui::create_label(w, "", {530, 24, 12, 340});
    if (!speech) return failure(speech.error());
    record->speech_label = *speech;

    fill_rows(record->list, app.alerts_heard.get());
    gui::list_select(record->list, 0);
    gui::focus(record->list);
    register_speech_label(w, record->speech_label);
    gui::enable(main, false);

    const std::weak_ptr<AlertsHeardWindow> weak = record;
    record->escape_binding = bind_escape_close<AlertsHeardWindow>(w, weak, [](AlertsHeardWindow& r) {
        DialogHandlerScope scope(*r.app);
        close_alerts_heard(*r.app);
    });
    record->focus_binding = bind_keep_focus(w, record->list);
    if (auto b = gui::bind_raw(record->list, control_keys_id,
                               [weak](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
                                   const auto r = weak.lock();
                                   if (!r) return std::nullopt;
                                   return list_keys(*r, m, wp, lp);
                               }))
        record->list_binding = std::move(*b);
    if (auto b = gui::bind_events(w, [weak](const gui::Event& e) {
            const auto r = weak.lock();
            if (!r) return;
            const bool close_clicked = e.kind == gui::EventKind::Click && e.control == r->close_button;
            if (!close_clicked && e.kind != gui::EventKind::Close) return;
            DialogHandlerScope scope(*r->app);
            close_alerts_heard(*r->app);
        }))
        record->event_binding = std::move(*b);
    return record;
}

void close_alerts_heard(App& app) {
    const auto record = std::dynamic_pointer_cast<AlertsHeardWindow>(app.alerts_heard_window.take());
    if (!record) return;
    unregister_speech_label(record->window());
    // The main window is enabled before the window goes, so that Windows hands it the activation.
    const HWND main = app.main_window.handle();
    gui::enable(main, true);
    gui::show(record->window(), SW_HIDE);
    gui::bring_to_front(main);
    gui::focus(app.frequency_box);
    // Kept hidden until the next opening: this may run inside the window's own handler.
    retire_dialog(app, app.closed_alerts_heard_window.take());
    app.closed_alerts_heard_window.fill(record);
    destroy_retired_dialogs(app);
}

}  // namespace bw
