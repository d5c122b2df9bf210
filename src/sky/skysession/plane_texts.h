#pragma once
// The texts through which the user hears and reads the planes of the sky session: a plane's
// spoken name, the identities that following a plane works with, its distance, the sentence
// spoken for an ACARS message, the Talking planes list's rows and details, what the ACARS plain
// words are made with, and two pieces of the session report's text. None speaks or changes
// anything.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "src/base/clock.h"
#include "src/base/place.h"
#include "src/sky/acars_message.h"
#include "src/sky/acarsplain.h"
#include "src/sky/plane.h"
#include "src/sky/skysession/records.h"
#include "src/sky/skysession/session.h"

namespace bw {

// Its call sign in words, else its ACARS flight in words, its tail number, "Plane A1B2C3", or
// "Unknown plane".
std::string session_plane_name(const SessionPlane& plane);

// The airline of its call sign (a known three-letter code and a digit), else of its ACARS flight.
std::optional<std::string> session_plane_airline(const SessionPlane& plane);

PlaneIdentity plane_identity(const SessionPlane& plane);
// Who a message names, by itself: "United Airlines 42, N123AB", or "a plane with no tail number
// or flight".
PlaneIdentity message_identity(const AcarsMessage& message);
// Who a plane of the planes window is.
PlaneIdentity overhead_plane_identity(const Plane& plane);

// "12 miles northwest at 35,000 feet" while the plane was listed overhead in the last 60 seconds
// with a position; none otherwise.
std::optional<std::string> session_plane_distance_text(const SessionPlane& plane, double home_latitude,
                                                       double home_longitude, double now);

// "United Airlines 42, from the plane 12 miles northwest: {plain words}", for a message already
// noted in the session.
std::string acars_speech_text(const SkySession& session, const AcarsMessage& message,
                              const AcarsPlainWords& plain_words, double now);

// A row of the Talking planes list; `index` is a plane of the session.
std::string session_plane_row_text(const SkySession& session, std::size_t index, double now, bool following);

// The Talking planes list's details of a plane, lines joined with CR LF.
std::string plane_details(const SkySession& session, std::size_t index, double now);

// What the plain words of a message are made with: the airline the session knows for the
// message's plane (none without a session), the user's place, and the clock seam's UTC offset.
AcarsWordsContext plain_words_context(const SkySession* session, const std::optional<HomeLocation>& home,
                                      const AcarsMessage& message);
// The message in plain words, made with that context.
AcarsPlainWords plain_words_for_message(const SkySession* session, const std::optional<HomeLocation>& home,
                                        const AcarsMessage& message);

// "midnight", "1 AM" ... "noon", "1 PM" ... "11 PM"; hours 24 to 47 are the next day's.
std::string hour_text(unsigned hour);

// A record's value as the report shows it: "182 miles", "37,000 feet", "512 miles per hour",
// or for the two counts the record's `what`.
std::string record_value_text(RecordKind kind, const PlaneRecord& record);

}  // namespace bw
