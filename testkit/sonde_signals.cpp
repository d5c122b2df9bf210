/*
 * Turns RS41 field values into framed bytes and then into signals: fields become blocks in a
 * frame, the frame is whitened and split into bits, and the bits become a smoothed frequency
 * track. That track is integrated into a phase and given out as noisy 8-bit I/Q, as discriminator
 * values, or as samples added to a scene. The flight functions feed this chain, deriving position,
 * velocity and sensor counts for a given second. The counts are found by running the calibration
 * formulas backwards, so they hold only with the constants that are also written into the
 * calibration bytes. Apart from tables built once, only the emitter keeps state: its running phase
 * and one cached second.
 */
#include "testkit/sonde_signals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "src/dsp/fir.h"
#include "src/sensors/sonde/demod.h"
#include "src/sensors/sonde/frame.h"
#include "testkit/side_signals.h"

namespace bw::testkit {

namespace {

// The whole-number twin of rs41_baud, used for indexing. One frame goes out a second, so this is
// also the spacing between frame starts, and the two must change together.
constexpr std::size_t bits_a_second = 4800;

// Takes the low `count` bytes and drops whatever lies above them. With count 3, 200,000 (0x030D40)
// is appended as 40 0D 03.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// Writes the IEEE bit pattern, least significant byte first, over four bytes already there.
// Nothing checks the range, so `at` can be 812 at most.
void put_float(std::array<std::uint8_t, 816>& bytes, std::size_t at, float value) {
    const auto raw = std::bit_cast<std::uint32_t>(value);
    for (std::size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(raw >> (8 * k));
}

// The calibration values of the transmitter's sonde.
constexpr float rf1 = 750.0f, rf2 = 1100.0f;
// These constants have two users that must agree: rs41_calibration_bytes sends them and
// rs41_counts inverts them. A value changed in one place alone would make the decoded temperature
// or humidity drift from the one asked for.
constexpr float p0 = -243.0f, p1 = 0.24f, p2 = 1.0e-5f;
constexpr float c0 = 1.002f, c1 = 0.1f, c2 = 0.001f;
constexpr float h0 = 40.0f;
constexpr std::uint32_t temperature_low = 200'000, temperature_high = 300'000;
constexpr std::uint32_t humidity_low = 100'000, humidity_high = 400'000;

// The response of one bit period's rectangle through the Gaussian filter, x in bit periods from
// the bit's centre, tabulated from -4 to 4 in 1/256 steps.
constexpr int pulse_steps = 256;
constexpr int pulse_span = 4;
// Each entry is the difference of two error functions half a bit either side of x, so pulses one
// bit apart telescope to a sum of 1. A long run of equal bits therefore reaches the full deviation
// and no more. There are 2 * 4 * 256 + 1 = 2,049 entries, the last being the end point that
// interpolation needs.
const std::vector<float>& pulse_table() {
    static const std::vector<float> table = [] {
        const double sigma = std::sqrt(std::log(2.0)) / (2.0 * std::numbers::pi * rs41_bt);
        const double scale = 1.0 / (sigma * std::sqrt(2.0));
        std::vector<float> t(2 * pulse_span * pulse_steps + 1);
        for (std::size_t k = 0; k < t.size(); ++k) {
            const double x = static_cast<double>(k) / pulse_steps - pulse_span;
            t[k] = static_cast<float>(0.5 * (std::erf((x + 0.5) * scale) - std::erf((x - 0.5) * scale)));
        }
        return t;
    }();
    return table;
}

// Linear interpolation in the table: x = 0.001 gives at = 1024.256, so entry 1024 plus 0.256 of
// the step to entry 1025.
float pulse(double x) {
    if (x <= -pulse_span || x >= pulse_span) return 0.0f;
    const double at = (x + pulse_span) * pulse_steps;
    const auto k = static_cast<std::size_t>(at);
    const auto& t = pulse_table();
    const auto f = static_cast<float>(at - static_cast<double>(k));
    // Just below x = 4 the sum x + 4 can round up to 8, which makes k the last index. The min
    // keeps the read of the next entry inside the table.
    return t[k] + (t[std::min(k + 1, t.size() - 1)] - t[k]) * f;
}

// +1 or -1 for every bit period of the transmission.
std::vector<float> symbols(std::span<const std::vector<std::uint8_t>> frames) {
    std::vector<float> out(frames.size() * bits_a_second);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = k % 2 == 0 ? -1.0f : 1.0f;
    for (std::size_t s = 0; s < frames.size(); ++s) {
        const auto bits = rs41_bits(rs41_whitened(frames[s]));
        // Bits past the 4,480 left in the second are cut off, so a frame can't run into the next
        // one's lead or past the end of `out`. A 518-byte frame has 4,144 bits and fits.
        const std::size_t n = std::min(bits.size(), bits_a_second - rs41_lead_bits);
        for (std::size_t k = 0; k < n; ++k) out[s * bits_a_second + rs41_lead_bits + k] = bits[k] ? 1.0f : -1.0f;
    }
    return out;
}

double noise_rms(double rate, float amplitude, double eb_n0_db) {
    const double eb_n0 = std::pow(10.0, eb_n0_db / 10.0);
    return amplitude * std::sqrt(rate / (2.0 * rs41_baud * eb_n0));
}

// Maps -1 to 0, 0 to 128 and 1 to 255. Stronger values, which noise can produce, are clamped,
// since converting an out-of-range float to a byte is undefined.
std::uint8_t quantised(float v) {
    const float x = std::floor(127.5f + 127.5f * v + 0.5f);
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
}

// Integrates the frequency into a phase, so the carrier has no jumps where bits change. Each
// sample uses the phase before its own step, which makes the first one phase 0.
std::vector<std::complex<float>> baseband(std::span<const std::vector<std::uint8_t>> frames, double rate,
                                          double offset_hz, float amplitude) {
    const auto f = rs41_frequency(frames, rate);
    std::vector<std::complex<float>> out(f.size());
    double phase = 0.0;
    const double turn = 2.0 * std::numbers::pi / rate;
    for (std::size_t k = 0; k < f.size(); ++k) {
        out[k] = std::polar(amplitude, static_cast<float>(phase));
        // Wrapping keeps the phase small. Left to grow, it would lose its fine steps in the cast
        // to float above.
        phase = std::fmod(phase + turn * (f[k] + offset_hz), 2.0 * std::numbers::pi);
    }
    return out;
}

// `air` may be shorter than `pairs`: the rest is noise alone, and rs41_noise_iq passes an empty
// span to get nothing else. Even noise values go to I, odd ones to Q.
std::vector<std::uint8_t> quantise_with_noise(std::span<const std::complex<float>> air, std::size_t pairs, float rms,
                                              std::uint32_t seed) {
    const auto noise = gaussian_noise(2 * pairs, rms, seed);
    std::vector<std::uint8_t> iq(2 * pairs);
    for (std::size_t k = 0; k < pairs; ++k) {
        const std::complex<float> a = k < air.size() ? air[k] : std::complex<float>{};
        iq[2 * k] = quantised(a.real() + noise[2 * k]);
        iq[2 * k + 1] = quantised(a.imag() + noise[2 * k + 1]);
    }
    return iq;
}

// Through the receiver's 9 kHz low-pass at 48 kHz and the discriminator.
std::vector<float> discriminated(std::span<const std::complex<float>> air) {
    constexpr float rate = 48'000.0f;
    FirFilter fi(lowpass_taps(96, 9'000.0f, rate), 1), fq(lowpass_taps(96, 9'000.0f, rate), 1);
    std::vector<float> i(air.size()), q(air.size());
    for (std::size_t k = 0; k < air.size(); ++k) {
        i[k] = air[k].real();
        q[k] = air[k].imag();
    }
    std::vector<float> fi_out, fq_out;
    fi.process(i, fi_out);
    fq.process(q, fq_out);
    std::vector<float> out;
    out.reserve(fi_out.size());
    float pi = 1.0f, pq = 0.0f;
    for (std::size_t k = 0; k < std::min(fi_out.size(), fq_out.size()); ++k) {
        out.push_back(std::atan2(pi * fq_out[k] - pq * fi_out[k], pq * fq_out[k] + pi * fi_out[k]));
        pi = fi_out[k];
        pq = fq_out[k];
    }
    return out;
}

}  // namespace

// The CRC covers the data only, not the id or length byte. Each block adds four bytes around its
// data, which the padding sum in rs41_frame relies on.
void put_rs41_block(std::vector<std::uint8_t>& frame, std::uint8_t id, std::span<const std::uint8_t> data) {
    frame.push_back(id);
    frame.push_back(static_cast<std::uint8_t>(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    put_le(frame, rs41_block_crc(data), 2);
}

std::vector<std::uint8_t> rs41_frame(const Rs41Fields& fields) {
    const std::size_t length = fields.long_frame ? rs41_long_length : rs41_standard_length;
    std::vector<std::uint8_t> frame(rs41_header.begin(), rs41_header.end());
    // The parity the receiver carries along unread: a pattern that is not all zeros.
    for (std::size_t k = 8; k < rs41_frame_type_position; ++k) frame.push_back(static_cast<std::uint8_t>(k * 37 + 11));
    frame.push_back(fields.long_frame ? rs41_long_frame_type : 0x0F);

    std::vector<std::uint8_t> status;
    put_le(status, fields.frame_number, 2);
    for (std::size_t k = 0; k < 8; ++k)
        status.push_back(k < fields.serial.size() ? static_cast<std::uint8_t>(fields.serial[k]) : 0);
    status.push_back(fields.battery_tenths);
    // Zeros fill data bytes 11 to 22, so that the fragment number lands at byte 23 and the
    // fragment at 24 to 39.
    status.resize(23, 0);
    status.push_back(fields.fragment_number);
    status.insert(status.end(), fields.fragment.begin(), fields.fragment.end());
    put_rs41_block(frame, rs41_status_block, status);

    if (fields.measurements) {
        std::vector<std::uint8_t> m;
        // Twelve 3-byte counts take 36 bytes; the resize below fills the block up to 42 with
        // zeros.
        for (const auto count : *fields.measurements) put_le(m, count, 3);
        m.resize(42, 0);
        put_rs41_block(frame, rs41_measurement_block, m);
    }
    if (fields.position_cm) {
        std::vector<std::uint8_t> g;
        // The unsigned casts keep the two's complement pattern of negative values: a velocity of
        // -500 cm/s becomes 0xFE0C and goes out as 0C FE.
        for (const auto v : *fields.position_cm) put_le(g, static_cast<std::uint32_t>(v), 4);
        for (const auto v : fields.velocity_cm) put_le(g, static_cast<std::uint16_t>(v), 2);
        g.push_back(fields.satellites);
        g.resize(30, 0);
        put_rs41_block(frame, rs41_gps_position_block, g);
    }
    // A block the receiver has no use for.
    const std::vector<std::uint8_t> other(30, 0x5A);
    put_rs41_block(frame, 0x7C, other);
    // The padding takes up all that is left, less its own four bytes of id, length and CRC, so the
    // frame ends exactly at `length`. The subtraction is unsigned: the blocks before it must leave
    // at least four bytes, or it wraps to a huge size.
    const std::vector<std::uint8_t> padding(length - frame.size() - 4, 0x11);
    put_rs41_block(frame, rs41_padding_block, padding);
    return frame;
}

// XOR undoes itself, so a second pass gives the plain frame back. The input is left untouched.
std::vector<std::uint8_t> rs41_whitened(std::span<const std::uint8_t> frame) {
    std::vector<std::uint8_t> out(frame.begin(), frame.end());
    for (std::size_t k = 0; k < out.size(); ++k) out[k] ^= rs41_mask[k % 64];
    return out;
}

// For example, 0x0F gives 1, 1, 1, 1, 0, 0, 0, 0.
std::vector<std::uint8_t> rs41_bits(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> bits;
    bits.reserve(bytes.size() * 8);
    for (const auto b : bytes)
        for (unsigned k = 0; k < 8; ++k) bits.push_back(static_cast<std::uint8_t>((b >> k) & 1));
    return bits;
}

const std::array<std::uint8_t, 816>& rs41_calibration_bytes() {
    static const std::array<std::uint8_t, 816> bytes = [] {
        std::array<std::uint8_t, 816> b{};
        // A filler that changes from byte to byte, laid down first because the floats then
        // overwrite their own places in it.
        for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(k * 7 + 3);
        put_float(b, rs41_rf1_at, rf1);
        put_float(b, rs41_rf2_at, rf2);
        put_float(b, rs41_p0_at, p0);
        put_float(b, rs41_p1_at, p1);
        put_float(b, rs41_p2_at, p2);
        put_float(b, rs41_c0_at, c0);
        put_float(b, rs41_c1_at, c1);
        put_float(b, rs41_c2_at, c2);
        put_float(b, rs41_h0_at, h0);
        return b;
    }();
    return bytes;
}

std::array<std::uint8_t, 16> rs41_calibration_fragment(std::uint8_t number) {
    std::array<std::uint8_t, 16> out{};
    // Fragment 50 is the last, bytes 800 to 815; from 51 on the copy would read past the array, so
    // the result stays all zeros.
    if (number < 51) std::memcpy(out.data(), rs41_calibration_bytes().data() + 16 * number, 16);
    return out;
}

// Works from the wanted reading back to the raw counts. At 0 °C the target is 242.9, the
// resistance R about 972.7 and rc about 970.7, which gives a temperature count near 263,060.
std::array<std::uint32_t, 12> rs41_counts(double celsius, double humidity) {
    // Temperature: solve p2 R^2 + p1 R + p0 + c1 = T / (1 + c2) for the resistance R.
    const double target = celsius / (1.0 + static_cast<double>(c2)) - static_cast<double>(p0) - static_cast<double>(c1);
    const double a = p2, b = p1;
    // The root with the plus sign is the one that gives a positive resistance for a positive
    // target.
    const double r = (-b + std::sqrt(b * b + 4.0 * a * target)) / (2.0 * a);
    const double rc = r / static_cast<double>(c0);
    const double f1 = temperature_low, f2 = temperature_high;
    // g and rb describe the straight line through the two reference resistors: with rb = -50, rc =
    // 750 gives temperature_low and rc = 1100 gives temperature_high.
    const double g = (f2 - f1) / (static_cast<double>(rf2) - static_cast<double>(rf1));
    const double rb = (static_cast<double>(rf2) * f1 - static_cast<double>(rf1) * f2) / (f2 - f1);
    const double f = g * (rc + rb);
    // Humidity: undo the temperature corrections, then the sensor's scale.
    double rh = humidity;
    // Below -40 °C both divisions apply. At -56.5 °C and 40 % they divide by 1.1375 and 1.365,
    // giving about 25.8, and the shift by celsius / 5.5 then leaves about 15.5. The shift has to
    // come after the divisions, or it would be scaled too.
    if (celsius < -40.0) rh /= 1.0 + (-40.0 - celsius) / 120.0;
    if (celsius < -20.0) rh /= 1.0 + (-20.0 - celsius) / 100.0;
    rh += celsius / 5.5;
    const double fh = (rh / 100.0 + 7.5) * static_cast<double>(h0) / 350.0;
    const double h = humidity_low + fh * (humidity_high - humidity_low);
    std::array<std::uint32_t, 12> m{};
    // Each sensor takes three counts: the measured one, then its low and high references. Those
    // references must be the same values used in the sums above.
    m[0] = static_cast<std::uint32_t>(std::lround(f));
    m[1] = temperature_low;
    m[2] = temperature_high;
    m[3] = static_cast<std::uint32_t>(std::lround(h));
    m[4] = humidity_low;
    m[5] = humidity_high;
    for (std::size_t k = 6; k < 12; ++k) m[k] = static_cast<std::uint32_t>(150'000 + 1'000 * k);
    return m;
}

double rs41_air_celsius(double height) {
    return std::max(15.0 - 6.5 * height / 1000.0, -56.5);
}

// With the defaults the rise lasts (30,000 - 1,000) / 5 = 5,800 s, and the fall from the burst
// reaches height 0 another 2,000 s later. There the vertical speed becomes 0, but the wind goes on
// moving the point.
Rs41FlightPoint rs41_flight_point(const Rs41Flight& flight, double second) {
    const double rise_time = std::max(0.0, (flight.burst_height - flight.start_height) / flight.climb);
    double height, up;
    if (second <= rise_time) {
        height = flight.start_height + flight.climb * second;
        up = flight.climb;
    } else {
        height = std::max(flight.burst_height - flight.fall * (second - rise_time), 0.0);
        up = height > 0.0 ? -flight.fall : 0.0;
    }
    constexpr double metres_a_degree = 111'320.0;
    const double lat = flight.latitude + flight.north_wind * second / metres_a_degree;
    // A degree of longitude shrinks with the cosine of the latitude. The starting latitude is used
    // throughout, so the drift stays linear in time.
    const double lon = flight.longitude + flight.east_wind * second /
                                              (metres_a_degree * std::cos(flight.latitude * std::numbers::pi / 180.0));
    return {lat, lon, height, flight.east_wind, flight.north_wind, up};
}

// Uses the WGS 84 ellipsoid, where n is the distance along the normal from the surface to the
// polar axis. Angles are in degrees; the result is in metres, and 0, 0, 0 gives (6,378,137, 0, 0).
std::array<double, 3> geodetic_to_ecef(double latitude, double longitude, double height) {
    constexpr double a = 6'378'137.0, e2 = 0.0066943799901413165;
    const double lat = latitude * std::numbers::pi / 180.0, lon = longitude * std::numbers::pi / 180.0;
    const double n = a / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
    return {(n + height) * std::cos(lat) * std::cos(lon), (n + height) * std::cos(lat) * std::sin(lon),
            (n * (1.0 - e2) + height) * std::sin(lat)};
}

// A rotation only, with no shift, so it suits velocities but not positions. At latitude and
// longitude 0, up becomes x, east becomes y and north becomes z.
std::array<double, 3> enu_to_ecef(double latitude, double longitude, double east, double north, double up) {
    const double lat = latitude * std::numbers::pi / 180.0, lon = longitude * std::numbers::pi / 180.0;
    return {-std::sin(lon) * east - std::sin(lat) * std::cos(lon) * north + std::cos(lat) * std::cos(lon) * up,
            std::cos(lon) * east - std::sin(lat) * std::sin(lon) * north + std::cos(lat) * std::sin(lon) * up,
            std::cos(lat) * north + std::sin(lat) * up};
}

Rs41Fields rs41_flight_fields(const Rs41Flight& flight, std::uint32_t second) {
    const auto p = rs41_flight_point(flight, second);
    Rs41Fields f;
    f.serial = flight.serial;
    // The frame number wraps after 65,535. All 51 fragments go out in 51 consecutive seconds;
    // second 60 carries fragment 9.
    f.frame_number = static_cast<std::uint16_t>(second);
    f.fragment_number = static_cast<std::uint8_t>(second % 51);
    f.fragment = rs41_calibration_fragment(f.fragment_number);
    f.measurements = rs41_counts(rs41_air_celsius(p.height), flight.humidity);
    const auto ecef = geodetic_to_ecef(p.latitude, p.longitude, p.height);
    // Near the ground a coordinate is at most about 638 million cm, well inside 32 bits. The
    // 16-bit velocities below hold up to about 327 m/s on each axis.
    f.position_cm = {static_cast<std::int32_t>(std::lround(ecef[0] * 100.0)),
                     static_cast<std::int32_t>(std::lround(ecef[1] * 100.0)),
                     static_cast<std::int32_t>(std::lround(ecef[2] * 100.0))};
    const auto [vx, vy, vz] = enu_to_ecef(p.latitude, p.longitude, p.east, p.north, p.up);
    f.velocity_cm = {static_cast<std::int16_t>(std::lround(vx * 100.0)),
                     static_cast<std::int16_t>(std::lround(vy * 100.0)),
                     static_cast<std::int16_t>(std::lround(vz * 100.0))};
    f.satellites = flight.satellites;
    return f;
}

// Sums the shaped pulses of the bits around each sample. u is the time in bit periods, so at
// 48,000 a second sample 120 is at u = 12, the start of bit 12.
std::vector<float> rs41_frequency(std::span<const std::vector<std::uint8_t>> frames, double rate) {
    const auto a = symbols(frames);
    const auto count = static_cast<std::size_t>(std::llround(static_cast<double>(frames.size()) * rate));
    std::vector<float> out(count);
    const auto bits = static_cast<std::int64_t>(a.size());
    for (std::size_t n = 0; n < count; ++n) {
        const double u = static_cast<double>(n) / rate * rs41_baud;
        const auto centre = static_cast<std::int64_t>(std::floor(u));
        float f = 0.0f;
        // Pulses reach four bits either way, so nine bits cover every one that counts. The 0.5
        // moves the pulse to the middle of its bit. Bits before the start or after the end add
        // nothing, so the frequency falls off at both edges.
        for (std::int64_t k = centre - pulse_span; k <= centre + pulse_span; ++k)
            if (k >= 0 && k < bits) f += a[static_cast<std::size_t>(k)] * pulse(u - static_cast<double>(k) - 0.5);
        out[n] = f * static_cast<float>(rs41_deviation_hz);
    }
    return out;
}

std::vector<std::uint8_t> rs41_iq(std::span<const std::vector<std::uint8_t>> frames, const Rs41IqOptions& o) {
    const auto air = baseband(frames, o.rate, o.offset_hz, o.amplitude);
    return quantise_with_noise(air, air.size(), static_cast<float>(noise_rms(o.rate, o.amplitude, o.eb_n0_db)), o.seed);
}

std::vector<std::uint8_t> rs41_noise_iq(std::size_t pairs, const Rs41IqOptions& o) {
    return quantise_with_noise({}, pairs, static_cast<float>(noise_rms(o.rate, o.amplitude, o.eb_n0_db)), o.seed);
}

// The amplitude is arbitrary here: the noise is scaled to it and the discriminator ignores level,
// so only Eb/N0 matters.
std::vector<float> rs41_sound(std::span<const std::vector<std::uint8_t>> frames, double eb_n0_db, std::uint32_t seed) {
    constexpr double rate = 48'000.0;
    constexpr float amplitude = 1.0f;
    auto air = baseband(frames, rate, 0.0, amplitude);
    const auto noise = gaussian_noise(2 * air.size(), static_cast<float>(noise_rms(rate, amplitude, eb_n0_db)), seed);
    for (std::size_t k = 0; k < air.size(); ++k) air[k] += std::complex<float>(noise[2 * k], noise[2 * k + 1]);
    return discriminated(air);
}

std::vector<float> rs41_noise_sound(std::size_t count, std::uint32_t seed) {
    const auto noise = gaussian_noise(2 * count, 1.0f, seed);
    std::vector<std::complex<float>> air(count);
    for (std::size_t k = 0; k < count; ++k) air[k] = {noise[2 * k], noise[2 * k + 1]};
    return discriminated(air);
}

// The sent frequency is tabulated this many times a bit period.
constexpr double emitter_steps = 16.0;

Rs41Emitter::Rs41Emitter(double hz, Rs41Flight flight, float amplitude)
    : hz_(hz), flight_(std::move(flight)), amplitude_(amplitude) {}

// Keeps one second's track, 4,800 * 16 = 76,800 values, so that render can ask for it at every
// sample without rebuilding the frame. The reference is overwritten by the next call with another
// s. The initial cached_, the largest 32-bit value, stands for nothing built yet.
const std::vector<float>& Rs41Emitter::second(std::uint32_t s) {
    if (s != cached_) {
        const std::vector<std::vector<std::uint8_t>> frame{rs41_frame(rs41_flight_fields(flight_, s))};
        frequency_ = rs41_frequency(frame, rs41_baud * emitter_steps);
        cached_ = s;
    }
    return frequency_;
}

// Adds to `out` rather than replacing it, so other emitters' samples remain. phase_ carries over
// from call to call, which keeps the carrier continuous when blocks are rendered in order. Samples
// before scene time 0 are left as they are and don't advance the phase.
void Rs41Emitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    constexpr double turn = 2.0 * std::numbers::pi;
    const double step = turn / rate;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double t = t0 + static_cast<double>(k) / rate;
        if (t < 0.0) continue;
        const auto s = static_cast<std::uint32_t>(t);
        const auto& f = second(s);
        const double at = (t - s) * rs41_baud * emitter_steps;
        // Rounding could bring `at` up to the table's length, hence the limit; past the last entry
        // the interpolation holds that entry's value.
        const auto i = std::min(static_cast<std::size_t>(at), f.size() - 1);
        const double within = at - static_cast<double>(i);
        const double sent = f[i] + (f[std::min(i + 1, f.size() - 1)] - f[i]) * within;
        out[k] += std::polar(amplitude_, static_cast<float>(phase_));
        // The step is relative to the receiver's centre, so a carrier below it turns the phase
        // backwards. That is why the wrap below tests the absolute value.
        phase_ += step * (hz_ - centre_hz + sent);
        if (std::abs(phase_) > turn) phase_ = std::fmod(phase_, turn);
    }
}

// Exactly half the rate away counts as not heard. Only the carrier is tested, not the width of the
// signal around it.
bool Rs41Emitter::heard(double centre_hz, double rate) const {
    return std::abs(hz_ - centre_hz) < rate / 2.0;
}

}  // namespace bw::testkit
