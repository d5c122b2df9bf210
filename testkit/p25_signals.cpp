/*
 * Makes P25 test signals from message fields down to the bytes of an I/Q recording. Signalling
 * blocks get their CRC, are trellis coded and interleaved into dibits, and are then wrapped in a
 * frame with sync, network identifier, padding and status symbols. An emitter turns such a symbol
 * stream into the phase of a C4FM carrier and adds it to a caller's samples, and the recording
 * functions put noise and quantisation on top. The BCH generator, the pulse table and the noise
 * table are built on first use and shared from then on. The phase is worked out from absolute time
 * alone, so a signal may be rendered in consecutive pieces without a jump at the joins.
 */
#include "testkit/p25_signals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>

#include "testkit/analog_emitters.h"

namespace bw::testkit {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// 48 bits, sent top dibit first. It holds only dibits 1 and 3, the levels +3 and -3, and the fade
// in p25_frame relies on that when it swaps one for the other.
constexpr std::uint64_t frame_sync = 0x5575F5FF77FFull;
// After this many dibits of sync, identifier and body comes one status symbol, so a status sits at
// every index i of a finished frame with i % 36 == 35.
constexpr std::size_t data_per_status = 35;
constexpr std::uint8_t trunking_duid = 7;

// Sync symbols a fade takes first: spread over the sync and over both of its levels.
constexpr std::array<int, 24> fade_order = {5,  0,  10, 16, 20, 2,  8,  13, 18, 23, 4,  9,
                                            15, 19, 22, 1,  6,  12, 14, 3,  7,  11, 17, 21};

// The rate 1/2 trellis code of the data blocks: from state s (the last input dibit) an input
// dibit d goes on the air as this four-bit code symbol.
constexpr std::array<std::array<std::uint8_t, 4>, 4> trellis_code = {
    {{2, 12, 1, 15}, {14, 0, 13, 3}, {9, 7, 10, 4}, {5, 11, 6, 8}}};
// First bit of each of the four interleaver columns. Of the 49 code symbols 13 fall in column 0
// (52 bits) and 12 in each other column (48 bits), hence 0, 52, 100 and 148, and 196 bits in all.
constexpr std::array<std::size_t, 4> interleave_start = {0, 52, 100, 148};

// ---- GF(64) and the BCH generator ----

struct Gf64 {
    // Powers of alpha and their inverse table. Zero is no power of alpha, so log[0] keeps its
    // initial 0 and must not be used; mul tests for zero first.
    std::array<int, 63> exp{};
    std::array<int, 64> log{};
    // Doubling multiplies by alpha, and bit 6 is folded back whenever it appears: 32 doubles to
    // 64, and 64 ^ 0x43 = 3, so exp[6] = 3 and log[3] = 6.
    Gf64() {
        int a = 1;
        for (int i = 0; i < 63; ++i) {
            exp[static_cast<std::size_t>(i)] = a;
            log[static_cast<std::size_t>(a)] = i;
            a <<= 1;
            if (a & 64) a ^= 0x43;  // x^6 + x + 1
        }
    }
    // Multiplies by adding logarithms modulo 63, the order of alpha. For 32 × 2 the logarithms are
    // 5 and 1, and exp[6] gives 3.
    int mul(int a, int b) const {
        if (a == 0 || b == 0) return 0;
        return exp[static_cast<std::size_t>((log[static_cast<std::size_t>(a)] + log[static_cast<std::size_t>(b)]) %
                                            63)];
    }
};

// The minimal polynomial of alpha^r: the product of (x + alpha^j) over r's cyclotomic coset,
// whose coefficients come out as 0 or 1; bit i is the coefficient of x^i.
std::uint64_t minimal_polynomial(const Gf64& gf, int r) {
    // The coset is r doubled modulo 63 until a value returns: 1, 2, 4, 8, 16, 32 for r = 1, but
    // just 21, 42 for r = 21. Its length is the degree of the polynomial.
    std::vector<int> coset;
    for (int j = r; std::find(coset.begin(), coset.end(), j) == coset.end(); j = j * 2 % 63) coset.push_back(j);
    std::vector<int> poly = {1};  // over GF(64), lowest coefficient first
    for (int j : coset) {
        const int root = gf.exp[static_cast<std::size_t>(j)];
        std::vector<int> next(poly.size() + 1, 0);
        // Multiplies poly by (x + root): the x part moves each coefficient one place up, the root
        // part scales it in place, and XOR is the field's addition.
        for (std::size_t i = 0; i < poly.size(); ++i) {
            next[i + 1] ^= poly[i];
            next[i] ^= gf.mul(poly[i], root);
        }
        poly = std::move(next);
    }
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        if (poly[i] != 0) bits |= std::uint64_t{1} << i;
    }
    return bits;
}

// Product of two polynomials over GF(2), adding without carries. Terms of x^64 and above are
// shifted out, so the degrees must add up to less than 64; the generator built from it ends at 47.
std::uint64_t multiply_gf2(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    for (int i = 0; i < 64; ++i) {
        if ((b >> i) & 1u) out ^= a << i;
    }
    return out;
}

// ---- The C4FM pulse ----

// The frequency pulse h, in symbols of time: the raised cosine (alpha 0.2) over sinc, so that its
// mean over any one symbol is the raised cosine pulse, 1 at its own symbol and 0 at the others.
// What the table holds is its running integral from -span symbols, 0 … 1 (a symbol's whole
// level times one symbol of phase), at `steps` points a symbol.
constexpr int pulse_span = 8;
constexpr int pulse_steps = 240;

// Takes the pulse from its spectrum by a cosine transform, integrates it and scales the result to
// end at 1. The table has 2 × 8 × 240 + 1 = 3,841 points, with the symbol's middle at index 1,920.
// It is costly to build, so it is kept in a static.
const std::vector<double>& phase_pulse() {
    static const std::vector<double> table = [] {
        constexpr double alpha = 0.2;
        constexpr int bands = 600;
        const double top = (1.0 + alpha) / 2.0;
        // Spectrum at u cycles a symbol: flat raised cosine up to 0.4, falling to 0 at 0.6,
        // divided by sinc. The first zero of sinc is at u = 1, outside the range, and u = 0 is
        // taken apart to avoid 0 / 0.
        const auto shape = [&](double u) {
            const double rc = u <= (1.0 - alpha) / 2.0
                                  ? 1.0
                                  : 0.5 * (1.0 + std::cos(std::numbers::pi / alpha * (u - (1.0 - alpha) / 2.0)));
            const double x = std::numbers::pi * u;
            const double sinc = u == 0.0 ? 1.0 : std::sin(x) / x;
            return rc / sinc;
        };
        const std::size_t points = 2 * pulse_span * pulse_steps + 1;
        std::vector<double> h(points);
        const double du = top / bands;
        for (std::size_t i = 0; i < points; ++i) {
            const double x = -pulse_span + static_cast<double>(i) / pulse_steps;
            // Simpson's rule over 0 … (1 + alpha) / 2 of 2 × shape(u) × cos(2πux).
            double sum = 0.0;
            for (int k = 0; k <= bands; ++k) {
                const double u = k * du;
                // The weights run 1, 4, 2, 4 … 4, 1, which needs an even number of intervals; keep
                // `bands` even.
                const double w = (k == 0 || k == bands) ? 1.0 : (k % 2 ? 4.0 : 2.0);
                sum += w * shape(u) * std::cos(two_pi * u * x);
            }
            h[i] = 2.0 * sum * du / 3.0;
        }
        std::vector<double> q(points, 0.0);
        for (std::size_t i = 1; i < points; ++i) q[i] = q[i - 1] + (h[i - 1] + h[i]) * 0.5 / pulse_steps;
        // The pulse is cut off at ±8 symbols, so its integral is not exactly 1. Scaling makes the
        // last entry 1, which lets a symbol leave the window in modulation_cycles and enter the
        // settled sum without a phase step.
        const double whole = q.back();
        for (double& v : q) v /= whole;
        return q;
    }();
    return table;
}

// Maps -1 … 1 to 0 … 255 and clips beyond. Adding 0.5 before the cast rounds to nearest, so a
// silent sample becomes 128; clamping first keeps the cast in range.
std::uint8_t quantise(float x) {
    const float b = std::clamp(127.5f + 127.5f * x, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(b + 0.5f);
}

void put16(TsbkOctets& o, std::size_t at, std::uint32_t v) {
    o[at] = static_cast<std::uint8_t>(v >> 8);
    o[at + 1] = static_cast<std::uint8_t>(v);
}

std::int64_t magnitude(std::int64_t v) {
    return v < 0 ? -v : v;
}

}  // namespace

// ---- Frames ----

std::array<std::uint8_t, 24> p25_sync_dibits() {
    std::array<std::uint8_t, 24> d{};
    for (std::size_t k = 0; k < 24; ++k) d[k] = static_cast<std::uint8_t>((frame_sync >> (46 - 2 * k)) & 3u);
    return d;
}

// Product of the distinct minimal polynomials of alpha^1 to alpha^22. Many powers share one (r and
// 2r always do), and a factor taken twice would raise the degree above the 47 that p25_nid_word
// shifts by.
std::uint64_t bch_63_16_generator() {
    static const std::uint64_t generator = [] {
        const Gf64 gf;
        std::uint64_t g = 1;
        std::vector<std::uint64_t> used;
        for (int r = 1; r <= 22; ++r) {
            const std::uint64_t m = minimal_polynomial(gf, r);
            if (std::find(used.begin(), used.end(), m) != used.end()) continue;
            used.push_back(m);
            g = multiply_gf2(g, m);
        }
        return g;
    }();
    return generator;
}

// Systematic code word: 12 bits of nac and 4 of duid on top, 47 check bits below them, then one
// bit that makes the count of ones even. For nac 0x293 and duid 7 the top 16 bits are 0x2937.
std::uint64_t p25_nid_word(std::uint16_t nac, std::uint8_t duid, bool wrong_parity) {
    const std::uint64_t info = (static_cast<std::uint64_t>(nac & 0xFFF) << 4) | (duid & 0xFu);
    const std::uint64_t g = bch_63_16_generator();
    std::uint64_t r = info << 47;
    // Long division over GF(2). Each step clears the highest remaining information bit, so after
    // bit 47 only the remainder is left in bits 46 to 0.
    for (int bit = 62; bit >= 47; --bit) {
        if ((r >> bit) & 1u) r ^= g << (bit - 47);
    }
    std::uint64_t code = (info << 47) | r;
    // Flips two check bits before the last bit is worked out. The word is then no BCH code word,
    // yet its count of ones is still even.
    if (wrong_parity) code ^= 0b101;
    const std::uint64_t even = static_cast<std::uint64_t>(std::popcount(code) & 1);
    return (code << 1) | even;
}

// Lays down 24 sync dibits, 32 of the identifier and the body, pads to a multiple of 35 and only
// then weaves in the status symbols, which therefore fall inside the identifier too. An empty body
// gives 56 dibits, padded to 70, and a frame of 72; three signalling blocks give 56 + 294 = 350,
// no padding, and a frame of 360.
std::vector<std::uint8_t> p25_frame(std::uint16_t nac, std::uint8_t duid, std::span<const std::uint8_t> body,
                                    const P25FrameOptions& options) {
    std::vector<std::uint8_t> data;
    auto sync = p25_sync_dibits();
    // Symbols are taken from the front of fade_order, so a deeper fade contains every symbol of a
    // shallower one. Counts outside 0 to 24 are clamped.
    for (int k = 0; k < std::clamp(options.faded_sync_symbols, 0, 24); ++k) {
        auto& d = sync[static_cast<std::size_t>(fade_order[static_cast<std::size_t>(k)])];
        d = d == 1 ? 3 : 1;  // +3 and -3 swap
    }
    data.insert(data.end(), sync.begin(), sync.end());
    const std::uint64_t nid = p25_nid_word(nac, duid, options.wrong_nid_parity);
    for (int k = 0; k < 32; ++k) data.push_back(static_cast<std::uint8_t>((nid >> (62 - 2 * k)) & 3u));
    for (std::uint8_t d : body) data.push_back(d & 3u);
    while (data.size() % data_per_status != 0) data.push_back(options.pad & 3u);

    std::vector<std::uint8_t> frame;
    frame.reserve(data.size() / data_per_status * (data_per_status + 1));
    for (std::size_t i = 0; i < data.size(); ++i) {
        frame.push_back(data[i]);
        if ((i + 1) % data_per_status == 0) frame.push_back(options.status & 3u);
    }
    return frame;
}

// Undoes p25_frame: drops every 36th symbol, then the 56 dibits of sync and identifier. The
// padding stays on the end, since nothing in the frame marks where the body stopped. A frame with
// no more than 56 data dibits gives an empty result.
std::vector<std::uint8_t> p25_frame_data(std::span<const std::uint8_t> frame) {
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (i % (data_per_status + 1) == data_per_status) continue;
        data.push_back(frame[i]);
    }
    data.erase(data.begin(), data.begin() + std::min<std::size_t>(56, data.size()));
    return data;
}

// As in the other voice and terminator frames below, a body that is too long is cut to the size of
// its kind. A short one is not filled up to that size, just padded by p25_frame to the next status
// symbol.
std::vector<std::uint8_t> hdu_frame(std::uint16_t nac, std::span<const std::uint8_t> body,
                                    const P25FrameOptions& options) {
    return p25_frame(nac, 0, body.first(std::min(body.size(), hdu_body_dibits)), options);
}

std::vector<std::uint8_t> ldu1_frame(std::uint16_t nac, std::span<const std::uint8_t> body,
                                     const P25FrameOptions& options) {
    return p25_frame(nac, 5, body.first(std::min(body.size(), ldu_body_dibits)), options);
}

std::vector<std::uint8_t> ldu2_frame(std::uint16_t nac, std::span<const std::uint8_t> body,
                                     const P25FrameOptions& options) {
    return p25_frame(nac, 10, body.first(std::min(body.size(), ldu_body_dibits)), options);
}

std::vector<std::uint8_t> tdu_frame(std::uint16_t nac, const P25FrameOptions& options) {
    const std::vector<std::uint8_t> nulls(tdu_body_dibits, 0);
    return p25_frame(nac, 3, nulls, options);
}

std::vector<std::uint8_t> tdulc_frame(std::uint16_t nac, std::span<const std::uint8_t> body,
                                      const P25FrameOptions& options) {
    return p25_frame(nac, 15, body.first(std::min(body.size(), tdulc_body_dibits)), options);
}

// Uses the raw generator output rather than a distribution: the standard fixes the sequence of
// mt19937, so a seed gives the same dibits with every library.
std::vector<std::uint8_t> random_dibits(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> d(count);
    for (auto& v : d) v = static_cast<std::uint8_t>(rng() & 3u);
    return d;
}

// ---- Trunking signalling blocks ----

void set_tsbk_crc(TsbkOctets& block) {
    // CRC with polynomial 0x1021 over the first ten octets, top bit first, from a register of 0,
    // stored inverted in octets 10 and 11. Ten zero octets leave the register at 0 and store
    // 0xFFFF. Any later change to those ten octets needs this call again.
    std::uint32_t reg = 0;
    for (std::size_t k = 0; k < 10; ++k) {
        for (int b = 7; b >= 0; --b) {
            const std::uint32_t in = (block[k] >> b) & 1u;
            const std::uint32_t top = (reg >> 15) & 1u;
            reg = (reg << 1) & 0xFFFF;
            if (in ^ top) reg ^= 0x1021;
        }
    }
    put16(block, 10, reg ^ 0xFFFF);
}

// The flag is the top bit of octet 0, which the CRC covers, so the CRC is renewed along with it.
void set_last_block(TsbkOctets& block, bool last) {
    block[0] = static_cast<std::uint8_t>((block[0] & 0x7F) | (last ? 0x80 : 0));
    set_tsbk_crc(block);
}

// Octet 0 holds the last-block flag and the six-bit opcode, octet 1 the mfid, octets 2 to 9 the
// arguments. The CRC comes last because it covers all of these.
TsbkOctets tsbk_block(std::uint8_t opcode, std::uint8_t mfid, std::array<std::uint8_t, 8> args, bool last) {
    TsbkOctets o{};
    o[0] = static_cast<std::uint8_t>((last ? 0x80 : 0) | (opcode & 0x3F));
    o[1] = mfid;
    std::copy(args.begin(), args.end(), o.begin() + 2);
    set_tsbk_crc(o);
    return o;
}

// Arguments go high byte first. The source takes three octets, so just its low 24 bits are sent.
TsbkOctets group_voice_grant_tsbk(std::uint16_t talkgroup, std::uint32_t source, std::uint16_t channel,
                                  std::uint8_t service_options) {
    return tsbk_block(0x00, 0,
                      {service_options, static_cast<std::uint8_t>(channel >> 8), static_cast<std::uint8_t>(channel),
                       static_cast<std::uint8_t>(talkgroup >> 8), static_cast<std::uint8_t>(talkgroup),
                       static_cast<std::uint8_t>(source >> 16), static_cast<std::uint8_t>(source >> 8),
                       static_cast<std::uint8_t>(source)});
}

TsbkOctets grant_update_tsbk(std::uint16_t channel_a, std::uint16_t talkgroup_a, std::uint16_t channel_b,
                             std::uint16_t talkgroup_b) {
    return tsbk_block(0x02, 0,
                      {static_cast<std::uint8_t>(channel_a >> 8), static_cast<std::uint8_t>(channel_a),
                       static_cast<std::uint8_t>(talkgroup_a >> 8), static_cast<std::uint8_t>(talkgroup_a),
                       static_cast<std::uint8_t>(channel_b >> 8), static_cast<std::uint8_t>(channel_b),
                       static_cast<std::uint8_t>(talkgroup_b >> 8), static_cast<std::uint8_t>(talkgroup_b)});
}

namespace {

// Octets 3 to 9 shared by both identifier updates: 16 bits of octets 3-4 whose low two bits are
// the spacing's top two, then the spacing's low byte and the base in 5 Hz steps.
TsbkOctets identifier_block(std::uint8_t opcode, std::uint8_t mfid, std::uint8_t octet2, std::uint32_t high16,
                            std::int64_t base_hz, std::uint32_t spacing_hz) {
    // Spacing is sent in 125 Hz steps in ten bits: 12,500 Hz becomes 100. Clearing the low two
    // bits of high16 makes room for its top two. The divisions round down, so a base that is no
    // multiple of 5 Hz loses the rest.
    const std::uint32_t spacing = (spacing_hz / 125) & 0x3FF;
    const std::uint32_t word = (high16 & 0xFFFC) | (spacing >> 8);
    const auto base = static_cast<std::uint32_t>(base_hz / 5);
    return tsbk_block(
        opcode, mfid,
        {octet2, static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word),
         static_cast<std::uint8_t>(spacing), static_cast<std::uint8_t>(base >> 24),
         static_cast<std::uint8_t>(base >> 16), static_cast<std::uint8_t>(base >> 8), static_cast<std::uint8_t>(base)});
}

}  // namespace

TsbkOctets identifier_update_vu_tsbk(std::uint8_t identifier, std::int64_t base_hz, std::uint32_t spacing_hz,
                                     std::int64_t offset_hz, std::uint8_t mfid) {
    // Octet 2: the identifier and a 12.5 kHz bandwidth code; then the offset's sign and its 13 bits.
    const std::int64_t steps = spacing_hz ? magnitude(offset_hz) / spacing_hz : 0;
    // Bit 15 is set for an offset of zero or more, and bits 14 to 2 count channel spacings. An
    // offset of -45 MHz at 12,500 Hz gives 3,600 steps, so the word is 3,600 << 2 = 0x3840. A
    // spacing of 0 sends 0 steps instead of dividing by it.
    const std::uint32_t high = (offset_hz >= 0 ? 0x8000u : 0u) | (static_cast<std::uint32_t>(steps) & 0x1FFF) << 2;
    return identifier_block(0x34, mfid, static_cast<std::uint8_t>(identifier << 4 | 0x4), high, base_hz, spacing_hz);
}

TsbkOctets identifier_update_tsbk(std::uint8_t identifier, std::int64_t base_hz, std::uint32_t spacing_hz,
                                  std::int64_t offset_hz, std::uint8_t mfid) {
    // Bandwidth 12.5 kHz as 0x064 in 9 bits: its top four in octet 2, its low five atop octet 3.
    constexpr std::uint32_t bandwidth = 0x064;
    const std::int64_t steps = magnitude(offset_hz) / 250'000;
    // Bits 15 to 11 are the rest of the bandwidth, bit 10 the sign and bits 9 to 2 the offset in
    // 250 kHz steps. For -45 MHz that is 180 steps: 0x2000 | 0x2D0 = 0x22D0. Eight bits reach
    // 63.75 MHz; from 64 MHz on the count wraps.
    const std::uint32_t high =
        (bandwidth & 0x1F) << 11 | (offset_hz >= 0 ? 0x400u : 0u) | (static_cast<std::uint32_t>(steps) & 0xFF) << 2;
    return identifier_block(0x3D, mfid, static_cast<std::uint8_t>(identifier << 4 | bandwidth >> 5), high, base_hz,
                            spacing_hz);
}

// The 12-bit system is split, its top four bits in the low half of octet 3 and the rest in octet
// 4: 0x1A2 gives 0x11 and 0xA2.
TsbkOctets rfss_status_tsbk(std::uint16_t system, std::uint8_t rfss, std::uint8_t site, std::uint16_t channel) {
    return tsbk_block(
        0x3A, 0,
        {0x00, static_cast<std::uint8_t>(0x10 | ((system >> 8) & 0x0F)), static_cast<std::uint8_t>(system), rfss, site,
         static_cast<std::uint8_t>(channel >> 8), static_cast<std::uint8_t>(channel), 0x70});
}

TsbkOctets network_status_tsbk(std::uint32_t wacn, std::uint16_t system) {
    // Joins the 20-bit wacn and the top four bits of the system into three octets; the system's
    // low byte follows. For 0xBEE00 and 0x1A2 the octets are 0xBE, 0xE0, 0x01 and 0xA2.
    const std::uint32_t v = (wacn & 0xFFFFF) << 4 | ((system >> 8) & 0x0F);
    return tsbk_block(0x3B, 0,
                      {0x00, static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                       static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(system), 0x10, 0x01, 0x70});
}

std::array<std::uint8_t, 196> tsbk_coded_bits(const TsbkOctets& block) {
    std::array<std::uint8_t, 49> inputs{};
    for (std::size_t k = 0; k < 12; ++k) {
        for (std::size_t j = 0; j < 4; ++j)
            inputs[4 * k + j] = static_cast<std::uint8_t>((block[k] >> (6 - 2 * j)) & 3u);
    }
    // A last zero dibit brings the encoder back to state 0, so each block ends in a known state
    // and the next can start from state 0 on its own.
    inputs[48] = 0;  // the flush
    std::array<std::uint8_t, 196> bits{};
    std::size_t state = 0;
    // The code symbol depends on the previous dibit as well as this one. A first dibit of 2 from
    // state 0 gives symbol 1, bits 0001, and makes 2 the next state.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::uint8_t symbol = trellis_code[state][inputs[i]];
        state = inputs[i];
        // Consecutive symbols go to different columns and each group of four moves on by four
        // bits: symbol 5 starts at 4 + 52 = 56, symbol 6 at 104. A burst of errors on the air is
        // thus spread over symbols far apart in the trellis.
        const std::size_t start = i - i % 4 + interleave_start[i % 4];
        for (std::size_t b = 0; b < 4; ++b) bits[start + b] = (symbol >> (3 - b)) & 1u;
    }
    return bits;
}

std::vector<std::uint8_t> tsbk_dibits(std::span<const TsbkOctets> blocks) {
    std::vector<std::uint8_t> d;
    for (const auto& block : blocks) {
        const auto bits = tsbk_coded_bits(block);
        for (std::size_t k = 0; k < bits.size(); k += 2)
            d.push_back(static_cast<std::uint8_t>(bits[k] << 1 | bits[k + 1]));
    }
    return d;
}

// With mark_last the flag of each block is rewritten so that just the final one carries it;
// without it the blocks go out as given. The blocks are a copy, so the caller's keep their flags.
std::vector<std::uint8_t> tsdu_frame(std::uint16_t nac, std::vector<TsbkOctets> blocks, bool mark_last,
                                     const P25FrameOptions& options) {
    if (mark_last) {
        for (std::size_t i = 0; i < blocks.size(); ++i) set_last_block(blocks[i], i + 1 == blocks.size());
    }
    return p25_frame(nac, trunking_duid, tsbk_dibits(blocks), options);
}

// ---- A control channel ----

std::vector<TsbkOctets> control_channel_blocks(const P25ControlChannel& channel) {
    // Identifiers go first, since the channel numbers in grants mean a frequency only through
    // them. The two status blocks are always added, so the list is never empty. A grant update
    // names the same channel and talkgroup twice to fill both of its places.
    std::vector<TsbkOctets> blocks;
    for (const auto& id : channel.identifiers) {
        blocks.push_back(id.vhf_uhf ? identifier_update_vu_tsbk(id.identifier, id.base_hz, id.spacing_hz, id.offset_hz)
                                    : identifier_update_tsbk(id.identifier, id.base_hz, id.spacing_hz, id.offset_hz));
    }
    for (const auto& g : channel.grants) {
        blocks.push_back(g.update
                             ? grant_update_tsbk(g.channel, g.talkgroup, g.channel, g.talkgroup)
                             : group_voice_grant_tsbk(g.talkgroup, g.source, g.channel, g.encrypted ? 0x40 : 0x00));
    }
    blocks.push_back(rfss_status_tsbk(0x1A2, 1, 3, 0x1001));
    blocks.push_back(network_status_tsbk(0xBEE00, 0x1A2));
    return blocks;
}

std::vector<std::uint8_t> control_channel_symbols(const P25ControlChannel& channel) {
    const auto blocks = control_channel_blocks(channel);
    std::vector<std::uint8_t> symbols;
    // Three blocks a frame, the last frame taking what is left. Four blocks make one frame of 360
    // symbols and one of 180, and each frame marks its own last block.
    for (std::size_t i = 0; i < blocks.size(); i += 3) {
        std::vector<TsbkOctets> three(blocks.begin() + static_cast<std::ptrdiff_t>(i),
                                      blocks.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, blocks.size())));
        const auto frame = tsdu_frame(channel.nac, std::move(three));
        symbols.insert(symbols.end(), frame.begin(), frame.end());
    }
    return symbols;
}

// ---- On the air ----

int c4fm_level(std::uint8_t dibit) {
    // The high bit of the dibit is the sign and the low bit picks the outer level, so neighbouring
    // levels differ in one bit.
    switch (dibit & 3u) {
        case 1:
            return 3;
        case 0:
            return 1;
        case 2:
            return -1;
        default:
            return -3;
    }
}

P25Emitter::P25Emitter(double hz, float amplitude, std::vector<std::uint8_t> symbols, P25EmitterOptions options)
    : hz_(hz), amplitude_(amplitude), symbols_(std::move(symbols)), options_(options) {
    // prefix_[k] is the sum of the first k levels, with prefix_[0] = 0. It gives the phase left by
    // any number of finished symbols without walking through them.
    prefix_.resize(symbols_.size() + 1, 0);
    for (std::size_t k = 0; k < symbols_.size(); ++k) prefix_[k + 1] = prefix_[k] + c4fm_level(symbols_[k]);
    phase_pulse();  // built once, before any render
}

// The last symbol's middle is n - 1 symbol times after the start and its pulse runs for 8 more:
// 360 symbols end after 367. A repeating emitter has no end.
double P25Emitter::end_time() const {
    if (options_.repeat) return INFINITY;
    return options_.start + (static_cast<double>(symbols_.size()) - 1.0 + pulse_span) / p25_symbol_rate;
}

bool P25Emitter::heard(double centre_hz, double rate) const {
    // The extra 10 kHz keeps a carrier just outside the band whose modulation still reaches into
    // it.
    return std::abs(hz_ - centre_hz) < rate / 2.0 + 10'000.0;
}

// Gives the modulation's phase in turns at time t, and returns whether the signal is on the air.
// It adds the levels of symbols whose pulse is over, taken from prefix_, to the partial integrals
// of the symbols still inside the ±8 window. Whole turns are dropped on the way, so two results
// may be compared only modulo 1.
bool P25Emitter::modulation_cycles(double t, double& cycles) const {
    cycles = 0.0;
    const auto n = static_cast<std::int64_t>(symbols_.size());
    if (n == 0) return false;
    const double x = (t - options_.start) * p25_symbol_rate;  // symbol k's middle at x = k
    if (x <= -pulse_span) return false;
    const bool on = options_.repeat || x < static_cast<double>(n - 1) + pulse_span;
    // Symbols before `lo` have passed whole: a level of 1 for one symbol is 1/8 of a turn.
    const auto lo = static_cast<std::int64_t>(std::floor(x - pulse_span)) + 1;
    // The window is the symbols strictly less than 8 from x. At x = 20.3 it is 13 to 28, sixteen
    // of them; at a whole x = 20 it is 13 to 27.
    const auto hi = static_cast<std::int64_t>(std::ceil(x + pulse_span)) - 1;
    // Sum of the levels of the first k symbols. When repeating, full passes are multiplied out:
    // for n = 4 and k = 10 it is 2 × prefix_[4] + prefix_[2]. Nothing was sent before symbol 0, so
    // k <= 0 gives 0 in either mode.
    const auto passed_units = [&](std::int64_t k) -> std::int64_t {
        if (k <= 0) return 0;
        if (!options_.repeat) return prefix_[static_cast<std::size_t>(std::min(k, n))];
        return (k / n) * prefix_[static_cast<std::size_t>(n)] + prefix_[static_cast<std::size_t>(k % n)];
    };
    // Eight units make a turn, so the integer sum is reduced modulo 8 before it becomes a double,
    // and a long transmission loses no precision. Adding 8 mends the negative remainder of C++: -3
    // becomes 5, and 5/8 of a turn is the same phase as -3/8.
    double c = static_cast<double>(((passed_units(lo) % 8) + 8) % 8) / 8.0;
    // Every symbol of the window sits a whole number of symbols from the next, so all of them
    // read the table at one fraction between its points.
    const auto& q = phase_pulse();
    // Table position of symbol lo; each later symbol reads 240 points earlier. At x = 20.3, lo is
    // 13 and the position 15.3 × 240 = 3,672, while symbol 28 reads at 72.
    const double at = (x - static_cast<double>(lo) + pulse_span) * pulse_steps;
    const auto first = static_cast<std::size_t>(at);
    const double f = at - static_cast<double>(first);
    // Early in the signal lo is negative and those symbols do not exist, so k starts at 0. The
    // distance is still counted from lo, which keeps the table positions right.
    for (std::int64_t k = std::max<std::int64_t>(lo, 0); k <= hi; ++k) {
        if (!options_.repeat && k >= n) break;
        const auto back = static_cast<std::size_t>(k - lo) * pulse_steps;
        if (back > first) break;
        const std::size_t i = first - back;
        const double integral = i + 1 < q.size() ? q[i] + f * (q[i + 1] - q[i]) : 1.0;
        c += c4fm_level(symbols_[static_cast<std::size_t>(k % n)]) / 8.0 * integral;
    }
    // Negating the phase mirrors the spectrum, so +3 is heard as -3 and +1 as -1.
    cycles = options_.inverted ? -c : c;
    return on;
}

void P25Emitter::render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) {
    // The modulation changes slowly beside the sample rate: its phase is worked out every `grid`
    // samples and turned smoothly in between, the carrier's step added on.
    const double offset = hz_ - centre_hz;
    // Phase points are about 1/150,000 s apart: 16 samples at 2.4 million a second, and each
    // sample at low rates.
    const auto grid = static_cast<std::size_t>(std::max(1.0, std::round(rate / 150'000.0)));
    double c0 = 0.0;
    bool on0 = modulation_cycles(t0, c0);
    for (std::size_t first = 0; first < out.size(); first += grid) {
        const std::size_t count = std::min(grid, out.size() - first);
        const double ta = t0 + static_cast<double>(first) / rate;
        // The end point is a full grid away even when the buffer stops sooner, so the last,
        // shorter run turns at the same speed per sample.
        const double tb = t0 + static_cast<double>(first + grid) / rate;
        double c1 = 0.0;
        const bool on1 = modulation_cycles(tb, c1);
        if (on0) {
            // A symbol passing whole into the settled sum may move the turn count by one.
            double step = c1 - c0;
            // From 0.99 to 0.02 turns the difference is -0.97; taking off its nearest whole number
            // leaves the true 0.03. This holds while the real step between two points stays under
            // half a turn.
            step -= std::round(step);
            const double turns = offset * ta;
            // The carrier's turns come from absolute time, so the next call carries on in phase.
            // Just their fraction is kept, so that the angle stays small and exact however late t
            // is.
            const double start = turns - std::floor(turns) + c0;
            double zr = amplitude_ * std::cos(two_pi * start), zi = amplitude_ * std::sin(two_pi * start);
            const double angle = two_pi * (offset / rate + step / static_cast<double>(grid));
            const double tr = std::cos(angle), ti = std::sin(angle);
            // Each sample is the previous one times a fixed rotation, which saves a sine and
            // cosine per sample. Starting afresh at each grid point keeps rounding errors from
            // building up. Samples are added to `out`, so several emitters can share it, and the
            // caller has to clear it first.
            for (std::size_t i = first; i < first + count; ++i) {
                out[i] += std::complex<float>(static_cast<float>(zr), static_cast<float>(zi));
                const double r = zr * tr - zi * ti;
                zi = zr * ti + zi * tr;
                zr = r;
            }
        }
        c0 = c1;
        on0 = on1;
    }
}

namespace {

// White Gaussian noise, fast enough for minutes of samples: runs of 1,024 values read from a
// random place of a table built once.
class Gaussian {
public:
    // A xorshift state of 0 would stay 0 for good. The seed part fills at most 33 bits and the
    // constant has bits above those, so the XOR is never 0.
    explicit Gaussian(std::uint32_t seed)
        : state_(0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(seed) << 1 | 1)) {}
    float next() {
        if (left_ == 0) {
            // The start is drawn below size - run, so a run of 1,024 values ends inside the table.
            at_ = static_cast<std::size_t>(random() % (table().size() - run));
            left_ = run;
        }
        --left_;
        return table()[at_++];
    }

private:
    static constexpr std::size_t run = 1'024;
    // The 2,097,152 values come from a fixed seed and are shared by all instances; the seed given
    // to the constructor only decides which runs are read.
    static const std::vector<float>& table() {
        static const std::vector<float> values = [] {
            std::vector<float> v(std::size_t{1} << 21);
            std::mt19937 rng(77);
            std::normal_distribution<float> normal(0.0f, 1.0f);
            for (auto& x : v) x = normal(rng);
            return v;
        }();
        return values;
    }
    std::uint64_t random() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    std::uint64_t state_;
    std::size_t at_ = 0;
    std::size_t left_ = 0;
};

}  // namespace

std::vector<std::uint8_t> p25_cu8(std::span<const std::uint8_t> symbols, const P25AirOptions& options) {
    P25EmitterOptions e;
    e.start = options.lead_in;
    e.inverted = options.inverted;
    P25Emitter emitter(p25_channel_offset, options.amplitude, std::vector<std::uint8_t>(symbols.begin(), symbols.end()),
                       e);
    // Length covers the lead-in, one symbol time for each symbol and the tail, rounded up to a
    // whole pair. The last pulse rings on for some symbols past this, so a short tail cuts it off.
    const double seconds = options.lead_in + static_cast<double>(symbols.size()) / p25_symbol_rate + options.tail;
    const auto pairs = static_cast<std::size_t>(std::ceil(seconds * p25_pair_rate));
    const float rms =
        options.noise ? noise_rms_for_snr(options.amplitude, options.cnr_db, 12'500.0, p25_pair_rate) : 0.0f;
    Gaussian noise(options.seed);
    std::vector<std::uint8_t> bytes(pairs * 2);
    std::vector<std::complex<float>> chunk;
    constexpr std::size_t chunk_pairs = 65'536;
    for (std::size_t first = 0; first < pairs; first += chunk_pairs) {
        const std::size_t count = std::min(chunk_pairs, pairs - first);
        // Cleared for each chunk because render adds to what is there. The start time comes from
        // the pair index rather than a running sum, so no error gathers over a long recording.
        chunk.assign(count, {});
        emitter.render(chunk, 0.0, p25_pair_rate, static_cast<double>(first) / p25_pair_rate);
        for (std::size_t k = 0; k < count; ++k) {
            std::complex<float> v = chunk[k];
            if (rms > 0.0f) v += std::complex<float>(rms * noise.next(), rms * noise.next());
            bytes[2 * (first + k)] = quantise(v.real());
            bytes[2 * (first + k) + 1] = quantise(v.imag());
        }
    }
    return bytes;
}

// With no symbols the emitter adds nothing, so the lead-in alone sets the length. The amplitude
// still matters, since the noise level is derived from it and cnr_db. With noise switched off,
// every byte is 128.
std::vector<std::uint8_t> p25_noise_cu8(double seconds, const P25AirOptions& options) {
    P25AirOptions quiet = options;
    quiet.lead_in = seconds;
    quiet.tail = 0.0;
    return p25_cu8({}, quiet);
}

bool write_p25_cu8(const std::filesystem::path& file, std::span<const std::uint8_t> symbols,
                   const P25AirOptions& options) {
    const auto bytes = p25_cu8(symbols, options);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened leaves the stream in a failed state, so the write does
    // nothing and the result is false.
    return static_cast<bool>(out);
}

}  // namespace bw::testkit
