#pragma once
// The Radios window: which stick does what. A list of the 29 lines of sticks/radios.h; Space steps
// the current line's choice through the sticks plugged in when the window opened, F2 renames the
// stick of the line in a small dialog of its own, and every change goes to radios.txt at once, so
// that running jobs and the main radio pick it up through the choices generation. It opens only
// with two or more sticks, one dialog window at a time.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/result.h"
#include "src/shell/main/app.h"
#include "src/sticks/radios.h"

namespace bw {

// The title of the window and of its rename dialog.
inline constexpr const char* radios_window_title = "Brindlewick's SDR - Radios";

// The dialog that renames one stick, opened over the Radios window.
class RenameDialog final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND label = nullptr, text_box = nullptr, ok_button = nullptr, cancel_button = nullptr;
    std::string stick_key;
    // Dropped before the window.
    std::optional<gui::Binding> key_binding, escape_binding, focus_binding, event_binding;
};

class RadiosWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND label = nullptr, list = nullptr, close_button = nullptr, speech_label = nullptr;
    std::vector<RadioRole> roles;  // one per row, in row order
    // The sticks plugged in when the window opened, in list order; only their names change.
    std::vector<Stick> plugged_sticks;
    std::shared_ptr<RenameDialog> rename_dialog;  // while it is open
    // A choice or a name was saved while the window was open.
    bool changed = false;
    // The App keeps this record in its slots until it drops them, so it outlives every handler
    // bound below.
    App* app = nullptr;
    // Dropped before the window.
    std::optional<gui::Binding> key_binding, escape_binding, focus_binding, event_binding;
};

enum class RenameEnd : std::uint8_t { Accept, Cancel, Closed };

// Ctrl+Shift+O and the Radio menu's Radios item: opens the window unless it or another dialog
// window is open (then nothing is said), or says why it can't.
void open_radios_window(App& app);
Result<std::shared_ptr<RadiosWindow>> build_radios_window(App& app, std::vector<Stick> sticks);
// Closes the window (and a rename dialog over it, without a word) and gives the main window the
// focus; says "Radio choices saved" when something was saved while it was open.
void close_radios_window(App& app);

// Space on the list: the selected line's choice steps on and is saved.
void cycle_stick_choice(RadiosWindow& window);
// F2 on the list: the rename dialog for the selected line's stick.
void open_rename_dialog(App& app, const std::shared_ptr<RadiosWindow>& window);
Result<std::shared_ptr<RenameDialog>> rename_stick_dialog(const std::shared_ptr<RadiosWindow>& window,
                                                          std::string key, const std::string& shown_name);
void finish_rename(App& app, RadiosWindow& window, RenameEnd end);

}  // namespace bw
