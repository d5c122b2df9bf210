#pragma once
// WSPR messages: unpacking the 50 message bits of a standard message, re-encoding them into
// channel symbols, and the texts of a beacon heard.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "src/base/place.h"
#include "src/ham/wspr/decode.h"

namespace bw {

// The interleaving order: perm[i] is the symbol position of code bit i.
const std::array<std::uint8_t, wspr_symbols>& wspr_interleave_order();

struct WsprMessage {
    std::string call;
    std::string grid;
    std::int32_t power = 0;  // dBm

    bool operator==(const WsprMessage&) const = default;
};

// A standard (type 1) message from its bits (0 or 1, message order), or nothing for anything
// else; the decoder always passes 50 bits, fewer are refused.
std::optional<WsprMessage> wspr_unpack(std::span<const std::uint8_t> bits);
// One character per code: 0-9 the digits, 10-35 the letters, anything else a blank.
std::string wspr_char(std::span<const std::uint8_t> codes);
// The 162 channel symbols of 50 message bits: 2 x code bit + synchronisation bit.
WsprSymbols wspr_encode_symbols(std::span<const std::uint8_t> bits);

// "1 milliwatt", "200 milliwatts", "1 watt", "1,000 watts".
std::string wspr_power_text(std::int32_t dbm);
// "K1ABC, grid FN42, 5 watts, 1,024 miles northeast, signal minus 21"; the distance part only
// with the user's place and a grid square it can place.
std::string wspr_spot_text(const WsprSpot& spot, const std::optional<HomeLocation>& home);

}  // namespace bw
