/*
 * Puts what is known of a plane into words, either as one comma-separated line or as a description
 * of several lines. Both start from the call sign and measure distance and direction from the
 * latitude and longitude passed in, which are the listener's. Fields not received yet are
 * optional: flight, position and height get a "not known" wording in the description, while speed
 * and tail number are left out. Nothing is stored between calls.
 */
#include "src/sky/texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "src/base/geo.h"
#include "src/base/text.h"
#include "src/sky/places.h"
#include "src/sky/planelog.h"

namespace bw {

namespace {

constexpr double miles_an_hour_a_knot = 1.150779;
// A climb or descent slower than this is level flight.
constexpr std::int32_t climb_said = 300;
// Addresses from this up carry a 978 MHz address qualifier in their top byte.
constexpr std::uint32_t qualified_addresses = 0x1000000;

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += between;
        out += part;
    }
    return out;
}

std::string heard_for_text(double seconds) {
    // Whole minutes only, rounded down, so 119 seconds is still "1 minute". The negated test below
    // also sends a NaN or a negative time to "less than a minute".
    const double minutes = std::floor(seconds / 60.0);
    if (!(minutes >= 1.0)) return "less than a minute";
    if (minutes < 2.0) return "1 minute";
    return grouped_number_text(static_cast<std::int64_t>(std::min(minutes, 1e15))) + " minutes";
}

std::string flight_lines(const Plane& plane) {
    if (!plane.call_sign) return "Flight number not heard yet";
    const std::string& sign = *plane.call_sign;
    std::string first = flight_text(sign);
    // The first three characters are looked up as the airline's code, and at least one more must
    // follow: "ABC1" is looked up, "ABC" isn't. The sign as sent is given on its own line either
    // way.
    if (sign.size() >= 4) {
        const auto airline = airline_by_code(std::string_view(sign).substr(0, 3));
        if (airline && !airline->call_sign.empty())
            first += " (radio call sign " + std::string(airline->call_sign) + ")";
    }
    return first + "\r\nFlight number as sent: " + sign;
}

// Climb is mentioned only with a known altitude and from 300 feet a minute either way; at 299 the
// height stands alone. A descent is widened to 64 bits before its sign is turned, because the
// lowest 32-bit value has no positive counterpart.
std::string height_line(const Plane& plane) {
    if (!plane.altitude) return "Height not known yet";
    std::string line = "Height: " + grouped_number_text(*plane.altitude) + " feet";
    if (plane.climb && *plane.climb >= climb_said)
        line += ", climbing " + grouped_number_text(*plane.climb) + " feet a minute";
    else if (plane.climb && *plane.climb <= -climb_said)
        line += ", descending " + grouped_number_text(-static_cast<std::int64_t>(*plane.climb)) + " feet a minute";
    return line;
}

}  // namespace

std::string plane_flight_text(const Plane& plane) {
    if (!plane.call_sign) return "Unknown flight";
    return flight_text(*plane.call_sign);
}

std::optional<std::string> plane_position_text(const Plane& plane, double latitude, double longitude) {
    if (!plane.position) return std::nullopt;
    // The listener's place goes first, so the bearing runs from the listener to the plane.
    const auto where = distance_and_bearing(latitude, longitude, plane.position->latitude, plane.position->longitude);
    return distance_phrase(where.miles, where.degrees);
}

std::string plane_state_text(const Plane& plane, double latitude, double longitude) {
    std::vector<std::string> parts{plane_flight_text(plane),
                                   plane_position_text(plane, latitude, longitude).value_or("position not known yet")};
    if (plane.altitude) parts.push_back(grouped_number_text(*plane.altitude) + " feet");
    if (plane.climb && *plane.climb >= climb_said) parts.emplace_back("climbing");
    if (plane.climb && *plane.climb <= -climb_said) parts.emplace_back("descending");
    if (plane.heading) parts.push_back("heading " + std::string(compass_word(*plane.heading)));
    return joined(parts, ", ");
}

std::string plane_description(const Plane& plane, double latitude, double longitude, double now) {
    // With a known call sign this first entry already holds two lines, parted by the same "\r\n"
    // that joins the rest, the break Windows text boxes need.
    std::vector<std::string> lines{flight_lines(plane)};
    if (plane.position) {
        const auto where =
            distance_and_bearing(latitude, longitude, plane.position->latitude, plane.position->longitude);
        lines.push_back(decimal_text(where.miles, 1) + " miles " + std::string(compass_word(where.degrees)) +
                        " of you (" + decimal_text(where.degrees, 0) + " degrees)");
    } else {
        lines.emplace_back("Position not known yet");
    }
    lines.push_back(height_line(plane));
    // Needs both values, so a plane with only a speed or only a heading gets no such line. The
    // speed is turned from knots into miles: 100 knots reads as 115 miles per hour.
    if (plane.speed && plane.heading)
        lines.push_back("Speed: " + decimal_text(*plane.speed * miles_an_hour_a_knot, 0) + " miles per hour, heading " +
                        std::string(compass_word(*plane.heading)) + " (" + decimal_text(*plane.heading, 0) +
                        " degrees)");
    // A plain address fits in 24 bits, so 0xFFFFFF is still shown as an ID code and 0x1000000 is
    // the first that isn't.
    if (plane.address < qualified_addresses)
        lines.push_back("ID code: " + address_text(plane.address));
    else
        lines.emplace_back("ID code: a made-up one (the plane isn't sending its own)");
    if (const auto tail = n_number_from_icao(plane.address)) lines.push_back("Tail number: " + *tail);
    if (plane.heard_on_978)
        lines.emplace_back(plane.relayed ? "Heard on 978 MHz, sent for the plane by a ground station's radar"
                                         : "Heard on 978 MHz, the small planes' frequency");
    // now has to come from the same clock as first_heard, since only their difference is used.
    lines.push_back("Heard for " + heard_for_text(now - plane.first_heard) + ", " +
                    grouped_number_text(plane.messages) + " messages");
    return joined(lines, "\r\n");
}

}  // namespace bw
