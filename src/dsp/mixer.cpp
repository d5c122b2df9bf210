/*
 * Turns a stream of I/Q pairs by a running angle, which shifts its frequency. Mixer takes raw
 * bytes and picks its method once, in the constructor: a table of one whole period if the phase
 * repeats soon enough, otherwise an oscillator. FrequencyShift takes floats and always uses the
 * oscillator. Both keep their phase between calls, so consecutive blocks must be passed in order,
 * and reset() starts a new stream.
 */
#include "src/dsp/mixer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "src/dsp/lanes.h"

namespace bw {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr std::size_t longest_table = 8'192;

using lanes::Lanes;
using lanes::load;
using lanes::store;

typedef std::uint16_t Words __attribute__((vector_size(16)));
typedef std::uint16_t HalfWords __attribute__((vector_size(8)));
typedef std::int32_t Ints __attribute__((vector_size(16)));

static_assert(std::endian::native == std::endian::little, "the byte unpacking reads I/Q pairs as little-endian words");

// Euclid's algorithm. gcd(0, r) is r, so an offset of 0 Hz gets a period of 1.
std::uint64_t gcd(std::uint64_t a, std::uint64_t b) {
    while (b != 0) {
        const std::uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Below 9.0e15 a double holds every integer exactly, so the later casts lose nothing. NaN and
// infinity fail the first test.
bool whole(double x) { return std::abs(x) < 9.0e15 && x == std::floor(x); }

// Four floats from four 16-bit words, each taken as a byte value.
Lanes byte_lanes(HalfWords w) {
    // Widened to 32-bit integers first, so that the lane count and width match the floats. The
    // arithmetic is that of iq_byte_value, which keeps the vector loop and the leftover loop in
    // agreement.
    const Lanes x = __builtin_convertvector(__builtin_convertvector(w, Ints), Lanes);
    return (x - 127.5f) / 127.5f;
}

}  // namespace

// 0 maps to -1 and 255 to 1; no byte maps to exactly 0, the nearest being 127 and 128.
float iq_byte_value(std::uint8_t x) { return (static_cast<float>(x) - 127.5f) / 127.5f; }

Mixer::Mixer(double offset_hz, double rate) : nco_(-two_pi * offset_hz / rate) {
    // Each early return leaves period_ at 0, which process() reads as the order to use nco_.
    if (!whole(offset_hz) || !whole(rate) || rate < 1.0) return;
    // The phase of pair n is -2π × turns × n / period, which repeats after `period` pairs.
    const auto r = static_cast<std::uint64_t>(rate);
    const double wrapped = std::fmod(offset_hz, rate);
    // fmod keeps the sign, and a negative double must not be cast to unsigned. -250,000 at
    // 1,152,000 wraps to 902,000; the common divisor 2,000 then gives 451 turns in 576 pairs.
    const auto offset = static_cast<std::uint64_t>(wrapped < 0.0 ? wrapped + rate : wrapped);
    const std::uint64_t common = gcd(offset, r);
    const std::uint64_t period = r / common;
    if (period > longest_table) return;
    const std::uint64_t turns = offset / common;
    period_ = static_cast<std::size_t>(period);
    cos_.resize(period_ + 3);
    sin_.resize(period_ + 3);
    for (std::size_t n = 0; n < period_ + 3; ++n) {
        // The product is reduced in integers, where it is exact, so the angle stays within one
        // turn and late entries are as precise as early ones.
        const double phase =
            -two_pi * static_cast<double>(turns * (n % period_) % period_) / static_cast<double>(period_);
        cos_[n] = static_cast<float>(std::cos(phase));
        sin_[n] = static_cast<float>(std::sin(phase));
    }
}

void Mixer::reset() {
    position_ = 0;
    nco_.reset();
}

void Mixer::process(std::span<const std::uint8_t> iq, std::vector<float>& i_out, std::vector<float>& q_out) {
    const std::size_t pairs = iq.size() / 2;
    const std::size_t first_i = i_out.size();
    const std::size_t first_q = q_out.size();
    // The old sizes are read first because the new pairs go after them, and the spans are made
    // after resizing because that can move the storage.
    i_out.resize(first_i + pairs);
    q_out.resize(first_q + pairs);
    process(iq, std::span(i_out).subspan(first_i), std::span(q_out).subspan(first_q));
}

void Mixer::process(std::span<const std::uint8_t> iq, std::span<float> i_out, std::span<float> q_out) {
    const std::size_t pairs = iq.size() / 2;
    float* io = i_out.data();
    float* qo = q_out.data();
    if (period_ == 0) {
        for (std::size_t k = 0; k < pairs; ++k) {
            const float i = iq_byte_value(iq[2 * k]);
            const float q = iq_byte_value(iq[2 * k + 1]);
            float c, s;
            nco_.next(c, s);
            io[k] = i * c - q * s;
            qo[k] = q * c + i * s;
        }
        // Folds the phase once a block, so the rounding depends slightly on where blocks end.
        nco_.end_block();
        return;
    }

    const float* ct = cos_.data();
    const float* st = sin_.data();
    std::size_t p = position_;
    std::size_t k = 0;
    // Eight pairs at a time: one 16-byte load splits into the I bytes (low halves of its words)
    // and the Q bytes (high halves); the table has three spare entries past the period, so four
    // neighbouring positions can be read from any p below it.
    for (; k + 8 <= pairs; k += 8) {
        Words w;
        std::memcpy(&w, iq.data() + 2 * k, sizeof w);
        const Words iw = w & 0xFF;
        const Words qw = w >> 8;
        for (int half = 0; half < 2; ++half) {
            const HalfWords ih = half == 0 ? __builtin_shufflevector(iw, iw, 0, 1, 2, 3)
                                           : __builtin_shufflevector(iw, iw, 4, 5, 6, 7);
            const HalfWords qh = half == 0 ? __builtin_shufflevector(qw, qw, 0, 1, 2, 3)
                                           : __builtin_shufflevector(qw, qw, 4, 5, 6, 7);
            const Lanes i = byte_lanes(ih);
            const Lanes q = byte_lanes(qh);
            const Lanes c = load(ct + p);
            const Lanes s = load(st + p);
            store(io + k + 4 * half, i * c - q * s);
            store(qo + k + 4 * half, q * c + i * s);
            // A period can be shorter than four, so one subtraction may not do: with a period of
            // 1, p goes from 0 to 4 and needs four.
            p += 4;
            while (p >= period_) p -= period_;
        }
    }
    // The last pairs, fewer than eight, continue from the same p.
    for (; k < pairs; ++k) {
        const float i = iq_byte_value(iq[2 * k]);
        const float q = iq_byte_value(iq[2 * k + 1]);
        io[k] = i * ct[p] - q * st[p];
        qo[k] = q * ct[p] + i * st[p];
        if (++p == period_) p = 0;
    }
    position_ = p;
}

void FrequencyShift::process(std::span<const float> i, std::span<const float> q, std::vector<float>& i_out,
                             std::vector<float>& q_out) {
    const std::size_t n = std::min(i.size(), q.size());
    const std::size_t first_i = i_out.size();
    const std::size_t first_q = q_out.size();
    i_out.resize(first_i + n);
    q_out.resize(first_q + n);
    float* io = i_out.data() + first_i;
    float* qo = q_out.data() + first_q;
    for (std::size_t k = 0; k < n; ++k) {
        float c, s;
        nco_.next(c, s);
        io[k] = i[k] * c - q[k] * s;
        qo[k] = i[k] * s + q[k] * c;
    }
    nco_.end_block();
}

// Steps the same oscillator as process(), so a block goes through one or the other; running both
// would advance the phase twice.
void FrequencyShift::process_real(std::span<const float> i, std::span<const float> q, std::vector<float>& out) {
    const std::size_t n = std::min(i.size(), q.size());
    const std::size_t first = out.size();
    out.resize(first + n);
    float* o = out.data() + first;
    for (std::size_t k = 0; k < n; ++k) {
        float c, s;
        nco_.next(c, s);
        o[k] = c * i[k] - s * q[k];
    }
    nco_.end_block();
}

}  // namespace bw
