#pragma once
// What is known of one aircraft heard overhead: the plane table builds it from what the planes
// job hears, and the plane texts, the plane logs and the planes-and-ACARS session take it.
#include <cstdint>
#include <optional>
#include <string>

#include "src/base/geo.h"

namespace bw {

struct Plane {
    std::optional<LatLon> position;
    std::optional<double> speed;           // knots over the ground
    std::optional<double> heading;         // degrees clockwise from true north, 0 <= heading < 360
    std::optional<std::string> call_sign;  // as sent; an empty identification never replaces it
    std::optional<std::int32_t> altitude;  // barometric, feet
    std::optional<std::int32_t> climb;     // feet a minute, negative going down
    double first_heard = 0.0;
    double last_heard = 0.0;
    // The 24-bit address; a 978 MHz report whose address qualifier is 1 or 3 puts it in the top byte.
    std::uint32_t address = 0;
    std::uint32_t messages = 0;
    bool heard_on_978 = false;
    bool relayed = false;  // the latest 978 MHz report came from a ground station's radar
};

}  // namespace bw
