#pragma once
// The planes-and-ACARS session report: its text, the file in the "Plane reports" folder, the
// session's candidates for the five all-time records and the update of "Plane records.txt".
//
// A reading no other reading of the same plane agrees with (a plane heard once, a garbled
// message) counts for nothing: not the farthest or closest plane, not a record.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "src/base/result.h"
#include "src/base/text.h"
#include "src/sky/skysession/records.h"
#include "src/sky/skysession/session.h"

namespace bw {

// The session's candidates for the records, in the records' shape and order.
using SessionStatistics = PlaneRecords;

// Which tests a plane's readings pass against the other readings of the same plane within 300
// seconds: the place (at most a quarter mile a second apart, plus 2 miles), the height (from
// -1,500 to 60,000 feet, at most 100 feet a second apart, plus 1,000) and the speed (up to 750
// knots, at most 100 knots apart).
struct ReadingAgreement {
    bool position = false;
    bool height = false;
    bool speed = false;
};
// One for each point of the track, in its order.
std::vector<ReadingAgreement> reading_agreement(const std::vector<TrackPoint>& track);

SessionStatistics session_statistics(const SkySession& session);

// "United Airlines 42, 182 miles northwest, 37,000 feet", or "..., height not known" when the
// height didn't agree.
std::string farthest_reading_text(const SessionPlane& plane, const TrackPoint& reading, bool height_agreed,
                                  std::int32_t altitude_feet);

// "December 18, 2026, 3:07 PM": the date at the index (empty beyond the list) and the clock time.
std::string reading_time_text(const std::vector<std::string>& dates, std::size_t date_index,
                              std::uint16_t minute_of_day);

// The whole report, lines ending in CR LF. `elapsed` is the session seconds now, `now` the clock
// texts of this moment, and `stopped` whether the session has ended.
std::string session_report_text(const SkySession& session, double elapsed, const ClockTexts& now, bool stopped);

// Writes the report into the folder, as "Planes and ACARS report, {date}, {time}.txt" (counting up
// from " (2)" past names already taken) the first time and into the same file after that, then
// brings "Plane records.txt" up to date from the session. A records file that is there but can't
// be read is left as it is. Gives the report's path, or what went wrong.
Result<std::filesystem::path> write_session_report(SkySession& session, const std::filesystem::path& folder, double now,
                                                   const ClockTexts& clock, bool ended);

}  // namespace bw
