/*
 * Turns the user's commands into state changes and announced sentences. A toggle flips its flag,
 * in radio_shared or in the settings, then updates the menu check, saves and announces. The naming
 * commands take the last page or call from event_fields and open the name window, or announce that
 * nothing has been heard yet. Log entries for calls are built from event_fields and written under
 * the program folder.
 */
#include "src/listening/pagers_ui.h"

#include "src/base/text.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/recording.h"
#include "src/shell/radio_events.h"

namespace bw {

namespace {

void check_page_alert(App& app, std::uint8_t alert) {
    const auto& items = app.items.page_alert_items;
    // The items must stand in the order of the alert values: alert 1 checks items[1] and unchecks
    // the others.
    for (std::size_t i = 0; i < items.size(); ++i) gui::check_item(items[i], i == alert);
}

}  // namespace

void toggle_pager_listening(App& app) {
    const bool on = !app.radio_shared->pager_tones.load();
    app.radio_shared->pager_tones.store(on);
    gui::check_item(app.items.listen_pager_tones, on);
    // save_settings is handed only app, so the new value has to be stored before this call.
    save_settings(app);
    if (!on) {
        announce(app, "Not listening for pager tones");
    } else if (app.mode.get() == Mode::Nfm) {
        announce(app, "Listening for pager tones");
    } else {
        announce(app, "Listening for pager tones. They're only heard on narrow FM.");
    }
}

void set_page_announcement(App& app, std::uint8_t alert) {
    // A larger value changes nothing; this also keeps the index into sentences in range, so a new
    // alert value needs a sentence there too.
    if (alert > page_alert_both) return;
    app.settings.borrow_mut()->page_alert = alert;
    check_page_alert(app, alert);
    save_settings(app);
    static constexpr const char* sentences[] = {"Pages are spoken", "Pages play a sound",
                                                "Pages play a sound and are spoken"};
    announce(app, sentences[alert]);
}

void name_last_page(const AppRef& app) {
    const std::optional<PageTones> tones = app->event_fields.borrow()->last_page_tones;
    if (!tones) {
        announce(*app, "No pager tones have been heard yet. Ctrl+N names the last page after one comes in.");
        return;
    }
    open_name_window(app, PagerTones{tones->tone_a, tones->tone_b});
}

void open_pages_folder(App& app) {
    make_and_open_folder(app, pages_folder());
}

void toggle_talkgroup_speaking(App& app) {
    // The lambda ends the mutable borrow of the settings before save_settings runs.
    const bool on = [&] {
        auto s = app.settings.borrow_mut();
        s->speak_calls = !s->speak_calls;
        return s->speak_calls;
    }();
    gui::check_item(app.items.speak_calls, on);
    save_settings(app);
    announce(app, on ? "Talkgroup calls are spoken" : "Talkgroup calls are not spoken");
}

void toggle_talkgroup_following(App& app) {
    const bool on = !app.radio_shared->follow_talkgroups.load();
    app.radio_shared->follow_talkgroups.store(on);
    gui::check_item(app.items.follow_calls, on);
    save_settings(app);
    announce(app, on ? "Talkgroup calls are followed" : "Talkgroup calls are not followed");
}

void mark_last_call_garbled(App& app) {
    GarbleMark mark;
    {
        const auto names = app.talkgroup_names.borrow();
        // This is the overload taking the event fields and names, not a recursion. Both borrows
        // end with the block, before the file is written.
        mark = mark_last_call_garbled(*app.event_fields.borrow_mut(), *names);
    }
    if (mark.log) save_log_entry(program_folder(), *mark.log);
    announce(app, mark.sentence);
}

void name_last_talkgroup(const AppRef& app) {
    const std::optional<std::uint16_t> talkgroup = app->event_fields.borrow()->call_talkgroup;
    if (!talkgroup) {
        announce(*app, "No talkgroup calls have been heard yet. They come from a P25 control channel.");
        return;
    }
    open_name_window(app, TalkgroupName{*talkgroup});
}

void open_calls_folder(App& app) {
    make_and_open_folder(app, calls_folder());
}

void name_last_heard(const AppRef& app) {
    // The borrow lasts only for the condition, so the function called can borrow event_fields
    // again.
    if (app->event_fields.borrow()->last_heard_was_call) {
        name_last_talkgroup(app);
    } else {
        name_last_page(app);
    }
}

void log_pending_call(App& app) {
    const std::optional<LogEntry> entry = take_pending_call(*app.event_fields.borrow_mut());
    if (entry) save_log_entry(program_folder(), *entry);
}

}  // namespace bw
