#pragma once
// Recording the radio to MP3, the squelch entry and steps, the Recordings folder and About.
#include "src/presets/bands.h"
#include "src/shell/main/app.h"

namespace bw {

inline constexpr const char* about_text = "Brindlewick's SDR " BW_VERSION;

void toggle_recording(App& app);
// The writer failed mid-recording: the recording ends and its failure is said.
void on_recording_failed(App& app);
void enter_squelch(App& app);
void step_squelch(App& app, StepDirection direction);
void open_recordings_folder(App& app);
void show_about(App& app);

}  // namespace bw
