#pragma once
// Program updates on the UI thread: the Updates window in its three kinds, the check and its
// outcome, the download after "&Update now" and the install with the restart, the install of a
// parked update at close, the start-up updates step, the schedule on the 2-second tick and the
// Help menu's update choices.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/shell/main/app.h"
#include "src/shell/updates/install.h"

namespace bw {

enum class UpdatesWindowMode : std::uint8_t { FirstUse = 0, VersionOut = 1, Updated = 2 };

class UpdatesWindow final : public ChildWindow {
public:
    ~UpdatesWindow() override;
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND heading = nullptr, body = nullptr, speech_label = nullptr;
    std::vector<HWND> radio_buttons;  // first use only
    std::vector<HWND> buttons;        // in the order of the kind
    UpdatesWindowMode mode = UpdatesWindowMode::Updated;
    // Dropped before the window.
    std::optional<gui::Binding> key_binding, escape_binding, focus_binding, event_binding;
};

inline constexpr const char* updates_window_title = "Brindlewick's SDR - Updates";
inline constexpr const char* updates_window_failed = "The updates window couldn't be opened.";

// Opens the window unless one is open.
void open_updates_window(const AppRef& app, UpdatesWindowMode mode, std::string_view heading, std::string_view body);
// A click on the button at `button` in the window's list, or cancel (Escape, the title bar).
void answer_updates_window(App& app, std::optional<std::size_t> button);
void close_updates_window(App& app);

void check_for_updates(App& app, bool announce);
// On update_checked_notice.
void handle_update_result(const AppRef& app);
// On update_downloaded_notice.
void on_update_downloaded(App& app);
// install_update, and when it worked the "updated from" version saved. Any install empties a
// parked update, so that the close doesn't put it over this one.
Result<std::filesystem::path> apply_update(App& app, std::string_view zip);
// The third step of closing: a parked update goes in; what that says is dropped.
void install_parked_update_at_close(App& app);

// On every 2-second tick, after the tick itself and before the radio's automatic start.
void updates_tick(const AppRef& app);
void updates_at_start(const AppRef& app);
void set_updates_mode(App& app, std::uint8_t mode);
void set_update_interval(App& app, std::uint32_t minutes);
// The check marks of both groups of the Updates submenu from the App.
void mark_update_items(App& app);

namespace updates_testing {
// Installs and the start-up clean-up work on this place instead of the running program's.
void set_install_place(std::optional<InstallPlace> place);
// Starts the new copy after "&Update now" instead of a real process start.
void set_program_starter(std::function<bool(const std::filesystem::path&, const std::vector<std::string>&)> start);
}  // namespace updates_testing

}  // namespace bw
