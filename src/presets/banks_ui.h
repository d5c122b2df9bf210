#pragma once
// The preset banks from the main window: the presets list with its keys, type-ahead and context
// menus, the ten quick presets and the Presets menu, the list dialog, the Add a preset and Scan
// chosen banks dialogs, and bringing in other programs' station lists. Every change goes to the
// store, is written to presets.txt at once and is shown by refilling the list and the quick-preset
// items; the decisions and sentences are `presets/`' portable code, this side carries them out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/app.h"

namespace bw {

// Writes presets.txt; false when nothing was written, after saying "Your presets couldn't be saved."
bool save_presets(App& app);

// Refills the list (the bank rows, or the slots of the bank it shows while that bank is there)
// selecting `row`, clamped to the last row (none: row 0), and rewrites the quick-preset items.
void refresh_presets_list(App& app, std::optional<std::size_t> row);
// The same with the row selected now.
void refresh_presets_list_keep_selection(App& app);

// After a change of the store: saves, refills selecting `row` (also when the save failed, since
// the change stays in memory) and says the sentence only when it saved.
void save_and_show(App& app, std::optional<std::size_t> row, std::string_view sentence);
void save_and_show_keeping_selection(App& app, std::string_view sentence);

// Start-up: the store read from presets.txt, or the default one, marked unreadable when the file
// is there but can't be read, saved at once from an old file or on the first run, which first
// offers to bring presets in from another program.
void load_presets_at_startup(const AppRef& app);

// The tick's trunking step, given the tick clock: control channels learned from the radio's P25
// counters, and the hunt's move to another candidate carried out and said.
void trunking_on_tick(App& app, double seconds);

// The tick: presets.txt read once more while it couldn't be read at start-up, once no dialog is open.
void retry_presets_on_tick(App& app);

// ---- The presets list ----

// Back from a bank's slots to the bank rows, that bank selected: "Banks.".
void show_banks(App& app);
// The bank shown, else the selected bank row clamped to the last bank (0 when none is selected).
std::size_t list_bank_index(App& app);
// The selected filled slot of the bank shown; says so for an empty slot.
std::optional<SlotPlace> selected_preset(App& app);
// Enter: opens the selected bank, tunes the selected preset, or offers to store the station the
// radio is on in the selected empty slot.
void activate_presets_row(const AppRef& app);
// Whether the station the radio is on may become a new preset; says why not.
bool can_add_current_station(App& app);
void move_preset_or_bank(App& app, bool up);
void delete_preset_or_bank(App& app);
void rename_preset_or_bank(const AppRef& app);
void presets_type_ahead(App& app, char32_t typed);
void show_presets_context_menu(App& app);

// ---- Quick presets and the Presets menu ----

// Tunes quick preset n (1-10) or says it is empty.
void recall_quick_preset(App& app, std::size_t n);
// Stores the station the radio is on as quick preset n (1-10) through the name window.
void save_quick_preset(const AppRef& app, std::size_t n);
// The Presets menu's own items, the quick-preset items, the Scan menu's two bank items and the
// three popups' items; false for any other command.
bool on_presets_menu_command(const AppRef& app, UINT command);

// ---- The list dialog ----

struct ListPurpose {
    enum class Kind : std::uint32_t {
        MoveToBank = 0,
        MoveToQuickSlot = 1,
        SaveHereToQuickSlot = 2,
        SaveTypedToQuickSlot = 3,
        ImportIntoBank = 4,
    };
    Kind kind = Kind::MoveToBank;
    std::size_t bank = 0;  // the preset to act on, for the two moves
    std::size_t slot = 0;
};

class ListDialog final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }
    gui::Window window_;
    HWND title_label = nullptr, list = nullptr, ok_button = nullptr, cancel_button = nullptr, speech_label = nullptr;
    std::vector<std::size_t> row_values;
    ListPurpose purpose;
    // Dropped before the window.
    std::optional<gui::Binding> list_binding, escape_binding, focus_binding, event_binding;
    ~ListDialog() override;
};

void open_list_dialog(const AppRef& app, ListPurpose purpose, std::string_view title, std::vector<std::size_t> rows,
                      std::size_t first);
// Closes the dialog and, when `chosen` and a row is selected, acts on the row.
void on_list_dialog_choice(const AppRef& app, bool chosen);
// The ten quick-preset slots, the first empty one selected, for the two quick-slot moves and saves.
void ask_quick_preset_slot(const AppRef& app, ListPurpose purpose);
// "&Move to a bank..." of the slot menu.
void move_preset_to_bank(const AppRef& app);

// ---- The Add a preset dialog ----

class AddPresetDialog final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }
    // The station when the dialog opened.
    std::uint32_t frequency = 0;
    std::optional<Band> band;
    Mode mode = Mode::Wfm;
    gui::Window window_;
    HWND bank_label = nullptr, bank_list = nullptr, name_label = nullptr, name_box = nullptr, save_button = nullptr,
         cancel_button = nullptr, speech_label = nullptr;
    std::vector<gui::Binding> key_bindings;
    std::optional<gui::Binding> escape_binding, focus_binding, event_binding;
    ~AddPresetDialog() override;
};

void open_add_preset_dialog(const AppRef& app);
// True saves, false cancels.
void save_from_add_preset_dialog(const AppRef& app, bool save);
std::shared_ptr<AddPresetDialog> close_add_preset_dialog(App& app);
std::size_t default_add_bank(App& app);

// ---- The Scan chosen banks dialog ----

class ScanBanksDialog final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }
    gui::Window window_;
    HWND label = nullptr, list = nullptr, start_button = nullptr, cancel_button = nullptr, speech_label = nullptr;
    // One mark per bank, changed only in the dialog until Start, and the banks' summaries the
    // rows were made from.
    Guarded<std::vector<bool>> marks;
    std::vector<std::string> summaries;
    std::optional<gui::Binding> list_binding, escape_binding, focus_binding, event_binding;
    ~ScanBanksDialog() override;
};

void open_scan_banks_dialog(const AppRef& app);
// True starts the scan of the checked banks, false cancels.
void scan_checked_banks(const AppRef& app, bool start);
// Space in the dialog's list: flips the selected bank's mark.
void toggle_bank_check(ScanBanksDialog& dialog);
// Scans the bank the presets list points at.
void scan_selected_bank(App& app);

// ---- Bringing in presets ----

// Another program's station list, picked in a file-open dialog, into a bank the user chooses.
void import_presets(const AppRef& app);
// Asks about quick presets, puts the waiting stations into the bank and says the outcome.
void offer_quick_presets_for_import(App& app, std::size_t bank, bool made_new);
// Makes the named bank from the stations, or adds the missing ones to the bank of that name.
void add_list_as_bank(App& app, std::string_view name, const std::vector<Preset>& stations,
                      std::optional<std::string_view> first_sentence, std::string_view last_sentence);
// "Add the WWV &time station frequencies".
void add_wwv_presets(App& app);

// The tray's two links: the quick preset's label and its recall.
std::string quick_preset_tray_label(App& app, std::uint8_t n);

}  // namespace bw
