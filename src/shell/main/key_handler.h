#pragma once
// The main window's keyboard: the shortcut keys of its six controls, the characters those keys
// leave behind, the labels' access keys, the media keys and the radio's automatic start.
#include <optional>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/shell/keys.h"
#include "src/shell/main/app.h"
#include "src/shell/main/child_windows.h"

namespace bw {

std::optional<LRESULT> control_key_handler(const AppWeak& app, ControlKind kind, HWND control, UINT message,
                                           WPARAM wparam, LPARAM lparam);
// Reads Ctrl and Shift itself; true when the key was taken.
bool handle_shortcut_key(const AppRef& app, ControlKind kind, std::uint32_t virtual_key);
// Runs the command of a shortcut key.
void run_shortcut(const AppRef& app, Shortcut shortcut);
bool focus_by_access_key(App& app, std::uint32_t character);
std::optional<LRESULT> media_key_handler(const AppWeak& app, UINT message, WPARAM wparam);
void try_automatic_start(App& app);

// The six controls in binding order, then the media keys of the main window.
std::vector<gui::Binding> bind_control_handlers(const AppRef& app);
std::optional<gui::Binding> bind_media_key_handler(const AppRef& app);

}  // namespace bw
