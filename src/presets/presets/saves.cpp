/*
 * Applies what the user typed to the preset store and decides when that store may be written to
 * disk. The editing functions change the store in memory only and return a NameSave that tells the
 * caller whether to speak, save or ask a further question; a refused entry comes back as something
 * to say, with no save asked for. The loading functions turn the result of a read into a store
 * plus marks, and the saving function obeys those marks, so the store and its marks must be taken
 * over together.
 */
#include "src/presets/presets/saves.h"

#include <utility>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/presets/presets/texts.h"

namespace bw {
namespace {

NameSave say(std::string_view sentence) { return NameSave{NameSave::Then::Say, std::string(sentence), 0}; }

NameSave saved(std::string sentence) { return NameSave{NameSave::Then::SaveAndRefill, std::move(sentence), 0}; }

// Only the limit is the user's to hear; an index that no longer fits the store says nothing.
NameSave refusal(const PresetError& error) {
    return say(error.kind == PresetError::Kind::LimitReached ? limit_reached_text : std::string_view());
}

}  // namespace

bool save_presets_file(const std::filesystem::path& path, const Presets& presets, PresetsMarks& marks) {
    // After a failed read the store in memory is the default one, and writing it would replace the
    // user's presets that are still on disk.
    if (marks.unreadable) return false;
    if (marks.old_pending) {
        // If the rename fails the mark stays set and nothing is written, so the next save tries
        // again. A path with no file has nothing to set aside.
        if (path_taken(path) && !move_old_presets_aside(path)) return false;
        // Cleared before the write: should the write fail, the old file already has its new name
        // and the next save only needs to write.
        marks.old_pending = false;
    }
    return write_presets(path, presets).has_value();
}

PresetsTaken presets_at_startup(PresetsLoad load) {
    PresetsTaken taken{std::move(load.presets), {}, false, false};
    switch (load.outcome) {
        case PresetsLoad::Outcome::Read:
            break;
        case PresetsLoad::Outcome::ReadOld:
            // Both are needed: the save converts the file at once, and the mark makes that save
            // set the old file aside first.
            taken.marks.old_pending = true;
            taken.save_now = true;
            break;
        case PresetsLoad::Outcome::Missing:
            taken.first_run = true;
            taken.save_now = true;
            break;
        case PresetsLoad::Outcome::Unreadable:
            // No save is requested here, and the mark blocks later ones until a retry reads the
            // file.
            taken.marks.unreadable = true;
            break;
    }
    return taken;
}

PresetsTaken presets_read_later(LoadedPresets loaded) {
    PresetsTaken taken{std::move(loaded.presets), {}, false, false};
    taken.marks.old_pending = loaded.old_format;
    taken.save_now = loaded.old_format;
    return taken;
}

std::optional<PresetsTaken> presets_retry(const std::filesystem::path& path, const PresetsMarks& marks,
                                          bool dialog_open) {
    // Does nothing once the store has been read, and waits while a dialog is open so that the
    // store isn't swapped underneath it. Each call makes a single reading with no pause, so the
    // caller can repeat it; saving resumes when the caller takes over the returned marks.
    if (!marks.unreadable || dialog_open) return std::nullopt;
    auto loaded = load_presets(path);
    if (!loaded) return std::nullopt;
    return presets_read_later(std::move(*loaded));
}

NameSave save_in_slot(Presets& presets, std::size_t bank, std::size_t slot, const TunedStation& station,
                      std::string_view text) {
    Preset preset = preset_with_typed_name(station.frequency, station.band, station.mode, text);
    // The label is made now because the preset is moved into the store on the next step.
    const std::string label = preset_label(preset);
    if (auto put = presets.put_preset(bank, slot, std::move(preset)); !put) return refusal(put.error());
    presets.set_current_bank(bank);
    return saved(saved_in_slot_text(label, slot, presets.banks[bank].name));
}

NameSave save_as_quick_preset(Presets& presets, std::optional<SlotPlace> tuned_preset, std::size_t n,
                              const TunedStation& station, std::string_view text) {
    // n counts from 1, so quick preset 3 is slots[2] of the first bank; refusing 0 here keeps n -
    // 1 from wrapping round.
    if (presets.banks.empty() || n < 1 || n > quick_preset_count || n > presets.banks[0].slots.size()) return say("");
    // The tuned preset is moved only if its place still exists, is filled and holds the station's
    // frequency. The order of the tests matters, as each one makes the next lookup valid. After
    // tuning elsewhere the frequencies differ and a new preset is made instead.
    const bool move = tuned_preset && tuned_preset->first < presets.banks.size() &&
                      tuned_preset->second < presets.banks[tuned_preset->first].slots.size() &&
                      presets.banks[tuned_preset->first].slots[tuned_preset->second] &&
                      presets.banks[tuned_preset->first].slots[tuned_preset->second]->frequency == station.frequency;
    if (move) {
        if (auto made = presets.make_quick_preset(tuned_preset->first, tuned_preset->second, n); !made)
            return refusal(made.error());
    } else {
        Preset preset = preset_with_typed_name(station.frequency, station.band, station.mode, "");
        if (auto put = presets.put_preset(0, n - 1, std::move(preset)); !put) return refusal(put.error());
    }
    // Looked up only after the store has changed, since a reference taken earlier might no longer
    // be valid. Both paths get their final name below, so a moved preset loses its old name to the
    // typed one or to its frequency text.
    Slot& quick = presets.banks[0].slots[n - 1];
    if (!quick) return say("");
    const std::string name = clean_name(text);
    quick->name = name.empty() ? preset_frequency_text(*quick) : name;
    return saved(saved_as_quick_preset_text(preset_label(*quick), n));
}

NameSave rename_preset(Presets& presets, std::size_t bank, std::size_t slot, std::string_view text) {
    // The indexes may be out of date by the time the name is typed, so bank, slot and content are
    // checked in that order before the slot is dereferenced.
    if (bank >= presets.banks.size() || slot >= presets.banks[bank].slots.size() || !presets.banks[bank].slots[slot])
        return say("");
    Preset& preset = *presets.banks[bank].slots[slot];
    const std::string name = clean_name(text);
    preset.name = name.empty() ? preset_frequency_text(preset) : name;
    return saved(renamed_to_text(preset_label(preset)));
}

NameSave name_new_bank(std::string& pending_bank_name, std::string_view text) {
    const std::string name = clean_name(text);
    // Only the pending name changes; the store gains no bank until the slot count is accepted, so
    // giving up at that question leaves it as it was.
    pending_bank_name = name.empty() ? std::string(new_bank_name) : name;
    return NameSave{NameSave::Then::AskSlotCount, {}, 0};
}

NameSave rename_bank_to(Presets& presets, std::size_t bank, std::string_view text) {
    const std::string name = clean_name(text);
    // Unlike a preset, which falls back to its frequency text, a bank keeps its old name when
    // nothing readable was typed.
    if (name.empty()) return say("");
    if (!presets.rename_bank(bank, name)) return say("");
    return saved(renamed_to_text(name));
}

NameSave make_bank_with_slots(Presets& presets, std::string_view pending_bank_name, std::string_view text) {
    // An unreadable count or one above the limit is answered before the bank is added, so a bad
    // entry leaves no half-made bank behind.
    const auto count = parse_count(text, preset_limit);
    if (!count) return say(type_a_number_text(preset_limit));
    const std::size_t bank = presets.add_bank(pending_bank_name, static_cast<std::size_t>(*count));
    return NameSave{NameSave::Then::SaveAndShowBank,
                    bank_made_text(bank, presets.banks[bank].name, static_cast<std::size_t>(*count)), bank};
}

NameSave add_typed_slots(Presets& presets, std::size_t bank, std::string_view text) {
    const auto count = parse_count(text, preset_limit);
    if (!count) return say(type_a_number_text(preset_limit));
    const auto added = presets.add_slots(bank, static_cast<std::size_t>(*count));
    // This return also guards the bank lookup below, which relies on add_slots having accepted the
    // index.
    if (!added) return say(quick_presets_fixed_text);
    return saved(slots_added_text(static_cast<std::size_t>(*count), presets.banks[bank].name, *added));
}

NameSave remove_typed_empty_slots(Presets& presets, std::size_t bank, std::string_view text) {
    // The bank's own slot count is the upper bound: in a bank of 12, typing 13 is turned away with
    // a sentence built from 12. An index past the last bank gives 0 and never reaches into the
    // store here.
    const std::size_t slots = bank < presets.banks.size() ? presets.banks[bank].slots.size() : 0;
    const auto count = parse_count(text, slots);
    if (!count) return say(type_a_number_text(slots));
    const auto removed = presets.remove_empty_slots(bank, static_cast<std::size_t>(*count));
    if (!removed) {
        switch (removed.error().kind) {
            case PresetError::Kind::NoEmptySlots:
                return say(no_empty_slots_text(presets.banks[bank].name));
            case PresetError::Kind::OnlyEmptySlots:
                // The error carries the count for this sentence, so the user can type a number
                // that fits.
                return say(only_empty_slots_text(presets.banks[bank].name, removed.error().count));
            default:
                return say(quick_presets_fixed_text);
        }
    }
    return saved(slots_removed_text(static_cast<std::size_t>(*count), presets.banks[bank].name, *removed));
}

}  // namespace bw
