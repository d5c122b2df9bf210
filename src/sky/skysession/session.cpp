/*
 * Merges overhead planes and ACARS messages into one list of planes, then answers who is heard
 * now, in what order and what is spoken. note_planes and note_acars bring data in: each finds or
 * adds the plane, refreshes its fields and times, and may add a track point. Matching goes from
 * the surest sign to the weakest, address or tail number before flight, and a plane first known by
 * ACARS takes its address when it turns up overhead. heard_now, talking_order and
 * talking_planes_now read the times left behind, so their `now` must be on the same scale as the
 * one given when noting.
 */
#include "src/sky/skysession/session.h"

#include <algorithm>
#include <chrono>
#include <compare>
#include <limits>
#include <utility>

#include "src/base/geo.h"
#include "src/base/unicode.h"
#include "src/sky/places.h"
#include "src/sky/planelog.h"
#include "src/sky/skysession/plane_texts.h"
#include "src/sky/skysession/shared_texts.h"

namespace bw {

namespace {

// Planes updates closer together than this add no track point.
constexpr double track_spacing_seconds = 4.0;
// A plane is heard now when listed overhead this recently, or heard by ACARS this recently.
constexpr double overhead_now_seconds = 60.0;
constexpr double acars_now_seconds = 600.0;
// The distance keys of the talking order for planes without a distance: overhead now without a
// position (half the largest double), and not overhead now (the largest).
constexpr double no_position_key = 8.988465674311579e307;
// Both keys lie far beyond any distance on Earth, about 12,500 miles at most, so a real distance
// sorts before them.
constexpr double not_overhead_key = std::numeric_limits<double>::max();

// Blank text becomes none, which lets note_acars keep a tail number or flight already known when a
// later message lacks it.
std::optional<std::string> trimmed_or_none(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

bool overhead_now(const SessionPlane& plane, double now) {
    // The limit is included: a plane last listed at 100.0 is still overhead at 160.0. One with no
    // time, because it wasn't listed or the time was cleared, is not.
    return plane.overhead_at && now - *plane.overhead_at <= overhead_now_seconds;
}

bool acars_now(const SessionPlane& plane, double now) {
    return plane.acars_at && now - *plane.acars_at <= acars_now_seconds;
}

// The same place and the same height (both unknown, or both known and equal) as the point.
bool unchanged(const TrackPoint& last, double latitude, double longitude, const std::optional<std::int32_t>& altitude) {
    // The comparison is exact, so it filters out repeats of one report; the smallest change of
    // place or height makes a new point.
    return last.latitude == latitude && last.longitude == longitude && last.altitude_feet == altitude;
}

}  // namespace

// The start date is put into `dates` at once, so date index 0 means the day the session began.
SkySession::SkySession(const ClockTexts& now, std::optional<HomeLocation> home_place, PlaneRecords start_records,
                       SteadyTime start)
    : home(home_place),
      start_date_text(now.date),
      start_time_text(now.time),
      dates{now.date},
      records(std::move(start_records)),
      started(start) {}

SkySession::Moment SkySession::note_moment(const ClockTexts& clock) {
    // Only the last date is compared, so a new entry appears when the day changes. After this line
    // the list can't be empty, which keeps size() - 1 below from wrapping.
    if (dates.empty() || dates.back() != clock.date) dates.push_back(clock.date);
    Moment m;
    m.minute = clock_text_minutes(clock.time);
    m.hour = static_cast<std::size_t>(m.minute / 60 % 24);
    // The index has to fit one byte: the 256th date gets 255, and so does the 300th.
    m.date_index = static_cast<std::uint8_t>(std::min<std::size_t>(dates.size() - 1, 255));
    return m;
}

void SkySession::note_planes(std::span<const Plane* const> heard, double now, const ClockTexts& clock) {
    // Noted once for the whole update, so its planes share one minute and date; an empty list can
    // still add a date.
    const Moment moment = note_moment(clock);
    for (const Plane* plane : heard) {
        // The lookup may add to `planes` and move its elements, so the reference is taken from the
        // index afterwards and not kept across rounds.
        const std::size_t i = find_or_add_overhead_plane(*this, plane->address, plane->call_sign);
        SessionPlane& p = planes[i];
        p.overhead = *plane;
        p.overhead_at = now;
        p.heard_overhead = true;
        // An update without a call sign leaves the known one in place, although `overhead` itself
        // is replaced whole.
        if (plane->call_sign) p.call_sign = plane->call_sign;
        p.hours[moment.hour] = true;
        // The plane counts as heard before this point; without a home or a position only the track
        // point is skipped, since its distance can't be worked out.
        if (!home || !plane->position) continue;
        if (!p.track.empty()) {
            const TrackPoint& last = p.track.back();
            // Measured from the last point of either source. After a point at 100.0, one at 103.5
            // is skipped and one at 104.0 may be added.
            if (now - last.at < track_spacing_seconds) continue;
            if (unchanged(last, plane->position->latitude, plane->position->longitude, plane->altitude)) continue;
        }
        const auto where = distance_and_bearing(home->latitude, home->longitude, plane->position->latitude,
                                                plane->position->longitude);
        // The values follow TrackPoint's order of declaration, so a field added or moved there
        // must be matched here and in note_acars.
        p.track.push_back(TrackPoint{plane->speed, plane->altitude, now, plane->position->latitude,
                                     plane->position->longitude, where.miles, where.degrees, moment.minute,
                                     moment.date_index});
    }
}

void SkySession::note_acars(const AcarsMessage& message, const AcarsPlainWords& plain_words, double now,
                            const ClockTexts& clock) {
    // A ping belongs to no plane and adds no date.
    if (acars_is_ping(message)) {
        ++acars_pings;
        return;
    }
    ++acars_messages;
    const Moment moment = note_moment(clock);
    const auto tail = trimmed_or_none(message.tail);
    const auto flight = trimmed_or_none(message.flight);

    // Existing planes are searched first, so a new one is made only when neither tail number nor
    // flight fits.
    std::optional<std::size_t> found = find_message_plane(*this, message);
    if (!found && tail) {
        // A US tail number gives the new plane its address right away, so a later planes update
        // finds it by address. It is not marked as heard overhead.
        if (const auto address = icao_from_n_number(*tail)) found = find_or_add_overhead_plane(*this, *address, {});
    }
    if (!found) {
        // Reached without a tail number or with one that yields no address. The plane stays
        // without an address until an overhead plane claims it; a message with neither tail nor
        // flight also gets its own plane.
        planes.emplace_back();
        found = planes.size() - 1;
    }
    SessionPlane& p = planes[*found];
    if (tail) p.tail_number = tail;
    if (flight) p.flight = flight;
    p.acars_at = now;
    ++p.acars_count;
    p.hours[moment.hour] = true;
    p.recent_acars.push_back({clock.time, plain_words.words});
    // Adding first and dropping the oldest after it keeps the list at 20: the 21st message pushes
    // out the first.
    if (p.recent_acars.size() > recent_acars_kept) p.recent_acars.erase(p.recent_acars.begin());

    // A place from ACARS is taken however soon after the last point it comes.
    if (!plain_words.position || !home) return;
    const AcarsPosition& at = *plain_words.position;
    // Repeats of the last place and height are still dropped, whichever source gave that point.
    if (!p.track.empty() && unchanged(p.track.back(), at.latitude, at.longitude, plain_words.altitude)) return;
    const auto where = distance_and_bearing(home->latitude, home->longitude, at.latitude, at.longitude);
    p.track.push_back(TrackPoint{std::nullopt, plain_words.altitude, now, at.latitude, at.longitude, where.miles,
                                 where.degrees, moment.minute, moment.date_index});
}

double session_seconds(const SkySession& session) {
    // Seconds as a double, fractions included, from the steady clock, so setting the wall clock
    // doesn't shift session times.
    return std::chrono::duration<double>(clock().steady_now() - session.started).count();
}

std::size_t find_or_add_overhead_plane(SkySession& session, std::uint32_t address,
                                       const std::optional<std::string>& call_sign) {
    auto& planes = session.planes;
    // The address is tried over the whole list before any weaker match, so a known plane isn't
    // confused with an ACARS plane of the same flight.
    for (std::size_t i = 0; i < planes.size(); ++i)
        if (planes[i].address == address) return i;
    // A plane first heard by ACARS becomes the plane heard overhead.
    const auto tail = n_number_from_icao(address);
    const std::string tail_key = tail ? identity_key(*tail) : std::string();
    for (std::size_t i = 0; i < planes.size(); ++i) {
        SessionPlane& p = planes[i];
        // A plane that has an address got past the first loop because it is a different one, so it
        // must not be taken over by tail number or flight.
        if (p.address) continue;
        const bool by_tail = tail && p.tail_number && identity_key(*p.tail_number) == tail_key;
        const bool by_flight = call_sign && p.flight && flight_matches_callsign(*p.flight, *call_sign);
        if (by_tail || by_flight) {
            // Claiming the address makes the next update match in the first loop, and keeps the
            // plane's earlier messages and track with it.
            p.address = address;
            return i;
        }
    }
    SessionPlane made;
    made.address = address;
    planes.push_back(std::move(made));
    return planes.size() - 1;
}

std::optional<std::size_t> find_message_plane(const SkySession& session, const AcarsMessage& message) {
    const auto& planes = session.planes;
    const std::string key = identity_key(message.tail);
    const std::string_view flight = trim_white_space(message.flight);
    if (!key.empty()) {
        // The address comes first because a plane known only from overhead may have no tail number
        // to compare.
        if (const auto address = icao_from_n_number(key)) {
            for (std::size_t i = 0; i < planes.size(); ++i)
                if (planes[i].address == *address) return i;
        }
        for (std::size_t i = 0; i < planes.size(); ++i)
            if (planes[i].tail_number && identity_key(*planes[i].tail_number) == key) return i;
    }
    if (flight.empty()) return std::nullopt;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const SessionPlane& p = planes[i];
        // A plane whose tail number differs is never taken by its flight.
        if (!key.empty() && p.tail_number) continue;
        // The flight is compared with the one from ACARS as it stands, but with an overhead call
        // sign through flight_matches_callsign, as the two can be written differently.
        if ((p.flight && *p.flight == flight) || (p.call_sign && flight_matches_callsign(flight, *p.call_sign)))
            return i;
    }
    return std::nullopt;
}

bool same_identity(const PlaneIdentity& a, const PlaneIdentity& b) {
    // A field missing on either side proves nothing, so two identities with no field in common are
    // not the same. The spoken name isn't compared.
    const auto both = [](const auto& x, const auto& y) { return x && y && *x == *y; };
    return both(a.address, b.address) || both(a.tail_number, b.tail_number) || both(a.flight, b.flight) ||
           both(a.call_sign, b.call_sign);
}

bool same_plane(const PlaneIdentity& identity, const SessionPlane& plane) {
    return same_identity(identity, plane_identity(plane));
}

bool message_matches_identity(const PlaneIdentity& identity, const AcarsMessage& message) {
    const std::string key = identity_key(message.tail);
    if (!key.empty()) {
        if (identity.tail_number && identity_key(*identity.tail_number) == key) return true;
        // The identity's address is known to be present here, so a tail number that yields no
        // address can't count as equal.
        if (identity.address && icao_from_n_number(key) == identity.address) return true;
    }
    const std::string_view flight = trim_white_space(message.flight);
    if (!flight.empty()) {
        if (identity.flight && *identity.flight == flight) return true;
        if (identity.call_sign && flight_matches_callsign(flight, *identity.call_sign)) return true;
    }
    return false;
}

bool acars_is_ping(const AcarsMessage& message) {
    return trim_white_space(message.text).empty();
}

std::vector<std::size_t> heard_now(const SkySession& session, double now) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < session.planes.size(); ++i)
        if (overhead_now(session.planes[i], now) || acars_now(session.planes[i], now)) out.push_back(i);
    return out;
}

bool talking_order(const SkySession& session, double now, double latitude, double longitude, std::size_t i,
                   std::size_t j) {
    // Sorts into three groups by one number: miles, then no_position_key, then not_overhead_key.
    // The distance uses the last listed position and not the track, which may lag behind it.
    const auto distance_key = [&](const SessionPlane& p) {
        if (!overhead_now(p, now)) return not_overhead_key;
        if (!p.overhead || !p.overhead->position) return no_position_key;
        return distance_and_bearing(latitude, longitude, p.overhead->position->latitude,
                                    p.overhead->position->longitude)
            .miles;
    };
    const SessionPlane& a = session.planes[i];
    const SessionPlane& b = session.planes[j];
    // A total order keeps the sort valid even if a distance were NaN. For the tie that follows,
    // times are negated so the later one is smaller: messages at 500 and 200 give -500 and -200,
    // and 500 goes first.
    if (const auto c = std::strong_order(distance_key(a), distance_key(b)); c != 0) return c < 0;
    // The more recent ACARS message first; a plane never heard by ACARS after every one that was.
    if (const auto c = std::strong_order(-a.acars_at.value_or(0.0), -b.acars_at.value_or(0.0)); c != 0) return c < 0;
    // The session index settles full ties, and gives false for i equal to j, as a sort's
    // comparison must.
    return i < j;
}

std::vector<std::size_t> talking_planes_now(const SkySession& session, double now) {
    std::vector<std::size_t> list = heard_now(session, now);
    const double latitude = session.home ? session.home->latitude : 0.0;
    const double longitude = session.home ? session.home->longitude : 0.0;
    // The list holds session indices, so i and j go straight to talking_order. `now` stays fixed
    // during the sort, or a plane could change group halfway through.
    std::stable_sort(list.begin(), list.end(), [&](std::size_t i, std::size_t j) {
        return talking_order(session, now, latitude, longitude, i, j);
    });
    return list;
}

std::optional<std::string> acars_sentence_to_speak(const SkySession& session,
                                                   const std::optional<PlaneIdentity>& followed, bool speak_every_plane,
                                                   const AcarsMessage& message, const AcarsPlainWords& plain_words,
                                                   double now) {
    if (acars_is_ping(message)) return std::nullopt;
    // The setting alone is enough and needs no followed plane; otherwise the message must match
    // the followed one.
    const bool spoken = speak_every_plane || (followed && message_matches_identity(*followed, message));
    if (!spoken) return std::nullopt;
    return acars_speech_text(session, message, plain_words, now);
}

}  // namespace bw
