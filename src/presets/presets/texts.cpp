/*
 * Words what the preset windows say and fills the presets list. The sentence builders pass their
 * pieces to `join`, with 0-based indexes turned into text by `shown` and counts by `number`, most
 * of them with `plural` behind. The functions only read what they are given and return new values,
 * so a caller changes the store first where a sentence reports the result. The typed name and the
 * typed count have their readers near the end, before the list and menu text.
 */
#include "src/presets/presets/texts.h"

#include <algorithm>
#include <limits>

#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {
namespace {

// For counts and for numbers that already start at 1, such as a quick preset's. An index must go
// through `shown` instead, or the first slot would read as slot 0.
std::string number(std::uint64_t n) {
    return std::to_string(n);
}
// The number a 0-based index is shown as.
std::string shown(std::size_t index) {
    return std::to_string(index + 1);
}
// Zero takes the "s" as well: "0 slots".
const char* plural(std::uint64_t count) {
    return count == 1 ? "" : "s";
}
const char* direction(bool up) {
    return up ? "up" : "down";
}

// Appends the parts from left to right. Each must convert to a string_view, so a number has to be
// made into text first. The result owns its characters, so temporaries made for the call may end
// with it.
template <class... Parts>
std::string join(const Parts&... parts) {
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

}  // namespace

std::string moved_to_slot_text(std::string_view label, std::size_t slot, std::string_view bank_name) {
    return join("Moved ", label, " to slot ", shown(slot), " of ", bank_name, ".");
}

std::string added_slot_and_moved_text(std::string_view label, std::size_t slot, std::string_view bank_name) {
    return join("Added a slot. Moved ", label, " to slot ", shown(slot), " of ", bank_name, ".");
}

std::string bank_full_move_question(std::string_view bank_name) {
    return join(bank_name, " is full. Add a slot and move it there?");
}

// The bank name comes before the slot here, unlike in `saved_in_slot_text`. Label and bank name
// are neighbours of the same type, so swapping them compiles and gives the wrong sentence.
std::string saved_in_bank_slot_text(std::string_view label, std::string_view bank_name, std::size_t slot) {
    return join("Saved ", label, " in ", bank_name, ", slot ", shown(slot), ".");
}

std::string bank_full_save_question(std::string_view bank_name) {
    return join(bank_name, " is full. Add a slot and save it there?");
}

std::string saved_in_slot_text(std::string_view label, std::size_t slot, std::string_view bank_name) {
    return join("Saved ", label, " in slot ", shown(slot), " of ", bank_name, ".");
}

// `n` is the quick preset's own number, already counted from 1, so it is shown as it is: 3 reads
// "Quick preset 3".
std::string replace_quick_preset_question(std::size_t n, std::string_view label) {
    return join("Quick preset ", number(n), " is ", label, ". Replace it? The old one will be deleted.");
}

// `slot` is the index after the move: a preset moved up from index 1 to index 0 is "now slot 1".
std::string slot_moved_text(std::string_view label, bool up, std::size_t slot) {
    return join(label, " moved ", direction(up), ". It is now slot ", shown(slot), ".");
}

std::string already_first_slot_text(std::string_view label) {
    return join(label, " is already in the first slot.");
}

std::string already_last_slot_text(std::string_view label) {
    return join(label, " is already in the last slot.");
}

// As with slots, `bank` is the index after the move.
std::string bank_moved_text(std::string_view bank_name, bool up, std::size_t bank) {
    return join(bank_name, " moved ", direction(up), ". It is now bank ", shown(bank), ".");
}

std::string already_last_bank_text(std::string_view bank_name) {
    return join(bank_name, " is already last.");
}

std::string empty_slot_text(std::size_t slot) {
    return join("Slot ", shown(slot), " is empty.");
}

std::string delete_preset_question(std::string_view label) {
    return join("Delete ", label, "? Are you sure?");
}

// The three cases differ in more than the plural "s", so `plural` isn't enough. An empty bank gets
// no warning of loss, one preset takes "It will be lost", and 12 read "It has 12 presets. All 12
// will be lost".
std::string delete_bank_question(std::string_view bank_name, std::size_t presets) {
    if (presets == 0) return join("Delete the bank ", bank_name, "? It is empty.");
    if (presets == 1)
        return join("Delete the bank ", bank_name, "? It has 1 preset. It will be lost, and this can't be undone.");
    return join("Delete the bank ", bank_name, "? It has ", number(presets), " presets. All ", number(presets),
                " will be lost, and this can't be undone.");
}

// Speaks of a bank that is already gone, so the caller needs its name and preset count from before
// the deletion. The name is only a view and mustn't point into the deleted bank.
std::string bank_deleted_text(std::string_view bank_name, std::size_t presets) {
    if (presets == 0) return join("Deleted the bank ", bank_name, ".");
    if (presets == 1) return join("Deleted the bank ", bank_name, " and its 1 preset.");
    return join("Deleted the bank ", bank_name, " and its ", number(presets), " presets.");
}

std::string no_empty_slots_text(std::string_view bank_name) {
    return join(bank_name, " has no empty slots.");
}

// Meant for at least one empty slot; `no_empty_slots_text` has the wording for none.
std::string only_empty_slots_text(std::string_view bank_name, std::size_t empty) {
    return join(bank_name, " has only ", number(empty), " empty slot", plural(empty),
                ". Filled slots are never removed.");
}

// `slot_count` is the size after the removal: 3 taken from 20 read "Removed 3 empty slots. Air now
// has 17."
std::string slots_removed_text(std::size_t count, std::string_view bank_name, std::size_t slot_count) {
    return join("Removed ", number(count), " empty slot", plural(count), ". ", bank_name, " now has ",
                number(slot_count), ".");
}

// Here too `slot_count` is the new size, with the added slots included.
std::string slots_added_text(std::size_t count, std::string_view bank_name, std::size_t slot_count) {
    return join("Added ", number(count), " slot", plural(count), ". ", bank_name, " now has ", number(slot_count), ".");
}

// Takes an index and a count: bank index 1 with 20 slots reads "Bank 2, Air, made with 20 slots."
std::string bank_made_text(std::size_t bank, std::string_view bank_name, std::size_t slot_count) {
    return join("Bank ", shown(bank), ", ", bank_name, ", made with ", number(slot_count), " slot", plural(slot_count),
                ".");
}

std::string made_bank_with_presets_text(std::string_view bank_name, std::size_t presets) {
    return join("Made the bank ", bank_name, " with ", number(presets), " preset", plural(presets), ".");
}

// The closing sentence is fixed, so this fits only when some presets were skipped and at least one
// was added; `already_has_all_text` covers none added.
std::string added_presets_text(std::size_t presets, std::string_view bank_name) {
    return join("Added ", number(presets), " preset", plural(presets), " to ", bank_name,
                ". The rest were already there.");
}

std::string already_has_all_text(std::string_view bank_name) {
    return join(bank_name, " already has all of them.");
}

// The limit is written out in the words, as in `limit_reached_text`, so both must be changed along
// with the limit itself.
std::string imported_to_limit_text(std::size_t presets) {
    return join("Imported ", number(presets), " preset", plural(presets),
                ". You reached the limit of 2,500, so the rest were left out.");
}

std::string banks_count_text(std::size_t banks) {
    return join(number(banks), " bank", plural(banks));
}

std::string bank_choice_text(std::size_t bank, std::string_view bank_name) {
    return join("bank ", shown(bank), ", ", bank_name);
}

std::string no_presets_to_scan_text(std::string_view bank_name) {
    return join(bank_name, " has no presets to scan.");
}

std::string scanning_text(std::string_view what) {
    return join("Scanning ", what, ".");
}

std::string all_on_skip_list_text(std::string_view bank_name) {
    return join("All the presets in ", bank_name, " are on the skip list.");
}

std::string now_on_text(std::string_view frequency_text, std::string_view bank_name) {
    return join("Now on ", frequency_text, ", ", bank_name, ".");
}

std::string no_control_data_text(std::string_view bank_name) {
    return join("No control channel in ", bank_name, " has data. Still trying.");
}

std::string saved_as_quick_preset_text(std::string_view label, std::size_t n) {
    return join("Saved ", label, " as quick preset ", number(n));
}

std::string renamed_to_text(std::string_view name) {
    return join("Renamed to ", name);
}

// Give it the same `largest` as `parse_count`, so that the range it names is the one accepted.
std::string type_a_number_text(std::uint64_t largest) {
    return join("Type a number from 1 to ", number(largest), ".");
}

Preset preset_with_typed_name(std::uint32_t hz, std::optional<Band> band, Mode mode, std::string_view typed) {
    Preset preset = new_preset(typed, hz, mode);
    preset.band = band;
    preset.mode = mode;
    // Done last, because the frequency text is made from the preset, which must have its final
    // band and mode by then. The test is on the preset's name and not on the typed text, so
    // whatever `new_preset` reduces to nothing counts as no name.
    if (preset.name.empty()) preset.name = preset_frequency_text(preset);
    return preset;
}

std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t largest) {
    const auto value = parse_plain_whole(text, largest);
    // The parser is given only the upper bound, so 0 is refused here.
    if (!value || *value < 1) return std::nullopt;
    return value;
}

PresetsListFill presets_list_fill(const Presets& presets, PresetsView view, std::optional<std::size_t> row) {
    PresetsListFill fill{view, {}, std::nullopt};
    const auto* slots = std::get_if<SlotRows>(&view);
    // Bank indexes end at size - 1: with 4 banks, a view of bank 4 is gone and the bank rows are
    // shown instead. The caller should go by `fill.view` afterwards, not by the view it asked for.
    if (slots && slots->bank < presets.banks.size()) {
        fill.rows = presets.slot_rows(slots->bank);
    } else {
        fill.view = BankRows{};
        fill.rows = presets.bank_rows();
    }
    // Row 7 of a list with 5 rows selects row 4. The empty check must come first, since size - 1
    // would wrap round to a huge index with no rows.
    if (!fill.rows.empty()) fill.selected = std::min(row.value_or(0), fill.rows.size() - 1);
    return fill;
}

std::string quick_preset_item_text(const Presets& presets, std::size_t n) {
    const auto preset = presets.quick_preset(n);
    // "&" marks the access key. Item 10 puts it before the 0, because "&10" would give it the key
    // 1, which item 1 already has.
    const std::string access = n == 10 ? std::string("1&0") : "&" + number(n);
    // The remainder turns 10 into Ctrl+0 and leaves 1 to 9 as they are. The tab sets the shortcut
    // apart from the item's name in a menu.
    return join("Quick preset ", access, ": ", preset ? preset_label(*preset) : std::string("empty"), "\tCtrl+",
                number(n % 10));
}

}  // namespace bw
