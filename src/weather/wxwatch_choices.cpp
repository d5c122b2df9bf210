/*
 * Turns selections in the two weather watch windows into plain data that the windows can show,
 * store, send or speak. For the channel window, row numbers map to the channel table and a closing
 * becomes a ChannelChoice. For the counties window, fill_county_rows builds the list and records
 * it in CountyChoices; toggle_county then works on those recorded rows, so a fill must come before
 * any toggle.
 */
#include "src/weather/wxwatch_choices.h"

#include <algorithm>

#include "src/base/text.h"
#include "src/weather/wxwatch_events.h"

namespace bw {

// Row 0 is the search and row n is weather_watch_channels[n - 1]; the two functions below rely on
// this layout.
std::vector<std::string> wxwatch_channel_rows() {
    std::vector<std::string> rows{find_strongest_row_text};
    for (std::uint32_t hz : weather_watch_channels) rows.push_back(wxwatch_channel_text(hz));
    return rows;
}

// 162,450,000 stands at index 2 and so gives row 3. A frequency that is not in the table falls
// back to row 0.
int wxwatch_channel_row(std::optional<std::uint32_t> fixed) {
    if (!fixed) return 0;
    const auto at = std::find(weather_watch_channels.begin(), weather_watch_channels.end(), *fixed);
    if (at == weather_watch_channels.end()) return 0;
    return static_cast<int>(at - weather_watch_channels.begin()) + 1;
}

ChannelChoice wxwatch_channel_choice(bool accepted, int row, std::optional<std::uint32_t> fixed, bool running) {
    ChannelChoice choice;
    choice.fixed = fixed;
    // Cancelling, no selection (-1) or a row past 7 leaves save false and the choice in force
    // unchanged.
    if (!accepted || row < 0 || row > static_cast<int>(weather_watch_channels.size())) return choice;
    if (row == 0) {
        // Done even when finding the strongest was the choice already: the next start searches.
        choice.save = true;
        choice.fixed.reset();
        choice.forget_found = true;
        // A running watch reports the search itself through its Searching event, so nothing is
        // spoken here.
        if (running)
            choice.command = wxwatch_command::FindStrongest{};
        else
            choice.spoken = "Weather watch channel: find the strongest.";
        return choice;
    }
    const std::uint32_t hz = weather_watch_channels[static_cast<std::size_t>(row - 1)];
    // With no fixed channel this never matches, so picking any channel then counts as a change.
    if (fixed == hz) return choice;
    choice.save = true;
    choice.fixed = hz;
    if (running) choice.command = wxwatch_command::FixedChannel{hz};
    choice.spoken = "Weather watch channel: " + wxwatch_channel_text(hz) + ".";
    return choice;
}

std::vector<StateItem> state_box_items() {
    std::vector<StateItem> states;
    for (std::string_view code : state_codes())
        states.push_back({std::string(code), std::string(state_name(code).value_or(""))});
    std::stable_sort(states.begin(), states.end(),
                     [](const StateItem& a, const StateItem& b) { return a.name < b.name; });
    // Inserted after the sort so that it stays at index 0, where opening_state_item falls back to.
    states.insert(states.begin(), StateItem{std::nullopt, "All states"});
    return states;
}

namespace {

const char* word(bool checked) {
    return checked ? "checked" : "not checked";
}

bool holds(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A county whose state has no name gives an empty string, which sorts before every named state.
std::string state_of(const County& county) {
    return std::string(state_name(county_state(county.code)).value_or(""));
}

// By state name, then by county name; a county of an unnamed state first.
void sort_by_state_and_name(std::vector<County>& counties) {
    std::stable_sort(counties.begin(), counties.end(), [](const County& a, const County& b) {
        const std::string sa = state_of(a), sb = state_of(b);
        if (sa != sb) return sa < sb;
        return a.name < b.name;
    });
}

}  // namespace

std::string checklist_row_text(const County& county, bool checked, const std::optional<std::string>& chosen_state) {
    if (chosen_state && county_state(county.code) == *chosen_state) return county.name + ", " + word(checked);
    return county.name + ", " + state_of(county) + ", " + word(checked);
}

std::size_t opening_state_item(const std::vector<StateItem>& items, const std::optional<County>& home) {
    if (!home) return 0;
    const std::string_view state = county_state(home->code);
    // The "All states" item has no code and so never matches a state.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].code == state) return i;
    return 0;
}

// With a state chosen, its counties come first in table order, then the checked counties of other
// states, sorted. The row to select is the first checked county of the chosen state, else the home
// county, else row 0, even when there are no rows.
CountyRows fill_county_rows(CountyChoices& choices, const std::optional<std::string>& state) {
    std::vector<County> rows;
    if (state) {
        rows = counties_in_state(*state);
        std::vector<County> others;
        for (const std::string& code : choices.checked) {
            // County codes begin with their state's code, so this skips the checked counties
            // already listed above.
            if (code.starts_with(*state)) continue;
            // A checked code that the table doesn't know gets no row but stays in `checked`.
            if (auto county = county_by_code(code)) others.push_back(std::move(*county));
        }
        sort_by_state_and_name(others);
        rows.insert(rows.end(), others.begin(), others.end());
    } else {
        rows = counties_table();
        sort_by_state_and_name(rows);
    }
    CountyRows shown;
    shown.selected = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool checked = holds(choices.checked, rows[i].code);
        shown.texts.push_back(checklist_row_text(rows[i], checked, state));
        // Checked counties of other states can't take the selection here, so the window opens
        // within the chosen state when one of its own is checked.
        if (shown.selected < 0 && checked && (!state || county_state(rows[i].code) == *state))
            shown.selected = static_cast<int>(i);
    }
    if (shown.selected < 0 && choices.home) {
        for (std::size_t i = 0; i < rows.size() && shown.selected < 0; ++i)
            if (rows[i].code == choices.home->code) shown.selected = static_cast<int>(i);
    }
    if (shown.selected < 0) shown.selected = 0;
    // The rows and the state are stored together because toggle_county takes its row index and its
    // wording from them.
    choices.rows = std::move(rows);
    choices.chosen_state = state;
    return shown;
}

// Only `checked` changes, never the rows: an unchecked county of another state keeps its place
// until the next fill, so row numbers stay valid. `changed` stays true even when a second press
// undoes the first.
std::optional<ToggledCounty> toggle_county(CountyChoices& choices, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= choices.rows.size()) return std::nullopt;
    const County& county = choices.rows[static_cast<std::size_t>(row)];
    const auto at = std::find(choices.checked.begin(), choices.checked.end(), county.code);
    const bool now_checked = at == choices.checked.end();
    if (now_checked)
        choices.checked.push_back(county.code);
    else
        choices.checked.erase(at);
    choices.changed = true;
    return ToggledCounty{checklist_row_text(county, now_checked, choices.chosen_state), word(now_checked)};
}

// Zero takes the plural form: "0 counties checked."
std::string counties_checked_text(std::size_t count) {
    if (count == 1) return "1 county checked.";
    return grouped_number_text(static_cast<std::int64_t>(count)) + " counties checked.";
}

}  // namespace bw
