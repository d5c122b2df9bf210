/*
 * Turns decoded messages into the texts that are listed, logged, counted and spoken. add_ft8_turn
 * unpacks each payload once into a row, and the list lines, details, log entries and station count
 * are all made from such rows. The caller owns the row vector and passes it in, so no state is
 * kept here. Log lines are only gathered during a turn; write_ft8_log saves them in a separate
 * step.
 */
#include "src/ham/ft8_list.h"

#include <algorithm>
#include <set>
#include <utility>
#include <variant>

#include "src/base/text.h"
#include "src/ham/ft8watch.h"

namespace bw {

std::string ft8_row_line(const Ft8Row& row) {
    return row.time_text + ", " + row.plain_words;
}

std::vector<std::string> collect_ft8_rows(const std::vector<Ft8Row>& rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const Ft8Row& row : rows) lines.push_back(ft8_row_line(row));
    return lines;
}

std::vector<std::string> collect_ft8_texts(const std::vector<Ft8Row>& rows) {
    std::vector<std::string> texts;
    for (const Ft8Row& row : rows) {
        // Free text and the other kinds give null here, so they add nothing to the station count.
        const auto* standard = std::get_if<Ft8Standard>(&row.message);
        if (!standard || standard->second.empty()) continue;
        std::string sender = standard->second;
        for (char& c : sender)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        texts.push_back(std::move(sender));
    }
    return texts;
}

std::size_t ft8_station_count(const std::vector<Ft8Row>& rows) {
    std::vector<std::string> texts = collect_ft8_texts(rows);
    // unique drops only neighbouring duplicates, so the sort must come first: K1ABC, W9XYZ, K1ABC
    // becomes K1ABC, K1ABC, W9XYZ and counts as 2.
    std::sort(texts.begin(), texts.end());
    return static_cast<std::size_t>(std::unique(texts.begin(), texts.end()) - texts.begin());
}

std::string ft8_log_entry(const Ft8Row& row) {
    return row.time_text + ": " + ft8_message_text(row.message) + " (" + row.plain_words + "), " +
           decimal_text(row.tone_hz, 0) + " Hz";
}

std::string ft8_band_text(std::uint32_t dial_hz) {
    const auto plan = ft8_band_plan();
    const auto row = band_plan_row(plan, dial_hz);
    const std::string name = row ? std::string(plan[*row].name) : std::string("FT8");
    return name + ", " + mhz_text(dial_hz) + " MHz";
}

std::string ft8_tray_band_text(std::uint32_t dial_hz) {
    return band_name_or_mhz_text(ft8_band_plan(), dial_hz);
}

std::string ft8_turn_summary_text(const std::string& status_text, std::size_t last_turn_count) {
    if (last_turn_count == 0) return status_text;
    if (last_turn_count == 1) return status_text + ", 1 message in the last turn";
    return status_text + ", " + std::to_string(last_turn_count) + " messages in the last turn";
}

Ft8Turn add_ft8_turn(std::vector<Ft8Row>& rows, const std::vector<Ft8Decode>& decodes,
                     const std::optional<HomeLocation>& home, bool speak,
                     const std::function<std::pair<std::string, std::string>()>& now) {
    Ft8Turn turn;
    std::vector<std::string> words;
    for (const Ft8Decode& decode : decodes) {
        Ft8Row row;
        row.message = ft8_unpack_message(decode.payload);
        row.plain_words = ft8_plain_words(row.message, home);
        // Time and date come from one call, so they agree even when a turn's decodes straddle
        // midnight.
        auto [time, date] = now();
        row.time_text = std::move(time);
        row.tone_hz = decode.tone_hz;
        // The log entry and the spoken words are taken while the row is whole; the insert below
        // moves it away.
        turn.log.push_back({std::move(date), ft8_log_entry(row)});
        if (speak) words.push_back(row.plain_words);
        rows.insert(rows.begin(), std::move(row));
    }
    // Trimming waits until the whole turn is in: 498 rows and 5 decodes make 503, and the 3 at the
    // end, the oldest, go. The log and the speech still hold all 5.
    if (rows.size() > ft8_most_rows) rows.resize(ft8_most_rows);
    // With speech off or no decodes, `spoken` stays without a value rather than becoming an empty
    // text.
    if (!words.empty()) turn.spoken = join_texts(words, ". ");
    return turn;
}

void write_ft8_log(const std::filesystem::path& folder, const std::vector<Ft8LogLine>& lines) {
    // The result is dropped on purpose, so one failed save does not keep the later lines from
    // being tried.
    for (const Ft8LogLine& line : lines) (void)save_text_file(folder, line.date, line.entry);
}

std::vector<std::string> ft8_details_lines(const Ft8Row& row, bool home_set) {
    std::vector<std::string> lines{
        "Heard at " + row.time_text,
        "Sent: " + ft8_message_text(row.message),
        "In words: " + row.plain_words,
    };
    // Three lines above and the tone below make four; a grid that gives a place adds a fifth, and
    // a missing home the sixth.
    if (const auto grid = ft8_message_grid(row.message)) {
        if (const auto place = grid_to_lat_lon(*grid)) {
            lines.push_back("Grid square " + *grid + ": about " + decimal_text(place->latitude, 1) + ", " +
                            decimal_text(place->longitude, 1));
            if (!home_set) lines.push_back("Set where you are in the planes window to hear miles.");
        }
    }
    lines.push_back("Tone: " + decimal_text(row.tone_hz, 0) + " Hz above the dial");
    return lines;
}

}  // namespace bw
