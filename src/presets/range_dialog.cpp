/*
 * Supplies the range dialog's starting texts, turns the typed ones back into a range and words the
 * outcome. Values are whole Hz inside and text in the fields, with start and end in MHz and the
 * step in kHz. `check_range_fields` is the way back from fields to a range, and it gives either a
 * range that passed `check_range` or one error with the field to focus. Nothing is kept between
 * calls.
 */
#include "src/presets/range_dialog.h"

#include <algorithm>
#include <cstdio>

#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

std::string step_khz_text(std::uint32_t hz) {
    char text[32];
    // The three padded digits keep the zeros after the point: 200 Hz is "0.200", not "0.2" by way
    // of "0.2" hundredths lost, and 12,500 Hz is "12.500".
    std::snprintf(text, sizeof text, "%u.%03u", hz / 1000, hz % 1000);
    // Trailing zeros are dropped only as far as the point, so 10,000 Hz goes from "10.000" to
    // "10." and then "10", never "1".
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::uint32_t default_range_step(Mode mode) {
    switch (mode) {
        case Mode::Am:
            return 5'000;
        case Mode::Nfm:
        case Mode::P25:
            return 12'500;
        case Mode::Wfm:
            return 200'000;
        case Mode::Usb:
        case Mode::Lsb:
            return 1'000;
        case Mode::Cw:
            return 200;
    }
    // Reached only by a mode value without a case above.
    return 5'000;
}

// The name and the end start empty, so pressing OK on an untouched dialog is refused at the name.
RangeFields add_range_fields(std::uint32_t tuned_hz, Mode mode) {
    return RangeFields{"", mhz_digits(tuned_hz), "", step_khz_text(default_range_step(mode)), mode};
}

// The values are matched by position, and the first four are all text, so a swapped start and end
// would still compile.
RangeFields change_range_fields(const ScanRange& range) {
    return RangeFields{range.name, mhz_digits(range.start), mhz_digits(range.end), step_khz_text(range.step),
                       range.mode};
}

// Stops at the first failure, so with several bad fields the order here decides which one the user
// hears about. The range is built only once all four texts have been read.
std::expected<ScanRange, RangeFieldError> check_range_fields(const RangeFields& fields) {
    const auto refuse = [](const char* message, RangeField field) {
        return std::unexpected(RangeFieldError{message, field});
    };
    const std::string name = clean_name(fields.name);
    if (name.empty()) return refuse("Type a name for the range.", RangeField::Name);
    const auto start = parse_mhz(fields.start);
    if (!start) return refuse("Type the start in megahertz, like 28.000.", RangeField::Start);
    const auto end = parse_mhz(fields.end);
    if (!end) return refuse("Type the end in megahertz, like 28.070.", RangeField::End);
    const auto step = parse_step(fields.step);
    if (!step) return refuse("Type the step in kilohertz, like 0.2 for 200 Hz, or 12.5.", RangeField::Step);
    ScanRange range = ScanRange::create(name, *start, *end, *step, fields.mode);
    // `check_range` gives a sentence but no field, so the field is worked out here: a start of
    // 28.070 with an end of 28.000 sends the focus to the end, and any other refusal to the step.
    if (const auto refused = check_range(range))
        return std::unexpected(RangeFieldError{*refused, *start < *end ? RangeField::Step : RangeField::End});
    return range;
}

std::string range_saved_text(bool changed, const ScanRange& range) {
    const char* how = fits_one_tuning(range) ? "Find signals looks at all of it at once."
                                             : "It's wider than the radio hears at once, so it's scanned step by step.";
    return std::string(changed ? "Changed" : "Added") + " " + range.name + ". " + how;
}

std::string delete_range_question(std::string_view name) {
    return "Delete " + std::string(name) + "?";
}
std::string range_deleted_text(std::string_view name) {
    return "Deleted " + std::string(name);
}

std::optional<std::size_t> range_row_to_select(std::size_t rows, std::optional<std::size_t> wanted) {
    if (rows == 0) return std::nullopt;
    // After the last of 5 rows is deleted, wanted row 4 becomes row 3. The return above keeps
    // `rows - 1` from wrapping round at 0.
    return std::min(wanted.value_or(0), rows - 1);
}

}  // namespace bw
