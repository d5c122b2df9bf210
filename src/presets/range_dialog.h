#pragma once
// The range dialog's words: what its fields hold when it opens, the checks its OK runs in their
// order with the field each failure sends the focus to, and the sentences that end it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/presets/bands.h"
#include "src/presets/ranges.h"

namespace bw {

inline constexpr const char* scan_ranges_window_failed = "The scan ranges window couldn't be opened.";
inline constexpr const char* range_window_failed = "The range window couldn't be opened.";
inline constexpr const char* empty_ranges_text = "The list is empty. Add makes a range.";
inline constexpr const char* pick_a_range_text = "Pick a range in the list first.";
inline constexpr const char* ranges_not_saved_text = "Your scan ranges couldn't be saved.";

// A step in kHz as the dialog shows it: 12,500 Hz is "12.5", 5,000 is "5", 200 is "0.2".
std::string step_khz_text(std::uint32_t hz);
// The step a new range of the mode starts with, Hz.
std::uint32_t default_range_step(Mode mode);

// The dialog's five fields as text, the mode as its index in the mode list.
struct RangeFields {
    std::string name, start, end, step;
    Mode mode = Mode::Am;
    bool operator==(const RangeFields&) const = default;
};
RangeFields add_range_fields(std::uint32_t tuned_hz, Mode mode);
RangeFields change_range_fields(const ScanRange& range);

// The field a failed check puts the focus in.
enum class RangeField : std::uint8_t { Name, Start, End, Mode, Step };
struct RangeFieldError {
    std::string message;
    RangeField field = RangeField::Name;
    bool operator==(const RangeFieldError&) const = default;
};
// The typed fields made into a range, or the first failing check's sentence and field.
std::expected<ScanRange, RangeFieldError> check_range_fields(const RangeFields& fields);

// "Added 2 meter simplex. Find signals looks at all of it at once."
std::string range_saved_text(bool changed, const ScanRange& range);
// "Delete 2 meter simplex?" and "Deleted 2 meter simplex".
std::string delete_range_question(std::string_view name);
std::string range_deleted_text(std::string_view name);

// The row to select after a refill: none for an empty list, else the wanted row (0 when none is
// wanted) kept inside the list.
std::optional<std::size_t> range_row_to_select(std::size_t rows, std::optional<std::size_t> wanted);

}  // namespace bw
