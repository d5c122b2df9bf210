/*
 * Answers county and state lookups from a table kept as plain text. Nothing is cached: each county
 * lookup walks the text again, by code only as far as the matching line, by position or state
 * through a full counties_table. parse_county_line decides what counts as a county, and
 * counties_table skips the lines it refuses. State names come from a separate fixed array.
 */
#include "src/weather/counties.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "src/base/text.h"
#include "src/base/unicode.h"

// The table's bytes are linked in from outside this source. Their length comes with them, so no
// closing zero is needed.
extern "C" const unsigned char bw_counties_txt[];
extern "C" const std::size_t bw_counties_txt_size;

namespace bw {

namespace {

struct State {
    std::string_view code;
    std::string_view name;
};

// The codes have gaps (no 03, 07, 14, 43 or 52, and 72 after 56), so a code can't serve as an
// index and state_name searches.
constexpr std::array<State, 52> states{{
    {"01", "Alabama"},        {"02", "Alaska"},        {"04", "Arizona"},       {"05", "Arkansas"},
    {"06", "California"},     {"08", "Colorado"},      {"09", "Connecticut"},   {"10", "Delaware"},
    {"11", "District of Columbia"}, {"12", "Florida"}, {"13", "Georgia"},       {"15", "Hawaii"},
    {"16", "Idaho"},          {"17", "Illinois"},      {"18", "Indiana"},       {"19", "Iowa"},
    {"20", "Kansas"},         {"21", "Kentucky"},      {"22", "Louisiana"},     {"23", "Maine"},
    {"24", "Maryland"},       {"25", "Massachusetts"}, {"26", "Michigan"},      {"27", "Minnesota"},
    {"28", "Mississippi"},    {"29", "Missouri"},      {"30", "Montana"},       {"31", "Nebraska"},
    {"32", "Nevada"},         {"33", "New Hampshire"}, {"34", "New Jersey"},    {"35", "New Mexico"},
    {"36", "New York"},       {"37", "North Carolina"}, {"38", "North Dakota"}, {"39", "Ohio"},
    {"40", "Oklahoma"},       {"41", "Oregon"},        {"42", "Pennsylvania"},  {"44", "Rhode Island"},
    {"45", "South Carolina"}, {"46", "South Dakota"},  {"47", "Tennessee"},     {"48", "Texas"},
    {"49", "Utah"},           {"50", "Vermont"},       {"51", "Virginia"},      {"53", "Washington"},
    {"54", "West Virginia"},  {"55", "Wisconsin"},     {"56", "Wyoming"},       {"72", "Puerto Rico"},
}};

bool five_digits(std::string_view code) {
    return code.size() == 5 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Calls `each` with every line of the text (LF ends a line, a CR before it is dropped).
template <class F>
void for_each_line(std::string_view text, F&& each) {
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The callback returns false to stop the walk early.
        if (!each(line)) return;
        // A last line without LF has been passed on by now. A text that ends in LF leaves nothing
        // over, so no extra empty line follows.
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

std::string_view built_in_county_text() {
    return {reinterpret_cast<const char*>(bw_counties_txt), bw_counties_txt_size};
}

std::optional<County> parse_county_line(std::string_view line) {
    std::array<std::string_view, 4> pieces;
    std::size_t count = 0;
    // Cuts at most four pieces and ignores whatever follows a fourth tab. A line with two tabs
    // ends with count 3 and is refused below.
    while (count < pieces.size()) {
        const auto tab = line.find('\t');
        pieces[count++] = trim_white_space(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    if (count < 4 || !five_digits(pieces[0])) return std::nullopt;
    const auto latitude = parse_decimal(pieces[2]);
    const auto longitude = parse_decimal(pieces[3]);
    // A NaN must not get in: if the first county gave nearest_county a NaN distance, no later one
    // would compare as smaller.
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude)) return std::nullopt;
    return County{std::string(pieces[0]), std::string(pieces[1]), *latitude, *longitude};
}

std::vector<County> counties_table(std::string_view text) {
    std::vector<County> out;
    for_each_line(text, [&](std::string_view line) {
        if (auto c = parse_county_line(line)) out.push_back(std::move(*c));
        return true;
    });
    return out;
}

std::optional<County> county_by_code(std::string_view code, std::string_view text) {
    if (code.size() != 5) return std::nullopt;
    std::optional<County> found;
    for_each_line(text, [&](std::string_view line) {
        // The size test comes first because line[5] is read last. Comparing the raw start of the
        // line spares parsing the others.
        if (line.size() < 6 || line.substr(0, 5) != code || line[5] != '\t') return true;
        // The walk ends at this line even if it can't be parsed; the result is then nothing.
        found = parse_county_line(line);
        return false;
    });
    return found;
}

// The view points into the caller's text, which must outlive it. A code shorter than two
// characters comes back whole.
std::string_view county_state(std::string_view code) { return code.substr(0, 2); }

std::optional<std::string_view> state_name(std::string_view state_code) {
    for (const auto& s : states) {
        if (s.code == state_code) return s.name;
    }
    return std::nullopt;
}

std::vector<std::string_view> state_codes() {
    std::vector<std::string_view> out;
    for (const auto& s : states) out.push_back(s.code);
    return out;
}

std::optional<County> nearest_county(double latitude, double longitude, std::string_view text) {
    // Degrees of longitude shrink away from the equator. At latitude 60 the cosine is 0.5, so 2
    // degrees of longitude weigh as much as 1 of latitude.
    const double c = std::cos(latitude * 0.017453292519943295);
    std::optional<County> best;
    double best_d2 = 0.0;
    for (auto& county : counties_table(text)) {
        const double dx = c * (county.longitude - longitude);
        const double dy = county.latitude - latitude;
        // Squared distances sort the same way as the distances, so no square root is taken.
        const double d2 = dx * dx + dy * dy;
        if (!best || d2 < best_d2) {
            best_d2 = d2;
            best = std::move(county);
        }
    }
    return best;
}

std::vector<County> counties_in_state(std::string_view state_code, std::string_view text) {
    std::vector<County> out;
    // No two-character prefix could equal such a code; returning here saves reading the table.
    if (state_code.size() != 2) return out;
    for (auto& county : counties_table(text)) {
        if (std::string_view(county.code).substr(0, 2) == state_code) out.push_back(std::move(county));
    }
    std::stable_sort(out.begin(), out.end(), [](const County& a, const County& b) { return a.name < b.name; });
    return out;
}

}  // namespace bw
