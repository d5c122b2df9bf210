/*
 * Picks the passes worth a row and puts rows and details into words. The caller first filters with
 * passes_to_list, then builds rows from that same vector, so while passes are listed, row n
 * belongs to pass n. The current time and the UTC offset come in as arguments, which keeps a whole
 * list consistent with one moment.
 */
#include "src/ham/iss_details.h"

#include <cmath>

#include "src/base/geo.h"
#include "src/base/text.h"

namespace bw {

namespace {

// The details sentence spells this frequency out as 437.55 MHz, so the two must change together.
constexpr std::uint32_t doppler_line_hz = 437'550'000;
constexpr double km_to_miles = 0.621371;

std::string direction_text(double time, double azimuth, double offset, double now) {
    return time_of_day_text(time, offset, now) + ", in the " + std::string(compass_word(azimuth)) + " (" +
           decimal_text(azimuth, 0) + " degrees).";
}

}  // namespace

std::vector<IssPass> passes_to_list(const std::vector<IssPass>& passes, double now) {
    std::vector<IssPass> listed;
    for (const IssPass& pass : passes)
        if (pass.set > now && pass.highest_elevation >= 10.0) listed.push_back(pass);
    return listed;
}

std::vector<std::string> collect_pass_texts(const std::vector<IssPass>& listed, double offset, double now) {
    std::vector<std::string> rows;
    rows.reserve(listed.size());
    for (const IssPass& pass : listed) rows.push_back(pass_text(pass, offset, now));
    return rows;
}

std::vector<std::string> pass_list_rows(const std::vector<IssPass>& listed, const std::optional<std::string>& status,
                                        double offset, double now) {
    // With no pass listed the single row is a message without a pass behind it, so a row number
    // needs checking against the listed passes.
    if (!listed.empty()) return collect_pass_texts(listed, offset, now);
    return {status ? *status : std::string(working_out_passes_text)};
}

std::vector<std::string> pass_details_lines(const IssPass& pass, const std::optional<OrbitElements>& orbit,
                                            const HomeLocation& place, double offset, double now) {
    // Times in view are seconds divided by 60: a pass of 360 s reads "6 minutes".
    std::vector<std::string> lines{
        "Comes up " + direction_text(pass.rise, pass.rise_azimuth, offset, now),
        "Highest " + time_of_day_text(pass.highest_time, offset, now) + ", " + decimal_text(pass.highest_elevation, 0) +
            " degrees above the horizon.",
        "Goes down " + direction_text(pass.set, pass.set_azimuth, offset, now),
        "In view for " + decimal_text((pass.set - pass.rise) / 60.0, 0) + " minutes.",
    };
    if (!orbit) return lines;
    if (const auto look = look_angles(*orbit, place.latitude, place.longitude, pass.highest_time))
        lines.push_back("At its highest it's " + grouped_number_text(std::llround(look->range * km_to_miles)) +
                        " miles from you.");
    // Sampled 20 s inside each end of the pass, where the shift is near its largest.
    const auto coming = doppler_frequency(*orbit, place.latitude, place.longitude, doppler_line_hz, pass.rise + 20.0);
    const auto going = doppler_frequency(*orbit, place.latitude, place.longitude, doppler_line_hz, pass.set - 20.0);
    if (coming && going) {
        // Signed double arithmetic avoids unsigned wraparound; 437,560,000 Hz heard gives 10.0 kHz
        // up.
        const double up = (static_cast<double>(*coming) - doppler_line_hz) / 1'000.0;
        const double down = (doppler_line_hz - static_cast<double>(*going)) / 1'000.0;
        lines.push_back("Its 437.55 MHz signal is shifted about " + decimal_text(up, 1) + " kHz up as it comes and " +
                        decimal_text(down, 1) + " kHz down as it goes; listening for pictures follows that by itself.");
    }
    // The age counts from the elements' epoch, not from their download: 216,000 s is 2.5 days.
    lines.push_back("The orbit is from CelesTrak, " + decimal_text((now - orbit->epoch) / 86'400.0, 1) + " days old.");
    return lines;
}

}  // namespace bw
