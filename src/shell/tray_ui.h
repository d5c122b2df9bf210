#pragma once
// The notification-area icon: hiding every window into the tray and coming back, the icon with
// its tooltip and promotion, the main window's tray, shell-restart and come-back messages, and
// the tray menu.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/app.h"
#include "src/shell/tray.h"

namespace bw {

// The icon's callback message.
inline constexpr UINT tray_callback_message = 0x8051;
inline constexpr UINT tray_icon_id = 1;
inline constexpr const char* in_the_tray_text = "In the system tray.";

// What the tray keeps between calls, besides the App's in_tray and tray_icon_shown.
struct TrayState {
    bool hide_pending = false;
    std::uint8_t promote_tries = 0;  // further promotion attempts
    IconPromotion icon_promotion;
    std::string last_tray_tip;
    std::vector<HWND> hidden_windows;
    HWND return_window = nullptr;
    HWND return_focus = nullptr;
    std::vector<HWND> decoder_windows_at_hide;
};

// The commands and summaries of other parts of the program that the tray runs and shows.
struct TrayLinks {
    // What the main radio is doing, read from the App.
    std::function<MainRadioFacts(App&)> main_radio_facts;
    // The summary of the decoder window the program was hidden from; none: the main radio.
    std::function<std::optional<TrayActivity>(App&, HWND return_window)> decoder_summary;
    std::function<void(App&)> start_or_stop_radio;
    std::function<void(App&)> toggle_mute;
    std::function<void(App&, std::uint8_t number)> recall_quick_preset;
    // "Quick preset {}, {}" or "Quick preset {}, empty".
    std::function<std::string(App&, std::uint8_t number)> quick_preset_label;
};

struct Tray {
    TrayState state;
    TrayLinks links;
};

// The facts the App itself holds: whether a radio runs, the frequency, band, mode, status words
// and the station name heard.
MainRadioFacts main_radio_facts_of(App& app);

struct TrayMenuItem {
    enum class Kind : std::uint8_t { Show, StartOrStop, Mute, QuickPreset, Exit };
    Kind kind;
    std::uint8_t number = 0;  // quick preset 1-10
    std::string text;
};
// The 14 rows in order; command id 100 + position.
std::vector<TrayMenuItem> tray_menu_items(const std::function<std::string(std::uint8_t)>& quick_preset_label);
inline constexpr UINT tray_menu_first_id = 100;

// F9, the Radio menu item and the start in the tray: says "In the system tray." and hides a
// second later (at once when the waiting thread can't start).
void send_to_tray(App& app, Tray& tray);
// On hide_notice.
void hide_to_tray(App& app, Tray& tray);
void add_tray_icon(App& app, Tray& tray);
// Out of the tray: the hidden windows come back, and the one that holds the user's place comes
// forward (come_back_window, from the window the program was hidden from).
void restore_windows(App& app, Tray& tray);
// The window to bring forward when the program comes back, out of the tray or when a second copy
// starts: `last`, the window the user was last in, while it takes input; while it is disabled,
// the topmost window over it that takes input (its dialog, or a dialog of that dialog); else a
// dialog open over a disabled window; else the topmost window of the program that takes input;
// else the main window. Only the UI thread's visible windows with a caption count.
HWND come_back_window(HWND main_window, HWND last);
// At the end of start-up and on every two-second tick.
void refresh_tray_icon(App& app, Tray& tray);
// On one_second_notice and after adding the icon.
void update_tray_tip(App& app, Tray& tray);
// Takes the icon away (shutdown, Exit in the tray menu).
void remove_tray_icon(App& app);

// The main window's raw message handler: none lets the message go on.
std::optional<LRESULT> on_window_message(App& app, Tray& tray, UINT message, WPARAM wparam, LPARAM lparam);
// Registers "TaskbarCreated" and the come-back message into the App and lets them and the
// callback message through the main window's message filter.
void register_window_messages(App& app);
// Binds on_window_message to the main window under window_messages_id, holding weak references.
std::optional<gui::Binding> bind_window_messages(const AppRef& app, const std::shared_ptr<Tray>& tray);

// The path of a known folder, or none.
std::optional<std::string> known_folder_path(const FolderId& id);

namespace tray_testing {
// Replaces Shell_NotifyIconW (an empty function puts the real one back).
using ShellNotify = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;
void set_shell_notify(ShellNotify notify);
}  // namespace tray_testing

}  // namespace bw
