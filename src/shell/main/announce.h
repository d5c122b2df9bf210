#pragma once
// Speech on Windows, and the announcements that also show a silent tray balloon while the program
// sits hidden in the tray.
#include <windows.h>
#include <shellapi.h>

#include <string_view>

#include "src/shell/main/app.h"

namespace bw {

// Makes speak() reach the screen reader: SetWindowTextW on the label and the live-region event.
void install_windows_speech();

// Fills the balloon field with the text's first 255 UTF-16 units, always zero-terminated.
void set_balloon_text(NOTIFYICONDATAW& request, std::string_view text);

// A balloon request for the tray icon (id 1 on the main window): no title, no icon, no sound,
// dropped by the shell when it can't be shown at once.
NOTIFYICONDATAW balloon_request(HWND main_window, std::string_view text);

void announce(App& app, std::string_view text);
void announce_with_balloon(App& app, std::string_view text);

}  // namespace bw
