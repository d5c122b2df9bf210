/*
 * Reads the plane records file into one optional slot for each kind and writes the slots back as
 * text. Both readers split their text into lines and hand them to take_line, so the header, blank
 * lines and damaged lines drop out by not reading as a record. write_plane_records gives text in
 * the same form, which the readers take again.
 */
#include "src/planes/skysession/records.h"

#include <charconv>
#include <cmath>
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
    // "412.5 | UAL123 | noon" gives three pieces. The last one finds no mark, and substr then
    // takes all that is left. Even an empty rest gives one piece, so pieces[0] below exists.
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
    if (pieces.size() > 1) record.what = std::string(trim_white_space(pieces[1]));
    if (pieces.size() > 2) record.when = std::string(trim_white_space(pieces[2]));
    return std::pair{kind, std::move(record)};
}

void take_line(PlaneRecords& records, std::string_view line) {
    // A later line of the same kind replaces an earlier one, and a line that doesn't read leaves
    // the slot alone.
    if (auto read = parse_record_line(line)) records[read->first] = std::move(read->second);
}

// One decimal, halves away from zero, in the shortest form that reads back: 12, 123.4, 0.5.
std::string record_number_text(double value) {
    // 12.34 becomes 123.4, is rounded to 123 and comes out as 12.3.
    const double tenths = std::round(value * 10.0) / 10.0;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, tenths);
    return std::string(buffer, written.ptr);
}

}  // namespace

Result<PlaneRecords> read_plane_records(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / path_from_utf8(plane_records_file_name);
    // Nothing at the path means empty records and no failure, while something there that can't be
    // read fails, so a caller can tell the two apart.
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
        // A kind without a record gets no line, so reading the text back leaves its slot empty.
        if (!record) continue;
        // A line break inside a name would cut the record's line in two.
        out += std::string(record_names[kind]) + ": " + record_number_text(record->value) + " | " +
               one_line_text(record->what) + " | " + one_line_text(record->when) + "\r\n";
    }
    return out;
}

}  // namespace bw
