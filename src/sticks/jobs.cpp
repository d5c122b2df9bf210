/*
 * Holds the rules by which a job may take a stick, the main radio comes back after a job, and the
 * window focus moves. Starting a job runs through plan, which asks StickFacts and records the job
 * on one waiting list; the status text and the start sentence later read those lists. Stopping a
 * job starts a joiner thread, whose notice leads to job_stopped and from there to restart_rule.
 * Activation sets a pending mark that holds back window_activated until restore_front_window has
 * run. State lives in structs the caller passes in, without locks here; the detached threads touch
 * none of it and only signal a notice.
 */
#include "src/sticks/jobs.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace bw {

namespace {

class TableStickFacts final : public StickFacts {
public:
    std::optional<std::string> job_waits_busy_text(Job job, std::span<const Job> active_jobs) override {
        return stick_registry().job_waits_busy_text(job, active_jobs);
    }
    std::optional<std::pair<std::string, std::string>> job_waits_unplugged_text(Job job) override {
        return stick_registry().job_waits_unplugged_text(job);
    }
    bool every_stick_busy(Job job, std::span<const Job> active_jobs) override {
        return stick_registry().every_stick_busy(job, active_jobs);
    }
    // The bw:: is needed here and in job_started_text: inside the class the plain name would find
    // the member itself, which would then call itself without end.
    std::string every_stick_busy_text(Job job) override { return bw::every_stick_busy_text(job); }
    std::optional<std::string> job_choice_key(Job job) override { return stick_registry().job_choice_key(job); }
    std::string stick_choice_name(std::string_view key) override { return stick_registry().stick_choice_name(key); }
    std::optional<std::string> job_stick_name(Job job) override { return stick_registry().job_stick_name(job); }
    std::string job_started_text(Job job, std::string_view name) override { return bw::job_started_text(job, name); }
};

bool contains(const std::vector<Job>& list, Job job) {
    return std::find(list.begin(), list.end(), job) != list.end();
}

// Adds the job unless it stands there; gives whether it stood there already.
bool add_once(std::vector<Job>& list, Job job) {
    if (contains(list, job)) return true;
    list.push_back(job);
    return false;
}

// A refusal to start; was_waiting tells a repeated refusal for the same cause from the first one.
struct Plan {
    std::string sentence;
    bool was_waiting = false;
};

// The first cause that fits wins, so a job whose own stick is held gets that sentence even when
// every stick is busy too. Each call adds the job to at most one list and takes it off none;
// forget_waiting_job does that.
std::optional<Plan> plan(WaitingLists& lists, Job job, std::span<const Job> active, StickFacts& facts) {
    if (auto busy = facts.job_waits_busy_text(job, active)) {
        return Plan{std::move(*busy), add_once(lists.busy_stick, job)};
    }
    if (auto unplugged = facts.job_waits_unplugged_text(job)) {
        return Plan{std::move(unplugged->first), add_once(lists.unplugged_stick, job)};
    }
    if (facts.every_stick_busy(job, active)) {
        return Plan{facts.every_stick_busy_text(job), add_once(lists.any_stick, job)};
    }
    return std::nullopt;
}

// Seconds the joiner waits for the stopped worker before it reports anyway.
constexpr auto join_wait = std::chrono::seconds(3);
// Joiners that haven't reported this long after the last one started are given up on.
constexpr auto joiner_give_up = std::chrono::seconds(10);
// With the limit of 10 tries below, a restore waits about 1 s for a minimised main window (10
// times 100 ms).
constexpr auto restore_retry_delay = std::chrono::milliseconds(100);
constexpr std::uint8_t max_restore_tries = 10;

}  // namespace

StickFacts& system_stick_facts() {
    // Built at the first call and kept until the program ends, so the reference used as a default
    // argument stays valid. The object has no state of its own.
    static TableStickFacts facts;
    return facts;
}

namespace {

// A job's mark among the running jobs; none for the weather watch.
bool RunningJobs::*running_mark(Job job) {
    switch (job) {
        case Job::Radio:
            return &RunningJobs::radio;
        case Job::Planes:
            return &RunningJobs::planes;
        case Job::Acars:
            return &RunningJobs::acars;
        case Job::Aprs:
            return &RunningJobs::aprs;
        case Job::Balloons:
            return &RunningJobs::balloons;
        case Job::Ft8:
            return &RunningJobs::ft8;
        case Job::Sensors:
            return &RunningJobs::sensors;
        case Job::Wspr:
            return &RunningJobs::wspr;
        case Job::SpacePictures:
            return &RunningJobs::space_pictures;
        case Job::WeatherWatch:
            return nullptr;
    }
    // Reached only by a value outside the listed jobs. The switch has no default, so compilers can
    // warn when a new job lacks its case.
    return nullptr;
}

}  // namespace

void mark_job_running(RunningJobs& running, Job job) {
    if (bool RunningJobs::*mark = running_mark(job)) running.*mark = true;
}

std::vector<Job> active_jobs(const RunningJobs& running) {
    std::vector<Job> jobs;
    for (const Job job : all_jobs) {
        // The null mark must be tested before it is used: reading through a null member pointer is
        // undefined.
        if (bool RunningJobs::*mark = running_mark(job); mark && running.*mark) jobs.push_back(job);
    }
    return jobs;
}

std::optional<std::string> plan_job_start(WaitingLists& lists, Job job, std::span<const Job> active_jobs,
                                          StickFacts& facts) {
    auto p = plan(lists, job, active_jobs, facts);
    if (!p) return std::nullopt;
    return std::move(p->sentence);
}

std::optional<std::string> plan_job_start_text(WaitingLists& lists, Job job, std::span<const Job> active_jobs,
                                               StickFacts& facts) {
    auto p = plan(lists, job, active_jobs, facts);
    if (!p) return std::nullopt;
    // An empty text still means the job can't start; only nullopt lets it start. Callers must test
    // the optional, not the text.
    if (p->was_waiting) return std::string();
    return std::move(p->sentence);
}

std::string job_blocked_reason(const WaitingLists& lists, Job job, StickFacts& facts) {
    if (contains(lists.unplugged_stick, job)) {
        // The list only remembers the cause, so the facts are asked again for the name. If the
        // stick is no longer reported unplugged, the later answers get their turn.
        if (auto unplugged = facts.job_waits_unplugged_text(job)) return unplugged->second + " unplugged";
    }
    if (contains(lists.busy_stick, job)) {
        if (auto key = facts.job_choice_key(job)) return facts.stick_choice_name(*key) + " is busy";
    }
    return "every stick is busy";
}

std::optional<std::string> take_job_from_waiting(WaitingLists& lists, Job job, StickFacts& facts) {
    // Must be read before the job is taken off the lists, which would wipe the answer. A job that
    // waited only for any stick to come free gets no sentence.
    const bool waited_for_one_stick = contains(lists.busy_stick, job) || contains(lists.unplugged_stick, job);
    forget_waiting_job(lists, job);
    if (!waited_for_one_stick) return std::nullopt;
    if (auto name = facts.job_stick_name(job)) return facts.job_started_text(job, *name);
    return std::nullopt;
}

void forget_waiting_job(WaitingLists& lists, Job job) {
    for (std::vector<Job>* list : {&lists.any_stick, &lists.busy_stick, &lists.unplugged_stick}) {
        std::erase(*list, job);
    }
}

bool radio_pause_needed(std::uint32_t stick_count, bool radio_running) {
    return radio_running && stick_count < 2;
}

void note_radio_paused(JobPause& pause) {
    pause.radio_paused_by_job = true;
    stick_registry().set_radio_paused_for_job(true);
}

bool restart_rule(JobPause& pause, bool stick_window_open) {
    bool start = false;
    // An open stick window leaves this mark set, so a later call can still start the radio once
    // that window is closed.
    if (pause.radio_paused_by_job && !stick_window_open) {
        pause.radio_paused_by_job = false;
        start = true;
    }
    // This request is used up by the call and starts the radio even while the stick window is
    // open. With both marks set and the window open, the result is true and only
    // radio_paused_by_job stays set.
    if (std::exchange(pause.restart_radio_after_job, false)) start = true;
    return start;
}

bool restart_radio_if_idle(JobPause& pause, bool stick_window_open) {
    if (pause.stopping_jobs != 0) return false;
    return restart_rule(pause, stick_window_open);
}

bool job_stopped(JobPause& pause, bool stick_window_open) {
    const std::uint32_t before = pause.stopping_jobs;
    if (pause.stopping_jobs > 0) --pause.stopping_jobs;
    // With two joiners out, the first report takes the count from 2 to 1 and ends here; the second
    // takes it from 1 to 0 and runs the rule. A late report after the safety net finds 0, which is
    // not lowered, since the unsigned count would wrap round, and the rule runs again on whatever
    // marks are left.
    if (before > 1) return false;
    return restart_rule(pause, stick_window_open);
}

bool job_stop_safety_net(JobPause& pause, SteadyTime now, bool stick_window_open) {
    if (pause.stopping_jobs == 0 || !pause.last_job_stop_at) return false;
    // The time is that of the newest joiner, so each new stop puts off giving up on the older ones
    // as well.
    if (now - *pause.last_job_stop_at < joiner_give_up) return false;
    pause.stopping_jobs = 0;
    return restart_rule(pause, stick_window_open);
}

void spawn_job_joiner(JobPause& pause, std::optional<Receiver<JobJoined>> done, WakeSender job_stopped_notice) {
    // Counted before the thread starts, so its report can't come ahead of the count it lowers.
    ++pause.stopping_jobs;
    pause.last_job_stop_at = clock().steady_now();
    // A thread that cannot start is a broken invariant: the exception ends the program.
    std::thread([done = std::move(done), notice = std::move(job_stopped_notice)]() mutable {
        try {
            // The done message, a passed deadline and a closed channel all mean the same here.
            if (done) (void)done->receive_for(join_wait);
        } catch (...) {
        }
        // Outside the try block, so the report goes out however the wait ended; without it the
        // count would stay up until the safety net clears it.
        notice.signal();
    }).detach();
}

bool is_program_window(ProgramWindows& windows, WindowHandle window) {
    if (window == 0 || !windows.exists(window)) return false;
    if (window == windows.main_window()) return true;
    const std::vector<WindowHandle> open = windows.open_window_handles();
    auto is_open = [&](WindowHandle w) { return std::find(open.begin(), open.end(), w) != open.end(); };
    if (is_open(window)) return true;
    // Only one step up the owner chain is followed: a box owned by a job window counts, a box
    // owned by that box does not.
    const WindowHandle owner = windows.owner_of(window);
    return owner != 0 && is_open(owner);
}

FocusAnswer app_has_focus(ProgramWindows& windows) {
    if (windows.in_menu_loop()) return {};
    const WindowHandle active = windows.active_window();
    if (active == 0) return {};
    std::vector<WindowHandle> open = windows.open_window_handles();
    // The program's own dialog windows count as its windows, and so do the boxes and dialogs they
    // own, as for a job window: F9 and F1 work there too.
    for (const WindowHandle dialog : windows.open_dialog_handles()) open.push_back(dialog);
    auto is_open = [&](WindowHandle w) { return std::find(open.begin(), open.end(), w) != open.end(); };
    if (active == windows.main_window() || is_open(active)) return {true, active};
    // A box owned by a job window answers with its owner, so that the window cycle goes on from
    // that job window.
    const WindowHandle owner = windows.owner_of(active);
    // A dialog box owned by the main window doesn't count.
    return {owner != 0 && is_open(owner), owner};
}

void switch_to_next_window(ProgramWindows& windows) {
    const FocusAnswer focus = app_has_focus(windows);
    if (!focus.has_focus) return;
    const WindowHandle main = windows.main_window();
    std::vector<WindowHandle> cycle{main};
    for (WindowHandle w : windows.open_window_handles()) cycle.push_back(w);
    if (cycle.size() == 1) {
        windows.announce("No other windows are open.");
        return;
    }
    const auto found = std::find(cycle.begin(), cycle.end(), focus.current);
    // A focused window outside the cycle, such as one of the program's own dialogs, counts as the
    // main window's place, so the search starts at the first job window.
    const std::size_t k = found == cycle.end() ? 0 : static_cast<std::size_t>(found - cycle.begin());
    // Tries every other window once, wrapping round. With main, A and B in the cycle and B
    // focused, k is 2: i = 1 gives 3 % 3 = 0, the main window, and i = 2 gives A.
    for (std::size_t i = 1; i < cycle.size(); ++i) {
        const WindowHandle candidate = cycle[(k + i) % cycle.size()];
        const WindowHandle target = windows.window_to_activate(candidate);
        if (target == 0) continue;
        if (candidate == main && windows.main_window_minimised()) windows.restore_main_window();
        windows.bring_to_front(target);
        return;
    }
}

void program_activated(FrontWindow& front, bool active) {
    if (active) {
        front.remembering = true;
        // Until the restore has run, window_activated ignores what it is told, so windows
        // activated along with the program can't overwrite the remembered one.
        front.restore_pending = true;
        front.restore_tries = 0;
    } else {
        front.remembering = false;
    }
}

void window_activated(FrontWindow& front, ProgramWindows& windows, WindowHandle window) {
    if (!front.remembering || front.restore_pending) return;
    // A minimised main window is not taken as the place the user was in; the earlier window stays
    // remembered.
    if (window == windows.main_window() && windows.main_window_minimised()) return;
    front.front_window = window;
}

void restore_front_window(FrontWindow& front, ProgramWindows& windows) {
    if (windows.in_tray()) {
        front.restore_pending = false;
        return;
    }
    if (!front.restore_pending) return;
    if (windows.main_window_minimised()) {
        if (front.restore_tries >= max_restore_tries) {
            front.restore_pending = false;
            return;
        }
        ++front.restore_tries;
        windows.retry_restore_later();
        // The pending mark stays set here, so the next restore notice comes back to this point.
        return;
    }
    const WindowHandle main = windows.main_window();
    const WindowHandle f = windows.foreground_window();
    WindowHandle target = 0;
    if (front.front_window && *front.front_window != main && is_program_window(windows, *front.front_window)) {
        target = windows.window_to_activate(*front.front_window);
    }
    // Focus is moved only when the main window itself came to the front and is enabled. If another
    // window of the program is in front, that one is remembered instead.
    const bool restore = target != 0 && target != main && f == main && windows.main_window_enabled();
    if (restore) {
        windows.bring_to_front(target);
    } else if (is_program_window(windows, f)) {
        front.front_window = f;
    }
    // Cleared last, so an activation reported while bring_to_front runs does not replace the
    // remembered window.
    front.restore_pending = false;
}

void spawn_restore_retry(WakeSender restore_notice) {
    std::thread([notice = std::move(restore_notice)] {
        try {
            clock().sleep_for(restore_retry_delay);
        } catch (...) {
        }
        // Signalled even if the sleep throws, as the pending restore waits for this notice.
        notice.signal();
    }).detach();
}

}  // namespace bw
