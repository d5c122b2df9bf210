#pragma once
// What one accepted extended squitter carries: the call sign (type codes 1-4), an airborne
// position in compact position reporting form with its barometric altitude (9-18), or the
// ground velocity with heading and climb (19, subtypes 1 and 2). Everything else is passed over.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/planes/adsb/modes.h"

namespace bw {

struct AdsbIdentification {
    std::string call_sign;  // 0 to 8 characters, fill trimmed; may be empty
    bool operator==(const AdsbIdentification&) const = default;
};

struct AdsbPosition {
    bool odd = false;                      // the CPR format bit
    std::uint32_t latitude_code = 0;       // 17 bits
    std::uint32_t longitude_code = 0;      // 17 bits
    std::optional<std::int32_t> altitude;  // feet; none for the Gray-coded form
    bool operator==(const AdsbPosition&) const = default;
};

struct AdsbVelocity {
    double speed = 0.0;                 // knots over the ground
    double heading = 0.0;               // degrees clockwise from true north, 0 <= heading < 360
    std::optional<std::int32_t> climb;  // feet a minute, negative going down
    bool operator==(const AdsbVelocity&) const = default;
};

struct AdsbOther {
    bool operator==(const AdsbOther&) const = default;
};

struct AdsbMessage {
    std::uint32_t address = 0;
    std::variant<AdsbIdentification, AdsbPosition, AdsbVelocity, AdsbOther> kind;
};

// Reads the 56-bit message of an accepted frame; it looks at neither the format nor the parity.
AdsbMessage decode_adsb_message(const ModeSFrame& frame);

// The text without "#" and space characters at either end (other white space stays).
std::string_view trim_callsign_padding(std::string_view text);

}  // namespace bw
