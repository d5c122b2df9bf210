#pragma once
// What the Alert checklist window shows and does, as far as it needs no window: the 14 group rows
// each followed by its alert rows, their texts under the window's working copy of the checks,
// Space on a row, the jumps between groups with Page Up and Page Down, and putting back the
// starting checks.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace bw {

inline constexpr const char* alert_checklist_title = "Alert checklist";
inline constexpr const char* alert_checklist_failed = "The alert checklist window couldn't be opened.";
inline constexpr const char* no_more_groups_text = "No more groups.";

struct ChecklistRow {
    bool group = false;  // a group row, else an alert row
    std::string name;
    bool operator==(const ChecklistRow&) const = default;
};

// 148 rows: each group of the checklist followed by its alert names.
std::vector<ChecklistRow> checklist_rows();

// "{}, group" for a group; "{}, checked" or "{}, not checked" for an alert.
std::string checklist_row_text(const ChecklistRow& row, const std::vector<std::string>& checked);
std::vector<std::string> checklist_row_texts(const std::vector<ChecklistRow>& rows,
                                             const std::vector<std::string>& checked);

// The window's working copy of the checklist.
struct AlertChecks {
    std::vector<std::string> checked;
    bool changed = false;  // set by the first Space or the put-back, never cleared
};

// Space on the row: the alert's new row text and the mark to speak ("checked" or "not checked");
// nothing for a group row or no row.
struct ToggledCheck {
    std::string row_text;
    std::string spoken;
};
std::optional<ToggledCheck> toggle_alert_check(AlertChecks& checks, const std::vector<ChecklistRow>& rows,
                                               int selected);

// The next group row after (forwards) or before the selected row; none: say "No more groups.".
std::optional<std::size_t> jump_to_group(const std::vector<ChecklistRow>& rows, int selected, bool forwards);

// The starting checks back in the working copy; the sentence to speak.
std::string put_back_starting_checks(AlertChecks& checks);

// What closing stores when the checks changed: the known names in table order.
std::vector<std::string> checklist_to_store(const AlertChecks& checks);

}  // namespace bw
