#pragma once
// What the Space station window makes of its picture listener: the status words and sentences of
// each `PictureEvent`, and the saving of a finished picture as a PNG file in the "Space station
// pictures" folder with a line in that folder's daily log.
//
// A picture file never replaces another: a second picture of the same mode in the same local
// minute gets " (2)" before ".png", a third " (3)", and so on. The bytes go to a temporary file
// that is renamed onto the new name, so a stopped program never leaves half a picture.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "src/base/clock.h"
#include "src/base/result.h"
#include "src/ham/aprs.h"
#include "src/ham/sstv.h"
#include "src/ham/sstv_listener.h"
#include "src/sticks/job_link.h"

namespace bw {

inline constexpr const char* iss_pictures_folder_name = "Space station pictures";
inline constexpr const char* not_listening_text = "not listening for pictures";
inline constexpr const char* picture_not_saved_word = "a picture came in but couldn't be saved";
inline constexpr const char* picture_not_saved_text = "A picture came in, but it couldn't be saved.";

// The frequencies the station sends its pictures on, in the order of the window's list.
inline constexpr SatFrequency iss_picture_frequencies[] = {
    {437'550'000, "437.55 MHz, its picture setup now (Robot 36, a picture every 2 minutes or so)"},
    {145'800'000, "145.8 MHz, for its special picture events (PD 120)"},
};
// The list's row of the pictures frequency setting: 145.8 MHz's, else the first.
std::size_t picture_frequency_row(std::uint32_t setting_hz);

// "Space station pictures" in the program folder.
std::filesystem::path iss_pictures_folder();

// "2025-03-07 9-05 PM": the local date and the 12-hour clock time of a picture's file name.
std::string picture_time_text(const LocalTime& t);
// "{time text} {mode}.png", or with " (n)" before ".png" from the second on (n from 2).
std::string picture_file_name(const LocalTime& t, SstvMode mode, unsigned number = 1);

// "starting on 437.55 MHz"
std::string pictures_starting_text(std::uint32_t hz);
// "Pictures on 145.8 MHz"
std::string pictures_on_text(std::uint32_t hz);
// "listening for pictures on 437.55 MHz, following its Doppler shift (-3.4 kHz)"
std::string doppler_status_text(std::uint32_t hz, std::int32_t offset_hz);

// What the window shows and says after one event: the new status, when it changes, and a
// sentence to speak.
struct PictureNews {
    std::optional<std::string> status;
    std::optional<std::string> sentence;
    bool operator==(const PictureNews&) const = default;
};

// Writes the picture under the first free name of its minute in `folder` (made when missing) and
// appends its line to the day's log there: the picture-saved status and sentence, or the ones of
// a picture that couldn't be saved.
PictureNews save_iss_picture(const std::filesystem::path& folder, const SstvPicture& picture, const LocalTime& now);

// The news of one event. Events still queued when the listener was stopped are told the same
// way, a finished picture saved. `setting_hz` is the pictures frequency the Doppler status names.
PictureNews picture_event_news(const PictureEvent& event, JobDesk& desk, std::uint32_t setting_hz,
                               const std::function<PictureNews(const SstvPicture&)>& save);

}  // namespace bw
