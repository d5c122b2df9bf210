#pragma once
// The built-in county table (3,222 counties of the 50 states, the District of Columbia and Puerto
// Rico: code, name and centre), the state names, and the lookups the weather windows need. Every
// lookup reads the table's text, the built-in one unless a caller gives another.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct County {
    std::string code;  // five digits: two of the state, three of the county
    std::string name;
    double latitude = 0.0;   // degrees north
    double longitude = 0.0;  // degrees east
    bool operator==(const County&) const = default;
};

// The built-in table: code TAB name TAB latitude TAB longitude CR LF, sorted by code.
std::string_view built_in_county_text();

std::vector<County> counties_table(std::string_view text = built_in_county_text());
std::optional<County> parse_county_line(std::string_view line);
std::optional<County> county_by_code(std::string_view code, std::string_view text = built_in_county_text());
// The first two characters of a county code.
std::string_view county_state(std::string_view code);
// "Texas" for "48"; nothing for a code not in the state table.
std::optional<std::string_view> state_name(std::string_view state_code);
// The state table's 52 codes in order.
std::vector<std::string_view> state_codes();
// The county whose centre is nearest, by degrees with longitude scaled by the cosine of the
// latitude; the earlier in the table on equal distances.
std::optional<County> nearest_county(double latitude, double longitude,
                                     std::string_view text = built_in_county_text());
// The counties of a state, by name in byte order, the table's order kept for equal names.
std::vector<County> counties_in_state(std::string_view state_code, std::string_view text = built_in_county_text());

}  // namespace bw
