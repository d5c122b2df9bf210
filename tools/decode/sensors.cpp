// decode sensors: the pulse slicer and the four sensor decoders on an 8-bit I/Q recording at
// 250,000 pairs a second centred on 433.92 MHz, fed 65,536 bytes at a time as the sensor
// listener reads its stick. Prints each reading as its sensor key and its fields, then the
// summary line.
#include "src/sensors/sensors.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "tools/decode/kinds.h"

namespace bw::decode {

namespace {

constexpr double pair_rate = 250'000.0;
constexpr std::size_t block_bytes = 65'536;  // 131 ms

int fail(const std::string& why) {
    std::fprintf(stderr, "decode sensors: %s\n", why.c_str());
    return 2;
}

// Up to two decimals, without trailing zeros: 72.5, 5.77, 315.
std::string number_text(double value) {
    std::string text = fixed_decimals(value, 2);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

std::string reading_line(const SensorReading& r) {
    std::string line = sensor_key(r);
    if (r.temperature_f) line += " temperature_f=" + number_text(*r.temperature_f);
    if (r.humidity) line += " humidity=" + std::to_string(*r.humidity);
    if (r.battery_low) line += std::string(" battery_low=") + (*r.battery_low ? "yes" : "no");
    if (r.wind_mph) line += " wind_mph=" + number_text(*r.wind_mph);
    if (r.wind_direction) line += " wind_direction=" + number_text(*r.wind_direction);
    if (r.rain_inches) line += " rain_inches=" + number_text(*r.rain_inches);
    return line;
}

}  // namespace

int decode_sensors(const Options& options);
const KindRegistration sensors_kind({"sensors", takes_rate, decode_sensors});

int decode_sensors(const Options& options) {
    if (options.rate && *options.rate != pair_rate) return fail("the sensors are read at 250,000 pairs a second only");
    auto opened = open_recording(options.recording);
    if (!opened) return fail(opened.error());
    std::ifstream& in = *opened;

    SensorSlicer slicer;
    BlockTally tally;
    const bool read = run_blocks(
        in, block_bytes, tally,
        [&](std::span<const std::uint8_t> block) {
            return collect_sensor_readings(slice_sensor_pulses(slicer, block));
        },
        [](const auto& readings) {
            for (const SensorReading& r : readings) std::printf("%s\n", reading_line(r).c_str());
            return readings.size();
        });
    if (!read) return fail("can't read " + options.recording);
    print_summary(tally.results, static_cast<double>(tally.pairs) / pair_rate, tally.busy);
    return 0;
}

}  // namespace bw::decode
