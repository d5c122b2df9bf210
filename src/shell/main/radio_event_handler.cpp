/*
 * Drains the radio's waiting events on each call and turns each into changes of the window, the
 * logs and the speech. handle_radio_event decides from a snapshot of the App and answers an
 * outcome; the loop then carries that outcome out with the borrows released. Events it doesn't
 * handle go to the scan handler. Sentences marked at once are spoken inside the loop, while the
 * batch gathers the outcomes and yields at most one text at the end.
 */
#include "src/shell/main/radio_event_handler.h"

#include "src/base/text.h"
#include "src/listening/talkgroups_ui.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/status_line.h"
#include "src/sticks/jobs_ui.h"

namespace bw {
namespace {

// Moves everything out first, so the receiver isn't borrowed while events are handled; later
// arrivals wait for the next call. Without a receiver the list is empty.
std::vector<RadioEvent> take_waiting_events(App& app) {
    std::vector<RadioEvent> events;
    auto receiver = app.radio_events.borrow_mut();
    if (!receiver->has_value()) return events;
    while (auto r = (*receiver)->try_receive()) events.push_back(std::move(*r));
    return events;
}

class AppSongQuestion final : public SongQuestionHost {
public:
    explicit AppSongQuestion(App& app) : app_(app) {}
    void set_question_open(bool open) override { app_.song_question_open.set(open); }
    std::uint8_t saved_mute() override { return app_.saved_mute.get(); }
    void set_saved_mute(std::uint8_t value) override { app_.saved_mute.set(value); }
    bool ask_yes_no(const std::string& question) override { return bw::ask_yes_no(app_, question, true); }
    void set_speak_songs(bool on) override {
        // The question was closed unanswered by the program's close: it is asked again next time.
        if (program_closing(app_)) return;
        // The running fields, the settings and the menu tick change together, before the settings
        // are saved.
        app_.event_fields.borrow_mut()->speak_songs = on;
        app_.settings.borrow_mut()->speak_songs = on;
        gui::check_item(app_.items.speak_new_songs, on);
        save_settings(app_);
    }
    std::optional<std::string> song_text() override { return app_.event_fields.borrow()->song_text; }
    void announce(const std::string& sentence) override { bw::announce(app_, sentence); }

private:
    App& app_;
};

bool song_question_blocked(const App& app) {
    return app.song_question_open.get() || any_child_window_open(app) || app.in_tray.get();
}

}  // namespace

void handle_radio_events(App& app) {
    const std::vector<RadioEvent> events = take_waiting_events(app);
    RadioEventBatch batch;
    for (const RadioEvent& event : events) {
        RadioEventOutcome outcome;
        {
            // These borrows last only to the end of the block, since carrying out the outcome may
            // need the same data again. The context is rebuilt for each event, so it sees what the
            // previous one changed.
            auto waiting = app.waiting_lists.borrow_mut();
            const std::vector<Job> jobs = active_jobs(app);
            DriverWatch driver = app.driver_watch.get();
            const auto settings = app.settings.borrow();
            // Set on a local copy: the saved choice reaches the context without altering
            // app.driver_watch.
            driver.dont_ask = settings->driver_dont_ask;
            const auto names = app.talkgroup_names.borrow();
            auto choices = app.talkgroup_choices.borrow_mut();
            const auto pagers = app.pager_names.borrow();
            const auto presets = app.presets.borrow();
            const RadioEventContext context{
                .waiting = *waiting,
                .active_jobs = jobs,
                .frequency = app.frequency.get(),
                .band = app.band.get(),
                .driver = driver,
                .song_question_blocked = song_question_blocked(app),
                .talkgroup_names = &*names,
                .talkgroup_choices = &*choices,
                .pagers = &*pagers,
                .presets = &*presets,
                .scan_running = scan_running(app),
                .speak_calls = settings->speak_calls,
                .page_alert = settings->page_alert,
                .follow_calls = app.radio_shared->follow_talkgroups.load(),
            };
            auto fields = app.event_fields.borrow_mut();
            outcome = handle_radio_event(event, *fields, context);
        }
        // The scan stops have a handler of their own.
        if (!outcome.handled) {
            handle_scan_event(app, event);
            continue;
        }
        if (outcome.forget_scan) forget_scan(app);
        if (outcome.apply_choices) apply_talkgroup_choices(app);
        if (outcome.signal_box) gui::set_text(app.signal_box, *outcome.signal_box);
        if (outcome.info_box) gui::set_text(app.info_box, *outcome.info_box);
        for (const LogEntry& entry : outcome.logs) save_log_entry(program_folder(), entry);
        if (outcome.beep) app.radio_shared->beep_request.store(*outcome.beep);
        // A status text of its own wins over a plain refresh; the refresh-or-defer request below
        // is looked at separately.
        if (outcome.status)
            set_status(app, *outcome.status);
        else if (outcome.refresh_status)
            refresh_status(app);
        if (outcome.refresh_or_defer_status) refresh_or_defer_status(app);
        for (const std::string& sentence : outcome.at_once) announce(app, sentence);
        if (std::holds_alternative<RadioEvent::SquelchCode>(event.payload)) note_squelch_code_heard(app);
        batch.add(outcome);
        // Asked last, because the box holds up the loop until it is answered: this event's other
        // results are already out, and the remaining events wait.
        if (outcome.song_question) {
            AppSongQuestion host(app);
            run_song_question(host, app.radio_shared->mute, *outcome.song_question);
        }
    }
    std::optional<std::string> text;
    {
        auto notice = app.driver_notice.borrow_mut();
        // The notice is borrowed only while the batch finishes, and is released before the text is
        // spoken.
        text = batch.finish(*notice);
    }
    if (text) announce(app, *text);
}

}  // namespace bw
