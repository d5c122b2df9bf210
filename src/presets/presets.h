#pragma once
// The user's station memory: named banks of numbered slots, each empty or holding a preset, and
// the learned P25 control channels. Bank 1 is always "Quick presets" of ten slots; at most 2,500
// slots are filled over all banks. The store keeps its own rules and refuses with a
// `PresetError` rather than break them; a refused operation changes nothing. It never speaks:
// its callers turn refusals into sentences. Banks and slots are passed by 0-based index.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/presets/bands.h"

namespace bw {

inline constexpr std::size_t preset_limit = 2'500;
inline constexpr std::size_t quick_preset_count = 10;
inline constexpr std::string_view quick_presets_name = "Quick presets";

// One place of a bank: empty, or holding one preset.
using Slot = std::optional<Preset>;

struct Bank {
    std::string name;
    std::vector<Slot> slots;  // slot number n is position n - 1
    bool checked = false;     // chosen for scanning
    bool shown = false;       // the bank the dialogs offer first

    bool operator==(const Bank&) const = default;
};

struct PresetError {
    enum class Kind : std::uint8_t {
        QuickPresetsFixed,  // would rename, remove or resize bank 1, or needs a new slot in it
        BankFull,           // no empty slot, and adding one was not allowed
        LimitReached,       // 2,500 presets are stored
        OnlyEmptySlots,     // fewer empty slots than asked to remove; `count` is how many there are
        NoEmptySlots,       // no empty slot to remove
        NotFound,           // no such bank or slot, or an empty slot where a preset is needed
    };
    Kind kind;
    std::size_t count = 0;

    bool operator==(const PresetError&) const = default;
};

template <class T>
using PresetResult = std::expected<T, PresetError>;

// A (bank, slot) place.
using SlotPlace = std::pair<std::size_t, std::size_t>;

// What `add_stations_as_bank` did.
struct StationsAsBank {
    std::optional<std::size_t> bank;  // the bank the stations went to; none when nothing was made
    bool made = false;                // the bank was made by this call
    std::size_t added = 0;
    bool limit = false;  // the 2,500-preset limit stopped it
};

struct Presets {
    std::vector<Bank> banks;                       // bank number n is position n - 1
    std::vector<std::uint32_t> control_channels;  // Hz, in the order learned, no duplicates

    bool operator==(const Presets&) const = default;

    // ---- Queries ----
    // Counts of one bank; 0 for a bank that does not exist.
    std::size_t filled_slot_count(std::size_t bank) const;
    std::size_t empty_slot_count(std::size_t bank) const;
    std::optional<std::size_t> first_empty_slot(std::size_t bank) const;
    // Filled slots over all banks, counted afresh on every call.
    std::size_t preset_count() const;
    bool at_preset_limit() const;
    // The preset in quick preset n (1-10); none when it is empty or n is out of range.
    std::optional<Preset> quick_preset(std::size_t n) const;
    // The first place whose preset has exactly that frequency, banks and slots in order.
    std::optional<SlotPlace> find_preset(std::uint32_t hz) const;
    // The first bank marked as shown.
    std::optional<std::size_t> current_bank() const;
    bool is_control_channel(std::uint32_t hz) const;
    // The bank's trunking candidates in slot order: p25 presets, and nfm presets inside a trunking
    // range. Empty for a bank that does not exist.
    std::vector<Preset> bank_control_channels(std::size_t bank) const;
    // The banks, in order, among whose candidates some preset has exactly that frequency.
    std::vector<std::size_t> banks_with_control_channel(std::uint32_t hz) const;

    // ---- Changes ----
    // Appends a bank with max(count, 1) empty slots; the name is cleaned (clean_name).
    std::size_t add_bank(std::string_view name, std::size_t slot_count);
    PresetResult<void> rename_bank(std::size_t bank, std::string_view name);
    // The removed bank with its presets; later banks move down one place.
    PresetResult<Bank> remove_bank(std::size_t bank);
    // The bank's new slot count.
    PresetResult<std::size_t> add_slots(std::size_t bank, std::size_t count);
    // Removes empty slots from the end towards the start, never a filled one; the new slot count.
    PresetResult<std::size_t> remove_empty_slots(std::size_t bank, std::size_t count);
    // Marks that bank as shown and every other as not; an index past the end leaves none shown.
    void set_current_bank(std::size_t bank);
    // The slot filled.
    PresetResult<std::size_t> store_in_first_empty(std::size_t bank, Preset preset);
    // The preset that was in the slot. A filled slot is always replaced.
    PresetResult<std::optional<Preset>> put_preset(std::size_t bank, std::size_t slot, Preset preset);
    // The slot filled in the target bank; the source slot is left empty, not removed.
    PresetResult<std::size_t> move_preset_between_banks(std::size_t from_bank, std::size_t slot, std::size_t to_bank,
                                                        bool may_add_slot);
    // Moves the preset into quick preset n (1-10) and hands back what was there.
    PresetResult<std::optional<Preset>> make_quick_preset(std::size_t bank, std::size_t slot, std::size_t n);
    // Into the first empty slot, else a new slot at the end, except that bank 1 never grows (the
    // preset is then not stored). Checks neither the limit nor, beyond not failing, the index:
    // the importer does both before it calls.
    void store_in_bank(std::size_t bank, Preset preset);
    // Appends the frequency to the control channels when some bank has a candidate on it (inside
    // a trunking range nfm or p25, outside only p25); whether it was appended.
    bool learn_control_channel(std::uint32_t hz);
    // Puts the stations into the bank of that name (ASCII case ignored), made when there is none,
    // skipping frequencies it already holds and stopping at the limit.
    StationsAsBank add_stations_as_bank(std::string_view name, const std::vector<Preset>& stations);

    // ---- Row texts ----
    // "Bank {}, {}, {} of {} used".
    std::string bank_summary(std::size_t bank) const;
    std::vector<std::string> bank_rows() const;
    // "Slot {}, {}" with the preset's label, or "Slot {}, empty" (also for a place that is not there).
    std::string slot_label(std::size_t bank, std::size_t slot) const;
    std::vector<std::string> slot_rows(std::size_t bank) const;
    // "Quick preset {}, {}" or "Quick preset {}, empty".
    std::string quick_preset_label(std::size_t n) const;
};

// Bank 1 "Quick presets" with ten empty slots, no control channels.
Presets default_presets();

// A p25 preset, or an nfm one inside a trunking range.
bool is_trunking_candidate(const Preset& preset);

// "{}, checked" or "{}, not checked".
std::string checked_text(std::string_view text, bool checked);

}  // namespace bw
