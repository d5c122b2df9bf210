/*
 * Reads a station list's text into stations, then puts those into one bank of the store. Parsing
 * trims the lines and sends each one that isn't skipped to the tab reader or the key reader; both
 * give none when the frequency can't be read, which drops the line. Adding walks the stations in
 * order and changes the store as it goes, so a frequency listed twice is caught by the same check
 * as one the bank held before. A stop ends the walk and leaves what was already added in place.
 */
#include "src/presets/presets/station_lists.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {
namespace {

// Cuts at every tab and keeps empty fields, so "a", two tabs and "b" give three fields. A line
// with a tab therefore has at least two, which read_tab_line relies on when it takes the second
// without a check. The fields are views into the line and mustn't outlive it.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// None rather than an empty string, so that the import falls back to the frequency as the name.
std::optional<std::string> name_or_none(std::string_view name) {
    std::string cleaned = clean_name(name);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

// Decimal digits with an optional "+", fitting 32 bits.
std::optional<std::uint32_t> quick_number(std::string_view key) {
    std::string_view s = key;
    if (s.starts_with('+')) s.remove_prefix(1);
    // Refuses a lone "+" as well as an empty key.
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the value is at most 4,294,967,295 before the next
        // multiplication and can't overflow 64 bits however long the key is.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<ImportedPreset> read_tab_line(std::string_view line) {
    const auto fields = split_tabs(line);
    ImportedPreset station;
    std::optional<std::uint32_t> hz;
    if (fields.size() >= 7 && fields[0] == "slot" && fields[1] == "-") {
        // A slot line of this program's presets.txt.
        hz = parse_mhz(fields[3]);
        std::string name;
        // Tabs inside the name have split it into further fields, so everything from the seventh
        // on is joined again with spaces: "Tower" and "East" become "Tower East".
        for (std::size_t i = 6; i < fields.size(); ++i) {
            if (i > 6) name += ' ';
            name += fields[i];
        }
        station.name = name_or_none(name);
    } else {
        hz = parse_mhz(fields[1]);
        station.name = name_or_none(fields[0]);
    }
    if (!hz) return std::nullopt;
    station.frequency = *hz;
    return station;
}

std::optional<ImportedPreset> read_key_line(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const auto hz = parse_mhz(line.substr(equals + 1));
    if (!hz) return std::nullopt;
    ImportedPreset station;
    station.frequency = *hz;
    const std::string_view key = trim_white_space(line.substr(0, equals));
    // "=118.3" is still a station, with neither a name nor a number.
    if (key.empty()) return station;
    if (key != "+" && key != "-") {
        // A number as the key is never kept as a name, even outside 1 to 10: "12=118.3" gives
        // quick preset 12 and no name, and the import then treats it as an ordinary station.
        // Digits too large for 32 bits become the name instead.
        if (const auto n = quick_number(key)) {
            station.quick_preset = n;
            return station;
        }
    }
    station.name = name_or_none(key);
    return station;
}

// Compares the exact frequency in Hz and ignores name and mode; empty slots are passed over. The
// bank index isn't checked here, so the caller must have done it.
bool holds_frequency(const Presets& presets, std::size_t bank, std::uint32_t hz) {
    const auto& slots = presets.banks[bank].slots;
    return std::any_of(slots.begin(), slots.end(), [hz](const Slot& s) { return s && s->frequency == hz; });
}

}  // namespace

std::vector<ImportedPreset> parse_station_list(std::string_view text) {
    std::vector<ImportedPreset> stations;
    const std::string valid = valid_utf8(text);
    for (const std::string& raw : split_lines(valid)) {
        const std::string_view line = trim_white_space(raw);
        // The line is trimmed by now, so indented comments and section headings are skipped too.
        if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') continue;
        // The tab is looked for first, so a line with both a tab and "=" is read as tab-separated.
        const auto station = line.find('\t') != std::string_view::npos ? read_tab_line(line) : read_key_line(line);
        if (station) stations.push_back(*station);
    }
    return stations;
}

ImportResult add_imported_presets(Presets& presets, const std::vector<ImportedPreset>& stations, std::size_t bank,
                                  Mode default_mode, bool use_quick_numbers) {
    ImportResult result;
    if (bank >= presets.banks.size() || presets.banks.empty()) return result;
    for (const ImportedPreset& station : stations) {
        const std::string name = station.name ? *station.name : mhz_text(station.frequency);
        Preset preset = new_preset(name, station.frequency, default_mode);
        const std::uint32_t hz = station.frequency;

        const auto n = station.quick_preset;
        // The lower bound keeps `*n - 1` from wrapping round at 0. A number that fails any of
        // these tests isn't an error: the station goes on to the ordinary path below.
        if (use_quick_numbers && n && *n >= 1 && *n <= quick_preset_count &&
            *n <= presets.banks[0].slots.size()) {
            if (holds_frequency(presets, 0, hz) || (bank != 0 && holds_frequency(presets, bank, hz))) {
                ++result.already_there;
                continue;
            }
            // Asked before the exchange, because a displaced preset can be stored again in the
            // target bank, and the store then grows by one even though the quick slot was taken.
            if (presets.at_preset_limit()) {
                result.stopped = true;
                break;
            }
            // Quick preset 3 is slot index 2. With bank 4 as the target, the new station takes
            // that slot and the old preset goes to bank 4, unless bank 4 already holds its
            // frequency.
            Slot displaced = std::exchange(presets.banks[0].slots[*n - 1], std::move(preset));
            if (displaced && bank != 0 && !holds_frequency(presets, bank, displaced->frequency))
                presets.store_in_bank(bank, std::move(*displaced));
            ++result.added;
            continue;
        }

        // Comes before the limit check, so a station the bank already holds is counted and passed
        // over even when the store is full.
        if (holds_frequency(presets, bank, hz)) {
            ++result.already_there;
            continue;
        }
        // Bank 0 is asked for an empty slot because Quick presets keeps a fixed number of slots.
        // The stations after the stop aren't looked at, so `already_there` counts just those
        // before it.
        if (presets.at_preset_limit() || (bank == 0 && !presets.first_empty_slot(0))) {
            result.stopped = true;
            break;
        }
        presets.store_in_bank(bank, std::move(preset));
        ++result.added;
    }
    return result;
}

}  // namespace bw
