/*
 * Turns the session's planes and ACARS messages into text to show and speak, without changing the
 * session. A session plane's name is chosen in one place, session_plane_name, and its identity,
 * row, details and spoken sentence build on it. What is said of where a plane is now holds for 60
 * seconds after it was last listed overhead; after that the texts leave it out or say that it
 * isn't heard. Functions that take an index use it unchecked, so it must lie within
 * session.planes.
 */
#include "src/sky/skysession/plane_texts.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>
#include <vector>

#include "src/base/calendar.h"
#include "src/base/geo.h"
#include "src/base/text.h"
#include "src/base/unicode.h"
#include "src/sky/places.h"
#include "src/sky/planelog.h"
#include "src/sky/skysession/shared_texts.h"
#include "src/sky/texts.h"

namespace bw {

namespace {

// Shared by the state and the distance texts, so that both go stale at the same moment.
constexpr double overhead_now_seconds = 60.0;
// Addresses from this up carry a 978 MHz address qualifier in their top byte.
constexpr std::uint32_t qualified_addresses = 0x1000000;

// Indexed by RecordKind, so the order must follow that enum. An empty unit marks a record that is
// shown by its what text.
constexpr std::array<std::string_view, record_kinds> record_units{"miles", "feet", "miles per hour", "", ""};

// A blank field counts as absent: "  " gives none, and " N123AB " gives "N123AB".
std::optional<std::string> trimmed_or_none(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// The stored tail number, else the US tail number of the address.
std::optional<std::string> tail_of(const SessionPlane& plane) {
    if (plane.tail_number) return plane.tail_number;
    if (plane.address) return n_number_from_icao(*plane.address);
    return std::nullopt;
}

// The plane was listed overhead in the last minute and there is a home to measure it from.
bool overhead_state_known(const SkySession& session, const SessionPlane& plane, double now) {
    // The limit is inclusive: 60.0 seconds still counts, 60.1 doesn't. Callers dereference
    // plane.overhead and session.home right after a true result, so both tests must stay here.
    return plane.overhead_at && now - *plane.overhead_at <= overhead_now_seconds && plane.overhead && session.home;
}

bool is_capital(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string session_plane_name(const SessionPlane& plane) {
    if (plane.call_sign) return flight_text(*plane.call_sign);
    if (plane.flight && !plane.flight->empty()) return acars_flight_text(*plane.flight);
    if (plane.tail_number) return *plane.tail_number;
    // An address with a qualifier in its top byte is kept out of the name, so a plane with nothing
    // else known is then "Unknown plane".
    if (plane.address && *plane.address < qualified_addresses) return "Plane " + address_text(*plane.address);
    return "Unknown plane";
}

std::optional<std::string> session_plane_airline(const SessionPlane& plane) {
    if (plane.call_sign) {
        const std::string_view sign = trim_white_space(*plane.call_sign);
        // "UAL42" passes and gives the code "UAL"; "N123AB" fails at its second character. A sign
        // that fails, or whose code isn't known, falls through to the ACARS flight below.
        if (sign.size() > 3 && is_capital(sign[0]) && is_capital(sign[1]) && is_capital(sign[2]) && is_digit(sign[3])) {
            if (const auto airline = airline_by_code(sign.substr(0, 3))) return std::string(airline->name);
        }
    }
    if (plane.flight) {
        if (const auto icao = flight_to_icao(*plane.flight)) {
            if (const auto airline = airline_by_code(icao->code)) return std::string(airline->name);
        }
    }
    return std::nullopt;
}

PlaneIdentity plane_identity(const SessionPlane& plane) {
    return {session_plane_name(plane), tail_of(plane), plane.call_sign, plane.flight, plane.address};
}

PlaneIdentity message_identity(const AcarsMessage& message) {
    PlaneIdentity id;
    id.tail_number = trimmed_or_none(message.tail);
    id.flight = trimmed_or_none(message.flight);
    if (id.tail_number && id.flight)
        id.name = acars_flight_text(*id.flight) + ", " + *id.tail_number;
    else if (id.flight)
        id.name = acars_flight_text(*id.flight);
    else if (id.tail_number)
        id.name = *id.tail_number;
    else
        id.name = "a plane with no tail number or flight";
    // The address comes from the tail number alone, so a message that names only a flight leaves
    // it empty.
    if (id.tail_number) id.address = icao_from_n_number(*id.tail_number);
    return id;
}

PlaneIdentity overhead_plane_identity(const Plane& plane) {
    PlaneIdentity id;
    id.address = plane.address;
    id.tail_number = n_number_from_icao(plane.address);
    id.call_sign = plane.call_sign;
    // The name doesn't fall back on the tail number or the address here; those are carried in
    // their own fields.
    id.name = plane.call_sign ? flight_text(*plane.call_sign) : std::string("Unknown flight");
    return id;
}

std::optional<std::string> session_plane_distance_text(const SessionPlane& plane, double home_latitude,
                                                       double home_longitude, double now) {
    // The negated comparison also turns away a time difference that is not a number.
    if (!plane.overhead_at || !(now - *plane.overhead_at <= overhead_now_seconds)) return std::nullopt;
    if (!plane.overhead || !plane.overhead->position) return std::nullopt;
    const LatLon& at = *plane.overhead->position;
    const auto where = distance_and_bearing(home_latitude, home_longitude, at.latitude, at.longitude);
    std::string text = distance_phrase(where.miles, where.degrees);
    if (plane.overhead->altitude) text += " at " + grouped_number_text(*plane.overhead->altitude) + " feet";
    return text;
}

std::string acars_speech_text(const SkySession& session, const AcarsMessage& message,
                              const AcarsPlainWords& plain_words, double now) {
    // The session's plane comes first because it may hold a call sign or tail number that the
    // message lacks; otherwise the message's own fields make the name. The distance needs both a
    // found plane and a home, and is left out without them.
    const auto found = find_message_plane(session, message);
    std::string text = found ? session_plane_name(session.planes[*found]) : message_identity(message).name;
    text += message.from_plane ? ", from the plane" : ", to the plane";
    if (found && session.home) {
        if (const auto distance = session_plane_distance_text(session.planes[*found], session.home->latitude,
                                                              session.home->longitude, now))
            text += " " + *distance;
    }
    return text + ": " + plain_words.words;
}

std::string session_plane_row_text(const SkySession& session, std::size_t index, double now, bool following) {
    const SessionPlane& plane = session.planes[index];
    const std::string name = session_plane_name(plane);
    std::vector<std::string> parts{name};
    // A plane that is named by its tail number already shows it, so the tail is added only when
    // the name doesn't contain it.
    if (const auto tail = tail_of(plane); tail && !tail->empty() && name.find(*tail) == std::string::npos)
        parts.push_back(*tail);
    if (overhead_state_known(session, plane, now)) {
        std::string state = plane_state_text(*plane.overhead, session.home->latitude, session.home->longitude);
        // The name already opens the row, so a leading flight text is cut from the state, and then
        // the separators it leaves: "F, S" with the flight text F becomes "S". A state with
        // nothing else in it adds no part.
        const std::string flight = plane_flight_text(*plane.overhead);
        if (state.starts_with(flight)) state.erase(0, flight.size());
        while (state.starts_with(", ")) state.erase(0, 2);
        if (!state.empty()) parts.push_back(std::move(state));
    } else {
        parts.emplace_back("ACARS only, not heard overhead now");
    }
    if (plane.acars_count >= 1) parts.push_back(count_text(plane.acars_count, "ACARS message", "ACARS messages"));
    if (following) parts.emplace_back("following");
    return join_texts(parts, ", ");
}

std::string plane_details(const SkySession& session, std::size_t index, double now) {
    const SessionPlane& plane = session.planes[index];
    std::vector<std::string> lines{session_plane_name(plane)};
    if (const auto airline = session_plane_airline(plane)) lines.push_back("Airline: " + *airline);
    if (const auto tail = tail_of(plane)) lines.push_back("Tail number: " + *tail);
    if (plane.address && *plane.address < qualified_addresses)
        lines.push_back("ID code: " + address_text(*plane.address));
    if (plane.call_sign) lines.push_back("Flight number overhead: " + *plane.call_sign);
    if (plane.flight) lines.push_back("Flight number by ACARS: " + *plane.flight);
    if (overhead_state_known(session, plane, now))
        lines.push_back("Overhead now: " +
                        plane_state_text(*plane.overhead, session.home->latitude, session.home->longitude));
    else
        lines.emplace_back("Not heard overhead now");
    if (plane.recent_acars.empty()) {
        lines.emplace_back("No ACARS messages this session");
    } else {
        lines.push_back("ACARS messages this session: " + count_number_text(plane.acars_count) + ", newest first:");
        // Walks from the back, since the newest message is stored last. The number in the heading
        // comes from acars_count, not from the length of this list.
        for (auto it = plane.recent_acars.rbegin(); it != plane.recent_acars.rend(); ++it)
            lines.push_back(it->time_text + ": " + it->plain_words);
    }
    return join_texts(lines, "\r\n");
}

AcarsWordsContext plain_words_context(const SkySession* session, const std::optional<HomeLocation>& home,
                                      const AcarsMessage& message) {
    AcarsWordsContext context;
    if (session) {
        if (const auto found = find_message_plane(*session, message)) {
            // Without a session, a matching plane or a call sign, session_airline keeps its
            // default.
            if (const auto& sign = session->planes[*found].call_sign)
                context.session_airline = airline_name_of_call_sign(*sign);
        }
    }
    context.home = home;
    context.utc_offset_minutes = local_utc_offset();
    return context;
}

AcarsPlainWords plain_words_for_message(const SkySession* session, const std::optional<HomeLocation>& home,
                                        const AcarsMessage& message) {
    return acars_plain_words(message, plain_words_context(session, home, message));
}

std::string hour_text(unsigned hour) {
    // 13 gives "1 PM", 24 wraps to 0 and gives "midnight", and 36 gives "noon".
    const unsigned h = hour % 24;
    if (h == 0) return "midnight";
    if (h == 12) return "noon";
    if (h > 12) return std::to_string(h - 12) + " PM";
    return std::to_string(h) + " AM";
}

std::string record_value_text(RecordKind kind, const PlaneRecord& record) {
    const auto k = static_cast<std::size_t>(kind);
    // The bound is tested first, so a kind out of range never indexes the array and shows its what
    // text instead.
    if (k >= record_kinds || record_units[k].empty()) return record.what;
    double whole = std::round(record.value);
    // std::clamp lets NaN through, and casting NaN to an integer is undefined, so it becomes 0
    // first.
    if (std::isnan(whole)) whole = 0.0;
    // Beyond any real reading: the ends of the range written.
    whole = std::clamp(whole, -9.2e18, 9.2e18);
    // The clamped ends lie inside the 64-bit range of about 9.22e18 either way, so the cast can't
    // overflow. A value of 181.5 was rounded to 182 and reads "182 miles".
    return grouped_number_text(static_cast<std::int64_t>(whole)) + " " + std::string(record_units[k]);
}

}  // namespace bw
