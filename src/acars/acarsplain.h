#pragma once
// What an ACARS message is put into plain words with, and the plain words it gives: the sentence,
// and for a position report the plane's place and height, which the planes-and-ACARS session
// adds to the plane's track.
#include <cstdint>
#include <optional>
#include <string>

#include "src/base/place.h"

namespace bw {

struct AcarsWordsContext {
    std::optional<HomeLocation> home;            // the user's place, when set
    std::optional<std::string> session_airline;  // the airline the session knows for the plane
    std::int32_t utc_offset_minutes = 0;         // local time minus UTC, a multiple of 15

    bool operator==(const AcarsWordsContext&) const = default;
};

// A place a message reports, in degrees, south and west negative.
struct AcarsPosition {
    double latitude = 0.0;
    double longitude = 0.0;

    bool operator==(const AcarsPosition&) const = default;
};

struct AcarsPlainWords {
    std::optional<AcarsPosition> position;  // from a position report only
    std::string words;                      // never empty
    std::optional<std::int32_t> altitude;   // feet, from a position report only

    bool operator==(const AcarsPlainWords&) const = default;
};

}  // namespace bw
