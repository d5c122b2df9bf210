#pragma once
// The sound card chooser: a small dialog window with one radio button per output device (the
// Windows default first), OK and Cancel. OK on another card saves it, moves the playing radio
// over to it and says where the radio plays now.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/app.h"

namespace bw {

class SoundCardWindow final : public ChildWindow {
public:
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND label = nullptr, ok_button = nullptr, cancel_button = nullptr;
    std::vector<HWND> buttons;                        // one radio button per entry, in order
    std::vector<std::optional<std::string>> entries;  // a device name; none for the Windows default
    // The App keeps this record in its slots until it drops them, so it outlives every handler
    // bound below.
    App* app = nullptr;
    // Dropped before the window.
    std::optional<gui::Binding> escape_binding, focus_binding, event_binding;
};

inline constexpr const char* sound_card_window_failed = "The sound card list couldn't be opened.";

// Opens the chooser unless it or another dialog window is open.
void choose_sound_card_window(App& app);
// `choice_taken` is true for OK; with no button checked the close counts as one without a choice.
void close_sound_card_window(App& app, bool choice_taken);

// The handlers bound to the window: its buttons and close box, and Escape.
void sound_card_window_events(App& app, const SoundCardWindow& record, const gui::Event& event);
void sound_card_window_escape(App& app);

}  // namespace bw
