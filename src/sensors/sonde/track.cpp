/*
 * Merges decoded frames into a Balloon and puts its state into words. update_balloon_track is the
 * one function here that changes a balloon: it stores calibration first, then the readings that
 * depend on it, then the position, and compares the new height with the old one to find events.
 * The text functions only read the balloon, and leave out or replace whatever hasn't been heard
 * yet. Frames must be merged in the order heard, since climbing and bursting are judged against
 * earlier heights.
 */
#include "src/sensors/sonde/track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "src/base/geo.h"
#include "src/base/text.h"
#include "src/sensors/sensors/texts.h"

namespace bw {

namespace {

constexpr double metres_a_foot = 0.3048;
constexpr double lowest_height = -1000.0, height_limit = 60'000.0;
constexpr double passed_step_feet = 10'000.0;
constexpr double burst_drop = 300.0, burst_least_highest = 3000.0, burst_fall = -8.0;

std::int64_t feet(double metres) {
    return balloon_feet(metres);
}

// The balloon must have a position: it is read here without a check, so callers test it first.
std::string distance_text(const Balloon& b, const HomeLocation& home) {
    return distance_and_direction_text(home.latitude, home.longitude, b.position->latitude, b.position->longitude);
}

}  // namespace

std::int64_t balloon_feet(double metres) {
    return rounded_whole(metres / metres_a_foot);
}

std::optional<std::string> balloon_distance_text(const Balloon& balloon, const std::optional<HomeLocation>& home) {
    if (!home || !balloon.position) return std::nullopt;
    return distance_text(balloon, *home);
}

std::vector<BalloonTrackEvent> update_balloon_track(Balloon& b, const Rs41Frame& frame) {
    std::vector<BalloonTrackEvent> events;
    ++b.frames_heard;
    // The bound keeps the copy inside the 816 bytes: fragment 3 fills bytes 48 to 63, and the
    // last, 50, fills 800 to 815. A repeated fragment overwrites the earlier copy.
    if (frame.fragment && frame.fragment->number < rs41_fragment_count) {
        std::memcpy(b.calibration.bytes.data() + rs41_fragment_bytes * frame.fragment->number,
                    frame.fragment->bytes.data(), rs41_fragment_bytes);
        b.calibration.arrived[frame.fragment->number] = true;
    }
    if (frame.battery) b.battery = frame.battery;
    if (frame.satellites) b.satellites = frame.satellites;
    if (frame.measurements) {
        // Without a temperature both old values stay. With one, the humidity is replaced even by
        // nothing, so a shown humidity belongs to the shown temperature.
        if (const auto t = rs41_temperature(b.calibration, *frame.measurements)) {
            b.temperature = t;
            b.humidity = rs41_humidity(b.calibration, *frame.measurements, *t);
        }
    }
    // Everything above is merged even from a frame without a position; the early returns from here
    // on leave the place, height and velocity as they were.
    if (!frame.position) return events;
    const Rs41Vector& p = *frame.position;
    // All zeros is the Earth's centre, not a place a balloon can be.
    if (p.x == 0.0 && p.y == 0.0 && p.z == 0.0) return events;
    const Geodetic g = ecef_to_geodetic(p.x, p.y, p.z);
    // Written as a negation so that a NaN height is refused too.
    if (!(g.height >= lowest_height && g.height < height_limit)) return events;
    const auto place = earth_position(g.latitude, g.longitude);
    if (!place) return events;

    // Must be read before the height is overwritten. On the first position it equals the new
    // height, so a balloon first heard at 50,000 feet isn't said to have passed anything.
    const double previous = b.height.value_or(g.height);
    const bool had_position = b.position.has_value();
    b.position = *place;
    b.height = g.height;
    const Rs41Vector v = frame.velocity.value_or(Rs41Vector{});
    const double lat = g.latitude * std::numbers::pi / 180.0, lon = g.longitude * std::numbers::pi / 180.0;
    BalloonVelocity enu;
    // Turns the Earth-fixed velocity into east, north and up at the balloon's own place. At
    // latitude 0 and longitude 0, x is up, y is east and z is north.
    enu.east = std::cos(lon) * v.y - std::sin(lon) * v.x;
    enu.north = -std::sin(lat) * std::cos(lon) * v.x - std::sin(lat) * std::sin(lon) * v.y + std::cos(lat) * v.z;
    enu.up = std::cos(lat) * std::cos(lon) * v.x + std::cos(lat) * std::sin(lon) * v.y + std::sin(lat) * v.z;
    b.velocity = enu;

    if (!had_position) events.push_back({BalloonTrackEvent::Kind::Found});
    const double new_step = std::floor(g.height / metres_a_foot / passed_step_feet);
    const double old_step = std::floor(previous / metres_a_foot / passed_step_feet);
    // Going from 3,040 m (9,974 feet) to 3,050 m (10,007 feet) moves the step from 0 to 1 and
    // reports 10,000. A gap in reception that skips several steps reports just the highest: from
    // 9,900 to 30,100 feet gives 30,000.
    if (g.height > previous && !b.burst && new_step > old_step)
        events.push_back({BalloonTrackEvent::Kind::Passed, static_cast<std::int64_t>(new_step * passed_step_feet)});
    b.highest = std::max(b.highest, g.height);
    // A burst needs a peak above 3,000 m, a drop of more than 300 m from it and a fall faster than
    // 8 m/s, so one low height with a rising velocity doesn't count. The flag is never cleared
    // here, so the burst is told once and later climbs report no steps.
    if (g.height < b.highest - burst_drop && b.highest > burst_least_highest && !b.burst && enu.up < burst_fall) {
        b.burst = true;
        events.push_back({BalloonTrackEvent::Kind::Burst, feet(b.highest)});
    }
    return events;
}

std::string balloon_climb_text(const Balloon& b) {
    if (!b.velocity) return {};
    // Metres a second to feet a minute, rounded to the nearest hundred: 5 m/s is 984 and reads as
    // 1,000. A rate that rounds to zero is steady.
    const std::int64_t rate = rounded_whole(b.velocity->up / metres_a_foot * 60.0 / 100.0) * 100;
    if (rate >= 100) return "rising at " + grouped_number_text(rate) + " feet a minute";
    if (rate <= -100) return "falling at " + grouped_number_text(-rate) + " feet a minute";
    return "holding steady";
}

std::optional<std::string> balloon_wind_text(const Balloon& b) {
    if (!b.velocity) return std::nullopt;
    const double mph =
        std::sqrt(b.velocity->east * b.velocity->east + b.velocity->north * b.velocity->north) * 2.236936;
    if (mph < 2.0) return "almost no wind";
    // The balloon drifts with the wind, so the wind comes from the opposite side: a drift due east
    // is 90 degrees and gives 270. A drift due south gives 360, which the next line turns into 0.
    double direction = std::atan2(b.velocity->east, b.velocity->north) * 180.0 / std::numbers::pi + 180.0;
    direction = std::fmod(direction, 360.0);
    if (direction < 0.0) direction += 360.0;
    return "wind from the " + std::string(compass_word(direction)) + " at " + decimal_text(mph, 0) + " mph";
}

std::string balloon_temperature_text(double celsius) {
    const double f = celsius * 9.0 / 5.0 + 32.0;
    // Values from -0.5 up to 0 would round to "minus 0", so they are shown as 0 instead. -20 °C is
    // -4 °F and reads "minus 4 degrees".
    if (f < -0.5) return "minus " + decimal_text(-f, 0) + " degrees";
    return decimal_text(std::max(f, 0.0), 0) + " degrees";
}

std::string balloon_row_text(const Balloon& b, const std::optional<HomeLocation>& home) {
    std::vector<std::string> parts{b.name};
    // A known position without a home adds no part here, as there is nothing to measure the
    // distance from.
    if (!b.position)
        parts.push_back("no position yet");
    else if (home)
        parts.push_back(distance_text(b, *home));
    if (b.height) parts.push_back(grouped_number_text(feet(*b.height)) + " feet");
    if (auto climb = balloon_climb_text(b); !climb.empty()) parts.push_back(std::move(climb));
    if (b.temperature) parts.push_back(balloon_temperature_text(*b.temperature));
    if (auto wind = balloon_wind_text(b)) parts.push_back(std::move(*wind));
    return join_texts(parts, ", ");
}

std::string balloon_report(const Balloon& b, const std::optional<HomeLocation>& home) {
    std::vector<std::string> lines;
    lines.push_back("Balloon: " + b.name + " (an RS41 weather balloon)");
    lines.push_back("Frequency: " + mhz_text(b.frequency) + " MHz");
    if (b.position && home)
        lines.push_back("Where: " + distance_text(b, *home) + " (" + decimal_text(b.position->latitude, 4) + ", " +
                        decimal_text(b.position->longitude, 4) + ")");
    else if (b.position)
        lines.push_back("Where: " + decimal_text(b.position->latitude, 4) + ", " +
                        decimal_text(b.position->longitude, 4) +
                        " (set where you are in the planes window to hear miles)");
    else
        lines.push_back("Where: no GPS position yet");
    if (b.height)
        lines.push_back("Height: " + grouped_number_text(feet(*b.height)) + " feet (" +
                        grouped_number_text(rounded_whole(*b.height)) + " meters)");
    // The highest height starts at 0, so this line stays out until a height above 0 has been
    // merged.
    if (b.highest > 0.0) lines.push_back("Highest so far: " + grouped_number_text(feet(b.highest)) + " feet");
    if (auto climb = balloon_climb_text(b); !climb.empty()) lines.push_back("Going: " + climb);
    if (b.burst) lines.push_back("The balloon has burst; it's coming down on its parachute.");
    lines.push_back("Temperature: " +
                    (b.temperature
                         ? balloon_temperature_text(*b.temperature)
                         : std::string("not yet (it takes about a minute to learn the balloon's calibration)")));
    if (b.humidity) lines.push_back("Humidity: about " + decimal_text(*b.humidity, 0) + " percent");
    if (auto wind = balloon_wind_text(b)) lines.push_back("Wind: " + *wind);
    if (b.satellites) lines.push_back("GPS satellites: " + std::to_string(*b.satellites));
    if (b.battery) lines.push_back("Battery: " + decimal_text(*b.battery, 1) + " volts");
    lines.push_back("Frames heard: " + std::to_string(b.frames_heard));
    return join_texts(lines, "\r\n");
}

}  // namespace bw
