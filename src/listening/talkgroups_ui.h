#pragma once
// The Talkgroups window: every talkgroup heard or named, checked when it is followed, and how long
// the radio stays with a talkgroup after its call; beside it Ctrl+I, which ignores or follows the
// talkgroup playing, and Ctrl+W, which says who is talking.
#include <memory>
#include <optional>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/base/result.h"
#include "src/shell/main/app.h"

namespace bw {

class TalkgroupsWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND list_label = nullptr, list = nullptr, stay_label = nullptr, stay_box = nullptr, close_button = nullptr,
         speech_label = nullptr;
    // The rows as built; talkgroups heard while the window is open come the next time.
    std::vector<std::uint16_t> rows;
    // The App keeps this record in its slots until it drops them, so it outlives every handler.
    App* app = nullptr;
    // Dropped before the window.
    std::optional<gui::Binding> escape_binding, focus_binding, event_binding;
    std::vector<gui::Binding> key_bindings;
};

inline constexpr const char* talkgroups_window_title = "Brindlewick's SDR - Talkgroups";
inline constexpr const char* talkgroups_window_failed = "The talkgroups window couldn't be opened.";
inline constexpr const char* talkgroup_choices_not_saved = "The talkgroup choices couldn't be saved.";
inline constexpr std::uint32_t longest_talkgroup_stay = 60;

void open_talkgroups_window(App& app);
Result<std::shared_ptr<TalkgroupsWindow>> build_talkgroups_window(App& app);
// Space in the list: the current row's talkgroup ignored or followed again.
void toggle_talkgroup_row(App& app, TalkgroupsWindow& window);
// Enter, Escape, Close or the window's close request: keeps the stay when the box holds 0 to 60,
// else says so in a message box and stays open.
void close_talkgroups_window(App& app);

// After every change of the ignored list: the radio gets the new list and the file is saved.
void apply_talkgroup_choices(App& app);
void toggle_ignore_playing_talkgroup(App& app);
void speak_whos_talking(App& app);

}  // namespace bw
