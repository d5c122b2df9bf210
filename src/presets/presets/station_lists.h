#pragma once
// Other programs' station lists (favourites lists, .conf and .ini files of name=frequency lines,
// tab-separated lists, or this program's own presets.txt) read into stations, and the stations
// put into a bank: quick-preset numbers honoured when wanted, frequencies the bank already holds
// skipped, and the walk stopped at the 2,500-preset limit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/presets/bands.h"
#include "src/presets/presets.h"

namespace bw {

struct ImportedPreset {
    std::optional<std::string> name;
    std::optional<std::uint32_t> quick_preset;  // any value as read
    std::uint32_t frequency = 0;                // Hz

    bool operator==(const ImportedPreset&) const = default;
};

struct ImportResult {
    std::size_t added = 0;
    std::size_t already_there = 0;  // skipped: the bank held the frequency
    bool stopped = false;           // the limit, or a full Quick presets as the target

    bool operator==(const ImportResult&) const = default;
};

// The stations in line order; a text with nothing usable gives none.
std::vector<ImportedPreset> parse_station_list(std::string_view text);

// Puts the stations into the bank; `default_mode` is given to stations on a frequency no band
// holds. With `use_quick_numbers`, a station numbered 1 to 10 goes to that quick preset, and what
// it displaces moves into the bank.
ImportResult add_imported_presets(Presets& presets, const std::vector<ImportedPreset>& stations, std::size_t bank,
                                  Mode default_mode, bool use_quick_numbers);

}  // namespace bw
