/*
 * Turns payload fields into coded frames, frames into timed bursts, and bursts into complex
 * samples or I, Q bytes. A frame is built by uat_payload and then uat_frame_with_parity;
 * uat_traffic only places finished frames in time. Both uat_iq and UatEmitter::render draw through
 * add_uat_burst, which takes the phase from PhasePath and the strength from envelope and adds the
 * result to what the buffer already holds. Phase and strength follow the time since the burst's
 * own start, so one burst can be rendered across successive blocks without a jump.
 */
#include "testkit/uat_signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace bw::testkit {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr unsigned field_polynomial = 0x187;
constexpr unsigned first_root = 120;
constexpr unsigned sync_bits = 36;
constexpr double degrees_to_steps = 16'777'216.0 / 360.0;  // 2^24 steps to the turn
// The key comes on and goes off over half a bit.
constexpr double key_bits = 0.5;
// Points averaged over each sample period.
constexpr int points_a_sample = 4;

// Maps -1 to 0, 0 to 128 and +1 to 255. The clamp comes before the half is added, so the largest
// value is 255.5, which truncates to 255 and cannot wrap.
std::uint8_t quantise(float x) {
    const float b = std::clamp(127.5f + 127.5f * x, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(b + 0.5f);
}

// Each result is below 40, which the base-40 words in uat_payload need. Lower-case letters get 36,
// the same as a space.
unsigned call_sign_code(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    if (c == '.') return 38;
    return 36;
}

// The bits a burst sends, first first, as +1 and -1.
std::vector<int> burst_symbols(const UatBurst& b) {
    std::vector<int> s;
    s.reserve(b.lead_bits + sync_bits + 8 * b.frame.size());
    // Highest of the lead_bits low bits first; lead_bits may be at most 32, the width of lead.
    for (unsigned i = 0; i < b.lead_bits; ++i) s.push_back(((b.lead >> (b.lead_bits - 1 - i)) & 1u) ? 1 : -1);
    for (unsigned i = 0; i < sync_bits; ++i) s.push_back(((b.sync >> (sync_bits - 1 - i)) & 1u) ? 1 : -1);
    for (std::uint8_t byte : b.frame)
        for (int i = 7; i >= 0; --i) s.push_back(((byte >> i) & 1u) ? 1 : -1);
    return s;
}

// The integral up to v of a unit step smoothed by a raised-cosine window w wide centred on 0:
// 0 before the window, v after it.
double smoothed_ramp(double v, double w) {
    // The two ends meet the curve: at v = w/2 the square gives w/2 and the cosine term is 0, so
    // the result is v. A jump there would be a jump in the carrier's phase.
    if (v <= -w / 2.0) return 0.0;
    if (v >= w / 2.0) return v;
    const double u = v + w / 2.0;
    return u * u / (2.0 * w) - w * (1.0 + std::cos(two_pi * v / w)) / (4.0 * std::numbers::pi * std::numbers::pi);
}

// The phase path of one burst: the frequency, ±1 during each bit with every step between bits
// smoothed, integrated from the start.
class PhasePath {
public:
    // The clamp keeps width_ above 0, since smoothed_ramp divides by it, and at most one bit, so
    // that the windows of neighbouring steps never overlap. integral() relies on the second.
    explicit PhasePath(const UatBurst& b)
        : bit_(1.0 / uat_bit_rate), width_(std::clamp(b.smoothing, 1e-3, 1.0) * bit_) {
        const std::vector<int> s = burst_symbols(b);
        bits_ = s.size();
        // The frequency changes by step_[j] at boundary j (j from 0 to bits): the sum of the
        // steps up to j and the sum of the steps times their times.
        double level = 0.0, weighted = 0.0;
        int previous = 0;
        // One boundary more than there are bits, so the last step brings the frequency back to 0.
        // Bits 1, 0 give steps +1, -2, +1, levels 1, -1, 0 and weighted sums 0, -2, 0 in bit
        // times.
        for (std::size_t j = 0; j <= bits_; ++j) {
            const int now = j < bits_ ? s[j] : 0;
            const int step = now - previous;
            previous = now;
            steps_.push_back(step);
            level += step;
            weighted += step * bit_ * static_cast<double>(j);
            levels_.push_back(level);
            weighted_.push_back(weighted);
        }
    }

    double seconds_on_air() const { return static_cast<double>(bits_) * bit_ + key_bits * bit_; }
    double keyed_until() const { return static_cast<double>(bits_) * bit_; }

    // The integral of the frequency (in units of the deviation) from the start to tau.
    double integral(double tau) const {
        // The last boundary whose smoothing window lies wholly before tau. Steps up to it count in
        // full through the two sums; only the next one can be partly done. For bits 1, 0 at tau =
        // 1.5 bits with a half-bit window this is 1, and the integral is -1 × 1.5 + 2 = 0.5 bit.
        const double passed = std::floor((tau - width_ / 2.0) / bit_);
        if (passed < 0.0) return steps_[0] * smoothed_ramp(tau, width_);
        const auto j = static_cast<std::size_t>(std::min(passed, static_cast<double>(bits_)));
        double f = levels_[j] * tau - weighted_[j];
        if (j + 1 <= bits_) {
            const double at = bit_ * static_cast<double>(j + 1);
            f += steps_[j + 1] * smoothed_ramp(tau - at, width_);
        }
        return f;
    }

private:
    double bit_;
    double width_;
    std::size_t bits_ = 0;
    std::vector<int> steps_;
    std::vector<double> levels_, weighted_;
};

// Raised-cosine fades: the rise lies inside the first bit, while the fall comes after the last
// bit, so that bit is sent at full strength.
double envelope(double tau, double keyed_until, double ramp) {
    if (tau <= 0.0) return 0.0;
    if (tau < ramp) return 0.5 * (1.0 - std::cos(std::numbers::pi * tau / ramp));
    if (tau <= keyed_until) return 1.0;
    if (tau < keyed_until + ramp) return 0.5 * (1.0 + std::cos(std::numbers::pi * (tau - keyed_until) / ramp));
    return 0.0;
}

}  // namespace

std::uint8_t uat_field_multiply(std::uint8_t a, std::uint8_t b) {
    unsigned x = a, y = b, product = 0;
    while (y != 0) {
        if (y & 1u) product ^= x;
        y >>= 1;
        x <<= 1;
        // Reducing after each shift keeps x within 8 bits. 0x80 times 2 shifts to 0x100 and
        // becomes 0x87.
        if (x & 0x100u) x ^= field_polynomial;
    }
    return static_cast<std::uint8_t>(product);
}

std::uint8_t uat_field_power(unsigned e) {
    std::uint8_t v = 1;
    // Powers repeat after 255 steps, so exponent 255 gives 1 again.
    for (unsigned i = 0; i < e % 255; ++i) v = uat_field_multiply(v, 2);
    return v;
}

UatBytes uat_rs_generator(unsigned parity) {
    UatBytes g{1};
    for (unsigned i = 0; i < parity; ++i) {
        const std::uint8_t root = uat_field_power(first_root + i);
        UatBytes next(g.size() + 1, 0);
        // Multiplies g by (x + root), as adding and subtracting are both XOR here: next[k] takes
        // the x part and next[k + 1] the root part.
        for (std::size_t k = 0; k < g.size(); ++k) {
            next[k] ^= g[k];
            next[k + 1] ^= uat_field_multiply(root, g[k]);
        }
        g = std::move(next);
    }
    return g;
}

UatBytes uat_rs_encode(std::span<const std::uint8_t> message, unsigned parity) {
    const UatBytes g = uat_rs_generator(parity);
    UatBytes work(message.begin(), message.end());
    work.resize(message.size() + parity, 0);
    // Long division in place. g[0] is 1, so the leading byte would cancel exactly and is left as
    // it is; only the bytes after it change. The remainder ends up in the last `parity` bytes, and
    // the message is copied afresh below because its part of work was overwritten.
    for (std::size_t i = 0; i < message.size(); ++i) {
        const std::uint8_t c = work[i];
        if (c == 0) continue;
        for (unsigned j = 1; j <= parity; ++j) work[i + j] ^= uat_field_multiply(c, g[j]);
    }
    UatBytes out(message.begin(), message.end());
    out.insert(out.end(), work.begin() + static_cast<std::ptrdiff_t>(message.size()), work.end());
    return out;
}

UatBytes uat_rs_syndromes(std::span<const std::uint8_t> codeword, unsigned parity) {
    UatBytes out;
    for (unsigned i = 0; i < parity; ++i) {
        const std::uint8_t x = uat_field_power(first_root + i);
        std::uint8_t v = 0;
        // Horner's rule, from the highest power down.
        for (std::uint8_t c : codeword) v = static_cast<std::uint8_t>(uat_field_multiply(v, x) ^ c);
        out.push_back(v);
    }
    return out;
}

UatBytes uat_frame_with_parity(std::span<const std::uint8_t> payload) {
    if (payload.size() == 34) return uat_rs_encode(payload, 14);
    if (payload.size() == 18) return uat_rs_encode(payload, 12);
    return {};
}

void set_uat_velocity(UatPayloadFields& f, double north_knots, double east_knots, std::optional<int> climb) {
    // air_ground must be set before this call, since it chooses the unit. With 4-knot steps, -100
    // knots north gives south and 100 / 4 + 1 = 26. A speed of 0 gives 1, apart from the 0 that
    // means none, and the caps keep high speeds from wrapping in the field.
    const double unit = f.air_ground == 1 ? 4.0 : 1.0;
    f.south = north_knots < 0;
    f.north_south = std::min(1023u, static_cast<unsigned>(std::lround(std::fabs(north_knots) / unit)) + 1);
    f.west = east_knots < 0;
    f.east_west = std::min(1023u, static_cast<unsigned>(std::lround(std::fabs(east_knots) / unit)) + 1);
    f.down = false;
    f.vertical_rate = 0;
    if (climb) {
        f.down = *climb < 0;
        // The division drops the remainder: -700 feet a minute gives down and 700 / 64 + 1 = 11.
        f.vertical_rate = std::min(511u, static_cast<unsigned>(std::abs(*climb) / 64) + 1);
    }
}

UatBytes uat_payload(const UatPayloadFields& f) {
    UatBytes p(f.long_frame ? 34 : 18, 0);
    p[0] = static_cast<std::uint8_t>(((f.type_code & 31u) << 3) | (f.qualifier & 7u));
    p[1] = static_cast<std::uint8_t>(f.address >> 16);
    p[2] = static_cast<std::uint8_t>(f.address >> 8);
    p[3] = static_cast<std::uint8_t>(f.address);

    std::uint32_t lat = f.raw_latitude & 0x7FFFFFu, lon = f.raw_longitude & 0xFFFFFFu;
    if (f.latitude) {
        // 23 bits hold half a turn, so a southern latitude is sent as its value plus 180: -45
        // becomes 135 degrees, or 0x600000.
        const double d = *f.latitude < 0 ? *f.latitude + 180.0 : *f.latitude;
        lat = static_cast<std::uint32_t>(std::lround(d * degrees_to_steps)) & 0x7FFFFFu;
    }
    if (f.longitude) {
        // A western longitude goes up by a full turn: -90 becomes 270 degrees, or 0xC00000. The
        // mask turns a value that rounds up to a whole turn into 0.
        const double d = *f.longitude < 0 ? *f.longitude + 360.0 : *f.longitude;
        lon = static_cast<std::uint32_t>(std::lround(d * degrees_to_steps)) & 0xFFFFFFu;
    }
    // The 23 and 24 bits run on without a gap: p[6] holds the last seven of latitude and the first
    // of longitude, which leaves the lowest bit of p[9] at 0.
    p[4] = static_cast<std::uint8_t>(lat >> 15);
    p[5] = static_cast<std::uint8_t>(lat >> 7);
    p[6] = static_cast<std::uint8_t>(((lat & 0x7Fu) << 1) | (lon >> 23));
    p[7] = static_cast<std::uint8_t>(lon >> 15);
    p[8] = static_cast<std::uint8_t>(lon >> 7);
    p[9] = static_cast<std::uint8_t>((lon & 0x7Fu) << 1);

    unsigned altitude = 0;
    // Code 1 is -1000 feet and each code is 25 feet, rounded down: 0 feet gives 1025 / 25 = 41.
    // The 12 bits reach 101,374 feet.
    if (f.altitude_feet) altitude = static_cast<unsigned>((*f.altitude_feet + 1025) / 25) & 0xFFFu;
    p[10] = static_cast<std::uint8_t>(altitude >> 4);
    p[11] = static_cast<std::uint8_t>(((altitude & 0xFu) << 4) | (f.integrity & 0xFu));

    // Masked first, so that an oversized raw field cannot spill into its neighbours' bits.
    const unsigned ns = f.north_south & 0x3FFu, ew = f.east_west & 0x3FFu, vr = f.vertical_rate & 0x1FFu;
    p[12] = static_cast<std::uint8_t>(((f.air_ground & 3u) << 6) | (f.south ? 0x10u : 0u) | (ns >> 6));
    p[13] = static_cast<std::uint8_t>(((ns & 0x3Fu) << 2) | (f.west ? 0x02u : 0u) | (ew >> 9));
    p[14] = static_cast<std::uint8_t>(ew >> 1);
    p[15] = static_cast<std::uint8_t>(((ew & 1u) << 7) | (f.down ? 0x20u : 0u) | (vr >> 4));
    p[16] = static_cast<std::uint8_t>((vr & 0xFu) << 4);

    if (f.long_frame && (f.type_code == 1 || f.type_code == 3)) {
        unsigned c[8];
        for (std::size_t i = 0; i < 8; ++i) c[i] = call_sign_code(i < f.call_sign.size() ? f.call_sign[i] : ' ');
        // Three base-40 digits to a word, at most 63,999, so 16 bits hold them. Category 1 with a
        // call sign starting "N1" gives 1600 + 23 × 40 + 1 = 2521.
        const unsigned words[3] = {(f.emitter_category % 40) * 1600 + c[0] * 40 + c[1], c[2] * 1600 + c[3] * 40 + c[4],
                                   c[5] * 1600 + c[6] * 40 + c[7]};
        for (std::size_t w = 0; w < 3; ++w) {
            p[17 + 2 * w] = static_cast<std::uint8_t>(words[w] >> 8);
            p[18 + 2 * w] = static_cast<std::uint8_t>(words[w]);
        }
        if (f.call_sign_flag) p[26] |= 0x02;
    }
    return p;
}

double uat_burst_seconds(const UatBurst& burst) {
    // Must agree with PhasePath::seconds_on_air, since UatEmitter uses this length to find bursts
    // still on the air. A 48-byte frame with 4 lead bits takes 424.5 bits, about 407.5
    // microseconds.
    const double bits = burst.lead_bits + sync_bits + 8.0 * static_cast<double>(burst.frame.size());
    return (bits + key_bits) / uat_bit_rate;
}

void add_uat_burst(std::span<std::complex<float>> out, double t0, double rate, double carrier_hz,
                   const UatBurst& burst) {
    const PhasePath path(burst);
    const double ramp = key_bits / uat_bit_rate;
    const double omega = two_pi * (carrier_hz + burst.offset_hz);
    const double n = static_cast<double>(out.size());
    // Clipped to the buffer; a burst wholly before or after it leaves first at or past last, and
    // nothing is added.
    const double first = std::max(0.0, std::floor((burst.start - t0) * rate));
    const double last = std::min(n, std::ceil((burst.start + path.seconds_on_air() - t0) * rate));
    for (double k = first; k < last; k += 1.0) {
        std::complex<double> sum;
        for (int m = 0; m < points_a_sample; ++m) {
            // The midpoints of four equal parts of the sample period. Points with the key off are
            // skipped but still count in the divisor, so a sample at the burst's edge is weaker.
            const double t = t0 + (k + (m + 0.5) / points_a_sample) / rate;
            const double tau = t - burst.start;
            const double a = envelope(tau, path.keyed_until(), ramp);
            if (a == 0.0) continue;
            const double theta = burst.phase + omega * tau + two_pi * uat_deviation_hz * path.integral(tau);
            sum += std::polar(a, theta);
        }
        sum *= burst.amplitude / static_cast<double>(points_a_sample);
        out[static_cast<std::size_t>(k)] +=
            std::complex<float>(static_cast<float>(sum.real()), static_cast<float>(sum.imag()));
    }
}

std::vector<UatBurst> uat_traffic(std::span<const UatBytes> frames, const UatTrafficOptions& options) {
    std::mt19937 rng(options.seed);
    std::uniform_real_distribution<double> gap(options.least_gap, options.most_gap);
    std::uniform_real_distribution<double> phase(0.0, two_pi);
    std::uniform_real_distribution<double> offset(-options.most_offset_hz, options.most_offset_hz);
    std::vector<UatBurst> out;
    double t = options.first_start;
    for (const auto& f : frames) {
        UatBurst b;
        b.frame = f;
        b.start = t;
        // Phase, offset, lead and gap are drawn in this order from one generator; another order or
        // an extra draw changes the traffic for a given seed.
        b.phase = phase(rng);
        b.offset_hz = offset(rng);
        b.amplitude = options.amplitude;
        // All 32 bits are random, but burst_symbols sends only the lowest lead_bits.
        b.lead = static_cast<std::uint32_t>(rng());
        t += uat_burst_seconds(b) + gap(rng);
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<std::uint8_t> uat_iq(std::span<const UatBurst> bursts, std::size_t pairs, float noise_rms,
                                 std::uint32_t seed) {
    std::vector<std::complex<float>> air(pairs);
    for (const auto& b : bursts) add_uat_burst(air, 0.0, uat_rate, 0.0, b);
    if (noise_rms > 0.0f) {
        std::mt19937 rng(seed);
        std::normal_distribution<float> normal(0.0f, noise_rms);
        for (auto& v : air) {
            // Drawn into names because the order in which function arguments are evaluated is not
            // fixed.
            const float i = normal(rng);
            const float q = normal(rng);
            v += std::complex<float>(i, q);
        }
    }
    std::vector<std::uint8_t> out(pairs * 2);
    for (std::size_t k = 0; k < pairs; ++k) {
        out[2 * k] = quantise(air[k].real());
        out[2 * k + 1] = quantise(air[k].imag());
    }
    return out;
}

float uat_noise_rms(float amplitude, double snr_db) {
    // Solves amplitude² / (2 × rms²) = 10^(snr_db / 10): 0.5 at 9 dB gives about 0.125.
    return static_cast<float>(amplitude / std::sqrt(2.0 * std::pow(10.0, snr_db / 10.0)));
}

UatEmitter::UatEmitter(double hz) : hz_(hz) {}

void UatEmitter::send(UatBurst burst) {
    longest_ = std::max(longest_, uat_burst_seconds(burst));
    // Keeps bursts_ sorted for the search in render; bursts with equal starts stay in the order
    // sent.
    const auto at = std::upper_bound(bursts_.begin(), bursts_.end(), burst.start,
                                     [](double s, const UatBurst& b) { return s < b.start; });
    bursts_.insert(at, std::move(burst));
}

void UatEmitter::send(std::span<const UatBurst> bursts) {
    for (const auto& b : bursts) send(b);
}

void UatEmitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    const double end = t0 + static_cast<double>(out.size()) / rate;
    // A burst that began before t0 may still be on the air, but none lasts longer than longest_,
    // so the search goes back that far and a little more for rounding.
    auto it = std::lower_bound(bursts_.begin(), bursts_.end(), t0 - longest_ - 1e-6,
                               [](const UatBurst& b, double s) { return b.start < s; });
    for (; it != bursts_.end() && it->start < end; ++it) add_uat_burst(out, t0, rate, hz_ - centre_hz, *it);
}

bool UatEmitter::heard(double centre_hz, double rate) const {
    return std::abs(hz_ - centre_hz) < rate / 2.0;
}

}  // namespace bw::testkit
