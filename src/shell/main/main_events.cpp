#include "src/shell/main/main_events.h"

namespace bw {

std::optional<NoticeKind> match_notice(const App& app, HWND window, UINT id) {
    const MainNotices& n = app.notices;
    const std::pair<const gui::WakeNotice*, NoticeKind> order[] = {
        {&n.radio_events_notice, NoticeKind::RadioEvents},
        {&n.two_second_notice, NoticeKind::TwoSecond},
        {&n.driver_done_notice, NoticeKind::DriverDone},
        {&n.send_to_tray_notice, NoticeKind::SendToTray},
        {&n.hide_notice, NoticeKind::Hide},
        {&n.one_second_notice, NoticeKind::OneSecond},
        {&n.update_checked_notice, NoticeKind::UpdateChecked},
        {&n.update_downloaded_notice, NoticeKind::UpdateDownloaded},
        {&n.job_stopped_notice, NoticeKind::JobStopped},
        {&n.next_window_notice, NoticeKind::NextWindow},
        {&n.restore_notice, NoticeKind::Restore},
        {&n.weather_alerts_notice, NoticeKind::WeatherAlerts},
        {&n.weather_watch_notice, NoticeKind::WeatherWatch},
        {&n.passes_notice, NoticeKind::Passes},
    };
    for (const auto& [notice, kind] : order) {
        if (notice->window() == window && notice->id() == id) return kind;
    }
    return std::nullopt;
}

namespace {

void on_notice(App& app, NoticeKind kind) {
    // Each notice's handler comes with the part of the program that signals it; until then a
    // signal finds nothing to drain.
    switch (kind) {
    case NoticeKind::RadioEvents:
    case NoticeKind::TwoSecond:
    case NoticeKind::DriverDone:
    case NoticeKind::SendToTray:
    case NoticeKind::Hide:
    case NoticeKind::OneSecond:
    case NoticeKind::UpdateChecked:
    case NoticeKind::UpdateDownloaded:
    case NoticeKind::JobStopped:
    case NoticeKind::NextWindow:
    case NoticeKind::Restore:
    case NoticeKind::WeatherAlerts:
    case NoticeKind::WeatherWatch:
    case NoticeKind::Passes:
        break;
    }
    (void)app;
}

void on_menu(App& app, UINT id) {
    const MainMenuItems& m = app.items;
    const auto is = [&](const gui::MenuItem& item) { return item.id == id; };
    if (is(m.start_in_tray)) {
        const bool on = [&] {
            auto s = app.settings.borrow_mut();
            s->start_in_the_system_tray = !s->start_in_the_system_tray;
            return s->start_in_the_system_tray;
        }();
        gui::check_item(m.start_in_tray, on);
        save_settings(app);
    } else if (is(m.exit)) {
        on_main_window_close(app);
    }
}

}  // namespace

void main_window_event(const AppWeak& weak, const gui::Event& event) {
    const AppRef app = weak.lock();
    if (!app) return;
    const HWND main = app->main_window.handle();
    switch (event.kind) {
    case gui::EventKind::Close:
        if (event.window == main) on_main_window_close(*app);
        break;
    case gui::EventKind::Notice:
        if (const auto kind = match_notice(*app, event.window, event.id)) on_notice(*app, *kind);
        break;
    case gui::EventKind::Menu:
        on_menu(*app, event.id);
        break;
    default:
        break;
    }
}

void on_main_window_close(App& app) {
    save_settings(app);
    gui::end_message_loop(0);
}

}  // namespace bw
