#pragma once
// What every decoder window shares: its opening and its closing, one routine each, which the
// window fills in with its own build and its own stops; and the controls' side every one of them
// has: one key handler per control with its access letter, Escape and the Cancel command closing,
// F1 the manual, control characters swallowed, the dialog-code answers of lists and text boxes,
// the focus keeper, and the list refill that keeps the selection on its item or at its index.
#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/result.h"
#include "src/shell/keys.h"
#include "src/shell/main/app.h"
#include "src/shell/tray.h"
#include "src/sticks/job_link.h"

namespace bw {

// The part of a job window's record that the shared routines use; each window's record adds its
// controls and state.
class JobWindow : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND speech_label = nullptr;
    AppWeak app;
    // Dropped before the window.
    std::vector<gui::Binding> key_bindings;
    std::optional<gui::Binding> escape_binding, focus_binding, event_binding;
};

// One decoder window: a row of the decoder table. Where the App keeps it, the job it runs, what
// is said when it can't open, how the shell opens and closes it, what the tray says of it, and its
// item and shortcut in the main window.
struct JobWindowKind {
    DecoderWindow window;
    std::optional<Job> job;  // none: the window runs no job of its own and holds no stick
    const char* failure_sentence;
    // False: the job starts only when the user asks, so opening pauses nothing and a failed build
    // only says its sentence; closing still stops the job and goes back to the radio. Such a
    // window holds its stick only while it says it listens.
    bool job_starts_at_open = true;
    void (*open)(const AppRef& app) = nullptr;
    // Nothing when the window isn't open.
    void (*close)(App& app) = nullptr;
    // The tray's summary while the program was hidden from this window (`return_window`); none
    // when the window isn't open or wasn't that window. Null: the tray summarises the main radio.
    std::optional<TrayActivity> (*tray_summary)(App& app, HWND return_window) = nullptr;
    gui::MenuItem MainMenuItems::*menu_item = nullptr;
    const char* menu_text = nullptr;  // its access letter marked, its shortcut after a tab
    ShortcutCommand shortcut{};
    // While it is open, the checks for updates wait, as they do for a dialog.
    bool holds_back_update_checks = false;
};

// ---- Opening and closing ----

// A job window's own top-level window at (300, 300), fixed size, with a title bar and a close
// box, owned by the main window, with the App it belongs to.
Status make_job_window(JobWindow& window, const AppRef& app, std::string_view title, int width, int height);

// The steps before the build: an open window of the kind comes forward, nothing happens while a
// dialog window is open, and the main radio pauses for the job. False: don't build.
bool job_window_may_open(App& app, const JobWindowKind& kind);
// A build that failed: its sentence, and the radio back when nothing else needs the stick.
void job_window_not_built(App& app, const JobWindowKind& kind);
// A built window: into its slot, the parked record dropped, its speech label registered.
void job_window_built(App& app, const JobWindowKind& kind, const std::shared_ptr<JobWindow>& window);

// Opens a job window with the window's own build; gives the new window, none when it didn't open.
template <class W>
std::shared_ptr<W> open_job_window(App& app, const JobWindowKind& kind,
                                   const std::function<Result<std::shared_ptr<W>>()>& build) {
    if (!job_window_may_open(app, kind)) return nullptr;
    Result<std::shared_ptr<W>> built = build();
    if (!built) {
        job_window_not_built(app, kind);
        return nullptr;
    }
    job_window_built(app, kind, *built);
    return *built;
}

// After the window's own stops: its job off the waiting lists, its listener handed to the
// joiner (`done`, none without a listener), the window hidden and parked, and the main window
// back ("Back to the radio"; a window without a job gives the focus back without a word).
void job_window_closed(App& app, const JobWindowKind& kind, const std::shared_ptr<JobWindow>& window,
                       std::optional<Receiver<JobJoined>> done, bool had_listener);

// Closes a job window: out of its slot (nothing more when it wasn't open), the window's own stops,
// then its listener stopped (`stop_listener` gives the join's done message) and the steps above.
template <class W>
void close_job_window(App& app, const JobWindowKind& kind, const std::function<void(W&)>& own_stops,
                      const std::function<std::optional<Receiver<JobJoined>>(W&)>& stop_listener) {
    const std::shared_ptr<W> window = std::dynamic_pointer_cast<W>(app.decoder_window(kind.window).take());
    if (!window) return;
    if (own_stops) own_stops(*window);
    if (kind.job) forget_waiting_job(*app.waiting_lists.borrow_mut(), *kind.job);
    std::optional<Receiver<JobJoined>> done;
    if (stop_listener) done = stop_listener(*window);
    const bool had_listener = done.has_value();
    job_window_closed(app, kind, window, std::move(done), had_listener);
}

// Asks whether to keep plane logs when the user has never answered, in a yes/no box owned by the
// window; the answer is saved and shown in `box`. False when the window left its slot meanwhile
// (it was closed while the question was up).
bool ask_plane_logs_once(App& app, const JobWindowKind& kind, JobWindow& window, HWND box, std::string_view question);

// Unless the program sits in the tray or a dialog disabled it: the main window restored, in front,
// with the focus on its frequency box.
void focus_main_window(App& app);

// Opening an open job window again: it, or a dialog of its own, comes forward.
void bring_job_window_forward(App& app, HWND window);

// ---- The controls' keys ----

enum class ControlRole : std::uint8_t {
    List,      // keeps its arrows and characters, and Enter and Escape
    TextBox,   // the same, and its own selection; control characters reach it (a read-only details box)
    Edit,      // an editable one-line box: as a text box, but only Backspace of the control characters
    Plain,     // check boxes, buttons and read-only status boxes: the dialog's own keys
    CheckBox,  // a check box that keeps its arrows and characters, so they move no focus; Enter and
               // Escape stay the dialog's
    Combo,     // a drop-down list: as Plain, but while its list is down Escape only closes the list
};

struct JobControl {
    HWND control = nullptr;
    char letter = 0;  // its access letter, lower case; 0 for none
    ControlRole role = ControlRole::Plain;
};

// What a window's controls do, beside what every job window's controls do.
struct JobKeys {
    std::vector<JobControl> controls;
    std::function<void()> close;   // Escape, the Escape character and the Cancel command
    std::function<void()> manual;  // F1
    // A key going down on a control, with whether Ctrl and Shift are down; true when taken.
    std::function<bool(HWND control, WPARAM key, bool ctrl, bool shift)> key_down;
    // Alt with a letter (upper case), before the focus moves to that letter's control; true when taken.
    std::function<bool(char letter)> alt_key;
};

// Binds one key handler per control (raw id 0x10001), the Cancel command and the focus keeper
// (remembering `first`) to the window's record.
void bind_job_keys(JobWindow& window, std::shared_ptr<const JobKeys> keys, HWND first);

// The raw key handler of one control; exposed for the windows' tests.
std::optional<LRESULT> job_control_key(const JobKeys& keys, const JobControl& keyed, UINT message, WPARAM wparam,
                                       LPARAM lparam);

// ---- Lists and text fields ----

std::vector<std::string> list_rows(HWND list);
std::optional<std::size_t> list_selected_row(HWND list);
void select_list_row(HWND list, std::optional<std::size_t> row);
// Rewrites the rows only when their number or a text changed, and moves the selection to
// `chosen_row`, else the first row, else none, only when it must move.
void refill_list(HWND list, const std::vector<std::string>& rows, std::optional<std::size_t> chosen_row);
// The same, but the selection keeps its index while the new rows reach it, else goes to the
// first row, none without rows: for lists whose rows stand for no lasting item.
void refill_list_keeping_index(HWND list, const std::vector<std::string>& rows);
// Writes the text only when it differs, so that a screen reader hears nothing new otherwise.
void set_text_if_changed(HWND control, std::string_view text);

// A window's log folder (Ctrl+Shift+L): made with its parents when missing (a failure is ignored)
// and opened by the shell, owned by the window.
void open_job_folder(HWND owner, const std::filesystem::path& folder);

}  // namespace bw
