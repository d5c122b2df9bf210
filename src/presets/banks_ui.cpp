#include "src/presets/banks_ui.h"

#include <chrono>
#include <string>
#include <vector>

#include "src/presets/presets/file.h"
#include "src/presets/presets/hunt.h"
#include "src/presets/presets/saves.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/life.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/status_line.h"

namespace bw {
namespace {

// A file that stays locked costs about 0.8 s at start-up before the program gives up on it.
constexpr int startup_tries = 5;
constexpr auto startup_pause = std::chrono::milliseconds(200);

void take_presets(App& app, PresetsTaken taken) {
    app.presets.set(std::move(taken.presets));
    app.presets_unreadable.set(taken.marks.unreadable);
    app.old_presets_pending.set(taken.marks.old_pending);
}

}  // namespace

bool save_presets(App& app) {
    PresetsMarks marks{app.presets_unreadable.get(), app.old_presets_pending.get()};
    const bool saved = save_presets_file(presets_path(), *app.presets.borrow(), marks);
    app.old_presets_pending.set(marks.old_pending);
    if (!saved) announce(app, presets_not_saved_text);
    return saved;
}

void refresh_presets_list(App& app, std::optional<std::size_t> row) {
    std::vector<std::string> items;
    const PresetsListFill fill = [&] {
        const auto presets = app.presets.borrow();
        for (std::size_t n = 1; n <= quick_preset_count; ++n) items.push_back(quick_preset_item_text(*presets, n));
        return presets_list_fill(*presets, app.presets_view.get(), row);
    }();
    app.presets_view.set(fill.view);
    gui::list_clear(app.presets_list);
    for (const std::string& text : fill.rows) gui::list_add(app.presets_list, text);
    SendMessageW(app.presets_list, LB_SETCURSEL, fill.selected ? static_cast<WPARAM>(*fill.selected) : static_cast<WPARAM>(-1),
                 0);
    const auto& menu_items = app.items.quick_preset_items;
    for (std::size_t i = 0; i < menu_items.size() && i < items.size(); ++i) gui::set_item_text(menu_items[i], items[i]);
}

void refresh_presets_list_keep_selection(App& app) {
    const int selected = gui::list_selection(app.presets_list);
    refresh_presets_list(app, selected >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(selected)) : std::nullopt);
}

void load_presets_at_startup(App& app) {
    PresetsTaken taken = presets_at_startup(load_presets_retrying(presets_path(), startup_tries, startup_pause));
    const bool first_run = taken.first_run;
    const bool save_now = taken.save_now;
    take_presets(app, std::move(taken));
    refresh_presets_list(app, std::nullopt);
    // The first run's question, whether to bring presets over from another program, comes with
    // the import of station lists; until then the first run starts with the empty Quick presets.
    if (save_now) save_presets(app);
    if (first_run) gui::focus(app.frequency_box);
}

void trunking_on_tick(App& app, double seconds) {
    const RadioShared& shared = *app.radio_shared;
    const PresetsView view = app.presets_view.get();
    const HuntTickReadings readings{
        .eligible = hunt_eligible(radio_running(app), app.status_text.get(), scan_running(app), app.mode.get()),
        .tuned = app.frequency.get(),
        .radio_frequency = shared.wanted_frequency.load(),
        .frames = shared.p25_frames.load(),
        .control_data = shared.p25_trunking_frames.load(),
        .open_bank = std::holds_alternative<SlotRows>(view) ? std::optional<std::size_t>(std::get<SlotRows>(view).bank)
                                                            : std::nullopt};
    const HuntTickOutcome outcome =
        hunt_on_tick(*app.control_channel_hunt.borrow_mut(), *app.hunt_learning.borrow_mut(), *app.presets.borrow_mut(),
                     seconds, readings);
    if (outcome.save_presets) save_presets(app);
    if (outcome.sentence) announce(app, *outcome.sentence);
    if (!outcome.move_to) return;
    set_band(app, outcome.move_to->frequency, outcome.move_to->band);
    if (outcome.move_to->mode != app.mode.get()) switch_mode_quietly(app, outcome.move_to->mode);
}

void retry_presets_on_tick(App& app) {
    const bool dialog_open = any_child_window_open(app) || app.open_message_boxes.get() != 0 || dialog_box_open();
    const PresetsMarks marks{app.presets_unreadable.get(), app.old_presets_pending.get()};
    auto taken = presets_retry(presets_path(), marks, dialog_open);
    if (!taken) return;
    const bool save_now = taken->save_now;
    take_presets(app, std::move(*taken));
    app.presets_view.set(BankRows{});
    refresh_presets_list(app, std::nullopt);
    if (save_now) save_presets(app);
}

}  // namespace bw
