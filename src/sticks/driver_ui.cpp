/*
 * Offers the WinUSB driver, runs the program again elevated to install it, and brings the result
 * back to the UI thread. start_driver_install stops a running radio, launches the installer and
 * leaves its process handle to a detached waiter thread. The waiter puts its outcome in a
 * mutex-guarded slot and signals a notice; on_driver_install_done takes it from there and
 * report_driver_result speaks or stores the sentence and restarts the radio. The flags in App
 * belong to the UI thread, so the waiter must never touch them.
 */
#include "src/sticks/driver_ui.h"

#include <shellapi.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "src/base/system.h"
#include "src/base/text.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/key_handler.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/status_line.h"
#include "src/sticks/driver_install.h"
#include "src/sticks/driver_install/run.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

namespace {

constexpr const char* program_title = "Brindlewick's SDR";
// The user said No to Windows' permission prompt.
constexpr DWORD error_cancelled = 1223;

// Guards result_slot, which the waiter thread fills and the UI thread empties. The slot holds one
// outcome, and a second put replaces the first.
std::mutex slot_mutex;
std::optional<InstallOutcome> result_slot;

// Guards installer_program and task_dialog_refused. Both are copied out under the lock, so it
// isn't held while a dialog is open or a process starts.
std::mutex seam_mutex;
std::filesystem::path installer_program;
// How long the waiter waits for the installation before it gives up on it.
constexpr Duration installer_wait_limit = std::chrono::minutes(10);
bool task_dialog_refused = false;

// Fits a duration to a Win32 wait: zero or less becomes 0, and 10 minutes becomes 600000. Too long
// a time is cut to INFINITE - 1, since INFINITE itself would switch the time limit off.
DWORD milliseconds_of(Duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    if (ms <= 0) return 0;
    if (ms >= static_cast<long long>(INFINITE)) return INFINITE - 1;
    return static_cast<DWORD>(ms);
}

// The code of an ended process, 13 when it can't be read.
std::uint32_t exit_code_of(HANDLE process) {
    DWORD code = 0;
    // STILL_ACTIVE is what Windows gives for a process that hasn't ended, so it can't be taken as
    // a result.
    if (!GetExitCodeProcess(process, &code) || code == STILL_ACTIVE) return driver_run_failed;
    return code;
}

std::uint32_t needing_count(const StickDriverState& state) {
    return static_cast<std::uint32_t>(state.needing.size());
}

}  // namespace

void put_install_outcome(InstallOutcome outcome) {
    std::lock_guard lock(slot_mutex);
    result_slot = outcome;
}

std::optional<InstallOutcome> take_install_outcome() {
    std::lock_guard lock(slot_mutex);
    // Copied and cleared under one lock, so an outcome is handed out once.
    std::optional<InstallOutcome> taken = result_slot;
    result_slot.reset();
    return taken;
}

void set_installer_program(const std::filesystem::path& program) {
    std::lock_guard lock(seam_mutex);
    installer_program = program;
}

void set_task_dialog_refused(bool refused) {
    std::lock_guard lock(seam_mutex);
    task_dialog_refused = refused;
}

void first_driver_check(App& app) {
    const std::uint32_t n = needing_count(radio_sticks_and_drivers());
    const bool dont_ask = app.settings.borrow()->driver_dont_ask;
    // The watch is set before the question is asked, with this count as its starting point, so it
    // is already in place while the dialog is open.
    app.driver_watch.set(
        DriverWatch{.dont_ask = dont_ask, .watching = true, .question_due = false, .last_needing_count = n});
    if (n > 0 && !dont_ask) ask_install_driver(app, n);
}

void ask_install_driver(App& app, std::uint32_t needing) {
    if (program_closing(app)) return;
    // Stays true for as long as the question is on screen; both ways out clear it before an
    // installation can start.
    app.driver_offer_open.set(true);
    const std::string instruction = driver_offer_instruction(needing);
    const bool refused = [] {
        std::lock_guard lock(seam_mutex);
        return task_dialog_refused;
    }();
    // A refusal set by a test takes the same path as a dialog that really failed to open.
    const auto answer = refused ? Result<gui::TaskDialogAnswer>(failure("refused"))
                                : gui::task_dialog(app.main_window.handle(), program_title, instruction,
                                                   driver_offer_content, driver_offer_check_box);
    if (!answer) {
        // Without the task dialog: the same question, without the check box.
        const bool yes = ask_yes_no(app, instruction, true);
        app.driver_offer_open.set(false);
        if (yes) start_driver_install(app);
        return;
    }
    app.driver_offer_open.set(false);
    // The check box counts whichever button was pressed, so Yes with the box ticked both saves the
    // setting and installs.
    if (answer->verified) {
        app.settings.borrow_mut()->driver_dont_ask = true;
        save_settings(app);
    }
    if (answer->button == IDYES) start_driver_install(app);
}

void start_driver_install(App& app) {
    // One installation at a time: the flag is set once the installer runs and cleared when its
    // outcome has been taken.
    if (app.driver_install_running.get()) {
        announce(app, driver_being_installed);
        return;
    }
    std::filesystem::path program;
    {
        std::lock_guard lock(seam_mutex);
        program = installer_program;
    }
    // The path is settled before the radio is stopped, so a failure here leaves the radio playing.
    if (program.empty()) program = running_program_path();
    if (program.empty()) {
        announce(app, driver_result_text(true, driver_run_failed));
        return;
    }
    if (radio_running(app)) {
        stop_radio(app);
        // Remembered so that report_driver_result starts the radio again, also after a refused
        // prompt or a failed launch.
        app.radio_stopped_for_driver.set(true);
    }
    // The launch structure keeps bare pointers into these two strings, so they must live until
    // ShellExecuteExW returns.
    const std::wstring file = program.wstring();
    const std::wstring folder = program.parent_path().wstring();
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    // NOCLOSEPROCESS is what yields the process handle the waiter needs, and FLAG_NO_UI keeps
    // Windows' own error box away, as the error is told here instead.
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    run.hwnd = app.main_window.handle();
    run.lpVerb = L"runas";
    run.lpFile = file.c_str();
    run.lpParameters = L"--install-driver";
    run.lpDirectory = folder.c_str();
    run.nShow = SW_HIDE;
    const bool started = ShellExecuteExW(&run) != FALSE;
    // Read straight after the call, before another Windows call can overwrite it.
    const DWORD error = started ? ERROR_SUCCESS : GetLastError();
    if (started && run.hProcess) {
        app.driver_install_running.set(true);
        announce(app, driver_installing_started);
        const HANDLE process = run.hProcess;
        WakeSender done = app.notices.driver_done_notice.sender();
        try {
            std::thread([process, done] { wait_for_installer(process, done, installer_wait_limit); }).detach();
        } catch (...) {
            // The installer goes on by itself; the driver watch of the tick sees its outcome.
            CloseHandle(process);
            app.driver_install_running.set(false);
            app.driver_install_finished_at.set(clock().steady_now());
        }
        return;
    }
    // A No at the prompt gets the short sentence without an error number. A launch that gave no
    // process handle gets it too, as there is nothing to wait for.
    if (started || error == error_cancelled) {
        report_driver_result(app, driver_not_installed, false, false);
        return;
    }
    report_driver_result(app, installer_start_failed_text(error), false, false);
}

void wait_for_installer(HANDLE process, WakeSender done, Duration limit) {
    InstallOutcome outcome;
    try {
        // Three ways out: ended in time, ended here after the limit, or waited for without a
        // limit. Only the middle one reports unfinished.
        if (WaitForSingleObject(process, milliseconds_of(limit)) == WAIT_OBJECT_0) {
            outcome = {true, exit_code_of(process)};
        } else if (TerminateProcess(process, driver_run_failed) &&
                   WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0) {
            // Ended here: it counts as stopped, whatever code it ended with.
            outcome = {false, 0};
        } else {
            // It can't be ended from here (an elevated copy may refuse): its own end is its result,
            // and no second installation starts beside it meanwhile.
            WaitForSingleObject(process, INFINITE);
            outcome = {true, exit_code_of(process)};
        }
    } catch (...) {
        outcome = {true, driver_run_failed};
    }
    CloseHandle(process);
    // The outcome must be in the slot before the signal, or the UI thread could wake, find it
    // empty and return with the running flag still set.
    put_install_outcome(outcome);
    done.signal();
}

void on_driver_install_done(App& app) {
    const std::optional<InstallOutcome> outcome = take_install_outcome();
    // A wake with nothing in the slot changes nothing.
    if (!outcome) return;
    app.driver_install_running.set(false);
    app.driver_install_finished_at.set(clock().steady_now());
    // Done before the report, which may start the radio.
    stick_registry().forget_stick_strings();
    report_driver_result(app, driver_result_text(outcome->finished, outcome->exit_code),
                         outcome->finished && outcome->exit_code == 0, true);
}

void report_driver_result(App& app, std::string_view text, bool success, bool restart) {
    // The plan reads radio_stopped_for_driver, so the flag is cleared only afterwards; clearing it
    // keeps a later report from restarting the radio on its account.
    const DriverReport plan =
        plan_driver_report(success, restart, app.radio_stopped_for_driver.get(), app.auto_start_pending.get());
    app.driver_just_installed.set(plan.radio_after_driver);
    app.radio_stopped_for_driver.set(false);
    switch (plan.then) {
        case DriverReport::Then::StoreAndTryDeferredStart:
            // Stored before the start is tried, so the radio's events already find the notice.
            set_pending_driver_notice(app, text);
            try_automatic_start(app);
            break;
        case DriverReport::Then::StoreAndStartRadio:
            set_pending_driver_notice(app, text);
            start_radio(app);
            break;
        case DriverReport::Then::AnnounceNow:
            announce(app, text);
            break;
    }
}

void set_pending_driver_notice(App& app, std::string_view text) {
    app.driver_notice.set(std::string(text));
    app.driver_notice_since.set(clock().steady_now());
}

void show_driver_balloon(App& app) {
    // These checks leave the notice stored for a later tick. Only take() empties it, so it is said
    // once.
    if (app.auto_start_pending.get()) return;
    if (!app.driver_notice.borrow()->has_value()) return;
    if (!driver_notice_due(app.driver_notice_since.get(), clock().steady_now())) return;
    const std::optional<std::string> text = app.driver_notice.take();
    if (text) announce(app, *text);
}

void on_install_driver_command(App& app) {
    if (app.driver_install_running.get()) {
        announce(app, driver_being_installed);
        return;
    }
    // Counted afresh on each command. Choosing the menu item is consent enough: there is no
    // question, and the "don't ask again" setting isn't looked at.
    const StickDriverState state = radio_sticks_and_drivers();
    if (!state.needing.empty()) {
        start_driver_install(app);
        return;
    }
    announce(app, nothing_needs_driver_text(state.plugged));
}

void set_driver_status_text(App& app, std::uint32_t needing) {
    if (!radio_running(app)) return;
    // A copy of the shown status, so set_status can replace the text while the comparison's result
    // is in use.
    const std::string current = app.status_text.get();
    if (const auto words = driver_status_words(needing, current)) set_status(app, *words);
}

}  // namespace bw
