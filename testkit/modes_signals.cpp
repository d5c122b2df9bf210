/*
 * Builds Mode S frames bit by bit and turns them into pulses on complex samples. Field values are
 * packed into a 7-byte message, which gets a header and parity to become a frame; a burst then
 * adds start time, phase, offset and amplitude. The pulse renderer sums bursts into a buffer,
 * either for a complete 8-bit recording with noise or block by block for the scene's emitter.
 * Frame bits are counted from the most significant bit of byte 0. The emitter keeps its bursts
 * sorted by start time, which its block search depends on.
 */
#include "testkit/modes_signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace bw::testkit {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr std::uint32_t generator = 0x1FFF409;  // 25 bits, x^24 + ... + 1
constexpr double cpr_steps = 131'072.0;         // 2^17

bool bit(std::span<const std::uint8_t> bytes, std::size_t i) {
    // Bit 10, for example, is 0x20 of byte 1.
    return (bytes[i / 8] >> (7 - i % 8)) & 1u;
}
void toggle(std::span<std::uint8_t> bytes, std::size_t i) {
    bytes[i / 8] ^= static_cast<std::uint8_t>(0x80u >> (i % 8));
}

// Unlike std::fmod, the result isn't negative for a negative a: -10 and 6 give 2. Southern
// latitudes and western longitudes need this.
double positive_mod(double a, double b) {
    return a - b * std::floor(a / b);
}

std::uint8_t call_sign_code(char c) {
    // Letters give 1 to 26 and digits 48 to 57, all within six bits. Anything else, lower case
    // included, becomes 32, the space.
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A' + 1);
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(48 + (c - '0'));
    return 32;
}

// sin(x) / x without the hole at 0.
double sinc(double x) {
    return std::fabs(x) < 1e-8 ? 1.0 - x * x / 6.0 : std::sin(x) / x;
}

std::uint8_t quantise(float x) {
    // Clamping first keeps the cast in range, and the added 0.5 makes it round. An input of 0
    // gives 128, -1 gives 0, and 1 or more gives 255.
    const float b = std::clamp(127.5f + 127.5f * x, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(b + 0.5f);
}

}  // namespace

// Computes the 24-bit remainder of the message and stores it in the last three bytes. Those are
// zeroed in the working copy first, so old contents don't matter and a second call changes
// nothing. The frame needs at least three bytes, or the index below wraps.
void set_modes_parity(std::span<std::uint8_t> frame) {
    const std::size_t bits = frame.size() * 8;
    std::vector<std::uint8_t> work(frame.begin(), frame.end());
    for (std::size_t k = frame.size() - 3; k < frame.size(); ++k) work[k] = 0;
    // Long division: wherever a one is left among the message bits, the generator goes under it.
    for (std::size_t i = 0; i + 24 < bits; ++i) {
        if (!bit(work, i)) continue;
        // The generator's top bit clears bit i itself, and the other 24 alter bits that later
        // steps look at, so the division must run from left to right. In a 7-byte frame i ends at
        // 31, whose last toggle reaches bit 55.
        for (unsigned g = 0; g < 25; ++g) {
            if ((generator >> (24 - g)) & 1u) toggle(work, i + g);
        }
    }
    for (std::size_t k = frame.size() - 3; k < frame.size(); ++k) frame[k] = work[k];
}

ModeSBytes long_frame(unsigned df, unsigned low_bits, std::uint32_t address, const AdsbMe& me) {
    ModeSBytes f(14, 0);
    // Format 17 with low bits 5 gives 0x88 | 5 = 0x8D. Address bits above the 24th are cut off by
    // the casts that follow.
    f[0] = static_cast<std::uint8_t>(((df & 31u) << 3) | (low_bits & 7u));
    f[1] = static_cast<std::uint8_t>(address >> 16);
    f[2] = static_cast<std::uint8_t>(address >> 8);
    f[3] = static_cast<std::uint8_t>(address);
    std::copy(me.begin(), me.end(), f.begin() + 4);
    // Parity covers all the bytes before it, so it comes after the last of them is written.
    set_modes_parity(f);
    return f;
}

ModeSBytes df17_frame(std::uint32_t address, const AdsbMe& me, unsigned capability) {
    return long_frame(17, capability, address, me);
}

ModeSBytes df18_frame(std::uint32_t address, const AdsbMe& me, unsigned control) {
    return long_frame(18, control, address, me);
}

// The short form: four bytes of header and address followed directly by three of parity, 56 bits
// in all. Capability 5 makes the first byte 0x5D.
ModeSBytes df11_all_call(std::uint32_t address, unsigned capability) {
    ModeSBytes f(7, 0);
    f[0] = static_cast<std::uint8_t>((11u << 3) | (capability & 7u));
    f[1] = static_cast<std::uint8_t>(address >> 16);
    f[2] = static_cast<std::uint8_t>(address >> 8);
    f[3] = static_cast<std::uint8_t>(address);
    set_modes_parity(f);
    return f;
}

AdsbMe identification_me(std::string_view call_sign, unsigned type_code, unsigned category) {
    AdsbMe me{};
    me[0] = static_cast<std::uint8_t>(((type_code & 31u) << 3) | (category & 7u));
    std::uint64_t bits = 0;
    // Exactly eight characters go in: a shorter call sign is padded with spaces and a longer one
    // is cut. The first character ends up in the top six of the 48 bits, which are then written
    // out high byte first.
    for (std::size_t c = 0; c < 8; ++c) bits = (bits << 6) | call_sign_code(c < call_sign.size() ? call_sign[c] : ' ');
    for (int b = 0; b < 6; ++b) me[static_cast<std::size_t>(1 + b)] = static_cast<std::uint8_t>(bits >> (40 - 8 * b));
    return me;
}

AdsbMe airborne_position_me(const AirbornePositionFields& p) {
    // The raw code counts only when no altitude in feet is given.
    unsigned altitude = p.raw_altitude & 0xFFFu;
    if (p.altitude_feet) {
        // Eleven bits of 25-foot steps from -1,000 feet, the Q bit set between their top seven
        // and their last four.
        const auto n = static_cast<unsigned>((*p.altitude_feet + 1000) / 25) & 0x7FFu;
        // 38,000 feet gives n = 39,000 / 25 = 1,560 (0x618), which becomes 0xC20 | 0x10 | 8 =
        // 0xC38. Eleven bits reach from -1,000 to 50,175 feet; the mask wraps values outside that.
        altitude = ((n >> 4) << 5) | 0x10u | (n & 0xFu);
    }
    AdsbMe me{};
    me[0] = static_cast<std::uint8_t>(((p.type_code & 31u) << 3) | ((p.surveillance_status & 3u) << 1) |
                                      (p.single_antenna ? 1u : 0u));
    me[1] = static_cast<std::uint8_t>(altitude >> 4);
    // The 17-bit codes straddle bytes: latitude is split 2 + 8 + 7 over bytes 2 to 4, and
    // longitude 1 + 8 + 8 over bytes 4 to 6.
    me[2] = static_cast<std::uint8_t>(((altitude & 0xFu) << 4) | (p.time ? 0x08u : 0u) | (p.odd ? 0x04u : 0u) |
                                      ((p.latitude_code >> 15) & 3u));
    me[3] = static_cast<std::uint8_t>(p.latitude_code >> 7);
    me[4] = static_cast<std::uint8_t>(((p.latitude_code & 0x7Fu) << 1) | ((p.longitude_code >> 16) & 1u));
    me[5] = static_cast<std::uint8_t>(p.longitude_code >> 8);
    me[6] = static_cast<std::uint8_t>(p.longitude_code);
    return me;
}

// Gives the number of longitude zones at a latitude, the same north and south, falling from 59 at
// the equator to 1 near the poles; 45 degrees gives 42. The special cases come first because at 87
// degrees the acos argument reaches -1, and beyond it there is no result.
int cpr_zones(double latitude) {
    const double a = std::fabs(latitude);
    if (a == 0.0) return 59;
    if (a == 87.0) return 2;
    if (a > 87.0) return 1;
    const double c = std::cos(std::numbers::pi / 180.0 * a);
    return static_cast<int>(std::floor(two_pi / std::acos(1.0 - (1.0 - std::cos(std::numbers::pi / 30.0)) / (c * c))));
}

CprCodes cpr_encode(double latitude, double longitude, bool odd) {
    const double i = odd ? 1.0 : 0.0;
    const double dlat = 360.0 / (60.0 - i);
    // The place within the latitude zone, in 2^17 steps. At 45 degrees an even frame has 6-degree
    // zones, so 3 / 6 gives 65,536.
    const double yz = std::floor(cpr_steps * positive_mod(latitude, dlat) / dlat + 0.5);
    // This is the latitude a receiver recovers after rounding. The zone count has to come from it
    // and not from the exact input, or the two sides could disagree close to a zone boundary.
    const double rlat = dlat * (yz / cpr_steps + std::floor(latitude / dlat));
    // An odd frame uses one zone fewer; the floor of 1 avoids dividing by zero near the poles,
    // where the count is 1.
    const double dlon = 360.0 / std::max(cpr_zones(rlat) - i, 1.0);
    const double xz = std::floor(cpr_steps * positive_mod(longitude, dlon) / dlon + 0.5);
    // Rounding can reach exactly 2^17, which the mask turns into 0, the start of the next zone.
    return {static_cast<std::uint32_t>(yz) & 0x1FFFFu, static_cast<std::uint32_t>(xz) & 0x1FFFFu};
}

ModeSBytes airborne_position_frame(std::uint32_t address, double latitude, double longitude, bool odd,
                                   std::optional<int> altitude_feet) {
    const CprCodes codes = cpr_encode(latitude, longitude, odd);
    AirbornePositionFields p;
    p.altitude_feet = altitude_feet;
    p.odd = odd;
    p.latitude_code = codes.latitude_code;
    p.longitude_code = codes.longitude_code;
    return df17_frame(address, airborne_position_me(p));
}

AdsbMe velocity_me(const VelocityFields& v) {
    AdsbMe me{};
    // Takes speeds and rates as already coded values and doesn't convert them; ground_velocity
    // does that. Bits beyond a field's width are masked off: ten for each speed, nine for the
    // vertical rate.
    me[0] = static_cast<std::uint8_t>((19u << 3) | (v.subtype & 7u));
    me[1] = static_cast<std::uint8_t>((v.intent_change ? 0x80u : 0u) | (v.ifr_capable ? 0x40u : 0u) |
                                      ((v.navigation_uncertainty & 7u) << 3) | (v.west ? 0x04u : 0u) |
                                      ((v.east_west >> 8) & 3u));
    me[2] = static_cast<std::uint8_t>(v.east_west);
    me[3] = static_cast<std::uint8_t>((v.south ? 0x80u : 0u) | ((v.north_south >> 3) & 0x7Fu));
    me[4] = static_cast<std::uint8_t>(((v.north_south & 7u) << 5) | (v.vertical_rate_from_baro ? 0x10u : 0u) |
                                      (v.down ? 0x08u : 0u) | ((v.vertical_rate >> 6) & 7u));
    me[5] = static_cast<std::uint8_t>((v.vertical_rate & 0x3Fu) << 2);
    me[6] = v.height_difference;
    return me;
}

VelocityFields ground_velocity(double east_knots, double north_knots, std::optional<int> climb, bool supersonic) {
    VelocityFields v;
    const double unit = supersonic ? 4.0 : 1.0;
    v.subtype = supersonic ? 2 : 1;
    v.west = east_knots < 0;
    // Codes are the magnitude plus one, since code 0 stands for no information. Nine knots west
    // gives 10, and a supersonic 1,200 knots gives 1,200 / 4 + 1 = 301. Larger speeds stay at
    // 1,023.
    v.east_west = std::min(1023u, static_cast<unsigned>(std::lround(std::fabs(east_knots) / unit)) + 1);
    v.south = north_knots < 0;
    v.north_south = std::min(1023u, static_cast<unsigned>(std::lround(std::fabs(north_knots) / unit)) + 1);
    if (climb) {
        v.down = *climb < 0;
        // Steps of 64 feet a minute, cut and not rounded: -832 gives down and 13 + 1 = 14. A climb
        // of 0 gives code 1, unlike no climb at all, which leaves the field at its default.
        v.vertical_rate = std::min(511u, static_cast<unsigned>(std::abs(*climb) / 64) + 1);
    }
    return v;
}

ModeSBytes modes_from_hex(std::string_view hex) {
    ModeSBytes out;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // Reads digits in pairs, so a lone last character is ignored unchecked. A space or other
    // non-digit inside a pair makes the whole result empty.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
    }
    return out;
}

std::string modes_hex(std::span<const std::uint8_t> frame) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : frame) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Works on its own copy and leaves the parity as it was, so the flips act as reception errors.
// Positions past the end are ignored, and a position listed twice is restored.
ModeSBytes flip_bits(ModeSBytes frame, std::initializer_list<unsigned> bits) {
    for (unsigned b : bits) {
        if (b / 8 < frame.size()) toggle(frame, b);
    }
    return frame;
}

double modes_burst_seconds(const ModeSBytes& frame) {
    // Eight microseconds of preamble and one for each bit: 64 for a 7-byte frame, 120 for a
    // 14-byte one.
    return (8.0 + 8.0 * static_cast<double>(frame.size())) * 1e-6;
}

void add_modes_burst(std::span<std::complex<float>> out, double t0, double rate, double carrier_hz,
                     const ModeSBurst& burst) {
    const double omega = two_pi * (carrier_hz + burst.offset_hz);
    const double n = static_cast<double>(out.size());
    // Adds one half-microsecond pulse, weighting each sample by how much of its period the pulse
    // covers. At 2,000,000 samples a second and zero frequency, a pulse starting a quarter of a
    // sample late puts 0.75 of its amplitude in one sample and 0.25 in the next. The range is
    // clipped to the buffer, so a pulse cut by a block's end is completed by the next block.
    auto pulse = [&](double from_us) {
        const double a = burst.start + from_us * 1e-6;
        const double b = a + 0.5e-6;
        const double first = std::max(0.0, std::floor((a - t0) * rate));
        const double last = std::min(n, std::ceil((b - t0) * rate));
        for (double k = first; k < last; k += 1.0) {
            const double u = std::max(a, t0 + k / rate);
            const double v = std::min(b, t0 + (k + 1.0) / rate);
            if (v <= u) continue;
            // The average over the sample period of amplitude × e^(j(phase + ω(t - start))).
            const double theta = burst.phase + omega * ((u + v) / 2.0 - burst.start);
            // The mean of a rotating tone over a stretch is its value at the midpoint times this
            // sinc. Because theta counts from the burst's start and not from t0, the phase runs on
            // unbroken across blocks.
            const double gain = burst.amplitude * (v - u) * rate * sinc(omega * (v - u) / 2.0);
            out[static_cast<std::size_t>(k)] += std::complex<float>(static_cast<float>(gain * std::cos(theta)),
                                                                    static_cast<float>(gain * std::sin(theta)));
        }
    };
    for (double p : {0.0, 1.0, 3.5, 4.5}) pulse(p);
    const std::size_t bits = burst.frame.size() * 8;
    // A one puts its pulse in the first half of its microsecond and a zero in the second. For a
    // frame starting 0x8D, bit 0 is sent at 8.0 and bit 1 at 9.5.
    for (std::size_t j = 0; j < bits; ++j) pulse(8.0 + static_cast<double>(j) + (bit(burst.frame, j) ? 0.0 : 0.5));
}

std::vector<ModeSBurst> modes_traffic(std::span<const ModeSBytes> frames, const ModeSTrafficOptions& options) {
    std::mt19937 rng(options.seed);
    std::uniform_real_distribution<double> gap(options.least_gap, options.most_gap);
    std::uniform_real_distribution<double> phase(0.0, two_pi);
    std::uniform_real_distribution<double> offset(-options.most_offset_hz, options.most_offset_hz);
    std::vector<ModeSBurst> out;
    double t = options.first_start;
    for (const auto& f : frames) {
        ModeSBurst b;
        b.frame = f;
        b.start = t;
        // Phase, offset and gap come from one generator, so changing the order of these draws
        // changes the traffic a given seed produces.
        b.phase = phase(rng);
        b.offset_hz = offset(rng);
        b.amplitude = options.amplitude;
        // The gap is counted from the end of this frame, so bursts don't overlap unless the least
        // gap is negative.
        t += modes_burst_seconds(f) + gap(rng);
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<std::uint8_t> modes_iq(std::span<const ModeSBurst> bursts, std::size_t pairs, float noise_rms,
                                   std::uint32_t seed) {
    std::vector<std::complex<float>> air(pairs);
    for (const auto& b : bursts) add_modes_burst(air, 0.0, modes_rate, 0.0, b);
    if (noise_rms > 0.0f) {
        std::mt19937 rng(seed);
        std::normal_distribution<float> normal(0.0f, noise_rms);
        for (auto& v : air) {
            // Two statements fix which draw goes to which component; as arguments of one call
            // their order would be unspecified.
            const float i = normal(rng);
            const float q = normal(rng);
            v += std::complex<float>(i, q);
        }
    }
    std::vector<std::uint8_t> out(pairs * 2);
    for (std::size_t k = 0; k < pairs; ++k) {
        // Quantising comes after the summing, so overlapping bursts and noise clip together, as
        // one signal.
        out[2 * k] = quantise(air[k].real());
        out[2 * k + 1] = quantise(air[k].imag());
    }
    return out;
}

float modes_noise_rms(float amplitude, double snr_db) {
    // The noise level is per component, so noise power is twice its square; that is the 2 under
    // the root. Amplitude 0.5 at 20 dB gives 0.5 / sqrt(200), about 0.035.
    return static_cast<float>(amplitude / std::sqrt(2.0 * std::pow(10.0, snr_db / 10.0)));
}

ModeSEmitter::ModeSEmitter(double hz) : hz_(hz) {}

void ModeSEmitter::send(ModeSBurst burst) {
    // Inserts in order of start time, after any burst with the same start. The binary search in
    // render needs this order.
    const auto at = std::upper_bound(bursts_.begin(), bursts_.end(), burst.start,
                                     [](double s, const ModeSBurst& b) { return s < b.start; });
    bursts_.insert(at, std::move(burst));
}

void ModeSEmitter::send(std::span<const ModeSBurst> bursts) {
    for (const auto& b : bursts) send(b);
}

// Adds to the block the bursts that can touch it, leaving what is already there in place. The
// search goes back 121 microseconds so that a long frame begun 100 microseconds before t0 still
// gets its last 20 drawn; the extra microsecond is margin.
void ModeSEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    const double end = t0 + static_cast<double>(out.size()) / rate;
    // No frame is longer than 120 microseconds.
    auto it = std::lower_bound(bursts_.begin(), bursts_.end(), t0 - 121e-6,
                               [](const ModeSBurst& b, double s) { return b.start < s; });
    for (; it != bursts_.end() && it->start < end; ++it) add_modes_burst(out, t0, rate, hz_ - centre_hz, *it);
}

bool ModeSEmitter::heard(double centre_hz, double rate) const {
    // Judges by the nominal carrier alone, leaving out the bursts' own offsets. A carrier exactly
    // at the band edge isn't heard.
    return std::abs(hz_ - centre_hz) < rate / 2.0;
}

}  // namespace bw::testkit
