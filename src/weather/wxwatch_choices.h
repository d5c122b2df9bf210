#pragma once
// What the Weather watch channel and Weather watch counties windows show and decide, as far as it
// needs no window: the eight channel rows, the row a window opens on and what its closing saves,
// sends and says; the state box, the county rows of a state with the checked counties of other
// states after them, the row selected, ticking a county and the count said at closing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/weather/counties.h"
#include "src/weather/wxwatch.h"

namespace bw {

inline constexpr const char* wxwatch_channel_title = "Brindlewick's SDR - Weather watch channel";
inline constexpr const char* wxwatch_channel_failed = "The weather watch channel window couldn't be opened.";
inline constexpr const char* wxwatch_counties_title = "Weather watch counties: check the ones you want alerts for";
inline constexpr const char* wxwatch_counties_failed = "The weather watch counties window couldn't be opened.";
inline constexpr const char* find_strongest_row_text = "Find the strongest weather channel";

// ---- The channel window ----

// "Find the strongest weather channel", then the seven channels ("162.400" ...).
std::vector<std::string> wxwatch_channel_rows();
// The row of the fixed channel (1 to 7), else row 0.
int wxwatch_channel_row(std::optional<std::uint32_t> fixed);

// What closing the channel window does.
struct ChannelChoice {
    bool save = false;                      // the choice below is stored and settings.txt written
    std::optional<std::uint32_t> fixed;     // the new choice: none finds the strongest
    bool forget_found = false;              // "weather watch found" goes
    std::optional<WxWatchCommand> command;  // sent to the running watch
    std::optional<std::string> spoken;      // announced
};
// `row` is the selected row (-1 none); `fixed` the choice in force; `running` whether a watch runs.
ChannelChoice wxwatch_channel_choice(bool accepted, int row, std::optional<std::uint32_t> fixed, bool running);

// ---- The counties window ----

struct StateItem {
    std::optional<std::string> code;  // none for "All states"
    std::string name;
};
// "All states", then the states by name in byte order.
std::vector<StateItem> state_box_items();

// "{county}, {word}" for a county of the chosen state, else "{county}, {state}, {word}".
std::string checklist_row_text(const County& county, bool checked, const std::optional<std::string>& chosen_state);

// The counties window's working state.
struct CountyChoices {
    std::optional<std::string> chosen_state;
    std::vector<County> rows;
    std::vector<std::string> checked;  // in the order they were ticked
    bool changed = false;
    std::optional<County> home;
};

// The window's first state: the home county's state when the state box has it, else all states;
// the index of its item in `items`.
std::size_t opening_state_item(const std::vector<StateItem>& items, const std::optional<County>& home);

// Fills the rows for the state (none: every county); answers the row texts and the row to select.
struct CountyRows {
    std::vector<std::string> texts;
    int selected = 0;
};
CountyRows fill_county_rows(CountyChoices& choices, const std::optional<std::string>& state);

// Space on row `row`: the new row text and "checked" or "not checked"; nothing past the rows.
struct ToggledCounty {
    std::string row_text;
    std::string spoken;
};
std::optional<ToggledCounty> toggle_county(CountyChoices& choices, int row);

// "1 county checked." or "{} counties checked.".
std::string counties_checked_text(std::size_t count);

}  // namespace bw
