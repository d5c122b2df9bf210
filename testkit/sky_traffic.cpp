/*
 * Turns a simulated plane's straight flight into radio bursts mixed into blocks of complex
 * samples. The emitter numbers its sends, and hashes of its seed and that number settle the
 * lateness, phase and frequency error of each, so no state moves on between calls and blocks can
 * be rendered in any order. For each send that may touch a block, the plane's position at that
 * moment is worked out, packed into frames and added at its carrier's distance from the block's
 * centre.
 */
#include "testkit/sky_traffic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bw::testkit {
namespace {

constexpr double modes_hz = 1'090'000'000.0;
constexpr double uat_hz = 978'000'000.0;
// The Mode S frames of one send follow one another 300 microseconds apart.
constexpr double modes_spacing = 300e-6;
// A send comes up to a tenth of `every` late, so that planes sending at one rate drift apart.
constexpr double most_late = 0.1;

// The SplitMix64 mixing step: neighbouring inputs come out far apart, with no generator state to
// keep.
std::uint64_t mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A number from 0 to 1 for a send and a use of it.
double fraction(std::uint64_t seed, std::uint64_t n, std::uint64_t use) {
    // The shift keeps 53 bits, as many as a double holds exactly, and the divisor is 2^53, so the
    // result stays below 1. Multiplying by 4 leaves room for uses 0 to 3 without two sends sharing
    // an input.
    return static_cast<double>(mixed(seed ^ mixed(n * 4 + use)) >> 11) / 9007199254740992.0;
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

}  // namespace

PlaneWhere plane_at(const FlyingPlane& plane, double seconds) {
    // A knot is a nautical mile an hour, a minute of latitude.
    const double miles = plane.knots * seconds / 3600.0;
    // Sixty miles make a degree. At 360 knots heading east, 60 seconds cover 6 miles or 0.1
    // degree, which at latitude 60 becomes 0.2 degrees of longitude. The floor of 0.01 below keeps
    // the division finite at the poles.
    const double north = miles * std::cos(radians(plane.heading)) / 60.0;
    const double east = miles * std::sin(radians(plane.heading)) / 60.0;
    PlaneWhere at;
    at.latitude = plane.latitude + north;
    at.longitude = plane.longitude + east / std::max(0.01, std::cos(radians(plane.latitude)));
    at.altitude_feet = plane.altitude_feet + static_cast<int>(std::lround(plane.climb_feet_a_minute * seconds / 60.0));
    return at;
}

std::vector<ModeSBytes> plane_modes_frames(const FlyingPlane& plane, double seconds, bool odd) {
    const PlaneWhere at = plane_at(plane, seconds);
    AirbornePositionFields p;
    p.odd = odd;
    p.altitude_feet = at.altitude_feet;
    const CprCodes codes = cpr_encode(at.latitude, at.longitude, p.odd);
    p.latitude_code = codes.latitude_code;
    p.longitude_code = codes.longitude_code;
    const double north = plane.knots * std::cos(radians(plane.heading));
    const double east = plane.knots * std::sin(radians(plane.heading));
    // Two frames, or three with a call sign; the constructor's longest_ allows for three.
    std::vector<ModeSBytes> frames{
        df17_frame(plane.address, airborne_position_me(p)),
        df17_frame(plane.address, velocity_me(ground_velocity(east, north, plane.climb_feet_a_minute)))};
    if (!plane.call_sign.empty()) frames.push_back(df17_frame(plane.address, identification_me(plane.call_sign)));
    return frames;
}

UatBytes plane_uat_frame(const FlyingPlane& plane, double seconds) {
    const PlaneWhere at = plane_at(plane, seconds);
    UatPayloadFields f;
    f.long_frame = true;
    f.type_code = 1;
    f.address = plane.address;
    f.latitude = at.latitude;
    f.longitude = at.longitude;
    f.altitude_feet = at.altitude_feet;
    // North goes before east here, the reverse of the ground_velocity call.
    set_uat_velocity(f, plane.knots * std::cos(radians(plane.heading)), plane.knots * std::sin(radians(plane.heading)),
                     plane.climb_feet_a_minute);
    f.call_sign = plane.call_sign;
    f.call_sign_flag = !plane.call_sign.empty();
    return uat_frame_with_parity(uat_payload(f));
}

// seed_ and hz_ read plane_, so it must be declared before them.
PlaneEmitter::PlaneEmitter(FlyingPlane plane, std::uint32_t seed)
    : plane_(std::move(plane)), seed_(mixed(seed) ^ plane_.address), hz_(plane_.on_978 ? uat_hz : modes_hz) {
    first_ = 0.05 + fraction(seed_, 0, 3) * plane_.every;
    if (plane_.on_978) {
        UatBurst b;
        b.frame.resize(48);
        longest_ = uat_burst_seconds(b);
    } else {
        longest_ = 2 * modes_spacing + modes_burst_seconds(ModeSBytes(14));
    }
}

// Lateness stays under a tenth of the interval, so times rise with n, as the loop in render needs.
// The interval must be above zero.
double PlaneEmitter::send_time(std::uint64_t n) const {
    return first_ + plane_.every * (static_cast<double>(n) + most_late * fraction(seed_, n, 0));
}

void PlaneEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    const double end = t0 + static_cast<double>(out.size()) / rate;
    // Solves send_time for the earliest send that could still reach into this block, taking the
    // greatest lateness. With every 1, first_ 0.5 and a negligible length, t0 = 10 gives 9.4, so
    // the search starts at send 9.
    const double from = (t0 - longest_ - first_) / plane_.every - most_late;
    std::uint64_t n = from > 0.0 ? static_cast<std::uint64_t>(from) : 0;
    for (; send_time(n) < end; ++n) {
        const double start = send_time(n);
        if (start + longest_ < t0) continue;
        // Drawn from n, so a burst cut by a block's edge gets the same values in both calls.
        const double phase = 2.0 * std::numbers::pi * fraction(seed_, n, 1);
        if (plane_.on_978) {
            UatBurst b;
            b.frame = plane_uat_frame(plane_, start);
            b.start = start;
            b.phase = phase;
            b.offset_hz = (2.0 * fraction(seed_, n, 2) - 1.0) * 10'000.0;
            b.amplitude = plane_.level;
            add_uat_burst(out, t0, rate, hz_ - centre_hz, b);
        } else {
            ModeSBurst b;
            b.start = start;
            b.phase = phase;
            b.offset_hz = (2.0 * fraction(seed_, n, 2) - 1.0) * 20'000.0;
            b.amplitude = plane_.level;
            // Even and odd position codes alternate from send to send. All frames describe the
            // plane at the start of the send, though they go out one after another.
            for (auto& frame : plane_modes_frames(plane_, start, n % 2 == 1)) {
                b.frame = std::move(frame);
                add_modes_burst(out, t0, rate, hz_ - centre_hz, b);
                b.start += modes_spacing;
            }
        }
    }
}

// Tests the carrier alone, so a burst's frequency error is not counted.
bool PlaneEmitter::heard(double centre_hz, double rate) const {
    return std::abs(hz_ - centre_hz) < rate / 2.0;
}

}  // namespace bw::testkit
