#pragma once
// The known alert names in the groups of the Alert checklist, the rule that decides whether an
// alert of a given name is checked, and the text form of the checklist in settings.txt.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

// 134 names: the 36 starting checks, then the 98 others, in checklist order.
std::span<const std::string_view> known_alert_names();

inline constexpr std::size_t starting_check_count = 36;

struct AlertChecklistGroup {
    std::string_view name;
    std::vector<std::string_view> names;
};

// The 14 groups in order; together they hold every known name once.
std::vector<AlertChecklistGroup> alert_checklist_groups();

// "Network Message Notification" and "National Information Center": never announced.
bool is_ignored_event(std::string_view name);

// The known name the given name matches (trimmed, ASCII letter case ignored), in the table's form;
// "911 Telephone Outage Emergency" stands for "911 Telephone Outage".
std::optional<std::string_view> canonical_event_name(std::string_view name);

// Ignored names never; known names when the checklist holds them; names that are not known when
// they end with "Warning" or "Watch".
bool is_alert_checked(std::span<const std::string> checklist, std::string_view name);

// The known name, else the trimmed name.
std::string alert_display_name(std::string_view name);

// The 36 starting checks.
std::vector<std::string> default_alert_checks();

// The known names, in table order and each once, that any of the given names stands for.
std::vector<std::string> normalize_alert_checks(std::span<const std::string> names);

// The settings text ("alert checklist=" value) to a checklist and back: known names joined with ",".
std::vector<std::string> parse_alert_checks(std::string_view text);
std::string join_alert_checks(std::span<const std::string> checklist);

// "1 alert checked." or "{} alerts checked.".
std::string alerts_checked_text(std::size_t count);

}  // namespace bw
