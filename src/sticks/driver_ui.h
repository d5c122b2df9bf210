#pragma once
// The main window's side of the WinUSB driver: the offer when sticks lack it, the elevated
// second run of the program that puts it in, the waiter on that run, the sentence of its result,
// the Help menu's "Install the radio &driver" and the status words while the radio has no stick.
// Everything but the waiter runs on the UI thread.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "src/base/clock.h"
#include "src/base/notice.h"
#include "src/shell/main/app.h"
#include "src/sticks/driver_offer.h"

namespace bw {

// Start-up: counts the sticks that need the driver, turns the watch on and offers the driver.
void first_driver_check(App& app);
// The offer for n sticks: the task dialog with "&Don't ask again", or the plain question.
void ask_install_driver(App& app, std::uint32_t needing);
// Starts the program again, elevated with "runas" and --install-driver, and its waiter.
void start_driver_install(App& app);
// The waiter's body: waits up to `limit` for the installer; past it the installer is ended through
// its handle and counts as not finished once it has ended; an installer that can't be ended is
// waited for to its end. Fills the result slot and signals `done`. Closes the handle.
void wait_for_installer(HANDLE process, WakeSender done, Duration limit);
// The handler of the driver-install notice.
void on_driver_install_done(App& app);
void report_driver_result(App& app, std::string_view text, bool success, bool restart);
void set_pending_driver_notice(App& app, std::string_view text);
// After every two-second tick: says a stored notice once it is due, unless the radio's automatic
// start is pending (the radio's first events say it then).
void show_driver_balloon(App& app);
// The Help menu's "Install the radio &driver".
void on_install_driver_command(App& app);
void set_driver_status_text(App& app, std::uint32_t needing);

// Tests only: what the waiter's result slot holds, and taking it.
void put_install_outcome(InstallOutcome outcome);
std::optional<InstallOutcome> take_install_outcome();
// Tests only: the program started for the installation (empty: this program).
void set_installer_program(const std::filesystem::path& program);
// Tests only: the offer acts as when the task dialog can't be shown.
void set_task_dialog_refused(bool refused);

}  // namespace bw
