#pragma once
// The planes-and-ACARS session: one record, alive while the planes window or the ACARS window is
// open, that merges the planes heard overhead and the planes heard by ACARS into one list. It
// decides which overhead plane and which ACARS messages are the same aircraft, keeps for each
// plane who it is, its last overhead state, its track, the hours it was heard and its last ACARS
// messages, counts messages and pings, answers which planes are heard now and which ACARS
// messages are spoken.
//
// Times inside a session ("now" below) are session seconds: seconds on the monotonic clock since
// the session started. Only the UI thread touches a session.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/base/clock.h"
#include "src/base/place.h"
#include "src/base/text.h"
#include "src/sky/acars_message.h"
#include "src/sky/acarsplain.h"
#include "src/sky/plane.h"
#include "src/sky/skysession/records.h"

namespace bw {

// One position of a plane's track, heard overhead or reported by ACARS.
struct TrackPoint {
    std::optional<double> speed_knots;  // none for a place reported by ACARS
    std::optional<std::int32_t> altitude_feet;
    double at = 0.0;  // session seconds
    double latitude = 0.0;
    double longitude = 0.0;
    double miles = 0.0;               // from the session's home
    double bearing = 0.0;             // degrees from home, 0 <= bearing < 360
    std::uint16_t minute_of_day = 0;  // local minutes after midnight
    std::uint8_t date_index = 0;      // into the session's dates; 255 for every later one

    bool operator==(const TrackPoint&) const = default;
};

struct SessionAcarsMessage {
    std::string time_text;  // the local clock time when it was noted
    std::string plain_words;

    bool operator==(const SessionAcarsMessage&) const = default;
};

inline constexpr std::size_t recent_acars_kept = 20;

struct SessionPlane {
    std::optional<double> overhead_at;              // last listed by the planes window; cleared when it closes
    std::optional<double> acars_at;                 // its last ACARS message; cleared when the ACARS window closes
    std::optional<Plane> overhead;                  // the plane as the planes window last listed it
    std::vector<SessionAcarsMessage> recent_acars;  // its last 20, oldest first
    std::vector<TrackPoint> track;
    std::optional<std::string> tail_number;  // as the last ACARS message gave it, trimmed
    std::optional<std::string> call_sign;    // as the planes window last gave it
    std::optional<std::string> flight;       // as the last ACARS message gave it, trimmed
    std::optional<std::uint32_t> address;    // a 978 MHz address may carry its qualifier in the top byte
    std::array<bool, 24> hours{};            // heard during local hour h
    std::uint64_t acars_count = 0;           // its ACARS messages with text
    bool heard_overhead = false;
};

// Who a plane is; the followed plane is one.
struct PlaneIdentity {
    std::string name;  // as it is spoken
    std::optional<std::string> tail_number;
    std::optional<std::string> call_sign;
    std::optional<std::string> flight;
    std::optional<std::uint32_t> address;

    bool operator==(const PlaneIdentity&) const = default;
};

struct SkySession {
    // A new session started at `started`, with nothing heard yet.
    SkySession(const ClockTexts& now, std::optional<HomeLocation> home, PlaneRecords records, SteadyTime started);

    // One planes update: the planes window's planes, closest first (the list may be empty).
    void note_planes(std::span<const Plane* const> planes, double now, const ClockTexts& clock);
    // One ACARS message with its plain words.
    void note_acars(const AcarsMessage& message, const AcarsPlainWords& plain_words, double now,
                    const ClockTexts& clock);

    std::optional<HomeLocation> home;  // copied at the start and at every planes update
    std::string start_date_text;
    std::string start_time_text;
    // In the order first heard; never shortened during a session, so an index stays valid.
    std::vector<SessionPlane> planes;
    // Every date the session has seen, the start date first.
    std::vector<std::string> dates;
    std::optional<std::filesystem::path> report_path;  // set by the first report written
    PlaneRecords records;                              // as read at the start
    std::uint64_t acars_messages = 0;                  // with text
    std::uint64_t acars_pings = 0;                     // empty after trimming
    bool planes_listened = false;
    bool acars_listened = false;
    SteadyTime started;

private:
    // Notes the date of the moment; gives the minute of the day, the hour and the date index.
    struct Moment {
        std::uint16_t minute = 0;
        std::size_t hour = 0;
        std::uint8_t date_index = 0;
    };
    Moment note_moment(const ClockTexts& clock);
};

// The session seconds of this moment on the clock seam's monotonic clock.
double session_seconds(const SkySession& session);

// The session plane of an overhead address: the one with that address, else one first heard by
// ACARS (no address yet) whose tail number is the address's US tail number or whose flight is the
// call sign's, which then takes the address; else a new plane of that address.
std::size_t find_or_add_overhead_plane(SkySession& session, std::uint32_t address,
                                       const std::optional<std::string>& call_sign);

// The session plane a message belongs to, by tail number (or the address of a US one), else by
// flight among planes whose tail number doesn't differ; none when nothing matches.
std::optional<std::size_t> find_message_plane(const SkySession& session, const AcarsMessage& message);

// Whether two identities name one plane: the same address, tail number, flight or call sign,
// any one of them, both present.
bool same_identity(const PlaneIdentity& a, const PlaneIdentity& b);

// Whether the identity is this session plane, by `same_identity` with the plane's own.
bool same_plane(const PlaneIdentity& identity, const SessionPlane& plane);

// Whether the message is from or to the plane of the identity, by tail number or flight.
bool message_matches_identity(const PlaneIdentity& identity, const AcarsMessage& message);

// A message whose text is empty after trimming: a ping.
bool acars_is_ping(const AcarsMessage& message);

// The planes heard now: overhead in the last 60 seconds or by ACARS in the last 600, in session
// order.
std::vector<std::size_t> heard_now(const SkySession& session, double now);

// Whether plane i goes before plane j in the talking order: overhead planes with a position,
// nearest to the reference point first, then overhead planes without one, then planes heard only
// by ACARS; ties by the later ACARS message, then by session order.
bool talking_order(const SkySession& session, double now, double latitude, double longitude, std::size_t i,
                   std::size_t j);

// heard_now in the talking order, measured from the session's home (latitude 0, longitude 0
// without one).
std::vector<std::size_t> talking_planes_now(const SkySession& session, double now);

// The sentence to speak for an ACARS message already noted in the session: for the followed
// plane's messages, or every plane's when `speak_every_plane` (the "acars speak every plane"
// setting) is on; never for a ping.
std::optional<std::string> acars_sentence_to_speak(const SkySession& session,
                                                   const std::optional<PlaneIdentity>& followed, bool speak_every_plane,
                                                   const AcarsMessage& message, const AcarsPlainWords& plain_words,
                                                   double now);

}  // namespace bw
