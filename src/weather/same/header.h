#pragma once
// SAME headers: the copies of one header burst voted into one text and parsed, the event names,
// the key that recognises a header already handled, and the texts the main window speaks. Also
// the area test: whether a header's location codes cover a county.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// ZCZC-ORG-EEE-PSSCCC-PSSCCC+TTTT-JJJHHMM-LLLLLLLL-
struct SameHeader {
    std::string originator;              // "WXR", "EAS", "CIV" or "PEP"
    std::string event;                   // three letters A-Z
    std::vector<std::string> locations;  // 1-31 codes of six digits
    std::string sender;                  // 1-8 printable characters, no space (padding spaces left out)
    std::uint32_t duration_hours = 0;    // 0-99
    std::uint32_t duration_minutes = 0;  // 0-59
    std::uint32_t issue_day = 1;         // day of the year, 1-366
    std::uint32_t issue_hour = 0;        // UTC, 0-23
    std::uint32_t issue_minute = 0;      // 0-59

    bool operator==(const SameHeader&) const = default;
};

// One header from up to three copies: byte by byte the most common byte (the earliest copy's on
// a tie), and when that fails to parse, the first copy that parses on its own.
std::optional<SameHeader> vote_same_header(std::span<const std::string> copies);
// One copy, trimmed after its sender and read as UTF-8.
std::optional<SameHeader> parse_same_copy(std::string_view copy);
// The bytes up to and including the third "-" after the first "+"; the whole text without one.
std::string_view trim_same_header(std::string_view copy);
std::optional<SameHeader> parse_same_header(std::string_view text);
// The header rebuilt from its fields, as it was sent.
std::string same_header_text(const SameHeader& header);

// "Tornado Warning"; unknown codes: "Watch" for ...A, "Warning" for ...W, else the code.
std::string same_event_name(std::string_view code);
std::string header_event_name(const SameHeader& header);
// "WXR-TOR-048453-1051700": a repeat with another duration or sender has the same key.
std::string same_header_key(const SameHeader& header);
// "A", "A and B", "A, B and C".
std::string same_areas_text(std::span<const std::string> names);
// "3:05 PM": the local end time, from the caller's offset of local time from UTC in minutes.
std::string same_end_time_text(const SameHeader& header, std::int32_t utc_offset_minutes);
// "Weather radio alert: {} for {} until {}. Ctrl+E goes back."
std::string same_alert_text(std::string_view event_name, std::string_view areas, std::string_view end_time);

// Whether the header's locations cover the county of that five-digit code: the whole country,
// the whole state, or the county itself (the part-of-county digit is not looked at).
bool county_matches(std::span<const std::string> locations, std::string_view code);
// The codes, in the order given, that the locations cover.
std::vector<std::string> matching_counties(std::span<const std::string> locations,
                                           std::span<const std::string> codes);

}  // namespace bw
