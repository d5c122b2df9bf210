#pragma once
// What the FT8 window makes of its listener's news, without the window: the message rows with
// their list lines, a turn of decodes added to the rows (with its log entries and its spoken
// text), the daily log, the station count of the tray tip, the band text and the status line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/base/place.h"
#include "src/ham/ft8/decode.h"
#include "src/ham/ft8/message.h"

namespace bw {

inline constexpr std::size_t ft8_most_rows = 500;
inline constexpr const char* ft8_folder_name = "FT8";

struct Ft8Row {
    std::string time_text;  // "3:05 PM"
    std::string plain_words;
    Ft8Message message;
    float tone_hz = 0.0f;
    bool operator==(const Ft8Row&) const = default;
};

// "3:05 PM, K1ABC calls CQ, grid FN42, 850 miles east".
std::string ft8_row_line(const Ft8Row& row);
std::vector<std::string> collect_ft8_rows(const std::vector<Ft8Row>& rows);
// The sender of every standard message, upper case, empty ones left out.
std::vector<std::string> collect_ft8_texts(const std::vector<Ft8Row>& rows);
// The number of different senders among the rows.
std::size_t ft8_station_count(const std::vector<Ft8Row>& rows);

// "3:05 PM: CQ K1ABC FN42 (K1ABC calls CQ, grid FN42), 1200 Hz".
std::string ft8_log_entry(const Ft8Row& row);

// "20 meters, 14.074 MHz", or "FT8, 14.08 MHz" for a dial not in the band plan.
std::string ft8_band_text(std::uint32_t dial_hz);
// The band name of the plan's row, or "{} MHz" for a dial not in it.
std::string ft8_tray_band_text(std::uint32_t dial_hz);
// The status box: the status text and the last turn's count ("listening on 20 meters, 14.074
// MHz, 3 messages in the last turn").
std::string ft8_turn_summary_text(const std::string& status_text, std::size_t last_turn_count);

// One decode's log entry and the day file it goes to.
struct Ft8LogLine {
    std::string date;  // "2026-12-19": the file's name
    std::string entry;
    bool operator==(const Ft8LogLine&) const = default;
};

struct Ft8Turn {
    std::vector<Ft8LogLine> log;
    std::optional<std::string> spoken;  // the plain words joined by ". ", when asked for
};

// Adds a turn's decodes to the rows, newest first (the turn's last decode on top), keeping at
// most 500. `now` gives the local time and date texts for each decode in turn, as
// `time_stamp_text` does.
Ft8Turn add_ft8_turn(std::vector<Ft8Row>& rows, const std::vector<Ft8Decode>& decodes,
                     const std::optional<HomeLocation>& home, bool speak,
                     const std::function<std::pair<std::string, std::string>()>& now);

// Appends the turn's log lines to their day files in `folder`; a failure loses the entry only.
void write_ft8_log(const std::filesystem::path& folder, const std::vector<Ft8LogLine>& lines);

// The lines of the details box for one row (four, five or six lines).
std::vector<std::string> ft8_details_lines(const Ft8Row& row, bool home_set);

}  // namespace bw
