#pragma once
// The payload of a corrected UAT ADS-B frame read into a report (the header, the state vector and,
// in long frames of payload types 1 and 3, the call sign), and a report applied to the plane
// table beside the planes heard on 1090 MHz.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "src/planes/adsb/plane_table.h"

namespace bw {

struct UatReport {
    std::optional<LatLon> position;
    std::optional<double> speed;  // knots over the ground
    std::optional<double> track;  // degrees clockwise from north, 0 <= track < 360
    std::optional<std::string> call_sign;
    std::optional<std::int32_t> altitude;       // feet
    std::optional<std::int32_t> vertical_rate;  // feet a minute, climbing positive
    std::uint32_t address = 0;                  // 24 bits
    bool on_ground = false;
    std::uint8_t address_qualifier = 0;  // 0 to 7

    bool operator==(const UatReport&) const = default;
};

// Nothing only for a frame shorter than 18 bytes.
std::optional<UatReport> parse_uat_report(std::span<const std::uint8_t> frame);

// The table key of a report's plane: the address for qualifiers 0, 2 and 6 (the same plane as on
// 1090 MHz; 6 is a rebroadcast under the plane's own address), the qualifier in the top byte for
// 1 and 3; none for 4, 5 and 7, whose reports are ignored.
std::optional<std::uint32_t> uat_plane_key(const UatReport& report);

// Updates or adds the report's plane; now is the planes window's clock in seconds.
void apply_uat_report(PlaneTable& table, const UatReport& report, double now);

}  // namespace bw
