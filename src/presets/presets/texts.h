#pragma once
// What the preset windows say and show: one builder per sentence about the preset banks, the
// presets list's rows and the quick-preset menu items, and the two small readers of what the
// user typed (a name for a preset, a number of slots). Banks and slots come in as 0-based
// indexes and are shown 1-based; a count adds the plural "s" unless it is 1.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/presets/bands.h"
#include "src/presets/presets.h"

namespace bw {

// ---- The sentences that stand alone ----
inline constexpr std::string_view limit_reached_text =
    "You have reached the limit of 2,500 presets. Delete some to save more.";
inline constexpr std::string_view quick_presets_fixed_text =
    "Quick presets is always 10 slots and can't be renamed or deleted.";
inline constexpr std::string_view presets_not_saved_text = "Your presets couldn't be saved.";
// A new bank's name when none is typed, and the name kept for a bank whose name has nothing
// readable in it.
inline constexpr std::string_view new_bank_name = "New bank";

// ---- One builder per template ----
std::string moved_to_slot_text(std::string_view label, std::size_t slot, std::string_view bank_name);
std::string added_slot_and_moved_text(std::string_view label, std::size_t slot, std::string_view bank_name);
std::string bank_full_move_question(std::string_view bank_name);
std::string saved_in_bank_slot_text(std::string_view label, std::string_view bank_name, std::size_t slot);
std::string bank_full_save_question(std::string_view bank_name);
std::string saved_in_slot_text(std::string_view label, std::size_t slot, std::string_view bank_name);
std::string replace_quick_preset_question(std::size_t n, std::string_view label);
std::string slot_moved_text(std::string_view label, bool up, std::size_t slot);
std::string already_first_slot_text(std::string_view label);
std::string already_last_slot_text(std::string_view label);
std::string bank_moved_text(std::string_view bank_name, bool up, std::size_t bank);
std::string already_last_bank_text(std::string_view bank_name);
std::string empty_slot_text(std::size_t slot);
std::string delete_preset_question(std::string_view label);
std::string delete_bank_question(std::string_view bank_name, std::size_t presets);
std::string bank_deleted_text(std::string_view bank_name, std::size_t presets);
std::string no_empty_slots_text(std::string_view bank_name);
std::string only_empty_slots_text(std::string_view bank_name, std::size_t empty);
std::string slots_removed_text(std::size_t count, std::string_view bank_name, std::size_t slot_count);
std::string slots_added_text(std::size_t count, std::string_view bank_name, std::size_t slot_count);
std::string bank_made_text(std::size_t bank, std::string_view bank_name, std::size_t slot_count);
std::string made_bank_with_presets_text(std::string_view bank_name, std::size_t presets);
std::string added_presets_text(std::size_t presets, std::string_view bank_name);
std::string already_has_all_text(std::string_view bank_name);
std::string imported_to_limit_text(std::size_t presets);
std::string banks_count_text(std::size_t banks);
std::string bank_choice_text(std::size_t bank, std::string_view bank_name);
std::string no_presets_to_scan_text(std::string_view bank_name);
std::string scanning_text(std::string_view what);
std::string all_on_skip_list_text(std::string_view bank_name);
std::string now_on_text(std::string_view frequency_text, std::string_view bank_name);
std::string no_control_data_text(std::string_view bank_name);
// The name window's own.
std::string saved_as_quick_preset_text(std::string_view label, std::size_t n);
std::string renamed_to_text(std::string_view name);
std::string type_a_number_text(std::uint64_t largest);

// ---- What the user typed ----

// The preset of `new_preset` for the frequency with the given band and mode in place of the ones
// it chose, named with the typed text trimmed, or by its frequency text when that is empty.
Preset preset_with_typed_name(std::uint32_t hz, std::optional<Band> band, Mode mode, std::string_view typed);

// A whole number from 1 to `largest`: trimmed, an optional "+", then decimal digits only. None for
// anything else, "-" signs and values past 64 bits included.
std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t largest);

// ---- The presets list ----

struct BankRows {
    bool operator==(const BankRows&) const = default;
};
struct SlotRows {
    std::size_t bank;
    bool operator==(const SlotRows&) const = default;
};
// What the main window's presets list shows: one row per bank, or the slots of one bank.
using PresetsView = std::variant<BankRows, SlotRows>;

struct PresetsListFill {
    PresetsView view;  // SlotRows of a bank that is gone falls back to BankRows
    std::vector<std::string> rows;
    std::optional<std::size_t> selected;  // none with no rows; the row asked for, else row 0
};

// The rows and selection of a refill asked to select `row` (none: row 0).
PresetsListFill presets_list_fill(const Presets& presets, PresetsView view, std::optional<std::size_t> row);

// "Quick preset &3: Tower 118.3\tCtrl+3"; item 10 reads "Quick preset 1&0: ...\tCtrl+0".
std::string quick_preset_item_text(const Presets& presets, std::size_t n);

}  // namespace bw
