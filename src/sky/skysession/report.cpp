/*
 * Decides which of a session's readings may count, picks the greatest of them, and writes the
 * report file and the all-time records. A reading counts only when another reading of the same
 * plane, at most five minutes away, fits with it, so one stray value can't set a record alone.
 * write_session_report runs the whole chain: the report is written, its path is noted in the
 * session, and then the records are merged and saved. A failure ends the chain, except that
 * records which can't be read are passed over.
 */
#include "src/sky/skysession/report.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <system_error>

#include "src/base/files.h"
#include "src/base/geo.h"
#include "src/base/unicode.h"
#include "src/sky/skysession/plane_texts.h"
#include "src/sky/skysession/shared_texts.h"

namespace bw {

namespace {

// Two readings of a plane are compared only this close in time.
constexpr double agreement_seconds = 300.0;
// The allowance grows with the time between two readings: 60 seconds apart, 0.25 * 60 + 2 = 17
// miles still agree.
constexpr double miles_a_second = 0.25;
constexpr double miles_apart = 2.0;
// Rounding in the great circle must not part two readings that lie exactly at the limit.
constexpr double rounding_miles = 1e-9;
constexpr double lowest_feet = -1500.0;
constexpr double highest_feet = 60000.0;
// Heights 60 seconds apart may differ by 100 * 60 + 1,000 = 7,000 feet.
constexpr double feet_a_second = 100.0;
constexpr double feet_apart = 1000.0;
constexpr double fastest_knots = 750.0;
// Speeds get this same allowance however far apart in time the readings are.
constexpr double knots_apart = 100.0;
constexpr double knots_to_mph = 1.150779;

// Keeps the first candidate of the greatest value.
void keep_greater(std::optional<PlaneRecord>& held, double value, auto make_what, std::string when) {
    // On a tie the candidate already held stays. make_what is called only for a candidate that is
    // kept, so its text isn't built for the others.
    if (held && !(value > held->value)) return;
    held = PlaneRecord{make_what(), std::move(when), value};
}

}  // namespace

// The result lines up with the track by index, whatever order the readings are visited in. A
// reading is never compared with itself, so a track of one agrees on nothing.
std::vector<ReadingAgreement> reading_agreement(const std::vector<TrackPoint>& track) {
    const std::size_t n = track.size();
    std::vector<ReadingAgreement> out(n);
    // A track is kept in time order; sorting the indices only makes sure of it.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return track[a].at < track[b].at; });

    for (std::size_t p = 0; p < n; ++p) {
        const TrackPoint& r = track[order[p]];
        ReadingAgreement& agreed = out[order[p]];
        const bool height_in_range =
            r.altitude_feet && *r.altitude_feet >= lowest_feet && *r.altitude_feet <= highest_feet;
        // Both ends count, so 0 and 750 knots are in range. A speed that is missing or out of
        // range can never be marked as agreed.
        const bool speed_in_range = r.speed_knots && *r.speed_knots >= 0.0 && *r.speed_knots <= fastest_knots;
        // Adds to what earlier neighbours have settled: position, height and speed may each be
        // confirmed by a different reading.
        const auto compare = [&](const TrackPoint& other) {
            const double dt = std::abs(r.at - other.at);
            if (!agreed.position &&
                distance_and_bearing(r.latitude, r.longitude, other.latitude, other.longitude).miles <=
                    miles_a_second * dt + miles_apart + rounding_miles)
                agreed.position = true;
            if (height_in_range && !agreed.height && other.altitude_feet &&
                std::abs(static_cast<double>(*r.altitude_feet) - static_cast<double>(*other.altitude_feet)) <=
                    feet_a_second * dt + feet_apart)
                agreed.height = true;
            if (speed_in_range && !agreed.speed && other.speed_knots &&
                std::abs(*r.speed_knots - *other.speed_knots) <= knots_apart)
                agreed.speed = true;
            // True once nothing is left to settle. A height or speed that is missing or out of
            // range isn't waited for, which lets the walks stop early.
            return agreed.position && (agreed.height || !height_in_range) && (agreed.speed || !speed_in_range);
        };
        bool done = false;
        // Goes from p - 1 down to 0, nearest in time first; for p = 0 the body never runs. The
        // times are in order, so the first reading that is too old ends the walk.
        for (std::size_t q = p; q-- > 0 && !done;) {
            if (!(r.at - track[order[q]].at <= agreement_seconds)) break;
            done = compare(track[order[q]]);
        }
        // Later readings are looked at only if the earlier ones left something open.
        for (std::size_t q = p + 1; q < n && !done; ++q) {
            if (!(track[order[q]].at - r.at <= agreement_seconds)) break;
            done = compare(track[order[q]]);
        }
    }
    return out;
}

SessionStatistics session_statistics(const SkySession& session) {
    SessionStatistics stats;
    auto& farthest = stats[static_cast<std::size_t>(RecordKind::FarthestPlane)];
    auto& highest = stats[static_cast<std::size_t>(RecordKind::HighestPlane)];
    auto& fastest = stats[static_cast<std::size_t>(RecordKind::FastestPlane)];
    for (const SessionPlane& plane : session.planes) {
        const auto agreement = reading_agreement(plane.track);
        for (std::size_t i = 0; i < plane.track.size(); ++i) {
            const TrackPoint& r = plane.track[i];
            const ReadingAgreement& agreed = agreement[i];
            const auto when = [&] { return reading_time_text(session.dates, r.date_index, r.minute_of_day); };
            // Each quantity is judged by itself, so a reading can be the farthest while its height
            // is in doubt; the text then says that the height isn't known.
            if (agreed.position)
                keep_greater(
                    farthest, r.miles,
                    [&] { return farthest_reading_text(plane, r, agreed.height, r.altitude_feet.value_or(0)); },
                    when());
            // Agreement on height is set only for a reading that has one, which is what allows the
            // dereference here; the same holds for speed below.
            if (agreed.height)
                keep_greater(
                    highest, *r.altitude_feet,
                    [&] { return session_plane_name(plane) + ", " + grouped_number_text(*r.altitude_feet) + " feet"; },
                    when());
            if (agreed.speed) {
                // 450 knots become about 517.9 miles per hour. The unrounded value is the one
                // compared and kept.
                const double mph = *r.speed_knots * knots_to_mph;
                keep_greater(
                    fastest, mph,
                    [&] { return session_plane_name(plane) + ", " + decimal_text(mph, 0) + " miles per hour"; },
                    when());
            }
        }
    }
    // A session without planes gives no candidate, rather than a count of 0 that could be stored
    // as a first record.
    if (!session.planes.empty()) {
        const auto count = static_cast<std::uint64_t>(session.planes.size());
        stats[static_cast<std::size_t>(RecordKind::MostPlanes)] =
            PlaneRecord{count_text(count, "plane", "planes"), session.start_date_text, static_cast<double>(count)};
    }
    if (session.acars_messages > 0)
        stats[static_cast<std::size_t>(RecordKind::MostAcarsMessages)] =
            PlaneRecord{count_text(session.acars_messages, "message", "messages"), session.start_date_text,
                        static_cast<double>(session.acars_messages)};
    return stats;
}

std::string farthest_reading_text(const SessionPlane& plane, const TrackPoint& reading, bool height_agreed,
                                  std::int32_t altitude_feet) {
    std::string text = session_plane_name(plane) + ", " + distance_phrase(reading.miles, reading.bearing);
    // altitude_feet is used only here, so a caller whose height didn't agree may pass any number.
    if (height_agreed) return text + ", " + grouped_number_text(altitude_feet) + " feet";
    return text + ", height not known";
}

std::string reading_time_text(const std::vector<std::string>& dates, std::size_t date_index,
                              std::uint16_t minute_of_day) {
    const std::string date = date_index < dates.size() ? dates[date_index] : std::string();
    // Minute 1,439 gives hour 23 and minute 59; 1,440 wraps to hour 0.
    return date + ", " + twelve_hour_text(minute_of_day / 60 % 24, minute_of_day % 60);
}

Result<std::filesystem::path> write_session_report(SkySession& session, const std::filesystem::path& folder, double now,
                                                   const ClockTexts& clock, bool ended) {
    // With an error code the call reports a failure instead of throwing, and a folder that already
    // exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return failure(ec.message());

    std::filesystem::path path;
    // Only a session's first report picks a name; later calls write the same file again.
    if (session.report_path) {
        path = *session.report_path;
    } else {
        std::string time = session.start_time_text;
        // Windows doesn't allow a colon in a file name.
        std::replace(time.begin(), time.end(), ':', '-');
        const std::string base = "Planes and ACARS report, " + session.start_date_text + ", " + time;
        path = folder / path_from_utf8(base + ".txt");
        // Tries " (2)", " (3)" and so on until a name is free, so that an earlier report isn't
        // overwritten.
        for (unsigned n = 2; path_taken(path); ++n)
            path = folder / path_from_utf8(base + " (" + std::to_string(n) + ").txt");
    }

    if (auto written = write_file_whole(path, session_report_text(session, now, clock, ended)); !written)
        return failure(written.error());
    // Noted before the records are touched, so that a later call reuses this file even when saving
    // the records fails.
    session.report_path = path;

    // Records that are there but out of reach stay as they are, rather than being written over
    // with this session's alone.
    auto records = read_plane_records(folder);
    if (!records) return path;
    const SessionStatistics candidates = session_statistics(session);
    for (std::size_t kind = 0; kind < record_kinds; ++kind) {
        const auto& candidate = candidates[kind];
        auto& record = (*records)[kind];
        // Only a strictly greater value replaces a record, so a tie keeps the older one with its
        // date.
        if (candidate && (!record || candidate->value > record->value)) record = candidate;
    }
    if (auto written =
            write_file_whole(folder / path_from_utf8(plane_records_file_name), write_plane_records(*records));
        !written)
        return failure(written.error());
    return path;
}

}  // namespace bw
