#pragma once
// The UI thread's bookkeeping of the background jobs: the three waiting lists that say why a job
// can't start yet (and give one sentence when it starts waiting and one when it starts after
// all), the pause of the main radio for a job and its restart once the last stopped job has let
// its stick go, and the program's window cycle for F6 with the focus given back on activation.
//
// Nothing here touches a window: the stick registry is asked through `StickFacts` and the windows
// through `ProgramWindows`, which the Windows side implements over the App and the Win32 calls.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/base/channel.h"
#include "src/base/clock.h"
#include "src/base/notice.h"
#include "src/sticks/sticks.h"

namespace bw {

// ---- Waiting lists ----

// What the stick registry says about a job, as the planning asks it. `system_stick_facts` answers
// from the program's registry (stick_registry()); tests script the answers.
class StickFacts {
public:
    virtual ~StickFacts() = default;
    // "{} is busy with {}. {} starts when it's free." when the job's Only stick is held by an active job.
    virtual std::optional<std::string> job_waits_busy_text(Job job, std::span<const Job> active_jobs) = 0;
    // (sentence, stick name) when the job's Only stick is not plugged in.
    virtual std::optional<std::pair<std::string, std::string>> job_waits_unplugged_text(Job job) = 0;
    virtual bool every_stick_busy(Job job, std::span<const Job> active_jobs) = 0;
    virtual std::string every_stick_busy_text(Job job) = 0;
    virtual std::optional<std::string> job_choice_key(Job job) = 0;
    virtual std::string stick_choice_name(std::string_view key) = 0;
    // The name of the stick the job holds open now.
    virtual std::optional<std::string> job_stick_name(Job job) = 0;
    virtual std::string job_started_text(Job job, std::string_view name) = 0;
};

StickFacts& system_stick_facts();

struct WaitingLists {
    std::vector<Job> any_stick;        // every stick is busy
    std::vector<Job> busy_stick;       // its Only stick is held by another job
    std::vector<Job> unplugged_stick;  // its Only stick is not plugged in

    bool operator==(const WaitingLists&) const = default;
};

// Which jobs hold or want a stick now, as the App shows them.
struct RunningJobs {
    bool radio = false;  // the main radio's command sender is present
    bool planes = false, acars = false, aprs = false, balloons = false, ft8 = false, sensors = false, wspr = false;
    bool space_pictures = false;  // the Space station window is open and listens for pictures
};

// Marks the job as running; the weather watch is never marked.
void mark_job_running(RunningJobs& running, Job job);

// The running jobs in job order; the weather watch is never listed.
std::vector<Job> active_jobs(const RunningJobs& running);

// None: the job may start. Else the sentence for the user, the job now on its waiting list.
std::optional<std::string> plan_job_start(WaitingLists& lists, Job job, std::span<const Job> active_jobs,
                                          StickFacts& facts = system_stick_facts());
// As plan_job_start, but an empty text when the job already stood on that list, so that a
// listener that keeps failing says its sentence once.
std::optional<std::string> plan_job_start_text(WaitingLists& lists, Job job, std::span<const Job> active_jobs,
                                               StickFacts& facts = system_stick_facts());
// The window's status while the job waits: "{} unplugged", "{} is busy" or "every stick is busy".
std::string job_blocked_reason(const WaitingLists& lists, Job job, StickFacts& facts = system_stick_facts());
// The job has started: off every list, with "{} started on {}." when it had waited for one stick.
std::optional<std::string> take_job_from_waiting(WaitingLists& lists, Job job,
                                                 StickFacts& facts = system_stick_facts());
void forget_waiting_job(WaitingLists& lists, Job job);

// ---- Pausing and restarting the main radio ----

struct JobPause {
    std::uint32_t stopping_jobs = 0;  // job joiners started and not yet reported
    std::optional<SteadyTime> last_job_stop_at;
    bool radio_paused_by_job = false;
    bool restart_radio_after_job = false;
};

// Whether opening a decoder window must stop the main radio: it runs and fewer than two sticks
// are plugged in, whichever stick the job will use.
bool radio_pause_needed(std::uint32_t stick_count, bool radio_running);
// After the caller stopped the recording and the radio for a job.
void note_radio_paused(JobPause& pause);

// The restart rule; true when the caller must call start_radio.
bool restart_rule(JobPause& pause, bool stick_window_open);
// The rule, only when no stopped job is still being joined.
bool restart_radio_if_idle(JobPause& pause, bool stick_window_open);
// One joiner reported; the rule runs only after the last of several.
bool job_stopped(JobPause& pause, bool stick_window_open);
// The 2-second tick's safety net: joiners that haven't reported 10 s after the last one started
// are given up on.
bool job_stop_safety_net(JobPause& pause, SteadyTime now, bool stick_window_open);

// Counts the joiner and starts it: it waits at most 3 s for the done message (if any), then
// signals `job_stopped_notice` and ends.
void spawn_job_joiner(JobPause& pause, std::optional<Receiver<JobJoined>> done, WakeSender job_stopped_notice);

// ---- The program's windows ----

// A top-level window, as the Windows side hands it over; 0 is no window.
using WindowHandle = std::uintptr_t;

// The windows of the program and the few Win32 calls the cycle and the restore need.
class ProgramWindows {
public:
    virtual ~ProgramWindows() = default;
    virtual WindowHandle main_window() = 0;
    // The open windows of Planes overhead, ACARS messages, Talking planes, APRS, Weather balloons,
    // FT8, Wireless sensors, WSPR and Space station, in that order.
    virtual std::vector<WindowHandle> open_window_handles() = 0;
    // The open dialog windows of the shell's slots (Sound output, the name window, Radios ...).
    virtual std::vector<WindowHandle> open_dialog_handles() = 0;
    virtual bool in_menu_loop() = 0;
    virtual WindowHandle active_window() = 0;
    virtual WindowHandle foreground_window() = 0;
    virtual WindowHandle owner_of(WindowHandle window) = 0;
    virtual bool exists(WindowHandle window) = 0;
    // The window to bring forward in place of this one (an open dialog of it, or itself); 0 none.
    virtual WindowHandle window_to_activate(WindowHandle window) = 0;
    virtual bool main_window_minimised() = 0;
    virtual bool main_window_enabled() = 0;
    virtual bool in_tray() = 0;
    virtual void restore_main_window() = 0;
    virtual void bring_to_front(WindowHandle window) = 0;
    virtual void announce(const std::string& sentence) = 0;
    // Signals the restore notice again 100 ms from now.
    virtual void retry_restore_later() = 0;
};

struct FrontWindow {
    std::optional<WindowHandle> front_window;
    bool remembering = false;        // the program is the active application
    bool restore_pending = false;    // activated, restore not yet run
    std::uint8_t restore_tries = 0;  // tries while the main window was minimised
};

bool is_program_window(ProgramWindows& windows, WindowHandle window);

struct FocusAnswer {
    bool has_focus = false;
    WindowHandle current = 0;
};
FocusAnswer app_has_focus(ProgramWindows& windows);

// F6: the next window of the cycle main window, open job windows.
void switch_to_next_window(ProgramWindows& windows);

// The program was activated (true) or left (false); on activation the caller signals the restore notice.
void program_activated(FrontWindow& front, bool active);
// The CBT hook saw this window of the UI thread activated.
void window_activated(FrontWindow& front, ProgramWindows& windows, WindowHandle window);
// On the restore notice: gives the focus back to the window the user was in.
void restore_front_window(FrontWindow& front, ProgramWindows& windows);

// The restore retry: a short thread that sleeps 100 ms, then signals the notice.
void spawn_restore_retry(WakeSender restore_notice);

}  // namespace bw
