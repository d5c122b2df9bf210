// The three dialogs of the preset banks: the list dialog that picks one bank or quick-preset slot,
// Add a preset, and Scan chosen banks. Each holds the App weakly, keeps the main window disabled
// while it is open and, once closed, waits hidden among the retired windows until the next opening
// outside every dialog handler destroys it.
#include <algorithm>
#include <functional>

#include "src/presets/banks_ui.h"
#include "src/presets/presets/commands.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/message_boxes.h"
#include "src/shell/main/name_window.h"
#include "src/shell/speak.h"

namespace bw {
namespace {

// DLGC_WANTARROWS | DLGC_WANTCHARS for a list; a text box adds DLGC_HASSETSEL.
constexpr LRESULT list_dialog_code = DLGC_WANTARROWS | DLGC_WANTCHARS;
// Neither code claims Tab, so the dialog manager keeps moving the focus between the controls.
// DLGC_HASSETSEL tells it that the control understands EM_SETSEL, which lets it select the text of
// the box when Tab arrives there.
constexpr LRESULT box_dialog_code = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;

// Enter finishes, Escape cancels (as a key and as the character that follows it), and the
// dialog manager is asked to leave both to the control; Space toggles when the control has a use
// for it, else goes on to the control.
std::optional<LRESULT> dialog_keys(UINT msg, WPARAM wp, LPARAM lp, LRESULT code,
                                   const std::function<void(bool)>& finish, const std::function<void()>& space) {
    switch (msg) {
        case WM_GETDLGCODE:
            // The dialog manager asks with the pending key message in lParam. Without
            // DLGC_WANTMESSAGE it would treat Enter as a press of the default button and Escape as
            // IDCANCEL, and the WM_KEYDOWN branch below would not see them.
            return gui::asks_about_enter_or_escape(lp) ? code | DLGC_WANTMESSAGE : code;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                finish(wp == VK_RETURN);
                return 0;
            }
            // An empty std::function tests false, so a control bound without a space action lets
            // Space through: the name box types a blank with it, while the list of banks to scan
            // flips a check mark.
            if (wp == VK_SPACE && space) {
                space();
                return 0;
            }
            return std::nullopt;
        case WM_CHAR:
            // TranslateMessage turns the handled key-down into a WM_CHAR as well. Enter and a used
            // Space are swallowed here so that the control does not act on the same key press a
            // second time.
            if (wp == '\r' || (wp == ' ' && space)) return 0;
            if (wp == 0x1B) {
                // The key-down may already have finished the dialog. This second call then finds
                // no record in the App's slot and returns, so the finishing functions have to go
                // on tolerating an empty slot.
                finish(false);
                return 0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The returned binding owns both callbacks, so they live as long as the record that stores it.
// When the control can't be bound the result is empty and the caller carries on without key
// handling for that control.
std::optional<gui::Binding> bind_dialog_keys(HWND control, LRESULT code, std::function<void(bool)> finish,
                                             std::function<void()> space = {}) {
    auto bound =
        gui::bind_raw(control, control_keys_id,
                      [finish = std::move(finish), space = std::move(space), code](HWND, UINT m, WPARAM w, LPARAM l) {
                          return dialog_keys(m, w, l, code, finish, space);
                      });
    if (!bound) return std::nullopt;
    return std::move(*bound);
}

// A click on the first button finishes, a click on the second or the close box cancels.
template <class Record>
std::optional<gui::Binding> bind_dialog_buttons(const std::shared_ptr<Record>& record, HWND first, HWND second,
                                                std::function<void(bool)> finish) {
    // The two button handles are captured, not the record: the record will own this binding, and a
    // shared pointer to itself in there would keep it alive for good.
    auto bound = gui::bind_events(record->window(), [first, second, finish = std::move(finish)](const gui::Event& e) {
        if (e.kind == gui::EventKind::Click && e.control == first) finish(true);
        if ((e.kind == gui::EventKind::Click && e.control == second) || e.kind == gui::EventKind::Close) finish(false);
    });
    if (!bound) return std::nullopt;
    return std::move(*bound);
}

// The finishing call of a dialog, holding the App weakly.
std::function<void(bool)> weakly(const AppRef& app, void (*run)(const AppRef&, bool)) {
    // The App's slot owns the record, the record owns its bindings, and the bindings own this
    // function; a strong reference here would close that ring and the App could not be freed.
    // Locking it for the call keeps the App alive until run returns, and a call after the App is
    // gone does nothing.
    return [weak = AppWeak(app), run](bool yes) {
        if (const AppRef strong = weak.lock()) run(strong, yes);
    };
}

gui::WindowSpec dialog_shape(App& app, std::string_view title, int width, int height) {
    return dialog_window_shape(title, width, height, app.main_window.handle());
}

// Once built: its speech label registered, the main window disabled until it closes.
void show_dialog(App& app, HWND window, HWND speech_label) {
    // Callers have built the controls and moved the focus into the dialog by now. Disabling the
    // main window comes this late so that a failed build can't leave it locked with no dialog to
    // close.
    register_speech_label(window, speech_label);
    gui::enable(app.main_window.handle(), false);
}

// The closing steps the three share, once the record is out of its slot.
void close_preset_dialog(App& app, const std::shared_ptr<ChildWindow>& record, HWND focus_to) {
    // The record is retired, not destroyed, because the caller is normally running inside one of
    // the bindings that record owns. Destroying it here would delete the function being executed
    // and the window whose message is being handled.
    unregister_speech_label(record->window());
    hand_back_to_main_window(app, record->window(), focus_to);
    retire_dialog(app, record);
}

std::optional<std::size_t> selection(HWND list) {
    const int s = gui::list_selection(list);
    return s >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(s)) : std::nullopt;
}

}  // namespace

// The bindings are released in the destructor's body, while the window still exists, since members
// and bases are destroyed after the body. The order stays fixed here whatever order the class
// declares them in.
ListDialog::~ListDialog() {
    event_binding.reset();
    focus_binding.reset();
    escape_binding.reset();
    list_binding.reset();
}

AddPresetDialog::~AddPresetDialog() {
    event_binding.reset();
    focus_binding.reset();
    escape_binding.reset();
    key_bindings.clear();
}

ScanBanksDialog::~ScanBanksDialog() {
    event_binding.reset();
    focus_binding.reset();
    escape_binding.reset();
    list_binding.reset();
}

// ---- The list dialog ----

void open_list_dialog(const AppRef& ref, ListPurpose purpose, std::string_view title, std::vector<std::size_t> rows,
                      std::size_t first) {
    App& app = *ref;
    if (any_child_window_open(app)) return;
    // When a choice in one list dialog opens the next, the first one's handler is still on the
    // stack, so its retired window is left for a later opening.
    destroy_retired_dialogs(app);
    using K = ListPurpose::Kind;
    // The row values mean two things: bank numbers for these two purposes, slot numbers of bank 0
    // for the others. A value of 2 thus shows the summary of bank 2 or the label of the third
    // quick-preset slot.
    const bool bank_rows = purpose.kind == K::MoveToBank || purpose.kind == K::ImportIntoBank;
    std::vector<std::string> texts;
    {
        // The texts are collected in a block of their own so that the borrow of the store has
        // ended before window creation starts sending messages.
        const auto presets = app.presets.borrow();
        for (const std::size_t value : rows)
            texts.push_back(bank_rows ? presets->bank_summary(value) : presets->slot_label(0, value));
    }

    auto record = std::make_shared<ListDialog>();
    // A failure at whichever control leaves this lambda with false. The record has not reached the
    // App's slot and the main window is still enabled, so dropping the record is the whole
    // clean-up.
    const bool built = [&] {
        auto window = gui::create_window(dialog_shape(app, title, 460, 330));
        if (!window) return false;
        record->window_ = std::move(*window);
        const HWND w = record->window();
        auto label = gui::create_label(w, title, {430, 24, 12, 12});
        auto list = gui::create_list_box(w, title, {430, 200, 12, 40});
        auto ok = gui::create_button(w, "OK", {96, 30, 240, 250}, false);
        auto cancel = gui::create_button(w, "Cancel", {96, 30, 346, 250}, false);
        auto speech = gui::create_label(w, "", {430, 24, 12, 290});
        if (!label || !list || !ok || !cancel || !speech) return false;
        record->title_label = *label;
        record->list = *list;
        record->ok_button = *ok;
        record->cancel_button = *cancel;
        record->speech_label = *speech;
        return true;
    }();
    if (!built) return announce(app, list_failed_text);

    for (const std::string& text : texts) gui::list_add(record->list, text);
    // The wanted row is clamped to the list: 12 with three rows selects row 2. Emptiness is tested
    // first because rows.size() - 1 would wrap around at zero.
    gui::list_select(record->list, rows.empty() ? -1 : static_cast<int>(std::min(first, rows.size() - 1)));
    gui::focus(record->list);
    show_dialog(app, record->window(), record->speech_label);
    const auto finish = weakly(ref, on_list_dialog_choice);
    record->list_binding = bind_dialog_keys(record->list, list_dialog_code, finish);
    record->escape_binding = bind_escape_close<App>(record->window(), AppWeak(ref), [finish](App&) { finish(false); });
    record->focus_binding = bind_keep_focus(record->window(), record->list);
    record->event_binding = bind_dialog_buttons(record, record->ok_button, record->cancel_button, finish);
    record->row_values = std::move(rows);
    record->purpose = purpose;
    // Filling the slot comes last. Until then on_list_dialog_choice finds no record and returns,
    // so it can't meet one without its row values and purpose.
    app.list_dialog.fill(record);
}

namespace {

// Callers read the label before they change the store, because afterwards the slot may be empty or
// hold another preset. A place outside the store and an empty slot both give an empty text.
std::string label_at(App& app, std::size_t bank, std::size_t slot) {
    const auto presets = app.presets.borrow();
    if (bank >= presets->banks.size() || slot >= presets->banks[bank].slots.size()) return {};
    const Slot& held = presets->banks[bank].slots[slot];
    return held ? preset_label(*held) : std::string();
}

// The label of the quick preset in slot n (1-10), when it holds one.
std::optional<std::string> quick_label(App& app, std::size_t n) {
    const auto preset = app.presets.borrow()->quick_preset(n);
    if (!preset) return std::nullopt;
    return preset_label(*preset);
}

void move_to_bank(const AppRef& ref, std::size_t bank, std::size_t slot, std::size_t to) {
    App& app = *ref;
    // Bank 0 holds the quick presets, where the slot number matters to the user, so a second list
    // asks for it. The purpose carries the preset's old place along, and the move itself is left
    // to move_to_quick_slot.
    if (to == 0) return ask_quick_preset_slot(ref, ListPurpose{ListPurpose::Kind::MoveToQuickSlot, bank, slot});
    const std::string label = label_at(app, bank, slot);
    const std::string name = app.presets.borrow()->banks.size() > to ? app.presets.borrow()->banks[to].name : "";
    // The first attempt may not add a slot. If it reports a full bank, the user is asked and the
    // same move is repeated with permission to add one. The borrow ends with this statement, so
    // none is held while the question is open.
    auto moved = app.presets.borrow_mut()->move_preset_between_banks(bank, slot, to, false);
    std::string sentence;
    if (moved) {
        sentence = moved_to_slot_text(label, *moved, name);
    } else if (moved.error().kind == PresetError::Kind::BankFull) {
        if (!ask_yes_no(app, bank_full_move_question(name), false)) return;
        moved = app.presets.borrow_mut()->move_preset_between_banks(bank, slot, to, true);
        if (!moved) return;
        sentence = added_slot_and_moved_text(label, *moved, name);
    } else {
        return;
    }
    save_and_show_keeping_selection(app, sentence);
}

void move_to_quick_slot(App& app, std::size_t bank, std::size_t slot, std::size_t v) {
    const std::string label = label_at(app, bank, slot);
    const auto there = quick_label(app, v + 1);
    // The question is skipped when the preset would land on its own place: bank 0, slot 2 moved to
    // v = 2 replaces nothing. The texts number the slots from 1, hence v + 1.
    if (there && !(bank == 0 && slot == v) && !ask_yes_no(app, replace_quick_preset_question(v + 1, *there), false))
        return;
    if (!app.presets.borrow_mut()->make_quick_preset(bank, slot, v + 1)) return;
    save_and_show_keeping_selection(app, moved_to_slot_text(label, v, quick_presets_name));
}

void save_typed_to_quick_slot(App& app, std::size_t v) {
    // The station was parked by the Add a preset dialog when bank 0 was full. Taking it out makes
    // it good for one attempt, so it is also gone after a No to the question below.
    const std::optional<Preset> station = app.pending_station.take();
    if (!station) return;
    const auto there = quick_label(app, v + 1);
    if (there && !ask_yes_no(app, replace_quick_preset_question(v + 1, *there), false)) return;
    const auto put = app.presets.borrow_mut()->put_preset(0, v, *station);
    if (!put) {
        if (put.error().kind == PresetError::Kind::LimitReached) announce(app, limit_reached_text);
        return;
    }
    app.presets.borrow_mut()->set_current_bank(0);
    save_and_show_keeping_selection(app, saved_in_bank_slot_text(preset_label(*station), quick_presets_name, v));
}

}  // namespace

void on_list_dialog_choice(const AppRef& ref, bool chosen) {
    App& app = *ref;
    DialogHandlerScope scope(app);
    // The record leaves the slot before anything else happens. A repeated finishing call then
    // returns at the next line, and the work chosen below can open another list dialog. The
    // selection has to be read while the list is still there, before the dialog is closed.
    const auto record = std::dynamic_pointer_cast<ListDialog>(app.list_dialog.take());
    if (!record) return;
    const auto selected = selection(record->list);
    std::optional<std::size_t> value;
    if (selected && *selected < record->row_values.size()) value = record->row_values[*selected];
    using K = ListPurpose::Kind;
    const ListPurpose purpose = record->purpose;
    const bool to_list = purpose.kind == K::MoveToBank || purpose.kind == K::MoveToQuickSlot;
    close_preset_dialog(app, record, to_list ? app.presets_list : app.frequency_box);
    if (!chosen || !value) {
        // A cancelled choice drops what was waiting for it, so that a later dialog can't pick up
        // an old station or an old import.
        app.pending_station.set(std::nullopt);
        app.pending_import.set({});
        return;
    }
    switch (purpose.kind) {
        case K::MoveToBank:
            return move_to_bank(ref, purpose.bank, purpose.slot, *value);
        case K::MoveToQuickSlot:
            return move_to_quick_slot(app, purpose.bank, purpose.slot, *value);
        case K::SaveHereToQuickSlot:
            return save_quick_preset(ref, *value + 1);
        case K::SaveTypedToQuickSlot:
            return save_typed_to_quick_slot(app, *value);
        case K::ImportIntoBank:
            return offer_quick_presets_for_import(app, *value, false);
    }
}

void ask_quick_preset_slot(const AppRef& app, ListPurpose purpose) {
    std::vector<std::size_t> rows;
    for (std::size_t v = 0; v < quick_preset_count; ++v) rows.push_back(v);
    const std::string_view title =
        purpose.kind == ListPurpose::Kind::SaveHereToQuickSlot ? save_here_quick_title : quick_slot_title;
    // The list opens on the first empty slot: with slots 0 to 3 filled it is row 4. When the bank
    // is full it opens on row 0.
    const std::size_t first = app->presets.borrow()->first_empty_slot(0).value_or(0);
    open_list_dialog(app, purpose, title, std::move(rows), first);
}

void move_preset_to_bank(const AppRef& ref) {
    App& app = *ref;
    const auto place = selected_preset(app);
    if (!place) return;
    std::vector<std::size_t> rows;
    const std::size_t count = app.presets.borrow()->banks.size();
    // The preset's own bank is left out, so a row number is not a bank number: from bank 1 of
    // three the rows hold 0 and 2, and list row 1 means bank 2. That is why the record keeps
    // row_values.
    for (std::size_t bank = 0; bank < count; ++bank)
        if (bank != place->first) rows.push_back(bank);
    if (rows.empty()) return announce(app, no_other_bank_text);
    open_list_dialog(ref, ListPurpose{ListPurpose::Kind::MoveToBank, place->first, place->second}, move_to_bank_title,
                     std::move(rows), 0);
}

// ---- The Add a preset dialog ----

std::size_t default_add_bank(App& app) {
    const PresetsView view = app.presets_view.get();
    return default_add_bank(*app.presets.borrow(), view);
}

void open_add_preset_dialog(const AppRef& ref) {
    App& app = *ref;
    if (any_child_window_open(app)) return;
    if (!can_add_current_station(app)) return;
    destroy_retired_dialogs(app);

    auto record = std::make_shared<AddPresetDialog>();
    // The station is noted at opening, and saving uses these copies, so retuning while the dialog
    // is open doesn't change what gets saved.
    record->frequency = app.frequency.get();
    record->band = app.band.get();
    record->mode = app.mode.get();
    const std::vector<std::string> rows = app.presets.borrow()->bank_rows();
    const bool built = [&] {
        auto window = gui::create_window(dialog_shape(app, "Add a preset", 460, 330));
        if (!window) return false;
        record->window_ = std::move(*window);
        const HWND w = record->window();
        auto bank_label = gui::create_label(w, "Bank", {430, 24, 12, 12});
        auto bank_list = gui::create_list_box(w, "Bank", {430, 150, 12, 40});
        auto name_label = gui::create_label(w, "Name", {430, 24, 12, 198});
        auto name_box = gui::create_edit(w, app.station_name.get().value_or(""), {430, 26, 12, 224}, false);
        auto save = gui::create_button(w, "Save", {96, 30, 240, 260}, false);
        auto cancel = gui::create_button(w, "Cancel", {96, 30, 346, 260}, false);
        auto speech = gui::create_label(w, "", {430, 24, 12, 296});
        if (!bank_label || !bank_list || !name_label || !name_box || !save || !cancel || !speech) return false;
        record->bank_label = *bank_label;
        record->bank_list = *bank_list;
        record->name_label = *name_label;
        record->name_box = *name_box;
        record->save_button = *save;
        record->cancel_button = *cancel;
        record->speech_label = *speech;
        return true;
    }();
    if (!built) return announce(app, name_window_failed);

    for (const std::string& row : rows) gui::list_add(record->bank_list, row);
    if (!rows.empty()) gui::list_select(record->bank_list, static_cast<int>(std::min(default_add_bank(app), rows.size() - 1)));
    // With the suggested name selected, typing in the box replaces it. The focus still starts in
    // the bank list.
    gui::select_all(record->name_box);
    gui::focus(record->bank_list);
    show_dialog(app, record->window(), record->speech_label);
    const auto finish = weakly(ref, save_from_add_preset_dialog);
    if (auto b = bind_dialog_keys(record->name_box, box_dialog_code, finish))
        record->key_bindings.push_back(std::move(*b));
    if (auto b = bind_dialog_keys(record->bank_list, list_dialog_code, finish))
        record->key_bindings.push_back(std::move(*b));
    record->escape_binding = bind_escape_close<App>(record->window(), AppWeak(ref), [finish](App&) { finish(false); });
    record->focus_binding = bind_keep_focus(record->window(), record->bank_list);
    record->event_binding = bind_dialog_buttons(record, record->save_button, record->cancel_button, finish);
    app.add_preset_dialog.fill(record);
}

// Taking the record makes a second call do nothing and return null. The caller's own shared
// pointer keeps the controls readable after this.
std::shared_ptr<AddPresetDialog> close_add_preset_dialog(App& app) {
    const auto record = std::dynamic_pointer_cast<AddPresetDialog>(app.add_preset_dialog.take());
    if (record) close_preset_dialog(app, record, app.frequency_box);
    return record;
}

void save_from_add_preset_dialog(const AppRef& ref, bool save) {
    App& app = *ref;
    DialogHandlerScope scope(app);
    // The record is looked up, not taken, because a No to the full-bank question below must leave
    // the dialog open with its name and selection.
    const auto record = app.add_preset_dialog.get_as<AddPresetDialog>();
    if (!record) return;
    if (!save) {
        close_add_preset_dialog(app);
        return;
    }
    const std::size_t count = app.presets.borrow()->banks.size();
    const auto selected = selection(record->bank_list);
    // Without a selection the preset goes to bank 0. The clamp covers a store that has fewer banks
    // now than when the rows were written.
    const std::size_t bank = selected && count > 0 ? std::min(*selected, count - 1) : 0;
    const Preset preset = preset_with_typed_name(record->frequency, record->band, record->mode,
                                                 typed_text(gui::get_text(record->name_box)));
    std::string name;
    bool full = false;
    {
        const auto presets = app.presets.borrow();
        if (bank < presets->banks.size()) name = presets->banks[bank].name;
        full = !presets->first_empty_slot(bank);
    }
    if (full) {
        if (bank == 0) {
            // Quick presets get no extra slot, so the user picks one to replace. The dialog must
            // close first, since open_list_dialog refuses while a child window is open, and the
            // typed station waits in pending_station for that choice.
            close_add_preset_dialog(app);
            app.pending_station.set(preset);
            return ask_quick_preset_slot(ref, ListPurpose{ListPurpose::Kind::SaveTypedToQuickSlot});
        }
        if (!ask_yes_no_over(app, record->window(), main_window_title, bank_full_save_question(name))) {
            gui::focus(record->bank_list);
            return;
        }
        // A refusal shows in the store that follows.
        (void)app.presets.borrow_mut()->add_slots(bank, 1);
    }
    // The outcome is announced from the main window, so the dialog closes before the store is
    // tried. The preset and the bank's name were copied earlier and don't depend on it.
    close_add_preset_dialog(app);
    const auto stored = app.presets.borrow_mut()->store_in_first_empty(bank, preset);
    if (!stored) {
        switch (stored.error().kind) {
            case PresetError::Kind::LimitReached:
                return announce(app, limit_reached_text);
            case PresetError::Kind::BankFull:
                return announce(app, no_empty_slots_text(name));
            default:
                return announce(app, preset_not_saved_text);
        }
    }
    app.presets.borrow_mut()->set_current_bank(bank);
    save_and_show_keeping_selection(app, saved_in_bank_slot_text(preset_label(preset), name, *stored));
}

// ---- The Scan chosen banks dialog ----

void open_scan_banks_dialog(const AppRef& ref) {
    App& app = *ref;
    if (any_child_window_open(app)) return;
    destroy_retired_dialogs(app);
    auto record = std::make_shared<ScanBanksDialog>();
    std::vector<bool> marks;
    {
        const auto presets = app.presets.borrow();
        for (std::size_t bank = 0; bank < presets->banks.size(); ++bank) {
            marks.push_back(presets->banks[bank].checked);
            record->summaries.push_back(presets->bank_summary(bank));
        }
    }
    const bool built = [&] {
        auto window = gui::create_window(dialog_shape(app, "Scan chosen banks", 480, 360));
        if (!window) return false;
        record->window_ = std::move(*window);
        const HWND w = record->window();
        auto label = gui::create_label(w, "Banks to scan (Space checks or unchecks):", {450, 24, 12, 12});
        auto list = gui::create_list_box(w, "Scan chosen banks", {450, 230, 12, 40});
        auto start = gui::create_button(w, "Start", {96, 30, 260, 280}, false);
        auto cancel = gui::create_button(w, "Cancel", {96, 30, 366, 280}, false);
        auto speech = gui::create_label(w, "", {450, 24, 12, 320});
        if (!label || !list || !start || !cancel || !speech) return false;
        record->label = *label;
        record->list = *list;
        record->start_button = *start;
        record->cancel_button = *cancel;
        record->speech_label = *speech;
        return true;
    }();
    if (!built) return announce(app, list_failed_text);

    for (std::size_t bank = 0; bank < marks.size(); ++bank)
        gui::list_add(record->list, checked_text(record->summaries[bank], marks[bank]));
    if (!marks.empty()) gui::list_select(record->list, static_cast<int>(std::min(list_bank_index(app), marks.size() - 1)));
    // The marks are moved into the record after the rows and the selection have used them. From
    // here on Space changes this copy, and the store gets it on Start, so Cancel discards the
    // changes.
    record->marks.set(std::move(marks));
    gui::focus(record->list);
    show_dialog(app, record->window(), record->speech_label);
    const auto finish = weakly(ref, scan_checked_banks);
    // The binding made below belongs to the record, so it may hold the record weakly at most; a
    // strong pointer would keep the dialog alive through itself.
    const std::weak_ptr<ScanBanksDialog> weak_record = record;
    const AppWeak weak_app = ref;
    record->list_binding = bind_dialog_keys(record->list, list_dialog_code, finish, [weak_app, weak_record] {
        const auto strong_app = weak_app.lock();
        const auto strong_record = weak_record.lock();
        if (strong_app && strong_record) toggle_bank_check(*strong_record);
    });
    record->escape_binding = bind_escape_close<App>(record->window(), AppWeak(ref), [finish](App&) { finish(false); });
    record->focus_binding = bind_keep_focus(record->window(), record->list);
    record->event_binding = bind_dialog_buttons(record, record->start_button, record->cancel_button, finish);
    app.scan_banks_dialog.fill(record);
}

void toggle_bank_check(ScanBanksDialog& dialog) {
    const auto row = selection(dialog.list);
    if (!row) return;
    bool now = false;
    {
        auto marks = dialog.marks.borrow_mut();
        if (*row >= marks->size() || *row >= dialog.summaries.size()) return;
        now = !(*marks)[*row];
        (*marks)[*row] = now;
    }
    gui::list_replace(dialog.list, *row, checked_text(dialog.summaries[*row], now));
    // The row is selected again because its new text may arrive as a fresh, unselected row, and
    // the next Space acts on the selection.
    gui::list_select(dialog.list, static_cast<int>(*row));
    speak(dialog.speech_label, now ? "checked" : "not checked");
}

void scan_checked_banks(const AppRef& ref, bool start) {
    App& app = *ref;
    DialogHandlerScope scope(app);
    const auto record = app.scan_banks_dialog.get_as<ScanBanksDialog>();
    if (!record) return;
    const std::vector<bool> marks = record->marks.get();
    // Start with nothing checked is answered inside the dialog, which stays open. Cancel passes
    // this test whatever the marks are.
    if (start && std::none_of(marks.begin(), marks.end(), [](bool m) { return m; }))
        return speak(record->speech_label, no_banks_checked_text);
    app.scan_banks_dialog.take();
    close_preset_dialog(app, record, app.frequency_box);
    if (!start) return;

    ChosenBanks chosen;
    std::size_t presets_found = 0;
    {
        auto presets = app.presets.borrow_mut();
        // Marks are written back for both states, so an unchecked bank is remembered too. With
        // marks false, true, true and 3 and 0 presets in the last two banks, chosen.banks becomes
        // 1 and 2, presets_found 3, and the label gives the count of two banks.
        const std::size_t count = std::min(marks.size(), presets->banks.size());
        for (std::size_t bank = 0; bank < count; ++bank) {
            presets->banks[bank].checked = marks[bank];
            if (!marks[bank]) continue;
            chosen.banks.push_back(bank);
            presets_found += presets->filled_slot_count(bank);
        }
        chosen.label = chosen.banks.size() == 1
                           ? bank_choice_text(chosen.banks[0], presets->banks[chosen.banks[0]].name)
                           : banks_count_text(chosen.banks.size());
    }
    // The scan goes on whether or not the marks could be saved.
    save_presets(app);
    // The new marks are in the store by now, so they stay as chosen even though there is nothing
    // to scan.
    if (presets_found == 0) return announce(app, checked_banks_empty_text);
    {
        auto fields = app.scan_fields.borrow_mut();
        fields->chosen_banks = std::move(chosen);
        fields->new_bank_choice = true;
    }
    start_scan(app, true, ScanKind::Banks);
}

void scan_selected_bank(App& app) {
    // This starts the same kind of scan as the dialog but with one bank and without touching the
    // check marks. Name and count are copied out first, so the store is not borrowed while
    // announcing or scanning.
    const std::size_t bank = list_bank_index(app);
    std::string name;
    std::size_t filled = 0;
    {
        const auto presets = app.presets.borrow();
        if (bank < presets->banks.size()) name = presets->banks[bank].name;
        filled = presets->filled_slot_count(bank);
    }
    if (filled == 0) return announce(app, no_presets_to_scan_text(name));
    {
        auto fields = app.scan_fields.borrow_mut();
        fields->chosen_banks = ChosenBanks{{bank}, bank_choice_text(bank, name)};
        fields->new_bank_choice = true;
    }
    start_scan(app, true, ScanKind::Banks);
}

}  // namespace bw
