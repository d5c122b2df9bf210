/*
 * Carries an update from the check to the restarted program, with the state kept in App between
 * steps. updates_tick or a direct call starts a check on a detached thread; handle_update_result
 * takes its outcome from a slot and announces it, parks a downloaded update or opens an offer.
 * answer_updates_window acts on the buttons, and "&Update now" starts a second thread whose
 * outcome on_update_downloaded installs before it starts the new copy and closes this one. The
 * threads get copies and a notice sender, not the App. One Updates window is open at a time, held
 * in app.updates_window; the last closed one is kept aside in app.closed_updates_window.
 */
#include "src/shell/updates_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/process.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/main_events.h"
#include "src/shell/speak.h"
#include "src/shell/updates/choices.h"
#include "src/shell/updates/info.h"

namespace bw {
namespace {

using ProgramStarter = std::function<bool(const std::filesystem::path&, const std::vector<std::string>&)>;

struct Seams {
    std::mutex mutex;
    std::optional<InstallPlace> place;
    ProgramStarter starter;
};

Seams& seams() {
    static Seams s;
    return s;
}

InstallPlace install_place() {
    std::lock_guard lock(seams().mutex);
    return seams().place ? *seams().place : running_install_place();
}

// The starter is copied under the lock and called after it is released, because the mutex isn't
// recursive: a starter that set a new starter would otherwise lock up.
bool start_new_copy(const std::filesystem::path& program) {
    ProgramStarter starter;
    {
        std::lock_guard lock(seams().mutex);
        starter = seams().starter;
    }
    const std::vector<std::string> args = {"--updated"};
    return starter ? starter(program, args) : start_process(program, args);
}

// A thread that can't be started stops the program.
template <class F>
void spawn_detached(F&& body) {
    // Only a failure to start the thread is caught here. The body runs on the new thread, where an
    // exception that escapes ends the program, so a body that may throw has to catch for itself.
    try {
        std::thread(std::forward<F>(body)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

// The three kinds' buttons and the first use's radio buttons.
const std::vector<const char*>& button_texts(UpdatesWindowMode mode) {
    // The order in each list is a contract: a button's index here is the number
    // answer_updates_window gets. For version_out, 0 updates, 2 skips the version and 1 counts as
    // not now.
    static const std::vector<const char*> first_use = {"OK"};
    static const std::vector<const char*> version_out = {"&Update now", "&Not now", "&Skip this version"};
    static const std::vector<const char*> updated = {"Close"};
    switch (mode) {
    case UpdatesWindowMode::FirstUse:
        return first_use;
    case UpdatesWindowMode::VersionOut:
        return version_out;
    case UpdatesWindowMode::Updated:
        return updated;
    }
    return updated;
}
// The index of the checked button is what first_use_mode gets, so reordering these texts changes
// what a choice means.
constexpr const char* radio_texts[] = {"Update &automatically", "Ask me &first", "&Don't check"};

// The radio buttons are reached with their access keys only. A radio button that gets its check
// gets a tab stop from the system too, so it is taken away again each time.
void drop_tab_stops(const std::vector<HWND>& radio_buttons) {
    for (HWND r : radio_buttons) SetWindowLongW(r, GWL_STYLE, GetWindowLongW(r, GWL_STYLE) & ~WS_TABSTOP);
}

// Key handling for the read-only body text. A value is the answer to the message; an empty result
// means that nothing is answered here.
std::optional<LRESULT> body_keys(const AppWeak& weak, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_GETDLGCODE: {
        // DLGC_WANTTAB is left out so that Tab moves on. DLGC_WANTALLKEYS would claim Tab and
        // Enter as well, so it is added only while the key being asked about is Escape.
        LRESULT code = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
        const auto* asked = reinterpret_cast<const MSG*>(lp);
        // Tab and Shift+Tab leave the box; Escape reaches it.
        if (asked && asked->message == WM_KEYDOWN && asked->wParam == VK_ESCAPE) code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_KEYDOWN:
        // The key press is swallowed and the cancel waits for the Escape character (0x1B) that
        // follows it, so one press cancels once.
        if (wp == VK_ESCAPE) return 0;
        return std::nullopt;
    case WM_CHAR:
        if (wp == 0x1B) {
            if (const AppRef app = weak.lock()) answer_updates_window(*app, std::nullopt);
            return 0;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Builds the whole window without storing it in the App; open_updates_window does that on success.
// The main window is disabled only after the last step that can return a failure, so a failed
// build leaves it usable.
Result<std::shared_ptr<UpdatesWindow>> build_updates_window(const AppRef& app, UpdatesWindowMode mode,
                                                             std::string_view heading, std::string_view body) {
    const bool first_use = mode == UpdatesWindowMode::FirstUse;
    auto record = std::make_shared<UpdatesWindow>();
    record->mode = mode;
    auto window = gui::create_window(
        dialog_window_shape(updates_window_title, 560, first_use ? 470 : 380, app->main_window.handle()));
    if (!window) return failure(window.error());
    // From here a failure drops the record, and the window with its controls goes with it.
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    auto label = gui::create_label(w, heading, {530, 24, 12, 12});
    if (!label) return failure(label.error());
    record->heading = *label;
    auto box = gui::create_unwrapped_view(w, "", {530, 260, 12, 40});
    if (!box) return failure(box.error());
    record->body = *box;
    gui::set_text(record->body, body);

    if (first_use) {
        for (int i = 0; i < 3; ++i) {
            auto radio = gui::create_radio_button(w, radio_texts[i], {400, 26, 24, 310 + 30 * i}, i == 0);
            if (!radio) return failure(radio.error());
            record->radio_buttons.push_back(*radio);
        }
        // The check is set before the tab stops are dropped, since checking a button gives it one.
        gui::set_checked(record->radio_buttons[1], true);
        drop_tab_stops(record->radio_buttons);
    }
    const auto& texts = button_texts(mode);
    const int n = static_cast<int>(texts.size());
    const int y = first_use ? 406 : 310;
    for (int j = 0; j < n; ++j) {
        // The row is aligned to its right end, in three columns 140 apart. With three buttons x is
        // 132, 272 and 412; a single button has j = 0 and n = 1, which gives 132 + 140 * 2 = 412.
        auto button = gui::create_button(w, texts[static_cast<std::size_t>(j)], {130, 30, 132 + 140 * (j + 3 - n), y}, false);
        if (!button) return failure(button.error());
        record->buttons.push_back(*button);
    }
    auto speech = gui::create_label(w, "", {530, 24, 12, y + 40});
    if (!speech) return failure(speech.error());
    record->speech_label = *speech;

    // Focus moves into the new window before the main window is disabled, so that the disabled
    // window isn't left holding it.
    gui::focus(record->body);
    register_speech_label(w, record->speech_label);
    gui::enable(app->main_window.handle(), false);

    // The handlers hold weak references because the record owns the bindings and the App owns the
    // record. A strong reference to either would make a cycle that keeps them alive.
    const AppWeak weak = app;
    // A binding that can't be made isn't returned as a failure; its member stays empty and the
    // window still opens.
    if (auto b = gui::bind_raw(record->body, control_keys_id,
                               [weak](HWND, UINT msg, WPARAM wp, LPARAM lp) { return body_keys(weak, msg, wp, lp); }))
        record->key_binding = std::move(*b);
    record->escape_binding = bind_escape_close<App>(w, weak, [](App& a) { answer_updates_window(a, std::nullopt); });
    record->focus_binding = bind_keep_focus(w, record->body);
    const std::weak_ptr<UpdatesWindow> weak_record = record;
    if (auto b = gui::bind_events(w, [weak, weak_record](const gui::Event& e) {
            const AppRef a = weak.lock();
            // The local strong reference keeps the record, and with it the button list, alive
            // while the loop below runs, even when the answer closes the window.
            const auto r = weak_record.lock();
            if (!a || !r) return;
            if (e.kind == gui::EventKind::Close) {
                answer_updates_window(*a, std::nullopt);
            } else if (e.kind == gui::EventKind::Click) {
                drop_tab_stops(r->radio_buttons);
                for (std::size_t i = 0; i < r->buttons.size(); ++i)
                    if (r->buttons[i] == e.control) answer_updates_window(*a, i);
            }
        }))
        record->event_binding = std::move(*b);
    return record;
}

// Empty when nothing is offered, which callers take as "no version".
std::string offered_version(const App& app) {
    const auto offered = app.offered_update.borrow();
    return *offered ? (*offered)->version : std::string();
}

// Opens the offer unless a dialog window is open; then it waits for a tick that finds none.
void offer_update(const AppRef& app, OfferTexts texts, bool asked) {
    if (any_child_window_open(*app)) {
        // `asked` travels with the texts, because show_waiting_offer must know later whether an
        // earlier "not now" or "skip" may still hold the offer back.
        app->waiting_offer.set(WaitingOffer{std::move(texts), asked});
        return;
    }
    open_updates_window(app, UpdatesWindowMode::VersionOut, texts.heading, texts.body);
}

ResultContext result_context(const App& app) {
    return ResultContext{program_version(), app.skip_version.get(), app.not_now_version.get()};
}

// Brings up the offer that offer_update put aside. It is taken only once no dialog window is open,
// so until then it stays for a later tick.
void show_waiting_offer(const AppRef& app) {
    if (!app->waiting_offer.borrow()->has_value() || any_child_window_open(*app)) return;
    const WaitingOffer waiting = *app->waiting_offer.take();
    const std::string version = offered_version(*app);
    // The update itself was taken in the meantime, so there is nothing left to offer and the
    // waiting texts are dropped.
    if (version.empty()) return;
    // A quiet offer answered in the meantime stays answered.
    if (!waiting.asked && quiet_offer_held_back(version, result_context(*app))) return;
    open_updates_window(app, UpdatesWindowMode::VersionOut, waiting.texts.heading, waiting.texts.body);
}

// The window closes first, so the sentence comes after the main window has been handed back.
void say_not_installed(App& app, const std::string& version, const std::string& sentence) {
    close_updates_window(app);
    announce(app, "Version " + version + " couldn't be installed. " + sentence);
}

}  // namespace

// The bindings go while the window still exists, and before its speech label is unregistered.
// window_ is empty when creating the window failed, so no handle is used then.
UpdatesWindow::~UpdatesWindow() {
    event_binding.reset();
    focus_binding.reset();
    escape_binding.reset();
    key_binding.reset();
    if (window_) unregister_speech_label(window_.handle());
}

void open_updates_window(const AppRef& app, UpdatesWindowMode mode, std::string_view heading, std::string_view body) {
    if (app->updates_window.filled()) return;
    auto built = build_updates_window(app, mode, heading, body);
    if (!built) {
        announce(*app, updates_window_failed);
        return;
    }
    app->updates_window.fill(*built);
    // With the new window in place, the one closed before it is no longer needed and can be
    // retired.
    retire_dialog(*app, app->closed_updates_window.take());
    destroy_retired_dialogs(*app);
}

void close_updates_window(App& app) {
    // Taking the record out first makes a second or nested close return at the next line.
    const std::shared_ptr<ChildWindow> record = app.updates_window.take();
    if (!record) return;
    hand_back_to_main_window(app, record->window());
    const std::shared_ptr<ChildWindow> older = app.closed_updates_window.take();
    // This close may run inside one of the window's own handlers, for example Escape through
    // body_keys. Destroying the record now would destroy the binding whose code is running, so it
    // is kept until another Updates window opens or closes, and only the older one is retired.
    app.closed_updates_window.fill(record);
    retire_dialog(app, older);
    destroy_retired_dialogs(app);
    try_automatic_start(app);
}

// With no window open an answer does nothing, so a late click does no harm. The local `record`
// keeps the controls readable after the window is closed below.
void answer_updates_window(App& app, std::optional<std::size_t> button) {
    const auto record = app.updates_window.get_as<UpdatesWindow>();
    if (!record) return;
    switch (record->mode) {
    case UpdatesWindowMode::FirstUse: {
        if (!button) {
            // The choice comes again at the next start.
            close_updates_window(app);
            return;
        }
        // Stays -1 when no radio button is checked, and first_use_mode gets that value.
        int selected = -1;
        for (std::size_t i = 0; i < record->radio_buttons.size(); ++i)
            if (selected < 0 && gui::is_checked(record->radio_buttons[i])) selected = static_cast<int>(i);
        const std::uint8_t mode = first_use_mode(selected);
        close_updates_window(app);
        // The mode is set before the check, because check_for_updates reads it from the App.
        set_updates_mode(app, mode);
        if (mode != updates_off) check_for_updates(app, false);
        return;
    }
    case UpdatesWindowMode::VersionOut:
        // An empty `button` equals neither 0 nor 2, so Escape and the title bar land in the last
        // branch and count as "&Not now".
        if (button == 0u) {
            // Taking the offer out means a second "&Update now" finds none and returns without
            // starting another download.
            std::optional<UpdateInfo> offered = app.offered_update.take();
            if (!offered) return;
            // The window stays open with its buttons disabled until on_update_downloaded closes
            // it.
            for (HWND b : record->buttons) gui::enable(b, false);
            speak(record->speech_label, "Downloading version " + offered->version);
            app.downloading_version.set(offered->version);
            // The lambda is mutable so that the update info can be moved on into the download. Its
            // version has been copied to the App above, before this move.
            spawn_detached([info = std::move(*offered), notice = app.notices.update_downloaded_notice.sender()]() mutable {
                update_download_thread(std::move(info), notice, curl_fetcher());
            });
        } else if (button == 2u) {
            // An empty version isn't stored, so it can't replace a version skipped earlier.
            if (auto version = offered_version(app); !version.empty()) {
                app.skip_version.set(version);
                save_settings(app);
            }
            close_updates_window(app);
        } else {
            app.not_now_version.set(offered_version(app));
            close_updates_window(app);
        }
        return;
    case UpdatesWindowMode::Updated:
        close_updates_window(app);
        return;
    }
}

// check_start decides from the running flag, the mode and a parked update whether a check starts
// and what is said. There can be a sentence without a check.
void check_for_updates(App& app, bool announce_it) {
    const CheckStart start = check_start(app.update_check_running.get(), announce_it, app.updates_mode.get(),
                                         app.downloaded_update.borrow()->has_value());
    // Set before the thread starts, so that a second call sees the check as running;
    // handle_update_result clears it.
    if (start.start) app.update_check_running.set(true);
    if (start.sentence) announce(app, *start.sentence);
    if (!start.start) return;
    spawn_detached([download = start.download, announce_it, notice = app.notices.update_checked_notice.sender()] {
        update_check_thread(download, announce_it, notice, curl_fetcher());
    });
}

void handle_update_result(const AppRef& app) {
    // Cleared before the slot is looked at, so an empty slot doesn't leave the check marked as
    // running.
    app->update_check_running.set(false);
    std::optional<CheckOutcome> outcome = update_check_slot().take();
    if (!outcome) return;
    // Read now, because the outcome is moved away on the next line.
    const bool asked = outcome->announce;
    ResultAction action = result_action(std::move(*outcome), result_context(*app));
    if (action.sentence) announce(*app, *action.sentence);
    if (action.park) app->downloaded_update.set(std::move(action.park));
    if (action.offer) {
        // Stored before the offer is shown: the answer and a waiting offer both read the version
        // from offered_update.
        app->offered_update.set(std::move(action.offer));
        offer_update(app, std::move(action.texts), asked);
    }
}

// `zip` must not point into app.downloaded_update, which is emptied before the bytes are read.
// install_parked_update_at_close therefore takes the parked update out first and passes its own
// copy.
Result<std::filesystem::path> apply_update(App& app, std::string_view zip) {
    app.downloaded_update.set(std::nullopt);
    auto installed = install_update(zip, install_place());
    if (installed) {
        // The version that is running now, not the new one. updates_at_start takes it at the next
        // start and shows the changes since then.
        app.updated_from.set(std::string(program_version()));
        save_settings(app);
    }
    return installed;
}

void on_update_downloaded(App& app) {
    std::optional<DownloadOutcome> outcome = update_download_slot().take();
    if (!outcome) return;
    // Taken before the outcome is examined, so that success and failure both leave no version
    // marked as downloading.
    const std::string version = app.downloading_version.take().value_or("");
    if (const auto* failed = std::get_if<DownloadFailed>(&*outcome)) {
        say_not_installed(app, version, failed->sentence);
        return;
    }
    const auto installed = apply_update(app, std::get<std::string>(*outcome));
    if (!installed) {
        say_not_installed(app, version, installed.error());
        return;
    }
    // The new copy is started before this one closes, so that a failed start can still be
    // announced here.
    if (!start_new_copy(*installed)) {
        // Nothing would run at all if this copy closed now.
        close_updates_window(app);
        announce(app, "Version " + version +
                          " is in place, but it couldn't be started. It starts the next time you open the program.");
        return;
    }
    close_updates_window(app);
    on_main_window_close(app);
}

void install_parked_update_at_close(App& app) {
    std::optional<ParkedUpdate> parked = app.downloaded_update.take();
    if (parked) (void)apply_update(app, parked->zip);
}

// The schedule is copied out of the App, moved on by updates_tick_step and written back. The start
// step ends the tick; otherwise a waiting offer is shown before a due check starts.
void updates_tick(const AppRef& app) {
    UpdateSchedule schedule{app->updates_start_pending.get(), app->updates_mode.get(),
                            app->update_interval_minutes.get(), app->update_tick_count.get()};
    const auto decoders = decoder_table();
    const bool windows_in_way =
        any_child_window_open(*app) || std::any_of(decoders.begin(), decoders.end(), [&](const JobWindowKind& row) {
            return row.holds_back_update_checks && app->decoder_window(row.window).filled();
        });
    const UpdatesTickStep step = updates_tick_step(schedule, windows_in_way);
    // Written back before the step is acted on, so that whatever the step runs sees the new
    // schedule.
    app->updates_start_pending.set(schedule.start_pending);
    app->update_tick_count.set(schedule.tick_count);
    if (step == UpdatesTickStep::StartStep) {
        updates_at_start(app);
        return;
    }
    show_waiting_offer(app);
    if (step == UpdatesTickStep::Check) check_for_updates(*app, false);
}

void updates_at_start(const AppRef& app) {
    const InstallPlace place = install_place();
    // The old program is removed on its own thread so that the start doesn't wait for it. A failed
    // removal is ignored, and the catch keeps its exception from ending the program.
    if (auto old = clean_up_work_folder(place.program)) {
        spawn_detached([old = std::move(*old)] {
            try {
                remove_old_program(old);
            } catch (...) {
            }
        });
    }
    std::optional<std::string> from = app->updated_from.take();
    // WhatsNew reads *from below, so start_step_kind may give it only when its first argument is
    // true.
    const auto kind = start_step_kind(from.has_value(), app->updates_mode.get());
    switch (kind) {
    case StartStepKind::WhatsNew: {
        // Shown once: the key leaves settings.txt now.
        save_settings(*app);
        const auto paths = program_paths_of(place.program);
        const std::filesystem::path folder = paths ? paths->second : std::filesystem::path();
        open_updates_window(app, UpdatesWindowMode::Updated, updated_heading(program_version()),
                            read_change_log(*from, folder));
        return;
    }
    case StartStepKind::FirstUse:
        open_updates_window(app, UpdatesWindowMode::FirstUse, first_use_heading, first_use_text(update_site()));
        return;
    case StartStepKind::Check:
        check_for_updates(*app, false);
        return;
    case StartStepKind::Nothing:
        return;
    }
}

// Items and marks are paired by index, and each loop stops at the shorter of the two lists.
void mark_update_items(App& app) {
    const auto modes = update_mode_marks(app.updates_mode.get());
    for (std::size_t i = 0; i < app.items.update_mode_items.size() && i < modes.size(); ++i)
        gui::check_item(app.items.update_mode_items[i], modes[i]);
    const auto intervals = update_interval_marks(app.update_interval_minutes.get());
    for (std::size_t i = 0; i < app.items.update_interval_items.size() && i < intervals.size(); ++i)
        gui::check_item(app.items.update_interval_items[i], intervals[i]);
}

void set_updates_mode(App& app, std::uint8_t mode) {
    app.updates_mode.set(mode);
    save_settings(app);
    mark_update_items(app);
    if (const std::string sentence = updates_mode_sentence(mode); !sentence.empty()) announce(app, sentence);
}

void set_update_interval(App& app, std::uint32_t minutes) {
    app.update_interval_minutes.set(minutes);
    // Counting starts over, so ticks gathered under the old interval don't bring on a check early.
    app.update_tick_count.set(0);
    save_settings(app);
    mark_update_items(app);
    announce(app, update_interval_sentence(minutes));
}

namespace updates_testing {

// nullopt goes back to the running program's place.
void set_install_place(std::optional<InstallPlace> place) {
    std::lock_guard lock(seams().mutex);
    seams().place = std::move(place);
}

// An empty function goes back to start_process.
void set_program_starter(ProgramStarter start) {
    std::lock_guard lock(seams().mutex);
    seams().starter = std::move(start);
}

}  // namespace updates_testing

}  // namespace bw
