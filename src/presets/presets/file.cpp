#include "src/presets/presets/file.h"

#include <algorithm>
#include <limits>

#include "src/base/files.h"
#include "src/base/system.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/presets/presets/texts.h"

namespace bw {
namespace {

constexpr std::string_view bank_line_start = "bank\t-\t";
constexpr std::string_view my_presets_name = "My presets";
// Past this many names in use, setting the old file aside gives up rather than search on.
constexpr int most_aside_names = 10'000;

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

// Fields from `first` on, joined with single spaces and trimmed.
std::string joined_name(const std::vector<std::string_view>& fields, std::size_t first) {
    std::string name;
    for (std::size_t i = first; i < fields.size(); ++i) {
        if (i > first) name += ' ';
        name += fields[i];
    }
    return std::string(trim_white_space(name));
}

// A slot count or number: trimmed, an optional "+", digits; anything else is 0.
std::uint64_t whole_number(std::string_view field) {
    return parse_count(field, std::numeric_limits<std::uint64_t>::max()).value_or(0);
}

// A name as the file keeps it: every control character a space (a tab, CR or LF would break the
// line apart), nothing trimmed; the reader cleans it as every name is cleaned.
std::string name_field(std::string_view name) {
    return controls_as_spaces(name);
}

// A bank's name must be readable: one with nothing readable in it is named as a new bank is.
bool readable(std::string_view name) {
    return !clean_name(name).empty();
}

std::string flags_text(const Bank& bank) {
    if (bank.checked && bank.shown) return "cl";
    if (bank.checked) return "c";
    if (bank.shown) return "l";
    return "-";
}

void put_in_first_empty_or_new(Bank& bank, Preset preset) {
    const auto empty = std::find_if(bank.slots.begin(), bank.slots.end(), [](const Slot& s) { return !s; });
    if (empty != bank.slots.end())
        *empty = std::move(preset);
    else
        bank.slots.emplace_back(std::move(preset));
}

// Slot lines that land past their bank's slots are added where a repeated number goes, so a read
// can end with a few more empty slots than the bound; the last ones of the banks after the quick
// presets go, so that what was read saves and reads back the same.
void keep_empty_slots_within_bound(Presets& presets) {
    const auto empty_in = [](const Bank& bank) {
        return static_cast<std::size_t>(
            std::count_if(bank.slots.begin(), bank.slots.end(), [](const Slot& slot) { return !slot; }));
    };
    std::size_t empty = 0;
    for (const Bank& bank : presets.banks) empty += empty_in(bank);
    for (std::size_t b = presets.banks.size(); b-- > 1 && empty > most_empty_slots_read;) {
        auto& slots = presets.banks[b].slots;
        // The bank's last `drop` empty slots go; the ones before them and every preset stay.
        const std::size_t drop = std::min(empty - most_empty_slots_read, empty_in(presets.banks[b]));
        std::size_t keep_empty = empty_in(presets.banks[b]) - drop;
        std::vector<Slot> kept;
        kept.reserve(slots.size() - drop);
        for (Slot& slot : slots) {
            if (!slot) {
                if (keep_empty == 0) continue;
                --keep_empty;
            }
            kept.push_back(std::move(slot));
        }
        slots = std::move(kept);
        empty -= drop;
    }
}

std::vector<std::string> text_lines(std::string_view text) {
    const std::string valid = valid_utf8(text);
    std::string_view view = valid;
    if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    return split_lines(view);
}

bool is_bank_format(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.size() > 6 && std::string_view(line).starts_with(bank_line_start);
    });
}

Presets parse_bank_lines(const std::vector<std::string>& lines) {
    Presets presets;
    // A bank line's count holds its filled slots too: each slot line pays for its own, so that a
    // file of as many empty slots as the bound allows reads back with every one of them.
    const auto slot_lines = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("slot\t"); }));
    std::size_t empty_slots_left = most_empty_slots_read + slot_lines;
    for (const std::string& line : lines) {
        const auto fields = split_tabs(line);
        if (fields.size() < 3 || fields[1] != "-") continue;
        const std::string_view kind = fields[0];
        if (kind == "cc") {
            const auto hz = parse_mhz(fields[2]);
            if (hz && !presets.is_control_channel(*hz)) presets.control_channels.push_back(*hz);
        } else if (kind == "bank" && fields.size() >= 5) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(whole_number(fields[2]), empty_slots_left));
            empty_slots_left -= count;
            Bank bank;
            bank.name = joined_name(fields, 4);
            bank.name = readable(bank.name) ? clean_name(bank.name) : std::string(new_bank_name);
            bank.slots.resize(count);
            bank.checked = fields[3].find('c') != std::string_view::npos;
            bank.shown = fields[3].find('l') != std::string_view::npos;
            presets.banks.push_back(std::move(bank));
        } else if (kind == "slot" && fields.size() >= 7 && !presets.banks.empty()) {
            const std::uint64_t number = whole_number(fields[2]);
            if (number == 0) continue;
            const auto hz = parse_mhz(fields[3]);
            if (!hz) continue;
            Preset preset;
            preset.frequency = *hz;
            preset.mode = mode_from_key(fields[5]).value_or(Mode::Wfm);
            preset.name = clean_name(joined_name(fields, 6));
            const auto band = Band::from_key(fields[4]);
            if (preset_band_holds(band, *hz)) preset.band = band;

            Bank& bank = presets.banks.back();
            if (number > bank.slots.size()) {
                // The slots up to the number's are made empty, but for the one this preset fills.
                const std::uint64_t made_empty = number - bank.slots.size() - 1;
                if (made_empty <= empty_slots_left) {
                    empty_slots_left -= static_cast<std::size_t>(made_empty);
                    bank.slots.resize(static_cast<std::size_t>(number));
                }
            }
            // Past the bound a slot number goes where a repeated one goes: no preset is lost.
            if (number <= bank.slots.size() && !bank.slots[static_cast<std::size_t>(number - 1)])
                bank.slots[static_cast<std::size_t>(number - 1)] = std::move(preset);
            else
                put_in_first_empty_or_new(bank, std::move(preset));
        }
    }

    if (presets.banks.empty()) {
        presets.banks = default_presets().banks;
        return presets;
    }
    Bank& quick = presets.banks.front();
    quick.name = std::string(quick_presets_name);
    if (quick.slots.size() < quick_preset_count) quick.slots.resize(quick_preset_count);
    if (quick.slots.size() > quick_preset_count) {
        Bank spilled{std::string(my_presets_name), {}, false, false};
        for (std::size_t i = quick_preset_count; i < quick.slots.size(); ++i)
            if (quick.slots[i]) spilled.slots.push_back(std::move(quick.slots[i]));
        quick.slots.resize(quick_preset_count);
        if (!spilled.slots.empty()) presets.banks.push_back(std::move(spilled));
    }
    keep_empty_slots_within_bound(presets);
    bool shown_seen = false;
    for (Bank& bank : presets.banks) {
        if (bank.shown && shown_seen) bank.shown = false;
        shown_seen = shown_seen || bank.shown;
    }
    return presets;
}

std::vector<OldPreset> parse_old_lines(const std::vector<std::string>& lines) {
    std::vector<OldPreset> list;
    bool quick_taken[quick_preset_count + 1] = {};
    for (const std::string& line : lines) {
        const auto fields = split_tabs(line);
        if (fields.size() < 2) continue;
        const auto hz = parse_mhz(fields[1]);
        if (!hz) continue;
        OldPreset preset;
        preset.frequency = *hz;
        preset.mode = fields.size() >= 4 ? mode_from_key(fields[3]).value_or(Mode::Wfm) : Mode::Wfm;
        preset.band = band_of_frequency(*hz, std::nullopt);
        if (fields.size() >= 3) {
            if (const auto band = Band::from_key(fields[2]); preset_band_holds(band, *hz)) preset.band = band;
        }
        preset.name = clean_name(fields[0]);
        if (fields.size() >= 5) {
            if (const auto n = parse_count(fields[4], quick_preset_count); n && !quick_taken[*n]) {
                quick_taken[*n] = true;
                preset.quick_preset = static_cast<std::uint8_t>(*n);
            }
        }
        list.push_back(std::move(preset));
    }
    return list;
}

}  // namespace

std::filesystem::path presets_path() { return program_folder() / "presets.txt"; }

std::string format_presets(const Presets& presets) {
    std::string out(presets_header);
    out += "\r\n";
    for (const Bank& bank : presets.banks) {
        out += "bank\t-\t" + std::to_string(bank.slots.size()) + "\t" + flags_text(bank) + "\t" +
               (readable(bank.name) ? name_field(bank.name) : std::string(new_bank_name)) + "\r\n";
        for (std::size_t i = 0; i < bank.slots.size(); ++i) {
            const Slot& slot = bank.slots[i];
            if (!slot) continue;
            out += "slot\t-\t" + std::to_string(i + 1) + "\t" + mhz_text(slot->frequency) + "\t" +
                   std::string(slot->band ? slot->band->info().key : "none") + "\t" +
                   std::string(mode_key(slot->mode)) + "\t" + name_field(slot->name) + "\r\n";
        }
    }
    for (const std::uint32_t hz : presets.control_channels) out += "cc\t-\t" + mhz_text(hz) + "\r\n";
    return out;
}

Status write_presets(const std::filesystem::path& path, const Presets& presets) {
    return write_file_whole(path, format_presets(presets));
}

LoadedPresets parse_presets(std::string_view text) {
    const auto lines = text_lines(text);
    if (is_bank_format(lines)) return LoadedPresets{parse_bank_lines(lines), false};
    return LoadedPresets{banks_from_old_list(parse_old_lines(lines)), true};
}

std::vector<OldPreset> parse_old_presets(std::string_view text) { return parse_old_lines(text_lines(text)); }

Presets banks_from_old_list(const std::vector<OldPreset>& list) {
    Presets presets = default_presets();
    Bank mine{std::string(my_presets_name), {}, false, false};
    for (const OldPreset& old : list) {
        Preset preset{old.band, old.name, old.frequency, old.mode};
        if (old.quick_preset)
            presets.banks[0].slots[*old.quick_preset - 1] = std::move(preset);
        else
            mine.slots.emplace_back(std::move(preset));
    }
    if (!mine.slots.empty()) presets.banks.push_back(std::move(mine));
    return presets;
}

std::optional<LoadedPresets> load_presets(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return std::nullopt;
    return parse_presets(*bytes);
}

PresetsLoad load_presets_retrying(const std::filesystem::path& path, int tries, Duration pause) {
    for (int i = 0; i < std::max(tries, 1); ++i) {
        if (i > 0) clock().sleep_for(pause);
        if (auto loaded = load_presets(path)) {
            return PresetsLoad{loaded->old_format ? PresetsLoad::Outcome::ReadOld : PresetsLoad::Outcome::Read,
                               std::move(loaded->presets)};
        }
        // Waiting can't help a file that isn't there; anything else may be a lock that goes away.
        if (!path_taken(path)) return PresetsLoad{PresetsLoad::Outcome::Missing, default_presets()};
    }
    return PresetsLoad{PresetsLoad::Outcome::Unreadable, default_presets()};
}

Result<std::filesystem::path> move_old_presets_aside(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    for (int n = 1; n <= most_aside_names; ++n) {
        const std::string name =
            n == 1 ? std::string("presets before banks.txt") : "presets before banks " + std::to_string(n) + ".txt";
        const std::filesystem::path candidate = folder / path_from_utf8(name);
        if (path_taken(candidate)) continue;
        if (auto moved = rename_without_replacing(path, candidate); !moved) return failure(moved.error());
        return candidate;
    }
    return failure("every name for the old presets is taken");
}

}  // namespace bw
