#pragma once
// The decisions around the preset store that the window code only carries out: the save of
// presets.txt with its two marks, what start-up and the tick's retry put in place, and what each
// Save of the name window's preset purposes does to the store and says.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/presets/bands.h"
#include "src/presets/presets.h"
#include "src/presets/presets/file.h"

namespace bw {

// The two marks beside the store that the save reads.
struct PresetsMarks {
    bool unreadable = false;   // presets.txt was there at start-up but couldn't be read: never write it
    bool old_pending = false;  // the store came from the old one-list file, still to be set aside

    bool operator==(const PresetsMarks&) const = default;
};

// Refused while the file is unreadable; while the old file is pending it is set aside first (a
// failed move fails the save, and the mark clears once it is moved or when there is no file);
// then the whole store is written. Whether presets.txt was written.
bool save_presets_file(const std::filesystem::path& path, const Presets& presets, PresetsMarks& marks);

// What a load puts in place of the store.
struct PresetsTaken {
    Presets presets;
    PresetsMarks marks;
    bool first_run = false;  // no presets.txt: the first run
    bool save_now = false;   // an old file to set aside and rewrite, or the first run's store

    bool operator==(const PresetsTaken&) const = default;
};

PresetsTaken presets_at_startup(PresetsLoad load);
// What a later reading of a file that was unreadable at start-up puts in place.
PresetsTaken presets_read_later(LoadedPresets loaded);

// The tick's retry of a presets.txt that couldn't be read at start-up: nothing while it isn't
// marked unreadable; nothing while a dialog is open, since a dialog holds bank and slot indexes
// into the store that the one read would replace; nothing while the file still can't be read.
std::optional<PresetsTaken> presets_retry(const std::filesystem::path& path, const PresetsMarks& marks,
                                          bool dialog_open);

// What the radio was tuned to when the name window opened.
struct TunedStation {
    std::optional<Band> band;
    std::uint32_t frequency = 0;  // Hz
    Mode mode = Mode::Wfm;
};

// What a Save of the name window does once the store has been changed, or has refused.
struct NameSave {
    enum class Then : std::uint8_t {
        Say,                 // nothing changed: say the sentence, when there is one
        SaveAndRefill,       // save, refill the list keeping its selection, and say it when it saved
        SaveAndShowBank,     // save, show the bank rows with `bank` selected, and say it when it saved
        AskSlotCount,        // the new bank's name is kept: ask how many slots it gets
    };
    Then then = Then::Say;
    std::string sentence;
    std::size_t bank = 0;

    bool operator==(const NameSave&) const = default;
};

// The station into an empty slot under the typed name (its frequency text when empty).
NameSave save_in_slot(Presets& presets, std::size_t bank, std::size_t slot, const TunedStation& station,
                      std::string_view text);
// Quick preset n (1-10) becomes the tuned station: the preset at `tuned_preset` moves there when
// it is still on the station's frequency, else a new preset is made; then it takes the name.
NameSave save_as_quick_preset(Presets& presets, std::optional<SlotPlace> tuned_preset, std::size_t n,
                              const TunedStation& station, std::string_view text);
NameSave rename_preset(Presets& presets, std::size_t bank, std::size_t slot, std::string_view text);
// The new bank's name waits in `pending_bank_name` for its slot count.
NameSave name_new_bank(std::string& pending_bank_name, std::string_view text);
NameSave rename_bank_to(Presets& presets, std::size_t bank, std::string_view text);
NameSave make_bank_with_slots(Presets& presets, std::string_view pending_bank_name, std::string_view text);
NameSave add_typed_slots(Presets& presets, std::size_t bank, std::string_view text);
NameSave remove_typed_empty_slots(Presets& presets, std::size_t bank, std::string_view text);

}  // namespace bw
