/*
 * Joins the stick bookkeeping to the App. `AppWindows` answers the questions of `ProgramWindows`
 * from App fields and Win32 calls made at that moment, and keeps nothing between calls. The free
 * functions below it take the state they need out of the App and pass it to overloads of the same
 * name that know nothing of the App. `running_jobs` collects what is running, and the planners
 * combine that with `app.waiting_lists`. Pausing and restarting the radio meet in `app.job_pause`:
 * `pause_radio_for_job` leaves a mark there, and `restart_radio_if_idle` or `job_stopped` later
 * decides from it.
 */
#include "src/sticks/jobs_ui.h"

#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/decoder_table.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/recording.h"
#include "src/shell/speak.h"
#include "src/sticks/sticks.h"

namespace bw {

namespace {
// One copy per thread, so only the thread that called `remember_app` finds the App here; on
// another thread the pointer is empty. Being weak, it doesn't keep the App alive.
thread_local std::weak_ptr<App> hooks_app;
}  // namespace

std::vector<HWND> open_window_handles(const App& app) {
    std::vector<HWND> handles;
    for (const JobWindowKind& row : decoder_table()) {
        if (const std::shared_ptr<ChildWindow> window = app.decoder_window(row.window).get())
            handles.push_back(window->window());
    }
    return handles;
}

WindowHandle AppWindows::main_window() {
    return window_handle(app_.main_window.handle());
}

std::vector<WindowHandle> AppWindows::open_window_handles() {
    std::vector<WindowHandle> handles;
    // The `bw::` is needed: inside the class the plain name would find this member first.
    for (HWND w : bw::open_window_handles(app_)) handles.push_back(window_handle(w));
    return handles;
}

std::vector<WindowHandle> AppWindows::open_dialog_handles() {
    std::vector<WindowHandle> handles;
    for (HWND w : open_dialog_windows(app_)) handles.push_back(window_handle(w));
    return handles;
}

bool AppWindows::in_menu_loop() {
    GUITHREADINFO info{};
    // `GetGUIThreadInfo` fails unless the size is filled in first. A failed call counts as no menu
    // being open.
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetCurrentThreadId(), &info)) return false;
    return (info.flags & GUI_INMENUMODE) != 0;
}

WindowHandle AppWindows::active_window() {
    // `GetActiveWindow` sees only windows of the calling thread, while `GetForegroundWindow` below
    // may return another program's window. Either can be null, which becomes handle 0.
    return window_handle(GetActiveWindow());
}

WindowHandle AppWindows::foreground_window() {
    return window_handle(GetForegroundWindow());
}

WindowHandle AppWindows::owner_of(WindowHandle window) {
    return window_handle(GetWindow(window_of(window), GW_OWNER));
}

bool AppWindows::exists(WindowHandle window) {
    return window != 0 && IsWindow(window_of(window));
}

WindowHandle AppWindows::window_to_activate(WindowHandle window) {
    return window_handle(bw::window_to_activate(window_of(window), app_.main_window.handle()));
}

bool AppWindows::main_window_minimised() {
    return IsIconic(app_.main_window.handle());
}

bool AppWindows::main_window_enabled() {
    return IsWindowEnabled(app_.main_window.handle());
}

bool AppWindows::in_tray() {
    return app_.in_tray.get();
}

void AppWindows::restore_main_window() {
    ShowWindow(app_.main_window.handle(), SW_RESTORE);
}

void AppWindows::bring_to_front(WindowHandle window) {
    SetForegroundWindow(window_of(window));
}

void AppWindows::announce(const std::string& sentence) {
    bw::announce(app_, sentence);
}

void AppWindows::retry_restore_later() {
    spawn_restore_retry(app_.notices.restore_notice.sender());
}

void back_to_radio(App& app, HWND closing_window) {
    unregister_speech_label(closing_window);
    const HWND main = app.main_window.handle();
    if (!app.in_tray.get() && IsWindowEnabled(main)) {
        // `SetForegroundWindow` doesn't restore a minimised window, so the restore has to come
        // before it and before the focus moves.
        if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
        SetForegroundWindow(main);
        gui::focus(app.frequency_box);
    }
    bw::announce(app, "Back to the radio");
}

RunningJobs running_jobs(const App& app) {
    RunningJobs running;
    running.radio = radio_running(app);
    for (const JobWindowKind& row : decoder_table()) {
        if (decoder_holds_stick(app, row)) mark_job_running(running, *row.job);
    }
    return running;
}

std::vector<Job> active_jobs(const App& app) {
    return active_jobs(running_jobs(app));
}

std::optional<std::string> plan_job_start(App& app, Job job) {
    // The running jobs are worked out first, so the waiting lists are borrowed only for the
    // planning call itself.
    const std::vector<Job> active = active_jobs(app);
    return plan_job_start(*app.waiting_lists.borrow_mut(), job, active);
}

std::optional<std::string> plan_job_start_text(App& app, Job job) {
    const std::vector<Job> active = active_jobs(app);
    return plan_job_start_text(*app.waiting_lists.borrow_mut(), job, active);
}

std::string job_blocked_reason(App& app, Job job) {
    return job_blocked_reason(*app.waiting_lists.borrow(), job);
}

std::optional<std::string> take_job_from_waiting(App& app, Job job) {
    return take_job_from_waiting(*app.waiting_lists.borrow_mut(), job);
}

void forget_waiting_job(App& app, Job job) {
    forget_waiting_job(*app.waiting_lists.borrow_mut(), job);
}

void pause_radio_for_job(App& app) {
    if (!radio_pause_needed(stick_count(), radio_running(app))) return;
    // `toggle_recording` is called only while a recording exists, so here it can only end one, and
    // it does so before the radio stops.
    if (app.recording.borrow()->has_value()) toggle_recording(app);
    stop_radio(app);
    note_radio_paused(*app.job_pause.borrow_mut());
}

void restart_radio_if_idle(App& app) {
    const bool start = restart_radio_if_idle(*app.job_pause.borrow_mut(), stick_window_open(app));
    // The radio starts in a statement of its own, after the borrow of `job_pause` above has ended.
    if (start) start_radio(app);
}

void spawn_job_joiner(App& app, std::optional<Receiver<JobJoined>> done) {
    spawn_job_joiner(*app.job_pause.borrow_mut(), std::move(done), app.notices.job_stopped_notice.sender());
}

void job_stopped(App& app) {
    const bool start = job_stopped(*app.job_pause.borrow_mut(), stick_window_open(app));
    if (start) start_radio(app);
}

void remember_app(const AppRef& app) {
    hooks_app = app;
}

AppRef remembered_app() {
    // Gives null once the App is gone, or when this thread never remembered one, so callers have
    // to test the result.
    return hooks_app.lock();
}

}  // namespace bw
