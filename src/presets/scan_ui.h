#pragma once
// Scanning from the main window: the scan commands on the App (start, turn, stop, skip), what the
// main window makes of the radio's scan stops, the Last heard window, the Scan settings dialog and
// the media keys. The decisions are `scan_commands`'; this side reads the App, borrows its scan
// records only for one call and carries out what comes back.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/result.h"
#include "src/presets/scan_commands.h"
#include "src/shell/main/app.h"

namespace bw {

// The nearest-airport scans: the planes side puts its lookup of the nearest airport's voice
// channels here at start-up. The lookup says itself why there is none. Until one is put here
// those two kinds start nothing.
using NearestAirportLookup = std::function<std::optional<AirportScanChoice>(App& app, bool towered)>;
void set_nearest_airport_lookup(NearestAirportLookup lookup);

// ---- The scan commands ----

void start_scan(App& app, bool up, ScanKind kind);
// `from_current`: the scan starts at the tuned frequency `tuned` when the range holds it.
// `quiet`: no sentence when it starts.
void scan_range(App& app, const ScanRange& range, bool up, bool from_current, std::uint32_t tuned, bool quiet);
// Turns the running scan; else scans the last scanned range again from inside it, or the band.
void scan_step(App& app, bool up);
void stop_scan(App& app);
bool scan_running(const App& app);
void forget_scan(App& app);
void keep_in_scan_range(App& app);
// The frequency a scan moved to becomes the main window's tuned frequency; nothing is sent.
void take_over_scan_frequency(App& app, const ScanTakeOver& take_over);
// The running range scan and its finding-signals flag while the status words still show it.
std::optional<std::pair<ScanRange, bool>> current_scan_range(const App& app);
// True, after saying so, while a range scan moves and has not stopped on a signal.
bool scan_not_stopped_yet(App& app);
void toggle_skip(App& app);

// ---- The radio's scan events ----

// Takes a scan event of the radio; false for any other event.
bool handle_scan_event(App& app, const RadioEvent& event);
// After a squelch code event: the code goes into the newest Last heard entry on the tuned frequency.
void note_squelch_code_heard(App& app);

// ---- The Last heard window ----

class LastHeardWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND label = nullptr, list = nullptr, close_button = nullptr;
    // The entries as the rows show them: stops that come in while the window is open go into the
    // App's list, not into the rows, so a row tunes the entry it shows.
    std::vector<LastHeard> entries;
    // The App keeps this record in its slots until it drops them, so it outlives every handler.
    App* app = nullptr;
    // Dropped before the window.
    std::optional<gui::Binding> escape_binding, focus_binding, list_binding, button_binding, event_binding;
};

inline constexpr const char* last_heard_failed = "The last heard list couldn't be opened.";

// Opens the window unless it or another dialog window is open; says so when the list is empty.
void open_last_heard_window(App& app);
Result<std::shared_ptr<LastHeardWindow>> build_last_heard_window(App& app);
// Closes the window; with `tune`, tunes the radio to the selected entry.
void tune_last_heard(App& app, bool tune);

// ---- The Scan settings dialog ----

class ScanSettingsDialog final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND level_label = nullptr, level_box = nullptr, pause_label = nullptr, pause_box = nullptr, ok_button = nullptr,
         cancel_button = nullptr;
    App* app = nullptr;
    std::optional<gui::Binding> escape_binding, focus_binding, event_binding;
    std::vector<gui::Binding> key_bindings;
};

inline constexpr const char* scan_settings_failed = "The scan settings couldn't be opened.";

void open_scan_settings(App& app);
Result<std::shared_ptr<ScanSettingsDialog>> scan_settings_dialog(App& app);
// With `ok`: checks, stores and saves the two numbers, closes and says them; without: closes.
void on_scan_settings_ok(App& app, bool ok);

// ---- The media keys ----

// Hot keys 1 to 3 on the main window (Next Track, Previous Track, Play/Pause); none stays
// registered unless all three are.
bool register_media_keys(App& app);
void toggle_media_keys(App& app);

// Start-up: the settings' skip list, scan level and pause into the App, and the media keys
// registered when the setting is on (the check mark follows; nothing is said).
void apply_scan_settings(App& app, const Settings& settings);

}  // namespace bw
