#pragma once
// The Scan ranges window, which lists the user's scan ranges and scans the one picked, and its
// range dialog, which adds a range or changes one. The words and checks are `range_dialog`'s.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/result.h"
#include "src/shell/main/app.h"

namespace bw {

class ScanRangesWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND label = nullptr, list = nullptr, add_button = nullptr, change_button = nullptr, delete_button = nullptr,
         close_button = nullptr, speech_label = nullptr;
    // The App keeps this record in its slots until it drops them, so it outlives every handler.
    App* app = nullptr;
    // Dropped before the window.
    std::vector<gui::Binding> key_bindings;
    std::optional<gui::Binding> escape_binding, focus_binding, event_binding;
};

class RangeWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    bool change = false;
    std::size_t index = 0;  // the range changed
    HWND name_box = nullptr, start_box = nullptr, end_box = nullptr, mode_list = nullptr, step_box = nullptr,
         ok_button = nullptr, cancel_button = nullptr;
    App* app = nullptr;
    std::vector<gui::Binding> key_bindings;
    std::optional<gui::Binding> escape_binding, focus_binding, event_binding;
};

// The Scan menu's item and Ctrl+Shift+E; nothing while it or another dialog window is open.
void open_scan_ranges_window(App& app);
Result<std::shared_ptr<ScanRangesWindow>> build_scan_ranges_window(App& app);
// Closes the window; with `scan`, scans the picked range (the window stays when there is none).
void scan_picked_range(App& app, bool scan);
void delete_scan_range(App& app);
void open_range_dialog(App& app, bool change);
Result<std::shared_ptr<RangeWindow>> build_range_window(App& app, HWND owner, bool change, std::size_t index);
void on_range_dialog_ok(App& app, bool ok);
// Writes the App's ranges to "scan ranges.txt"; says so when they couldn't be written.
bool save_scan_ranges(App& app);

}  // namespace bw
