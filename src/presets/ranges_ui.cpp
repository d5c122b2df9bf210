/*
 * Runs the Scan ranges window and the dialog over it that adds or changes one range. Both windows
 * sit in slots of the App while open, and their handlers hold weak pointers and do nothing once
 * the record is gone. Keys, clicks and closing all lead to the same few functions, which look the
 * window up in its slot again. The App's scan_ranges list is the shared state: list box rows match
 * it by index, so a change to the list is saved and then followed by a refill. The dialog opens
 * only while the Scan ranges window is in its slot.
 */
#include "src/presets/ranges_ui.h"

#include <string>
#include <utility>

#include "src/presets/range_dialog.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/message_boxes.h"
#include "src/shell/main/radio_link.h"
#include "src/shell/speak.h"

namespace bw {
namespace {

// The picked row when it is one of the App's ranges.
std::optional<std::size_t> picked_row(App& app, const ScanRangesWindow& window) {
    const int row = gui::list_selection(window.list);
    // The row number serves as an index into the App's ranges, so it is compared with the list as
    // it is now. The test for a negative row comes first, because the cast would turn it into a
    // huge number.
    if (row < 0 || static_cast<std::size_t>(row) >= app.scan_ranges.borrow()->ranges.size()) return std::nullopt;
    return static_cast<std::size_t>(row);
}

// Adds the rows in the list's own order, which is what lets picked_row use a row as an index. The
// wanted row is passed through range_row_to_select with the new row count, since it may no longer
// exist; -1 stands for no selection.
void refill(App& app, const ScanRangesWindow& window, std::optional<std::size_t> wanted) {
    gui::list_clear(window.list);
    std::size_t rows = 0;
    {
        const auto list = app.scan_ranges.borrow();
        for (const ScanRange& range : list->ranges) gui::list_add(window.list, range_label(range));
        rows = list->ranges.size();
    }
    const auto selected = range_row_to_select(rows, wanted);
    gui::list_select(window.list, selected ? static_cast<int>(*selected) : -1);
}

// The window's access keys, from the list and the four buttons.
std::optional<LRESULT> window_access_key(App& app, const ScanRangesWindow& window, HWND control, WPARAM key) {
    switch (key) {
        case 'A':
        case 'C':
        case 'D': {
            // Alt with a letter also makes Windows produce a system character; it is dropped
            // because the key is dealt with here.
            gui::drop_system_character(control);
            DialogHandlerScope scope(app);
            if (key == 'D')
                delete_scan_range(app);
            else
                open_range_dialog(app, key == 'C');
            return 0;
        }
        case 'R':
            gui::drop_system_character(control);
            gui::focus(window.list);
            return 0;
        default:
            return std::nullopt;
    }
}

// An empty result leaves the message to others; a value means it was dealt with here. Access keys
// and F1 work from the list and the buttons, while Enter, Escape, Delete and the double click
// count only on the list, so that Enter on a button isn't taken for a scan.
std::optional<LRESULT> ranges_window_keys(const std::weak_ptr<ScanRangesWindow>& weak, HWND control, UINT msg,
                                          WPARAM wp, LPARAM lp) {
    // The lock also keeps the record alive to the end of the call, as scan_picked_range takes the
    // window out of its slot while this handler is still running.
    const auto window = weak.lock();
    if (!window) return std::nullopt;
    App& app = *window->app;
    const bool on_list = control == window->list;
    switch (msg) {
        case WM_SYSKEYDOWN:
            return window_access_key(app, *window, control, wp);
        case WM_KEYDOWN:
            if (wp == VK_F1) {
                shell_open(app);
                return 0;
            }
            if (!on_list) return std::nullopt;
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                DialogHandlerScope scope(app);
                scan_picked_range(app, wp == VK_RETURN);
                return 0;
            }
            if (wp == VK_DELETE) {
                DialogHandlerScope scope(app);
                delete_scan_range(app);
                return 0;
            }
            return std::nullopt;
        case WM_GETDLGCODE:
            // Claiming these keys keeps the dialog manager from using Enter and Escape for its own
            // default and cancel actions, so that they arrive as WM_KEYDOWN.
            if (on_list && gui::asks_about_enter_or_escape(lp))
                return static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS);
            return std::nullopt;
        case WM_CHAR:
            // Enter and Escape also come as characters after the key press, which has already been
            // acted on.
            if (on_list && (wp == '\r' || wp == 0x1B)) return 0;
            return std::nullopt;
        case WM_LBUTTONDBLCLK:
            if (!on_list) return std::nullopt;
            {
                DialogHandlerScope scope(app);
                scan_picked_range(app, true);
            }
            return 0;
        default:
            return std::nullopt;
    }
}

std::optional<LRESULT> range_dialog_keys(const std::weak_ptr<RangeWindow>& weak, HWND control, UINT msg, WPARAM wp,
                                         LPARAM lp) {
    const auto dialog = weak.lock();
    if (!dialog) return std::nullopt;
    const RangeWindow& d = *dialog;
    if (msg == WM_SYSKEYDOWN)
        return take_access_key(control, wp,
                               {{'N', d.name_box, true},
                                {'S', d.start_box, true},
                                {'E', d.end_box, true},
                                {'T', d.step_box, true},
                                {'M', d.mode_list, false}});
    // The mode list and the buttons get only their access keys here. Enter on the mode list
    // reaches the dialog as an Ok event instead, which build_range_window handles.
    const bool text_box =
        control == d.name_box || control == d.start_box || control == d.end_box || control == d.step_box;
    if (!text_box) return std::nullopt;
    switch (msg) {
        case WM_GETDLGCODE:
            if (gui::asks_about_enter_or_escape(lp))
                return static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTALLKEYS);
            return std::nullopt;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                DialogHandlerScope scope(*d.app);
                on_range_dialog_ok(*d.app, wp == VK_RETURN);
                return 0;
            }
            return std::nullopt;
        case WM_CHAR:
            if (wp == '\r' || wp == 0x1B) return 0;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The dialog out of its slot and hidden, the Scan ranges window back in front with the focus in
// its list, refilled selecting `refill_row` after an accepted range.
void close_range_dialog(App& app, std::optional<std::size_t> refill_row) {
    // Taking the dialog empties the slot before anything else, so a second call finds nothing and
    // returns, and open_range_dialog can open a new one.
    const auto dialog = app.range_window.take();
    if (!dialog) return;
    const auto ranges = app.scan_ranges_window.get_as<ScanRangesWindow>();
    // Refilled first, so that the focus lands on the row picked.
    if (ranges && refill_row) refill(app, *ranges, refill_row);
    gui::close_to_owner(dialog->window(), ranges ? ranges->window() : nullptr, ranges ? ranges->list : nullptr);
    // The dialog closed earlier gives up its place first; this one then waits there hidden,
    // because the call may come from a handler of one of its own controls.
    retire_dialog(app, app.closed_range_window.take());
    app.closed_range_window.fill(dialog);
}

HWND field_control(const RangeWindow& dialog, RangeField field) {
    switch (field) {
        case RangeField::Name:
            return dialog.name_box;
        case RangeField::Start:
            return dialog.start_box;
        case RangeField::End:
            return dialog.end_box;
        case RangeField::Mode:
            return dialog.mode_list;
        case RangeField::Step:
            return dialog.step_box;
    }
    return dialog.name_box;
}

}  // namespace

void open_scan_ranges_window(App& app) {
    // The list is read anew at each opening.
    const auto load = [&] {
        // load_scan_ranges gives a list in every case, if need be the built-in one, so there is no
        // failure to report. The list has to be set before build_scan_ranges_window runs, which
        // fills its rows from it. Changes that couldn't be saved are lost here.
        app.scan_ranges.set(load_scan_ranges(scan_ranges_path()));
        return true;
    };
    open_dialog(app, app.scan_ranges_window, app.closed_ranges_window, load, build_scan_ranges_window,
                scan_ranges_window_failed);
}

Result<std::shared_ptr<ScanRangesWindow>> build_scan_ranges_window(App& app) {
    auto record = std::make_shared<ScanRangesWindow>();
    record->app = &app;
    const HWND main = app.main_window.handle();
    auto window = gui::create_window(dialog_window_shape("Scan ranges", 480, 360, main));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    auto label = create_access_label(w, "Scan &ranges (Enter scans the one picked):", {450, 24, 12, 12});
    auto list = gui::create_list_box(w, "Scan ranges", {450, 220, 12, 40});
    auto add = gui::create_button(w, "&Add...", {104, 30, 12, 272}, false);
    auto change = gui::create_button(w, "&Change...", {104, 30, 126, 272}, false);
    auto remove = gui::create_button(w, "&Delete", {104, 30, 240, 272}, false);
    auto close = gui::create_button(w, "Close", {104, 30, 358, 272}, false);
    auto speech = gui::create_label(w, "", {450, 24, 12, 316});
    // A control that couldn't be made ends the build here, while the main window is still enabled;
    // it is disabled further down, after the last step that can fail.
    for (const Result<HWND>* made : {&label, &list, &add, &change, &remove, &close, &speech})
        if (!*made) return failure(made->error());
    record->label = *label;
    record->list = *list;
    record->add_button = *add;
    record->change_button = *change;
    record->delete_button = *remove;
    record->close_button = *close;
    record->speech_label = *speech;

    refill(app, *record, 0);
    gui::focus(record->list);
    register_speech_label(w, record->speech_label);
    gui::enable(main, false);

    // The record holds the bindings, so handlers with a shared pointer to it could keep it alive
    // for good. A weak one lets it go and tells them when it has gone.
    const std::weak_ptr<ScanRangesWindow> weak = record;
    for (const HWND control :
         {record->list, record->add_button, record->change_button, record->delete_button, record->close_button}) {
        if (auto b = gui::bind_raw(control, control_keys_id, [weak](HWND h, UINT m, WPARAM wp, LPARAM lp) {
                return ranges_window_keys(weak, h, m, wp, lp);
            }))
            record->key_bindings.push_back(std::move(*b));
    }
    record->escape_binding = bind_escape_close<ScanRangesWindow>(w, weak, [](ScanRangesWindow& r) {
        DialogHandlerScope scope(*r.app);
        scan_picked_range(*r.app, false);
    });
    record->focus_binding = bind_keep_focus(w, record->list);
    if (auto b = gui::bind_events(w, [weak](const gui::Event& e) {
            const auto r = weak.lock();
            if (!r) return;
            App& app = *r->app;
            if (e.kind == gui::EventKind::Close) {
                DialogHandlerScope scope(app);
                scan_picked_range(app, false);
                return;
            }
            if (e.kind != gui::EventKind::Click) return;
            DialogHandlerScope scope(app);
            if (e.control == r->add_button) open_range_dialog(app, false);
            if (e.control == r->change_button) open_range_dialog(app, true);
            if (e.control == r->delete_button) delete_scan_range(app);
            if (e.control == r->close_button) scan_picked_range(app, false);
        }))
        record->event_binding = std::move(*b);
    return record;
}

// Closes the window with or without a scan; Enter, a double click, Escape and the Close button all
// end here. Asked to scan with no row picked, it only announces that and leaves the window open.
void scan_picked_range(App& app, bool scan) {
    const auto record = app.scan_ranges_window.get_as<ScanRangesWindow>();
    if (!record) return;
    const std::optional<std::size_t> row = picked_row(app, *record);
    if (scan && !row) {
        announce(app, empty_ranges_text);
        return;
    }
    std::optional<ScanRange> picked;
    // Copied while the row is known to be valid, so that the scan at the end depends on neither
    // the list nor the window.
    if (scan) picked = app.scan_ranges.borrow()->ranges[*row];

    // The slot is emptied before the main window comes back, so a handler that runs meanwhile
    // finds no Scan ranges window and can't close it twice.
    app.scan_ranges_window.take();
    unregister_speech_label(record->window());
    hand_back_to_main_window(app, record->window());
    // Kept hidden until the next close or opening: this may run inside the window's own handler.
    retire_dialog(app, app.closed_ranges_window.take());
    app.closed_ranges_window.fill(record);
    destroy_retired_dialogs(app);

    // Comes last, when the main window has been handed control again.
    if (picked) scan_range(app, *picked, true, false, app.frequency.get(), false);
}

void delete_scan_range(App& app) {
    const auto record = app.scan_ranges_window.get_as<ScanRangesWindow>();
    if (!record) return;
    const std::optional<std::size_t> row = picked_row(app, *record);
    if (!row) {
        announce(app, pick_a_range_text);
        return;
    }
    // Copied because both the question and the final announcement need the name, and by then the
    // entry has been erased.
    const std::string name = app.scan_ranges.borrow()->ranges[*row].name;
    const bool yes = ask_yes_no_over(app, record->window(), main_window_title, delete_range_question(name));
    gui::focus(record->list);
    if (!yes) return;
    {
        auto list = app.scan_ranges.borrow_mut();
        // The box ran other handlers: the row is checked again.
        if (*row >= list->ranges.size()) return;
        list->ranges.erase(list->ranges.begin() + static_cast<std::ptrdiff_t>(*row));
    }
    // The mutable borrow has ended with the block above, before save_scan_ranges and refill borrow
    // the list again.
    const bool saved = save_scan_ranges(app);
    // Done even when saving failed, since the range is gone from the list in memory. The same
    // index now means the range that followed: with row 2 of five deleted, the old row 3 is
    // selected. save_scan_ranges announces its own failure, so the success text is kept for a real
    // save.
    refill(app, *record, row);
    if (saved) announce(app, range_deleted_text(name));
}

void open_range_dialog(App& app, bool change) {
    if (app.range_window.filled()) return;
    const auto ranges = app.scan_ranges_window.get_as<ScanRangesWindow>();
    if (!ranges) return;
    // Stays 0 for a new range, where it isn't used: on_range_dialog_ok reads the index only for a
    // change.
    std::size_t index = 0;
    if (change) {
        const std::optional<std::size_t> row = picked_row(app, *ranges);
        if (!row) {
            announce(app, pick_a_range_text);
            return;
        }
        index = *row;
    }
    auto built = build_range_window(app, ranges->window(), change, index);
    if (!built) {
        announce(app, range_window_failed);
        return;
    }
    // Disabled only once the dialog exists, so that a failed build leaves the Scan ranges window
    // usable.
    gui::enable(ranges->window(), false);
    app.range_window.fill(*built);
    retire_dialog(app, app.closed_range_window.take());
    destroy_retired_dialogs(app);
}

Result<std::shared_ptr<RangeWindow>> build_range_window(App& app, HWND owner, bool change, std::size_t index) {
    auto record = std::make_shared<RangeWindow>();
    record->app = &app;
    record->change = change;
    record->index = index;
    auto window =
        gui::create_window(dialog_window_shape(change ? "Change a scan range" : "Add a scan range", 420, 300, owner));
    if (!window) return failure(window.error());
    record->window_ = std::move(*window);
    const HWND w = record->window_.handle();

    RangeFields fields = add_range_fields(app.frequency.get(), app.mode.get());
    if (change) {
        const auto list = app.scan_ranges.borrow();
        // An index past the end of the list keeps the fields of a new range, and
        // on_range_dialog_ok likewise adds a range instead of changing one in that case.
        if (index < list->ranges.size()) fields = change_range_fields(list->ranges[index]);
    }
    auto name_label = create_access_label(w, "&Name:", {160, 24, 12, 14});
    auto name_box = gui::create_edit(w, fields.name, {226, 26, 180, 12}, false);
    auto start_label = create_access_label(w, "&Start (MHz):", {160, 24, 12, 50});
    auto start_box = gui::create_edit(w, fields.start, {140, 26, 180, 48}, false);
    auto end_label = create_access_label(w, "&End (MHz):", {160, 24, 12, 86});
    auto end_box = gui::create_edit(w, fields.end, {140, 26, 180, 84}, false);
    auto mode_label = create_access_label(w, "&Mode:", {160, 24, 12, 122});
    auto mode_list = gui::create_combo_box(w, "Mode", {226, 200, 180, 118});
    auto step_label = create_access_label(w, "S&tep in kHz (0.2 is 200 Hz):", {166, 40, 12, 160});
    auto step_box = gui::create_edit(w, fields.step, {140, 26, 180, 158}, false);
    auto ok = gui::create_button(w, "OK", {96, 30, 200, 220}, false);
    auto cancel = gui::create_button(w, "Cancel", {96, 30, 310, 220}, false);
    for (const Result<HWND>* made : {&name_label, &name_box, &start_label, &start_box, &end_label, &end_box,
                                     &mode_label, &mode_list, &step_label, &step_box, &ok, &cancel})
        if (!*made) return failure(made->error());
    record->name_box = *name_box;
    record->start_box = *start_box;
    record->end_box = *end_box;
    record->mode_list = *mode_list;
    record->step_box = *step_box;
    record->ok_button = *ok;
    record->cancel_button = *cancel;
    for (const Mode mode : all_modes) gui::combo_add(record->mode_list, mode_name(mode));
    // The mode's numeric value is used as the row, while on_range_dialog_ok turns the row back
    // into a mode through all_modes. Both agree only as long as all_modes lists the modes in the
    // order of their values.
    gui::combo_select(record->mode_list, static_cast<int>(fields.mode));

    gui::focus(record->name_box);
    gui::select_all(record->name_box);

    const std::weak_ptr<RangeWindow> weak = record;
    for (const HWND control : {record->name_box, record->start_box, record->end_box, record->mode_list,
                               record->step_box, record->ok_button, record->cancel_button}) {
        if (auto b = gui::bind_raw(control, control_keys_id, [weak](HWND h, UINT m, WPARAM wp, LPARAM lp) {
                return range_dialog_keys(weak, h, m, wp, lp);
            }))
            record->key_bindings.push_back(std::move(*b));
    }
    record->escape_binding = bind_escape_close<RangeWindow>(w, weak, [](RangeWindow& r) {
        DialogHandlerScope scope(*r.app);
        on_range_dialog_ok(*r.app, false);
    });
    record->focus_binding = bind_keep_focus(w, record->name_box);
    if (auto b = gui::bind_events(w, [weak](const gui::Event& e) {
            const auto r = weak.lock();
            if (!r) return;
            // Enter on the mode list, which takes no Enter itself, is the dialog's OK.
            const bool ok_clicked =
                (e.kind == gui::EventKind::Click && e.control == r->ok_button) || e.kind == gui::EventKind::Ok;
            const bool cancelled =
                (e.kind == gui::EventKind::Click && e.control == r->cancel_button) || e.kind == gui::EventKind::Close;
            if (!ok_clicked && !cancelled) return;
            DialogHandlerScope scope(*r->app);
            on_range_dialog_ok(*r->app, ok_clicked);
        }))
        record->event_binding = std::move(*b);
    return record;
}

// Cancelling closes the dialog and changes nothing. Otherwise the typed fields are checked
// together: a fault keeps the dialog open with the focus on the field at fault, and only a checked
// range reaches the list.
void on_range_dialog_ok(App& app, bool ok) {
    const auto dialog = app.range_window.get_as<RangeWindow>();
    if (!dialog) return;
    if (!ok) {
        close_range_dialog(app, std::nullopt);
        return;
    }
    const int mode_row = gui::combo_selection(dialog->mode_list);
    const RangeFields typed{
        gui::get_text(dialog->name_box), gui::get_text(dialog->start_box), gui::get_text(dialog->end_box),
        gui::get_text(dialog->step_box),
        mode_row >= 0 && mode_row < static_cast<int>(std::size(all_modes)) ? all_modes[mode_row] : Mode::Am};
    const auto checked = check_range_fields(typed);
    if (!checked) {
        counted_message_box(app, dialog->window(), checked.error().message, main_window_title, MB_OK | MB_ICONERROR);
        const HWND field = field_control(*dialog, checked.error().field);
        // Other handlers can run while the message box is up, so the control may be gone by now.
        if (IsWindow(field)) {
            gui::focus(field);
            if (field != dialog->mode_list) gui::select_all(field);
        }
        return;
    }
    std::size_t row = 0;
    {
        auto list = app.scan_ranges.borrow_mut();
        // The index was taken when the dialog opened, so it is checked against the list again. A
        // changed range keeps its place; a new one goes last, so with 27 ranges it becomes row 27,
        // counted from 0.
        if (dialog->change && dialog->index < list->ranges.size()) {
            list->ranges[dialog->index] = *checked;
            row = dialog->index;
        } else {
            list->ranges.push_back(*checked);
            row = list->ranges.size() - 1;
        }
    }
    const bool saved = save_scan_ranges(app);
    // The dialog closes whether or not the file could be written, because the range is already in
    // the list; the row lets close_range_dialog refill the window and select it.
    close_range_dialog(app, row);
    if (saved) announce(app, range_saved_text(dialog->change, *checked));
}

// Also forgets the last scanned range when no range in the list equals it any more, as after it
// was deleted or changed. That comes before the write, so it holds even when saving fails.
bool save_scan_ranges(App& app) {
    {
        auto fields = app.scan_fields.borrow_mut();
        if (fields->last_scanned_range) {
            const auto list = app.scan_ranges.borrow();
            bool kept = false;
            for (const ScanRange& range : list->ranges) kept = kept || range == *fields->last_scanned_range;
            if (!kept) fields->last_scanned_range.reset();
        }
    }
    const ScanRangeList list = app.scan_ranges.get();
    if (write_scan_ranges(scan_ranges_path(), list)) return true;
    // This also covers a list that stands in for an unreadable file, which write_scan_ranges
    // refuses. The changes stay in memory and can be scanned until the window is next opened and
    // the list read anew.
    announce(app, ranges_not_saved_text);
    return false;
}

}  // namespace bw
