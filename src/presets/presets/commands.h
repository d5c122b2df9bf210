#pragma once
// What the preset windows of the main window decide without a window: the presets list's
// type-ahead, the bank the Add a preset dialog offers first, the import's quick-preset question
// and its result, the reading of another program's station file, the WWV time-station presets,
// and the sentences of those windows that the store's own texts don't hold.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/base/result.h"
#include "src/presets/bands.h"
#include "src/presets/presets.h"
#include "src/presets/presets/station_lists.h"
#include "src/presets/presets/texts.h"

namespace bw {

// ---- The presets list ----

// The bare names the type-ahead searches: each slot's preset name (empty for an empty slot) of the
// bank shown, else each bank's name.
std::vector<std::string> presets_row_names(const Presets& presets, const PresetsView& view);

// The row after `start` (wrapping round, `start` itself last) whose name begins, in lower case,
// with the typed character in lower case; none with no rows or no match.
std::optional<std::size_t> find_row_by_letters(const std::vector<std::string>& names, std::size_t start,
                                               char32_t typed);

// The bank the list points at: the one shown, else the selected bank row clamped to the last bank
// (0 when nothing is selected).
std::size_t list_bank_index(const Presets& presets, const PresetsView& view, std::optional<std::size_t> selected);

// ---- The Add a preset dialog ----

// The bank shown in the list, else the bank marked as shown, when it is there; otherwise bank 2
// when there are two or more banks, else Quick presets.
std::size_t default_add_bank(const Presets& presets, const PresetsView& view);

// ---- Bringing in presets ----

// Station files above this are refused before they are read.
inline constexpr std::uintmax_t largest_station_file = 16 * 1024 * 1024;

// The whole file, at most 16 MB; the error is the sentence to say.
Result<std::string> read_station_file(const std::filesystem::path& path);

// The quick-preset numbers the stations carry, in file order, only those from 1 to 10.
std::vector<std::uint32_t> collect_quick_preset_offers(const std::vector<ImportedPreset>& stations);

struct ImportQuestion {
    std::string text;
    bool yes_is_default = true;  // no quick preset in those slots would move
    bool operator==(const ImportQuestion&) const = default;
};
// Whether the numbered stations should become quick presets with their numbers; none when no
// station carries a number from 1 to 10. `bank_name` is where displaced quick presets go.
std::optional<ImportQuestion> import_question(const Presets& presets, const std::vector<ImportedPreset>& stations,
                                              std::string_view bank_name);

// "{} {} brought in.{}" or, stopped by the limit, the imported-to-limit sentence.
std::string brought_in_text(const ImportResult& result);

// The six WWV time-signal frequencies, Hz.
inline constexpr std::uint32_t wwv_frequencies[] = {2'500'000,  5'000'000,  10'000'000,
                                                    15'000'000, 20'000'000, 25'000'000};
// Appends one preset per frequency, "WWV {} MHz", AM where no band holds it.
void wwv_frequency_texts(std::span<const std::uint32_t> frequencies, std::vector<Preset>& presets);
inline constexpr std::string_view wwv_bank_name = "WWV";
inline constexpr std::string_view wwv_note =
    "They need the shortwave bands: a stick that reaches below 25 megahertz and a long wire.";

// What `add_list_as_bank` says of a store's answer, before the caller's first sentence; empty when
// the store made no bank.
std::string list_as_bank_text(const StationsAsBank& done, std::string_view bank_name, std::string_view last_sentence);

// ---- Sentences and titles ----
std::string tuned_to_text(std::string_view label);
std::string already_in_presets_text(std::string_view label);
std::string deleted_text(std::string_view label);
std::string recalled_quick_preset_text(std::size_t n, std::string_view label);
std::string empty_quick_preset_text(std::size_t n);
std::string quick_preset_already_text(std::size_t n, std::string_view label);
std::string file_unreadable_text(std::string_view reason);

inline constexpr std::string_view banks_text = "Banks.";
inline constexpr std::string_view quick_presets_first_text = "Quick presets always stays bank 1.";
inline constexpr std::string_view no_other_bank_text =
    "There's no other bank to move it to. Presets menu, New bank, makes one.";
inline constexpr std::string_view preset_not_saved_text = "The preset couldn't be saved.";
inline constexpr std::string_view list_failed_text = "The list couldn't be opened.";
inline constexpr std::string_view no_banks_checked_text = "No banks are checked.";
inline constexpr std::string_view checked_banks_empty_text = "The checked banks have no presets to scan.";
inline constexpr std::string_view no_presets_found_text = "No presets were found in that file.";
inline constexpr std::string_view file_too_large_text = "That file couldn't be read: it is larger than 16 MB.";
inline constexpr std::string_view first_run_import_question =
    "Do you want to bring presets over from another program, like a favorites list or an airwaves.conf "
    "file?\r\n\r\nYes: pick the file.\r\nNo: start with just the empty Quick presets. You can still bring presets in "
    "later, from the Presets menu.";

inline constexpr std::string_view delete_bank_caption = "Delete bank";
inline constexpr std::string_view move_to_bank_title = "Move to which bank?";
inline constexpr std::string_view save_here_quick_title = "Which quick preset, 1 to 10?";
inline constexpr std::string_view quick_slot_title = "Which quick preset slot, 1 to 10?";
inline constexpr std::string_view import_bank_title = "Put the imported presets in which bank?";
// The file-open dialog's filters, "name (pattern)" each, split by "|"; the first is selected.
inline constexpr std::string_view import_filter_text = "Preset files (*.conf;*.txt;*.ini)|All files (*.*)";
// The filters as (name, pattern) pairs.
std::vector<std::pair<std::string, std::string>> import_file_filters();
inline constexpr std::string_view import_dialog_title = "Bring in presets from another program";
inline constexpr std::string_view my_presets_name = "My presets";

}  // namespace bw
