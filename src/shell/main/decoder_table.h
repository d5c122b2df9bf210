#pragma once
// The decoder windows, one row each: the shell, the tray and the stick layer's count of running
// jobs loop over this table. A row doesn't carry all of a decoder yet: adding one also touches
// the stick layer's `Job` and `job_lines`, `DecoderWindow`, its item in `MainMenuItems` and its
// settings.
#include <any>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "src/shell/main/job_window.h"

namespace bw {

// The rows in the order of the Radio menu, which is also the order an alert closes them in.
std::span<const JobWindowKind> decoder_table();
const JobWindowKind& decoder_row(DecoderWindow window);
// The row whose window runs this job; none for the radio and the weather watch.
const JobWindowKind* decoder_row_of_job(Job job);

// Whether the window is open and holds its job's stick: a window whose job starts at opening
// from its opening on, the others while they listen.
bool decoder_holds_stick(const App& app, const JobWindowKind& row);

// What a test puts in place of parts of a decoder window; all empty: the window's own.
struct DecoderStandIns {
    // Runs in place of the window's listener thread; holds the window's own body type.
    std::any listener_body;
    // The next builds fail as a window that can't be made does.
    bool build_fails = false;
    // Called with the folder in place of the shell's "open".
    std::function<void(const std::filesystem::path&)> folder_opener;
    // Where the window keeps its files instead of its folder in the program folder.
    std::filesystem::path files_folder;
};

DecoderStandIns& decoder_stand_ins(DecoderWindow window);

// The stand-in body of the window's listener, empty for the real one. A body of another type is
// a test's mistake and stops the program.
template <class Body>
Body listener_stand_in(DecoderWindow window) {
    const std::any& body = decoder_stand_ins(window).listener_body;
    if (!body.has_value()) return {};
    const Body* typed = std::any_cast<Body>(&body);
    if (!typed) std::abort();
    return *typed;
}

}  // namespace bw
