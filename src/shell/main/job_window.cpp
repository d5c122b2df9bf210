/*
 * Job windows share their opening, closing, keyboard handling and list updates here. An opening
 * first asks whether it may go on, which can pause the radio; it must then end in either the built
 * or the not-built step, as the latter restarts the radio. A closed window is hidden and parked in
 * its kind's closed slot, and the next successful build of that kind drops it. Keys reach a shared
 * `JobKeys` through handlers on the controls, with a window-level Escape handler beside them.
 */
#include "src/shell/main/job_window.h"

#include <shellapi.h>

#include "src/base/unicode.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/dialogs.h"
#include "src/shell/main/main_window.h"
#include "src/shell/main/message_boxes.h"
#include "src/shell/speak.h"
#include "src/sticks/jobs_ui.h"

namespace bw {

namespace {

bool key_is_down(int virtual_key) {
    return (GetKeyState(virtual_key) & 0x8000) != 0;
}

// Whether the message a WM_GETDLGCODE asks about is an Enter or Escape key-down.
bool asks_about_enter_or_escape(LPARAM lparam) {
    const MSG* asked = reinterpret_cast<const MSG*>(lparam);
    // Windows also sends WM_GETDLGCODE with no message attached, hence the null test.
    return asked && asked->message == WM_KEYDOWN && (asked->wParam == VK_RETURN || asked->wParam == VK_ESCAPE);
}

char lower_letter(WPARAM key) {
    if (key >= 'A' && key <= 'Z') return static_cast<char>(key - 'A' + 'a');
    if (key >= 'a' && key <= 'z') return static_cast<char>(key);
    return 0;
}

// The WM_SYSCHAR that follows an Alt key would open the menu or beep.
void drop_system_character(HWND control) {
    MSG skipped;
    // Equal limits in the filter take out at most one message, and the call doesn't wait when
    // there is none.
    PeekMessageW(&skipped, control, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE);
}

}  // namespace

// ---- Opening and closing ----

Status make_job_window(JobWindow& window, const AppRef& app, std::string_view title, int width, int height) {
    window.app = app;
    auto made = gui::create_window(dialog_window_shape(title, width, height, app->main_window.handle()));
    // On failure `window_` is left as it was, and the caller gets the toolkit's error.
    if (!made) return failure(made.error());
    window.window_ = std::move(*made);
    return {};
}

void bring_job_window_forward(App& app, HWND window) {
    if (const HWND front = window_to_activate(window, app.main_window.handle())) SetForegroundWindow(front);
}

// The order matters: a window of this kind already open is brought forward, another open child
// window refuses the opening, and only then is the radio paused. A false answer therefore never
// leaves the radio paused by this call.
bool job_window_may_open(App& app, const JobWindowKind& kind) {
    if (const std::shared_ptr<ChildWindow> open = app.decoder_window(kind.window).get()) {
        bring_job_window_forward(app, open->window());
        return false;
    }
    if (any_child_window_open(app)) return false;
    if (kind.job && kind.job_starts_at_open) pause_radio_for_job(app);
    return true;
}

// True means the window may go on, not that the answer was yes: with logs already on it returns at
// once, and after a no it can still be true.
bool ask_plane_logs_once(App& app, const JobWindowKind& kind, JobWindow& window, HWND box, std::string_view question) {
    if (app.settings.borrow()->plane_logs) return true;
    const int answer =
        counted_message_box(app, window.window(), question, main_window_title, MB_YESNO | MB_ICONQUESTION);
    // Closed by the program's close: nothing is kept and the window goes no further.
    if (program_closing(app)) return false;
    const bool keep = answer == IDYES;
    app.settings.borrow_mut()->plane_logs = keep;
    save_settings(app);
    gui::set_checked(box, keep);
    // The message box runs a message loop, so the window may have been closed or replaced
    // meanwhile. Only if its slot still holds this same object does the caller go on.
    return app.decoder_window(kind.window).get().get() == &window;
}

void job_window_not_built(App& app, const JobWindowKind& kind) {
    announce(app, kind.failure_sentence);
    // Undoes the pause made by `job_window_may_open`, under the same condition.
    if (kind.job && kind.job_starts_at_open) restart_radio_if_idle(app);
}

void job_window_built(App& app, const JobWindowKind& kind, const std::shared_ptr<JobWindow>& window) {
    app.decoder_window(kind.window).fill(window);
    // Dropping the parked record destroys the window closed last; this runs outside its handlers.
    { std::shared_ptr<ChildWindow> parked = app.closed_decoder_window(kind.window).take(); }
    register_speech_label(window->window(), window->speech_label);
}

void focus_main_window(App& app) {
    const HWND main = app.main_window.handle();
    // In the tray the main window stays where it is, and a disabled one can't take input.
    if (app.in_tray.get() || !IsWindowEnabled(main)) return;
    if (IsIconic(main)) ShowWindow(main, SW_RESTORE);
    SetForegroundWindow(main);
    gui::focus(app.frequency_box);
}

void job_window_closed(App& app, const JobWindowKind& kind, const std::shared_ptr<JobWindow>& window,
                       std::optional<Receiver<JobJoined>> done, bool had_listener) {
    // Without a listener no receiver is passed on, even if the caller gave one.
    if (kind.job) spawn_job_joiner(app, had_listener ? std::move(done) : std::nullopt);
    gui::show(window->window(), SW_HIDE);
    // Kept hidden until the next opening of its kind: the close may come from its own handler.
    app.closed_decoder_window(kind.window).fill(window);
    // A window with a job leaves the way back to `back_to_radio`; one without gives the focus back
    // here.
    if (kind.job) {
        back_to_radio(app, window->window());
        return;
    }
    unregister_speech_label(window->window());
    focus_main_window(app);
}

// ---- The controls' keys ----

namespace {

// The combo box whose list an Escape key just closed: the Escape character after it is not a close.
HWND list_closed_by_escape = nullptr;

bool list_dropped(HWND combo) {
    return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
}

}  // namespace

// Answering nullopt leaves the message to the control and its other handlers, while a value ends
// it here. Escape can arrive as a key-down, as a character or through the dialog manager, so the
// first two are both handled.
std::optional<LRESULT> job_control_key(const JobKeys& keys, const JobControl& keyed, UINT message, WPARAM wparam,
                                       LPARAM lparam) {
    const ControlRole role = keyed.role;
    switch (message) {
        case WM_GETDLGCODE: {
            if (role == ControlRole::Combo) {
                // An open list claims Enter and Escape for itself. With the list closed they stay
                // with the dialog manager, whose IDCANCEL reaches the window's Escape handler.
                if (list_dropped(keyed.control) && asks_about_enter_or_escape(lparam)) return DLGC_WANTALLKEYS;
                return std::nullopt;
            }
            if (role == ControlRole::Plain) return std::nullopt;
            if (role == ControlRole::CheckBox) return DLGC_BUTTON | DLGC_WANTARROWS | DLGC_WANTCHARS;
            LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
            // This flag tells the dialog manager that the control has text to select, which a list
            // doesn't.
            if (role != ControlRole::List) code |= DLGC_HASSETSEL;
            // Claiming all keys just for these two leaves Tab to the dialog manager.
            if (asks_about_enter_or_escape(lparam)) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_KEYDOWN:
            // Must come before the general Escape test: the first Escape closes only the list, and
            // the next one closes the window.
            if (wparam == VK_ESCAPE && role == ControlRole::Combo && list_dropped(keyed.control)) {
                SendMessageW(keyed.control, CB_SHOWDROPDOWN, FALSE, 0);
                list_closed_by_escape = keyed.control;
                return 0;
            }
            // Any other key-down forgets the closed list, so a later Escape character isn't
            // mistaken for the old one.
            list_closed_by_escape = nullptr;
            if (wparam == VK_ESCAPE) {
                if (keys.close) keys.close();
                return 0;
            }
            if (wparam == VK_F1) {
                if (keys.manual) keys.manual();
                return 0;
            }
            // The window's own keys come after Escape and F1, so it can't take those over.
            if (keys.key_down && keys.key_down(keyed.control, wparam, key_is_down(VK_CONTROL), key_is_down(VK_SHIFT)))
                return 0;
            return std::nullopt;
        case WM_CHAR:
            if (wparam == 0x1B && list_closed_by_escape == keyed.control) {
                list_closed_by_escape = nullptr;
                return 0;
            }
            if (wparam == 0x1B) {
                if (keys.close) keys.close();
                return 0;
            }
            // Printable characters go through: "a" is 0x61. Tab, 0x09, and Ctrl+Backspace, 0x7F,
            // go on to the tests below.
            if (wparam >= 0x20 && wparam != 0x7F) return std::nullopt;
            if (role == ControlRole::TextBox) return std::nullopt;
            // Backspace still edits an editable box; every other control character would beep.
            if (role == ControlRole::Edit && wparam == 0x08) return std::nullopt;
            return 0;
        case WM_SYSKEYDOWN: {
            const char letter = lower_letter(wparam);
            if (!letter) return std::nullopt;
            // The window's own Alt keys win over the controls' letters. They get a capital, while
            // `JobControl::letter` is compared in lower case.
            if (keys.alt_key && keys.alt_key(static_cast<char>(letter - 'a' + 'A'))) {
                drop_system_character(keyed.control);
                return 0;
            }
            for (const JobControl& other : keys.controls) {
                if (other.letter != letter) continue;
                gui::focus(other.control);
                drop_system_character(keyed.control);
                return 0;
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

void bind_job_keys(JobWindow& window, std::shared_ptr<const JobKeys> keys, HWND first) {
    for (const JobControl& keyed : keys->controls) {
        // The handler holds the keys, which hold only weak references to the window and the App.
        auto bound = gui::bind_raw(keyed.control, control_keys_id, [keys, keyed](HWND, UINT m, WPARAM w, LPARAM l) {
            return job_control_key(*keys, keyed, m, w, l);
        });
        // A control that can't be bound is passed over, and the rest still get their keys.
        if (bound) window.key_bindings.push_back(std::move(*bound));
    }
    const std::weak_ptr<const JobKeys> weak = keys;
    window.escape_binding = bind_escape_close<const JobKeys>(window.window(), weak, [](const JobKeys& k) {
        if (k.close) k.close();
    });
    window.focus_binding = bind_keep_focus(window.window(), first);
}

// ---- Lists and text fields ----

std::vector<std::string> list_rows(HWND list) {
    std::vector<std::string> rows;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) {
            // An unreadable row becomes an empty string, so the later rows keep their indexes.
            rows.emplace_back();
            continue;
        }
        // One more place for the terminating null; the resize below then cuts the text to the
        // length really copied, or to nothing on an error.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const LRESULT got =
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        rows.push_back(gui::narrow(text));
    }
    return rows;
}

std::optional<std::size_t> list_selected_row(HWND list) {
    const int row = gui::list_selection(list);
    if (row < 0) return std::nullopt;
    return static_cast<std::size_t>(row);
}

void select_list_row(HWND list, std::optional<std::size_t> row) {
    // An index of -1 clears the selection.
    SendMessageW(list, LB_SETCURSEL, row ? static_cast<WPARAM>(*row) : static_cast<WPARAM>(-1), 0);
}

namespace {

void apply_refill(HWND list, const std::vector<std::string>& rows, const RowsRefill& refill) {
    if (refill.replace_rows) {
        gui::list_clear(list);
        for (const std::string& row : rows) gui::list_add(list, row);
    }
    // Selecting comes last, since clearing the list also loses its selection.
    if (refill.select) select_list_row(list, *refill.select);
}

}  // namespace

void refill_list(HWND list, const std::vector<std::string>& rows, std::optional<std::size_t> chosen_row) {
    // The plan is made from the rows and selection the list has now, before `apply_refill` changes
    // them.
    apply_refill(list, rows, plan_rows_refill(list_rows(list), list_selected_row(list), rows, chosen_row));
}

void refill_list_keeping_index(HWND list, const std::vector<std::string>& rows) {
    apply_refill(list, rows, plan_rows_refill_keeping_index(list_rows(list), list_selected_row(list), rows));
}

void set_text_if_changed(HWND control, std::string_view text) {
    // Setting an edit box's text moves its caret back to the start; equal text leaves it in place.
    if (gui::get_text(control) != text) gui::set_text(control, text);
}

void open_job_folder(HWND owner, const std::filesystem::path& folder) {
    std::error_code ignored;
    // An existing folder is no error, and with the error code given a failure doesn't throw; the
    // opening is tried either way.
    std::filesystem::create_directories(folder, ignored);
    const std::wstring path = gui::wide(path_to_utf8(folder));
    ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace bw
