#pragma once
// The main window's side of the main radio: the sound output, starting and stopping the radio
// thread, its commands, and the small Radio menu commands that act on the shared radio record.
#include <cstdint>

#include "src/shell/main/app.h"

namespace bw {

enum class VolumeDirection : std::uint8_t { Down, Up };

// Starts the main radio unless one runs; the status then says "starting", or "no sound" when the
// sound output couldn't open.
void start_radio(App& app);
// (Re)opens the sound output on the chosen card or the Windows default. A failure sets the status
// "no sound" and, when `say_failure`, speaks the sound library's sentence. True when open.
bool open_sound_output(App& app, bool say_failure = true);
void stop_radio(App& app);
// Dropped without a word while no radio runs or after its thread has ended.
void send_radio_command(App& app, RadioCommand command);
bool radio_running(const App& app);

void start_or_stop_radio(App& app);
void toggle_mute(App& app);
void toggle_signal_tone(App& app);
void speak_signal(App& app);
void change_volume(App& app, VolumeDirection direction);
// Caps at 40, shows it in the squelch box and saves; says nothing.
void set_squelch_level(App& app, std::uint32_t level);
void tune_typed_frequency(App& app);
// Opens manual.html from the program folder; a failure is not reported.
void shell_open(App& app);
// Refreshes the status line, or marks it for later while the status box has the focus.
void refresh_or_defer_status(App& app);

}  // namespace bw
