#pragma once
// The Windows side of the job bookkeeping: the program's windows as the App and the Win32 calls
// show them, and the hooks' way to the App.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "src/shell/main/app.h"
#include "src/sticks/job_link.h"
#include "src/sticks/jobs.h"

namespace bw {

inline WindowHandle window_handle(HWND window) {
    return reinterpret_cast<WindowHandle>(window);
}
inline HWND window_of(WindowHandle handle) {
    return reinterpret_cast<HWND>(handle);
}

// The program's windows over one App; made for the moment of one call.
class AppWindows final : public ProgramWindows {
public:
    explicit AppWindows(App& app) : app_(app) {}

    WindowHandle main_window() override;
    std::vector<WindowHandle> open_window_handles() override;
    std::vector<WindowHandle> open_dialog_handles() override;
    bool in_menu_loop() override;
    WindowHandle active_window() override;
    WindowHandle foreground_window() override;
    WindowHandle owner_of(WindowHandle window) override;
    bool exists(WindowHandle window) override;
    WindowHandle window_to_activate(WindowHandle window) override;
    bool main_window_minimised() override;
    bool main_window_enabled() override;
    bool in_tray() override;
    void restore_main_window() override;
    void bring_to_front(WindowHandle window) override;
    void announce(const std::string& sentence) override;
    void retry_restore_later() override;

private:
    App& app_;
};

// ---- The App's job operations ----
// Every decoder window opens, plans, starts, waits and closes its job through these; the main
// radio's events and the 2-second tick see the running jobs through `active_jobs`.

// The jobs that hold or want a stick now: the main radio while its command sender is there, the
// open decoder windows, and the Space station window while it listens for pictures.
RunningJobs running_jobs(const App& app);
std::vector<Job> active_jobs(const App& app);

std::optional<std::string> plan_job_start(App& app, Job job);
std::optional<std::string> plan_job_start_text(App& app, Job job);
std::string job_blocked_reason(App& app, Job job);
std::optional<std::string> take_job_from_waiting(App& app, Job job);
void forget_waiting_job(App& app, Job job);

// Before a decoder window is built: with fewer than two sticks, the playing main radio (and its
// recording) stops and is marked to come back when the job is done.
void pause_radio_for_job(App& app);
// The radio comes back when the job that paused it is gone and no stopped job is still joined.
void restart_radio_if_idle(App& app);
// Waits off the UI thread for a stopped listener (at most 3 s), then the job-stopped notice.
void spawn_job_joiner(App& app, std::optional<Receiver<JobJoined>> done);
// On the job-stopped notice.
void job_stopped(App& app);

// One job's waiting as its window asks it.
class AppJobDesk final : public JobDesk {
public:
    AppJobDesk(App& app, Job job) : app_(app), job_(job) {}
    std::optional<std::string> take_job_from_waiting() override { return bw::take_job_from_waiting(app_, job_); }
    std::optional<std::string> plan_job_start_text() override { return bw::plan_job_start_text(app_, job_); }
    std::string job_blocked_reason() override { return bw::job_blocked_reason(app_, job_); }

private:
    App& app_;
    Job job_;
};

// The open windows of Planes overhead, ACARS messages, Talking planes, APRS, Weather balloons,
// FT8, Wireless sensors, WSPR and Space station, in that order.
std::vector<HWND> open_window_handles(const App& app);

// A decoder window has closed: its speech label goes, the main window comes forward with the
// focus on its frequency box (unless hidden in the tray or disabled by a dialog), and "Back to
// the radio" is said.
void back_to_radio(App& app, HWND closing_window);

// The hooks reach the App through a weak reference kept for the UI thread.
void remember_app(const AppRef& app);
AppRef remembered_app();

}  // namespace bw
