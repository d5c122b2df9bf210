/*
 * Predicts when an orbiting station can be seen from a place on the ground and what its radio
 * signal sounds like there. Two-line elements come from a saved copy or a download, are parsed
 * into propagator constants with an epoch in Unix seconds, and feed look_from, which the pass
 * search and the Doppler figures both rest on. The pass search runs on its own thread and hands
 * its outcome back as an event, which the receiving side drains into its list of passes and its
 * status. The last routines turn passes into sentences. Times are Unix seconds, angles are degrees
 * outside the trigonometry and distances are kilometres.
 */
#include "src/ham/iss.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/base/clock.h"
#include "src/base/files.h"
#include "src/base/geo.h"
#include "src/base/text.h"
#include "src/base/unicode.h"

namespace bw {
namespace {

// WGS-84, on which the observer stands.
constexpr double earth_radius_km = 6378.137;
constexpr double earth_e2 = 0.0066943799901413165;
// Has to stay 1 minus earth_e2; the two are used together in observer_at.
constexpr double one_minus_e2 = 0.9933056200098587;
constexpr double light_km_s = 299'792.458;
// Noon on 1 January 2000, from which the sidereal time formula counts.
constexpr double j2000_unix = 946'728'000.0;
constexpr double julian_year_s = 31'557'600.0;
constexpr double to_radians = 0.017453292519943295;
constexpr double to_degrees = 57.29577951308232;
constexpr double two_pi = 6.283185307179586;

// A saved copy younger than this is used without downloading.
constexpr double fresh_file_seconds = 43'200.0;
// Saved elements whose epoch is younger than this stand in for a failed download.
constexpr double usable_elements_seconds = 1'209'600.0;
// The stick sits this far below the heard frequency.
constexpr std::int64_t tuning_offset_hz = 250'000;

// The observer's position and the sines and cosines of its place, worked out once.
struct Observer {
    // Kilometres in the frame that turns with the Earth: x through the Greenwich meridian on the
    // equator, z through the north pole.
    double x, y, z;
    double sin_lat, cos_lat, sin_lon, cos_lon;
};

// Places the observer on the ellipsoid itself, with no height above it. On the equator at
// longitude 0 this gives x = 6378.137; at a pole z comes to about 6356.75, the shorter polar
// radius.
Observer observer_at(double latitude, double longitude) {
    const double phi = latitude * to_radians;
    const double lambda = longitude * to_radians;
    Observer o{};
    o.sin_lat = std::sin(phi);
    o.cos_lat = std::cos(phi);
    o.sin_lon = std::sin(lambda);
    o.cos_lon = std::cos(lambda);
    const double n = earth_radius_km / std::sqrt(1.0 - earth_e2 * o.sin_lat * o.sin_lat);
    o.x = n * o.cos_lat * o.cos_lon;
    o.y = n * o.cos_lat * o.sin_lon;
    o.z = n * one_minus_e2 * o.sin_lat;
    return o;
}

// Greenwich mean sidereal time (IAU 1982) in radians, 0 up to 2 pi; UTC stands in for UT1.
double earth_rotation_angle(double time) {
    // Julian centuries of 36,525 days since 2000; negative before then.
    const double t = (time - j2000_unix) / julian_year_s / 100.0;
    const double gmst_seconds = 67'310.54841 + 3'164'400'184.812866 * t + 0.093104 * t * t - 0.0000062 * t * t * t;
    // 86,400 seconds of time make 360 degrees, so 240 seconds are one degree. At t = 0 the
    // 67,310.5 seconds give about 280.46 degrees.
    double theta = std::fmod(gmst_seconds * to_radians / 240.0, two_pi);
    // fmod keeps the sign of its first argument, so times before 2000 can arrive here negative.
    if (theta < 0.0) theta += two_pi;
    return theta;
}

// Brings any finite angle into 0 up to but not including 360: -90 becomes 270.
double reduced_azimuth(double degrees) {
    double a = std::fmod(degrees, 360.0);
    if (a < 0.0) a += 360.0;
    // -1e-15 raised by 360 rounds to 360 itself.
    if (a >= 360.0) a -= 360.0;
    return a;
}

// Direction and distance of the station from the observer at a Unix time. The propagator's
// position is turned into the Earth's rotating frame, the observer is subtracted, and the rest is
// split into east, north and up. None when the propagator gives no position, so callers must allow
// for that.
std::optional<LookAngles> look_from(const OrbitElements& orbit, const Observer& o, double time) {
    // The propagator counts minutes from the epoch of the elements, not seconds.
    const auto p = sgp4::propagate(orbit.constants, (time - orbit.epoch) / 60.0);
    if (!p) return std::nullopt;
    const double theta = earth_rotation_angle(time);
    const double c = std::cos(theta), s = std::sin(theta);
    // A turn about the polar axis by the sidereal angle; z is unchanged by it. Without it the
    // station would be compared with an observer in another frame.
    const double xe = c * p->x + s * p->y;
    const double ye = -s * p->x + c * p->y;
    const double ze = p->z;
    const double rx = xe - o.x, ry = ye - o.y, rz = ze - o.z;
    const double range = std::sqrt(rx * rx + ry * ry + rz * rz);
    const double east = -o.sin_lon * rx + o.cos_lon * ry;
    const double north = -o.sin_lat * o.cos_lon * rx - o.sin_lat * o.sin_lon * ry + o.cos_lat * rz;
    const double up = o.cos_lat * o.cos_lon * rx + o.cos_lat * o.sin_lon * ry + o.sin_lat * rz;
    LookAngles angles;
    angles.range = range;
    // Rounding can push the ratio just past 1 when the station is overhead, and asin would then
    // give NaN.
    angles.elevation = std::asin(std::clamp(up / range, -1.0, 1.0)) * to_degrees;
    // East goes first so that the angle runs clockwise from north: due east gives 90, due west -90
    // and so 270.
    angles.azimuth = reduced_azimuth(std::atan2(east, north) * to_degrees);
    return angles;
}

// A moment with no position counts as down. The horizon is the geometric one at 0 degrees, without
// refraction.
bool is_up(const OrbitElements& orbit, const Observer& o, double time) {
    const auto a = look_from(orbit, o, time);
    return a && a->elevation >= 0.0;
}

// The first moment of the other state in (low, high], to within a second: the state at `low` is
// known, that at `high` differs.
double crossing(const OrbitElements& orbit, const Observer& o, double low, double high, bool low_state) {
    // Halves the interval, keeping the known state at `low`. A 30-second step needs five halvings
    // to come to 0.94 seconds.
    while (high - low > 1.0) {
        const double mid = (low + high) / 2.0;
        if (is_up(orbit, o, mid) == low_state)
            low = mid;
        else
            high = mid;
    }
    // The upper end is already in the new state: a rise returned here is above the horizon, a set
    // just below it.
    return high;
}

// The frequency received when `sent` is transmitted, from the change in distance. Moving away at 7
// km/s, 145,800,000 Hz is heard at 145,796,596 Hz.
std::optional<std::uint32_t> heard_frequency(const OrbitElements& orbit, const Observer& o, std::uint32_t sent,
                                             double time) {
    // The two moments lie exactly one second apart, so the difference of their ranges is a speed
    // in km/s without a division.
    const auto after = look_from(orbit, o, time + 0.5);
    const auto before = look_from(orbit, o, time - 0.5);
    if (!after || !before) return std::nullopt;
    const double range_rate = after->range - before->range;  // km/s, positive moving away
    const double heard = std::round((1.0 - range_rate / light_km_s) * static_cast<double>(sent));
    // Clamped before the cast, because converting a double outside the target's range is
    // undefined.
    return static_cast<std::uint32_t>(std::clamp(heard, 0.0, 4'294'967'295.0));
}

// Two unsigned 32-bit frequencies can differ by more than a signed 32-bit number holds, so the
// result stops at its limits instead of wrapping.
std::int32_t difference(std::int64_t heard, std::int64_t sent) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(heard - sent, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Splits into lines without trailing blanks and drops the empty ones. The views point into `text`,
// which must outlive them. Leading blanks stay, so an indented line will not match the prefixes
// looked for in parse_orbit_elements.
std::vector<std::string_view> element_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        // A last line without a newline ends at the end of the text; find's npos is cut down to
        // that.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                                 line.back() == '\v' || line.back() == '\f'))
            line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

WallTime wall_time_of(double unix_time) {
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(unix_time)));
}

// Removes the odd second that arises when two clock readings fall on either side of a tick.
double round_to_minutes(double seconds) {
    return std::round(seconds / 60.0) * 60.0;
}

}  // namespace

std::pair<double, double> great_circle_miles(double lat1, double lon1, double lat2, double lon2) {
    const DistanceAndBearing d = distance_and_bearing(lat1, lon1, lat2, lon2);
    return {d.miles, d.degrees};
}

// Takes the first line starting with "1 " and requires the next non-empty line to start with "2 ",
// so a name line ahead of them is skipped. If that pair doesn't fit, no later pair is tried.
std::optional<OrbitElements> parse_orbit_elements(std::string_view text) {
    const std::vector<std::string_view> lines = element_lines(text);
    const auto first = std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return l.starts_with("1 "); });
    if (first == lines.end() || first + 1 == lines.end() || !(first + 1)->starts_with("2 ")) return std::nullopt;
    const auto elements = sgp4::read_two_line_elements(*first, *(first + 1));
    if (!elements) return std::nullopt;
    const auto constants = sgp4::make_constants(*elements);
    if (!constants) return std::nullopt;
    const std::int64_t days = days_from_civil(elements->year, elements->month, elements->day);
    // The epoch is added up in whole microseconds and turned into a double only once, at the end;
    // anything finer is dropped.
    const std::int64_t microseconds = (days * 86'400 + elements->seconds) * 1'000'000 + elements->nanoseconds / 1'000;
    return OrbitElements{*constants, static_cast<double>(microseconds) / 1'000'000.0};
}

std::optional<LookAngles> look_angles(const OrbitElements& orbit, double latitude, double longitude, double time) {
    return look_from(orbit, observer_at(latitude, longitude), time);
}

// Samples the horizon state every 30 seconds and refines each change with crossing. A pass that
// lies wholly between two samples goes unnoticed. Passes come out in order of rise.
std::vector<IssPass> find_passes(const OrbitElements& orbit, double latitude, double longitude, double start,
                                 double hours) {
    std::vector<IssPass> passes;
    const double end = start + hours * 3'600.0;
    const Observer o = observer_at(latitude, longitude);
    bool up = is_up(orbit, o, start);
    std::optional<double> rise;
    // A pass already under way has its rise set to `start`, so its rise azimuth is the one at that
    // moment, not at the horizon.
    if (up) rise = start;
    for (std::int64_t step = 0;; ++step) {
        // Multiplied from the step number instead of summed, so rounding doesn't build up over 48
        // hours, which are 5,760 steps.
        const double t = start + 30.0 * static_cast<double>(step);
        if (!(t < end)) break;
        const double next = t + 30.0;
        const bool next_up = is_up(orbit, o, next);
        if (next_up && !up) {
            rise = crossing(orbit, o, t, next, false);
        } else if (!next_up && up && rise) {
            IssPass pass;
            pass.rise = *rise;
            pass.set = crossing(orbit, o, t, next, true);
            // The peak is the best of samples taken every 5 seconds from the rise; on a tie the
            // earlier one stays.
            double highest = -90.0;
            pass.highest_time = pass.rise;
            for (std::int64_t k = 0;; ++k) {
                const double s = pass.rise + 5.0 * static_cast<double>(k);
                if (s > pass.set) break;
                const auto a = look_from(orbit, o, s);
                const double elevation = a ? a->elevation : -90.0;
                if (elevation > highest) {
                    highest = elevation;
                    pass.highest_time = s;
                }
            }
            // Also turns the starting value of -90 into 0 when no sample gave a position.
            pass.highest_elevation = std::max(highest, 0.0);
            const auto at_rise = look_from(orbit, o, pass.rise);
            const auto at_set = look_from(orbit, o, pass.set);
            pass.rise_azimuth = at_rise ? at_rise->azimuth : 0.0;
            pass.set_azimuth = at_set ? at_set->azimuth : 0.0;
            // The last step can reach past `end`, so a set found there may be too late. A pass
            // still up at the end is left out altogether.
            if (pass.set <= end) passes.push_back(pass);
            rise.reset();
        }
        up = next_up;
    }
    return passes;
}

std::optional<std::uint32_t> doppler_frequency(const OrbitElements& orbit, double latitude, double longitude,
                                               std::uint32_t sent, double time) {
    return heard_frequency(orbit, observer_at(latitude, longitude), sent, time);
}

// The shift in Hz, positive while the station approaches; 0 without elements, a home place or a
// position.
std::int32_t doppler_offset(std::uint32_t sent, const std::optional<OrbitElements>& orbit,
                            const std::optional<HomeLocation>& place, double time) {
    if (!orbit || !place) return 0;
    const auto heard = doppler_frequency(*orbit, place->latitude, place->longitude, sent, time);
    return heard ? difference(*heard, sent) : 0;
}

// The stick's centre frequency and the shift, both for the present moment. With 145,800,000 sent
// and 145,803,000 heard, the centre is 145,553,000 and the shift 3,000. Without elements or a
// place, `sent` itself counts as heard.
std::pair<std::uint32_t, std::int32_t> doppler_tuning(std::uint32_t sent, const std::optional<OrbitElements>& orbit,
                                                      const std::optional<HomeLocation>& place) {
    std::int64_t heard = sent;
    if (orbit && place) {
        if (const auto h = doppler_frequency(*orbit, place->latitude, place->longitude, sent, unix_now_seconds()))
            heard = *h;
    }
    // Signed 64-bit arithmetic lets a heard frequency under 250 kHz stop at 0 instead of wrapping
    // round.
    const auto centre =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(heard - tuning_offset_hz, 0, 4'294'967'295));
    return {centre, difference(heard, sent)};
}

std::filesystem::path orbit_file_path() {
    return program_folder() / orbit_file_name;
}

// A file that can't be read and one that doesn't parse both give none.
std::optional<OrbitElements> read_orbit_file(const std::filesystem::path& file) {
    const auto bytes = read_file_bytes(file);
    if (!bytes) return std::nullopt;
    return parse_orbit_elements(valid_utf8(*bytes));
}

std::optional<OrbitElements> iss_read_orbit_file() {
    return read_orbit_file(orbit_file_path());
}

CurlRequest orbit_request() {
    CurlRequest request;
    request.url = std::string(BW_CELESTRAK_BASE) + "/NORAD/elements/gp.php?CATNR=25544&FORMAT=TLE";
    // A name and two 69-column lines stay far below this limit.
    request.largest_body = 10'000;
    request.seconds = 20;
    request.user_agent = "Brindlewicks-SDR";
    return request;
}

Result<OrbitElements> fetch_space_station_orbit(double now) {
    return fetch_space_station_orbit(now, orbit_file_path(), [](const CurlRequest& r) { return run_curl(r); });
}

// Tries three sources in turn: a saved copy written within 12 hours, a download, then the saved
// copy again if its epoch is under 14 days old. With a 13-hour-old file and a 3-day-old epoch it
// downloads, and falls back on the file if that fails.
Result<OrbitElements> fetch_space_station_orbit(double now, const std::filesystem::path& file,
                                                const OrbitFetch& fetch) {
    const std::optional<OrbitElements> saved = read_orbit_file(file);
    const bool saved_usable = saved && now - saved->epoch < usable_elements_seconds;

    // With the error code a missing file doesn't throw; it just rules out the fresh copy.
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(file, ec);
    if (!ec && saved) {
        // The file clock may count from another epoch than Unix time, so it is converted before
        // being compared with `now`.
        const double modified_at =
            std::chrono::duration<double>(std::chrono::file_clock::to_sys(modified).time_since_epoch()).count();
        // A copy dated in the future is fresh too, but never with elements too old to trust.
        if (modified_at >= 0.0 && now - modified_at < fresh_file_seconds && saved_usable) return *saved;
    }

    const std::optional<std::string> answer = fetch(orbit_request());
    if (!answer) {
        if (saved_usable) return *saved;
        return failure(orbit_fetch_failed_text);
    }
    const std::string text = valid_utf8(*answer);
    // Parsed before anything is written, so an unreadable answer can't replace the saved copy.
    const std::optional<OrbitElements> fetched = parse_orbit_elements(text);
    if (!fetched) {
        if (saved_usable) return *saved;
        return failure(orbit_answer_unreadable_text);
    }
    // Written whole: other pass threads and the listeners read it at any time. A folder that
    // can't be written to only means downloading again next time.
    (void)write_file_whole(file, text);
    return *fetched;
}

// Body of the computing thread, which owns its context. It sends one event with either passes or
// an error; after an exception there may be none, and the receiver then keeps what it had.
void iss_pass_thread(PassContext context) {
    try {
        const double now = unix_now_seconds();
        const Result<OrbitElements> orbit = context.fetch ? context.fetch(now) : fetch_space_station_orbit(now);
        PassEvent event;
        if (orbit) {
            // Starts 15 minutes back so that a pass now under way gets its real rise. The 48 hours
            // count from there, which leaves 47 and three quarters ahead.
            event.passes = find_passes(*orbit, context.latitude, context.longitude, now - 900.0, 48.0);
        } else {
            event.kind = PassEvent::Kind::Error;
            event.error = orbit.error();
        }
        context.events.send(std::move(event));
    } catch (...) {
        // Nothing may escape the thread; the next computation tries again.
    }
    // Signalled after the send, so the event is already waiting when the receiver wakes, and also
    // after an exception.
    context.notice.signal();
}

// Applies the waiting events in order, so the last one decides. An error sets the status but
// leaves the earlier passes in place; new passes clear the status.
void take_pass_events(Receiver<PassEvent>& receiver, std::vector<IssPass>& passes, std::optional<std::string>& status) {
    while (auto event = receiver.try_receive()) {
        switch (event->kind) {
            case PassEvent::Kind::Passes:
                passes = std::move(event->passes);
                status.reset();
                break;
            case PassEvent::Kind::Error:
                status = std::move(event->error);
                break;
        }
    }
}

// Reads the local calendar as if it were UTC and subtracts the real UTC. If the second ticks
// between the two readings, 3,599 is rounded to 3,600.
double utc_offset_seconds() {
    const LocalTime local = clock().local_now();
    const double utc = std::floor(unix_now_seconds());
    return round_to_minutes(static_cast<double>(seconds_of_calendar(local)) - utc);
}

// The offset in force at `time` itself, so a pass after a clock change is given in the hour that
// will then apply.
double utc_offset_at(double time) {
    const LocalTime local = clock().local_at(wall_time_of(time));
    return round_to_minutes(static_cast<double>(seconds_of_calendar(local)) - std::floor(time));
}

// `time` is shifted by its own offset and `now` by the caller's `offset`; the days are compared
// after that.
std::string time_of_day_text(double time, double offset, double now) {
    // Begins with Thursday because day 0, 1 January 1970, was one.
    static constexpr const char* weekdays[] = {"Thursday", "Friday",  "Saturday", "Sunday",
                                               "Monday",   "Tuesday", "Wednesday"};
    const double local = time + utc_offset_at(time);
    const auto day = static_cast<std::int64_t>(std::floor(local / 86'400.0));
    const auto today = static_cast<std::int64_t>(std::floor((now + offset) / 86'400.0));
    // Seconds since local midnight. A local time of 104,400 is day 1 with 18,000 seconds left, so
    // Friday, hour 5, minute 0.
    const auto seconds = static_cast<std::int64_t>(local - static_cast<double>(day) * 86'400.0);
    const auto hour = static_cast<int>(seconds / 3'600);
    const auto minute = static_cast<int>(seconds / 60 - hour * 60);
    const std::string clock_text = twelve_hour_text(hour, minute);
    if (day - today == 1) return "tomorrow at " + clock_text;
    if (day == today) return "today at " + clock_text;
    // The remainder of a negative day is negative in C++; adding 7 keeps the index in range, so
    // day -1 gives 6, Wednesday.
    return std::string(weekdays[((day % 7) + 7) % 7]) + " at " + clock_text;
}

std::string pass_text(const IssPass& pass, double offset, double now) {
    // A very short pass still counts as 1 minute; 390 seconds round to 7.
    const auto minutes = std::max<std::int64_t>(1, std::llround((pass.set - pass.rise) / 60.0));
    std::string rise = time_of_day_text(pass.rise, offset, now);
    // Only an ASCII first byte is raised, since changing one byte of a longer UTF-8 character
    // would break it.
    if (!rise.empty() && static_cast<unsigned char>(rise[0]) < 0x80)
        rise[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rise[0])));
    return rise + ", " + std::to_string(minutes) + " minute" + (minutes == 1 ? "" : "s") + ", highest " +
           std::to_string(std::llround(pass.highest_elevation)) + " degrees, from the " +
           std::string(compass_word(pass.rise_azimuth)) + " to the " + std::string(compass_word(pass.set_azimuth));
}

// The first pass in the list that rises within the next 10 minutes and climbs to at least 10
// degrees. One that has already risen is passed over. Nothing is remembered here, so the same pass
// comes back on each call until it rises.
std::optional<IssPass> pass_to_warn(const std::vector<IssPass>& passes, double now) {
    for (const IssPass& pass : passes)
        if (pass.rise > now && pass.rise - now <= 600.0 && pass.highest_elevation >= 10.0) return pass;
    return std::nullopt;
}

std::string pass_warning_text(const IssPass& pass, double now) {
    // Time left until the rise, at least 1 minute: 600 seconds give 10, and 20 seconds would round
    // to 0 but give 1.
    const auto minutes = std::max<std::int64_t>(1, std::llround((pass.rise - now) / 60.0));
    return "The space station passes over in " + std::to_string(minutes) + " minute" + (minutes == 1 ? "" : "s") +
           ", highest " + decimal_text(pass.highest_elevation, 0) + " degrees, from the " +
           std::string(compass_word(pass.rise_azimuth)) + " to the " + std::string(compass_word(pass.set_azimuth)) +
           ".";
}

}  // namespace bw
