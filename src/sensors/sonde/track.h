#pragma once
// One heard radiosonde: its latest position, height, velocity and readings merged from its
// frames, its calibration data as it arrives, and the moments worth saying (its first position,
// each 10,000 feet passed on the way up, the burst); and its texts for the balloon list and the
// details report.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/base/geo.h"
#include "src/base/place.h"
#include "src/sensors/sonde/frame.h"

namespace bw {

struct BalloonVelocity {
    double east = 0.0, north = 0.0, up = 0.0;  // m/s
};

struct Balloon {
    Balloon(std::string name, std::uint32_t frequency) : name(std::move(name)), frequency(frequency) {}

    std::string name;  // the serial
    std::uint32_t frequency;
    std::optional<LatLon> position;
    std::optional<double> height;  // metres above the ellipsoid
    std::optional<BalloonVelocity> velocity;
    std::optional<double> temperature;  // °C
    std::optional<double> humidity;     // percent
    std::optional<float> battery;       // volts
    std::optional<std::uint8_t> satellites;
    double highest = 0.0;  // metres
    bool burst = false;
    std::uint32_t frames_heard = 0;
    Rs41Calibration calibration;
};

struct BalloonTrackEvent {
    enum class Kind : std::uint8_t { Found, Passed, Burst };
    Kind kind;
    std::int64_t feet = 0;  // Passed: the multiple of 10,000 feet; Burst: the highest height
    bool operator==(const BalloonTrackEvent&) const = default;
};

// Merges the frame into the balloon; the events of this frame in the order Found, Passed, Burst.
std::vector<BalloonTrackEvent> update_balloon_track(Balloon& balloon, const Rs41Frame& frame);

// Metres in whole feet, rounded.
std::int64_t balloon_feet(double metres);
// "12 miles northeast" from the user's place; none without the place or the balloon's position.
std::optional<std::string> balloon_distance_text(const Balloon& balloon, const std::optional<HomeLocation>& home);

// "rising at 1,200 feet a minute", "falling at 200 feet a minute", "holding steady"; empty
// without a velocity.
std::string balloon_climb_text(const Balloon& balloon);
// "almost no wind", "wind from the north at 22 mph"; none without a velocity.
std::optional<std::string> balloon_wind_text(const Balloon& balloon);
// "32 degrees", "minus 1 degrees" (Fahrenheit).
std::string balloon_temperature_text(double celsius);
std::string balloon_row_text(const Balloon& balloon, const std::optional<HomeLocation>& home);
// The details, lines joined with CR LF.
std::string balloon_report(const Balloon& balloon, const std::optional<HomeLocation>& home);

}  // namespace bw
