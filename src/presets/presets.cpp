/*
 * Holds the radio's presets in memory as banks of slots, where a slot is either a preset or empty
 * and bank 0 is the quick presets. Queries read the banks afresh on each call, so no running count
 * has to be kept in step. Changes edit the same banks in place, and those that can refuse test
 * first and answer with a PresetError, leaving the store as it was. Bank and slot arguments are
 * zero-based indexes, while quick presets are numbered from 1. Nothing here saves or announces a
 * change; that is left to the caller.
 */
#include "src/presets/presets.h"

#include <algorithm>

#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {
namespace {

PresetError refusal(PresetError::Kind kind, std::size_t count = 0) { return PresetError{kind, count}; }

// Wraps the refusal so that it converts to whichever PresetResult the calling method returns. The
// count matters only to OnlyEmptySlots and stays 0 elsewhere.
std::unexpected<PresetError> refused(PresetError::Kind kind, std::size_t count = 0) {
    return std::unexpected<PresetError>(refusal(kind, count));
}

// Folds only A to Z, byte by byte, so "Local" equals "LOCAL" but accented letters in different
// cases stay different.
bool same_ascii_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Frequency alone decides; a preset with another name or mode still counts as holding it.
bool holds_frequency(const Bank& bank, std::uint32_t hz) {
    return std::any_of(bank.slots.begin(), bank.slots.end(),
                       [hz](const Slot& s) { return s && s->frequency == hz; });
}

// Into the first empty slot, else a slot appended for it.
std::size_t put_in_first_empty_or_new(Bank& bank, Preset preset) {
    for (std::size_t i = 0; i < bank.slots.size(); ++i) {
        if (!bank.slots[i]) {
            bank.slots[i] = std::move(preset);
            return i;
        }
    }
    // This grows the bank, so callers must first make sure that bank 0 has an empty slot.
    bank.slots.emplace_back(std::move(preset));
    return bank.slots.size() - 1;
}

}  // namespace

// The quick-preset bank has to exist from the start, because other methods take banks[0] to be it.
Presets default_presets() {
    Presets presets;
    presets.banks.push_back(Bank{std::string(quick_presets_name), std::vector<Slot>(quick_preset_count), false, false});
    return presets;
}

// P25 qualifies on any frequency, narrow FM only inside the trunking range.
bool is_trunking_candidate(const Preset& preset) {
    return preset.mode == Mode::P25 || (preset.mode == Mode::Nfm && in_trunking_range(preset.frequency));
}

std::string checked_text(std::string_view text, bool checked) {
    return std::string(text) + ", " + (checked ? "checked" : "not checked");
}

// ---- Queries ----

std::size_t Presets::filled_slot_count(std::size_t bank) const {
    if (bank >= banks.size()) return 0;
    const auto& slots = banks[bank].slots;
    return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), [](const Slot& s) { return s.has_value(); }));
}

std::size_t Presets::empty_slot_count(std::size_t bank) const {
    if (bank >= banks.size()) return 0;
    // Can't wrap below zero, since the filled slots are a subset of the slots counted.
    return banks[bank].slots.size() - filled_slot_count(bank);
}

std::optional<std::size_t> Presets::first_empty_slot(std::size_t bank) const {
    if (bank >= banks.size()) return std::nullopt;
    const auto& slots = banks[bank].slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (!slots[i]) return i;
    return std::nullopt;
}

std::size_t Presets::preset_count() const {
    std::size_t n = 0;
    for (std::size_t b = 0; b < banks.size(); ++b) n += filled_slot_count(b);
    return n;
}

// Counts filled slots in all banks, the quick presets included; empty slots cost nothing. A store
// already above the limit also answers true.
bool Presets::at_preset_limit() const { return preset_count() >= preset_limit; }

std::optional<Preset> Presets::quick_preset(std::size_t n) const {
    // Testing n for 0 first keeps n - 1 from wrapping. Quick preset 10 is read from index 9, and
    // an empty slot gives the same empty answer as a number out of range.
    if (n == 0 || banks.empty() || n > banks[0].slots.size()) return std::nullopt;
    return banks[0].slots[n - 1];
}

// Searches in bank order, so a station held in several banks is found in the quick presets first.
std::optional<SlotPlace> Presets::find_preset(std::uint32_t hz) const {
    for (std::size_t b = 0; b < banks.size(); ++b) {
        const auto& slots = banks[b].slots;
        for (std::size_t s = 0; s < slots.size(); ++s)
            if (slots[s] && slots[s]->frequency == hz) return SlotPlace{b, s};
    }
    return std::nullopt;
}

std::optional<std::size_t> Presets::current_bank() const {
    for (std::size_t b = 0; b < banks.size(); ++b)
        if (banks[b].shown) return b;
    return std::nullopt;
}

bool Presets::is_control_channel(std::uint32_t hz) const {
    return std::find(control_channels.begin(), control_channels.end(), hz) != control_channels.end();
}

std::vector<Preset> Presets::bank_control_channels(std::size_t bank) const {
    std::vector<Preset> found;
    if (bank >= banks.size()) return found;
    for (const Slot& s : banks[bank].slots)
        if (s && is_trunking_candidate(*s)) found.push_back(*s);
    return found;
}

// Lists a bank once, even when several of its slots hold the frequency.
std::vector<std::size_t> Presets::banks_with_control_channel(std::uint32_t hz) const {
    std::vector<std::size_t> found;
    for (std::size_t b = 0; b < banks.size(); ++b) {
        const auto candidates = bank_control_channels(b);
        if (std::any_of(candidates.begin(), candidates.end(), [hz](const Preset& p) { return p.frequency == hz; }))
            found.push_back(b);
    }
    return found;
}

// ---- Changes ----

std::size_t Presets::add_bank(std::string_view name, std::size_t slot_count) {
    // Asking for 0 slots still makes one, so a bank added here has somewhere to store a preset.
    banks.push_back(Bank{clean_name(name), std::vector<Slot>(std::max<std::size_t>(slot_count, 1)), false, false});
    return banks.size() - 1;
}

PresetResult<void> Presets::rename_bank(std::size_t bank, std::string_view name) {
    if (bank == 0) return refused(PresetError::Kind::QuickPresetsFixed);
    if (bank >= banks.size()) return refused(PresetError::Kind::NotFound);
    banks[bank].name = clean_name(name);
    return {};
}

PresetResult<Bank> Presets::remove_bank(std::size_t bank) {
    if (bank == 0) return refused(PresetError::Kind::QuickPresetsFixed);
    if (bank >= banks.size()) return refused(PresetError::Kind::NotFound);
    Bank removed = std::move(banks[bank]);
    // Later banks move down by one, so indexes a caller kept for them no longer fit. The shown
    // mark leaves with the bank, and current_bank may then find none.
    banks.erase(banks.begin() + static_cast<std::ptrdiff_t>(bank));
    return removed;
}

PresetResult<std::size_t> Presets::add_slots(std::size_t bank, std::size_t count) {
    if (bank == 0) return refused(PresetError::Kind::QuickPresetsFixed);
    if (bank >= banks.size()) return refused(PresetError::Kind::NotFound);
    auto& slots = banks[bank].slots;
    slots.resize(slots.size() + count);
    // Answers the bank's new size, not the number of slots added.
    return slots.size();
}

PresetResult<std::size_t> Presets::remove_empty_slots(std::size_t bank, std::size_t count) {
    if (bank == 0) return refused(PresetError::Kind::QuickPresetsFixed);
    if (bank >= banks.size()) return refused(PresetError::Kind::NotFound);
    const std::size_t empty = empty_slot_count(bank);
    if (empty == 0) return refused(PresetError::Kind::NoEmptySlots);
    // All or nothing: asking for 3 with 2 empty removes none and reports the 2.
    if (empty < count) return refused(PresetError::Kind::OnlyEmptySlots, empty);
    auto& slots = banks[bank].slots;
    std::size_t left = count;
    // Working from the end keeps the indexes still to be visited valid after each erase. With
    // slots A, empty, B, empty, empty and a count of 3, indexes 4, 3 and 1 go, leaving A, B; B has
    // moved from slot index 2 to 1.
    for (std::size_t i = slots.size(); i > 0 && left > 0; --i) {
        if (slots[i - 1]) continue;
        slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i - 1));
        --left;
    }
    return slots.size();
}

void Presets::set_current_bank(std::size_t bank) {
    // Marks at most one bank. An index past the end clears every mark, after which current_bank
    // answers nothing.
    for (std::size_t b = 0; b < banks.size(); ++b) banks[b].shown = b == bank;
}

// Never adds a slot, so a full bank is refused. The limit is tested first and is the reason given
// even when the bank doesn't exist.
PresetResult<std::size_t> Presets::store_in_first_empty(std::size_t bank, Preset preset) {
    if (at_preset_limit()) return refused(PresetError::Kind::LimitReached);
    if (bank >= banks.size()) return refused(PresetError::Kind::NotFound);
    const auto slot = first_empty_slot(bank);
    if (!slot) return refused(PresetError::Kind::BankFull);
    banks[bank].slots[*slot] = std::move(preset);
    return *slot;
}

PresetResult<std::optional<Preset>> Presets::put_preset(std::size_t bank, std::size_t slot, Preset preset) {
    // Replacing a filled slot leaves the preset count unchanged, so it is allowed at the limit;
    // only filling an empty slot is tested against it. A true value also proves both indexes are
    // in range.
    const bool filled = bank < banks.size() && slot < banks[bank].slots.size() && banks[bank].slots[slot];
    if (!filled) {
        if (banks.empty()) return refused(PresetError::Kind::NotFound);
        if (at_preset_limit()) return refused(PresetError::Kind::LimitReached);
        if (bank >= banks.size() || slot >= banks[bank].slots.size()) return refused(PresetError::Kind::NotFound);
    }
    std::optional<Preset> old = std::exchange(banks[bank].slots[slot], std::move(preset));
    return old;
}

PresetResult<std::size_t> Presets::move_preset_between_banks(std::size_t from_bank, std::size_t slot,
                                                             std::size_t to_bank, bool may_add_slot) {
    // A move doesn't change the number of presets, so the limit plays no part. Everything that can
    // refuse comes before the source slot is emptied, so a refused move loses nothing.
    if (from_bank >= banks.size() || slot >= banks[from_bank].slots.size() || !banks[from_bank].slots[slot] ||
        to_bank >= banks.size())
        return refused(PresetError::Kind::NotFound);
    // Chosen while the source slot is still filled, so a move within one bank can't pick the slot
    // it came from.
    auto target = first_empty_slot(to_bank);
    if (!target) {
        if (!may_add_slot) return refused(PresetError::Kind::BankFull);
        if (to_bank == 0) return refused(PresetError::Kind::QuickPresetsFixed);
        banks[to_bank].slots.emplace_back();
        target = banks[to_bank].slots.size() - 1;
    }
    Slot moving = std::exchange(banks[from_bank].slots[slot], std::nullopt);
    banks[to_bank].slots[*target] = std::move(moving);
    return *target;
}

PresetResult<std::optional<Preset>> Presets::make_quick_preset(std::size_t bank, std::size_t slot, std::size_t n) {
    // The bank test comes first because it also proves that banks[0] exists before the last
    // condition reads it.
    if (bank >= banks.size() || slot >= banks[bank].slots.size() || n < 1 || n > quick_preset_count ||
        !banks[bank].slots[slot] || n > banks[0].slots.size())
        return refused(PresetError::Kind::NotFound);
    // The preset is already quick preset n, so nothing moves and nothing is reported as replaced.
    if (bank == 0 && slot == n - 1) return std::optional<Preset>{};
    Slot moving = std::exchange(banks[bank].slots[slot], std::nullopt);
    // Unlike a move between banks, this overwrites a filled target. The displaced preset goes back
    // to the caller and is not put in the source slot, which stays empty.
    std::optional<Preset> old = std::exchange(banks[0].slots[n - 1], std::move(moving));
    return old;
}

void Presets::store_in_bank(std::size_t bank, Preset preset) {
    if (bank >= banks.size()) return;
    // A full quick-preset bank drops the preset silently, since the helper below would otherwise
    // append a slot to it.
    if (bank == 0 && !first_empty_slot(0)) return;
    put_in_first_empty_or_new(banks[bank], std::move(preset));
}

// True only when the channel is new and some bank holds it as a trunking candidate, so a caller
// can take true to mean that the store changed. Known channels are turned away first, which keeps
// duplicates out of the list.
bool Presets::learn_control_channel(std::uint32_t hz) {
    if (is_control_channel(hz) || banks.empty()) return false;
    const bool ranged = in_trunking_range(hz);
    const bool held = std::any_of(banks.begin(), banks.end(), [&](const Bank& bank) {
        return std::any_of(bank.slots.begin(), bank.slots.end(), [&](const Slot& s) {
            return s && s->frequency == hz && (s->mode == Mode::P25 || (ranged && s->mode == Mode::Nfm));
        });
    });
    if (held) control_channels.push_back(hz);
    return held;
}

StationsAsBank Presets::add_stations_as_bank(std::string_view name, const std::vector<Preset>& stations) {
    const std::string wanted = clean_name(name);
    StationsAsBank answer;
    std::optional<std::size_t> target;
    for (std::size_t b = 0; b < banks.size(); ++b) {
        if (same_ascii_letters(banks[b].name, wanted)) {
            target = b;
            break;
        }
    }
    if (!target) {
        // Tested before the bank is made, so reaching the limit leaves no new empty bank behind.
        if (at_preset_limit()) {
            answer.limit = true;
            return answer;
        }
        // Starts without slots; each station stored appends its own, so a new bank ends up exactly
        // full.
        banks.push_back(Bank{wanted, {}, false, false});
        target = banks.size() - 1;
        answer.made = true;
    }
    for (const Preset& station : stations) {
        // Sees stations added earlier in this loop too. If the bank holds 5000000 and the list has
        // 5000000, 10000000 and 10000000, only the first 10000000 goes in and added is 1.
        if (holds_frequency(banks[*target], station.frequency)) continue;
        if (at_preset_limit()) {
            answer.limit = true;
            break;
        }
        // Quick presets never grows, even when a list is named after it.
        if (*target == 0 && !first_empty_slot(0)) break;
        put_in_first_empty_or_new(banks[*target], station);
        ++answer.added;
    }
    // A new bank that received nothing, as with an empty station list, is taken out again and
    // answer.bank stays unset. An existing bank that already held everything is still reported,
    // with added at 0.
    if (answer.made && answer.added == 0) {
        banks.erase(banks.begin() + static_cast<std::ptrdiff_t>(*target));
        answer.made = false;
        return answer;
    }
    answer.bank = target;
    return answer;
}

// ---- Row texts ----

std::string Presets::bank_summary(std::size_t bank) const {
    if (bank >= banks.size()) return {};
    // The spoken number is one more than the index: index 1, named Airband, with 3 of 8 slots
    // filled gives "Bank 2, Airband, 3 of 8 used".
    return "Bank " + std::to_string(bank + 1) + ", " + banks[bank].name + ", " +
           std::to_string(filled_slot_count(bank)) + " of " + std::to_string(banks[bank].slots.size()) + " used";
}

std::vector<std::string> Presets::bank_rows() const {
    std::vector<std::string> rows;
    rows.reserve(banks.size());
    // Row b is bank b, so a selected row can serve directly as a bank index.
    for (std::size_t b = 0; b < banks.size(); ++b) rows.push_back(bank_summary(b));
    return rows;
}

std::string Presets::slot_label(std::size_t bank, std::size_t slot) const {
    const std::string head = "Slot " + std::to_string(slot + 1) + ", ";
    // A slot or bank out of range falls through and reads as "empty", just like a real empty slot.
    if (bank < banks.size() && slot < banks[bank].slots.size() && banks[bank].slots[slot])
        return head + preset_label(*banks[bank].slots[slot]);
    return head + "empty";
}

std::vector<std::string> Presets::slot_rows(std::size_t bank) const {
    std::vector<std::string> rows;
    if (bank >= banks.size()) return rows;
    rows.reserve(banks[bank].slots.size());
    for (std::size_t s = 0; s < banks[bank].slots.size(); ++s) rows.push_back(slot_label(bank, s));
    return rows;
}

// Here n is already one-based and is printed as given.
std::string Presets::quick_preset_label(std::size_t n) const {
    const auto preset = quick_preset(n);
    return "Quick preset " + std::to_string(n) + ", " + (preset ? preset_label(*preset) : std::string("empty"));
}

}  // namespace bw
