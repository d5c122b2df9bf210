/*
 * Carries out the work that spans the App's fields: asking which child windows are open,
 * destroying closed ones late, saving the settings and ending the weather watch. The window
 * queries walk one shared list of slots. Closed dialogs go through a queue that is emptied only at
 * handler depth zero.
 */
#include "src/shell/main/app.h"

#include "src/shell/main/decoder_table.h"

namespace bw {

// Stop has to go out before the join, which would otherwise wait for a thread nobody told to end.
App::~App() {
    std::optional<WxWatchWorker> worker = wxwatch_worker.take();
    if (!worker) return;
    (void)worker->commands.send(wxwatch_command::Stop{});
    if (worker->thread.joinable()) worker->thread.join();
}

namespace {

// The pointers lead into the App and are valid only while it lives. The array size must match the
// list: a missing entry would be a null pointer, which the loops below dereference.
std::array<const ChildWindowSlot*, 17> dialog_slots(const App& app) {
    return {
        &app.name_window,          &app.sound_card_window,      &app.add_preset_dialog,
        &app.list_dialog,          &app.scan_banks_dialog,      &app.last_heard_window,
        &app.scan_settings_window, &app.scan_ranges_window,     &app.talkgroups_window,
        &app.radios_window,        &app.updates_window,         &app.listening_log_window,
        &app.wxwatch_channel_window, &app.wxwatch_counties_window, &app.alert_checklist_window,
        &app.alerts_heard_window,  &app.where_you_are_window,
    };
}

}  // namespace

bool any_child_window_open(const App& app) {
    for (const ChildWindowSlot* slot : dialog_slots(app)) {
        if (slot->filled()) return true;
    }
    return false;
}

std::vector<HWND> open_dialog_windows(const App& app) {
    std::vector<HWND> windows;
    for (const ChildWindowSlot* slot : dialog_slots(app)) {
        // The shared pointer copy keeps the window alive while its handle is read.
        if (const std::shared_ptr<ChildWindow> open = slot->get()) windows.push_back(open->window());
    }
    return windows;
}

bool stick_window_open(const App& app) {
    for (const JobWindowKind& row : decoder_table()) {
        if (decoder_holds_stick(app, row)) return true;
    }
    return false;
}

void retire_dialog(App& app, std::shared_ptr<ChildWindow> window) {
    if (window) app.retired_windows.borrow_mut()->push_back(std::move(window));
}

void destroy_retired_dialogs(App& app) {
    // At a depth above zero the queue stays as it is for a later call.
    if (app.dialog_handler_depth.get() != 0) return;
    // Taken out first: dropping a window may run handlers that look at the list.
    std::vector<std::shared_ptr<ChildWindow>> retired = app.retired_windows.take();
    for (auto& window : retired) window.reset();
}

// Starts from a copy of the stored settings, so keys not overwritten below keep their values. The
// copy is written out but not put back into the App.
void save_settings(App& app) {
    Settings s = app.settings.get();
    s.frequency = app.frequency.get();
    s.band = app.band.get();
    s.mode = app.mode.get();
    s.band_last_frequencies = app.band_last_frequencies.get();
    {
        const auto scan = app.scan_fields.borrow();
        s.skip_list = scan->skip_list;
        s.scan_level = scan->scan_level;
        s.scan_pause = scan->scan_pause;
        s.media_keys = scan->media_keys_on;
    }
    const std::uint8_t updates = app.updates_mode.get();
    // An unchosen mode, 255, lies above updates_off and is saved as no value.
    s.updates = updates <= updates_off ? std::optional<std::uint8_t>(updates) : std::nullopt;
    s.update_check = app.update_interval_minutes.get();
    s.skip_version = app.skip_version.get();
    s.updated_from = app.updated_from.get();
    // Without a radio record the six values stay as the settings copy had them.
    if (const auto& shared = app.radio_shared) {
        s.volume = shared->volume.load();
        s.squelch = shared->squelch.load();
        s.signal_tone = shared->signal_tone.load();
        s.pager_tones = shared->pager_tones.load();
        s.follow_calls = shared->follow_talkgroups.load();
        s.stay_with_a_talkgroup = shared->talkgroup_stay_seconds.load();
    }
    write_settings(s);
    // The alert poller reads the place from here before each poll.
    app.alert_poller_place->set(s.home);
}

}  // namespace bw
