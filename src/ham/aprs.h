#pragma once
// APRS: for now the phrase that says how far and which way a heard position lies.
#include <string>

namespace bw {

// From the user's place (lat1, lon1) to a heard position, in degrees: "less than a mile away"
// under half a mile, else "1 mile west", "12 miles southeast" and so on.
std::string distance_and_direction_text(double lat1, double lon1, double lat2, double lon2);

}  // namespace bw
