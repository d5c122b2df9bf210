/*
 * Builds the sensor texts from a reading, the user's names and the caller's time in seconds. The
 * texts are layered: the row adds the time to the summary line, which puts the display name before
 * the spoken text, while the details build their own lines with the same helpers. A measurement
 * that is absent leaves out its part instead of showing a placeholder. Nothing is stored here, so
 * callers may ask for a text as often as they like.
 */
#include "src/sensors/sensors/texts.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "src/base/geo.h"

namespace bw {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k != 0) out += between;
        out += parts[k];
    }
    return out;
}

std::string whole_text(double value) {
    return std::to_string(rounded_whole(value));
}

}  // namespace

std::string fixed_decimals(double value, int decimals) {
    // to_chars rounds the exact binary value, halves to even, the same in both builds.
    char buffer[400];
    // The largest double has 309 digits before the point, so 400 characters hold any finite value
    // with the one or two decimals used here. A result too long for the buffer becomes "0".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string_view sensor_compass_word(double degrees) {
    // fmod keeps the sign of its first argument: -90 stays -90 and is lifted to 270, while 725
    // becomes 5.
    double d = std::fmod(degrees, 360.0);
    if (d < 0.0) d += 360.0;
    return compass_word(d);
}

std::string sensor_display_name(const SensorReading& reading, const SensorNames& names) {
    if (auto name = sensor_name(names, sensor_key(reading))) return *name;
    return reading.kind + " " + std::to_string(reading.id) + ", channel " + reading.channel;
}

std::string heard_ago_text(const HeardSensor& sensor, double now) {
    double x = now - sensor.last_heard;
    // Written as a negated test so that NaN, as well as a time before the last hearing, counts as
    // zero and reads "just now".
    if (!(x > 0.0)) x = 0.0;
    if (x < 60.0) return "just now";
    if (x < 120.0) return "1 minute ago";
    // The cast drops the fraction, so 150 seconds give 2 minutes and 3599 give 59.
    if (x < 3600.0) return std::to_string(static_cast<std::int64_t>(x / 60.0)) + " minutes ago";
    const double hours = std::floor(x / 3600.0);
    // Casting a double beyond the 64-bit range is undefined, so hours of 9.0e18 or more are
    // written as a double instead.
    return (hours < 9.0e18 ? std::to_string(static_cast<std::int64_t>(hours)) : fixed_decimals(hours, 0)) +
           " hours ago";
}

std::string sensor_spoken_text(const HeardSensor& sensor) {
    const SensorReading& r = sensor.reading;
    std::vector<std::string> parts;
    if (r.temperature_f) parts.push_back(whole_text(*r.temperature_f) + " degrees");
    if (r.humidity) parts.push_back(std::to_string(*r.humidity) + " percent humidity");
    if (r.wind_mph) {
        const double speed = *r.wind_mph;
        // A speed under 0.5 would round to 0, so it is spoken as "calm" and its direction is
        // dropped. The last branch is left for a wind whose direction isn't known.
        if (speed >= 0.5 && r.wind_direction)
            parts.push_back("wind " + whole_text(speed) + " miles per hour from the " +
                            std::string(sensor_compass_word(*r.wind_direction)));
        else if (speed < 0.5)
            parts.push_back("calm");
        else
            parts.push_back("wind " + whole_text(speed) + " miles per hour");
    }
    if (r.rain_inches) parts.push_back("rain counter " + fixed_decimals(*r.rain_inches, 2) + " inches");
    // An empty optional never equals true, so an unknown battery state is not spoken.
    if (r.battery_low == true) parts.push_back("battery low");
    if (parts.empty()) return "no readings yet";
    return joined(parts, ", ");
}

std::string sensor_summary_line(const HeardSensor& sensor, const SensorNames& names) {
    return sensor_display_name(sensor.reading, names) + ": " + sensor_spoken_text(sensor);
}

std::string sensor_row_text(const HeardSensor& sensor, const SensorNames& names, double now) {
    return sensor_summary_line(sensor, names) + ", " + heard_ago_text(sensor, now);
}

std::string sensor_detail_text(const HeardSensor& sensor, const SensorNames& names, double now) {
    const SensorReading& r = sensor.reading;
    std::vector<std::string> lines;
    lines.push_back(sensor_display_name(r, names));
    lines.push_back("Kind: " + r.kind);
    lines.push_back("Its number: " + std::to_string(r.id) + " (it may change when the batteries are changed)");
    lines.push_back("Channel: " + r.channel);
    if (r.temperature_f) lines.push_back("Temperature: " + fixed_decimals(*r.temperature_f, 1) + " degrees Fahrenheit");
    if (r.humidity) lines.push_back("Humidity: " + std::to_string(*r.humidity) + " percent");
    if (r.wind_mph) {
        // There is no "calm" here: a speed of 0.3 shows as 0 miles per hour, with its direction if
        // known.
        std::string line = "Wind: " + fixed_decimals(*r.wind_mph, 0) + " miles per hour";
        if (r.wind_direction)
            line += ", from the " + std::string(sensor_compass_word(*r.wind_direction)) + " (" +
                    fixed_decimals(*r.wind_direction, 0) + " degrees)";
        lines.push_back(std::move(line));
    }
    if (r.rain_inches)
        lines.push_back("Rain counter: " + fixed_decimals(*r.rain_inches, 2) +
                        " inches since the station started counting");
    if (r.battery_low) lines.push_back(*r.battery_low ? "Battery: low" : "Battery: OK");
    lines.push_back("Last heard " + heard_ago_text(sensor, now) + ", " + std::to_string(sensor.times_heard) +
                    " times in all");
    return joined(lines, "\r\n");
}

std::string minutes_text(std::uint32_t n) {
    return n == 1 ? std::string("1 minute") : std::to_string(n) + " minutes";
}

std::optional<std::string> changed_text(std::string_view shown, const std::optional<std::string>& text) {
    // No text and an unchanged text give the same empty result, so a caller can't tell them apart.
    if (!text || *text == shown) return std::nullopt;
    return text;
}

}  // namespace bw
