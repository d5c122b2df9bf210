/*
 * Turns the installer's outcome, the count of sticks lacking their driver and the radio's state
 * into sentences, status words and a plan. The functions keep no state and touch no window or
 * device: the caller passes in what it knows and carries out what comes back. An exit code becomes
 * a sentence through driver_result_text, and plan_driver_report then decides whether that sentence
 * is said at once or stored while the radio starts.
 */
#include "src/sticks/driver_offer.h"

#include <chrono>

namespace bw {

namespace {
constexpr const char* try_again = "try again from the Help menu: Install the radio driver";
constexpr const char* log_name = "radio driver log.txt";
}  // namespace

// The sentences stay whole on their lines, as they are said.
// clang-format off
std::string driver_result_text(bool finished, std::uint32_t exit_code) {
    // Copied into std::string because + can't join a literal to a plain char pointer.
    const std::string a = try_again;
    const std::string b = log_name;
    // The exit code is looked at only for a finished run, so a stopped one with code 0 can't read
    // as installed.
    if (!finished)
        return "The radio driver install took too long and was stopped. Unplug the radio stick, plug it back in, and " +
               a + ".";
    switch (exit_code) {
        case 0:
            return "Radio driver installed.";
        case 10:
            return "Your radio stick already has its driver.";
        case 11:
            return "No radio stick is plugged in. Plug it in, and " + a + ".";
        case 12:
            return "Driver not installed. Windows didn't give the installer permission. Say Yes when Windows asks, and " +
                   a + ".";
        case 14:
            return "Driver not installed. The file libwdi.dll is missing from the program's folder. Download the program again, and keep all its files together.";
        case 15:
            return "The radio driver went in on some of your radio sticks, but not all. Unplug the others, plug them back in, and " +
                   a + ". The file \"" + b + "\", next to the program, says what went wrong.";
        // Codes without a case of their own end here, 13 among them, which the waiter gives when
        // it can't read how the installer ended.
        default:
            return "The radio driver couldn't be installed. Unplug the radio stick, plug it back in, and " + a +
                   ". If it still won't go in, restart the computer and try once more. The file \"" + b +
                   "\", next to the program, says what went wrong.";
    }
}

// clang-format on

std::string installer_start_failed_text(std::uint32_t error) {
    return std::string(driver_not_installed) + " Windows couldn't start the installer (error " + std::to_string(error) +
           ").";
}

std::string driver_offer_instruction(std::uint32_t needing) {
    return needing <= 1 ? "Your radio stick needs its driver. Install it now?"
                        : "Your radio sticks need their driver. Install it now?";
}

std::string nothing_needs_driver_text(std::uint32_t plugged) {
    if (plugged == 0) return "No radio stick is plugged in.";
    if (plugged == 1) return "Your radio stick already has its driver.";
    return "Your radio sticks already have their driver.";
}

std::optional<std::string> driver_status_words(std::uint32_t needing, std::string_view current) {
    const bool driver_words = current == stick_needs_driver_words || current == sticks_need_driver_words;
    // Only the driver words and "radio not found" may be replaced, so any other status stays. With
    // 2 sticks needing the driver, "radio not found" becomes the plural words; the next call finds
    // them already shown and returns none.
    if (needing > 0 && (driver_words || current == radio_not_found_words)) {
        const std::string words = needing == 1 ? stick_needs_driver_words : sticks_need_driver_words;
        if (current == words) return std::nullopt;
        return words;
    }
    if (needing == 0 && driver_words) return std::string(radio_not_found_words);
    return std::nullopt;
}

DriverReport plan_driver_report(bool success, bool restart, bool radio_stopped_for_driver, bool radio_start_pending) {
    DriverReport r;
    // Without a restart the long wait for the stick is never asked for, even if the radio was
    // stopped for the installation.
    r.radio_after_driver = restart && (radio_stopped_for_driver || radio_start_pending || success);
    // A pending start comes first, even after a success. A failed run with no start pending and no
    // radio stopped for it is announced at once.
    if (radio_start_pending)
        r.then = DriverReport::Then::StoreAndTryDeferredStart;
    else if (success || radio_stopped_for_driver)
        r.then = DriverReport::Then::StoreAndStartRadio;
    else
        r.then = DriverReport::Then::AnnounceNow;
    return r;
}

bool driver_notice_due(SteadyTime since, SteadyTime now) {
    // 3.9 s is too early and 4.0 s is due.
    return now - since >= std::chrono::seconds(4);
}

}  // namespace bw
