#pragma once
// The main window's Pagers and Digital commands: listening for pager tones, how pages are
// announced, naming the last page's tones or the last talkgroup, the garble mark, speaking and
// following talkgroup calls, the Pages and Calls folders, and the writing of the waiting Calls line.
#include <cstdint>

#include "src/shell/main/app.h"

namespace bw {

void toggle_pager_listening(App& app);
// 0 speak, 1 a sound, 2 both.
void set_page_announcement(App& app, std::uint8_t alert);
void name_last_page(const AppRef& app);
void open_pages_folder(App& app);
void toggle_talkgroup_speaking(App& app);
void toggle_talkgroup_following(App& app);
void mark_last_call_garbled(App& app);
void name_last_talkgroup(const AppRef& app);
void open_calls_folder(App& app);
// Ctrl+N: the talkgroup when a call came after the last page, else the page's tones.
void name_last_heard(const AppRef& app);

// Writes the waiting Calls line, if any, with nothing read of its encryption. (The call events
// write it with their encryption through `take_pending_call_for`.)
void log_pending_call(App& app);

}  // namespace bw
