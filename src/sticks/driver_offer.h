#pragma once
// The main window's side of the driver installation in words and rules: the result sentences of
// the elevated installer's exit codes, what a reported result does to the radio and its notice,
// when a stored notice is due, the menu command's sentences and the status words while the radio
// has no stick. The Windows side (driver_ui) carries them out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/base/clock.h"

namespace bw {

inline constexpr const char* driver_being_installed = "The radio driver is being installed now.";
inline constexpr const char* driver_installing_started = "Installing the radio driver. This can take a minute.";
inline constexpr const char* driver_not_installed = "Driver not installed.";
// clang-format off
inline constexpr const char* driver_offer_content =
    "Yes: Windows asks your permission once, then the driver goes in. It's the WinUSB driver, the same one Zadig puts in.";
// clang-format on
inline constexpr const char* driver_offer_check_box = "&Don't ask again";
inline constexpr const char* radio_not_found_words = "radio not found";
inline constexpr const char* stick_needs_driver_words = "your radio stick needs its driver";
inline constexpr const char* sticks_need_driver_words = "your radio sticks need their driver";

// What the waiter learnt of the elevated copy.
struct InstallOutcome {
    bool finished = false;        // it ended within the waiter's limit
    std::uint32_t exit_code = 0;  // meaningless when not finished
    bool operator==(const InstallOutcome&) const = default;
};

std::string driver_result_text(bool finished, std::uint32_t exit_code);
// "{} Windows couldn't start the installer (error {})." with "Driver not installed.".
std::string installer_start_failed_text(std::uint32_t error);
// The offer's main instruction for n sticks.
std::string driver_offer_instruction(std::uint32_t needing);
// The menu command's sentence when no stick needs the driver.
std::string nothing_needs_driver_text(std::uint32_t plugged);
// The status words for n sticks needing the driver while the radio runs and shows `current`;
// none when the status stays.
std::optional<std::string> driver_status_words(std::uint32_t needing, std::string_view current);

// What report_driver_result does.
struct DriverReport {
    bool radio_after_driver = false;  // the next radio start waits 15 s for its stick
    enum class Then : std::uint8_t {
        StoreAndTryDeferredStart,  // the radio's start is still pending
        StoreAndStartRadio,        // success, or the radio had been stopped for the installation
        AnnounceNow,
    } then = Then::AnnounceNow;
    bool operator==(const DriverReport&) const = default;
};
DriverReport plan_driver_report(bool success, bool restart, bool radio_stopped_for_driver, bool radio_start_pending);

// A stored notice is said once more than 3 whole seconds have passed since it was stored.
bool driver_notice_due(SteadyTime since, SteadyTime now);

}  // namespace bw
