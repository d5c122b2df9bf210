#pragma once
// The five all-time records of the planes-and-ACARS sessions and "Plane records.txt", both ways.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/base/result.h"

namespace bw {

struct PlaneRecord {
    std::string what;    // which plane or what count: "Plane A1B2C3, 182 miles northwest, 37,000 feet"
    std::string when;    // the date and clock time of the reading, or the session's start date
    double value = 0.0;  // the number that is compared

    bool operator==(const PlaneRecord&) const = default;
};

// The kinds of record, in the file's order.
enum class RecordKind : std::uint8_t { FarthestPlane, HighestPlane, FastestPlane, MostPlanes, MostAcarsMessages };
inline constexpr std::size_t record_kinds = 5;

// Each kind's name in the file.
inline constexpr std::array<std::string_view, record_kinds> record_names{
    "Farthest plane", "Highest plane", "Fastest plane", "Most planes in a session", "Most ACARS messages in a session"};

// Indexed by RecordKind; an absent record has never been set.
using PlaneRecords = std::array<std::optional<PlaneRecord>, record_kinds>;

inline constexpr std::string_view plane_records_file_name = "Plane records.txt";

// Reads the records of "Plane records.txt" in the folder, skipping every line that is not valid
// UTF-8 or doesn't follow the file's grammar. A missing file holds no records; one that is there
// but can't be read fails, so that nobody writes over records that are only out of reach.
Result<PlaneRecords> read_plane_records(const std::filesystem::path& folder);

// The records of the file's text; lines that don't read are skipped.
PlaneRecords parse_plane_records(std::string_view text);

// The whole text of "Plane records.txt": the header, an empty line and one line per record.
std::string write_plane_records(const PlaneRecords& records);

}  // namespace bw
