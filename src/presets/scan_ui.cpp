/*
 * Carries out the scan commands and the radio's scan reports on the App, and runs the Last heard
 * and Scan settings dialogs and the media hot keys. A command reads the App, borrows the scan
 * records just long enough for the deciding function to change them and return a plan, and hands
 * the plan to `carry_out`. The borrow has to end first, because carrying out a plan can start
 * another scan, which borrows the same records again. Scan reports take a similar path in
 * `handle_scan_event`, where a stop also moves the main window to the new frequency. Each dialog
 * keeps its record in an App slot, and closing starts by taking the record out of it.
 */
#include "src/presets/scan_ui.h"

#include <string>
#include <vector>

#include "src/base/clock.h"
#include "src/listening/rds/squelch_tones.h"
#include "src/shell/info_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/message_boxes.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/status_line.h"
#include "src/shell/status.h"

#ifndef MOD_NOREPEAT
// Some SDK headers define this only when a new enough Windows is targeted. With it, holding a hot
// key down gives one press and not a stream of repeats.
#define MOD_NOREPEAT 0x4000
#endif

namespace bw {
namespace {

// Built empty on first use, so it can be set at any point. While it is empty, `start_scan` leaves
// the two airport kinds without a word or a plan.
NearestAirportLookup& airport_lookup() {
    static NearestAirportLookup lookup;
    return lookup;
}

TunedStation tuned_station(const App& app) {
    return TunedStation{app.band.get(), app.frequency.get(), app.mode.get()};
}

// The radio check of every scan start and turn: on a refusal the scan is forgotten and the
// reason said. True when it refused.
bool refused_by_radio_check(App& app, bool refresh) {
    const std::optional<std::string> refusal = radio_check(radio_running(app), app.status_text.get());
    if (!refusal) return false;
    forget_scan(app);
    if (refresh) refresh_status(app);
    announce(app, *refusal);
    return true;
}

// A range scan in another mode: the main window follows the mode the scan command carries.
void follow_range_mode(App& app, Mode mode) {
    reset_info_on_retune(app);
    app.mode.set(mode);
    app.event_fields.borrow_mut()->stereo = false;
    set_frequency_label(app);
}

// The order matters: the radio command goes first and a restart last, after everything the first
// plan has to say. A status text given in the plan wins over a refresh.
void carry_out(App& app, ScanPlan plan) {
    if (plan.command) send_radio_command(app, std::move(*plan.command));
    if (plan.new_mode) follow_range_mode(app, *plan.new_mode);
    if (plan.status)
        set_status(app, *plan.status);
    else if (plan.refresh_status)
        refresh_status(app);
    if (plan.save_settings) save_settings(app);
    for (const std::string& sentence : plan.sentences) announce(app, sentence);
    // This re-enters `start_scan`, which makes and carries out a plan of its own. A restart of {1,
    // ScanKind::Banks}, for example, calls start_scan(app, true, ScanKind::Banks). No borrow of
    // the scan records may be held by the caller.
    if (plan.restart) start_scan(app, plan.restart->first == 1, plan.restart->second);
}

}  // namespace

void set_nearest_airport_lookup(NearestAirportLookup lookup) {
    airport_lookup() = std::move(lookup);
}

// ---- The scan commands ----

void start_scan(App& app, bool up, ScanKind kind) {
    // A range kind only repeats the range of the scan that is running; without one nothing happens
    // and nothing is said. The radio check is left to `scan_range`, so a refusal is announced
    // once.
    if (kind == ScanKind::Range) {
        const std::optional<ScanRange> range = running_scan_range(*app.scan_fields.borrow());
        if (range) scan_range(app, *range, up, true, app.frequency.get(), true);
        return;
    }
    // Checked before the airport lookup, so a radio that can't scan gives its own reason and no
    // airport is looked for.
    if (refused_by_radio_check(app, false)) return;
    std::optional<AirportScanChoice> airport;
    if (kind == ScanKind::NearestAirport || kind == ScanKind::NearestToweredAirport) {
        // The call runs on a copy, so setting another lookup while it runs doesn't replace the
        // function being executed.
        const NearestAirportLookup lookup = airport_lookup();
        if (!lookup) return;
        airport = lookup(app, kind == ScanKind::NearestToweredAirport);
        // No choice means the lookup has already said why, so nothing is announced here. A scan
        // already in the records stays as it was.
        if (!airport) return;
    }
    const TunedStation tuned = tuned_station(app);
    ScanPlan plan;
    {
        const auto presets = app.presets.borrow();
        auto fields = app.scan_fields.borrow_mut();
        plan = start_list_scan(*fields, tuned, up, kind, *presets, airport);
    }
    carry_out(app, std::move(plan));
}

void scan_range(App& app, const ScanRange& range, bool up, bool from_current, std::uint32_t tuned, bool quiet) {
    if (refused_by_radio_check(app, false)) return;
    const Mode mode = app.mode.get();
    // The mutable borrow is a temporary that ends with this statement, so `carry_out` below is
    // free to borrow the records again.
    ScanPlan plan = start_range_scan(*app.scan_fields.borrow_mut(), range, up, from_current, tuned, mode, quiet);
    carry_out(app, std::move(plan));
}

// Picks one of three actions: a running scan is turned, else the last scanned range is scanned
// again if it holds the tuned frequency, else the current band is scanned. The choice is copied
// out of the records first, because each of the three borrows them mutably.
void scan_step(App& app, bool up) {
    bool running = false;
    std::optional<ScanRange> rescan;
    {
        const auto fields = app.scan_fields.borrow();
        running = fields->scan_state.has_value();
        if (!running) rescan = range_to_rescan(*fields, app.frequency.get());
    }
    if (running) {
        if (refused_by_radio_check(app, true)) return;
        ScanPlan plan = turn_scan(*app.scan_fields.borrow_mut(), up);
        carry_out(app, std::move(plan));
        return;
    }
    if (rescan) {
        // Starts from the tuned frequency, which `range_to_rescan` has just found inside the
        // range. Unlike the repeat in `start_scan`, this one isn't quiet.
        scan_range(app, *rescan, up, true, app.frequency.get(), false);
        return;
    }
    start_scan(app, up, ScanKind::Band);
}

void stop_scan(App& app) {
    ScanPlan plan = stop_scan_plan(*app.scan_fields.borrow());
    carry_out(app, std::move(plan));
}

bool scan_running(const App& app) {
    return app.scan_fields.borrow()->scan_state.has_value();
}

void forget_scan(App& app) {
    forget_scan(*app.scan_fields.borrow_mut());
}

void keep_in_scan_range(App& app) {
    const std::optional<ScanTakeOver> take =
        keep_in_scan_range(*app.scan_fields.borrow(), app.frequency.get(), app.mode.get());
    if (take) take_over_scan_frequency(app, *take);
}

// Makes the main window match a radio that has already moved, so nothing is sent to it here. Band
// and mode are touched only when they differ, while the frequency, its label, the box and the
// saved settings are updated every time.
void take_over_scan_frequency(App& app, const ScanTakeOver& take) {
    if (take.band != app.band.get()) {
        // Outside every band there is no step to take over, so the last tuning step stays while
        // the band becomes none.
        if (take.band) app.tuning_step.set(take.band->info().step);
        app.band.set(take.band);
    }
    if (take.mode != app.mode.get()) {
        app.mode.set(take.mode);
        // The stereo mark belonged to the signal heard in the old mode.
        app.event_fields.borrow_mut()->stereo = false;
    }
    // The frequency first, so that the stick choices get the key of where the radio is now.
    app.frequency.set(take.frequency);
    set_frequency_label(app);
    // Remembered per band, so a frequency outside every band is not recorded.
    if (take.band) remember_band_frequency(*app.band_last_frequencies.borrow_mut(), *take.band, take.frequency);
    gui::set_text(app.frequency_box, frequency_number_text(take.frequency, take.band));
    save_settings(app);
}

std::optional<std::pair<ScanRange, bool>> current_scan_range(const App& app) {
    const std::string status = app.status_text.get();
    return current_scan_range(*app.scan_fields.borrow(), status);
}

bool scan_not_stopped_yet(App& app) {
    // Tests only that a range scan is still shown, not the flag inside the pair, so a step-by-step
    // scan counts as well as one finding signals.
    if (!current_scan_range(app)) return false;
    announce(app, scan_not_stopped_text);
    return true;
}

void toggle_skip(App& app) {
    // Until a range scan stops, the App's frequency isn't one the scan has stopped on, and
    // toggling would put the wrong frequency on the skip list.
    if (scan_not_stopped_yet(app)) return;
    const std::uint32_t hz = app.frequency.get();
    const std::optional<Band> band = app.band.get();
    ScanPlan plan = toggle_skip_plan(*app.scan_fields.borrow_mut(), hz, band);
    carry_out(app, std::move(plan));
}

// ---- The radio's scan events ----

bool handle_scan_event(App& app, const RadioEvent& event) {
    const Mode mode = app.mode.get();
    const LocalTime now = clock().local_now();
    ScanEventOutcome out;
    {
        auto fields = app.scan_fields.borrow_mut();
        out = handle_scan_event(event, *fields, mode, mode_display_name(mode), now);
    }
    if (!out.scan_event) return false;
    // Done before the status and the sentence, so both come when the window already holds the new
    // frequency, band and mode.
    if (out.take_over) take_over_scan_frequency(app, *out.take_over);
    if (out.status)
        set_status(app, *out.status);
    else if (out.refresh_status)
        refresh_status(app);
    if (out.sentence) announce(app, *out.sentence);
    return true;
}

void note_squelch_code_heard(App& app) {
    // The code is turned into text first, so the event fields are no longer borrowed when the scan
    // records are.
    const std::string code = squelch_code_text(app.event_fields.borrow()->squelch_code);
    const std::uint32_t hz = app.frequency.get();
    note_squelch_code(app.scan_fields.borrow_mut()->last_heard, hz, code);
}

// ---- The Last heard window ----

namespace {

// An empty result means the key isn't handled here. Enter and Escape both close the window through
// `tune_last_heard`, and only Enter tunes.
std::optional<LRESULT> last_heard_list_keys(LastHeardWindow& record, HWND control, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETDLGCODE:
            // The list keeps its arrows and characters; Enter and Escape come to it too.
            if (gui::asks_about_enter_or_escape(lp))
                return static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS);
            return std::nullopt;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                DialogHandlerScope scope(*record.app);
                tune_last_heard(*record.app, wp == VK_RETURN);
                return 0;
            }
            return std::nullopt;
        case WM_CHAR:
            // The key press above is followed by a character message for the same key. It is
            // swallowed so the list doesn't act on it as typed text.
            if (wp == '\r' || wp == 0x1B) return 0;
            return std::nullopt;
        case WM_SYSKEYDOWN:
            return take_access_key(control, wp, {{'L', record.list, false}});
        default:
            return std::nullopt;
    }
}

}  // namespace

void open_last_heard_window(App& app) {
    // With nothing heard, the reason is spoken and false is returned as the answer to whether
    // there is anything to show.
    const auto heard_some = [&] {
        if (!app.scan_fields.borrow()->last_heard.empty()) return true;
        announce(app, nothing_heard_text);
        return false;
    };
    open_dialog(app, app.last_heard_window, app.closed_last_heard_window, heard_some, build_last_heard_window,
                last_heard_failed);
}

Result<std::shared_ptr<LastHeardWindow>> build_last_heard_window(App& app) {
    auto record = std::make_shared<LastHeardWindow>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    auto window = gui::create_window(dialog_window_shape(main_window_title, 440, 300, main));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    auto label = gui::create_label(w, "&Last heard (Enter tunes it):", {410, 24, 12, 12});
    if (!label) return failure(label.error());
    record->label = *label;
    auto list = gui::create_list_box(w, "Last heard", {410, 200, 12, 40});
    if (!list) return failure(list.error());
    record->list = *list;
    auto close = gui::create_button(w, "Close", {96, 30, 326, 250}, false);
    if (!close) return failure(close.error());
    record->close_button = *close;

    // A copy, so row numbers keep matching these entries. If a scan stop puts a new entry in front
    // of the App's list while the window is open, row 0 still tunes what row 0 shows.
    record->entries = app.scan_fields.borrow()->last_heard;
    for (const std::string& row : last_heard_rows(record->entries)) gui::list_add(record->list, row);
    gui::list_select(record->list, 0);
    gui::focus(record->list);
    // Comes after the last early return, so a window that couldn't be built doesn't leave the main
    // window disabled.
    gui::enable(main, false);

    // The bindings are stored in the record, so handlers holding a shared pointer would keep the
    // record alive through itself. They hold a weak one and do nothing once it is gone.
    const std::weak_ptr<LastHeardWindow> weak = record;
    record->escape_binding = bind_escape_close<LastHeardWindow>(record->window(), weak, [](LastHeardWindow& r) {
        DialogHandlerScope scope(*r.app);
        tune_last_heard(*r.app, false);
    });
    record->focus_binding = bind_keep_focus(record->window(), record->list);
    // Shared by the list and the Close button. The button needs only the Alt+L access key; Enter,
    // Escape and the rest of the key handling belong to the list.
    const auto keys = [weak](HWND h, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        const auto r = weak.lock();
        if (!r) return std::nullopt;
        if (h != r->list) {
            if (m == WM_SYSKEYDOWN) return take_access_key(h, wp, {{'L', r->list, false}});
            return std::nullopt;
        }
        return last_heard_list_keys(*r, h, m, wp, lp);
    };
    if (auto b = gui::bind_raw(record->list, control_keys_id, keys)) record->list_binding = std::move(*b);
    if (auto b = gui::bind_raw(record->close_button, control_keys_id, keys)) record->button_binding = std::move(*b);
    // The Close button and the window's own close both count as leaving without tuning.
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) {
            const auto r = weak.lock();
            if (!r) return;
            const bool close_clicked = e.kind == gui::EventKind::Click && e.control == r->close_button;
            if (!close_clicked && e.kind != gui::EventKind::Close) return;
            DialogHandlerScope scope(*r->app);
            tune_last_heard(*r->app, false);
        }))
        record->event_binding = std::move(*b);
    return record;
}

void tune_last_heard(App& app, bool tune) {
    // Taking the record empties the slot, so a second call, such as a close arriving while this
    // one is under way, finds nothing and returns.
    const auto record = std::dynamic_pointer_cast<LastHeardWindow>(app.last_heard_window.take());
    if (!record) return;
    // Read before `close_dialog`, while the list still exists to be asked. With no row selected it
    // is negative, and the check below stops there.
    const int row = gui::list_selection(record->list);
    close_dialog(app, app.closed_last_heard_window, record);
    if (!tune || row < 0 || static_cast<std::size_t>(row) >= record->entries.size()) return;
    const LastHeard entry = record->entries[static_cast<std::size_t>(row)];
    // The scan is dropped before tuning, so `set_band` runs with no scan in the records.
    forget_scan(app);
    set_band(app, entry.frequency, entry.band);
    // Compared after `set_band`, so it is the mode in force at that point which decides whether a
    // change is needed.
    if (entry.mode != app.mode.get()) set_mode(app, entry.mode);
    announce(app, "Tuned to " + entry.label);
}

// ---- The Scan settings dialog ----

void open_scan_settings(App& app) {
    open_dialog(app, app.scan_settings_window, app.closed_scan_settings_window, scan_settings_dialog,
                scan_settings_failed);
}

Result<std::shared_ptr<ScanSettingsDialog>> scan_settings_dialog(App& app) {
    auto record = std::make_shared<ScanSettingsDialog>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    auto window = gui::create_window(dialog_window_shape(main_window_title, 440, 200, main));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    // Copied out so that the records aren't borrowed while the windows below are created.
    std::optional<std::uint32_t> level;
    std::uint32_t pause = default_scan_pause;
    {
        const auto fields = app.scan_fields.borrow();
        level = fields->scan_level;
        pause = fields->scan_pause;
    }
    auto level_label = gui::create_label(w, scan_level_label_text(), {410, 24, 12, 12});
    // An unset level, left to the program, shows as an empty box; a level of 12 shows as "12".
    auto level_box = gui::create_edit(w, level ? std::to_string(*level) : std::string(), {80, 26, 12, 38}, false);
    auto pause_label = gui::create_label(w, scan_pause_label_text, {410, 24, 12, 76});
    auto pause_box = gui::create_edit(w, std::to_string(pause), {80, 26, 12, 102}, false);
    auto ok = gui::create_button(w, "OK", {96, 30, 220, 146}, false);
    auto cancel = gui::create_button(w, "Cancel", {96, 30, 326, 146}, false);
    // All six are made before any is checked, and the first failure in this order is the one
    // returned. No handle is read from a result until every one has passed.
    for (const Result<HWND>* made : {&level_label, &level_box, &pause_label, &pause_box, &ok, &cancel})
        if (!*made) return failure(made->error());
    record->level_label = *level_label;
    record->level_box = *level_box;
    record->pause_label = *pause_label;
    record->pause_box = *pause_box;
    record->ok_button = *ok;
    record->cancel_button = *cancel;

    gui::focus(record->level_box);
    gui::select_all(record->level_box);
    gui::enable(main, false);

    const std::weak_ptr<ScanSettingsDialog> weak = record;
    const auto keys = [weak](HWND h, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        const auto r = weak.lock();
        if (!r) return std::nullopt;
        // Access keys work from all four controls. What follows is for the two boxes only, so the
        // buttons keep their own handling of Enter and the other keys.
        if (m == WM_SYSKEYDOWN) return take_access_key(h, wp, {{'L', r->level_box, true}, {'P', r->pause_box, true}});
        const bool box = h == r->level_box || h == r->pause_box;
        if (!box) return std::nullopt;
        switch (m) {
            case WM_GETDLGCODE:
                if (gui::asks_about_enter_or_escape(lp))
                    return static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTALLKEYS);
                return std::nullopt;
            case WM_KEYDOWN:
                if (wp == VK_RETURN || wp == VK_ESCAPE) {
                    DialogHandlerScope scope(*r->app);
                    on_scan_settings_ok(*r->app, wp == VK_RETURN);
                    return 0;
                }
                return std::nullopt;
            case WM_CHAR:
                // A single-line edit box beeps at the character that follows an Enter press, so it
                // is swallowed.
                if (wp == '\r' || wp == 0x1B) return 0;
                return std::nullopt;
            default:
                return std::nullopt;
        }
    };
    for (const HWND control : {record->level_box, record->pause_box, record->ok_button, record->cancel_button})
        if (auto b = gui::bind_raw(control, control_keys_id, keys)) record->key_bindings.push_back(std::move(*b));
    record->escape_binding = bind_escape_close<ScanSettingsDialog>(record->window(), weak, [](ScanSettingsDialog& r) {
        DialogHandlerScope scope(*r.app);
        on_scan_settings_ok(*r.app, false);
    });
    record->focus_binding = bind_keep_focus(record->window(), record->level_box);
    if (auto b = gui::bind_events(record->window(), [weak](const gui::Event& e) {
            const auto r = weak.lock();
            if (!r) return;
            const bool ok_clicked = e.kind == gui::EventKind::Click && e.control == r->ok_button;
            const bool cancelled =
                (e.kind == gui::EventKind::Click && e.control == r->cancel_button) || e.kind == gui::EventKind::Close;
            if (!ok_clicked && !cancelled) return;
            DialogHandlerScope scope(*r->app);
            on_scan_settings_ok(*r->app, ok_clicked);
        }))
        record->event_binding = std::move(*b);
    return record;
}

// With `ok` false it goes straight to closing and the settings stay as they were. With `ok` true
// the dialog closes only if both boxes pass the check; otherwise it stays open with its record
// still in the slot.
void on_scan_settings_ok(App& app, bool ok) {
    std::optional<ScanSettingsEntry> saved;
    if (ok) {
        const auto record = app.scan_settings_window.get_as<ScanSettingsDialog>();
        if (!record) return;
        const auto checked = check_scan_settings(gui::get_text(record->level_box), gui::get_text(record->pause_box));
        if (!checked) {
            counted_message_box(app, record->window(), checked.error().message, main_window_title,
                                MB_OK | MB_ICONERROR);
            const HWND field =
                checked.error().field == ScanSettingsError::Field::Level ? record->level_box : record->pause_box;
            // The message box runs its own message loop, so the dialog may have been closed by the
            // time it returns.
            if (IsWindow(field)) gui::focus(field);
            return;
        }
        {
            auto fields = app.scan_fields.borrow_mut();
            fields->scan_level = checked->level;
            fields->scan_pause = checked->pause;
        }
        save_settings(app);
        saved = *checked;
    }
    const auto record = app.scan_settings_window.take();
    if (!record) return;
    close_dialog(app, app.closed_scan_settings_window, record);
    // Said after the dialog has closed, from the copy made earlier; a cancel leaves `saved` empty
    // and says nothing.
    if (saved) announce(app, scan_settings_saved_text(*saved));
}

// ---- The media keys ----

namespace {

struct MediaKey {
    int id;
    UINT key;
};
// The ids name the hot keys on the main window, for registering and unregistering alike, so they
// must differ from one another.
constexpr MediaKey media_keys[] = {{1, VK_MEDIA_NEXT_TRACK}, {2, VK_MEDIA_PREV_TRACK}, {3, VK_MEDIA_PLAY_PAUSE}};

void unregister_media_keys(HWND main) {
    // Goes through all three even when only some are registered; for an id that isn't, Windows
    // just reports failure, which is ignored.
    for (const MediaKey& k : media_keys) UnregisterHotKey(main, k.id);
}

}  // namespace

// All or nothing. If Next Track and Previous Track register but Play/Pause is held by another
// program, the first two are given back and false is returned.
bool register_media_keys(App& app) {
    const HWND main = app.main_window.handle();
    for (const MediaKey& k : media_keys) {
        if (!RegisterHotKey(main, k.id, MOD_NOREPEAT, k.key)) {
            unregister_media_keys(main);
            return false;
        }
    }
    return true;
}

// The flag, the menu tick and the saved setting change only after the hot keys themselves have.
// When registering fails, all three stay off and only the reason is announced.
void toggle_media_keys(App& app) {
    if (app.scan_fields.borrow()->media_keys_on) {
        unregister_media_keys(app.main_window.handle());
        app.scan_fields.borrow_mut()->media_keys_on = false;
        gui::check_item(app.items.media_keys, false);
        save_settings(app);
        announce(app, media_keys_off_text);
        return;
    }
    if (!register_media_keys(app)) {
        announce(app, media_keys_held_text);
        return;
    }
    app.scan_fields.borrow_mut()->media_keys_on = true;
    gui::check_item(app.items.media_keys, true);
    save_settings(app);
    announce(app, media_keys_on_text);
}

// Puts loaded settings into the records without announcing or saving anything.
void apply_scan_settings(App& app, const Settings& settings) {
    {
        auto fields = app.scan_fields.borrow_mut();
        fields->skip_list = settings.skip_list;
        fields->scan_level = settings.scan_level;
        fields->scan_pause = settings.scan_pause;
    }
    // Registration is tried only if the setting asks for it. If another program holds a key, the
    // flag and the menu tick both show off, so they match what is really registered.
    const bool on = settings.media_keys && register_media_keys(app);
    app.scan_fields.borrow_mut()->media_keys_on = on;
    gui::check_item(app.items.media_keys, on);
}

}  // namespace bw
