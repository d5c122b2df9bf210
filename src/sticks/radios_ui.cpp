/*
 * Shows the Radios window and its rename box, and carries out what their keys and buttons ask for.
 * Opening lists the sticks once, and the window keeps that list for its rows and for stepping
 * through choices. Each change loads the choices from the registry, edits them, saves them and
 * redraws from the edited copy. The rename box lies over the Radios window, which is disabled
 * meanwhile, and all its endings lead to `finish_rename`. Closed windows are retired rather than
 * destroyed at once, because the close often comes from one of their own handlers.
 */
#include "src/sticks/radios_ui.h"

#include <utility>

#include "src/presets/bands.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/life.h"
#include "src/shell/speak.h"

namespace bw {
namespace {

void run_close(App& app) {
    // The scope covers the whole close, so that the windows retired during it outlast the handler
    // that asked for it.
    DialogHandlerScope scope(app);
    close_radios_window(app);
}

void run_finish(App& app, RadiosWindow& window, RenameEnd end) {
    DialogHandlerScope scope(app);
    finish_rename(app, window, end);
}

gui::WindowSpec dialog_shape(int width, int height, HWND owner) {
    return dialog_window_shape(radios_window_title, width, height, owner);
}

std::vector<RoleBand> role_bands() {
    std::vector<RoleBand> bands;
    for (const BandInfo& band : band_table()) bands.push_back(RoleBand{band.name, band.key});
    return bands;
}

std::optional<std::size_t> selected_row(const RadiosWindow& window) {
    const int row = gui::list_selection(window.list);
    // A negative index means no row is selected. The upper check keeps the index usable for
    // `roles`, which has one entry per row in the same order.
    if (row < 0 || static_cast<std::size_t>(row) >= window.roles.size()) return std::nullopt;
    return static_cast<std::size_t>(row);
}

std::string row_text(const RadiosWindow& window, const RadioChoices& choices, std::size_t row) {
    const RadioRole& role = window.roles[row];
    return radio_role_rows(stick_registry(), role, role_choice(choices, role), window.plugged_sticks);
}

void select_row(HWND list, std::size_t row) { gui::list_select(list, static_cast<int>(row)); }

void fill_rows(RadiosWindow& window, const RadioChoices& choices) {
    gui::list_clear(window.list);
    // Rows are added in the order of `roles`; `selected_row` and `row_text` rely on a row's index
    // being its role's index.
    for (std::size_t row = 0; row < window.roles.size(); ++row) gui::list_add(window.list, row_text(window, choices, row));
}

void replace_row(HWND list, std::size_t row, std::string_view text) {
    const std::wstring t = gui::wide(text);
    // A list box can't change a row's text in place, so the row is removed and put back at the
    // same index. Removing it loses the selection, which is why `select_row` follows.
    SendMessageW(list, LB_DELETESTRING, row, 0);
    SendMessageW(list, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(t.c_str()));
    select_row(list, row);
}

// The list's keys: Space steps the choice, F2 renames, Enter and Escape close; the characters of
// Enter and Space would only beep.
std::optional<LRESULT> list_keys(const std::weak_ptr<RadiosWindow>& weak, UINT msg, WPARAM wp, LPARAM lp) {
    // This strong reference keeps the record alive until the handler returns, even when a key
    // below closes the window and takes it out of the App.
    const auto record = weak.lock();
    if (!record) return std::nullopt;
    App& app = *record->app;
    switch (msg) {
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        // Asking for the whole message brings Enter and Escape here; dialog navigation would
        // otherwise use them itself. Tab isn't claimed, so it still moves between the controls.
        if (gui::asks_about_enter_or_escape(lp)) code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        switch (wp) {
        case VK_RETURN:
        case VK_ESCAPE:
            run_close(app);
            return 0;
        case VK_SPACE:
            cycle_stick_choice(*record);
            return 0;
        case VK_F2:
            open_rename_dialog(app, record);
            return 0;
        default:
            return std::nullopt;
        }
    case WM_CHAR:
        if (wp == '\r' || wp == ' ') return 0;
        // Escape arrives as a key and then possibly as a character too. If the key has already
        // closed the window, `close_radios_window` finds no record and does nothing.
        if (wp == 0x1B) {
            run_close(app);
            return 0;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The rename box's keys: Enter takes the name, Escape cancels.
std::optional<LRESULT> rename_box_keys(const std::weak_ptr<RadiosWindow>& weak_window,
                                       const std::weak_ptr<RenameDialog>& weak_dialog, UINT msg, WPARAM wp,
                                       LPARAM lp) {
    const auto record = weak_window.lock();
    if (!record) return std::nullopt;
    App& app = *record->app;
    // A dialog closed already only swallows what reaches it after its close.
    const bool current = record->rename_dialog && record->rename_dialog == weak_dialog.lock();
    switch (msg) {
    case WM_GETDLGCODE: {
        // `DLGC_HASSETSEL` tells dialog navigation that this is an edit box, so that tabbing into
        // it selects its text.
        LRESULT code = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
        if (gui::asks_about_enter_or_escape(lp)) code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (wp != VK_RETURN && wp != VK_ESCAPE) return std::nullopt;
        if (current) run_finish(app, *record, wp == VK_RETURN ? RenameEnd::Accept : RenameEnd::Cancel);
        // Enter and Escape are swallowed even when the box is no longer the open one, so they
        // don't reach the edit control.
        return 0;
    case WM_CHAR:
        if (wp == '\r') return 0;
        if (wp == 0x1B) {
            if (current) run_finish(app, *record, RenameEnd::Cancel);
            return 0;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

}  // namespace

void open_radios_window(const AppRef& app) {
    if (app) open_radios_window(*app);
}

void open_radios_window(App& app) {
    std::vector<Stick> sticks;
    // `two_plugged` has to run before `build`, because it fills `sticks`. The list that passed the
    // count is the very one the window then shows.
    const auto two_plugged = [&] {
        sticks = stick_registry().list_sticks();
        if (sticks.size() >= 2) return true;
        announce(app, too_few_sticks_text(sticks.size()));
        return false;
    };
    // The list is moved out, so `build` can be used only once per opening.
    const auto build = [&](App& a) { return build_radios_window(a, std::move(sticks)); };
    open_dialog(app, app.radios_window, app.closed_radios_window, two_plugged, build, radios_window_failed_text);
}

// Builds the whole window before anything outside it changes. A control that can't be made returns
// its error while the main window is still enabled, and the half-built record goes away with its
// last reference.
Result<std::shared_ptr<RadiosWindow>> build_radios_window(App& app, std::vector<Stick> sticks) {
    auto record = std::make_shared<RadiosWindow>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    auto window = gui::create_window(dialog_shape(460, 360, main));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    // The label's access key puts the focus into the list.
    auto label = create_access_label(w, "&Which radio does what (Space changes the one you're on):", {430, 24, 12, 12});
    if (!label) return failure(label.error());
    record->label = *label;
    auto list = gui::create_list_box(w, "Which radio does what", {430, 240, 12, 40});
    if (!list) return failure(list.error());
    record->list = *list;
    auto close = gui::create_button(w, "Close", {96, 30, 346, 290}, false);
    if (!close) return failure(close.error());
    record->close_button = *close;
    auto speech = gui::create_label(w, "", {430, 24, 12, 326});
    if (!speech) return failure(speech.error());
    record->speech_label = *speech;

    record->roles = radio_roles(role_bands());
    record->plugged_sticks = std::move(sticks);
    // Roles and sticks have to be in the record by now, since each row's text is made from both.
    fill_rows(*record, stick_registry().load_radios());
    select_row(record->list, 0);
    gui::focus(record->list);

    register_speech_label(w, record->speech_label);
    // Disabling the main window makes this one modal. It waits until here, after the last step
    // that can return an error, so a failed opening can't leave the main window disabled.
    gui::enable(main, false);

    // The handlers hold the record weakly because the record owns their bindings. Strong
    // references would form a circle and keep the record alive for good.
    const std::weak_ptr<RadiosWindow> weak = record;
    if (auto b = gui::bind_raw(record->list, control_keys_id,
                               [weak](HWND, UINT m, WPARAM wp, LPARAM lp) { return list_keys(weak, m, wp, lp); }))
        record->key_binding = std::move(*b);
    record->escape_binding =
        bind_escape_close<RadiosWindow>(w, weak, [](RadiosWindow& r) { run_close(*r.app); });
    record->focus_binding = bind_keep_focus(w, record->list);
    if (auto b = gui::bind_events(w, [weak](const gui::Event& e) {
            const auto r = weak.lock();
            if (!r) return;
            if (e.kind == gui::EventKind::Close || (e.kind == gui::EventKind::Click && e.control == r->close_button))
                run_close(*r->app);
        }))
        record->event_binding = std::move(*b);
    return record;
}

void close_radios_window(App& app) {
    // Taking the record out of the App first makes a second close, for instance from a later
    // message, return at the test below.
    const auto record = std::dynamic_pointer_cast<RadiosWindow>(app.radios_window.take());
    if (!record) return;
    // An open rename box goes first, as it is owned by this window. Emptying `rename_dialog` also
    // makes its late events do nothing, so a half-typed name is dropped.
    if (auto dialog = std::exchange(record->rename_dialog, nullptr)) {
        hand_back_to_main_window(app, dialog->window());
        retire_dialog(app, std::move(dialog));
    }
    unregister_speech_label(record->window());
    hand_back_to_main_window(app, record->window());
    // Kept hidden until the next close or opening: this may run inside the window's own handler.
    retire_dialog(app, app.closed_radios_window.take());
    app.closed_radios_window.fill(record);
    destroy_retired_dialogs(app);
    // `changed` is set only by a save that succeeded, so closing after looking around, or after
    // failed saves only, says nothing.
    if (record->changed) announce(app, radio_choices_saved_text);
}

void cycle_stick_choice(RadiosWindow& window) {
    const auto row = selected_row(window);
    if (!row) return;
    StickRegistry& sticks = stick_registry();
    // The choices are loaded afresh for each step, so the edit starts from what the registry holds
    // now rather than from a copy made at opening.
    RadioChoices choices = sticks.load_radios();
    const RadioRole& role = window.roles[*row];
    const std::optional<std::string> next = next_stick_choice(role_choice(choices, role), window.plugged_sticks);
    set_role_choice(choices, role, next);
    const bool saved = sticks.save_radios(choices);
    // A save that failed still changed the choice for this run, but nothing reached radios.txt.
    if (saved) window.changed = true;
    // The row is drawn from the edited copy, so it shows the new choice whether or not the save
    // worked.
    replace_row(window.list, *row, row_text(window, choices, *row));
    const std::string words = choice_row_text(sticks, role, next, window.plugged_sticks);
    // A failed save adds its sentence to the words, as in "only Kitchen. The choice couldn't be
    // saved."
    speak(window.speech_label, saved ? words : choice_not_saved_text(words));
}

void open_rename_dialog(App& app, const std::shared_ptr<RadiosWindow>& window) {
    if (window->rename_dialog) return;
    const auto row = selected_row(*window);
    if (!row) return;
    StickRegistry& sticks = stick_registry();
    const RadioRole& role = window->roles[*row];
    const auto target = stick_to_rename(role, role_choice(sticks.load_radios(), role), window->plugged_sticks);
    if (!target) {
        speak(window->speech_label, target.error());
        return;
    }
    const Stick* plugged = find_stick(window->plugged_sticks, *target);
    // The window's own list knows the current name of a plugged stick. For an unplugged one the
    // registry supplies a name from the key.
    const std::string shown = plugged ? plugged->name : sticks.stick_choice_name(*target);
    auto dialog = rename_stick_dialog(window, *target, shown);
    if (!dialog) {
        MessageBeep(MB_OK);
        return;
    }
    // The Radios window is disabled only once the box exists, so a failed build leaves it usable.
    gui::enable(window->window(), false);
    window->rename_dialog = std::move(*dialog);
    // Each finished rename leaves a retired box behind. Clearing them here keeps them from piling
    // up while the Radios window stays open.
    destroy_retired_dialogs(app);
}

Result<std::shared_ptr<RenameDialog>> rename_stick_dialog(const std::shared_ptr<RadiosWindow>& window,
                                                          std::string key, const std::string& shown_name) {
    auto dialog = std::make_shared<RenameDialog>();
    dialog->stick_key = std::move(key);
    auto made = gui::create_window(dialog_shape(400, 130, window->window()));
    if (!made) return failure(made.error());
    dialog->window_ = std::move(*made);
    const HWND w = dialog->window_.handle();
    auto label = gui::create_label(w, "New name for " + shown_name + ":", {376, 24, 12, 12});
    if (!label) return failure(label.error());
    dialog->label = *label;
    auto box = gui::create_edit(w, shown_name, {376, 26, 12, 40}, false);
    if (!box) return failure(box.error());
    dialog->text_box = *box;
    auto ok = gui::create_button(w, "OK", {96, 30, 186, 80}, false);
    if (!ok) return failure(ok.error());
    dialog->ok_button = *ok;
    auto cancel = gui::create_button(w, "Cancel", {96, 30, 292, 80}, false);
    if (!cancel) return failure(cancel.error());
    dialog->cancel_button = *cancel;

    gui::focus(dialog->text_box);
    // The old name starts out selected, so typing replaces it and Enter alone keeps it.
    gui::select_all(dialog->text_box);

    const std::weak_ptr<RadiosWindow> weak_window = window;
    const std::weak_ptr<RenameDialog> weak_dialog = dialog;
    if (auto b = gui::bind_raw(dialog->text_box, control_keys_id,
                               [weak_window, weak_dialog](HWND, UINT m, WPARAM wp, LPARAM lp) {
                                   return rename_box_keys(weak_window, weak_dialog, m, wp, lp);
                               }))
        dialog->key_binding = std::move(*b);
    // Each end of the dialog acts only while it is the open one.
    const auto end_with = [weak_window, weak_dialog](RenameEnd end) {
        const auto r = weak_window.lock();
        const auto d = weak_dialog.lock();
        // The test that `d` still exists matters: two empty pointers would compare equal after the
        // box has gone.
        if (r && d && r->rename_dialog == d) run_finish(*r->app, *r, end);
    };
    dialog->escape_binding =
        bind_escape_close<RenameDialog>(w, weak_dialog, [end_with](RenameDialog&) { end_with(RenameEnd::Cancel); });
    dialog->focus_binding = bind_keep_focus(w, dialog->text_box);
    const HWND ok_button = dialog->ok_button, cancel_button = dialog->cancel_button;
    if (auto b = gui::bind_events(w, [end_with, ok_button, cancel_button](const gui::Event& e) {
            // Closing by the title bar is kept apart from Cancel, because `finish_rename` says
            // "Canceled." only for Cancel.
            if (e.kind == gui::EventKind::Close) end_with(RenameEnd::Closed);
            if (e.kind == gui::EventKind::Click && e.control == ok_button) end_with(RenameEnd::Accept);
            if (e.kind == gui::EventKind::Click && e.control == cancel_button) end_with(RenameEnd::Cancel);
        }))
        dialog->event_binding = std::move(*b);
    return dialog;
}

void finish_rename(App& app, RadiosWindow& window, RenameEnd end) {
    // Emptying the slot first means that messages sent while the box closes no longer find it
    // open, so one box can't be finished twice.
    const std::shared_ptr<RenameDialog> dialog = std::exchange(window.rename_dialog, nullptr);
    if (!dialog) return;
    // The text is read while the edit box still exists, before the dialog is closed below.
    const std::string typed = gui::get_text(dialog->text_box);

    std::optional<std::string> sentence;
    if (end == RenameEnd::Cancel) sentence = rename_canceled_text;
    if (end == RenameEnd::Accept) {
        StickRegistry& sticks = stick_registry();
        const std::string& key = dialog->stick_key;
        const std::string own_name = sticks.name_from_key(key);
        RenameOutcome outcome = rename_result_text(typed, own_name);
        RadioChoices choices = sticks.load_radios();
        // No new name removes the user's name for this key, and the stick goes back to its own.
        set_stick_name(choices, key, outcome.new_name);
        const bool saved = sticks.save_radios(choices);
        // A save that failed still renamed the stick for this run, but nothing reached radios.txt.
        if (saved) window.changed = true;
        // The window's copies of the sticks need the name too, since the rows and the next rename
        // box read it from there.
        for (Stick& s : window.plugged_sticks)
            if (s.key == key) s.name = outcome.new_name.value_or(s.default_name);
        if (app.life) rename_in_plug_state(app.life->tick.plug, key, outcome.new_name.value_or(own_name));

        // Several lines can name the same stick, so all rows are filled again rather than one
        // replaced. Clearing the list loses selection and scroll position, so both are noted here
        // and put back afterwards.
        const int selected = gui::list_selection(window.list);
        const LRESULT top = SendMessageW(window.list, LB_GETTOPINDEX, 0, 0);
        fill_rows(window, choices);
        SendMessageW(window.list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
        if (selected >= 0) select_row(window.list, static_cast<std::size_t>(selected));
        sentence = saved ? outcome.sentence : rename_not_saved_text(outcome.sentence);
    }
    gui::close_to_owner(dialog->window(), window.window(), window.list);
    // This may run inside the dialog's own handler: it is destroyed once no dialog handler runs.
    retire_dialog(app, dialog);
    // Nothing is said when the box was simply closed, as `sentence` is then still empty.
    if (sentence) speak(window.speech_label, *sentence);
}

}  // namespace bw
