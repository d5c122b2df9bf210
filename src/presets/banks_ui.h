#pragma once
// The main window's presets list as every preset window leaves it: the refill of its rows and of
// the ten quick-preset items of the Presets menu, the save of presets.txt, and the store loaded
// at start-up and again on the 2-second tick while presets.txt can't be read.
#include <cstddef>
#include <optional>

#include "src/shell/main/app.h"

namespace bw {

// Writes presets.txt; false when nothing was written, after saying "Your presets couldn't be saved."
bool save_presets(App& app);

// Refills the list (the bank rows, or the slots of the bank it shows while that bank is there)
// selecting `row`, clamped to the last row (none: row 0), and rewrites the quick-preset items.
void refresh_presets_list(App& app, std::optional<std::size_t> row);
// The same with the row selected now.
void refresh_presets_list_keep_selection(App& app);

// Start-up: the store read from presets.txt, or the default one, marked unreadable when the file
// is there but can't be read, saved at once from an old file or on the first run.
void load_presets_at_startup(App& app);

// The tick's trunking step, given the tick clock: control channels learned from the radio's P25
// counters, and the hunt's move to another candidate carried out and said.
void trunking_on_tick(App& app, double seconds);

// The tick: presets.txt read once more while it couldn't be read at start-up, once no dialog is open.
void retry_presets_on_tick(App& app);

}  // namespace bw
