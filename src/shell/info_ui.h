#pragma once
// The main window's info field: the song text of a broadcast station, the Morse code heard in
// CW, or the clock check of a time station, with its label and its sentences.
#include <string>
#include <string_view>

#include "src/shell/main/app.h"

namespace bw {

inline constexpr const char* no_song_text = "No song info from this station";
inline constexpr const char* listening_for_time_text =
    "Listening for the time code. A whole minute of it is needed, so the first check takes up to 2 minutes.";

// The kind the mode and frequency ask for, its label and its text.
void refresh_info_field(App& app);
// Forgets the Morse text, the clock check and the squelch code of the old frequency.
void reset_info_on_retune(App& app);
void clear_song_info(App& app);
// What Ctrl+T reads: the whole field, or for Morse its last 121 characters from a word on.
std::string info_field_sentence(const RadioEventFields& fields);
void speak_info_field(App& app);
void toggle_speak_songs(App& app);
void toggle_speak_morse(App& app);

}  // namespace bw
