#pragma once
// The windowless run of the program that puts the WinUSB driver on the radio sticks: started
// with --install-driver (or, to try it out, --driver-dry-run), it loads the driver-install
// library from the program folder, lists the USB devices through it, has it prepare and install
// the driver once for each kind of stick that lacks it, checks through the system's device list
// that the sticks came up on WinUSB, logs every step and ends with an exit code.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/driver_library.h"
#include "src/sticks/driver_install.h"
#include "src/sticks/driver_install/log.h"

namespace bw {

inline constexpr const char* install_driver_switch = "--install-driver";
inline constexpr const char* driver_dry_run_switch = "--driver-dry-run";

// The run's exit codes.
enum : int {
    driver_run_done = 0,               // installed, or a dry run that would install
    driver_run_nothing_to_do = 10,     // every radio stick already has WinUSB
    driver_run_no_stick = 11,          // no radio stick is plugged in
    driver_run_needs_permission = 12,  // --install-driver without administrator rights
    driver_run_failed = 13,            // on no kind, or no fewer sticks need it after 15 s
    driver_run_no_library = 14,        // libwdi.dll missing, not the built-in copy, or lacking a function
    driver_run_partly = 15,            // some sticks but not all
};

// One kind of stick that needs the driver; installed once, through its first device.
struct StickKind {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::optional<std::uint8_t> interface_number;
    bool operator==(const StickKind&) const = default;
};

// One record of the library's list with what it says as the stick scan reads it.
struct LibraryDevice {
    WdiDevice* record = nullptr;
    UsbDriverInfo info;
};

// The distinct kinds of `needing`, in first-seen order.
std::vector<StickKind> stick_kinds(const std::vector<UsbDriverInfo>& needing);
// "{code} ({library's text})", the text empty when the library gives none.
std::string library_error_text(WdiStrerror strerror, std::int32_t code);
// The record as the stick scan reads it.
LibraryDevice library_device(WdiDevice* record);
// The driver folder of a kind inside `base`: "0bda_2838_all", "0bda_2838_0".
std::filesystem::path kind_driver_folder(const std::filesystem::path& base, const StickKind& kind);

// The whole run after the log is open; gives the exit code.
int install_driver(bool install, DriverLog& log);
// None when no argument is exactly one of the two switches (start-up goes on); else the exit
// code of the run, after "Done: exit code {}." and an empty line in the log.
std::optional<int> run_driver_install_command(const std::vector<std::string>& args);

}  // namespace bw
