// The text of the planes-and-ACARS session report.
#include <algorithm>
#include <array>
#include <compare>
#include <optional>
#include <string_view>
#include <utility>

#include "src/base/files.h"
#include "src/sky/skysession/plane_texts.h"
#include "src/sky/skysession/report.h"
#include "src/sky/skysession/shared_texts.h"

namespace bw {

namespace {

// Caps both the number in the heading and the numbered list in add_position_lines, so the two
// agree.
constexpr std::size_t farthest_shown = 5;
// Indexed by the same k as record_names, the candidates and the stored records, so a new kind
// needs its entry at the same place; an entry left out would be false. Where it is false,
// add_record_lines leaves out `what` and prints just the value and, for a beaten record, the old
// `when`.
constexpr std::array<bool, record_kinds> record_has_unit{true, true, true, false, false};

// A confirmed point's text: where it was and when, "..., at 3:07 PM".
std::string point_text(const SessionPlane& plane, const TrackPoint& point, const ReadingAgreement& agreed) {
    // An unknown altitude is passed as 0, so the agreement flag has to tell the text whether a
    // height is known. Minute 907 splits into hour 15 and minute 7, which reads 3:07 PM.
    return farthest_reading_text(plane, point, agreed.height, point.altitude_feet.value_or(0)) + ", at " +
           twelve_hour_text(point.minute_of_day / 60 % 24, point.minute_of_day % 60);
}

// The clock time of a record's "when": what follows its last ", ".
std::string_view time_part(std::string_view when) {
    // The search runs from the end because the date has a comma of its own: "December 18, 2026,
    // 3:07 PM" gives "3:07 PM". Text without ", " comes back whole. The result is a view into the
    // caller's string and must not outlive it.
    const auto comma = when.rfind(", ");
    return comma == std::string_view::npos ? when : when.substr(comma + 2);
}

std::string listened_text(const SkySession& session) {
    // The test for both has to come first, or a session that listened to both would be described
    // by one of them alone.
    if (session.planes_listened && session.acars_listened) return "planes overhead and ACARS";
    if (session.planes_listened) return "planes overhead only";
    if (session.acars_listened) return "ACARS only";
    return "nothing";
}

struct PlaneCounts {
    std::uint64_t all = 0, overhead = 0, acars = 0, both = 0;
};

// The groups overlap: a plane heard both ways adds to `overhead`, `acars` and `both`. Five
// overhead and three by ACARS, two of them the same planes, make six in all. The message count is
// used for ACARS because `acars_at` is cleared when its window closes.
PlaneCounts plane_counts(const SkySession& session) {
    PlaneCounts c;
    for (const SessionPlane& p : session.planes) {
        ++c.all;
        if (p.heard_overhead) ++c.overhead;
        if (p.acars_count > 0) ++c.acars;
        if (p.heard_overhead && p.acars_count > 0) ++c.both;
    }
    return c;
}

// The positions line and the farthest, closest lines, from one pass over the confirmed points.
void add_position_lines(const SkySession& session, std::vector<std::string>& lines,
                        std::vector<std::string>& farthest_lines, std::string& closest_line) {
    // `points` counts every track point, the left-out ones too, so 40 received with 3 left out
    // means 37 were compared.
    std::uint64_t points = 0, left_out = 0;
    std::vector<std::pair<std::string, double>> farthest;
    std::optional<std::pair<std::string, double>> closest;
    for (const SessionPlane& plane : session.planes) {
        // The flags run parallel to the track, so the one index i serves both.
        const auto agreement = reading_agreement(plane.track);
        // An index and not a distance, since the text also needs the point's height, time and flag
        // once the plane's whole track has been seen.
        std::optional<std::size_t> plane_farthest;
        for (std::size_t i = 0; i < plane.track.size(); ++i) {
            ++points;
            if (!agreement[i].position) {
                ++left_out;
                continue;
            }
            const double miles = plane.track[i].miles;
            // Each plane gives at most one entry to the farthest list, so a single distant plane
            // can't fill it. Of equal distances the earlier point stays.
            if (!plane_farthest || miles > plane.track[*plane_farthest].miles) plane_farthest = i;
            // The closest point is sought across all planes at once, so its text is built again at
            // each new minimum. Equal distances keep the one found first.
            if (!closest || miles < closest->second)
                closest = std::pair{point_text(plane, plane.track[i], agreement[i]), miles};
        }
        // A plane with no confirmed position adds no entry, which is how the list can be empty
        // although positions were received.
        if (plane_farthest)
            farthest.emplace_back(point_text(plane, plane.track[*plane_farthest], agreement[*plane_farthest]),
                                  plane.track[*plane_farthest].miles);
    }

    std::string positions = "Positions received: " + count_number_text(points);
    if (left_out > 0)
        positions += " (" + count_number_text(left_out) +
                     " left out of the farthest, closest and records, because no other reading of the same plane "
                     "agreed with " +
                     (left_out == 1 ? "it" : "them") + ": a plane heard only once, or a garbled reading)";
    lines.push_back(std::move(positions));

    // std::strong_order gives doubles a total order, even with a NaN among them, which a plain >
    // would not; std::sort-style algorithms need that. The stable sort leaves planes of equal
    // distance in session order.
    std::stable_sort(farthest.begin(), farthest.end(),
                     [](const auto& a, const auto& b) { return std::strong_order(a.second, b.second) > 0; });
    if (farthest.empty()) {
        farthest_lines.emplace_back("Farthest planes: none with a position that could be checked");
    } else {
        // The heading names the number really listed: seven planes give "The 5 farthest planes:",
        // three give "The 3 farthest planes:", and one gets the singular.
        farthest_lines.push_back(farthest.size() == 1
                                     ? std::string("The farthest plane:")
                                     : "The " + std::to_string(std::min(farthest.size(), farthest_shown)) +
                                           " farthest planes:");
        for (std::size_t i = 0; i < farthest.size() && i < farthest_shown; ++i)
            farthest_lines.push_back(std::to_string(i + 1) + ". " + farthest[i].first);
    }
    closest_line = closest ? "Closest: " + closest->first : "Closest: no position that could be checked";
}

void add_airline_lines(const SkySession& session, std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::uint64_t>> airlines;
    std::uint64_t unknown = 0;
    for (const SessionPlane& plane : session.planes) {
        // Planes without an airline are counted apart, so that their line comes last however many
        // they are.
        const auto airline = session_plane_airline(plane);
        if (!airline) {
            ++unknown;
            continue;
        }
        const auto known =
            std::find_if(airlines.begin(), airlines.end(), [&](const auto& entry) { return entry.first == *airline; });
        if (known != airlines.end())
            ++known->second;
        else
            airlines.emplace_back(*airline, 1);
    }
    // Both are empty only when the session has no planes at all. With unknown airlines alone, the
    // heading and the last line are still written.
    if (airlines.empty() && unknown == 0) {
        lines.emplace_back("Airlines: none heard");
        return;
    }
    // Most planes first, then by name. Names are unique in this list, so the order is fully
    // settled by the two tests.
    std::stable_sort(airlines.begin(), airlines.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first < b.first;
    });
    lines.emplace_back("Airlines:");
    for (const auto& [name, count] : airlines) lines.push_back(name + ": " + count_text(count, "plane", "planes"));
    if (unknown > 0)
        lines.push_back("No airline known (private planes, or no flight number heard): " +
                        count_text(unknown, "plane", "planes"));
}

// Counts planes and not readings: the hours are flags, so a plane heard from 2:50 to 3:10 counts
// once in each of the two hours. The same hour on different days shares one slot.
std::string busiest_hour_line(const SkySession& session) {
    std::array<std::uint64_t, 24> count{};
    for (const SessionPlane& plane : session.planes)
        for (unsigned h = 0; h < 24; ++h)
            if (plane.hours[h]) ++count[h];
    // std::max_element gives the first of equal maximums, so the earliest hour wins a tie. With
    // nothing heard it gives hour 0, whose count of 0 is caught next.
    const unsigned busiest = static_cast<unsigned>(std::max_element(count.begin(), count.end()) - count.begin());
    if (count[busiest] == 0) return "Busiest hour: no planes heard";
    // The end of the hour is busiest + 1, so hour_text is handed 24 when hour 23 is the busiest.
    return "Busiest hour: " + hour_text(busiest) + " to " + hour_text(busiest + 1) + ", " +
           count_text(count[busiest], "plane", "planes");
}

void add_record_lines(const SkySession& session, const SessionStatistics& candidates, std::vector<std::string>& lines) {
    // Collected apart from the report's lines because the heading depends on whether there is at
    // least one.
    std::vector<std::string> broken;
    for (std::size_t k = 0; k < record_kinds; ++k) {
        const auto& candidate = candidates[k];
        const auto& stored = session.records[k];
        if (!candidate) continue;
        const auto kind = static_cast<RecordKind>(k);
        const std::string name(record_names[k]);
        const std::string value = record_value_text(kind, *candidate);
        if (!stored) {
            // With nothing stored there is nothing to beat, so the candidate counts as broken and
            // is marked as the first one kept.
            broken.push_back(record_has_unit[k]
                                 ? name + " ever: " + value + " (" + candidate->what + "; the first one kept)"
                                 : name + " ever: " + value + " (the first one kept)");
        } else if (candidate->value > stored->value) {
            // Reached only when the candidate is strictly larger, for every kind; equalling a
            // record doesn't break it. The old holder and its time are added so the line shows
            // what was beaten.
            const std::string now_what = record_has_unit[k] ? candidate->what + "; " : std::string();
            const std::string was = record_has_unit[k] ? stored->what + ", " + stored->when : stored->when;
            broken.push_back(name + " ever: " + value + " (" + now_what + "was " + record_value_text(kind, *stored) +
                             ", " + was + ")");
        }
    }
    if (broken.empty()) {
        lines.emplace_back("No records broken this session.");
        return;
    }
    lines.emplace_back("Records broken this session:");
    lines.insert(lines.end(), broken.begin(), broken.end());
}

}  // namespace

std::string session_report_text(const SkySession& session, double elapsed, const ClockTexts& now, bool stopped) {
    // Computed once and used twice, for the highest and fastest lines and for the records, so
    // these parts can't disagree.
    const SessionStatistics candidates = session_statistics(session);
    const PlaneCounts counts = plane_counts(session);

    std::vector<std::string> lines{"Planes and ACARS session report", ""};
    lines.push_back("Started: " + session.start_date_text + ", " + session.start_time_text);
    lines.push_back(stopped ? "Stopped: " + now.date + ", " + now.time
                            : "Still listening. This report was made " + now.date + ", " + now.time +
                                  ", and is brought up to date again when the planes and ACARS windows close.");
    lines.push_back("Length: " + duration_text(elapsed));
    lines.push_back("Listened to: " + listened_text(session));
    lines.emplace_back();
    lines.push_back("Planes heard: " + count_number_text(counts.all) + " (" + count_number_text(counts.overhead) +
                    " overhead, " + count_number_text(counts.acars) + " by ACARS, " + count_number_text(counts.both) +
                    " by both)");

    // The positions line goes straight into `lines`, while the farthest and closest texts wait
    // here, because they belong further down and should not cost a second pass over the tracks.
    std::vector<std::string> farthest_lines;
    std::string closest_line;
    add_position_lines(session, lines, farthest_lines, closest_line);
    lines.emplace_back();
    lines.insert(lines.end(), farthest_lines.begin(), farthest_lines.end());
    lines.emplace_back();

    const auto& highest = candidates[static_cast<std::size_t>(RecordKind::HighestPlane)];
    const auto& fastest = candidates[static_cast<std::size_t>(RecordKind::FastestPlane)];
    // The candidate's `when` holds date and time; only the time is shown here.
    lines.push_back(highest ? "Highest: " + highest->what + ", at " + std::string(time_part(highest->when))
                            : "Highest: no height that could be checked");
    lines.push_back(fastest ? "Fastest: " + fastest->what + ", at " + std::string(time_part(fastest->when))
                            : "Fastest: no speed that could be checked");
    lines.push_back(std::move(closest_line));
    lines.emplace_back();

    // Messages already counted are reported even when the listening flag is off; the other wording
    // needs both the flag off and no messages.
    if (session.acars_listened || session.acars_messages > 0)
        lines.push_back("ACARS: " + count_text(session.acars_messages, "message", "messages") + " from " +
                        count_text(counts.acars, "plane", "planes") + " (" +
                        count_text(session.acars_pings, "empty ping", "empty pings") + " not counted)");
    else
        lines.emplace_back("ACARS: not listened to this session");
    lines.push_back("Planes heard both overhead and by ACARS: " + count_number_text(counts.both));
    lines.emplace_back();
    add_airline_lines(session, lines);
    lines.emplace_back();
    lines.push_back(busiest_hour_line(session));
    lines.emplace_back();
    add_record_lines(session, candidates, lines);
    return join_crlf(lines);
}

}  // namespace bw
