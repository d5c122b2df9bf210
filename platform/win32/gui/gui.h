#pragma once
// The program's own thin layer over the Win32 controls. UTF-8 text goes in and comes out; UTF-16
// lives only inside. Sizes and positions are 96-dpi units, scaled to the screen.
//
// Every window gets one event handler closure (close requests, menu commands, button clicks,
// timers and notices) and any number of raw message handlers, each under an id; ids from 0x10000
// on are the program's, the ones below belong to this layer.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/notice.h"
#include "src/base/result.h"

namespace bw::gui {

// The message a notice arrives by: wParam the notice id, lParam the window it was made on.
inline constexpr UINT notice_message = 0x464;
// Asks a window of this class to give the keyboard focus to the control in wParam at its next
// activation, in place of the one it would put it on itself; a window that keeps no focus of its
// own lets it go unanswered.
inline constexpr UINT focus_on_activation_message = 0x465;
// The class every top-level window of the program is made with.
inline constexpr const wchar_t* window_class_name = L"BrindlewicksSDRWindow";

// Starts the layer on the calling thread, which becomes the UI thread: common controls, the window
// class and the helper window that carries deferred destruction.
Status start();
// The font family every control is given ("Segoe UI" for the program).
Status set_default_font(std::string_view family);

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// ---- Windows ----

struct WindowSpec {
    std::string title;
    int width = 400;   // client area, 96-dpi units
    int height = 300;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    DWORD ex_style = 0;
    HWND owner = nullptr;
    bool visible = true;
    bool has_menu = false;  // the client size leaves room for a menu bar
};

// Ok is the dialog manager's OK command: Enter on a control of the window that doesn't take Enter
// itself.
enum class EventKind : std::uint8_t { Close, Menu, Click, Notice, Ok };

struct Event {
    EventKind kind;
    HWND window;           // the window the event belongs to
    UINT id = 0;           // menu command id or notice id
    HWND control = nullptr;  // the button of a click
};

using EventHandler = std::function<void(const Event&)>;

// A raw message handler: answers a result when it took the message, none to let it go on.
using RawHandler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// An owned top-level window; dropping it destroys the window (later, when the drop happens
// inside one of the window's own handlers).
class Window {
public:
    Window() = default;
    explicit Window(HWND hwnd) : hwnd_(hwnd) {}
    Window(Window&& other) noexcept : hwnd_(other.hwnd_) { other.hwnd_ = nullptr; }
    Window& operator=(Window&& other) noexcept;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    HWND handle() const { return hwnd_; }
    explicit operator bool() const { return hwnd_ != nullptr; }
    // Gives up ownership without destroying the window.
    HWND release() {
        const HWND h = hwnd_;
        hwnd_ = nullptr;
        return h;
    }

private:
    HWND hwnd_ = nullptr;
};

Result<Window> create_window(const WindowSpec& shape);

// A binding that undoes itself when dropped. Unbinding from inside the handler itself is safe.
class Binding {
public:
    Binding() = default;
    Binding(HWND hwnd, UINT_PTR id, bool is_event) : hwnd_(hwnd), id_(id), is_event_(is_event) {}
    Binding(Binding&& other) noexcept { *this = std::move(other); }
    Binding& operator=(Binding&& other) noexcept;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    ~Binding() { unbind(); }
    void unbind();
    HWND window() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
    UINT_PTR id_ = 0;
    bool is_event_ = false;
};

Result<Binding> bind_events(HWND window, EventHandler handler);
Result<Binding> bind_raw(HWND window, UINT_PTR id, RawHandler handler);

void show(HWND window, int how);  // SW_HIDE, SW_SHOWNA, SW_RESTORE ...
void enable(HWND window, bool on);
void bring_to_front(HWND window);
// Brings `window` to the foreground, restored when minimised, with the keyboard focus on `control`
// when that is one of its controls, else where the window's activation puts it; the screen reader
// hears a focus event there even when the focus never left it.
void activate_with_focus(HWND window, HWND control);
// Hides a closing dialog and hands the activation back to `owner` with the keyboard focus on
// `control`. The owner is enabled before the dialog goes: hiding the active window passes the
// activation only to a window that can take it, and a screen reader hears the focus land only
// where the activation went. The owner is told the control first (`focus_on_activation_message`),
// so the activation puts the focus there at once and the screen reader hears one focus event.
void close_to_owner(HWND dialog, HWND owner, HWND control);

// ---- Controls (children of a window, destroyed with it) ----

struct Place {
    int width, height, x, y;  // 96-dpi units
};

Result<HWND> create_label(HWND parent, std::string_view text, Place place);
Result<HWND> create_edit(HWND parent, std::string_view text, Place place, bool read_only);
Result<HWND> create_multiline_view(HWND parent, std::string_view text, Place place);
// The same with both scroll bars: lines are not wrapped but scroll sideways.
Result<HWND> create_unwrapped_view(HWND parent, std::string_view text, Place place);
Result<HWND> create_list_box(HWND parent, std::string_view accessible_name, Place place);
// A drop-down list (no typing). Its height is that of the box with its list down, as Windows takes
// a combo box's size. A drop-down list refuses a window text, so its spoken name is given through
// the accessibility services instead.
Result<HWND> create_combo_box(HWND parent, std::string_view accessible_name, Place place);
// The name a screen reader gives the control (for controls whose window text can't carry it, such
// as a drop-down list); false when the accessibility services refuse it.
bool set_accessible_name(HWND control, std::string_view name);
Result<HWND> create_check_box(HWND parent, std::string_view text, Place place);
// The first button of a group starts the WS_GROUP.
Result<HWND> create_radio_button(HWND parent, std::string_view text, Place place, bool first_of_group);
Result<HWND> create_button(HWND parent, std::string_view text, Place place, bool is_default);

void set_text(HWND control, std::string_view text);
std::string get_text(HWND control);
void select_all(HWND edit);
void focus(HWND control);
void list_add(HWND list, std::string_view row);
void list_clear(HWND list);
// Replaces every row at once.
void list_set_rows(HWND list, const std::vector<std::string>& rows);
int list_selection(HWND list);  // -1: none
void list_select(HWND list, int row);  // -1: none
std::size_t list_count(HWND list);
// Rewrites one row in place; the selection is the caller's to set again.
void list_replace(HWND list, std::size_t row, std::string_view text);
void combo_add(HWND combo, std::string_view row);
int combo_selection(HWND combo);  // -1: none
void combo_select(HWND combo, int row);
// Whether the message a WM_GETDLGCODE asks about is an Enter or Escape key-down.
bool asks_about_enter_or_escape(LPARAM lparam);
// Takes the WM_SYSCHAR that follows an Alt key press out of the queue, so that it neither opens a
// menu nor beeps.
void drop_system_character(HWND control);
bool is_checked(HWND button);
void set_checked(HWND button, bool on);
// The checked button of the radio group that starts at first, or none.
std::optional<HWND> checked_in_group(HWND first);

// ---- Menus ----

struct MenuItem {
    HMENU menu = nullptr;
    UINT id = 0;  // the command id the Menu event carries
    bool operator==(const MenuItem&) const = default;
};

// A menu this layer owns: the bar and its menus go with the window; popups kept off the bar are
// destroyed when dropped.
class Menu {
public:
    Menu() = default;
    Menu(HMENU h, bool owned) : menu_(h), owned_(owned) {}
    Menu(Menu&& o) noexcept : menu_(o.menu_), owned_(o.owned_) { o.menu_ = nullptr; }
    Menu& operator=(Menu&& o) noexcept;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;
    ~Menu();
    HMENU handle() const { return menu_; }

private:
    HMENU menu_ = nullptr;
    bool owned_ = false;
};

Result<Menu> create_menu_bar(HWND window);
// A drop-down menu appended to the bar or as a submenu of another menu, with its text.
Result<Menu> add_submenu(HMENU parent, std::string_view text);
// A popup menu that is not on any bar; "Menu" is its title and never shown.
Result<Menu> create_popup_menu();
Result<MenuItem> append_item(HMENU menu, std::string_view text);
Status append_separator(HMENU menu);
void check_item(const MenuItem& item, bool on);
bool item_checked(const MenuItem& item);
void set_item_text(const MenuItem& item, std::string_view text);
std::string item_text(const MenuItem& item);
// By command: takes the item off its menu; inserts it again before another item.
bool remove_item(const MenuItem& item);
bool insert_item_before(const MenuItem& item, const MenuItem& before, std::string_view text);
void redraw_menu_bar(HWND window);
// Shows a popup at a screen point and answers the chosen item's command id (0: none).
UINT track_popup(HMENU popup, HWND owner, int x, int y);
// The same with the popup's top-left corner 20 pixels right of and below the control's top-left
// corner on the screen.
UINT track_popup_at_control(HMENU popup, HWND owner, HWND control);

// ---- Notices ----

// A wake-up made on a window: signalling it sends the notice message to the window. From the UI
// thread it is handled inside the signal; from other threads it waits in the UI thread's queue of
// sent messages; once the window is gone it is lost.
class WakeNotice {
public:
    WakeNotice() = default;
    WakeNotice(HWND window, UINT id) : window_(window), id_(id) {}
    HWND window() const { return window_; }
    UINT id() const { return id_; }
    // Asking after the window is gone is a broken invariant: it stops the program.
    WakeSender sender() const;
    bool operator==(const WakeNotice&) const = default;

private:
    HWND window_ = nullptr;
    UINT id_ = 0;
};

Result<WakeNotice> create_notice(HWND window);

// ---- The loop, boxes, dialogs, timers ----

// Runs until the quit message, handing each message to the dialog handling of its root window.
int run_message_loop();
void end_message_loop(int code = 0);

int message_box(HWND owner, std::string_view text, std::string_view title, UINT style);

// The message boxes, task dialogs and file dialogs open now on the UI thread; each runs a message
// loop of its own, nested in whatever showed it.
int open_modal_boxes();
// Closes them all unanswered: a message box answers 0, a task dialog button 0 with its check box
// clear, a file dialog none. One that would open before they have all returned answers so at
// once, without showing. `after` runs once the last of them has returned (at once when none is
// open); a later call replaces an `after` still waiting.
void close_modal_boxes(std::function<void()> after);

struct TaskDialogAnswer {
    int button = 0;
    bool verified = false;
};
// A task dialog with a main instruction, content, Yes/No buttons (Yes the default), a
// verification check box, placed over its owner and closed by Escape as No.
Result<TaskDialogAnswer> task_dialog(HWND owner, std::string_view title, std::string_view instruction,
                                     std::string_view content, std::string_view verification);

// One file picked to open, or none when the user cancelled. Filter pairs: name, pattern.
std::optional<std::string> open_file_dialog(HWND owner, std::string_view title,
                                            const std::vector<std::pair<std::string, std::string>>& filters);

// ---- For tests ----
namespace testing {
// The name set_accessible_name gave the control, whether the accessibility services took it or
// not (Wine's refuse every name); empty when none was given.
std::string given_accessible_name(HWND control);
// Window builds whose title equals this text fail from now on (empty: none fail).
void fail_windows_titled(std::string title);
// While set, popups are not shown: the answer gives the command id chosen (0: none) for the popup
// at that screen point.
void answer_popups(std::function<UINT(HMENU popup, int x, int y)> answer);
// While set, file-open dialogs are not shown: the answer is the file picked (none: cancelled).
using FileDialogAnswer = std::function<std::optional<std::string>(
    std::string_view title, const std::vector<std::pair<std::string, std::string>>& filters)>;
void answer_file_dialogs(FileDialogAnswer answer);
}  // namespace testing

}  // namespace bw::gui
