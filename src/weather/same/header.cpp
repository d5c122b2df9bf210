/*
 * Turns the received copies of one header into checked fields, and fields back into text. Copies
 * are merged by vote, cut after the sender and then parsed, and the parser is the single place
 * where field lengths and ranges are tested. The functions that format a header, build its key or
 * work out its end time test nothing again, so they count on fields in the parsed ranges. Nothing
 * here keeps state between calls.
 */
#include "src/weather/same/header.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "src/base/unicode.h"

namespace bw {

namespace {

// Both views point at string literals, so they stay valid for the whole run.
struct EventName {
    std::string_view code;
    std::string_view name;
};

// The lookup scans from the top, so the order of rows carries no meaning. The count is part of the
// type: a row too many fails to compile, and a row too few leaves a blank entry at the end.
constexpr std::array<EventName, 75> event_names{{
    {"ADR", "Administrative Message"},      {"AVA", "Avalanche Watch"},
    {"AVW", "Avalanche Warning"},           {"BHW", "Biological Hazard Warning"},
    {"BLU", "Blue Alert"},                  {"BWW", "Boil Water Warning"},
    {"BZW", "Blizzard Warning"},            {"CAE", "Child Abduction Emergency"},
    {"CDW", "Civil Danger Warning"},        {"CEM", "Civil Emergency Message"},
    {"CFA", "Coastal Flood Watch"},         {"CFW", "Coastal Flood Warning"},
    {"CHW", "Chemical Hazard Warning"},     {"CWW", "Contaminated Water Warning"},
    {"DBA", "Dam Watch"},                   {"DBW", "Dam Break Warning"},
    {"DEW", "Contagious Disease Warning"},  {"DMO", "Practice/Demo Warning"},
    {"DSW", "Dust Storm Warning"},          {"EAN", "Emergency Action Notification"},
    {"EAT", "Emergency Action Termination"}, {"EQW", "Earthquake Warning"},
    {"EVA", "Evacuation Watch"},            {"EVI", "Evacuation Immediate"},
    {"EWW", "Extreme Wind Warning"},        {"FCW", "Food Contamination Warning"},
    {"FFA", "Flash Flood Watch"},           {"FFS", "Flash Flood Statement"},
    {"FFW", "Flash Flood Warning"},         {"FLA", "Flood Watch"},
    {"FLS", "Flood Statement"},             {"FLW", "Flood Warning"},
    {"FRW", "Fire Warning"},                {"FSW", "Flash Freeze Warning"},
    {"FZW", "Freeze Warning"},              {"HLS", "Hurricane Statement"},
    {"HMW", "Hazardous Materials Warning"}, {"HUA", "Hurricane Watch"},
    {"HUW", "Hurricane Warning"},           {"HWA", "High Wind Watch"},
    {"HWW", "High Wind Warning"},           {"IBW", "Iceberg Warning"},
    {"IFW", "Industrial Fire Warning"},     {"LAE", "Local Area Emergency"},
    {"LEW", "Law Enforcement Warning"},     {"LSW", "Land Slide Warning"},
    {"NIC", "National Information Center"}, {"NMN", "Network Message Notification"},
    {"NPT", "National Periodic Test"},      {"NUW", "Nuclear Power Plant Warning"},
    {"POS", "Power Outage Advisory"},       {"RHW", "Radiological Hazard Warning"},
    {"RMT", "Required Monthly Test"},       {"RWT", "Required Weekly Test"},
    {"SMW", "Special Marine Warning"},      {"SPS", "Special Weather Statement"},
    {"SPW", "Shelter In Place Warning"},    {"SQW", "Snow Squall Warning"},
    {"SSA", "Storm Surge Watch"},           {"SSW", "Storm Surge Warning"},
    {"SVA", "Severe Thunderstorm Watch"},   {"SVR", "Severe Thunderstorm Warning"},
    {"SVS", "Severe Weather Statement"},    {"TOA", "Tornado Watch"},
    {"TOE", "911 Telephone Outage"},        {"TOR", "Tornado Warning"},
    {"TRA", "Tropical Storm Watch"},        {"TRW", "Tropical Storm Warning"},
    {"TSA", "Tsunami Watch"},               {"TSW", "Tsunami Warning"},
    {"VOW", "Volcano Warning"},             {"WFA", "Wild Fire Watch"},
    {"WFW", "Wild Fire Warning"},           {"WSA", "Winter Storm Watch"},
    {"WSW", "Winter Storm Warning"},
}};

// True for an empty text as well, so callers test the length first.
bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits that were already checked. The parser passes two or three at a time, and up to
// nine would fit in 32 bits.
std::uint32_t number(std::string_view digits) {
    std::uint32_t v = 0;
    for (char c : digits) v = v * 10 + static_cast<std::uint32_t>(c - '0');
    return v;
}

// Gives at least one piece, and a separator at the end gives an empty last piece: "A-B-" becomes
// "A", "B" and "". The parser uses that empty piece to see that the closing dash is there. The
// pieces are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> pieces;
    while (true) {
        const auto pos = text.find(at);
        pieces.push_back(text.substr(0, pos));
        if (pos == std::string_view::npos) return pieces;
        text.remove_prefix(pos + 1);
    }
}

}  // namespace

// Each column is voted on its own, so copies damaged in different places can still give a whole
// header: "WXR", "WXQ" and "WER" give "WXR".
std::optional<SameHeader> vote_same_header(std::span<const std::string> copies) {
    if (copies.empty()) return std::nullopt;
    // The longest copy sets the length, so one that broke off early doesn't shorten the result.
    // Past its end just the longer copies vote.
    std::size_t longest = 0;
    for (const auto& c : copies) longest = std::max(longest, c.size());
    std::string voted;
    voted.reserve(longest);
    for (std::size_t i = 0; i < longest; ++i) {
        char best = 0;
        int best_count = 0;
        for (const auto& c : copies) {
            if (i >= c.size()) continue;
            int n = 0;
            // The count includes the copy itself, so it is at least 1. Some copy reaches every
            // column below the longest length, so a byte is found for each.
            for (const auto& other : copies) n += i < other.size() && other[i] == c[i];
            if (n > best_count) {  // strictly more: on a tie the earlier copy's byte stays
                best = c[i];
                best_count = n;
            }
        }
        voted.push_back(best);
    }
    // A lost or extra byte shifts the rest of a copy out of line and can spoil the vote, while
    // another copy is still whole. That is why each is then tried alone.
    if (auto h = parse_same_copy(voted)) return h;
    for (const auto& c : copies) {
        if (auto h = parse_same_copy(c)) return h;
    }
    return std::nullopt;
}

// Trimming comes first because the parser refuses anything after the sender's dash, and noise
// decoded there would otherwise cost the header.
std::optional<SameHeader> parse_same_copy(std::string_view copy) {
    return parse_same_header(valid_utf8(trim_same_header(copy)));
}

std::string_view trim_same_header(std::string_view copy) {
    // Counting starts at the plus because the number of dashes before it varies with the
    // locations. After it, one dash each closes the duration, the issue time and the sender.
    const auto plus = copy.find('+');
    if (plus == std::string_view::npos) return copy;
    std::size_t dashes = 0;
    for (std::size_t i = plus + 1; i < copy.size(); ++i) {
        if (copy[i] == '-' && ++dashes == 3) return copy.substr(0, i + 1);
    }
    return copy;
}

// Accepts the header as a whole or not at all: the first field that breaks a rule ends the parse
// with no result.
std::optional<SameHeader> parse_same_header(std::string_view text) {
    if (text.size() < 5 || text.substr(0, 5) != "ZCZC-") return std::nullopt;
    const std::string_view rest = text.substr(5);
    const auto plus = rest.find('+');
    if (plus == std::string_view::npos) return std::nullopt;
    const auto before = split(rest.substr(0, plus), '-');
    const auto after = split(rest.substr(plus + 1), '-');
    // Originator, event and 1 to 31 locations make 3 to 33 pieces.
    if (before.size() < 3 || before.size() > 33) return std::nullopt;
    const std::string_view origin = before[0];
    if (origin != "WXR" && origin != "EAS" && origin != "CIV" && origin != "PEP") return std::nullopt;
    const std::string_view event = before[1];
    if (event.size() != 3 || !std::all_of(event.begin(), event.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return std::nullopt;
    }
    SameHeader h;
    h.originator = std::string(origin);
    h.event = std::string(event);
    for (std::size_t i = 2; i < before.size(); ++i) {
        if (before[i].size() != 6 || !all_digits(before[i])) return std::nullopt;
        h.locations.emplace_back(before[i]);
    }
    // "0030-1051700-KEWX/NWS-" splits into three fields and an empty piece. A missing closing
    // dash, text after it or a dash inside the sender breaks this shape.
    if (after.size() != 4 || !after[3].empty()) return std::nullopt;
    const std::string_view valid = after[0], issued = after[1];
    // The lengths and digits tested here are what make the fixed substr positions and number()
    // below valid.
    if (valid.size() != 4 || !all_digits(valid) || issued.size() != 7 || !all_digits(issued)) return std::nullopt;
    // The sender field is eight characters wide: a shorter identifier comes padded with spaces,
    // which are no part of it.
    std::string_view sender = after[2];
    // Measured before the padding is removed, so spaces count towards the eight.
    if (sender.size() > 8) return std::nullopt;
    while (!sender.empty() && sender.back() == ' ') sender.remove_suffix(1);
    // The range starts just above the space, so a space inside the sender is refused. A sender of
    // spaces alone is empty by now and refused too.
    if (sender.empty() || !std::all_of(sender.begin(), sender.end(), [](char c) { return c >= '!' && c <= '~'; })) {
        return std::nullopt;
    }
    h.sender = std::string(sender);
    // "0130" is 1 hour and 30 minutes; an issue time of "1051700" is day 105 at 17:00 UTC.
    h.duration_hours = number(valid.substr(0, 2));
    h.duration_minutes = number(valid.substr(2, 2));
    h.issue_day = number(issued.substr(0, 3));
    h.issue_hour = number(issued.substr(3, 2));
    h.issue_minute = number(issued.substr(5, 2));
    // The duration's hours need no test, since two digits can't exceed 99. Day 366 passes in any
    // year, because the header names no year.
    if (h.duration_minutes > 59 || h.issue_day < 1 || h.issue_day > 366 || h.issue_hour > 23 || h.issue_minute > 59) {
        return std::nullopt;
    }
    return h;
}

std::string same_header_text(const SameHeader& h) {
    std::string text = "ZCZC-" + h.originator + "-" + h.event + "-";
    for (const auto& l : h.locations) text += l + "-";
    // Every location added a dash, and the last one becomes the plus that starts the time fields.
    // This needs at least one location, or the dash after the event would be replaced.
    text.back() = '+';
    char times[32];
    // The widths are minimums that restore leading zeros. Parsed fields take 13 characters here,
    // well within the buffer.
    std::snprintf(times, sizeof times, "%02u%02u-%03u%02u%02u-", h.duration_hours, h.duration_minutes, h.issue_day,
                  h.issue_hour, h.issue_minute);
    // The sender goes out without padding, and parsing the text again gives equal fields.
    return text + times + h.sender + "-";
}

// Codes are compared exactly, in capitals. The table comes before the last-letter rule, which
// would give "TOR" back as a bare code.
std::string same_event_name(std::string_view code) {
    for (const auto& e : event_names) {
        if (e.code == code) return std::string(e.name);
    }
    // back() must not be called on an empty text.
    if (code.empty()) return {};
    if (code.back() == 'A') return "Watch";
    if (code.back() == 'W') return "Warning";
    return std::string(code);
}

std::string header_event_name(const SameHeader& header) { return same_event_name(header.event); }

// Locations are joined in the header's order, so the same places in another order give a different
// key.
std::string same_header_key(const SameHeader& h) {
    std::string locations;
    for (const auto& l : h.locations) {
        if (!locations.empty()) locations += "-";
        locations += l;
    }
    char issued[16];
    // Fixed widths keep the fields apart without separators: day 1 at 02:03 is "0010203".
    std::snprintf(issued, sizeof issued, "%03u%02u%02u", h.issue_day, h.issue_hour, h.issue_minute);
    return h.originator + "-" + h.event + "-" + locations + "-" + issued;
}

std::string same_areas_text(std::span<const std::string> names) {
    if (names.empty()) return {};
    if (names.size() == 1) return names[0];
    std::string text;
    // Stops before the last name, which follows "and" instead of a comma.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += names[i];
    }
    return text + " and " + names.back();
}

// Adds issue time, duration and offset as minutes, then keeps the minute of the day; the date is
// dropped. Issued at 17:00 for 30 minutes with offset -300 gives 1020 - 300 + 30 = 750, which is
// "12:30 PM".
std::string same_end_time_text(const SameHeader& h, std::int32_t utc_offset_minutes) {
    // In 64 bits: the sum of the fields can't overflow, and for every offset of a real clock
    // it is the same as the 32-bit sum.
    const std::int64_t m = (std::int64_t{h.duration_hours} + h.issue_hour) * 60 + utc_offset_minutes + h.issue_minute +
                           h.duration_minutes;
    std::int64_t t = m % 1440;
    // The remainder takes the sign of the sum, so a local time before UTC midnight comes out
    // negative: -120 becomes 1320, "10:00 PM".
    if (t < 0) t += 1440;
    const auto hour = static_cast<int>(t / 60), minute = static_cast<int>(t % 60);
    // Hours 0 and 12 both show as 12, told apart by AM and PM.
    const int shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d %s", shown, minute, hour < 12 ? "AM" : "PM");
    return text;
}

std::string same_alert_text(std::string_view event_name, std::string_view areas, std::string_view end_time) {
    return "Weather radio alert: " + std::string(event_name) + " for " + std::string(areas) + " until " +
           std::string(end_time) + ". Ctrl+E goes back.";
}

bool county_matches(std::span<const std::string> locations, std::string_view code) {
    if (locations.empty() || code.size() != 5) return false;
    for (const auto& l : locations) {
        // A code of another length is passed over, which also keeps substr(1) from throwing on an
        // empty one.
        if (l.size() != 6) continue;
        const std::string_view place = std::string_view(l).substr(1);
        if (place == "00000") return true;
        // "048453" covers just "48453", while "048000" covers every code that starts with "48".
        if (place.substr(0, 2) == code.substr(0, 2) && (place.substr(2) == "000" || place.substr(2) == code.substr(2))) {
            return true;
        }
    }
    return false;
}

// Duplicates among the codes are kept.
std::vector<std::string> matching_counties(std::span<const std::string> locations,
                                           std::span<const std::string> codes) {
    std::vector<std::string> out;
    for (const auto& c : codes) {
        if (county_matches(locations, c)) out.push_back(c);
    }
    return out;
}

}  // namespace bw
