#pragma once
// The listening log's commands: asking for a note (Ctrl+Shift+D), saving it, and the read-only
// window that shows the log newest first (Ctrl+Shift+L).
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/gui/gui.h"
#include "src/shell/main/app.h"

namespace bw {

class ListeningLogWindow final : public ChildWindow {
public:
    ~ListeningLogWindow() override;
    HWND window() const override { return window_.handle(); }

    gui::Window window_;
    HWND label = nullptr, text_box = nullptr, close_button = nullptr;
    // Dropped before the window.
    std::optional<gui::Binding> key_binding, escape_binding, focus_binding, event_binding;
};

// "Note for the listening log, FM broadcast 100.7 (Enter alone logs it with no note):".
std::string listening_log_note_prompt(const App& app);
// Opens the name window for the note.
void ask_listening_log_note(const AppRef& app);
// The note window's Save: logs what the radio is tuned to now and says how it went.
void log_listening_note(App& app, std::string_view note);

void open_listening_log(const AppRef& app);
void close_listening_log(App& app);
Result<std::shared_ptr<ListeningLogWindow>> build_listening_log_window(const AppRef& app, std::string_view text);

}  // namespace bw
