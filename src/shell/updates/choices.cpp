/*
 * Decides when update checks are due and words the user's update choices. Each tick passes through
 * updates_tick_step, which yields the start-up step once and otherwise counts towards the next
 * scheduled check; start_step_kind then picks what the start-up step does. The remaining functions
 * turn a mode or interval into text and menu marks, and the only state changed is the schedule
 * passed in.
 */
#include "src/shell/updates/choices.h"

namespace bw {

UpdatesTickStep updates_tick_step(UpdateSchedule& s, bool windows_in_way) {
    // With a window in the way the start-up step stays pending and the tick falls through to the
    // counting below, so a scheduled check can come due first.
    if (s.start_pending && !windows_in_way) {
        s.start_pending = false;
        return UpdatesTickStep::StartStep;
    }
    // These ticks leave tick_count as it is, so counting resumes from the old value once a mode
    // and interval allow it.
    if (s.interval_minutes == 0 || (s.mode != 0 && s.mode != 1)) return UpdatesTickStep::Nothing;
    const std::uint64_t before = s.tick_count++;
    // The tick in progress counts as two more seconds. For 15 minutes the limit is 900: before =
    // 449 gives 900, so the 450th tick checks. The 64-bit arithmetic keeps a large interval from
    // wrapping when multiplied by 60.
    if (before * 2 + 2 >= std::uint64_t{s.interval_minutes} * 60) {
        s.tick_count = 0;
        return UpdatesTickStep::Check;
    }
    return UpdatesTickStep::Nothing;
}

StartStepKind start_step_kind(bool updated_from_recorded, std::uint8_t mode) {
    // A recorded update wins over every mode, even one not chosen yet.
    if (updated_from_recorded) return StartStepKind::WhatsNew;
    if (mode == 0 || mode == 1) return StartStepKind::Check;
    if (mode == updates_not_chosen) return StartStepKind::FirstUse;
    return StartStepKind::Nothing;
}

std::string first_use_text(std::string_view site) {
    return "This program can check for new versions for you.\r\n"
           "\r\n"
           "Here is how it works. When the program opens, it asks the program's website, " +
           std::string(site) +
           ", whether a newer version is out. Like any website visit, the website sees your internet address. "
           "Nothing else about you is sent. If a newer version is out, the program can download it and put it in "
           "place. Your settings, presets, talkgroups, recordings and logs are not changed.\r\n"
           "\r\n"
           "Please choose one:\r\n"
           "\r\n"
           "- Update automatically. The new version is downloaded quietly and put in place when you close the "
           "program. The next time you open it, you will be told what changed.\r\n"
           "- Ask me first. You will be told when a new version is out and what changed. You can update now, wait "
           "until next time, or skip that version.\r\n"
           "- Don't check. Nothing is checked unless you choose Check for updates in the Help menu.\r\n"
           "\r\n"
           "You can change this at any time in the Help menu, under Updates.";
}

std::string updated_heading(std::string_view version) {
    return "&Updated to version " + std::string(version) + ". What's new:";
}

std::uint8_t first_use_mode(int selected) {
    // A selection of -1 or 3 gives mode 1; 0 to 2 are taken as they are.
    return selected >= 0 && selected <= 2 ? static_cast<std::uint8_t>(selected) : 1;
}

std::string updates_mode_sentence(std::uint8_t mode) {
    switch (mode) {
    case 0:
        return "Updates: update automatically";
    case 1:
        return "Updates: ask me first";
    case 2:
        return "Updates: don't check";
    default:
        return {};
    }
}

std::string update_interval_sentence(std::uint32_t minutes) {
    if (minutes == 0) return "Check for updates only when the program opens";
    if (minutes == 60) return "Check for updates every hour";
    return "Check for updates every " + std::to_string(minutes) + " minutes";
}

std::array<bool, 3> update_mode_marks(std::uint8_t mode) {
    return {mode == 0, mode == 1, mode == 2};
}

std::array<bool, 4> update_interval_marks(std::uint32_t minutes) {
    std::array<bool, 4> marks{};
    // Marks follow the order of update_intervals: 30 marks the third, and a value not listed, such
    // as 45, marks none.
    for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = update_intervals[i] == minutes;
    return marks;
}

}  // namespace bw
