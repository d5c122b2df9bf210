// WSPR messages: the standard call, grid and power from the 50 message bits, the channel symbols
// of a message, and the power and beacon texts.
#include "src/ham/ft8/message.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "src/base/geo.h"
#include "src/base/text.h"
#include "src/ham/wspr/message.h"

namespace bw {

namespace {

constexpr std::uint32_t largest_call_number = 37u * 36 * 10 * 27 * 27 * 27;  // 262,177,560
constexpr std::uint32_t largest_locator_number = 32'400u * 128;              // 4,147,200

// Reads the bits as one number, highest bit first: 1, 0, 1 gives 5. The caller must make sure that
// from + count stays within the span.
std::uint32_t field(std::span<const std::uint8_t> bits, std::size_t from, std::size_t count) {
    std::uint32_t v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = (v << 1) | (bits[i] & 1u);
    return v;
}

}  // namespace

const std::array<std::uint8_t, wspr_symbols>& wspr_interleave_order() {
    // Counts r upward, reverses its eight bits and keeps the results below 162. So 1 gives 128, 2
    // gives 64, 3 gives 192 and is skipped, and the order begins 0, 128, 64, 32, 160, 96. The
    // table is built once, on first use.
    static const std::array<std::uint8_t, wspr_symbols> order = [] {
        std::array<std::uint8_t, wspr_symbols> o{};
        std::size_t n = 0;
        for (unsigned r = 0; r < 256 && n < wspr_symbols; ++r) {
            unsigned rev = 0;
            for (unsigned b = 0; b < 8; ++b)
                if (r & (1u << b)) rev |= 0x80u >> b;
            if (rev < wspr_symbols) o[n++] = static_cast<std::uint8_t>(rev);
        }
        return o;
    }();
    return order;
}

std::string wspr_char(std::span<const std::uint8_t> codes) {
    std::string text;
    text.reserve(codes.size());
    for (const std::uint8_t c : codes) {
        if (c <= 9)
            text += static_cast<char>('0' + c);
        else if (c <= 35)
            text += static_cast<char>('A' + c - 10);
        else
            text += ' ';
    }
    return text;
}

std::optional<WsprMessage> wspr_unpack(std::span<const std::uint8_t> bits) {
    if (bits.size() < wspr_message_bits) return std::nullopt;
    const std::uint32_t n = field(bits, 0, 28);
    if (n >= largest_call_number) return std::nullopt;
    // The call is a mixed-radix number with digits of base 37, 36, 10, 27, 27 and 27, and each
    // divisor is the product of the bases to its right. Adding 10 moves the last three into the
    // letter codes, with 36 as the blank. For example, 259,047,992 splits into 36, 20, 1, 10, 11,
    // 12, which reads " K1ABC".
    const std::array<std::uint8_t, 6> codes{
        static_cast<std::uint8_t>(n / 7'085'880),    static_cast<std::uint8_t>(n / 196'830 % 36),
        static_cast<std::uint8_t>(n / 19'683 % 10),  static_cast<std::uint8_t>(n / 729 % 27 + 10),
        static_cast<std::uint8_t>(n / 27 % 27 + 10), static_cast<std::uint8_t>(n % 27 + 10),
    };
    const std::string padded = wspr_char(codes);
    const auto first = padded.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    const auto last = padded.find_last_not_of(' ');
    std::string call = padded.substr(first, last - first + 1);
    // Blanks may only pad the ends; one left inside after trimming means the number is not a
    // standard call.
    if (call.find(' ') != std::string::npos || call.size() < 3) return std::nullopt;

    const std::uint32_t m = field(bits, 28, 22);
    if (m >= largest_locator_number) return std::nullopt;
    // The low seven bits hold the power plus 64, so 101 means 37 dBm. Only 0 to 60 ending in 0, 3
    // or 7 passes, which also throws out many wrong decodes.
    const std::int32_t power = static_cast<std::int32_t>(m % 128) - 64;
    if (power < 0 || power > 60) return std::nullopt;
    if (const int unit = power % 10; unit != 0 && unit != 3 && unit != 7) return std::nullopt;
    const std::uint32_t g = m / 128;
    // Longitude is counted backwards in steps of 180, latitude forwards within each step. With g =
    // 22,632, a is 179 - 125 = 54 and b is 132, giving FN42. The range check on m keeps g / 180 at
    // 179 or less, so the subtraction can't wrap.
    const std::uint32_t a = 179 - g / 180;
    const std::uint32_t b = g % 180;
    std::string grid{static_cast<char>('A' + a / 10), static_cast<char>('A' + b / 10), static_cast<char>('0' + a % 10),
                     static_cast<char>('0' + b % 10)};
    return WsprMessage{std::move(call), std::move(grid), power};
}

WsprSymbols wspr_encode_symbols(std::span<const std::uint8_t> bits) {
    const auto& order = wspr_interleave_order();
    std::array<std::uint8_t, wspr_symbols> code{};
    std::uint32_t state = 0;
    // The 50 message bits are followed by 31 zeros that push the last of them through the 32-bit
    // register. Two code bits a step make 81 x 2 = 162, one for each symbol.
    for (std::size_t i = 0; i < 81; ++i) {
        const std::uint32_t bit = i < wspr_message_bits && i < bits.size() ? bits[i] & 1u : 0u;
        state = (state << 1) | bit;
        // Code bits are written straight to their interleaved places, so the loop below can pair
        // them with the synchronisation vector in sending order.
        code[order[2 * i]] = static_cast<std::uint8_t>(wspr_code_bit(state, wspr_polynomial_1));
        code[order[2 * i + 1]] = static_cast<std::uint8_t>(wspr_code_bit(state, wspr_polynomial_2));
    }
    WsprSymbols symbols{};
    for (std::size_t k = 0; k < wspr_symbols; ++k) symbols[k] = static_cast<std::uint8_t>(2 * code[k] + wspr_sync[k]);
    return symbols;
}

std::string wspr_power_text(std::int32_t dbm) {
    // 30 dBm is one watt: 37 dBm gives 5.01 and reads "5 watts", while 43 dBm gives 19.95 and is
    // rounded to the nearest ten, "20 watts".
    const double w = std::pow(10.0, (static_cast<double>(dbm) - 30.0) / 10.0);
    if (w >= 1.0) {
        const std::int64_t v = w >= 10.0 ? rounded_whole(std::round(w / 10.0) * 10.0) : rounded_whole(w);
        return v == 1 ? "1 watt" : grouped_number_text(v) + " watts";
    }
    const double m = w * 1'000.0;
    std::int64_t v = m >= 10.0 ? rounded_whole(std::round(m / 10.0) * 10.0) : rounded_whole(m);
    // Powers below about half a milliwatt would round to 0, so they read as 1 milliwatt.
    if (v < 1) v = 1;
    return v == 1 ? "1 milliwatt" : std::to_string(v) + " milliwatts";
}

std::string wspr_spot_text(const WsprSpot& spot, const std::optional<HomeLocation>& home) {
    std::string distance;
    if (const auto centre = grid_to_lat_lon(spot.grid); centre && home) {
        const DistanceAndBearing d =
            distance_and_bearing(home->latitude, home->longitude, centre->latitude, centre->longitude);
        distance =
            ", " + grouped_number_text(rounded_whole(d.miles)) + " miles " + std::string(compass_word(d.degrees));
    }
    // Widened before the sign is turned, because the lowest 32-bit value has no positive
    // counterpart. Zero reads "plus 0".
    const std::string signal = spot.snr < 0 ? "minus " + std::to_string(-static_cast<std::int64_t>(spot.snr))
                                            : "plus " + std::to_string(spot.snr);
    return spot.call + ", grid " + spot.grid + ", " + wspr_power_text(spot.power) + distance + ", signal " + signal;
}

}  // namespace bw
