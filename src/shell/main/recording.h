#pragma once
// Recording the radio to MP3, the squelch entry and steps, the Recordings folder and About.
#include <filesystem>
#include <functional>

#include "src/presets/bands.h"
#include "src/shell/main/app.h"

namespace bw {

inline constexpr const char* about_text = "Brindlewick's SDR " BW_VERSION;
// A recording stopped before any sound reached it (the radio waited for its stick, or was off).
inline constexpr const char* nothing_recorded_text = "Nothing was recorded: the radio had no sound.";

void toggle_recording(App& app);
// The writer failed mid-recording: the recording ends and its failure is said.
void on_recording_failed(App& app);
void enter_squelch(App& app);
void step_squelch(App& app, StepDirection direction);
void open_recordings_folder(App& app);
// Makes the folder with any missing parents (a failure is ignored) and opens it in the shell.
void make_and_open_folder(App& app, const std::filesystem::path& folder);

namespace folder_testing {
// Tests see the folders the program opens instead of the shell starting a file browser; an empty
// function puts the shell back.
void set_folder_opener(std::function<void(const std::filesystem::path&)> opener);
}  // namespace folder_testing
void show_about(App& app);

}  // namespace bw
