#pragma once
// APRS: AX.25 UI frames read into reports (sender, destination, digipeater path, and whatever
// the information field carries: position, symbol, course and speed, altitude, weather, message,
// status, object or item name, comment), and the texts built from them. The parser never fails:
// a malformed part leaves its fields empty, and every text holds only printable ASCII.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/base/clock.h"
#include "src/base/geo.h"
#include "src/base/place.h"

namespace bw {

struct AprsWeatherValue {
    bool valid = false;
    std::int32_t value = 0;
    bool operator==(const AprsWeatherValue&) const = default;
};

struct AprsWeather {
    AprsWeatherValue temperature;     // degrees Fahrenheit
    AprsWeatherValue wind_direction;  // degrees
    AprsWeatherValue wind_speed;      // miles per hour
    AprsWeatherValue gust;            // miles per hour
    AprsWeatherValue humidity;        // percent
    AprsWeatherValue pressure;        // tenths of a hectopascal
    AprsWeatherValue rain_hour;       // hundredths of an inch in the last hour
    AprsWeatherValue rain_midnight;   // hundredths of an inch since midnight
    bool operator==(const AprsWeather&) const = default;
};

struct AprsReport {
    std::optional<std::pair<double, double>> position;  // latitude, longitude; north and east positive
    std::optional<double> speed;                        // miles per hour
    std::string source;
    std::string destination;
    std::vector<std::string> path;  // digipeaters that have repeated the packet, WIDEn-n left out
    std::string comment;
    std::string information;  // the whole field, printable, trailing white space gone
    std::optional<std::string> status;
    std::optional<std::pair<std::string, std::string>> message;  // addressee, text
    std::optional<std::string> object_name;
    std::optional<std::uint32_t> course;   // 1-360, 360 is north
    std::optional<std::int32_t> altitude;  // feet
    std::optional<AprsWeather> weather;
    char32_t symbol_table = 0;
    char32_t symbol_code = 0;
};

// Every byte from 32 to 126 kept, every other one made a space.
std::string printable_text(std::span<const std::uint8_t> bytes);
std::string printable_text(std::string_view bytes);

// Seven address bytes as "CALL" or "CALL-SSID".
std::string decode_ax25_address(std::span<const std::uint8_t> bytes);

std::optional<AprsReport> aprs_parse_packet(std::span<const std::uint8_t> frame);
std::vector<AprsReport> parse_aprs_frames(const std::vector<std::vector<std::uint8_t>>& frames);

void aprs_parse_position(std::string_view text, AprsReport& report);
void aprs_parse_mic_e(std::string_view destination, std::span<const std::uint8_t> information, AprsReport& report);
// Returns the text after the weather fields read.
std::string aprs_parse_weather(std::string_view text, AprsReport& report);

// The kind of station: "message", "weather station", "car", "station" and so on.
std::string_view aprs_kind_word(const AprsReport& report);
// The one-line text of a report, with the distance and direction from the user's place when set.
std::string aprs_report_text(const AprsReport& report, const std::optional<HomeLocation>& home);
// "77 degrees, wind from the southwest at 4 mph"; empty when nothing it shows is valid.
std::string aprs_weather_text(const AprsWeather& weather);
// The caption of the relay check box, its access letter marked.
std::string aprs_relay_choice_text(std::uint32_t relay_hz);

// A satellite frequency the user can pick: the frequency in Hz and the combo box's label.
struct SatFrequency {
    std::uint32_t frequency = 0;
    std::string_view label;
};

// The space station's APRS relay frequencies, in the order the window offers them.
inline constexpr SatFrequency aprs_relay_frequencies[] = {
    {437'825'000, "437.825 MHz (where ARISS says it's on now)"},
    {145'825'000, "145.825 MHz (where it was for years)"},
};

// The labels of the rows, in order, as the texts of a combo box.
std::vector<std::string> collect_frequency_choices(std::span<const SatFrequency> rows);

// "December 18, 2026, 1:05 AM": the date and then the time of now.
std::string time_and_date_text();
std::string time_and_date_text(const LocalTime& t);

}  // namespace bw
