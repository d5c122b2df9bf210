#pragma once
// Start-up and shutdown of the program on its first thread, the UI thread.
#include <optional>
#include <string>
#include <vector>

#include "src/shell/main/app.h"

namespace bw {

// What start-up keeps besides the App until the loop ends.
struct Running {
    AppRef app;
    std::optional<gui::Binding> event_binding;
    std::optional<gui::Binding> keep_focus_binding;
    std::vector<gui::Binding> control_bindings;
    std::optional<gui::Binding> media_key_binding;
    std::optional<gui::Binding> taskbar_close_binding;
};

// The command-line arguments after the program name.
std::vector<std::string> collect_args();

// Builds the App and the main window from the settings and wires them (a failure of the toolkit
// or of the main window gives none, silently). A close during a start-up question has shut the
// App down by the time it returns.
// `life` is the copy's claim on the single-copy mutex (a fresh one when none is given);
// `mp3_encoder` is what recordings encode with (empty: the system's own).
std::optional<Running> start_program(const Settings& settings, std::shared_ptr<ProgramLife> life = nullptr,
                                     Mp3EncoderFactory mp3_encoder = {});

// The program: one copy at a time, start-up, the message loop and what follows it. Always 0.
int run_program(Mp3EncoderFactory mp3_encoder = {});

}  // namespace bw
