/*
 * Decides what the preset windows show and say, without touching a window or changing the store,
 * which it takes only by const reference. The list helpers work on 0-based rows and banks, while
 * quick presets are numbered from 1. For an import, `read_station_file` yields the raw bytes or a
 * sentence to say, `import_question` words the offer using `collect_quick_preset_offers`, and
 * `brought_in_text` reports the counts. The remaining functions mostly join labels and numbers
 * into finished sentences.
 */
#include "src/presets/presets/commands.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {
namespace {

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

// `key` is already folded.
bool begins_with_letter(std::string_view name, char32_t key) {
    if (name.empty()) return false;
    std::size_t pos = 0;
    return simple_case_fold(next_code_point(name, pos)) == key;
}

}  // namespace

std::vector<std::string> presets_row_names(const Presets& presets, const PresetsView& view) {
    std::vector<std::string> names;
    // A slot view whose bank index is past the end falls through to the bank names instead of
    // indexing out of range.
    if (const auto* slots = std::get_if<SlotRows>(&view); slots && slots->bank < presets.banks.size()) {
        // Empty slots still add an empty string, so a position in the result is also the slot's
        // index.
        for (const Slot& slot : presets.banks[slots->bank].slots) names.push_back(slot ? slot->name : std::string());
        return names;
    }
    for (const Bank& bank : presets.banks) names.push_back(bank.name);
    return names;
}

std::optional<std::size_t> find_row_by_letters(const std::vector<std::string>& names, std::size_t start,
                                               char32_t typed) {
    const std::size_t n = names.size();
    if (n == 0) return std::nullopt;
    // A `start` past the end is clamped to the last row; the subtraction is sound only because an
    // empty list has already returned.
    start = std::min(start, n - 1);
    const char32_t key = simple_case_fold(typed);
    // With 4 rows and `start` 2, the rows tried are 3, 0 and 1, and row 2 only after the loop.
    // Pressing the same letter again therefore steps through the matches, and stays put when the
    // current row is the only one.
    for (std::size_t k = 1; k < n; ++k) {
        const std::size_t row = (start + k) % n;
        if (begins_with_letter(names[row], key)) return row;
    }
    if (begins_with_letter(names[start], key)) return start;
    return std::nullopt;
}

std::size_t list_bank_index(const Presets& presets, const PresetsView& view, std::optional<std::size_t> selected) {
    // This index is returned without a check against the number of banks; only a selected row is
    // clamped.
    if (const auto* slots = std::get_if<SlotRows>(&view)) return slots->bank;
    if (!selected || presets.banks.empty()) return 0;
    return std::min(*selected, presets.banks.size() - 1);
}

std::size_t default_add_bank(const Presets& presets, const PresetsView& view) {
    std::optional<std::size_t> bank;
    if (const auto* slots = std::get_if<SlotRows>(&view))
        bank = slots->bank;
    else
        bank = presets.current_bank();
    // Covers both sources at once: a slot view's index past the end is dropped here just like a
    // missing current bank.
    if (bank && *bank < presets.banks.size()) return *bank;
    // Index 1 is bank 2. With no banks at all the result is still 0, which then names no bank.
    return presets.banks.size() >= 2 ? 1 : 0;
}

Result<std::string> read_station_file(const std::filesystem::path& path) {
    std::error_code ec;
    // The `error_code` overload reports a missing or unreadable file through `ec` instead of
    // throwing.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return failure(file_unreadable_text(ec.message()));
    if (size > largest_station_file) return failure(std::string(file_too_large_text));
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure(file_unreadable_text("it couldn't be opened"));
    // Read in pieces up to one byte past the limit, which tells a file that grew since its size was taken.
    std::string bytes;
    std::string piece(1 << 16, '\0');
    while (bytes.size() <= largest_station_file) {
        // The limit is 16,777,216 bytes, or 256 full pieces of 65,536. After those, `want` is 1:
        // if that byte arrives the file is too large, and if not it is exactly at the limit and
        // accepted.
        const std::size_t want = std::min(piece.size(), largest_station_file + 1 - bytes.size());
        in.read(piece.data(), static_cast<std::streamsize>(want));
        // Append before testing the stream: the last, short read sets the fail state yet still
        // delivered `gcount` bytes.
        bytes.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    // Only `bad` counts as an error, since reaching the end of the file normally sets the eof and
    // fail bits.
    if (in.bad()) return failure(file_unreadable_text("it couldn't be read to the end"));
    if (bytes.size() > largest_station_file) return failure(std::string(file_too_large_text));
    return bytes;
}

std::vector<std::pair<std::string, std::string>> import_file_filters() {
    std::vector<std::pair<std::string, std::string>> filters;
    std::string_view rest = import_filter_text;
    while (!rest.empty()) {
        // The last entry has no bar after it; `find` then gives npos and `substr` takes all that
        // is left.
        const std::size_t bar = rest.find('|');
        const std::string_view name = rest.substr(0, bar);
        // The name keeps its parentheses, and the pattern is the text inside the last pair: "All
        // files (*.*)" gives "*.*". Without an opening parenthesis the whole name serves as the
        // pattern.
        const std::size_t open = name.rfind('('), close = name.rfind(')');
        const std::string_view pattern =
            open != std::string_view::npos && close > open ? name.substr(open + 1, close - open - 1) : name;
        filters.emplace_back(std::string(name), std::string(pattern));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return filters;
}

std::vector<std::uint32_t> collect_quick_preset_offers(const std::vector<ImportedPreset>& stations) {
    std::vector<std::uint32_t> offers;
    // Repeated numbers are kept, because `import_question` counts them to word its sentence.
    for (const ImportedPreset& s : stations)
        if (s.quick_preset && *s.quick_preset >= 1 && *s.quick_preset <= quick_preset_count)
            offers.push_back(*s.quick_preset);
    return offers;
}

std::optional<ImportQuestion> import_question(const Presets& presets, const std::vector<ImportedPreset>& stations,
                                              std::string_view bank_name) {
    const std::vector<std::uint32_t> offers = collect_quick_preset_offers(stations);
    if (offers.empty()) return std::nullopt;
    // Dereferencing the two iterators below relies on the empty case having returned above.
    const auto [lo_it, hi_it] = std::minmax_element(offers.begin(), offers.end());
    const std::string lo = number(*lo_it), hi = number(*hi_it);
    // One occupied slot among the offered numbers is enough to add the warning and make No the
    // default answer.
    const bool filled =
        std::any_of(offers.begin(), offers.end(), [&](std::uint32_t n) { return presets.quick_preset(n).has_value(); });
    std::string subject, predicate;
    if (stations.size() == 1) {
        subject = "This preset";
        predicate = "is numbered " + lo + ". Make it quick preset " + lo + " too?";
    } else if (*lo_it < *hi_it) {
        subject = "These presets";
        predicate = "are numbered " + lo + " to " + hi + ". Make them quick presets " + lo + " to " + hi + " too?";
    } else if (offers.size() == 1) {
        subject = "These presets";
        predicate = "include one numbered " + lo + ". Make it quick preset " + lo + " too?";
    } else {
        // Several carry the one number: the last of them in the file ends up in that slot.
        subject = "These presets";
        predicate = "include " + number(offers.size()) + " numbered " + lo + ". Make the last of them quick preset " +
                    lo + " too?";
    }
    std::string warning;
    if (filled) warning = " Quick presets you already have in those slots move to " + std::string(bank_name) + ".";
    return ImportQuestion{subject + " " + predicate + warning, !filled};
}

std::string brought_in_text(const ImportResult& result) {
    // When the limit stopped the import, the count of presets already there is left out.
    if (result.stopped) return imported_to_limit_text(result.added);
    std::string text = number(result.added) + (result.added == 1 ? " preset" : " presets") + " brought in.";
    if (result.already_there > 0)
        text += " " + number(result.already_there) + (result.already_there == 1 ? " was" : " were") + " already there.";
    return text;
}

// Appends to `presets` without clearing it, so entries the caller already put there stay in front.
void wwv_frequency_texts(std::span<const std::uint32_t> frequencies, std::vector<Preset>& presets) {
    for (const std::uint32_t hz : frequencies)
        presets.push_back(new_preset("WWV " + mhz_text(hz) + " MHz", hz, Mode::Am));
}

std::string list_as_bank_text(const StationsAsBank& done, std::string_view bank_name, std::string_view last_sentence) {
    std::string text;
    if (done.bank) {
        if (done.made)
            text = made_bank_with_presets_text(bank_name, done.added);
        else if (done.added == 0)
            text = already_has_all_text(bank_name);
        else
            text = added_presets_text(done.added, bank_name);
        // The caller's closing sentence is said only when something was added, so it never follows
        // the text for a bank that already held everything.
        if (done.added > 0 && !last_sentence.empty()) text += " " + std::string(last_sentence);
    }
    // The limit sentence stands alone when no bank was involved; otherwise it comes last, after a
    // space.
    if (done.limit)
        text = text.empty() ? std::string(limit_reached_text) : text + " " + std::string(limit_reached_text);
    return text;
}

std::string tuned_to_text(std::string_view label) {
    return "Tuned to " + std::string(label);
}

std::string already_in_presets_text(std::string_view label) {
    return std::string(label) + " is already in your presets. F2 in the list renames it.";
}

std::string deleted_text(std::string_view label) {
    return "Deleted " + std::string(label);
}

std::string recalled_quick_preset_text(std::size_t n, std::string_view label) {
    return "Quick preset " + number(n) + ", " + std::string(label);
}

// The general sentence builds its shortcut from the digit, which works for 1 to 9; 10 has no
// single digit key, so its sentence points to the menu instead.
std::string empty_quick_preset_text(std::size_t n) {
    // clang-format off
    if (n == 10) return "Quick preset 10 is empty. Save as a quick preset, in the Presets menu, saves the frequency you're on there.";
    // clang-format on
    return "Quick preset " + number(n) + " is empty. Ctrl+Shift+" + number(n) + " saves the frequency you're on there.";
}

std::string quick_preset_already_text(std::size_t n, std::string_view label) {
    return "Quick preset " + number(n) + " is already " + std::string(label) + ".";
}

// Nothing is added after the reason, not even a full stop, so the reason's own ending closes the
// sentence.
std::string file_unreadable_text(std::string_view reason) {
    return "That file couldn't be read: " + std::string(reason);
}

}  // namespace bw
