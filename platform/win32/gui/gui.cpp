/*
 * Wraps Win32 windows, controls, menus and modal dialogs, taking UTF-8 text and passing UTF-16 to
 * the system. start must succeed before create_window. window_procedure turns messages into Event
 * values for the one handler bound to a window, while raw handlers see messages before a window's
 * or control's own procedure. A Window dropped while a handler or modal box runs is hidden at once
 * and destroyed when g_depth is back at zero. Open boxes are counted so that close_modal_boxes can
 * end them and then run a callback. These counters have no lock and belong to the UI thread.
 */
#include "platform/win32/gui/gui.h"

#include <commctrl.h>
#include <commdlg.h>
#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

#include "src/base/unicode.h"

namespace bw::gui {
namespace {

// What the layer keeps per top-level window of its class.
struct WindowState {
    // Null until bind_events is called and again once its binding ends; dispatch drops events
    // then.
    std::shared_ptr<EventHandler> events;
};

// The raw handlers of one window or control, called before its own procedure.
struct RawChain {
    // The procedure in place before raw_procedure; it gets the messages no handler answers.
    WNDPROC original = nullptr;
    // In the order they were bound, with one entry for each id.
    std::vector<std::pair<UINT_PTR, std::shared_ptr<RawHandler>>> handlers;
};

// The window property that holds the RawChain pointer. A window without it has no raw handlers and
// keeps its own procedure.
constexpr const wchar_t* raw_chain_property = L"BrindlewicksSDR.raw";

// Null until set_default_font succeeds; controls made before that keep the font the system gives
// them.
HFONT g_font = nullptr;
double g_scale = 1.0;
bool g_started = false;
// How many of this layer's handlers run now on the UI thread; windows dropped meanwhile wait.
int g_depth = 0;
// Windows already hidden, destroyed by flush_pending in the order they were dropped.
std::vector<HWND> g_pending_destroy;
// Set by the testing functions at the end; while empty, windows, popups and file dialogs are the
// real ones.
std::string g_failing_title;
std::function<UINT(HMENU, int, int)> g_popup_answer;
testing::FileDialogAnswer g_file_dialog_answer;
// Menu command ids: below 100 are the dialog manager's (IDOK, IDCANCEL ...).
UINT g_next_command = 100;
// Control ids start well above the dialog manager's own, so a control isn't taken for IDOK or
// IDCANCEL.
UINT g_next_control = 1000;
std::atomic<UINT> g_next_notice{1};

// The modal boxes open now, and whether close_modal_boxes is closing them.
int g_modal_boxes = 0;
bool g_closing_boxes = false;
std::function<void()> g_after_boxes;

// Held while a modal box runs its loop; the last one to return while they are being closed runs
// what waits for that.
struct ModalBox {
    ModalBox() { ++g_modal_boxes; }
    ModalBox(const ModalBox&) = delete;
    ModalBox& operator=(const ModalBox&) = delete;
    ~ModalBox() {
        // With two boxes nested, the inner one's end leaves the count at 1 and does nothing; the
        // outer one's end goes on.
        if (--g_modal_boxes > 0 || !g_closing_boxes) return;
        // Cleared before the callback runs, which may then open boxes of its own.
        g_closing_boxes = false;
        // The global is emptied before the call, so the callback can ask for another closing
        // without its request being overwritten.
        if (const std::function<void()> after = std::exchange(g_after_boxes, {})) after();
    }
};

BOOL CALLBACK end_dialog_box(HWND window, LPARAM) {
    // 16 units: "#32770" and its end fit, a longer class name can't match.
    wchar_t name[16]{};
    const int n = GetClassNameW(window, name, 16);
    // Hidden ones too: a box that has not shown yet is already in its loop.
    if (n > 0 && std::wstring_view(name, static_cast<std::size_t>(n)) == L"#32770") EndDialog(window, 0);
    // Goes on to the next window, so that nested boxes are all ended.
    return TRUE;
}

// Rounds halves away from zero: at a scale of 1.25, 10 gives 13 and -10 gives -13.
int scaled(int v) { return static_cast<int>(v * g_scale + (v >= 0 ? 0.5 : -0.5)); }

void flush_pending() {
    while (g_depth == 0 && !g_pending_destroy.empty()) {
        const HWND h = g_pending_destroy.front();
        // Taken off the list before the destruction: DestroyWindow sends messages that come back
        // through window_procedure, whose guard calls this function again.
        g_pending_destroy.erase(g_pending_destroy.begin());
        // The handle may be gone by now, for one because its owner was destroyed first and took it
        // along.
        if (IsWindow(h)) DestroyWindow(h);
    }
}

// Held while code runs on behalf of a window. The outermost guard to end destroys the windows
// dropped meanwhile, so a handler doesn't lose its window in the middle of a call.
struct DepthGuard {
    DepthGuard() { ++g_depth; }
    ~DepthGuard() {
        --g_depth;
        flush_pending();
    }
};

// Accepts null and handles already destroyed, which lets moved-from and outlived Window objects be
// dropped without a check.
void destroy_now_or_later(HWND h) {
    if (!h || !IsWindow(h)) return;
    if (g_depth > 0) {
        // Out of sight at once, though the handle stays valid until the handlers have returned.
        ShowWindow(h, SW_HIDE);
        g_pending_destroy.push_back(h);
    } else {
        DestroyWindow(h);
    }
}

bool is_push_button(HWND control) {
    if (!control) return false;
    wchar_t cls[16]{};
    GetClassNameW(control, cls, 16);
    if (_wcsicmp(cls, L"Button") != 0) return false;
    // Check boxes, radio buttons and group boxes are of class Button as well; the type bits of the
    // style tell them apart.
    const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Does nothing when no handler is bound, nor when the window's state is not made yet or already
// freed.
void dispatch(HWND hwnd, const Event& e) {
    auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!state || !state->events) return;
    const std::shared_ptr<EventHandler> handler = state->events;  // survives an unbind inside
    (*handler)(e);
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DepthGuard depth;
    switch (msg) {
    // The state lives from here to WM_NCDESTROY. A message that comes earlier, such as
    // WM_GETMINMAXINFO, finds none and gets the default handling.
    case WM_NCCREATE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new WindowState));
        break;
    case WM_NCDESTROY: {
        auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Cleared before the delete, so that dispatch can't reach the freed state.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete state;
        break;
    }
    case WM_CLOSE:
        // A close request never destroys the window: its owner decides.
        dispatch(hwnd, Event{EventKind::Close, hwnd});
        return 0;
    case WM_COMMAND:
        // No control handle and a zero high word mean a menu choice. 100 is where g_next_command
        // starts, so IDOK and IDCANCEL don't pass here.
        if (lp == 0 && HIWORD(wp) == 0 && LOWORD(wp) >= 100) {
            dispatch(hwnd, Event{EventKind::Menu, hwnd, LOWORD(wp)});
            return 0;
        }
        // Enter where no control takes it: the dialog manager's OK, sent without a control since
        // no control of ours carries the id. Enter on a push button presses that button.
        if (lp == 0 && LOWORD(wp) == IDOK) {
            const HWND focused = GetFocus();
            // The focus may be in another window of the thread; a button there must not be pressed
            // from here.
            if (is_push_button(focused) && IsChild(hwnd, focused))
                dispatch(hwnd, Event{EventKind::Click, hwnd, static_cast<UINT>(GetDlgCtrlID(focused)), focused});
            else
                dispatch(hwnd, Event{EventKind::Ok, hwnd, IDOK});
            return 0;
        }
        // Check boxes and radio buttons send BN_CLICKED too, so they arrive as Click events as
        // well.
        if (lp != 0 && HIWORD(wp) == BN_CLICKED) {
            dispatch(hwnd, Event{EventKind::Click, hwnd, LOWORD(wp), reinterpret_cast<HWND>(lp)});
            return 0;
        }
        break;
    case notice_message:
        // NoticeSignal sends the window's own handle along; a message with the same number but
        // another lParam is dropped.
        if (reinterpret_cast<HWND>(lp) == hwnd) dispatch(hwnd, Event{EventKind::Notice, hwnd, static_cast<UINT>(wp)});
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK raw_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    DepthGuard depth;
    auto* chain = static_cast<RawChain*>(GetPropW(hwnd, raw_chain_property));
    if (!chain) return DefWindowProcW(hwnd, msg, wp, lp);
    // Copied out because a handler may destroy the window, and the chain with it, before the last
    // line uses this.
    const WNDPROC original = chain->original;
    if (msg == WM_NCDESTROY) {
        // Handlers don't see this last message. The procedure is put back and the chain freed
        // first, then the original gets the message; for a window of this layer that is
        // window_procedure, which frees the WindowState.
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropW(hwnd, raw_chain_property);
        delete chain;
        return CallWindowProcW(original, hwnd, msg, wp, lp);
    }
    // A copy, so that handlers may bind and unbind while they run.
    const auto handlers = chain->handlers;
    for (const auto& [id, handler] : handlers) {
        // The first handler with an answer ends the matter: later handlers and the original
        // procedure don't see the message.
        if (const auto answer = (*handler)(hwnd, msg, wp, lp)) return *answer;
    }
    return CallWindowProcW(original, hwnd, msg, wp, lp);
}

void apply_font(HWND control) {
    if (g_font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), TRUE);
}

// Call it straight after the failing call, before anything else can change the last error. Text
// beyond the buffer is cut off.
std::string last_error_text(const char* what) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s (error %lu)", what, static_cast<unsigned long>(GetLastError()));
    return buf;
}

// Place is in units of 96 dpi and scaled here, so callers pass unscaled numbers.
Result<HWND> make_control(HWND parent, const wchar_t* cls, std::string_view text, DWORD style, Place p,
                          DWORD ex_style = 0) {
    const std::wstring t = wide(text);
    // For a child window the menu argument carries the control id, which comes back in WM_COMMAND
    // and becomes the Click event's id.
    const HWND h = CreateWindowExW(ex_style, cls, t.c_str(), WS_CHILD | WS_VISIBLE | style, scaled(p.x), scaled(p.y),
                                   scaled(p.width), scaled(p.height), parent,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(g_next_control++)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (!h) return failure(last_error_text("a control couldn't be made"));
    apply_font(h);
    return h;
}

class NoticeSignal final : public NoticeTarget {
public:
    NoticeSignal(HWND w, UINT id) : window_(w), id_(id) {}
    void signal() override {
        // From another thread this returns without waiting for the window; on the window's own
        // thread it runs the window procedure directly, before signal returns.
        SendNotifyMessageW(window_, notice_message, id_, reinterpret_cast<LPARAM>(window_));
    }

private:
    HWND window_;
    UINT id_;
};

}  // namespace

// wchar_t is 16 bits wide on Windows, so the units are copied one for one.
std::wstring wide(std::string_view utf8) {
    const std::u16string u = utf8_to_utf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string narrow(std::wstring_view utf16) {
    return utf16_to_utf8(std::u16string(utf16.begin(), utf16.end()));
}

// A repeated call after success does nothing; after a failure g_started is still false, so it can
// be tried again.
Status start() {
    if (g_started) return {};
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    if (HDC dc = GetDC(nullptr)) {
        // 96 dpi is a scale of 1, so 144 dpi gives 1.5. Without a usable answer the scale stays at
        // 1.
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        if (dpi > 0) g_scale = dpi / 96.0;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // Icon resource 1 of the program, or the system's stock icon when there is none.
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    // A system colour is given as its index plus one, because zero would mean no background.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = window_class_name;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return failure(last_error_text("the window class couldn't be registered"));
    g_started = true;
    return {};
}

Status set_default_font(std::string_view family) {
    LOGFONTW lf{};
    // A negative height asks for the size of the characters and not of the whole line: -18 at a
    // scale of 1.5.
    lf.lfHeight = -scaled(12);  // 9 points at 96 dpi
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    const std::wstring f = wide(family);
    // The structure starts zeroed and at most 31 units are copied, so the name stays terminated.
    wcsncpy(lf.lfFaceName, f.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    if (!font) return failure("the font couldn't be made");
    g_font = font;  // the old font stays: controls made with it still use it
    return {};
}

// ---- Windows ----

Window& Window::operator=(Window&& other) noexcept {
    if (this != &other) {
        // The window held until now is dropped as in the destructor; `other` is then left empty so
        // that only one object answers for the handle.
        destroy_now_or_later(hwnd_);
        hwnd_ = other.hwnd_;
        other.hwnd_ = nullptr;
    }
    return *this;
}

Window::~Window() { destroy_now_or_later(hwnd_); }

Result<Window> create_window(const WindowSpec& shape) {
    if (!g_started) return failure("the window toolkit isn't started");
    // Lets a test make the window with this title fail.
    if (!g_failing_title.empty() && shape.title == g_failing_title) return failure("the window couldn't be made");
    // The size asked for is that of the inside. The call below grows the rectangle by frame and
    // menu, which moves left and top below zero, hence the subtractions when the window is made.
    RECT r{0, 0, scaled(shape.width), scaled(shape.height)};
    const DWORD ex = shape.ex_style | WS_EX_CONTROLPARENT;
    AdjustWindowRectEx(&r, shape.style, shape.has_menu ? TRUE : FALSE, ex);
    // CW_USEDEFAULT is a marker and not a position, so it must reach the system unscaled.
    const int x = shape.x == static_cast<int>(CW_USEDEFAULT) ? CW_USEDEFAULT : scaled(shape.x);
    const int y = shape.y == static_cast<int>(CW_USEDEFAULT) ? CW_USEDEFAULT : scaled(shape.y);
    const std::wstring title = wide(shape.title);
    const HWND h = CreateWindowExW(ex, window_class_name, title.c_str(), shape.style, x, y, r.right - r.left,
                                   r.bottom - r.top, shape.owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!h) return failure(last_error_text("the window couldn't be made"));
    if (shape.visible) ShowWindow(h, SW_SHOW);
    return Window(h);
}

Binding& Binding::operator=(Binding&& other) noexcept {
    if (this != &other) {
        unbind();
        hwnd_ = other.hwnd_;
        id_ = other.id_;
        is_event_ = other.is_event_;
        other.hwnd_ = nullptr;
    }
    return *this;
}

void Binding::unbind() {
    const HWND h = hwnd_;
    // Cleared first, so a second unbind, or the destructor after one, does nothing.
    hwnd_ = nullptr;
    if (!h || !IsWindow(h)) return;
    if (is_event_) {
        auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        // The id is the handler's address, so an old binding doesn't take away the handler that
        // replaced its own.
        if (state && reinterpret_cast<UINT_PTR>(state->events.get()) == id_) state->events.reset();
        return;
    }
    auto* chain = static_cast<RawChain*>(GetPropW(h, raw_chain_property));
    if (!chain) return;
    // The chain stays on the window even when this empties it; raw_procedure then passes messages
    // straight on.
    std::erase_if(chain->handlers, [&](const auto& entry) { return entry.first == id_; });
}

Result<Binding> bind_events(HWND window, EventHandler handler) {
    // The window must be of this layer's class, since its user data is taken for a WindowState.
    auto* state = IsWindow(window) ? reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA)) : nullptr;
    if (!state) return failure("the window has no event handling");
    // A window has one event handler: binding again replaces the one before.
    state->events = std::make_shared<EventHandler>(std::move(handler));
    return Binding(window, reinterpret_cast<UINT_PTR>(state->events.get()), true);
}

Result<Binding> bind_raw(HWND window, UINT_PTR id, RawHandler handler) {
    if (!IsWindow(window)) return failure("the window is gone");
    auto* chain = static_cast<RawChain*>(GetPropW(window, raw_chain_property));
    if (!chain) {
        chain = new RawChain;
        if (!SetPropW(window, raw_chain_property, chain)) {
            delete chain;
            return failure("the handler couldn't be bound");
        }
        // The property is set before the procedure is switched: without a chain, raw_procedure
        // goes to the default procedure and skips the control's own.
        chain->original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(raw_procedure)));
    }
    // Binding under an id already in use replaces that handler, and the new one goes to the end of
    // the order.
    std::erase_if(chain->handlers, [&](const auto& entry) { return entry.first == id; });
    chain->handlers.emplace_back(id, std::make_shared<RawHandler>(std::move(handler)));
    return Binding(window, id, false);
}

void show(HWND window, int how) { ShowWindow(window, how); }
void enable(HWND window, bool on) { EnableWindow(window, on ? TRUE : FALSE); }
void bring_to_front(HWND window) { SetForegroundWindow(window); }

namespace {

// `window` in front, restored when minimised, with the keyboard focus on `control` when that is
// one of its controls; `before` is where the focus was before the caller moved anything.
void bring_forward_with_focus(HWND window, HWND control, HWND before) {
    if (!IsWindow(window)) return;
    // A control that is gone or belongs to another window is not forced; the focus chosen by the
    // activation then stands.
    const bool wanted = control && IsWindow(control) && IsChild(window, control);
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    if (!wanted) {
        // The control the window's own activation chose.
        control = GetFocus();
        // With the focus nowhere in this window there is nothing to announce.
        if (!control || !IsChild(window, control)) return;
    } else if (GetFocus() != control) {
        SetFocus(control);
        return;
    }
    // Already there: either it never left (a window hidden with nothing else to take the
    // activation keeps it), or the activation put it back from nowhere, which the system may do
    // without a focus event. Either way the screen reader is told where the focus is.
    if (before == control || !before) NotifyWinEvent(EVENT_OBJECT_FOCUS, control, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace

void activate_with_focus(HWND window, HWND control) {
    bring_forward_with_focus(window, control, GetFocus());
}

void close_to_owner(HWND dialog, HWND owner, HWND control) {
    // Taken before the hide: the focus that moves to the owner's control then has its own event.
    const HWND before = GetFocus();
    if (owner) {
        // Enabled before the dialog is hidden: a disabled owner can't take the activation, and the
        // system would pick some other window.
        EnableWindow(owner, TRUE);
        // Also sent before the hide, so that the owner already knows which control to focus when
        // the activation reaches it.
        if (control && IsChild(owner, control))
            SendMessageW(owner, focus_on_activation_message, reinterpret_cast<WPARAM>(control), 0);
    }
    if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
    if (owner) bring_forward_with_focus(owner, control, before);
}

// ---- Controls ----

Result<HWND> create_label(HWND parent, std::string_view text, Place place) {
    // SS_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    return make_control(parent, L"STATIC", text, SS_LEFT | SS_NOPREFIX, place);
}

Result<HWND> create_edit(HWND parent, std::string_view text, Place place, bool read_only) {
    auto h = make_control(parent, L"EDIT", text, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT, place);
    if (!h) return h;
    SendMessageW(*h, EM_SETLIMITTEXT, 0, 0);  // no limit of its own on what can be typed
    // Unlike a disabled box, a read-only one can still take the focus and have its text selected
    // and copied.
    if (read_only) SendMessageW(*h, EM_SETREADONLY, TRUE, 0);
    return h;
}

Result<HWND> create_multiline_view(HWND parent, std::string_view text, Place place) {
    // Without ES_AUTOHSCROLL and a horizontal scroll bar, long lines wrap at the edge.
    return make_control(parent, L"EDIT", text,
                        WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, place);
}

Result<HWND> create_unwrapped_view(HWND parent, std::string_view text, Place place) {
    auto h = make_control(parent, L"EDIT", text,
                          WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                              ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                          place);
    if (h) SendMessageW(*h, EM_SETLIMITTEXT, 0, 0);
    return h;
}

Result<HWND> create_list_box(HWND parent, std::string_view accessible_name, Place place) {
    auto h = make_control(parent, L"LISTBOX", "",
                          WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                          place);
    // A list box doesn't draw its window text, so that can hold the name a screen reader reads.
    if (h) set_text(*h, accessible_name);
    return h;
}

Result<HWND> create_combo_box(HWND parent, std::string_view accessible_name, Place place) {
    // The window text of this kind of combo box is the selected row, so the name has to be given
    // another way.
    auto h = make_control(parent, L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, place);
    // A refusal leaves the box working, only unnamed; nothing better can be done about it here.
    if (h) (void)set_accessible_name(*h, accessible_name);
    return h;
}

namespace {
constexpr const wchar_t* given_name_property = L"BrindlewicksSDR accessible name";

// Every name given, kept for the life of the program: a control's property points at its one.
const std::wstring* kept_name(std::wstring name) {
    static std::mutex mutex;
    static std::set<std::wstring> names;
    std::lock_guard lock(mutex);
    // Inserting into a set doesn't move its other elements, so pointers handed out earlier stay
    // good, and the same name given twice yields the same pointer.
    return &*names.insert(std::move(name)).first;
}
}  // namespace

bool set_accessible_name(HWND control, std::string_view name) {
    // Kept on the control even when the accessibility service refuses the name;
    // given_accessible_name reads it back.
    SetPropW(control, given_name_property, const_cast<std::wstring*>(kept_name(wide(name))));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccPropServices* services = nullptr;
    bool done = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                   reinterpret_cast<void**>(&services))) &&
        services) {
        const std::wstring text = wide(name);
        done = SUCCEEDED(services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                                  PROPID_ACC_NAME, text.c_str()));
        services->Release();
    }
    // Every successful CoInitializeEx needs its own CoUninitialize, also when COM was already
    // running. If the thread runs in another mode the call fails, and there is nothing to undo.
    if (SUCCEEDED(com)) CoUninitialize();
    return done;
}

Result<HWND> create_check_box(HWND parent, std::string_view text, Place place) {
    return make_control(parent, L"BUTTON", text, WS_TABSTOP | BS_AUTOCHECKBOX, place);
}

Result<HWND> create_radio_button(HWND parent, std::string_view text, Place place, bool first_of_group) {
    // Only the first button carries WS_GROUP. The group lasts until the next control with that
    // style, so its buttons must be made one after another.
    return make_control(parent, L"BUTTON", text, BS_AUTORADIOBUTTON | (first_of_group ? WS_GROUP | WS_TABSTOP : 0),
                        place);
}

Result<HWND> create_button(HWND parent, std::string_view text, Place place, bool is_default) {
    return make_control(parent, L"BUTTON", text, WS_TABSTOP | (is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), place);
}

void set_text(HWND control, std::string_view text) {
    const std::wstring t = wide(text);
    SetWindowTextW(control, t.c_str());
}

std::string get_text(HWND control) {
    const int n = GetWindowTextLengthW(control);
    // One more unit for the terminator. The length can be an overestimate, so the text is cut to
    // what was really copied.
    std::wstring buf(static_cast<std::size_t>(std::max(n, 0)) + 1, L'\0');
    const int got = GetWindowTextW(control, buf.data(), n + 1);
    buf.resize(static_cast<std::size_t>(std::max(got, 0)));
    return narrow(buf);
}

void select_all(HWND edit) { SendMessageW(edit, EM_SETSEL, 0, GetWindowTextLengthW(edit)); }
void focus(HWND control) { SetFocus(control); }

void list_add(HWND list, std::string_view row) {
    const std::wstring t = wide(row);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
}
void list_clear(HWND list) { SendMessageW(list, LB_RESETCONTENT, 0, 0); }
void list_set_rows(HWND list, const std::vector<std::string>& rows) {
    // Thousands of rows: drawn once at the end, not after each.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // Only a hint to reserve memory, at 64 bytes a row: 1,000 rows ask for 64,000 bytes.
    SendMessageW(list, LB_INITSTORAGE, rows.size(), rows.size() * 64);
    for (const std::string& row : rows) list_add(list, row);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    // Turning drawing back on doesn't repaint by itself.
    InvalidateRect(list, nullptr, TRUE);
}
// -1 when no row is selected.
int list_selection(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }
std::size_t list_count(HWND list) {
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    // An error answers a negative number, which counts as an empty list.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}
void list_replace(HWND list, std::size_t row, std::string_view text) {
    if (row >= list_count(list)) return;
    const std::wstring t = wide(text);
    // A list box has no message that changes a row's text, so the row is taken out and put in
    // again at the same index. A row past the end was turned away above.
    SendMessageW(list, LB_DELETESTRING, row, 0);
    SendMessageW(list, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(t.c_str()));
}
void combo_add(HWND combo, std::string_view row) {
    const std::wstring t = wide(row);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
}
int combo_selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
void combo_select(HWND combo, int row) { SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(row), 0); }
// A row of -1 clears the selection.
void list_select(HWND list, int row) { SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0); }

bool asks_about_enter_or_escape(LPARAM lparam) {
    // WM_GETDLGCODE passes the key message in question here, or null when it asks in general; null
    // answers false.
    const MSG* asked = reinterpret_cast<const MSG*>(lparam);
    return asked && asked->message == WM_KEYDOWN && (asked->wParam == VK_RETURN || asked->wParam == VK_ESCAPE);
}

void drop_system_character(HWND control) {
    MSG skipped;
    // Takes one waiting WM_SYSCHAR out of the queue, so that its default handling, such as a menu
    // letter or a beep, doesn't follow.
    PeekMessageW(&skipped, control, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE);
}

bool is_checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void set_checked(HWND button, bool on) { SendMessageW(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

std::optional<HWND> checked_in_group(HWND first) {
    for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
        // `first` carries WS_GROUP itself, so the test skips it; the next control with that style
        // starts another group.
        if (h != first && (GetWindowLongW(h, GWL_STYLE) & WS_GROUP)) break;
        if (is_checked(h)) return h;
    }
    return std::nullopt;
}

// ---- Menus ----

Menu& Menu::operator=(Menu&& o) noexcept {
    if (this != &o) {
        if (owned_ && menu_) DestroyMenu(menu_);
        menu_ = o.menu_;
        owned_ = o.owned_;
        o.menu_ = nullptr;
    }
    return *this;
}

Menu::~Menu() {
    // A menu on a window or inside another menu is destroyed along with that, so those are made as
    // not owned; destroying them here as well would do it twice.
    if (owned_ && menu_) DestroyMenu(menu_);
}

Result<Menu> create_menu_bar(HWND window) {
    HMENU bar = CreateMenu();
    if (!bar) return failure("the menu bar couldn't be made");
    if (!SetMenu(window, bar)) {
        // Until SetMenu succeeds no window answers for the bar, so it is destroyed here.
        DestroyMenu(bar);
        return failure("the menu bar couldn't be put on the window");
    }
    return Menu(bar, false);
}

Result<Menu> add_submenu(HMENU parent, std::string_view text) {
    HMENU sub = CreatePopupMenu();
    if (!sub) return failure("a menu couldn't be made");
    const std::wstring t = wide(text);
    if (!AppendMenuW(parent, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), t.c_str())) {
        DestroyMenu(sub);
        return failure("a menu couldn't be added");
    }
    return Menu(sub, false);
}

Result<Menu> create_popup_menu() {
    HMENU m = CreatePopupMenu();
    if (!m) return failure("a menu couldn't be made");
    return Menu(m, true);
}

Result<MenuItem> append_item(HMENU menu, std::string_view text) {
    // From the one counter for all menus, so the id in a Menu event tells which item was chosen.
    const UINT id = g_next_command++;
    const std::wstring t = wide(text);
    if (!AppendMenuW(menu, MF_STRING, id, t.c_str())) return failure("a menu item couldn't be made");
    return MenuItem{menu, id};
}

Status append_separator(HMENU menu) {
    if (!AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) return failure("a menu separator couldn't be made");
    return {};
}

void check_item(const MenuItem& item, bool on) {
    CheckMenuItem(item.menu, item.id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

bool item_checked(const MenuItem& item) {
    return (GetMenuState(item.menu, item.id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

void set_item_text(const MenuItem& item, std::string_view text) {
    const std::wstring t = wide(text);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    // The cast is harmless: when setting, the text is only read.
    info.dwTypeData = const_cast<wchar_t*>(t.c_str());
    SetMenuItemInfoW(item.menu, item.id, FALSE, &info);
}

std::string item_text(const MenuItem& item) {
    wchar_t buf[512]{};
    const int n = GetMenuStringW(item.menu, item.id, buf, 512, MF_BYCOMMAND);
    return narrow(std::wstring_view(buf, static_cast<std::size_t>(std::max(n, 0))));
}

bool remove_item(const MenuItem& item) { return RemoveMenu(item.menu, item.id, MF_BYCOMMAND) != 0; }

// `item` goes in under the id it already has, so its events stay the same after remove_item. Its
// text has to be given again, as the removal dropped it.
bool insert_item_before(const MenuItem& item, const MenuItem& before, std::string_view text) {
    const std::wstring t = wide(text);
    return InsertMenuW(before.menu, before.id, MF_BYCOMMAND | MF_STRING, item.id, t.c_str()) != 0;
}

void redraw_menu_bar(HWND window) { DrawMenuBar(window); }

UINT track_popup(HMENU popup, HWND owner, int x, int y) {
    if (g_popup_answer) return g_popup_answer(popup, x, y);
    // TPM_RETURNCMD hands the chosen id back instead of sending a Menu event; 0 means the popup
    // was closed without a choice.
    return static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, x, y,
                                            0, owner, nullptr));
}

UINT track_popup_at_control(HMENU popup, HWND owner, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // A little inside the control's top left corner, in screen coordinates as track_popup wants
    // them.
    return track_popup(popup, owner, r.left + 20, r.top + 20);
}

// ---- Notices ----

WakeSender WakeNotice::sender() const {
    if (!IsWindow(window_)) {
        std::fputs("a notice sender was asked for after its window was gone\n", stderr);
        std::abort();
    }
    return WakeSender(std::make_shared<NoticeSignal>(window_, id_));
}

Result<WakeNotice> create_notice(HWND window) {
    if (!IsWindow(window)) return failure("the notice's window is gone");
    // Ids start at 1 and come back as the Notice event's id, so one window can tell several
    // notices apart.
    return WakeNotice(window, g_next_notice.fetch_add(1));
}

// ---- The loop, boxes, dialogs, timers ----

int run_message_loop() {
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // The quit message carries the code given to end_message_loop.
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return 0;
        const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        // Gives the top-level window its Tab, arrow and Enter handling. A message taken here has
        // been dispatched already, and doing it again would handle it twice.
        if (root && IsDialogMessageW(root, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void end_message_loop(int code) { PostQuitMessage(code); }

int message_box(HWND owner, std::string_view text, std::string_view title, UINT style) {
    // While boxes are being closed no new one opens; the caller gets 0, the same as for a box that
    // was closed.
    if (g_closing_boxes) return 0;
    const std::wstring t = wide(text), c = wide(title);
    // Declared before the guard and so destroyed after it: windows that waited only for this box
    // are gone before the callback of close_modal_boxes runs.
    const ModalBox open;
    DepthGuard depth;  // windows dropped by handlers inside the box's loop wait for it
    const int answer = MessageBoxW(owner, t.c_str(), c.c_str(), style);
    // Worked out before `open` is destroyed, which may clear the flag.
    return g_closing_boxes ? 0 : answer;
}

int open_modal_boxes() {
    return g_modal_boxes;
}

void close_modal_boxes(std::function<void()> after) {
    // With no box open the callback runs at once, before this returns; otherwise it waits for the
    // last box to return.
    if (g_modal_boxes == 0) {
        if (after) after();
        return;
    }
    // Set before the boxes are ended, so that their callers get the closed answer and not a
    // button.
    g_closing_boxes = true;
    g_after_boxes = std::move(after);
    // Every standard dialog of the thread is one of these boxes: the program's own windows have a
    // class of their own.
    EnumThreadWindows(GetCurrentThreadId(), end_dialog_box, 0);
}

Result<TaskDialogAnswer> task_dialog(HWND owner, std::string_view title, std::string_view instruction,
                                     std::string_view content, std::string_view verification) {
    using TaskDialogFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    // Only the version 6 common controls have the task dialog; the manifest asks for them.
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) comctl = LoadLibraryW(L"comctl32.dll");
    auto fn = comctl ? reinterpret_cast<TaskDialogFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")))
                     : nullptr;
    if (!fn) return failure("the question box isn't available");
    const std::wstring t = wide(title), i = wide(instruction), c = wide(content), v = wide(verification);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
    config.nDefaultButton = IDYES;
    config.pszWindowTitle = t.c_str();
    config.pszMainInstruction = i.c_str();
    config.pszContent = c.c_str();
    // Null leaves the check box out.
    config.pszVerificationText = v.empty() ? nullptr : v.c_str();
    if (g_closing_boxes) return TaskDialogAnswer{};
    int button = 0;
    BOOL verified = FALSE;
    const ModalBox open;
    DepthGuard depth;
    if (FAILED(fn(&config, &button, nullptr, &verified))) return failure("the question box couldn't be shown");
    // The button set by a forced end is not an answer of the user, so it is dropped.
    if (g_closing_boxes) return TaskDialogAnswer{};
    return TaskDialogAnswer{button, verified != FALSE};
}

std::optional<std::string> open_file_dialog(HWND owner, std::string_view title,
                                            const std::vector<std::pair<std::string, std::string>>& filters) {
    if (g_file_dialog_answer) return g_file_dialog_answer(title, filters);
    using OpenFn = BOOL(WINAPI*)(OPENFILENAMEW*);
    HMODULE dlg = LoadLibraryW(L"comdlg32.dll");
    auto fn = dlg ? reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(dlg, "GetOpenFileNameW"))) : nullptr;
    if (!fn) return std::nullopt;
    // Name and pattern pairs, each part ended by a zero and the whole by one more: "Text", "*.txt"
    // becomes Text\0*.txt\0\0. The zeros are pushed singly, since appending a literal would stop
    // at its first zero.
    std::wstring filter;
    for (const auto& [name, pattern] : filters) {
        filter += wide(name);
        filter.push_back(L'\0');
        filter += wide(pattern);
        filter.push_back(L'\0');
    }
    filter.push_back(L'\0');
    // Room for the longest path. The zero at the start means no file name is suggested.
    std::wstring file(32768, L'\0');
    const std::wstring t = wide(title);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = t.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (g_closing_boxes) return std::nullopt;
    const ModalBox open;
    DepthGuard depth;
    // Cancelled, failed and closed by the program all answer none.
    if (!fn(&ofn) || g_closing_boxes) return std::nullopt;
    file.resize(wcslen(file.c_str()));
    return narrow(file);
}

namespace testing {
// Answers the name this layer was given, not what a screen reader gets; empty when none was given.
std::string given_accessible_name(HWND control) {
    const auto* name = static_cast<const std::wstring*>(GetPropW(control, given_name_property));
    return name ? narrow(*name) : std::string();
}

void fail_windows_titled(std::string title) { g_failing_title = std::move(title); }
// An empty function brings the real popups back.
void answer_popups(std::function<UINT(HMENU, int, int)> answer) {
    g_popup_answer = std::move(answer);
}
void answer_file_dialogs(FileDialogAnswer answer) {
    g_file_dialog_answer = std::move(answer);
}
}  // namespace testing

}  // namespace bw::gui
