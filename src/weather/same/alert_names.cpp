/*
 * Holds the fixed table of alert names and matches incoming event names to it. The order of
 * known_names carries meaning: the groups cut it into consecutive runs, and the starting checks
 * are its first names. Name lookups go through known_index, which trims white space and ignores
 * letter case, so callers get the table's own spelling. Checklists read from or written to text
 * pass through normalize_alert_checks, which puts them in table order without repeats.
 */
#include "src/weather/same/alert_names.h"

#include <array>

#include "src/base/unicode.h"

namespace bw {

namespace {

// A new name must go inside its group's run, with that group's count and the array size raised to
// match. Placing it among the first names also shifts the starting checks. No name may contain a
// comma, because the stored checklist is split at commas.
constexpr std::array<std::string_view, 134> known_names{
    // Storms and wind
    "Tornado Watch", "Tornado Warning", "Severe Thunderstorm Watch", "Severe Thunderstorm Warning",
    "Extreme Wind Warning", "High Wind Warning",
    // Floods
    "Flash Flood Warning", "Dam Break Warning",
    // Winter
    "Blizzard Warning", "Ice Storm Warning", "Winter Storm Warning", "Snow Squall Warning",
    "Lake Effect Snow Warning", "Extreme Cold Warning",
    // Heat and fire
    "Extreme Heat Warning", "Fire Warning",
    // Hurricanes and the coast
    "Hurricane Watch", "Hurricane Warning", "Tropical Storm Warning", "Storm Surge Warning", "Tsunami Warning",
    // Other natural dangers
    "Earthquake Warning", "Dust Storm Warning", "Volcano Warning",
    // Civil emergencies
    "Evacuation Immediate", "Shelter In Place Warning", "Civil Danger Warning", "Civil Emergency Message",
    "Local Area Emergency", "Emergency Action Notification", "Hazardous Materials Warning",
    "Nuclear Power Plant Warning", "Radiological Hazard Warning", "Chemical Hazard Warning",
    "Biological Hazard Warning", "Law Enforcement Warning",
    // Watches for slower dangers
    "Flash Flood Watch", "Flood Watch", "Flood Warning", "Winter Storm Watch", "High Wind Watch",
    "Extreme Cold Watch", "Extreme Heat Watch", "Fire Weather Watch", "Red Flag Warning", "Tropical Storm Watch",
    "Storm Surge Watch", "Tsunami Watch", "Avalanche Watch", "Avalanche Warning", "Evacuation Watch", "Dam Watch",
    "Wild Fire Watch", "Wild Fire Warning",
    // Freeze and cold
    "Freeze Watch", "Freeze Warning", "Flash Freeze Warning", "Frost Advisory", "Cold Weather Advisory",
    // Advisories
    "Winter Weather Advisory", "Wind Advisory", "Lake Wind Advisory", "Brisk Wind Advisory", "Heat Advisory",
    "Dense Fog Advisory", "Freezing Fog Advisory", "Dense Smoke Advisory", "Dust Advisory", "Blowing Dust Advisory",
    "Blowing Dust Warning", "Air Quality Alert", "Air Stagnation Advisory", "Ashfall Advisory", "Ashfall Warning",
    "Flood Advisory", "Low Water Advisory", "Avalanche Advisory", "Tsunami Advisory", "Power Outage Advisory",
    "Extreme Fire Danger",
    // Water and coast (lakes and sea)
    "Coastal Flood Watch", "Coastal Flood Warning", "Coastal Flood Advisory", "Coastal Flood Statement",
    "Lakeshore Flood Watch", "Lakeshore Flood Warning", "Lakeshore Flood Advisory", "Lakeshore Flood Statement",
    "Beach Hazards Statement", "Rip Current Statement", "High Surf Warning", "High Surf Advisory",
    "Small Craft Advisory", "Gale Watch", "Gale Warning", "Storm Watch", "Storm Warning",
    "Hurricane Force Wind Watch", "Hurricane Force Wind Warning", "Hazardous Seas Watch", "Hazardous Seas Warning",
    "Heavy Freezing Spray Watch", "Heavy Freezing Spray Warning", "Freezing Spray Advisory",
    "Special Marine Warning", "Marine Weather Statement", "Iceberg Warning", "Typhoon Watch", "Typhoon Warning",
    // Statements and outlooks
    "Severe Weather Statement", "Special Weather Statement", "Flash Flood Statement", "Flood Statement",
    "Hurricane Statement", "Tropical Cyclone Local Statement", "Hazardous Weather Outlook", "Hydrologic Outlook",
    "Short Term Forecast",
    // Other civil alerts
    "Child Abduction Emergency", "Blue Alert", "911 Telephone Outage", "Boil Water Warning",
    "Contaminated Water Warning", "Food Contamination Warning", "Contagious Disease Warning",
    "Industrial Fire Warning", "Land Slide Warning", "Emergency Action Termination",
    // Tests and messages
    "Required Weekly Test", "Required Monthly Test", "National Periodic Test", "Practice/Demo Warning", "Test",
    "Administrative Message",
};

struct GroupRow {
    std::string_view name;
    std::size_t count;
};

// Each count is the length of a run in known_names, taken in this order. Storms and wind covers
// indexes 0 to 5, Floods 6 and 7, and Winter starts at 8.
constexpr std::array<GroupRow, 14> groups{{
    {"Storms and wind", 6},
    {"Floods", 2},
    {"Winter", 6},
    {"Heat and fire", 2},
    {"Hurricanes and the coast", 5},
    {"Other natural dangers", 3},
    {"Civil emergencies", 12},
    {"Watches for slower dangers", 18},
    {"Freeze and cold", 5},
    {"Advisories", 21},
    {"Water and coast (lakes and sea)", 29},
    {"Statements and outlooks", 9},
    {"Other civil alerts", 10},
    {"Tests and messages", 6},
}};

constexpr std::size_t group_total() {
    std::size_t n = 0;
    for (const auto& g : groups) n += g.count;
    return n;
}
// Only the sum is compared. Moving a name to another group passes this test with the old counts,
// so both counts have to be changed by hand.
static_assert(group_total() == known_names.size(), "the groups split the known names without gaps");

constexpr bool every_name_given() {
    // An array given fewer names than its size is filled up with empty ones without an error, so a
    // forgotten name shows up only here.
    for (auto name : known_names)
        if (name.empty()) return false;
    return true;
}
static_assert(every_name_given(), "all 134 names are listed");

// Works on A to Z alone and doesn't depend on the locale, unlike the library's tolower.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Same length, equal ignoring the case of A to Z; nothing else is folded.
bool names_match(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Gives the position in known_names, which normalize_alert_checks uses as its flag index.
std::optional<std::size_t> known_index(std::string_view name) {
    name = trim_white_space(name);
    // A longer form of one event is turned into the table's name, so both lead to the same entry.
    if (names_match(name, "911 Telephone Outage Emergency")) name = "911 Telephone Outage";
    for (std::size_t i = 0; i < known_names.size(); ++i)
        if (names_match(name, known_names[i])) return i;
    return std::nullopt;
}

}  // namespace

std::span<const std::string_view> known_alert_names() { return known_names; }

std::vector<AlertChecklistGroup> alert_checklist_groups() {
    std::vector<AlertChecklistGroup> out;
    // The start of the current group's run: 0, then 6, 8, 14 and so on. The assert on the counts
    // keeps the last run within the table.
    std::size_t at = 0;
    for (const auto& g : groups) {
        out.push_back({g.name, {known_names.begin() + at, known_names.begin() + at + g.count}});
        at += g.count;
    }
    return out;
}

// These two names aren't in the table. is_alert_checked tests for them first, so they count as
// unchecked whatever the checklist holds.
bool is_ignored_event(std::string_view name) {
    name = trim_white_space(name);
    return names_match(name, "Network Message Notification") || names_match(name, "National Information Center");
}

// Turns "tornado watch" into "Tornado Watch". The view points into the constant table, so it stays
// valid after the caller's text is gone.
std::optional<std::string_view> canonical_event_name(std::string_view name) {
    if (const auto i = known_index(name)) return known_names[*i];
    return std::nullopt;
}

bool is_alert_checked(std::span<const std::string> checklist, std::string_view name) {
    if (is_ignored_event(name)) return false;
    if (const auto canonical = canonical_event_name(name)) {
        // For a known name the checklist alone decides. Its entries are compared without trimming
        // or the longer 911 form, so they should already be normalized.
        for (const auto& entry : checklist)
            if (names_match(entry, *canonical)) return true;
        return false;
    }
    const std::string_view trimmed = trim_white_space(name);
    // An event outside the table can't be ticked by the user, so its ending decides, in this exact
    // letter case: a name ending in "Warning" or "Watch" counts as checked, one ending in
    // "Advisory" or "warning" doesn't.
    return trimmed.ends_with("Warning") || trimmed.ends_with("Watch");
}

// An unknown event keeps its own wording and letter case, with only the white space around it
// removed.
std::string alert_display_name(std::string_view name) {
    if (const auto canonical = canonical_event_name(name)) return std::string(*canonical);
    return std::string(trim_white_space(name));
}

// The starting checks are the first seven groups: 6 + 2 + 6 + 2 + 5 + 3 + 12 = 36 names.
// Reordering the table changes them.
std::vector<std::string> default_alert_checks() {
    return {known_names.begin(), known_names.begin() + starting_check_count};
}

std::vector<std::string> normalize_alert_checks(std::span<const std::string> names) {
    // One flag for each table position. Repeats set the same flag and unknown names set none, so
    // "Tornado Warning", "tornado watch", "Tornado Watch" comes out as "Tornado Watch", "Tornado
    // Warning".
    std::array<bool, known_names.size()> wanted{};
    for (const auto& name : names)
        if (const auto i = known_index(name)) wanted[*i] = true;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < known_names.size(); ++i)
        if (wanted[i]) out.emplace_back(known_names[i]);
    return out;
}

std::vector<std::string> parse_alert_checks(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Runs once more after the last comma to take the final piece. An empty text gives one empty
    // piece, which matches no name, so the result is an empty list.
    while (true) {
        const std::size_t comma = text.find(',', start);
        pieces.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return normalize_alert_checks(pieces);
}

std::string join_alert_checks(std::span<const std::string> checklist) {
    std::string out;
    // Normalized before joining, so two lists with the same checks give the same text in whatever
    // order they were ticked. With nothing checked the text is empty.
    for (const auto& name : normalize_alert_checks(checklist)) {
        if (!out.empty()) out += ',';
        out += name;
    }
    return out;
}

std::string alerts_checked_text(std::size_t count) {
    // Only 1 takes the singular; zero reads "0 alerts checked."
    if (count == 1) return "1 alert checked.";
    return std::to_string(count) + " alerts checked.";
}

}  // namespace bw
