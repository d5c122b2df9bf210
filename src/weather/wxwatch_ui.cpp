#include "src/weather/wxwatch_ui.h"

#include <utility>

#include "src/base/clock.h"
#include "src/shell/main/announce.h"
#include "src/sticks/sticks.h"
#include "src/weather/alerts_ui.h"
#include "src/weather/weather_ui.h"

namespace bw {
namespace {

// The App as the weather watch's event handling reaches it.
class AppWxWatchServices final : public WxWatchServices {
public:
    explicit AppWxWatchServices(App& app) : app_(app) {}

    void announce(const std::string& sentence) override { bw::announce(app_, sentence); }
    void announce_with_balloon(const std::string& sentence) override { bw::announce_with_balloon(app_, sentence); }
    // The Weather watch channel window, which shows the composed text in its Now field, comes
    // with its own part of the program; until then the status is only kept.
    void show_status(const std::string&) override {}
    void set_found_channel(std::uint32_t frequency) override {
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
    WxWatchFields fields = app.wxwatch.take();
    AppWxWatchServices services(app);
    f(fields, services);
    app.wxwatch.set(std::move(fields));
}

}  // namespace

void handle_wxwatch_events(const AppRef& app) {
    if (app) handle_wxwatch_events(*app);
}

void handle_wxwatch_events(App& app) {
    std::vector<WxWatchEvent> events;
    {
        auto receiver = app.wxwatch_events.borrow_mut();
        if (!receiver->has_value()) return;
        while (auto received = (*receiver)->try_receive()) events.push_back(std::move(*received));
    }
    for (const WxWatchEvent& event : events) {
        with_fields(app, [&](WxWatchFields& fields, WxWatchServices& services) {
            handle_wxwatch_event(fields, services, event, clock().local_now(), clock().steady_now());
        });
    }
}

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

std::vector<std::string> wxwatch_counties(const App& app) {
    auto settings = app.settings.borrow();
    return wxwatch_counties(settings->weather_watch_counties, settings->home);
}

void start_weather_watch(App& app) {
    if (!app.settings.borrow()->weather_watch || app.wxwatch_worker.borrow()->has_value()) return;
    auto [sender, receiver] = make_channel<WxWatchEvent>();
    const Settings settings = app.settings.get();
    WxWatchWorker worker =
        start_wxwatch(settings.weather_watch_channel.has_value(), settings.weather_watch_channel.value_or(0),
                      settings.weather_watch_found.has_value(), settings.weather_watch_found.value_or(0),
                      WxWatchEventLink{std::move(sender), app.notices.weather_watch_notice.sender()});
    app.wxwatch_worker.set(std::move(worker));
    app.wxwatch_events.set(std::move(receiver));
    app.wxwatch.borrow_mut()->paused = false;
    set_wxwatch_status(app, wxwatch_starting_status);
}

void stop_weather_watch(App& app) {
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

bool weather_watch_running(const App& app) {
    return app.wxwatch_worker.borrow()->has_value();
}

void toggle_weather_watch(App& app) {
    const bool on = [&] {
        auto settings = app.settings.borrow_mut();
        settings->weather_watch = !settings->weather_watch;
        return settings->weather_watch;
    }();
    gui::check_item(app.items.weather_watch_on, on);
    save_settings(app);
    if (!on) {
        stop_weather_watch(app);
        set_wxwatch_status(app, wxwatch_off_status);
        announce(app, wxwatch_off_text);
        return;
    }
    start_weather_watch(app);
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

}  // namespace bw
