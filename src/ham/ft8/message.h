#pragma once
// The 77 bits of an FT8 message as the message that was sent (*CQ K1ABC FN42*) and in plain
// words for the screen reader (*K1ABC calls CQ, grid FN42, 850 miles east*): standard messages
// of two 28-bit calls and a 15-bit grid or report field, 71-bit free text, and messages with one
// non-standard call of up to 11 characters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/base/geo.h"

#include "src/base/place.h"
#include "src/ham/ft8/decode.h"

namespace bw {

// Two calls and a third field: the addressee ("CQ", "DE", "QRZ", "CQ 123", "CQ DX" or a call),
// the sender, and a grid, report or acknowledgement, which may be empty.
struct Ft8Standard {
    std::string first;
    std::string second;
    std::string third;

    bool operator==(const Ft8Standard&) const = default;
};

struct Ft8FreeText {
    std::string text;  // up to 13 characters, trimmed

    bool operator==(const Ft8FreeText&) const = default;
};

// Contest, data, telemetry and the other kinds that are not unpacked.
struct Ft8Other {
    bool operator==(const Ft8Other&) const = default;
};

using Ft8Message = std::variant<Ft8Standard, Ft8FreeText, Ft8Other>;


Ft8Message ft8_unpack_message(const Ft8Payload& payload);

// A 28-bit call field: a call (with "/R" for i3 = 1 or "/P" for i3 = 2 when the suffix flag is
// set), "DE", "QRZ", "CQ" with what it calls, "<...>" for a hashed call, or nothing.
std::optional<std::string> ft8_unpack_call(std::uint32_t n, bool suffix, unsigned i3);

std::string ft8_message_text(const Ft8Message& message);

// The 4-character grid square of a standard message's third field, after a leading "R ".
std::optional<std::string> ft8_message_grid(const Ft8Message& message);

// The centre of a 4-character Maidenhead square such as "FN42" (upper case); characters after
// the fourth are ignored. Every caller that turns a grid square into a place uses this.
std::optional<LatLon> grid_to_lat_lon(std::string_view grid);

// With the user's place, a grid square gets its distance and compass direction.
std::string ft8_plain_words(const Ft8Message& message, const std::optional<HomeLocation>& home);

}  // namespace bw
