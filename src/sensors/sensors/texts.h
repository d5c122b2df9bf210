#pragma once
// Everything the Wireless sensors window shows or says about a sensor: its name, the list row,
// the details box, the short spoken summary, how long ago it was heard, and the names of the
// logging intervals.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/base/text.h"
#include "src/sensors/sensors/heard.h"
#include "src/sensors/sensors/names.h"

namespace bw {

// The user's name, or "{kind} {number}, channel {channel}".
std::string sensor_display_name(const SensorReading& reading, const SensorNames& names);
// "just now", "1 minute ago", "{} minutes ago", "{} hours ago".
std::string heard_ago_text(const HeardSensor& sensor, double now);
// "72 degrees, 45 percent humidity, ..." or "no readings yet".
std::string sensor_spoken_text(const HeardSensor& sensor);
// "{name}: {spoken text}".
std::string sensor_summary_line(const HeardSensor& sensor, const SensorNames& names);
// "{name}: {spoken text}, {heard ago}".
std::string sensor_row_text(const HeardSensor& sensor, const SensorNames& names, double now);
// The lines of the details box, joined with CR LF.
std::string sensor_detail_text(const HeardSensor& sensor, const SensorNames& names, double now);
// "1 minute", "{} minutes".
std::string minutes_text(std::uint32_t n);
// The new text when there is one and it differs from the shown text.
std::optional<std::string> changed_text(std::string_view shown, const std::optional<std::string>& text);

// The compass word of a direction in degrees, any sign or size.
std::string_view sensor_compass_word(double degrees);
// The number with this many decimals, an exact half going to the even neighbour.
std::string fixed_decimals(double value, int decimals);

}  // namespace bw
