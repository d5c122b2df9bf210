#pragma once
// The user's listening log: one line per logged station in "listening log.txt" in the program
// folder, only ever appended to, and the text its window shows, newest entry first.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/base/result.h"
#include "src/presets/bands.h"

namespace bw {

inline constexpr const char* listening_log_empty_text =
    "Your listening log is empty. Ctrl+Shift+D logs what you're hearing.";
inline constexpr const char* listening_log_save_failed_text = "The listening log couldn't be saved.";
inline constexpr const char* listening_log_open_failed_text = "The listening log couldn't be opened.";

std::filesystem::path listening_log_path();

// "{time}: {frequency}, {channel}, {station}: {note}", the parts left out as they repeat or are empty.
std::string listening_log_entry(std::string_view time_text, std::string_view frequency_text,
                                std::string_view channel_text, const std::optional<std::string>& station,
                                std::string_view note);

// Appends the entry and CR LF, making the folder and the file when missing.
Status append_listening_log(const std::filesystem::path& path, std::string_view entry);

// The file's lines, trailing white space and empty lines gone, last line first, joined by CR LF.
std::string listening_log_text(std::string_view file_text);

// The Save of the note window: the entry from what the radio is tuned to now, appended to the
// log. The answer is the sentence to announce ("Logged {}" or the failure sentence).
std::string save_listening_log_note(const std::filesystem::path& path, std::string_view time_text,
                                    std::uint32_t frequency, std::optional<Band> band,
                                    const std::optional<std::string>& station, std::string_view note);

// What opening the log window shows: the text, or none with the empty-log sentence to say.
std::optional<std::string> listening_log_window_text(const std::filesystem::path& path);

}  // namespace bw
