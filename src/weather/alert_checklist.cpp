/*
 * Presents the grouped alert names as one flat list of rows, each group's heading followed by its
 * alerts, and keeps track of which are checked. The rows hold no check state: it lives in
 * AlertChecks as a list of names, and row texts are worked out from both. Toggling and jumping
 * take a position in the rows, so the caller must pass the same rows it shows.
 */
#include "src/weather/alert_checklist.h"

#include <algorithm>

#include "src/weather/same/alert_names.h"

namespace bw {
namespace {

// Matching is by exact name, so an alert listed under two groups would share one check.
bool holds(const std::vector<std::string>& checked, const std::string& name) {
    return std::find(checked.begin(), checked.end(), name) != checked.end();
}

std::string mark(bool checked) {
    return checked ? "checked" : "not checked";
}

}  // namespace

std::vector<ChecklistRow> checklist_rows() {
    std::vector<ChecklistRow> rows;
    for (const AlertChecklistGroup& group : alert_checklist_groups()) {
        rows.push_back({true, std::string(group.name)});
        for (std::string_view name : group.names) rows.push_back({false, std::string(name)});
    }
    return rows;
}

std::string checklist_row_text(const ChecklistRow& row, const std::vector<std::string>& checked) {
    if (row.group) return row.name + ", group";
    return row.name + ", " + mark(holds(checked, row.name));
}

std::vector<std::string> checklist_row_texts(const std::vector<ChecklistRow>& rows,
                                             const std::vector<std::string>& checked) {
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const ChecklistRow& row : rows) texts.push_back(checklist_row_text(row, checked));
    return texts;
}

// A position outside the rows (such as -1 for no selection) or on a group heading gives nothing
// and leaves `checks` untouched.
std::optional<ToggledCheck> toggle_alert_check(AlertChecks& checks, const std::vector<ChecklistRow>& rows,
                                               int selected) {
    if (selected < 0 || static_cast<std::size_t>(selected) >= rows.size()) return std::nullopt;
    const ChecklistRow& row = rows[static_cast<std::size_t>(selected)];
    if (row.group) return std::nullopt;
    const auto at = std::find(checks.checked.begin(), checks.checked.end(), row.name);
    // Kept in a variable because the push_back or erase below invalidates `at`.
    const bool now_checked = at == checks.checked.end();
    if (now_checked)
        checks.checked.push_back(row.name);
    else
        checks.checked.erase(at);
    checks.changed = true;
    // Built after the change, so the row text already carries the new state.
    return ToggledCheck{checklist_row_text(row, checks.checked), mark(now_checked)};
}

// Finds the nearest heading strictly beyond the selected row, without wrapping round. With
// headings at 0 and 5, going back from 5 or from 3 gives 0, and going forwards from 5 gives
// nothing. From -1, forwards starts at row 0.
std::optional<std::size_t> jump_to_group(const std::vector<ChecklistRow>& rows, int selected, bool forwards) {
    const auto count = static_cast<long>(rows.size());
    if (forwards) {
        for (long i = std::max(selected + 1L, 0L); i < count; ++i)
            if (rows[static_cast<std::size_t>(i)].group) return static_cast<std::size_t>(i);
    } else {
        for (long i = std::min(static_cast<long>(selected), count) - 1; i >= 0; --i)
            if (rows[static_cast<std::size_t>(i)].group) return static_cast<std::size_t>(i);
    }
    return std::nullopt;
}

std::string put_back_starting_checks(AlertChecks& checks) {
    checks.checked = default_alert_checks();
    checks.changed = true;
    return "Starting checks put back. " + alerts_checked_text(checks.checked.size());
}

// Joining and parsing again gives the list exactly as a later read of the joined text would.
std::vector<std::string> checklist_to_store(const AlertChecks& checks) {
    return parse_alert_checks(join_alert_checks(checks.checked));
}

}  // namespace bw
