/*
 * Turns a corrected UAT frame into a report and merges reports into the table of planes. Parsing
 * reads fixed bit fields, and a field sent as unavailable stays empty in the report instead of
 * becoming zero. Merging first derives a key from the address and its qualifier, then overwrites
 * mostly the fields the report carries, so a plane's picture builds up over several reports.
 */
#include "src/planes/uat/report.h"

#include <cmath>
#include <string_view>

#include "src/base/geo.h"

namespace bw {

namespace {

constexpr std::size_t header_and_state_bytes = 18;
constexpr std::size_t long_payload_bytes = 34;
// Payload types 0 to 10 carry the state vector.
constexpr unsigned last_state_vector_type = 10;
constexpr double degrees_per_step = 360.0 / 16'777'216.0;  // 2^24 steps to the turn
constexpr double degrees_a_radian = 57.29577951308232;
// Ten digits, 26 letters, two spaces and two full stops.
constexpr std::string_view call_sign_alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ  ..";

enum class AirGround : unsigned { AirborneKnots = 0, AirborneFourKnots = 1, OnGround = 2, Reserved = 3 };

// A signed velocity component from its 10 bits (0: none) and sign bit.
std::optional<int> velocity_component(unsigned raw, bool negative, int unit) {
    if (raw == 0) return std::nullopt;
    const int v = (static_cast<int>(raw) - 1) * unit;
    return negative ? -v : v;
}

// Each 16-bit word packs three base-40 digits, the first word's top one being no character. With
// w1 = 2521, 2521 / 40 = 63 and 63 % 40 = 23 gives N, then 2521 % 40 = 1 gives 1. The remainders
// stay below 40, the alphabet's length, so the look-up can't run past its end. The caller must
// have checked the length, as bytes up to 26 are read.
std::optional<std::string> call_sign(std::span<const std::uint8_t> f) {
    const unsigned w1 = (unsigned{f[17]} << 8) | f[18];
    const unsigned w2 = (unsigned{f[19]} << 8) | f[20];
    const unsigned w3 = (unsigned{f[21]} << 8) | f[22];
    // The first word's top part (w1 / 1600) is the emitter category.
    const unsigned codes[8] = {(w1 / 40) % 40, w1 % 40,          (w2 / 1600) % 40, (w2 / 40) % 40,
                               w2 % 40,        (w3 / 1600) % 40, (w3 / 40) % 40,   w3 % 40};
    std::string text;
    for (unsigned c : codes) text += call_sign_alphabet[c];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const bool flagged = (f[26] & 0x02) != 0;
    // A full stop marks a code without a character, so one of them rejects the whole text.
    if (text.empty() || !flagged || text.find('.') != std::string::npos) return std::nullopt;
    return text;
}

}  // namespace

std::optional<UatReport> parse_uat_report(std::span<const std::uint8_t> f) {
    // Nothing past byte 16 is read before the call sign, so 18 bytes are enough for all but that.
    if (f.size() < header_and_state_bytes) return std::nullopt;
    UatReport r;
    const unsigned type = f[0] >> 3;
    r.address_qualifier = static_cast<std::uint8_t>(f[0] & 7u);
    r.address = (std::uint32_t{f[1]} << 16) | (std::uint32_t{f[2]} << 8) | f[3];
    // Other types still yield a report with the address alone, which is enough to count the plane
    // as heard.
    if (type > last_state_vector_type) return r;

    const std::uint32_t raw_latitude = (std::uint32_t{f[4]} << 15) | (std::uint32_t{f[5]} << 7) | (f[6] >> 1);
    const std::uint32_t raw_longitude =
        ((std::uint32_t{f[6]} & 1u) << 23) | (std::uint32_t{f[7]} << 15) | (std::uint32_t{f[8]} << 7) | (f[9] >> 1);
    const unsigned integrity = f[11] & 0x0Fu;
    // All zeros with integrity 0 means no position; zero coordinates with a nonzero integrity are
    // kept as a real place.
    if (integrity != 0 || raw_latitude != 0 || raw_longitude != 0) {
        double latitude = raw_latitude * degrees_per_step;
        // The 23 bits run from 0 to just under 180 degrees, with southern latitudes in the upper
        // half: raw 6291456 is 135 degrees, which becomes -45.
        if (latitude > 90.0) latitude -= 180.0;
        r.position = earth_position(latitude, raw_longitude * degrees_per_step);
    }

    const unsigned raw_altitude = (unsigned{f[10]} << 4) | (f[11] >> 4);
    // Raw 1 is -1000 and raw 41 is 0, in steps of 25.
    if (raw_altitude != 0) r.altitude = static_cast<std::int32_t>(raw_altitude) * 25 - 1025;

    const auto air_ground = static_cast<AirGround>(f[12] >> 6);
    r.on_ground = air_ground == AirGround::OnGround;
    if (air_ground == AirGround::AirborneKnots || air_ground == AirGround::AirborneFourKnots) {
        const int unit = air_ground == AirGround::AirborneKnots ? 1 : 4;
        const auto north = velocity_component(((f[12] & 0x0Fu) << 6) | (f[13] >> 2), (f[12] & 0x10u) != 0, unit);
        const auto east = velocity_component(((f[13] & 0x01u) << 9) | (unsigned{f[14]} << 1) | (f[15] >> 7),
                                             (f[13] & 0x02u) != 0, unit);
        if (north && east) {
            const double n = *north, e = *east;
            r.speed = std::sqrt(n * n + e * e);
            // At a standstill the speed is a known 0, but there is no direction to give.
            if (*north != 0 || *east != 0) {
                // East comes first in atan2, so the angle runs clockwise from north: north 0 and
                // east -100 give -90, turned into 270 below.
                double track = std::fmod(std::atan2(e, n) * degrees_a_radian, 360.0);
                if (track < 0.0) track += 360.0;
                r.track = track;
            }
        }
        const unsigned raw_rate = ((f[15] & 0x1Fu) << 4) | (f[16] >> 4);
        if (raw_rate != 0) {
            const std::int32_t rate = (static_cast<std::int32_t>(raw_rate) - 1) * 64;
            r.vertical_rate = (f[15] & 0x20u) != 0 ? -rate : rate;
        }
    }

    if ((type == 1 || type == 3) && f.size() >= long_payload_bytes) r.call_sign = call_sign(f);
    return r;
}

std::optional<std::uint32_t> uat_plane_key(const UatReport& report) {
    switch (report.address_qualifier) {
        case 0:
        case 2:
        case 6:
            return report.address;
        case 1:
        case 3:
            // The address fills 24 bits, so the qualifier above them keeps these keys apart from
            // the plain addresses and from each other: qualifier 1 with 0xABCDEF gives 0x1ABCDEF.
            return (std::uint32_t{report.address_qualifier} << 24) + report.address;
        default:
            return std::nullopt;
    }
}

void apply_uat_report(PlaneTable& table, const UatReport& report, double now) {
    const auto key = uat_plane_key(report);
    if (!key) return;
    Plane& plane = table.heard(*key, now);
    plane.heard_on_978 = true;
    plane.relayed = report.address_qualifier == 2 || report.address_qualifier == 3;
    if (report.call_sign && !report.call_sign->empty()) plane.call_sign = report.call_sign;
    if (report.altitude) plane.altitude = report.altitude;
    if (report.position && table.near_home(*report.position)) plane.position = report.position;
    if (report.speed) plane.speed = report.speed;
    if (report.track) plane.heading = report.track;
    // Speed without a vertical rate clears the old climb, while a report with neither leaves it
    // alone.
    if (report.speed || report.vertical_rate) plane.climb = report.vertical_rate;
}

}  // namespace bw
