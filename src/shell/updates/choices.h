#pragma once
// When update checks run and the user's two update choices: the start-up updates step, the
// schedule counted in 2-second ticks, the first-use text, and the sentences and menu marks of
// the Help menu's Updates submenu.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bw {

inline constexpr std::uint8_t updates_not_chosen = 255;

// What the 2-second tick does for updates.
enum class UpdatesTickStep : std::uint8_t {
    Nothing,
    StartStep,  // the start-up updates step, once per run
    Check,      // a quiet scheduled check
};

struct UpdateSchedule {
    bool start_pending = false;  // the start-up updates step hasn't run yet
    std::uint8_t mode = updates_not_chosen;
    std::uint32_t interval_minutes = 0;  // 0: only when the program opens
    std::uint32_t tick_count = 0;        // ticks counted since the last scheduled check
};

// `windows_in_way`: a dialog window, or the Planes overhead, ACARS or APRS window, is open.
// The tick that runs the start-up step is not counted.
UpdatesTickStep updates_tick_step(UpdateSchedule& schedule, bool windows_in_way);

enum class StartStepKind : std::uint8_t {
    Nothing,
    WhatsNew,  // after an update: the updated kind of the Updates window, and no check
    FirstUse,  // no mode chosen yet
    Check,
};
StartStepKind start_step_kind(bool updated_from_recorded, std::uint8_t mode);

inline constexpr const char* first_use_heading = "&New: updates for Brindlewick's SDR";
// The first-use window's body, with `site` (the update address without its scheme) in it.
std::string first_use_text(std::string_view site);
std::string updated_heading(std::string_view version);

// The mode of the first-use window's radio buttons: their position, ask first when none.
std::uint8_t first_use_mode(int selected);

std::string updates_mode_sentence(std::uint8_t mode);
std::string update_interval_sentence(std::uint32_t minutes);

// The check marks: automatically, ask first, don't check; and at open only, 15, 30, 60 minutes.
std::array<bool, 3> update_mode_marks(std::uint8_t mode);
std::array<bool, 4> update_interval_marks(std::uint32_t minutes);
inline constexpr std::array<std::uint32_t, 4> update_intervals = {0, 15, 30, 60};

}  // namespace bw
