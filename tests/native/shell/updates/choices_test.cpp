/*
 * Pins down when update checks happen and how the choices about them are worded. A schedule is
 * stepped tick by tick, with its pending start-up step and its counter changed in place, so
 * successive calls build on each other. The remaining tests cover the start-up decision, the menu
 * sentences and marks, and the first-use text.
 */
#include <gtest/gtest.h>

#include "src/shell/updates/choices.h"

namespace bw {
namespace {

// Runs the tick `ticks` times and gives the 1-based numbers of the ticks that started a check.
std::vector<int> checks_over(UpdateSchedule& s, int ticks, bool windows_in_way = false) {
    std::vector<int> at;
    // The schedule is taken by reference and keeps its count afterwards, but the numbers returned
    // start at 1 on each call.
    for (int i = 1; i <= ticks; ++i)
        if (updates_tick_step(s, windows_in_way) == UpdatesTickStep::Check) at.push_back(i);
    return at;
}

// The schedule's fields are the pending start-up step, the mode, the interval in minutes and the
// tick count. The tick that finally runs the step leaves the count at 1; ticks before and after it
// add one.
TEST(UpdatesTick, TheStartUpStepRunsOnceAndIsNotCounted) {
    UpdateSchedule s{true, 1, 15, 0};
    // A dialog window holds the step back; the schedule counts meanwhile.
    EXPECT_EQ(updates_tick_step(s, true), UpdatesTickStep::Nothing);
    EXPECT_EQ(s.tick_count, 1u);
    EXPECT_EQ(updates_tick_step(s, false), UpdatesTickStep::StartStep);
    EXPECT_FALSE(s.start_pending);
    EXPECT_EQ(s.tick_count, 1u);
    EXPECT_EQ(updates_tick_step(s, false), UpdatesTickStep::Nothing);
    EXPECT_EQ(s.tick_count, 2u);
}

TEST(UpdatesTick, FifteenAndThirtyMinutes) {
    UpdateSchedule fifteen{false, 1, 15, 0};
    // Fifteen minutes are 450 ticks, so a tick stands for two seconds; 30 and 60 minutes need 900
    // and 1800.
    EXPECT_EQ(checks_over(fifteen, 900), (std::vector<int>{450, 900}));
    UpdateSchedule thirty{false, 0, 30, 0};
    EXPECT_EQ(checks_over(thirty, 1000), (std::vector<int>{900}));
    UpdateSchedule hour{false, 0, 60, 0};
    EXPECT_EQ(checks_over(hour, 1800), (std::vector<int>{1800}));
    // Open windows don't hold back a scheduled check.
    UpdateSchedule busy{false, 1, 15, 449};
    // Starting from 449, the very next tick is the 450th and brings the check due.
    EXPECT_EQ(checks_over(busy, 1, true), (std::vector<int>{1}));
}

TEST(UpdatesTick, NoScheduleInModesTwoAndUnchosenOrAtOpenOnly) {
    for (std::uint8_t mode : {std::uint8_t{2}, updates_not_chosen}) {
        UpdateSchedule s{false, mode, 15, 0};
        // The cast makes a failure print the mode as a number, since a std::uint8_t would be
        // streamed as a character.
        EXPECT_TRUE(checks_over(s, 2000).empty()) << int(mode);
        EXPECT_EQ(s.tick_count, 0u);
    }
    UpdateSchedule at_open{false, 0, 0, 0};
    EXPECT_TRUE(checks_over(at_open, 2000).empty());
}

// A program that was just updated shows its news whatever the mode, even before a mode is chosen.
// Otherwise the mode decides.
TEST(StartStep, ByUpdatedFromAndMode) {
    EXPECT_EQ(start_step_kind(true, 0), StartStepKind::WhatsNew);
    EXPECT_EQ(start_step_kind(true, updates_not_chosen), StartStepKind::WhatsNew);
    EXPECT_EQ(start_step_kind(false, 0), StartStepKind::Check);
    EXPECT_EQ(start_step_kind(false, 1), StartStepKind::Check);
    EXPECT_EQ(start_step_kind(false, 2), StartStepKind::Nothing);
    EXPECT_EQ(start_step_kind(false, updates_not_chosen), StartStepKind::FirstUse);
}

TEST(UpdateChoices, SentencesAndMarks) {
    EXPECT_EQ(updates_mode_sentence(0), "Updates: update automatically");
    EXPECT_EQ(updates_mode_sentence(1), "Updates: ask me first");
    EXPECT_EQ(updates_mode_sentence(2), "Updates: don't check");
    EXPECT_EQ(update_interval_sentence(0), "Check for updates only when the program opens");
    EXPECT_EQ(update_interval_sentence(15), "Check for updates every 15 minutes");
    EXPECT_EQ(update_interval_sentence(30), "Check for updates every 30 minutes");
    EXPECT_EQ(update_interval_sentence(60), "Check for updates every hour");
    EXPECT_EQ(update_mode_marks(1), (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(update_mode_marks(updates_not_chosen), (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(update_interval_marks(30), (std::array<bool, 4>{false, false, true, false}));
    // The marks stand for 0, 15, 30 and 60 minutes in that order. 45 is none of these, so nothing
    // is marked.
    EXPECT_EQ(update_interval_marks(45), (std::array<bool, 4>{}));
    // -1 is no mode and falls back to 1, ask first; 0 and 2 pass through unchanged.
    EXPECT_EQ(first_use_mode(-1), 1);
    EXPECT_EQ(first_use_mode(0), 0);
    EXPECT_EQ(first_use_mode(2), 2);
}

TEST(UpdateChoices, FirstUseTextAndHeadings) {
    const std::string text = first_use_text("updates.example/sdr");
    EXPECT_TRUE(text.starts_with("This program can check for new versions for you.\r\n\r\nHere is how it works."));
    // The searched pieces run across the inserted address and the line breaks, so they check the
    // joins as well as the wording.
    EXPECT_NE(text.find("asks the program's website, updates.example/sdr, whether"), std::string::npos);
    EXPECT_NE(text.find("Please choose one:\r\n\r\n- Update automatically."), std::string::npos);
    EXPECT_NE(text.find("what changed.\r\n- Ask me first."), std::string::npos);
    EXPECT_NE(text.find("skip that version.\r\n- Don't check."), std::string::npos);
    EXPECT_TRUE(text.ends_with("Help menu.\r\n\r\nYou can change this at any time in the Help menu, under Updates."));
    // The first line feed must come directly after the first carriage return, so the text opens
    // with CR LF breaks.
    EXPECT_EQ(text.find('\n', 0) - 1, text.find('\r', 0));
    EXPECT_EQ(updated_heading("0.7.2"), "&Updated to version 0.7.2. What's new:");
}

}  // namespace
}  // namespace bw
