/*
 * Turns chosen voice field values into P25 symbols in stages: fields become 88 information bits,
 * those become eight coded and scrambled rows, and the rows are interleaved into dibits that fill
 * LDU bodies and then a whole call. The pitch index b0 steers the first stages, because the
 * harmonic count taken from it selects the bit-order table row that decides how many bits the
 * other fields have and where they go. Nothing is kept between calls, so equal arguments give
 * equal symbols.
 */
#include "testkit/imbe_signals.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "src/listening/imbe/tables.h"
#include "testkit/p25_signals.h"

namespace bw::testkit {

std::array<int, 58> imbe_field_widths(int harmonics) {
    std::array<int, 58> widths{};
    widths[0] = 8;
    // The row index is harmonics minus the lowest count, so harmonics must lie in the table's
    // range; a smaller value would become a huge index.
    const auto& order = imbe::bit_order[static_cast<std::size_t>(harmonics - imbe::lowest_harmonics)];
    for (std::size_t i = 0; i < 79; ++i) {
        const std::size_t m = order[2 * i];
        // Table entries are pairs of field number and bit number, so a field's width is its
        // highest listed bit plus one: highest bit 4 gives width 5. A field that the row doesn't
        // list keeps width 0.
        widths[m] = std::max(widths[m], order[2 * i + 1] + 1);
    }
    return widths;
}

ImbeInfoBits imbe_info_bits_of_pitch(std::uint8_t b0) {
    ImbeInfoBits info{};
    // The top six bits of b0 lead the frame and its low two come near the end. For 216 (11011000)
    // that is 110110 in 0-5 and 00 in 85-86.
    for (int i = 0; i < 6; ++i) info[i] = (b0 >> (7 - i)) & 1;
    info[85] = (b0 >> 1) & 1;
    info[86] = b0 & 1;
    return info;
}

ImbeInfoBits imbe_info_bits(const ImbeFields& fields) {
    const auto b0 = static_cast<std::uint8_t>(fields.b[0]);
    ImbeInfoBits info = imbe_info_bits_of_pitch(b0);
    // L comes from b0 and not from fields.harmonics, so a stale harmonics value has no effect
    // here.
    const int L = imbe_harmonics(b0);
    const auto& order = imbe::bit_order[static_cast<std::size_t>(L - imbe::lowest_harmonics)];
    for (std::size_t i = 0; i < 79; ++i) {
        // The 79 table bits fill 6 to 84, between the two parts of the pitch, and bit 87 stays 0.
        // Field bits above the width are dropped, since the table doesn't list them.
        info[6 + i] = (fields.b[order[2 * i]] >> order[2 * i + 1]) & 1;
    }
    return info;
}

ImbeFrameBits imbe_encode(const ImbeInfoBits& info) {
    ImbeFrameBits bits{};
    std::size_t n = 0;
    // All the rows draw on one running index, so the order of the calls is the bit layout: 4 × 12
    // + 3 × 11 + 7 = 88. The first bit taken becomes the most significant.
    auto take = [&](int count) {
        std::uint16_t v = 0;
        for (int i = 0; i < count; ++i) v = static_cast<std::uint16_t>((v << 1) | info[n++]);
        return v;
    };
    std::uint16_t u0 = 0;
    for (int row = 0; row <= 3; ++row) {
        const std::uint16_t data = take(12);
        if (row == 0) u0 = data;
        // Data sits above the 11 parity bits, and column c holds bit c, so the row's first
        // information bit lands in column 22.
        const std::uint32_t word = (static_cast<std::uint32_t>(data) << 11) | golay23_parity(data);
        for (int c = 0; c < 23; ++c) bits[row][c] = (word >> c) & 1;
    }
    for (int row = 4; row <= 6; ++row) {
        const std::uint16_t data = take(11);
        const std::uint32_t word = (static_cast<std::uint32_t>(data) << 4) | hamming15_checks(data);
        for (int c = 0; c < 15; ++c) bits[row][c] = (word >> c) & 1;
    }
    // The last seven bits go out without check bits; counting down keeps the first one in the
    // highest column, as in the coded rows.
    for (int c = 6; c >= 0; --c) bits[7][c] = info[n++];
    // Scrambling works on the finished code words and is keyed by row 0's data before coding, so
    // it has to come last.
    imbe_scramble(bits, u0);
    return bits;
}

ImbeFrameBits imbe_frame_bits(const ImbeFields& fields) {
    return imbe_encode(imbe_info_bits(fields));
}

ImbeDibits imbe_dibits(const ImbeFrameBits& bits) {
    ImbeDibits d{};
    for (std::size_t k = 0; k < imbe_frame_dibits; ++k) {
        d[k] = static_cast<std::uint8_t>((bits[imbe_interleave_w[k]][imbe_interleave_x[k]] << 1) |
                                         bits[imbe_interleave_y[k]][imbe_interleave_z[k]]);
    }
    return d;
}

ImbeFields voiced_imbe_fields(std::uint8_t b0, std::uint32_t b2, bool voiced) {
    ImbeFields f;
    f.harmonics = imbe_harmonics(b0);
    f.bands = imbe_bands(f.harmonics);
    const auto widths = imbe_field_widths(f.harmonics);
    f.b[0] = b0;
    f.b[1] = voiced ? (1u << f.bands) - 1 : 0;
    f.b[2] = b2 & 63;
    for (std::size_t m = 3; m < f.b.size(); ++m) {
        // Half the range: width 3 gives 4 out of 0 to 7. Width 0 is skipped because it would shift
        // by -1.
        if (widths[m] > 0) f.b[m] = 1u << (widths[m] - 1);
    }
    return f;
}

ImbeFields random_imbe_fields(std::uint8_t b0, std::uint32_t seed) {
    std::mt19937 rng(seed);
    ImbeFields f;
    f.harmonics = imbe_harmonics(b0);
    f.bands = imbe_bands(f.harmonics);
    const auto widths = imbe_field_widths(f.harmonics);
    f.b[0] = b0;
    for (std::size_t m = 1; m < f.b.size(); ++m) {
        // Only fields with a width draw a number, so the same seed gives different values once b0
        // changes the widths.
        if (widths[m] > 0) f.b[m] = rng() & ((1u << widths[m]) - 1);
    }
    return f;
}

double imbe_pitch_hz(std::uint8_t b0) {
    return 16'000.0 / (b0 + 39.5);
}

std::uint8_t imbe_pitch_index_for(double hz) {
    // Rounds in index steps, not in Hz: 114.7 Hz gives 99.99 and so 100, while 50 Hz gives 280.5
    // and is held at 207.
    const double b0 = std::round(16'000.0 / hz - 39.5);
    return static_cast<std::uint8_t>(std::clamp(b0, 0.0, 207.0));
}

std::vector<std::uint8_t> ldu_body(std::span<const ImbeDibits, 9> frames, std::uint8_t filler) {
    std::vector<std::uint8_t> body(ldu_dibits, filler);
    for (std::size_t f = 0; f < 9; ++f)
        std::copy(frames[f].begin(), frames[f].end(), body.begin() + ldu_frame_offsets[f]);
    return body;
}

void set_encryption_sync(std::vector<std::uint8_t>& body, std::uint8_t algorithm, std::uint16_t key_id) {
    std::array<std::uint8_t, 24> hexbits{};
    hexbits[12] = algorithm >> 2;
    hexbits[13] = static_cast<std::uint8_t>(((algorithm & 3) << 4) | (key_id >> 12));
    hexbits[14] = (key_id >> 6) & 63;
    hexbits[15] = key_id & 63;
    // Four codewords of 5 dibits in the 20 dibits before frames 2 … 7: the value's three dibits,
    // then two check dibits (left 0: nothing reads them).
    std::size_t h = 0;
    for (std::size_t f = 2; f <= 7; ++f) {
        // Hexbits 12 to 15 fall in the gap before frame 5, dibits 420 to 439. The other gaps are
        // overwritten with zeros, so any filler there is lost.
        std::size_t at = ldu_frame_offsets[f] - 20;
        for (int word = 0; word < 4; ++word, ++h, at += 5) {
            body[at] = (hexbits[h] >> 4) & 3;
            body[at + 1] = (hexbits[h] >> 2) & 3;
            body[at + 2] = hexbits[h] & 3;
            body[at + 3] = 0;
            body[at + 4] = 0;
        }
    }
}

std::vector<std::uint8_t> voice_call_symbols(const VoiceCall& call) {
    std::vector<std::uint8_t> out;
    auto append = [&](const std::vector<std::uint8_t>& frame) { out.insert(out.end(), frame.begin(), frame.end()); };
    if (call.header) append(hdu_frame(call.nac, std::vector<std::uint8_t>(hdu_body_dibits, 0)));
    const ImbeDibits voice = imbe_dibits(imbe_frame_bits(voiced_imbe_fields(call.pitch_index, call.gain_index)));
    std::array<ImbeDibits, 9> nine;
    nine.fill(voice);
    const std::vector<std::uint8_t> ldu1 = ldu_body(nine);
    // LDU2 is a copy so that the sync written into its gaps leaves LDU1's gaps at the filler.
    std::vector<std::uint8_t> ldu2 = ldu1;
    set_encryption_sync(ldu2, call.algorithm, call.key_id);
    // An odd count ends on an LDU1, and 0 leaves just the header and terminator, where those are
    // asked for.
    for (int i = 0; i < call.ldus; ++i) append(i % 2 == 0 ? ldu1_frame(call.nac, ldu1) : ldu2_frame(call.nac, ldu2));
    if (call.terminator) append(tdu_frame(call.nac));
    return out;
}

}  // namespace bw::testkit
