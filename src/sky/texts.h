#pragma once
// The sentences that describe one plane of the plane table, seen from a point (always the user's
// place): its flight name, where it is, the one-line state of the rows, announcements, logs and
// the session, and the several lines of the planes window's details box.
#include <optional>
#include <string>

#include "src/sky/plane.h"

namespace bw {

// flight_text of the call sign, or "Unknown flight".
std::string plane_flight_text(const Plane& plane);

// "right overhead", "1 mile northeast", "12 miles west"; none without a position.
std::optional<std::string> plane_position_text(const Plane& plane, double latitude, double longitude);

// "United Airlines 42, 12 miles northeast, 35,000 feet, climbing, heading east": the flight name,
// where it is (or "position not known yet"), and the height, climb and heading it has.
std::string plane_state_text(const Plane& plane, double latitude, double longitude);

// The details box's lines, joined with CR LF; `now` on the clock of the plane's first_heard.
std::string plane_description(const Plane& plane, double latitude, double longitude, double now);

}  // namespace bw
