#pragma once
// What the Radios window shows and changes, without the window: its 29 lines (the main radio, the
// nine decoder jobs, the main radio on each band and on the 700 and 800 MHz P25 ranges), each
// line's choice as radios.txt holds it and in words, the order in which Space steps a choice
// through the plugged sticks, and the renaming of a stick. The window itself is radios_ui.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.h"
#include "src/sticks/sticks/choices.h"
#include "src/sticks/sticks/listing.h"
#include "src/sticks/sticks/registry.h"

namespace bw {

// A band as the Radios window needs it: its name and its key in radios.txt. The band table
// belongs to the presets, above the sticks, so the window hands it in.
struct RoleBand {
    std::string_view name;
    std::string_view key;
};

// The key of the P25 line's entry among the band choices.
inline constexpr std::string_view p25_choice_key = "p25";

// One line of the Radios window.
struct RadioRole {
    enum class Kind : std::uint8_t { MainRadio = 0, Job = 1, Band = 2, P25 = 3 };
    Kind kind = Kind::MainRadio;
    Job job = Job::Radio;   // a job line's job
    std::uint8_t band = 0;  // a band line's index into the band table
    std::string band_key;   // a band line's key; "p25" on the P25 line
    std::string name;       // what the line shows before its choice
    bool operator==(const RadioRole&) const = default;
};

// The lines in the order the window shows them: the main radio, the jobs in the order of their
// lines in radios.txt (so WSPR comes before Wireless sensors), one line per band of `bands` in
// its order, and P25 last.
std::vector<RadioRole> radio_roles(std::span<const RoleBand> bands);

// The line's choice text in radios.txt, none for "whichever stick" (Any).
std::optional<std::string> role_choice(const RadioChoices& choices, const RadioRole& role);
// Sets the line's choice text; none clears a job's line and removes a band's or P25's entry.
void set_role_choice(RadioChoices& choices, const RadioRole& role, std::optional<std::string> choice);

// The current name of the stick with this key in `sticks`, else "{}, not plugged in" with the
// name the program speaks for the key.
std::string not_plugged_text(StickRegistry& registry, const std::vector<Stick>& sticks, std::string_view key);
// A line's choice in words.
std::string choice_row_text(StickRegistry& registry, const RadioRole& role, const std::optional<std::string>& choice,
                            const std::vector<Stick>& sticks);
// A line as the list shows it: "{role name}: {choice in words}".
std::string radio_role_rows(StickRegistry& registry, const RadioRole& role, const std::optional<std::string>& choice,
                            const std::vector<Stick>& sticks);

// The choice Space steps to: no choice, each stick's key, then "only" each stick's key, round and
// round; a choice outside that cycle (a stick not plugged in) steps to no choice and is then out
// of it. Texts are compared byte for byte.
std::optional<std::string> next_stick_choice(const std::optional<std::string>& current,
                                             const std::vector<Stick>& sticks);

inline constexpr const char* no_stick_on_line_text = "No stick on this line. Space picks one, then F2 renames it.";

// The key of the stick F2 renames on a line, or the sentence to say instead.
Result<std::string> stick_to_rename(const RadioRole& role, const std::optional<std::string>& choice,
                                    const std::vector<Stick>& sticks);

struct RenameOutcome {
    std::optional<std::string> new_name;  // none: the stick goes back to its own name
    std::string sentence;
};

// What a typed name does: trimmed, tabs made spaces; blank or the stick's own name leaves no name
// of the user's.
RenameOutcome rename_result_text(std::string_view typed, std::string_view own_name);

// The sentences of a save that failed: after a choice in words, after a rename's sentence.
std::string choice_not_saved_text(std::string_view choice_words);
std::string rename_not_saved_text(std::string_view rename_sentence);

// Why the window doesn't open with fewer than two sticks.
std::string too_few_sticks_text(std::size_t plugged);

inline constexpr const char* radios_window_failed_text = "The Radios window couldn't be opened.";
inline constexpr const char* radio_choices_saved_text = "Radio choices saved";
inline constexpr const char* rename_canceled_text = "Canceled.";

// The main window's record of the plugged sticks takes a stick's new shown name, so that the
// sentence about its unplugging names it as the user now does.
void rename_in_plug_state(StickPlugState& state, std::string_view key, std::string_view shown_name);

}  // namespace bw
