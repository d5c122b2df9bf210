/*
 * Reads an RS41 frame's blocks and does the arithmetic that turns their raw numbers into physical
 * ones. decode_rs41_frame walks the chain and hands each block with a good CRC to its reader,
 * which fills its own part of the record. The temperature and humidity functions need calibration
 * gathered over many frames, so they take it as an argument and give nothing until their fragments
 * are in. Humidity also needs the temperature, so that comes first.
 */
#include "src/sensors/sonde/frame.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "src/dsp/bits/crc.h"

namespace bw {

namespace {

// Least significant byte first: 0x01, 0x02, 0x00 gives 513. The count may be at most 4, and the
// caller makes sure the bytes exist.
std::uint32_t unsigned_le(std::span<const std::uint8_t> b, std::size_t at, std::size_t count) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < count; ++k) v |= static_cast<std::uint32_t>(b[at + k]) << (8 * k);
    return v;
}

double metres(std::span<const std::uint8_t> b, std::size_t at, std::size_t count) {
    const std::uint32_t raw = unsigned_le(b, at, count);
    // The cast to a signed type of the field's own width restores the sign: the two bytes 0x9C,
    // 0xFF read as 65,436, become -100 and give -1.00.
    const std::int64_t value = count == 4 ? static_cast<std::int32_t>(raw) : static_cast<std::int16_t>(raw);
    return static_cast<double>(value) / 100.0;
}

bool letter_or_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Needs 40 bytes, as the fragment's 16 bytes start at 24; the caller checks this.
void read_status(std::span<const std::uint8_t> data, Rs41Frame& out) {
    std::string serial;
    for (std::size_t k = 2; k < 10; ++k) {
        // One odd character drops the whole serial, but the rest of the block is still read.
        if (!letter_or_digit(data[k])) {
            serial.clear();
            break;
        }
        serial.push_back(static_cast<char>(data[k]));
    }
    if (!serial.empty()) out.serial = serial;
    out.frame_number = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    out.battery = static_cast<float>(data[10]) / 10.0f;
    const std::uint8_t number = data[23];
    if (number < rs41_fragment_count) {
        Rs41Fragment fragment{.number = number};
        std::memcpy(fragment.bytes.data(), data.data() + 24, rs41_fragment_bytes);
        out.fragment = fragment;
    } else {
        out.fragment.reset();
    }
}

void read_measurements(std::span<const std::uint8_t> data, Rs41Frame& out) {
    std::array<std::uint32_t, 12> m{};
    for (std::size_t k = 0; k < m.size(); ++k) m[k] = unsigned_le(data, 3 * k, 3);
    out.measurements = m;
}

void read_gps_position(std::span<const std::uint8_t> data, Rs41Frame& out) {
    out.position = Rs41Vector{metres(data, 0, 4), metres(data, 4, 4), metres(data, 8, 4)};
    out.velocity = Rs41Vector{metres(data, 12, 2), metres(data, 14, 2), metres(data, 16, 2)};
    out.satellites = data[18];
}

double calibration_value(const Rs41Calibration& c, std::size_t at) {
    std::uint32_t raw = 0;
    for (std::size_t k = 0; k < 4; ++k) raw |= static_cast<std::uint32_t>(c.bytes[at + k]) << (8 * k);
    return static_cast<double>(std::bit_cast<float>(raw));
}

}  // namespace

std::uint16_t rs41_block_crc(std::span<const std::uint8_t> data) {
    static const Crc crc({16, 0x1021, 0xFFFF, false, 0});
    return static_cast<std::uint16_t>(crc.bytes(data));
}

Rs41Frame decode_rs41_frame(std::span<const std::uint8_t> frame) {
    Rs41Frame out;
    std::size_t at = rs41_first_block;
    // A block is an id, a length n, n bytes of data and a two-byte CRC, so it takes n + 4 bytes.
    // One that would run past the end stops the walk, and what was read before it is kept.
    while (at + 4 <= frame.size()) {
        const std::uint8_t id = frame[at];
        const std::size_t n = frame[at + 1];
        const std::size_t next = at + n + 4;
        if (next > frame.size()) break;
        const auto data = frame.subspan(at + 2, n);
        const auto stored = static_cast<std::uint16_t>(frame[at + 2 + n] | (frame[at + 3 + n] << 8));
        // A bad CRC loses only this block's data; its length is still used to find the next one.
        const bool good = rs41_block_crc(data) == stored;
        if (id == rs41_padding_block) break;
        if (good) {
            if (id == rs41_status_block && n >= rs41_status_least)
                read_status(data, out);
            else if (id == rs41_measurement_block && n >= rs41_measurement_least)
                read_measurements(data, out);
            else if (id == rs41_gps_position_block && n >= rs41_gps_position_least)
                read_gps_position(data, out);
        }
        at = next;
    }
    return out;
}

std::optional<double> rs41_temperature(const Rs41Calibration& c, const std::array<std::uint32_t, 12>& m) {
    // Fragments 3 to 6 hold bytes 48 to 111, which cover every value read below, from rf1 at 61 to
    // the end of c2 at 100.
    for (std::size_t k = 3; k <= 6; ++k)
        if (!c.arrived[k]) return std::nullopt;
    const double rf1 = calibration_value(c, rs41_rf1_at), rf2 = calibration_value(c, rs41_rf2_at);
    if (rf1 == rf2) return std::nullopt;
    const double p0 = calibration_value(c, rs41_p0_at), p1 = calibration_value(c, rs41_p1_at),
                 p2 = calibration_value(c, rs41_p2_at);
    const double c0 = calibration_value(c, rs41_c0_at), c1 = calibration_value(c, rs41_c1_at),
                 c2 = calibration_value(c, rs41_c2_at);
    const double f = m[0], f1 = m[1], f2 = m[2];
    if (f1 == f2) return std::nullopt;
    // Draws a straight line through two references, so that count f1 gives rf1 and f2 gives rf2.
    // With rf1 = 750, rf2 = 1100, f1 = 100,000 and f2 = 170,000, g is 200 and rb is -250, so a
    // count of 150,000 gives rc = 750 + 250 = 1000. The equal pairs refused above would divide by
    // zero here.
    const double g = (f2 - f1) / (rf2 - rf1);
    const double rb = (rf2 * f1 - rf1 * f2) / (f2 - f1);
    const double rc = f / g - rb;
    const double r = rc * c0;
    const double t = (p0 + p1 * r + p2 * r * r + c1) * (1.0 + c2);
    // A NaN from odd calibration bytes fails both comparisons, so it too gives no temperature.
    if (t > -120.0 && t < 70.0) return t;
    return std::nullopt;
}

std::optional<double> rs41_humidity(const Rs41Calibration& c, const std::array<std::uint32_t, 12>& m, double t) {
    if (!c.arrived[7]) return std::nullopt;
    const double f = m[3], f1 = m[4], f2 = m[5];
    if (f1 == f2) return std::nullopt;
    const double h0 = calibration_value(c, rs41_h0_at);
    if (h0 == 0.0) return std::nullopt;
    // The reading's place between the two reference counts: 0 at f1, 1 at f2.
    const double fh = (f - f1) / (f2 - f1);
    double rh = 100.0 * (350.0 / h0 * fh - 7.5);
    rh -= t / 5.5;
    // Both corrections apply below -40: at -50 the value is multiplied by 1.3 and then by about
    // 1.083.
    if (t < -20.0) rh *= 1.0 + (-20.0 - t) / 100.0;
    if (t < -40.0) rh *= 1.0 + (-40.0 - t) / 120.0;
    // Written as a negation so that a NaN becomes 0 as well.
    if (!(rh > 0.0)) rh = 0.0;
    if (rh > 100.0) rh = 100.0;
    return rh;
}

Geodetic ecef_to_geodetic(double x, double y, double z) {
    constexpr double a = 6'378'137.0;
    constexpr double e2 = 0.0066943799901413165;
    constexpr double one_minus_e2 = 0.9933056200098587;
    constexpr double degrees = 57.29577951308232;
    const double lon = std::atan2(y, x);
    const double p = std::sqrt(x * x + y * y);
    // This first guess is exact for a point on the ellipsoid. Height and latitude depend on each
    // other, so each of the six rounds works out the height from the latitude and then corrects
    // the latitude with it.
    double lat = std::atan2(z, p * one_minus_e2);
    double h = 0.0;
    for (int step = 0; step < 6; ++step) {
        const double s = std::sin(lat);
        const double n = a / std::sqrt(1.0 - e2 * s * s);
        h = p / std::cos(lat) - n;
        lat = std::atan2(z, p * (1.0 - e2 * n / (n + h)));
    }
    return {lat * degrees, lon * degrees, h};
}

}  // namespace bw
