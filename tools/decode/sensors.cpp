// decode sensors: the pulse slicer and the four sensor decoders on an 8-bit I/Q recording at
// 250,000 pairs a second centred on 433.92 MHz, fed 65,536 bytes at a time as the sensor
// listener reads its stick. Prints each reading as its sensor key and its fields, then the
// summary line.
#include "src/sensors/sensors.h"

#include <chrono>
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
    std::vector<char> buffer(block_bytes);
    std::size_t results = 0;
    std::uint64_t pairs = 0;
    double busy = 0.0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        const auto t0 = std::chrono::steady_clock::now();
        const auto packets = slice_sensor_pulses(
            slicer, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), n));
        const auto readings = collect_sensor_readings(packets);
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        pairs += n / 2;
        for (const SensorReading& r : readings) {
            std::printf("%s\n", reading_line(r).c_str());
            ++results;
        }
    }
    if (in.bad()) return fail("can't read " + options.recording);
    const double seconds = static_cast<double>(pairs) / pair_rate;
    std::printf("%zu results, %.1f s of signal, %.1f x real time\n", results, seconds, busy > 0 ? seconds / busy : 0.0);
    return 0;
}

}  // namespace bw::decode
