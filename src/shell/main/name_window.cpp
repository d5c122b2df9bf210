#include "src/shell/main/name_window.h"

#include <algorithm>

#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/presets/banks_ui.h"
#include "src/presets/presets/texts.h"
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
    if (bank >= presets.banks.size() || slot >= presets.banks[bank].slots.size()) return nullptr;
    const Slot& held = presets.banks[bank].slots[slot];
    return held ? &*held : nullptr;
}

std::optional<WindowTexts> preset_texts(App& app, const NamePurpose& purpose) {
    const std::string heard = app.station_name.get().value_or("");
    const auto presets = app.presets.borrow();
    if (const auto* p = std::get_if<SaveInSlot>(&purpose))
        return WindowTexts{"Name for slot " + std::to_string(p->slot + 1), "Name", heard, "Save"};
    if (const auto* p = std::get_if<QuickPreset>(&purpose)) {
        const Preset* tuned =
            p->tuned_preset ? preset_at(*presets, p->tuned_preset->first, p->tuned_preset->second) : nullptr;
        if (tuned)
            return WindowTexts{main_window_title, "Name for " + preset_frequency_text(*tuned) + ":", tuned->name, "OK"};
        return WindowTexts{main_window_title, "Name for " + tuned_short_text(app.frequency.get(), app.band.get()) + ":",
                           heard, "OK"};
    }
    if (const auto* p = std::get_if<RenamePreset>(&purpose)) {
        const Preset* preset = preset_at(*presets, p->bank, p->slot);
        if (!preset) return std::nullopt;
        return WindowTexts{main_window_title, "New name for " + preset_label(*preset) + ":", preset->name, "OK"};
    }
    if (const auto* p = std::get_if<BankName>(&purpose)) {
        if (!p->rename) return WindowTexts{"New bank", "Name of the bank:", "", "OK"};
        if (p->bank >= presets->banks.size()) return std::nullopt;
        const std::string& name = presets->banks[p->bank].name;
        return WindowTexts{main_window_title, "New name for " + name + ":", name, "OK"};
    }
    if (std::holds_alternative<NewBankSlots>(purpose))
        return WindowTexts{"New bank", "How many slots? You can add more later.", "10", "OK"};
    if (std::holds_alternative<AddSlots>(purpose))
        return WindowTexts{main_window_title, "How many slots do you want to add?", "", "OK"};
    if (std::holds_alternative<RemoveEmptySlots>(purpose))
        return WindowTexts{main_window_title, "How many empty slots do you want to remove?", "", "OK"};
    return std::nullopt;
}

// The texts of the purposes whose Save the program has; none for the others.
std::optional<WindowTexts> texts_for(App& app, const NamePurpose& purpose) {
    if (const auto* tones = std::get_if<PagerTones>(&purpose)) {
        const auto name = pager_name_for_tones(*app.pager_names.borrow(), tones->tone_a, tones->tone_b);
        return WindowTexts{main_window_title,
                           "Name for pager tones " + tone_pair_text(tones->tone_a, tones->tone_b) + ":",
                           name.value_or(""), "OK"};
    }
    if (const auto* talkgroup = std::get_if<TalkgroupName>(&purpose)) {
        const auto name = find_talkgroup_name(*app.talkgroup_names.borrow(), talkgroup->talkgroup);
        return WindowTexts{main_window_title, "Name for talkgroup " + std::to_string(talkgroup->talkgroup) + ":",
                           name.value_or(""), "OK"};
    }
    return preset_texts(app, purpose);
}

// Raises the dialog handler depth for the length of a Save or Cancel.
void run_save(App& app, bool confirmed) {
    *app.dialog_handler_depth.borrow_mut() += 1;
    save_name_window(app, confirmed);
    auto depth = app.dialog_handler_depth.borrow_mut();
    if (*depth > 0) *depth -= 1;
}

std::optional<LRESULT> text_box_keys(const AppWeak& weak, HWND, UINT msg, WPARAM wp, LPARAM lp) {
    auto app = weak.lock();
    if (!app) return std::nullopt;
    switch (msg) {
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
            const auto* asked = reinterpret_cast<const MSG*>(lp);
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
    const std::vector<PagerName> pagers = [&] {
        auto names = app.pager_names.borrow_mut();
        set_pager_name(*names, tones.tone_a, tones.tone_b, text);
        return *names;
    }();
    const std::string pair = tone_pair_text(tones.tone_a, tones.tone_b);
    if (!save_pagers(pagers)) {
        announce(app, "The pager names couldn't be saved.");
    } else if (text.empty()) {
        announce(app, "Tones " + pair + " have no name now");
    } else {
        announce(app, "Tones " + pair + " are now " + text);
    }
}

void apply_talkgroup_name(App& app, const TalkgroupName& purpose, const std::string& text) {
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
            app.presets_view.set(BankRows{});
            refresh_presets_list(app, save.bank);
            if (saved) announce(app, save.sentence);
            return;
        }
        case NameSave::Then::AskSlotCount:
            if (const AppRef strong = record.app.lock()) open_name_window(strong, NewBankSlots{});
            return;
    }
}

// The store's part of a preset purpose's Save, the store held only while it changes.
std::optional<NameSave> preset_save(App& app, const NameWindow& record, const std::string& text) {
    const NamePurpose& purpose = record.purpose;
    const TunedStation station = record.station.value_or(TunedStation{});
    if (const auto* p = std::get_if<BankName>(&purpose); p && !p->rename)
        return name_new_bank(*app.pending_bank_name.borrow_mut(), text);
    if (std::holds_alternative<NewBankSlots>(purpose)) {
        const std::string pending = app.pending_bank_name.get();
        return make_bank_with_slots(*app.presets.borrow_mut(), pending, text);
    }
    auto presets = app.presets.borrow_mut();
    if (const auto* p = std::get_if<SaveInSlot>(&purpose))
        return save_in_slot(*presets, p->bank, p->slot, station, text);
    if (const auto* p = std::get_if<QuickPreset>(&purpose))
        return save_as_quick_preset(*presets, p->tuned_preset, p->number, station, text);
    if (const auto* p = std::get_if<RenamePreset>(&purpose)) return rename_preset(*presets, p->bank, p->slot, text);
    if (const auto* p = std::get_if<BankName>(&purpose)) return rename_bank_to(*presets, p->bank, text);
    if (const auto* p = std::get_if<AddSlots>(&purpose)) return add_typed_slots(*presets, p->bank, text);
    if (const auto* p = std::get_if<RemoveEmptySlots>(&purpose))
        return remove_typed_empty_slots(*presets, p->bank, text);
    return std::nullopt;
}

}  // namespace

std::string typed_text(std::string_view raw) {
    return clean_name(raw);
}

void open_name_window(const AppRef& app_ref, NamePurpose purpose) {
    App& app = *app_ref;
    if (any_child_window_open(app)) return;
    const auto texts = texts_for(app, purpose);
    if (!texts) return;

    auto record = std::make_shared<NameWindow>();
    const HWND main = app.main_window.handle();
    const bool built = [&] {
        gui::WindowSpec shape;
        shape.title = texts->title;
        shape.width = 400;
        shape.height = 130;
        shape.x = 300;
        shape.y = 300;
        shape.style = WS_CAPTION | WS_SYSMENU;
        shape.owner = main;
        auto window = gui::create_window(shape);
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

    gui::focus(record->text_box);
    gui::select_all(record->text_box);
    gui::enable(main, false);

    const AppWeak weak = app_ref;
    const std::weak_ptr<NameWindow> weak_record = record;
    if (auto b = gui::bind_raw(record->text_box, control_keys_id,
                               [weak](HWND h, UINT m, WPARAM w, LPARAM l) { return text_box_keys(weak, h, m, w, l); }))
        record->key_binding = std::move(*b);
    record->escape_binding = bind_escape_close<App>(record->window(), weak, [](App& a) { run_save(a, false); });
    record->focus_binding = bind_keep_focus(record->window(), record->text_box);
    if (auto b = gui::bind_events(record->window(), [weak, weak_record](const gui::Event& e) {
            auto a = weak.lock();
            auto r = weak_record.lock();
            if (!a || !r) return;
            if (e.kind == gui::EventKind::Click && e.control == r->first_button) run_save(*a, true);
            if ((e.kind == gui::EventKind::Click && e.control == r->cancel_button) || e.kind == gui::EventKind::Close)
                run_save(*a, false);
        }))
        record->event_binding = std::move(*b);

    record->app = app_ref;
    record->purpose = std::move(purpose);
    if (std::holds_alternative<SaveInSlot>(record->purpose) || std::holds_alternative<QuickPreset>(record->purpose))
        record->station = StationSnapshot{app.band.get(), app.frequency.get(), app.mode.get()};
    app.name_window.fill(record);

    retire_dialog(app, app.closed_name_window.take());
    destroy_retired_dialogs(app);
}

void save_name_window(App& app, bool confirmed) {
    const auto record = std::dynamic_pointer_cast<NameWindow>(app.name_window.take());
    if (!record) return;
    const std::string text = typed_text(gui::get_text(record->text_box));
    const NamePurpose& purpose = record->purpose;
    const bool to_frequency_box =
        std::holds_alternative<QuickPreset>(purpose) || std::holds_alternative<PagerTones>(purpose) ||
        std::holds_alternative<TalkgroupName>(purpose) || std::holds_alternative<ListeningLogNote>(purpose);
    hand_back_to_main_window(app, record->window(), to_frequency_box ? app.frequency_box : app.presets_list);
    app.closed_name_window.fill(record);
    if (!confirmed) return;

    if (const auto* tones = std::get_if<PagerTones>(&purpose)) {
        apply_pager_tones(app, *tones, text);
    } else if (const auto* talkgroup = std::get_if<TalkgroupName>(&purpose)) {
        apply_talkgroup_name(app, *talkgroup, text);
    } else if (const auto save = preset_save(app, *record, text)) {
        carry_out(app, *record, *save);
    }
}

bool ask_yes_no(App& app, std::string_view question, bool default_yes) {
    UINT style = MB_YESNO | MB_ICONQUESTION;
    if (!default_yes) style |= MB_DEFBUTTON2;
    return counted_message_box(app, app.main_window.handle(), question, main_window_title, style) == IDYES;
}

}  // namespace bw
