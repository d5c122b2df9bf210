#include "src/sky/skysession/records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

constexpr std::string_view header =
    "Planes and ACARS records, kept by Brindlewick's SDR. Each line: the record, its number, what it was, and when.";
constexpr std::string_view piece_mark = " | ";

// A what or when text as the file keeps it: on one line, trimmed, and without the " | " that the
// reader would take for the end of the piece (nor, in the what, an end of " |", which the " | "
// after it would complete). Such a bar is written as a broken bar. The reader keeps its pieces
// the same way, so a record read, written and read again is the record that was read.
std::string piece_text(std::string_view text, bool last) {
    const std::string line = one_line_text(text);
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const bool space_before = i > 0 && line[i - 1] == ' ';
        const bool space_after = i + 1 < line.size() ? line[i + 1] == ' ' : !last;
        if (line[i] == '|' && space_before && space_after)
            out += "\xC2\xA6";
        else
            out += line[i];
    }
    return out;
}

// The record of one line: its kind and what it holds; none for a line that doesn't read.
std::optional<std::pair<std::size_t, PlaneRecord>> parse_record_line(std::string_view line) {
    const auto colon = line.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim_white_space(line.substr(0, colon));
    std::size_t kind = 0;
    while (kind < record_kinds && record_names[kind] != name) ++kind;
    if (kind == record_kinds) return std::nullopt;

    std::vector<std::string_view> pieces;
    std::string_view rest = line.substr(colon + 2);
    for (;;) {
        const auto mark = rest.find(piece_mark);
        pieces.push_back(rest.substr(0, mark));
        if (mark == std::string_view::npos) break;
        rest.remove_prefix(mark + piece_mark.size());
    }
    const auto value = parse_decimal(trim_white_space(pieces[0]));
    // A number too large for a double is no reading of a record either.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    PlaneRecord record;
    record.value = *value;
    if (pieces.size() > 1) record.what = piece_text(pieces[1], false);
    if (pieces.size() > 2) record.when = piece_text(pieces[2], true);
    return std::pair{kind, std::move(record)};
}

void take_line(PlaneRecords& records, std::string_view line) {
    if (auto read = parse_record_line(line)) records[read->first] = std::move(read->second);
}

// One decimal, halves away from zero, in the shortest form that reads back: 12, 123.4, 0.5.
// From 2^52 up every double is a whole number already, and ten times one near the largest would
// be infinite, which the reader refuses; a small negative value rounds to 0, never "-0". A value
// that is no finite number is written as the nearest one that is.
std::string record_number_text(double value) {
    if (std::isnan(value)) value = 0.0;
    value = std::clamp(value, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    const double tenths = std::abs(value) >= 0x1p52 ? value : std::round(value * 10.0) / 10.0 + 0.0;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, tenths);
    return std::string(buffer, written.ptr);
}

}  // namespace

Result<PlaneRecords> read_plane_records(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / path_from_utf8(plane_records_file_name);
    if (!path_taken(path)) return PlaneRecords{};
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return failure("the plane records file couldn't be read");
    auto lines = read_text_lines(path);
    if (!lines) return failure("the plane records file couldn't be read");
    PlaneRecords records;
    for (const auto& line : *lines) take_line(records, line);
    return records;
}

PlaneRecords parse_plane_records(std::string_view text) {
    PlaneRecords records;
    for (const auto& line : split_lines(text)) take_line(records, line);
    return records;
}

std::string write_plane_records(const PlaneRecords& records) {
    std::string out(header);
    out += "\r\n\r\n";
    for (std::size_t kind = 0; kind < record_kinds; ++kind) {
        const auto& record = records[kind];
        if (!record) continue;
        out += std::string(record_names[kind]) + ": " + record_number_text(record->value) + " | " +
               piece_text(record->what, false) + " | " + piece_text(record->when, true) + "\r\n";
    }
    return out;
}

}  // namespace bw
