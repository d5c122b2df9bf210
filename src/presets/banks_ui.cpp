/*
 * Keeps the presets in memory, their file and the rows on screen in step, and carries out the
 * commands of the presets list and its menus. app.presets_view decides what a command acts on:
 * BankRows shows the banks, SlotRows the slots of one bank. An edit reads the selected row,
 * changes app.presets under a short borrow and ends in save_and_show, which saves, refills the
 * list and speaks. Menu commands enter through on_presets_menu_command, and timer ticks drive the
 * trunking hunt and the retry of the file. An import parks its stations in app.pending_import
 * until a bank is settled.
 */
#include "src/presets/banks_ui.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "src/base/unicode.h"
#include "src/presets/presets/commands.h"
#include "src/presets/presets/file.h"
#include "src/presets/presets/hunt.h"
#include "src/presets/presets/saves.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/life.h"
#include "src/shell/main/message_boxes.h"
#include "src/shell/main/name_window.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/main/status_line.h"

namespace bw {
namespace {

// A file that stays locked costs about 0.8 s at start-up before the program gives up on it.
constexpr int startup_tries = 5;
// Five tries have four pauses between them: 4 times 200 ms gives the 0.8 s.
constexpr auto startup_pause = std::chrono::milliseconds(200);

// The store and its two marks belong to one load and are replaced together, because save_presets
// hands the marks to the file writer. The list still shows the old rows afterwards, so callers
// refresh it.
void take_presets(App& app, PresetsTaken taken) {
    app.presets.set(std::move(taken.presets));
    app.presets_unreadable.set(taken.marks.unreadable);
    app.old_presets_pending.set(taken.marks.old_pending);
}

}  // namespace

bool save_presets(App& app) {
    PresetsMarks marks{app.presets_unreadable.get(), app.old_presets_pending.get()};
    const bool saved = save_presets_file(presets_path(), *app.presets.borrow(), marks);
    // The writer may change the pending mark, and it is copied back even when saving failed. A
    // failure has been announced by the time this returns, so callers add no message of their own.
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
    // The fill returns the view that its rows belong to, and that view is stored before the rows
    // are shown, so that a key pressed later reads row numbers against the right one. The borrow
    // ended with the lambda above.
    app.presets_view.set(fill.view);
    gui::list_clear(app.presets_list);
    for (const std::string& text : fill.rows) gui::list_add(app.presets_list, text);
    gui::list_select(app.presets_list, fill.selected ? static_cast<int>(*fill.selected) : -1);
    const auto& menu_items = app.items.quick_preset_items;
    for (std::size_t i = 0; i < menu_items.size() && i < items.size(); ++i) gui::set_item_text(menu_items[i], items[i]);
}

void refresh_presets_list_keep_selection(App& app) {
    // The selection has to be read first, because refilling starts by clearing the list. It is
    // kept as a row number, not as a particular preset.
    const int selected = gui::list_selection(app.presets_list);
    refresh_presets_list(app,
                         selected >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(selected)) : std::nullopt);
}

void load_presets_at_startup(const AppRef& ref) {
    App& app = *ref;
    PresetsTaken taken = presets_at_startup(load_presets_retrying(presets_path(), startup_tries, startup_pause));
    // Both flags are copied out before taken is moved from. The list is filled before the import
    // question, so it already shows the store while the question is open.
    const bool first_run = taken.first_run;
    const bool save_now = taken.save_now;
    take_presets(app, std::move(taken));
    refresh_presets_list(app, std::nullopt);
    if (first_run && ask_yes_no(app, first_run_import_question, true)) import_presets(ref);
    // The program closed during the question: no presets.txt yet, so the next start asks again.
    if (program_closing(app)) return;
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
    // The three mutable borrows last for this one statement. They must be over before
    // save_presets, which borrows the store again, and before retuning. All readings are collected
    // beforehand, so the hunt itself works on fixed values.
    const HuntTickOutcome outcome =
        hunt_on_tick(*app.control_channel_hunt.borrow_mut(), *app.hunt_learning.borrow_mut(), *app.presets.borrow_mut(),
                     seconds, readings);
    if (outcome.save_presets) save_presets(app);
    if (outcome.sentence) announce(app, *outcome.sentence);
    if (!outcome.move_to) return;
    set_band(app, outcome.move_to->frequency, outcome.move_to->band);
    // The mode is compared after set_band, as it stands then, and the switch is skipped when it
    // already fits.
    if (outcome.move_to->mode != app.mode.get()) switch_mode_quietly(app, outcome.move_to->mode);
}

void retry_presets_on_tick(App& app) {
    // Three kinds of open window count: the program's child windows, its message boxes and a
    // dialog box. Replacing the store under one of them could change the banks that its rows or
    // question refer to.
    const bool dialog_open = any_child_window_open(app) || app.open_message_boxes.get() != 0 || dialog_box_open();
    const PresetsMarks marks{app.presets_unreadable.get(), app.old_presets_pending.get()};
    auto taken = presets_retry(presets_path(), marks, dialog_open);
    if (!taken) return;
    const bool save_now = taken->save_now;
    take_presets(app, std::move(*taken));
    // The bank numbers of the old store mean nothing in the new one, so an open bank is left and
    // the list goes back to the banks with no wanted row.
    app.presets_view.set(BankRows{});
    refresh_presets_list(app, std::nullopt);
    if (save_now) save_presets(app);
}

// ---- The presets list ----

namespace {

// No selection stays distinct from row 0, which is a real bank or slot. Callers choose for
// themselves whether to refuse or to fall back to 0.
std::optional<std::size_t> selection(HWND list) {
    const int s = gui::list_selection(list);
    return s >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(s)) : std::nullopt;
}

// The bank row a bank command acts on: the selection clamped to the last bank; none when nothing
// is selected.
std::optional<std::size_t> selected_bank_row(App& app) {
    // Row 7 with four banks gives bank 3. The view is not looked at here, so callers make sure
    // first that the list shows banks and not slots.
    const auto selected = selection(app.presets_list);
    const std::size_t count = app.presets.borrow()->banks.size();
    if (!selected || count == 0) return std::nullopt;
    return std::min(*selected, count - 1);
}

std::string bank_name(App& app, std::size_t bank) {
    const auto presets = app.presets.borrow();
    return bank < presets->banks.size() ? presets->banks[bank].name : std::string();
}

// An empty slot and a place outside the store look the same to the caller. The two places that
// dereference the result have just had the place confirmed as filled by selected_preset.
std::optional<Preset> preset_at(App& app, SlotPlace place) {
    const auto presets = app.presets.borrow();
    if (place.first >= presets->banks.size() || place.second >= presets->banks[place.first].slots.size())
        return std::nullopt;
    return presets->banks[place.first].slots[place.second];
}

// The radio to the preset as Enter on its slot tunes it: its frequency and band, then its mode
// when that differs, without a mode sentence.
void tune_to_preset(App& app, const Preset& preset) {
    // The band and frequency come first, and the mode is compared with what is set after that. The
    // new mode is stored before the label, the settings and the status line are brought up to
    // date, and the stereo flag is cleared because it was read in the former mode.
    set_band(app, preset.frequency, preset.band);
    if (preset.mode == app.mode.get()) return;
    app.mode.set(preset.mode);
    app.event_fields.borrow_mut()->stereo = false;
    send_radio_command(app, RadioCommand{RadioCommand::SetMode{preset.mode}});
    set_frequency_label(app);
    save_settings(app);
    refresh_status(app);
}

}  // namespace

// A change of the store is saved and shown: the list and the quick-preset items are refilled
// whether or not the save worked, since the change stays in memory and the rows must show the
// store as it is (else the next key would act on a row that is no longer what it shows); the
// change's sentence is said only when it saved.
void save_and_show(App& app, std::optional<std::size_t> row, std::string_view sentence) {
    // When saving fails, save_presets has already said so. The sentence is dropped then, as it
    // would claim a lasting change.
    const bool saved = save_presets(app);
    refresh_presets_list(app, row);
    if (saved && !sentence.empty()) announce(app, sentence);
}

void save_and_show_keeping_selection(App& app, std::string_view sentence) {
    save_and_show(app, selection(app.presets_list), sentence);
}

void show_banks(App& app) {
    const auto* slots = std::get_if<SlotRows>(&*app.presets_view.borrow());
    if (!slots) return;
    // The bank number is copied before the view is overwritten, because slots points into that
    // view. It then selects the row of the bank just left.
    const std::size_t bank = slots->bank;
    app.presets_view.set(BankRows{});
    refresh_presets_list(app, bank);
    announce(app, banks_text);
}

std::size_t list_bank_index(App& app) {
    const PresetsView view = app.presets_view.get();
    return list_bank_index(*app.presets.borrow(), view, selection(app.presets_list));
}

// Gives a place just for a filled slot, so callers can dereference the preset there. An empty slot
// is announced here, while the bank view, a missing selection and a row past the last slot give
// nothing silently. Callers therefore simply return on no result.
std::optional<SlotPlace> selected_preset(App& app) {
    const PresetsView view = app.presets_view.get();
    const auto* slots = std::get_if<SlotRows>(&view);
    const auto selected = selection(app.presets_list);
    if (!slots || !selected) return std::nullopt;
    const SlotPlace place{slots->bank, *selected};
    bool there = false, filled = false;
    {
        const auto presets = app.presets.borrow();
        there = place.first < presets->banks.size() && place.second < presets->banks[place.first].slots.size();
        filled = there && presets->banks[place.first].slots[place.second].has_value();
    }
    if (filled) return place;
    if (there) announce(app, empty_slot_text(place.second));
    return std::nullopt;
}

void activate_presets_row(const AppRef& ref) {
    App& app = *ref;
    const PresetsView view = app.presets_view.get();
    const auto selected = selection(app.presets_list);
    const auto* slots = std::get_if<SlotRows>(&view);
    if (!slots) {
        const std::size_t count = app.presets.borrow()->banks.size();
        if (count == 0) return;
        // Without a selection this opens bank 0, and a row beyond the end opens the last bank. The
        // test for zero banks above keeps count - 1 from wrapping around. The new list starts on
        // slot 0.
        app.presets_view.set(SlotRows{std::min(selected.value_or(0), count - 1)});
        refresh_presets_list(app, 0);
        return;
    }
    if (!selected) return;
    const SlotPlace place{slots->bank, *selected};
    bool there = false;
    std::optional<Preset> preset;
    {
        const auto presets = app.presets.borrow();
        there = place.first < presets->banks.size() && place.second < presets->banks[place.first].slots.size();
        if (there) preset = presets->banks[place.first].slots[place.second];
    }
    if (!there) return;
    if (preset) {
        tune_to_preset(app, *preset);
        announce(app, tuned_to_text(preset_label(*preset)));
        return;
    }
    // Enter on an empty slot offers to save the tuned station there. When that isn't possible,
    // can_add_current_station has already given the reason.
    if (can_add_current_station(app)) open_name_window(ref, SaveInSlot{place.first, place.second});
}

bool can_add_current_station(App& app) {
    if (scan_not_stopped_yet(app)) return false;
    const std::uint32_t hz = app.frequency.get();
    std::optional<std::string> existing;
    bool limit = false;
    {
        const auto presets = app.presets.borrow();
        // The lookup goes by frequency alone, so the same frequency under another mode still
        // counts as present. The label is copied out so that nothing is announced while the store
        // is borrowed.
        if (const auto place = presets->find_preset(hz))
            existing = preset_label(*presets->banks[place->first].slots[place->second]);
        limit = presets->at_preset_limit();
    }
    // The duplicate is reported before the limit: when both apply, the user hears which preset
    // already holds the station.
    if (existing) {
        announce(app, already_in_presets_text(*existing));
        return false;
    }
    if (limit) {
        announce(app, limit_reached_text);
        return false;
    }
    return true;
}

void move_preset_or_bank(App& app, bool up) {
    if (std::holds_alternative<SlotRows>(app.presets_view.get())) {
        const auto place = selected_preset(app);
        if (!place) return;
        const auto [bank, slot] = *place;
        const std::string label = preset_label(*preset_at(app, *place));
        const std::size_t count = app.presets.borrow()->banks[bank].slots.size();
        if (up && slot == 0) return announce(app, already_first_slot_text(label));
        if (!up && slot + 1 >= count) return announce(app, already_last_slot_text(label));
        const std::size_t to = up ? slot - 1 : slot + 1;
        {
            auto presets = app.presets.borrow_mut();
            // Swapping the two slots also covers an empty neighbour, which simply moves the other
            // way. The number of slots and the places of the others stay the same, and row to then
            // follows the moved preset.
            std::swap(presets->banks[bank].slots[slot], presets->banks[bank].slots[to]);
        }
        return save_and_show(app, to, slot_moved_text(label, up, to));
    }
    const std::size_t count = app.presets.borrow()->banks.size();
    const std::size_t bank = selected_bank_row(app).value_or(0);
    // Bank 0 must stay first, so it can't move and bank 1 can't move up into its place. With no
    // row selected, bank is 0 and gets the same answer.
    if (bank == 0 || (bank == 1 && up)) return announce(app, quick_presets_first_text);
    const std::string name = bank_name(app, bank);
    if (!up && bank + 1 >= count) return announce(app, already_last_bank_text(name));
    const std::size_t to = up ? bank - 1 : bank + 1;
    {
        auto presets = app.presets.borrow_mut();
        std::swap(presets->banks[bank], presets->banks[to]);
    }
    save_and_show(app, to, bank_moved_text(name, up, to));
}

void delete_preset_or_bank(App& app) {
    if (std::holds_alternative<SlotRows>(app.presets_view.get())) {
        const auto place = selected_preset(app);
        if (!place) return;
        const std::string label = preset_label(*preset_at(app, *place));
        if (ask_yes_no(app, delete_preset_question(label), false)) {
            // The slot is emptied, not removed, so the presets after it keep their slot numbers.
            // Row place->second still shows the same, now empty, slot.
            app.presets.borrow_mut()->banks[place->first].slots[place->second].reset();
            save_and_show(app, place->second, deleted_text(label));
        }
        gui::focus(app.presets_list);
        return;
    }
    const auto bank = selected_bank_row(app);
    if (!bank || *bank == 0) return announce(app, quick_presets_fixed_text);
    const std::string name = bank_name(app, *bank);
    const std::size_t filled = app.presets.borrow()->filled_slot_count(*bank);
    if (ask_yes_no_over(app, app.main_window.handle(), delete_bank_caption, delete_bank_question(name, filled))) {
        const bool removed = app.presets.borrow_mut()->remove_bank(*bank).has_value();
        // The banks after the removed one move down by one number: after deleting bank 2 of four,
        // row 2 shows the former bank 3. Nothing is saved or said when the store refuses the
        // removal.
        if (removed) save_and_show(app, *bank, bank_deleted_text(name, filled));
    }
    gui::focus(app.presets_list);
}

void rename_preset_or_bank(const AppRef& ref) {
    App& app = *ref;
    if (std::holds_alternative<SlotRows>(app.presets_view.get())) {
        if (const auto place = selected_preset(app)) open_name_window(ref, RenamePreset{place->first, place->second});
        return;
    }
    const auto bank = selected_bank_row(app);
    if (!bank || *bank == 0) return announce(app, quick_presets_fixed_text);
    // The true marks the renaming of an existing bank; the New bank command opens the same window
    // with false and bank 0.
    open_name_window(ref, BankName{true, *bank});
}

void presets_type_ahead(App& app, char32_t typed) {
    const PresetsView view = app.presets_view.get();
    const std::vector<std::string> names = presets_row_names(*app.presets.borrow(), view);
    // The search works from the selected row, or from row 0 without a selection. When no name fits
    // the letters, the selection stays where it was.
    const auto row = find_row_by_letters(names, selection(app.presets_list).value_or(0), typed);
    if (row) gui::list_select(app.presets_list, static_cast<int>(*row));
}

void show_presets_context_menu(App& app) {
    // The menu of bank 0 is the starting choice, so it also serves when no bank is selected. It
    // has no rename, move or delete command, which bank 0 would refuse.
    HMENU menu = app.quick_bank_menu.handle();
    if (std::holds_alternative<SlotRows>(app.presets_view.get())) {
        menu = app.slot_menu.handle();
    } else if (const auto bank = selected_bank_row(app); bank && *bank != 0) {
        menu = app.bank_menu.handle();
    }
    const HWND main = app.main_window.handle();
    // The choice arrives as a menu command of the main window, once this key is done with.
    const UINT command = gui::track_popup_at_control(menu, main, app.presets_list);
    if (command != 0) PostMessageW(main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

// ---- Quick presets and the Presets menu ----

void recall_quick_preset(App& app, std::size_t n) {
    const auto preset = app.presets.borrow()->quick_preset(n);
    if (!preset) return announce(app, empty_quick_preset_text(n));
    tune_to_preset(app, *preset);
    announce(app, recalled_quick_preset_text(n, preset_label(*preset)));
}

void save_quick_preset(const AppRef& ref, std::size_t n) {
    App& app = *ref;
    if (scan_not_stopped_yet(app)) return;
    const std::uint32_t hz = app.frequency.get();
    std::optional<Preset> quick;
    std::optional<SlotPlace> tuned;
    bool limit = false;
    {
        const auto presets = app.presets.borrow();
        quick = presets->quick_preset(n);
        tuned = presets->find_preset(hz);
        limit = presets->at_preset_limit();
    }
    // The name window gets the place of a preset already on this frequency, in whichever bank it
    // was found, or none. The quick-preset number counts from 1 to 10, so it fits the narrower
    // type.
    const QuickPreset purpose{tuned, static_cast<std::uint8_t>(n)};
    if (!quick) {
        // With a preset already on the frequency nothing is added, so the limit doesn't stop it.
        if (limit && !tuned) return announce(app, limit_reached_text);
        return open_name_window(ref, purpose);
    }
    // The same station in the same quick preset leaves nothing to do. For a different one the
    // limit isn't tested, since the new preset takes the place of the old.
    if (quick->frequency == hz) return announce(app, quick_preset_already_text(n, preset_label(*quick)));
    if (ask_yes_no(app, replace_quick_preset_question(n, preset_label(*quick)), false)) open_name_window(ref, purpose);
}

namespace {

enum class MenuAction : std::uint8_t {
    NewBank,
    AddFrequency,
    Rename,
    Delete,
    SaveAsQuickPreset,
    Import,
    ScanBank,
    ScanChosenBanks,
    Open,
    TuneToIt,
    AddSlots,
    RemoveEmptySlots,
    MoveUp,
    MoveDown,
    MoveToBank,
};

// A row points into the App's own menu items and is therefore built afresh for a command and
// dropped after it.
struct MenuRow {
    const gui::MenuItem* item;
    MenuAction action;
    bool focus_list;  // the focus goes back into the presets list after it
};

std::vector<MenuRow> menu_rows(const MainMenuItems& m) {
    using A = MenuAction;
    std::vector<MenuRow> rows = {
        {&m.new_bank, A::NewBank, false},
        {&m.add_frequency, A::AddFrequency, false},
        {&m.rename, A::Rename, false},
        {&m.delete_item, A::Delete, false},
        {&m.save_quick_preset, A::SaveAsQuickPreset, false},
        {&m.import_presets, A::Import, false},
        {&m.scan_this_bank, A::ScanBank, false},
        {&m.scan_chosen_banks, A::ScanChosenBanks, false},
    };
    // Items and actions are paired by position alone: the third slot-menu item gets Delete. The
    // action lists below must keep the order in which the menus were built, or a command runs its
    // neighbour's action. If a menu has fewer items, the surplus actions are skipped.
    const auto add = [&](const std::vector<gui::MenuItem>& items, std::initializer_list<std::pair<A, bool>> actions) {
        std::size_t i = 0;
        for (const auto& [action, focus] : actions) {
            if (i < items.size()) rows.push_back({&items[i], action, focus});
            ++i;
        }
    };
    add(m.slot_menu_items, {{A::TuneToIt, true},
                            {A::Rename, true},
                            {A::Delete, true},
                            {A::MoveToBank, false},
                            {A::MoveUp, true},
                            {A::MoveDown, true},
                            {A::AddFrequency, false},
                            {A::ScanBank, false}});
    add(m.bank_menu_items, {{A::Open, true},
                            {A::NewBank, false},
                            {A::Rename, true},
                            {A::AddSlots, false},
                            {A::RemoveEmptySlots, false},
                            {A::MoveUp, true},
                            {A::MoveDown, true},
                            {A::ScanBank, false},
                            {A::ScanChosenBanks, false},
                            {A::Delete, true}});
    add(m.quick_bank_menu_items,
        {{A::Open, true}, {A::NewBank, false}, {A::ScanBank, false}, {A::ScanChosenBanks, false}});
    return rows;
}

void run_menu_action(const AppRef& ref, MenuAction action) {
    App& app = *ref;
    switch (action) {
        case MenuAction::NewBank:
            return open_name_window(ref, BankName{false, 0});
        case MenuAction::AddFrequency:
            return open_add_preset_dialog(ref);
        case MenuAction::Rename:
            return rename_preset_or_bank(ref);
        case MenuAction::Delete:
            return delete_preset_or_bank(app);
        case MenuAction::SaveAsQuickPreset:
            return ask_quick_preset_slot(ref, ListPurpose{ListPurpose::Kind::SaveHereToQuickSlot});
        case MenuAction::Import:
            return import_presets(ref);
        case MenuAction::ScanBank:
            return scan_selected_bank(app);
        case MenuAction::ScanChosenBanks:
            return open_scan_banks_dialog(ref);
        case MenuAction::Open:
            return activate_presets_row(ref);
        case MenuAction::TuneToIt:
            // activate_presets_row would offer to save the current station into an empty slot.
            // Checking with selected_preset first means that this command announces the empty slot
            // and stops.
            if (selected_preset(app)) activate_presets_row(ref);
            return;
        case MenuAction::AddSlots: {
            const std::size_t bank = list_bank_index(app);
            if (bank == 0) return announce(app, quick_presets_fixed_text);
            return open_name_window(ref, AddSlots{bank});
        }
        case MenuAction::RemoveEmptySlots: {
            const std::size_t bank = list_bank_index(app);
            if (bank == 0) return announce(app, quick_presets_fixed_text);
            if (app.presets.borrow()->empty_slot_count(bank) > 0) return open_name_window(ref, RemoveEmptySlots{bank});
            return announce(app, no_empty_slots_text(bank_name(app, bank)));
        }
        case MenuAction::MoveUp:
            return move_preset_or_bank(app, true);
        case MenuAction::MoveDown:
            return move_preset_or_bank(app, false);
        case MenuAction::MoveToBank:
            return move_preset_to_bank(ref);
    }
}

}  // namespace

bool on_presets_menu_command(const AppRef& ref, UINT command) {
    App& app = *ref;
    const MainMenuItems& m = app.items;
    for (std::size_t i = 0; i < m.quick_preset_items.size(); ++i) {
        if (m.quick_preset_items[i].id != command) continue;
        recall_quick_preset(app, i + 1);
        return true;
    }
    for (const MenuRow& row : menu_rows(m)) {
        // Command 0 is refused even if an item carries that number, so an item without an
        // identifier can't be triggered.
        if (row.item->id != command || command == 0) continue;
        run_menu_action(ref, row.action);
        // Renaming asks for the focus to return but may have opened the name window. Moving the
        // focus then would pull the user out of the box they are about to type in.
        if (row.focus_list && !app.name_window.filled()) gui::focus(app.presets_list);
        return true;
    }
    return false;
}

// ---- Bringing in presets ----

void import_presets(const AppRef& ref) {
    App& app = *ref;
    const auto picked = gui::open_file_dialog(app.main_window.handle(), import_dialog_title, import_file_filters());
    if (!picked) return;
    const auto bytes = read_station_file(path_from_utf8(*picked));
    if (!bytes) return announce(app, bytes.error());
    std::vector<ImportedPreset> stations = parse_station_list(*bytes);
    if (stations.empty()) return announce(app, no_presets_found_text);
    // The stations are parked before a bank is chosen, because open_list_dialog returns while its
    // dialog is still open. on_list_dialog_choice carries on from there, or clears them on Cancel.
    app.pending_import.set(std::move(stations));

    std::size_t count = 0;
    std::optional<std::size_t> shown;
    {
        const auto presets = app.presets.borrow();
        count = presets->banks.size();
        shown = presets->current_bank();
    }
    if (count > 1) {
        std::vector<std::size_t> rows;
        for (std::size_t bank = 1; bank < count; ++bank) rows.push_back(bank);
        // The rows start at bank 1, so bank 3 is list row 2. If bank 0, no bank or one outside the
        // store is current, the list opens on its first row.
        const std::size_t first = shown && *shown >= 1 && *shown < count ? *shown - 1 : 0;
        return open_list_dialog(ref, ListPurpose{ListPurpose::Kind::ImportIntoBank}, import_bank_title, std::move(rows),
                                first);
    }
    // With no bank besides bank 0 there is nothing to choose from, so a bank with one slot is made
    // and the import goes on directly.
    const std::size_t bank = app.presets.borrow_mut()->add_bank(my_presets_name, 1);
    offer_quick_presets_for_import(app, bank, true);
}

void offer_quick_presets_for_import(App& app, std::size_t bank, bool made_new) {
    const std::vector<ImportedPreset> stations = app.pending_import.take();
    if (stations.empty()) return;
    const auto question = import_question(*app.presets.borrow(), stations, bank_name(app, bank));
    const bool make_quick = question && ask_yes_no(app, question->text, question->yes_is_default);
    // Closed unanswered by the program's close: nothing is brought in.
    if (program_closing(app)) return;
    const Mode mode = app.mode.get();
    const ImportResult result = add_imported_presets(*app.presets.borrow_mut(), stations, bank, mode, make_quick);
    // A bank made for this import is tidied afterwards: slots left empty are removed, and if none
    // remain the bank goes too. Thus an import that put nothing in it doesn't leave an empty bank
    // behind. A bank the user picked keeps its empty slots.
    if (made_new) {
        auto presets = app.presets.borrow_mut();
        if (const std::size_t empty = presets->empty_slot_count(bank)) presets->remove_empty_slots(bank, empty);
        if (bank < presets->banks.size() && presets->banks[bank].slots.empty()) presets->remove_bank(bank);
    }
    app.presets_view.set(BankRows{});
    save_and_show(app, bank, brought_in_text(result));
}

void add_list_as_bank(App& app, std::string_view name, const std::vector<Preset>& stations,
                      std::optional<std::string_view> first_sentence, std::string_view last_sentence) {
    const StationsAsBank done = app.presets.borrow_mut()->add_stations_as_bank(name, stations);
    const std::string text = list_as_bank_text(done, trim_white_space(name), last_sentence);
    // Nothing is saved and the view stays as it is when no station was added, but the sentences
    // below are still spoken. After a failed save they are left out, since that failure has been
    // announced.
    if (done.added > 0) {
        const bool saved = save_presets(app);
        app.presets_view.set(BankRows{});
        refresh_presets_list(app, done.bank);
        if (!saved) return;
    }
    if (first_sentence && !text.empty()) return announce(app, std::string(*first_sentence) + ". " + text);
    if (first_sentence) return announce(app, *first_sentence);
    if (!text.empty()) announce(app, text);
}

void add_wwv_presets(App& app) {
    std::vector<Preset> presets;
    // The call is made for the presets it puts into its second argument; the texts it is named
    // after aren't used here.
    wwv_frequency_texts(wwv_frequencies, presets);
    add_list_as_bank(app, wwv_bank_name, presets, std::nullopt, wwv_note);
}

std::string quick_preset_tray_label(App& app, std::uint8_t n) {
    return app.presets.borrow()->quick_preset_label(n);
}

}  // namespace bw
