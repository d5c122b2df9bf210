/*
 * Pins down the wording and the decisions around offering and installing the radio driver. The
 * functions tested take plain values, such as an exit code, a stick count, the current status
 * words or two points in time, and return a text, a plan or a yes or no. No installer, radio or
 * timer runs here, so each rule can be checked as a table of inputs and results.
 */
#include "src/sticks/driver_offer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace bw {
namespace {

using namespace std::chrono_literals;

TEST(DriverResultText, EveryRow) {
    // The shared ending of the texts that ask for another try; it names the menu command, so
    // renaming that command means changing it here as well.
    const std::string a = "try again from the Help menu: Install the radio driver";
    struct Case {
        bool finished;
        std::uint32_t code;
        std::string text;
    };
    // One text serves code 13 and the codes without a text of their own, such as 1.
    const std::string failed = "The radio driver couldn't be installed. Unplug the radio stick, plug it back in, and " +
                               a +
                               ". If it still won't go in, restart the computer and try once more. The file \"radio "
                               "driver log.txt\", next to the program, says what went wrong.";
    // The finished flag is looked at before the code: an unfinished run with code 13 gets the
    // timeout text, not the failure text. The last row, 3,221,225,477, is above the signed 32-bit
    // range, so the code has to stay unsigned all the way.
    const Case cases[] = {
        {false, 0,
         "The radio driver install took too long and was stopped. Unplug the radio stick, plug it back in, "
         "and " +
             a + "."},
        {false, 13,
         "The radio driver install took too long and was stopped. Unplug the radio stick, plug it back "
         "in, and " +
             a + "."},
        {true, 0, "Radio driver installed."},
        {true, 10, "Your radio stick already has its driver."},
        {true, 11, "No radio stick is plugged in. Plug it in, and " + a + "."},
        {true, 12,
         "Driver not installed. Windows didn't give the installer permission. Say Yes when Windows asks, "
         "and " +
             a + "."},
        {true, 13, failed},
        {true, 14,
         "Driver not installed. The file libwdi.dll is missing from the program's folder. Download the "
         "program again, and keep all its files together."},
        {true, 15,
         "The radio driver went in on some of your radio sticks, but not all. Unplug the others, plug them "
         "back in, and " +
             a +
             ". The file \"radio driver log.txt\", next to the program, says what went "
             "wrong."},
        {true, 1, failed},
        {true, 3221225477u, failed},
    };
    for (const Case& c : cases) EXPECT_EQ(driver_result_text(c.finished, c.code), c.text) << c.code;
    EXPECT_EQ(installer_start_failed_text(2), "Driver not installed. Windows couldn't start the installer (error 2).");
}

TEST(DriverOfferTexts, InstructionsAndTheMenuCommand) {
    // Zero reads like one here, so the offer has a sensible text even without a count. In the
    // texts for nothing needing a driver, zero is a case of its own: no stick is plugged in.
    EXPECT_EQ(driver_offer_instruction(0), "Your radio stick needs its driver. Install it now?");
    EXPECT_EQ(driver_offer_instruction(1), "Your radio stick needs its driver. Install it now?");
    EXPECT_EQ(driver_offer_instruction(2), "Your radio sticks need their driver. Install it now?");
    EXPECT_EQ(nothing_needs_driver_text(0), "No radio stick is plugged in.");
    EXPECT_EQ(nothing_needs_driver_text(1), "Your radio stick already has its driver.");
    EXPECT_EQ(nothing_needs_driver_text(3), "Your radio sticks already have their driver.");
}

TEST(DriverStatusWords, OnlyTheStickWordsChange) {
    struct Case {
        std::uint32_t needing;
        const char* current;
        // nullopt means leave the status as it is, either because the words already fit or because
        // they aren't about a missing stick or driver.
        std::optional<std::string> words;
    };
    // Words may be replaced when they are "radio not found" or one of the two driver texts;
    // "playing" and "starting" stay even with a stick in need. When the need ends, the driver
    // words go back to "radio not found".
    const Case cases[] = {
        {1, "radio not found", "your radio stick needs its driver"},
        {2, "radio not found", "your radio sticks need their driver"},
        {2, "your radio stick needs its driver", "your radio sticks need their driver"},
        {1, "your radio stick needs its driver", std::nullopt},
        {0, "your radio sticks need their driver", "radio not found"},
        {0, "radio not found", std::nullopt},
        {1, "playing", std::nullopt},
        {1, "starting", std::nullopt},
        {0, "playing", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(driver_status_words(c.needing, c.current), c.words) << c.current;
}

TEST(DriverReportPlan, EachBranch) {
    using Then = DriverReport::Then;
    struct Case {
        const char* name;
        // These go to plan_driver_report() in this order. All four are bool, so two swapped by
        // mistake would still compile and show up just as failing rows.
        bool success, restart, stopped, pending;
        DriverReport plan;
    };
    // In these rows a pending start decides first and gives StoreAndTryDeferredStart. Otherwise
    // success, or a radio stopped for the install, gives StoreAndStartRadio, and what is left is
    // announced at once. The plan's first field is true when restart is set and the report isn't
    // announced at once; the refused rows have restart false, so it is false there.
    const Case cases[] = {
        {"success with the radio stopped for it", true, true, true, false, {true, Then::StoreAndStartRadio}},
        {"success with no radio", true, true, false, false, {true, Then::StoreAndStartRadio}},
        {"failure with the radio stopped for it", false, true, true, false, {true, Then::StoreAndStartRadio}},
        {"failure with no radio", false, true, false, false, {false, Then::AnnounceNow}},
        {"failure while the start is pending", false, true, false, true, {true, Then::StoreAndTryDeferredStart}},
        {"success while the start is pending", true, true, false, true, {true, Then::StoreAndTryDeferredStart}},
        {"refused with the radio stopped", false, false, true, false, {false, Then::StoreAndStartRadio}},
        {"refused with no radio", false, false, false, false, {false, Then::AnnounceNow}},
        {"refused while the start is pending", false, false, false, true, {false, Then::StoreAndTryDeferredStart}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan_driver_report(c.success, c.restart, c.stopped, c.pending), c.plan) << c.name;
}

TEST(DriverNotice, DueFourSecondsAfterItWasStored) {
    // Any starting point would do, since what counts is the time between the two arguments.
    const SteadyTime stored{};
    EXPECT_FALSE(driver_notice_due(stored, stored));
    // One millisecond short must still say no, while exactly four seconds says yes. A notice
    // stored half a second after a tick meets ticks at 1.5, 3.5 and 5.5 s, and is due at the last
    // of these.
    EXPECT_FALSE(driver_notice_due(stored, stored + 3999ms));
    EXPECT_TRUE(driver_notice_due(stored, stored + 4s));
    // Ticks come every 2 s: a notice is said at the first tick at least 4 s after it, by 6 s.
    EXPECT_TRUE(driver_notice_due(stored, stored + 6s));
}

}  // namespace
}  // namespace bw
