/*
 * Moves the program's windows into the notification area and back, and keeps the tray icon, its
 * tooltip and its menu up to date. send_to_tray announces the move and starts a wait, hide_to_tray
 * notes the user's place and hides the windows, and restore_windows undoes both. The shared state
 * is in_tray and tray_icon_shown in the App and the remembered windows, focus and texts in
 * Tray::state; the order in which these are set matters, because the icon functions test them.
 * refresh_tray_icon is meant for repeated calls, and on_window_message handles what the shell and
 * come-back requests send to the main window.
 */
#include "src/shell/tray_ui.h"

#include <shlobj.h>

#include <algorithm>

#include "src/base/system.h"
#include "platform/registry.h"
#include "src/base/unicode.h"
#include "src/presets/scan_ui.h"
#include "src/shell/main/announce.h"
#include "src/shell/main/child_windows.h"
#include "src/shell/main/hooks.h"
#include "src/shell/main/main_events.h"
#include "src/shell/main/single_copy.h"
#include "src/shell/tickers.h"
#include "src/sticks/jobs_ui.h"

namespace bw {
namespace {

// Holds the replacement for Shell_NotifyIconW. While it is empty, shell_notify calls the real
// function.
tray_testing::ShellNotify& notify_override() {
    static tray_testing::ShellNotify notify;
    return notify;
}

BOOL shell_notify(DWORD message, NOTIFYICONDATAW& data) {
    if (const auto& replaced = notify_override()) return replaced(message, &data);
    return Shell_NotifyIconW(message, &data);
}

// The shell knows an icon by its window and id together, so adding, changing and deleting must all
// start from this same pair.
NOTIFYICONDATAW icon_request(HWND main_window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = main_window;
    data.uID = tray_icon_id;
    return data;
}

void delete_icon(HWND main_window) {
    NOTIFYICONDATAW data = icon_request(main_window);
    shell_notify(NIM_DELETE, data);
}

std::optional<std::string> program_path_text() {
    const auto path = running_program_path();
    if (path.empty()) return std::nullopt;
    return path_to_utf8(path);
}

std::uint8_t promote_now() {
    // `key` must outlive the call, which works on the bare pointer. An entry that can't be opened
    // as a null pointer makes promote_tray_icon answer 2.
    const auto key = open_user_key(notify_icon_settings_key);
    return promote_tray_icon(key.get(), program_path_text(), known_folder_path);
}

IconPromotion read_promotion_now() {
    const auto key = open_user_key(notify_icon_settings_key);
    return read_icon_promotion(key.get(), program_path_text(), known_folder_path);
}

BOOL CALLBACK collect_captioned_windows(HWND window, LPARAM list) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    // WS_CAPTION is made of two style bits, one of which is the plain border, so testing for a
    // result other than zero would also take windows that have a border but no title bar.
    if (IsWindowVisible(window) && (style & WS_CAPTION) == WS_CAPTION)
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

bool contains(const std::vector<HWND>& list, HWND window) {
    return std::find(list.begin(), list.end(), window) != list.end();
}

bool owned_by(HWND window, HWND owner) {
    // Owner chains here are two or three long; the bound only guards against a loop.
    for (int depth = 0; depth < 16 && window; ++depth) {
        window = GetWindow(window, GW_OWNER);
        if (window == owner) return true;
    }
    return false;
}

// Brings the program forward at the window that holds the user's place, with the keyboard focus
// on `focus` when that is one of its controls, else where the window keeps it.
void come_back_to(App& app, HWND last, HWND focus) {
    const HWND main = app.main_window.handle();
    // Restored without the activation, which would land on it while a dialog keeps it disabled;
    // the windows it owns come back with it, and one of them may hold the place.
    if (IsIconic(main)) ShowWindow(main, SW_SHOWNOACTIVATE);
    const HWND target = come_back_window(main, last);
    // Recorded before the activation, so that a later come-back request starts from this window.
    front_window_record().front_window = window_handle(target);
    gui::activate_with_focus(target, focus);
}

void set_focus_to_tray(HWND main_window) {
    NOTIFYICONDATAW data = icon_request(main_window);
    shell_notify(NIM_SETFOCUS, data);
}

// Puts back the earlier value rather than false, so a call made while balloon_echo is already set
// leaves it set.
void run_with_balloon(App& app, const std::function<void()>& command) {
    const bool before = app.balloon_echo.get();
    app.balloon_echo.set(true);
    if (command) command();
    app.balloon_echo.set(before);
}

void show_tray_menu(App& app, Tray& tray, WPARAM anchor) {
    // The anchor holds signed 16-bit screen coordinates. Without the casts to SHORT a monitor left
    // of the main one would come out far to the right: 0xFF38 is -200, not 65336. An anchor of 0,
    // 0 is replaced by the mouse position.
    POINT at{static_cast<SHORT>(LOWORD(anchor)), static_cast<SHORT>(HIWORD(anchor))};
    if (at.x == 0 && at.y == 0) GetCursorPos(&at);
    const auto& links = tray.links;
    const auto rows = tray_menu_items([&](std::uint8_t n) {
        return links.quick_preset_label ? links.quick_preset_label(app, n)
                                        : "Quick preset " + std::to_string(n) + ", empty";
    });
    const bool muted = app.radio_shared && app.radio_shared->mute.load();

    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        if ((row.kind == TrayMenuItem::Kind::QuickPreset && row.number == 1) || row.kind == TrayMenuItem::Kind::Exit)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        const UINT flags = MF_STRING | (row.kind == TrayMenuItem::Kind::Mute && muted ? MF_CHECKED : 0);
        // The command id comes from the row's index, not from its place in the menu, so the
        // separators don't shift it: tray_menu_first_id + 3 is quick preset 1 and + 13 is Exit.
        AppendMenuW(menu, flags, tray_menu_first_id + i, gui::wide(row.text).c_str());
    }
    const HWND main = app.main_window.handle();
    // A popup menu of a notification icon closes on a click elsewhere only if its owner is in the
    // foreground. The empty message posted after the menu makes the switch back complete, so that
    // the menu can be opened again properly.
    SetForegroundWindow(main);
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, main, nullptr));
    PostMessageW(main, WM_NULL, 0, 0);
    DestroyMenu(menu);

    // A menu that was dismissed returns 0, which this test catches as long as tray_menu_first_id
    // is above 0. The keyboard focus then goes back to the notification area.
    if (chosen < tray_menu_first_id || chosen >= tray_menu_first_id + rows.size()) {
        set_focus_to_tray(main);
        return;
    }
    const TrayMenuItem& row = rows[chosen - tray_menu_first_id];
    switch (row.kind) {
        // Exit and Show return straight away because both take the icon down; the other commands
        // leave it there and hand the focus back to the tray at the end.
        case TrayMenuItem::Kind::Exit:
            remove_tray_icon(app);
            on_main_window_close(app);
            return;
        case TrayMenuItem::Kind::Show:
            restore_windows(app, tray);
            return;
        case TrayMenuItem::Kind::StartOrStop:
            run_with_balloon(app, [&] {
                if (links.start_or_stop_radio) links.start_or_stop_radio(app);
            });
            break;
        case TrayMenuItem::Kind::Mute:
            run_with_balloon(app, [&] {
                if (links.toggle_mute) links.toggle_mute(app);
            });
            break;
        case TrayMenuItem::Kind::QuickPreset:
            run_with_balloon(app, [&] {
                if (links.recall_quick_preset) links.recall_quick_preset(app, row.number);
            });
            break;
    }
    set_focus_to_tray(main);
}

}  // namespace

namespace tray_testing {
void set_shell_notify(ShellNotify notify) {
    notify_override() = std::move(notify);
}
}  // namespace tray_testing

MainRadioFacts main_radio_facts_of(App& app) {
    MainRadioFacts f;
    f.running = app.radio_commands.borrow()->has_value();
    f.frequency = app.frequency.get();
    f.band = app.band.get();
    f.mode = app.mode.get();
    f.status = app.status_text.get();
    f.station_name = app.station_name.get();
    if (const auto& scan = app.scan_fields.borrow()->scan_state) f.scan_text = scan_tray_text(*scan);
    f.stick_trouble = stick_state_words(f.status);
    {
        const auto fields = app.event_fields.borrow();
        f.p25_system_known = fields->p25_system_code.has_value();
        // main_radio_activity takes the number 1 to mean playing, so the value of Kind::Playing
        // has to agree with it. The talkgroup's name is looked up for a playing call alone.
        f.p25_call_state = static_cast<std::uint8_t>(fields->p25_call_state.kind);
        if (fields->p25_call_state.kind == P25CallState::Kind::Playing)
            f.call_talkgroup = talkgroup_name(*app.talkgroup_names.borrow(), fields->p25_call_state.talkgroup);
    }
    return f;
}

std::vector<TrayMenuItem> tray_menu_items(const std::function<std::string(std::uint8_t)>& quick_preset_label) {
    using K = TrayMenuItem::Kind;
    std::vector<TrayMenuItem> rows{
        {K::Show, 0, "Show Brindlewick's SDR"}, {K::StartOrStop, 0, "Start or stop the radio"}, {K::Mute, 0, "Mute"}};
    // The rows for quick presets carry the numbers 1 to 10, not 0 to 9; show_tray_menu passes the
    // number on as it is and puts a separator before number 1.
    for (std::uint8_t n = 1; n <= 10; ++n) rows.push_back({K::QuickPreset, n, quick_preset_label(n)});
    rows.push_back({K::Exit, 0, "Exit"});
    return rows;
}

void send_to_tray(App& app, Tray& tray) {
    // hide_pending keeps a second request from starting another wait. It is set before the
    // announcement, and hide_to_tray refuses to work without it, so the direct call after a failed
    // spawn goes through as well.
    if (app.in_tray.get() || tray.state.hide_pending) return;
    tray.state.hide_pending = true;
    announce(app, in_the_tray_text);
    if (!spawn_hide_wait(app.notices.hide_notice.sender())) hide_to_tray(app, tray);
}

void hide_to_tray(App& app, Tray& tray) {
    // The flag is used up here. A come-back request that arrived during the wait has cleared it,
    // and the late hide notice then does nothing.
    const bool pending = std::exchange(tray.state.hide_pending, false);
    if (!pending || app.in_tray.get()) return;
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), collect_captioned_windows, reinterpret_cast<LPARAM>(&windows));
    const HWND main = app.main_window.handle();
    // The place has to be noted before anything is hidden: hiding moves the active window and the
    // focus, and collect_captioned_windows sees visible windows only.
    const HWND active = GetActiveWindow();
    tray.state.return_window = active && contains(windows, active) ? active : main;
    tray.state.return_focus = GetFocus();
    tray.state.decoder_windows_at_hide = open_window_handles(app);
    // Must come before add_tray_icon, which sets the tooltip through update_tray_tip; that returns
    // at once unless in_tray is set, and it needs return_window to ask for the right summary.
    app.in_tray.set(true);
    add_tray_icon(app, tray);
    // The window that holds the place goes last. Hidden earlier, it would pass the activation to
    // another of these windows, which would be hidden a moment later.
    for (HWND w : windows)
        if (w != tray.state.return_window) ShowWindow(w, SW_HIDE);
    ShowWindow(tray.state.return_window, SW_HIDE);
    tray.state.hidden_windows = std::move(windows);
}

void add_tray_icon(App& app, Tray& tray) {
    const HWND main = app.main_window.handle();
    NOTIFYICONDATAW data = icon_request(main);
    // NIF_SHOWTIP is needed because version 4 icons don't show the standard tooltip without it.
    // The text is still empty here and is filled in by update_tray_tip below.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = tray_callback_message;
    data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    const bool added = shell_notify(NIM_ADD, data) != FALSE;
    if (added) {
        // The version belongs to the icon, so it is set again after each add. on_window_message
        // relies on version 4 for the event in the low word of lparam, and show_tray_menu for the
        // position in wparam.
        NOTIFYICONDATAW version = icon_request(main);
        version.uVersion = NOTIFYICON_VERSION_4;
        shell_notify(NIM_SETVERSION, version);
    }
    // A new icon has no text, so the remembered one is forgotten; otherwise offer_tray_tip would
    // hold back a text equal to the old icon's.
    tray.state.last_tray_tip.clear();
    app.tray_icon_shown.set(added);
    update_tray_tip(app, tray);
    if (added) {
        // Read before promote_now writes, so that the next refresh sees the difference and adds
        // the icon again. While the shell has no entry for the icon yet, the result is 2 and four
        // more tries are left to refresh_tray_icon.
        tray.state.icon_promotion = read_promotion_now();
        tray.state.promote_tries = promote_now() == 2 ? 4 : 0;
    }
}

void remove_tray_icon(App& app) {
    const bool shown = app.tray_icon_shown.get();
    app.tray_icon_shown.set(false);
    if (shown) delete_icon(app.main_window.handle());
}

void restore_windows(App& app, Tray& tray) {
    if (!app.in_tray.get()) return;
    app.in_tray.set(false);
    remove_tray_icon(app);
    const std::vector<HWND> hidden = std::exchange(tray.state.hidden_windows, {});
    const std::vector<HWND> decoders_then = std::exchange(tray.state.decoder_windows_at_hide, {});
    const std::vector<HWND> decoders_now = open_window_handles(app);

    std::vector<HWND> kept;
    for (HWND w : hidden) {
        // A decoder window that was open at the hide and isn't now was closed in the meantime, so
        // neither it nor a window it owns is brought back.
        if (contains(decoders_then, w) && !contains(decoders_now, w)) continue;
        const HWND owner = GetWindow(w, GW_OWNER);
        if (owner && contains(decoders_then, owner) && !contains(decoders_now, owner)) continue;
        kept.push_back(w);
    }
    const HWND main = app.main_window.handle();
    const HWND r = tray.state.return_window;
    // The list runs topmost first, so it is walked from the back. SW_SHOWNA shows without
    // activating; come_back_to does the one activation when all are visible.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (IsWindow(*it)) ShowWindow(*it, SW_SHOWNA);
    if (!contains(kept, main)) ShowWindow(main, SW_SHOWNA);
    // The remembered window is used if it still exists and was kept, else the main window.
    // come_back_window may yet choose another one when that is disabled.
    come_back_to(app, r && IsWindow(r) && contains(kept, r) ? r : main, tray.state.return_focus);
}

HWND come_back_window(HWND main_window, HWND last) {
    std::vector<HWND> shown;
    EnumThreadWindows(GetCurrentThreadId(), collect_captioned_windows, reinterpret_cast<LPARAM>(&shown));
    // Topmost first: the thread's windows come in their order on the screen.
    std::vector<HWND> usable;
    for (HWND w : shown)
        if (IsWindowEnabled(w)) usable.push_back(w);
    // A disabled window usually has a dialog open over it, and the input must go to that dialog.
    // So the search goes from the last window, if enabled, to one it owns, directly or through
    // others, then to an enabled window over a disabled owner, then to the topmost enabled one.
    if (last && contains(shown, last)) {
        if (IsWindowEnabled(last)) return last;
        for (HWND w : usable)
            if (owned_by(w, last)) return w;
    }
    // A window that takes input while its owner doesn't is a dialog open over it.
    for (HWND w : usable) {
        const HWND owner = GetWindow(w, GW_OWNER);
        if (owner && !IsWindowEnabled(owner)) return w;
    }
    return usable.empty() ? main_window : usable.front();
}

void refresh_tray_icon(App& app, Tray& tray) {
    if (app.in_tray.get()) {
        if (app.tray_icon_shown.get()) {
            auto& s = tray.state;
            // Counts down while no entry is found: 4, 3, 2, 1, 0. Once an entry is found the count
            // drops to 0 and no more writes are tried, so a later change by the user stays.
            if (s.promote_tries != 0) s.promote_tries = promote_now() == 2 ? s.promote_tries - 1 : 0;
            const IconPromotion now = read_promotion_now();
            const IconPromotion before = std::exchange(s.icon_promotion, now);
            // The icon is deleted and added again for the new setting to show. add_tray_icon takes
            // a fresh reading, so the same change isn't acted on twice.
            if (promotion_changed(before, now)) {
                remove_tray_icon(app);
                add_tray_icon(app, tray);
            }
        } else {
            // The icon is missing although the program is in the tray, as after a failed add, so
            // each refresh tries again.
            add_tray_icon(app, tray);
        }
    }
    // A request to start in the tray waits until startup is over and no child window, message box
    // or driver offer is open, since the hide would take those away from the user. The flag is
    // cleared first, so the request is carried out once.
    if (app.send_to_tray_pending.get() && !app.startup_in_progress.get() && !any_child_window_open(app) &&
        app.open_message_boxes.get() == 0 && !app.driver_offer_open.get()) {
        app.send_to_tray_pending.set(false);
        send_to_tray(app, tray);
    }
}

void update_tray_tip(App& app, Tray& tray) {
    if (!app.in_tray.get() || !app.tray_icon_shown.get()) return;
    std::optional<TrayActivity> activity;
    // The summary is asked for the window that held the place at the hide. If it has none to give,
    // the main radio is described instead.
    if (tray.links.decoder_summary) activity = tray.links.decoder_summary(app, tray.state.return_window);
    if (!activity)
        activity = main_radio_activity(tray.links.main_radio_facts ? tray.links.main_radio_facts(app)
                                                                   : main_radio_facts_of(app));
    const std::string text = tray_tip_text(*activity);
    const HWND main = app.main_window.handle();
    offer_tray_tip(tray.state.last_tray_tip, text, [&](const std::string& tip) {
        NOTIFYICONDATAW data = icon_request(main);
        data.uFlags = NIF_TIP | NIF_SHOWTIP;
        const std::u16string units = utf8_to_utf16(tip);
        // szTip has room for 128 units with the closing zero, so at most 127 are copied.
        const std::size_t n = std::min<std::size_t>(units.size(), tray_tip_units);
        std::copy(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(n), data.szTip);
        data.szTip[n] = L'\0';
        return shell_notify(NIM_MODIFY, data) != FALSE;
    });
}

std::optional<LRESULT> on_window_message(App& app, Tray& tray, UINT message, WPARAM wparam, LPARAM lparam) {
    // RegisterWindowMessageW gives 0 when it fails, and WM_NULL is 0 too. Without this line the
    // WM_NULL that show_tray_menu posts could pass for one of the registered messages.
    if (message == 0) return std::nullopt;
    if (message == tray_callback_message) {
        // A click still in the queue when the windows came back is swallowed here.
        if (!app.in_tray.get()) return 0;
        const UINT event = LOWORD(lparam);
        if (event == NIN_SELECT || event == NIN_KEYSELECT)
            restore_windows(app, tray);
        else if (event == WM_CONTEXTMENU)
            show_tray_menu(app, tray, wparam);
        return 0;
    }
    // The shell sends this when it has built a new taskbar, which knows none of the earlier icons.
    // The flag is cleared by hand, as there is no old icon to delete.
    if (message == app.taskbar_created_message.get()) {
        if (app.in_tray.get()) {
            app.tray_icon_shown.set(false);
            add_tray_icon(app, tray);
        }
        return 0;
    }
    if (message == app.come_back_message.get()) {
        // Cancels a hide that is still waiting for its second to pass, so the windows don't vanish
        // just after they were asked for.
        tray.state.hide_pending = false;
        if (app.in_tray.get()) {
            restore_windows(app, tray);
        } else {
            const std::optional<WindowHandle> last = front_window_record().front_window;
            come_back_to(app, last ? window_of(*last) : nullptr, nullptr);
        }
        return come_back_reply;
    }
    return std::nullopt;
}

void register_window_messages(App& app) {
    const HWND main = app.main_window.handle();
    const UINT taskbar = RegisterWindowMessageW(L"TaskbarCreated");
    const UINT come_back = RegisterWindowMessageW(come_back_message_name);
    app.taskbar_created_message.set(taskbar);
    app.come_back_message.set(come_back);
    // Windows drops messages from less privileged processes to an elevated window, so these three
    // are let through by name; a message that couldn't be registered is 0 and is skipped.
    for (UINT message : {tray_callback_message, taskbar, come_back})
        if (message) ChangeWindowMessageFilterEx(main, message, MSGFLT_ALLOW, nullptr);
}

std::optional<gui::Binding> bind_window_messages(const AppRef& app, const std::shared_ptr<Tray>& tray) {
    // The handler holds weak references, so the binding doesn't keep the App or the Tray alive.
    // Once either is gone, messages pass on unhandled.
    const AppWeak weak_app = app;
    const std::weak_ptr<Tray> weak_tray = tray;
    auto bound = gui::bind_raw(app->main_window.handle(), window_messages_id,
                               [weak_app, weak_tray](HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
                                   const AppRef a = weak_app.lock();
                                   const auto t = weak_tray.lock();
                                   if (!a || !t) return std::nullopt;
                                   return on_window_message(*a, *t, msg, wp, lp);
                               });
    if (!bound) return std::nullopt;
    return std::move(*bound);
}

std::optional<std::string> known_folder_path(const FolderId& id) {
    GUID guid{};
    guid.Data1 = id.data1;
    guid.Data2 = id.data2;
    guid.Data3 = id.data3;
    std::copy(std::begin(id.data4), std::end(id.data4), guid.Data4);
    PWSTR path = nullptr;
    // KF_FLAG_DONT_VERIFY gives the path without checking that the folder exists, which is enough
    // for comparing texts.
    const HRESULT hr = SHGetKnownFolderPath(guid, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::optional<std::string> text;
    if (SUCCEEDED(hr) && path && *path) {
        const std::u16string units(reinterpret_cast<const char16_t*>(path));
        const std::string utf8 = utf16_to_utf8(units);
        // A path with an unpaired surrogate isn't a path of this program.
        if (utf8_to_utf16(utf8) == units) text = utf8;
    }
    // The buffer belongs to the caller and is freed whether or not its text was used.
    if (path) CoTaskMemFree(path);
    return text;
}

}  // namespace bw
