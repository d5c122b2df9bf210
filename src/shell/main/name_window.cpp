/*
 * Opens a one-line text window for a purpose and carries out what was typed when it is confirmed.
 * open_name_window visits the purpose for its texts, builds the window and leaves the record in
 * app.name_window; Enter, Escape, the buttons and the close box then meet in save_name_window
 * through run_save. That takes the record out, gives the main window back, parks the record in
 * app.closed_name_window and, for a Save, visits the purpose again to change the store, save it
 * and announce the result. The parked window is retired when the next one has opened.
 */
#include "src/shell/main/name_window.h"

#include <algorithm>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/presets/banks_ui.h"
#include "src/presets/presets/texts.h"
#include "src/shell/log_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/message_boxes.h"
#include "src/shell/status.h"

namespace bw {
namespace {

struct WindowTexts {
    std::string title, prompt, initial, first_button;
};

// The preset at a place, when the place is there and holds one.
const Preset* preset_at(const Presets& presets, std::size_t bank, std::size_t slot) {
    // The bank is tested first because the slot test indexes banks with it: with 2 banks, bank 2
    // stops here before anything is read.
    if (bank >= presets.banks.size() || slot >= presets.banks[bank].slots.size()) return nullptr;
    const Slot& held = presets.banks[bank].slots[slot];
    // The pointer leads into the store itself, so callers keep their borrow for as long as they
    // use it.
    return held ? &*held : nullptr;
}

// The texts of each purpose's window; none where the place it names holds nothing to name. One
// overload a purpose, so a purpose without its texts doesn't compile.
struct TextsFor {
    App& app;

    std::string heard() const { return app.station_name.get().value_or(""); }

    std::optional<WindowTexts> operator()(const SaveInSlot& p) const {
        // Slots count from 0 in the store and from 1 in the texts: slot 0 is asked for as "Name
        // for slot 1".
        return WindowTexts{"Name for slot " + std::to_string(p.slot + 1), "Name", heard(), "Save"};
    }
    std::optional<WindowTexts> operator()(const QuickPreset& p) const {
        const auto presets = app.presets.borrow();
        // Without a tuned preset, or when its place no longer holds one, this stays null and the
        // prompt names the tuned frequency instead, with the station name heard as the first text.
        const Preset* tuned =
            p.tuned_preset ? preset_at(*presets, p.tuned_preset->first, p.tuned_preset->second) : nullptr;
        if (tuned)
            return WindowTexts{main_window_title, "Name for " + preset_frequency_text(*tuned) + ":", tuned->name, "OK"};
        return WindowTexts{main_window_title, "Name for " + tuned_short_text(app.frequency.get(), app.band.get()) + ":",
                           heard(), "OK"};
    }
    std::optional<WindowTexts> operator()(const RenamePreset& p) const {
        const auto presets = app.presets.borrow();
        const Preset* preset = preset_at(*presets, p.bank, p.slot);
        // No texts means open_name_window returns without opening or saying anything.
        if (!preset) return std::nullopt;
        return WindowTexts{main_window_title, "New name for " + preset_label(*preset) + ":", preset->name, "OK"};
    }
    std::optional<WindowTexts> operator()(const BankName& p) const {
        // For a new bank the bank number isn't looked at; it counts only for a rename.
        if (!p.rename) return WindowTexts{"New bank", "Name of the bank:", "", "OK"};
        const auto presets = app.presets.borrow();
        if (p.bank >= presets->banks.size()) return std::nullopt;
        const std::string& name = presets->banks[p.bank].name;
        return WindowTexts{main_window_title, "New name for " + name + ":", name, "OK"};
    }
    std::optional<WindowTexts> operator()(const NewBankSlots&) const {
        return WindowTexts{"New bank", "How many slots? You can add more later.", "10", "OK"};
    }
    std::optional<WindowTexts> operator()(const AddSlots&) const {
        return WindowTexts{main_window_title, "How many slots do you want to add?", "", "OK"};
    }
    std::optional<WindowTexts> operator()(const RemoveEmptySlots&) const {
        return WindowTexts{main_window_title, "How many empty slots do you want to remove?", "", "OK"};
    }
    std::optional<WindowTexts> operator()(const PagerTones& p) const {
        const auto name = pager_name_for_tones(*app.pager_names.borrow(), p.tone_a, p.tone_b);
        // An existing name is put in the box, so confirming it untouched sets the same name again.
        return WindowTexts{main_window_title, "Name for pager tones " + tone_pair_text(p.tone_a, p.tone_b) + ":",
                           name.value_or(""), "OK"};
    }
    std::optional<WindowTexts> operator()(const TalkgroupName& p) const {
        const auto name = find_talkgroup_name(*app.talkgroup_names.borrow(), p.talkgroup);
        return WindowTexts{main_window_title, "Name for talkgroup " + std::to_string(p.talkgroup) + ":",
                           name.value_or(""), "OK"};
    }
    std::optional<WindowTexts> operator()(const ListeningLogNote&) const {
        return WindowTexts{main_window_title, listening_log_note_prompt(app), "", "OK"};
    }
};

std::optional<WindowTexts> texts_for(App& app, const NamePurpose& purpose) {
    return std::visit(TextsFor{app}, purpose);
}

// Raises the dialog handler depth for the length of a Save or Cancel.
void run_save(App& app, bool confirmed) {
    *app.dialog_handler_depth.borrow_mut() += 1;
    // The increment's borrow ended with its own statement, so the save is free to borrow the depth
    // again; it is borrowed afresh afterwards.
    save_name_window(app, confirmed);
    auto depth = app.dialog_handler_depth.borrow_mut();
    if (*depth > 0) *depth -= 1;
}

// An empty answer means the message wasn't dealt with here; 0 means it was used up.
std::optional<LRESULT> text_box_keys(const AppWeak& weak, HWND, UINT msg, WPARAM wp, LPARAM lp) {
    auto app = weak.lock();
    if (!app) return std::nullopt;
    switch (msg) {
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
            // Windows may send this message with no MSG attached, so the pointer is checked before
            // it is read.
            const auto* asked = reinterpret_cast<const MSG*>(lp);
            // Only Enter and Escape are claimed from the dialog keyboard handling. Claiming every
            // key would also take Tab, which has to go on moving between the box and the buttons.
            if (asked && asked->message == WM_KEYDOWN && (asked->wParam == VK_RETURN || asked->wParam == VK_ESCAPE))
                code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                run_save(*app, wp == VK_RETURN);
                return 0;
            }
            return std::nullopt;
        case WM_CHAR:
            if (wp == '\r') return 0;  // no beep
            // Escape can arrive as a character after its key-down has already cancelled the
            // window; save_name_window then finds no record and does nothing.
            if (wp == 0x1B) {
                run_save(*app, false);
                return 0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

void apply_pager_tones(App& app, const PagerTones& tones, const std::string& text) {
    // The changed list is copied out inside the lambda, so the borrow is over before the file is
    // written and the result announced.
    const std::vector<PagerName> pagers = [&] {
        auto names = app.pager_names.borrow_mut();
        set_pager_name(*names, tones.tone_a, tones.tone_b, text);
        return *names;
    }();
    const std::string pair = tone_pair_text(tones.tone_a, tones.tone_b);
    // The name has already changed in memory here, and a failed save doesn't take it back.
    if (!save_pagers(pagers)) {
        announce(app, "The pager names couldn't be saved.");
    } else if (text.empty()) {
        announce(app, "Tones " + pair + " have no name now");
    } else {
        announce(app, "Tones " + pair + " are now " + text);
    }
}

void apply_talkgroup_name(App& app, const TalkgroupName& purpose, const std::string& text) {
    // Copied out under a short borrow, as for the pager names.
    const std::vector<NamedTalkgroup> names = [&] {
        auto list = app.talkgroup_names.borrow_mut();
        set_talkgroup_name(*list, purpose.talkgroup, text);
        return *list;
    }();
    const std::string number = std::to_string(purpose.talkgroup);
    if (!save_talkgroups(names)) {
        announce(app, "The talkgroup names couldn't be saved.");
    } else if (text.empty()) {
        announce(app, "Talkgroup " + number + " has no name now");
    } else {
        announce(app, "Talkgroup " + number + " is now " + text);
    }
}

// Saves and refills after a change of the store, and says the sentence only when it saved. A
// failed save leaves the change in memory, so the list is refilled all the same: its rows and
// the quick-preset items show the store as it is, and only the failure is heard.
void carry_out(App& app, const NameWindow& record, const NameSave& save) {
    switch (save.then) {
        case NameSave::Then::Say:
            // An empty sentence makes this outcome silent.
            if (!save.sentence.empty()) announce(app, save.sentence);
            return;
        case NameSave::Then::SaveAndRefill: {
            const bool saved = save_presets(app);
            refresh_presets_list_keep_selection(app);
            if (saved) announce(app, save.sentence);
            return;
        }
        case NameSave::Then::SaveAndShowBank: {
            const bool saved = save_presets(app);
            // The view is switched to the bank rows before the refill, which is then given the
            // bank to show.
            app.presets_view.set(BankRows{});
            refresh_presets_list(app, save.bank);
            if (saved) announce(app, save.sentence);
            return;
        }
        case NameSave::Then::AskSlotCount:
            // save_name_window has already taken this record out of app.name_window, so the place
            // is free for the slot count's window. If the App is gone, nothing opens.
            if (const AppRef strong = record.app.lock()) open_name_window(strong, NewBankSlots{});
            return;
    }
}

// What Save does with the typed text, by purpose; one overload a purpose, as for the texts. The
// preset store is held only while it changes.
struct ApplyTyped {
    App& app;
    const NameWindow& record;
    const std::string& text;

    // open_name_window fills the station for just the two purposes that read it here, SaveInSlot
    // and QuickPreset; the empty default is a fallback.
    TunedStation station() const { return record.station.value_or(TunedStation{}); }
    // The store's borrow ends with the statement that changes it, before the save reads it again.
    void then(const NameSave& save) const { carry_out(app, record, save); }

    void operator()(const SaveInSlot& p) const {
        const NameSave save = save_in_slot(*app.presets.borrow_mut(), p.bank, p.slot, station(), text);
        then(save);
    }
    void operator()(const QuickPreset& p) const {
        const NameSave save =
            save_as_quick_preset(*app.presets.borrow_mut(), p.tuned_preset, p.number, station(), text);
        then(save);
    }
    void operator()(const RenamePreset& p) const {
        const NameSave save = rename_preset(*app.presets.borrow_mut(), p.bank, p.slot, text);
        then(save);
    }
    void operator()(const BankName& p) const {
        // A rename changes the store, while a new bank's name goes only into pending_bank_name.
        // The bank is made later, when NewBankSlots is confirmed with its slot count.
        const NameSave save = p.rename ? rename_bank_to(*app.presets.borrow_mut(), p.bank, text)
                                       : name_new_bank(*app.pending_bank_name.borrow_mut(), text);
        then(save);
    }
    void operator()(const NewBankSlots&) const {
        // The pending name is copied first, so only the store is borrowed while the bank is made.
        const std::string pending = app.pending_bank_name.get();
        const NameSave save = make_bank_with_slots(*app.presets.borrow_mut(), pending, text);
        then(save);
    }
    void operator()(const AddSlots& p) const {
        const NameSave save = add_typed_slots(*app.presets.borrow_mut(), p.bank, text);
        then(save);
    }
    void operator()(const RemoveEmptySlots& p) const {
        const NameSave save = remove_typed_empty_slots(*app.presets.borrow_mut(), p.bank, text);
        then(save);
    }
    // The last three purposes don't touch the preset store, so they bypass carry_out.
    void operator()(const PagerTones& p) const { apply_pager_tones(app, p, text); }
    void operator()(const TalkgroupName& p) const { apply_talkgroup_name(app, p, text); }
    void operator()(const ListeningLogNote&) const { log_listening_note(app, text); }
};

}  // namespace

std::string typed_text(std::string_view raw) {
    return clean_name(raw);
}

void open_name_window(const AppRef& app_ref, NamePurpose purpose) {
    App& app = *app_ref;
    if (any_child_window_open(app)) return;
    // The texts are copies, so no borrow of the presets or names is still held while the window is
    // being made.
    const auto texts = texts_for(app, purpose);
    if (!texts) return;

    auto record = std::make_shared<NameWindow>();
    const HWND main = app.main_window.handle();
    // Each part that can't be made ends the build with false. The window is already in the record
    // by then, so dropping the record drops a half-built window too, and the main window hasn't
    // been disabled yet.
    const bool built = [&] {
        auto window = gui::create_window(dialog_window_shape(texts->title, 400, 130, main));
        if (!window) return false;
        record->window_ = std::move(*window);
        const HWND w = record->window_.handle();
        auto prompt = gui::create_label(w, texts->prompt, {376, 24, 12, 12});
        auto box = gui::create_edit(w, texts->initial, {376, 26, 12, 40}, false);
        auto first = gui::create_button(w, texts->first_button, {96, 30, 186, 80}, false);
        auto cancel = gui::create_button(w, "Cancel", {96, 30, 292, 80}, false);
        if (!prompt || !box || !first || !cancel) return false;
        record->prompt = *prompt;
        record->text_box = *box;
        record->first_button = *first;
        record->cancel_button = *cancel;
        return true;
    }();
    if (!built) {
        record.reset();
        announce(app, name_window_failed);
        return;
    }

    // The focus moves before the main window is disabled, so it isn't left on a window that takes
    // no input. With the text selected, typing replaces it: 5 typed over the suggested 10 gives 5,
    // not 105.
    gui::focus(record->text_box);
    gui::select_all(record->text_box);
    gui::enable(main, false);

    // The App holds the record and the record holds the bindings, so strong pointers in the
    // handlers would form a ring that never frees itself.
    const AppWeak weak = app_ref;
    const std::weak_ptr<NameWindow> weak_record = record;
    if (auto b = gui::bind_raw(record->text_box, control_keys_id,
                               [weak](HWND h, UINT m, WPARAM w, LPARAM l) { return text_box_keys(weak, h, m, w, l); }))
        record->key_binding = std::move(*b);
    record->escape_binding = bind_escape_close<App>(record->window(), weak, [](App& a) { run_save(a, false); });
    record->focus_binding = bind_keep_focus(record->window(), record->text_box);
    if (auto b = gui::bind_events(record->window(), [weak, weak_record](const gui::Event& e) {
            auto a = weak.lock();
            // The locked record stays alive through this handler even though run_save takes it out
            // of the App.
            auto r = weak_record.lock();
            if (!a || !r) return;
            if (e.kind == gui::EventKind::Click && e.control == r->first_button) run_save(*a, true);
            if ((e.kind == gui::EventKind::Click && e.control == r->cancel_button) || e.kind == gui::EventKind::Close)
                run_save(*a, false);
        }))
        record->event_binding = std::move(*b);

    record->app = app_ref;
    record->purpose = std::move(purpose);
    // The purpose was moved into the record just above, so it is read from there. The station is
    // fixed now, so retuning while the window is open doesn't change what gets saved.
    if (std::holds_alternative<SaveInSlot>(record->purpose) || std::holds_alternative<QuickPreset>(record->purpose))
        record->station = StationSnapshot{app.band.get(), app.frequency.get(), app.mode.get()};
    // Filled only once purpose and station are set, because from here on a Save finds the record
    // and uses both.
    app.name_window.fill(record);

    // This may be the window whose Save is still running, as when a new bank's name leads on to
    // its slot count. save_name_window holds its own pointer to that record, so the purpose and
    // text in use stay valid.
    retire_dialog(app, app.closed_name_window.take());
    destroy_retired_dialogs(app);
}

void save_name_window(App& app, bool confirmed) {
    // Taking the record empties the place, so a second Save or Cancel for the same window ends at
    // the next line.
    const auto record = std::dynamic_pointer_cast<NameWindow>(app.name_window.take());
    if (!record) return;
    const std::string text = typed_text(gui::get_text(record->text_box));
    const NamePurpose& purpose = record->purpose;
    // These four purposes don't start from a row of the presets list, so the focus returns to the
    // frequency box; the other six return to the list.
    const bool to_frequency_box =
        std::holds_alternative<QuickPreset>(purpose) || std::holds_alternative<PagerTones>(purpose) ||
        std::holds_alternative<TalkgroupName>(purpose) || std::holds_alternative<ListeningLogNote>(purpose);
    hand_back_to_main_window(app, record->window(), to_frequency_box ? app.frequency_box : app.presets_list);
    // The record is parked, not dropped, because this call can come from a handler that one of its
    // own bindings holds.
    app.closed_name_window.fill(record);
    if (!confirmed) return;

    std::visit(ApplyTyped{app, *record, text}, purpose);
}

bool ask_yes_no(App& app, std::string_view question, bool default_yes) {
    UINT style = MB_YESNO | MB_ICONQUESTION;
    // Yes is the first button and so the default unless the second is asked for. A box closed by
    // the program's end also gives false, whatever the default.
    if (!default_yes) style |= MB_DEFBUTTON2;
    return counted_message_box(app, app.main_window.handle(), question, main_window_title, style) == IDYES;
}

}  // namespace bw
