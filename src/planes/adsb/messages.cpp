#include "src/planes/adsb/messages.h"

#include <cmath>

namespace bw {

namespace {

// The six-bit characters of an identification; "#" marks the codes that stand for nothing.
constexpr std::string_view call_sign_alphabet = "#ABCDEFGHIJKLMNOPQRSTUVWXYZ##### ###############0123456789######";

constexpr double degrees_a_radian = 57.29577951308232;

AdsbIdentification identification(const ModeSFrame& f) {
    // Bytes 5-10: eight codes of six bits, the first in the top bits.
    std::uint64_t bits = 0;
    for (int b = 5; b <= 10; ++b) bits = (bits << 8) | f[static_cast<std::size_t>(b)];
    std::string text(8, ' ');
    for (int c = 0; c < 8; ++c) text[static_cast<std::size_t>(c)] = call_sign_alphabet[(bits >> (42 - 6 * c)) & 0x3F];
    return {std::string(trim_callsign_padding(text))};
}

AdsbPosition airborne_position(const ModeSFrame& f) {
    AdsbPosition p;
    p.odd = (f[6] & 0x04) != 0;
    p.latitude_code = (std::uint32_t{f[6] & 3u} << 15) | (std::uint32_t{f[7]} << 7) | (f[8] >> 1);
    p.longitude_code = (std::uint32_t{f[8] & 1u} << 16) | (std::uint32_t{f[9]} << 8) | f[10];
    // With the Q bit set the other eleven bits count 25 feet from -1,000; without it the field is
    // in the Gray-coded 100-foot form, which is not read.
    if ((f[5] & 0x01) != 0) {
        const int n = ((f[5] >> 1) << 4) | (f[6] >> 4);
        p.altitude = 25 * n - 1000;
    }
    return p;
}

std::variant<AdsbIdentification, AdsbPosition, AdsbVelocity, AdsbOther> velocity(const ModeSFrame& f) {
    const unsigned subtype = f[4] & 7u;
    if (subtype != 1 && subtype != 2) return AdsbOther{};
    const double unit = subtype == 1 ? 1.0 : 4.0;  // knots; subtype 2 is the supersonic scale
    const unsigned vew = ((f[5] & 3u) << 8) | f[6];
    const unsigned vns = ((f[7] & 0x7Fu) << 3) | (f[8] >> 5);
    if (vew == 0 || vns == 0) return AdsbOther{};
    double east = (vew - 1.0) * unit;
    if ((f[5] & 0x04) != 0) east = -east;
    double north = (vns - 1.0) * unit;
    if ((f[7] & 0x80) != 0) north = -north;
    AdsbVelocity v;
    v.speed = std::sqrt(east * east + north * north);
    double heading = std::fmod(std::atan2(east, north) * degrees_a_radian, 360.0);
    if (heading < 0.0) heading += 360.0;
    v.heading = heading;
    const unsigned vr = ((f[8] & 7u) << 6) | (f[9] >> 2);
    if (vr != 0) {
        int climb = (static_cast<int>(vr) - 1) * 64;
        if ((f[8] & 0x08) != 0) climb = -climb;
        v.climb = climb;
    }
    return v;
}

}  // namespace

AdsbMessage decode_adsb_message(const ModeSFrame& frame) {
    AdsbMessage message;
    message.address = modes_address(frame);
    const unsigned tc = frame[4] >> 3;
    if (tc >= 1 && tc <= 4) {
        message.kind = identification(frame);
    } else if (tc >= 9 && tc <= 18) {
        message.kind = airborne_position(frame);
    } else if (tc == 19) {
        message.kind = velocity(frame);
    } else {
        message.kind = AdsbOther{};
    }
    return message;
}

std::string_view trim_callsign_padding(std::string_view text) {
    const auto first = text.find_first_not_of("# ");
    if (first == std::string_view::npos) return text.substr(text.size());
    const auto last = text.find_last_not_of("# ");
    return text.substr(first, last - first + 1);
}

}  // namespace bw
