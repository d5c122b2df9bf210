#pragma once
// presets.txt: the preset banks and the learned control channels as tab-separated lines after
// the header "# Brindlewick's SDR preset banks", written whole with CR LF line ends; and the
// older one-list file of earlier versions, read into banks and set aside under another name
// before the first save in the bank form.
//
//   bank  -  {slot count}  {flags: c checked, l shown, "-" neither}  {name}
//   slot  -  {slot number}  {MHz}  {band key or "none"}  {mode key}  {name}
//   cc    -  {MHz}
//
// Readers skip what they can't read one line at a time; they never refuse a file as a whole.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/clock.h"
#include "src/base/result.h"
#include "src/presets/bands.h"
#include "src/presets/presets.h"

namespace bw {

inline constexpr std::string_view presets_header = "# Brindlewick's SDR preset banks";

// A hand-edited file can ask for any number of slots; the reader keeps this many empty ones over
// the whole file at most, so a bank line of four billion slots costs nothing. A store with no more
// empty slots than this reads back whole.
inline constexpr std::size_t most_empty_slots_read = 100'000;

// One line of the old one-list format.
struct OldPreset {
    std::optional<Band> band;
    std::string name;
    std::uint32_t frequency = 0;  // Hz
    Mode mode = Mode::Wfm;
    std::optional<std::uint8_t> quick_preset;  // 1-10

    bool operator==(const OldPreset&) const = default;
};

// A store as read, and whether it came from the old one-list format (which must be saved in the
// bank format at once, the old file set aside first).
struct LoadedPresets {
    Presets presets;
    bool old_format = false;
};

// presets.txt in the program folder.
std::filesystem::path presets_path();

std::string format_presets(const Presets& presets);
// Creates or replaces the file in one step.
Status write_presets(const std::filesystem::path& path, const Presets& presets);

// Either format, decided by whether any line begins with "bank\t-\t"; never fails.
LoadedPresets parse_presets(std::string_view text);
std::vector<OldPreset> parse_old_presets(std::string_view text);
Presets banks_from_old_list(const std::vector<OldPreset>& list);

// One reading of the file; none when it can't be read.
std::optional<LoadedPresets> load_presets(const std::filesystem::path& path);

// How the start-up load ended.
struct PresetsLoad {
    enum class Outcome : std::uint8_t {
        Read,        // a store in the bank format
        ReadOld,     // a store in the old format, to be saved in the bank format at once
        Missing,     // the system says there is no such file: the first run
        Unreadable,  // the file is there (or its details couldn't be had) but couldn't be read
    };
    Outcome outcome;
    Presets presets;  // the store read; the default store otherwise
};

// Up to `tries` readings with `pause` between them (not after the last) on the clock seam;
// stops at the first store, and after one try when the file is missing.
PresetsLoad load_presets_retrying(const std::filesystem::path& path, int tries, Duration pause);

// Renames the file to the first free one of "presets before banks.txt", "presets before banks
// 2.txt", 3 and so on in its folder, never over a file that is there; the new path.
Result<std::filesystem::path> move_old_presets_aside(const std::filesystem::path& path);

}  // namespace bw
