/*
 * Turns picture listener events into a status, a spoken sentence, both or neither, and stores
 * finished pictures on disk. picture_event_news hands a finished picture to the caller's save
 * function and passes radio events through the job desk, whose answers become news of the same
 * shape. save_iss_picture finds a free name, encodes, writes, then logs, and reports failure
 * through one fixed pair of texts.
 */
#include "src/ham/iss_pictures.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include "src/base/files.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {

namespace {

// Enough for every picture of a minute; past it the picture counts as not saved.
constexpr unsigned most_names = 1'000;

std::string mode_name(SstvMode mode) {
    return std::string(sstv_mode_info(mode).name);
}

PictureNews not_saved() {
    return {std::string(picture_not_saved_word), std::string(picture_not_saved_text)};
}

PictureNews from_job(const JobNews& news) {
    return {news.status_word, news.sentence};
}

}  // namespace

// A stored frequency that matches neither row falls back to row 0, so the list has a valid
// selection.
std::size_t picture_frequency_row(std::uint32_t setting_hz) {
    return setting_hz == iss_picture_frequencies[1].frequency ? 1 : 0;
}

std::filesystem::path iss_pictures_folder() {
    return program_folder() / iss_pictures_folder_name;
}

std::string picture_time_text(const LocalTime& t) {
    // Hours 0 and 12 both show as 12: 0:05 becomes "12-05 AM" and 13:05 becomes "1-05 PM".
    const int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char text[48];
    // Hyphens stand between hour and minute because Windows file names can't hold a colon.
    std::snprintf(text, sizeof text, "%d-%02d-%02d %d-%02d %s", t.year, t.month, t.day, hour, t.minute,
                  t.hour < 12 ? "AM" : "PM");
    return text;
}

std::string picture_file_name(const LocalTime& t, SstvMode mode, unsigned number) {
    std::string name = picture_time_text(t) + " " + mode_name(mode);
    if (number > 1) name += " (" + std::to_string(number) + ")";
    return name + ".png";
}

std::string pictures_starting_text(std::uint32_t hz) {
    return "starting on " + mhz_text(hz) + " MHz";
}

std::string pictures_on_text(std::uint32_t hz) {
    return "Pictures on " + mhz_text(hz) + " MHz";
}

std::string doppler_status_text(std::uint32_t hz, std::int32_t offset_hz) {
    char shift[32];
    // The plus is added by hand, while a minus comes from the number itself: 3,400 gives "+3.4"
    // and -3,400 gives "-3.4".
    std::snprintf(shift, sizeof shift, "%s%.1f", offset_hz >= 0 ? "+" : "", offset_hz / 1'000.0);
    return "listening for pictures on " + mhz_text(hz) + " MHz, following its Doppler shift (" + shift + " kHz)";
}

PictureNews save_iss_picture(const std::filesystem::path& folder, const SstvPicture& picture, const LocalTime& now) {
    std::error_code ignored;
    // The result isn't checked here; a failed write further down is what gives the not-saved news.
    std::filesystem::create_directories(folder, ignored);
    std::optional<std::string> name;
    // Tries the plain name, then " (2)", " (3)" and so on up to " (1000)", stopping at the first
    // name not taken.
    for (unsigned n = 1; n <= most_names && !name; ++n) {
        std::string candidate = picture_file_name(now, picture.mode, n);
        if (!path_taken(folder / path_from_utf8(candidate))) name = std::move(candidate);
    }
    if (!name) return not_saved();
    // Encoding waits until a name is found, so no work is spent on a picture that has nowhere to
    // go.
    const std::vector<std::uint8_t> png = encode_png(picture);
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (!write_file_whole(folder / path_from_utf8(*name), bytes)) return not_saved();
    // The log's date and time come from the same moment as the file name. The log line's own
    // result is dropped: the picture is already on disk and still counts as saved.
    const auto [time, date] = time_stamp_text(now);
    (void)save_text_file(folder, date,
                         time + ": picture saved, " + mode_name(picture.mode) + " (" + std::to_string(picture.width) +
                             "x" + std::to_string(picture.height) + "): " + *name);
    return {"picture saved at " + time + ": " + *name,
            "Picture saved in the Space station pictures folder: " + *name + ". Ctrl+Shift+L opens the folder."};
}

PictureNews picture_event_news(const PictureEvent& event, JobDesk& desk, std::uint32_t setting_hz,
                               const std::function<PictureNews(const SstvPicture&)>& save) {
    // Handled before the visit, as this is the one event that needs the save function.
    if (const auto* picture = std::get_if<SstvPicture>(&event)) return save(*picture);
    return std::visit(
        [&](const auto& e) -> PictureNews {
            using E = std::decay_t<decltype(e)>;
            // The branch is chosen at compile time for each event type; a type without a branch
            // falls to the last one and changes nothing.
            if constexpr (std::is_same_v<E, listener::Started>) {
                return from_job(job_opened(desk, "listening for pictures on " + mhz_text(e.value) + " MHz"));
            } else if constexpr (std::is_same_v<E, listener::NoRadio>) {
                return from_job(job_no_radio(desk));
            } else if constexpr (std::is_same_v<E, listener::Say>) {
                // Speaks without touching the status, so the window goes on showing what the
                // listener is doing.
                return {std::nullopt, e.text};
            } else if constexpr (std::is_same_v<E, picture::Doppler>) {
                // Changes the status silently, so a moving shift isn't spoken over and over.
                return {doppler_status_text(setting_hz, e.offset_hz), std::nullopt};
            } else if constexpr (std::is_same_v<E, picture::Incoming>) {
                const SstvModeInfo& info = sstv_mode_info(e.mode);
                // Rounded to the nearest whole second: 36,400 ms is told as 36.
                const auto seconds = std::to_string(std::lround(info.duration_ms / 1'000.0));
                return {
                    "receiving a picture (" + std::string(info.name) + "), about " + seconds + " seconds",
                    "A picture is coming in, " + std::string(info.name) + ". It takes about " + seconds + " seconds."};
            } else if constexpr (std::is_same_v<E, listener::Unplugged>) {
                return from_job(job_unplugged(e));
            } else {
                return {};
            }
        },
        event);
}

}  // namespace bw
