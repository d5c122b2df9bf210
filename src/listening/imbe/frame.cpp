/*
 * Turns the 72 dibits of one voice frame into the numbered fields that the speech parameters are
 * computed from. The dibits are spread into eight rows of bits, and row 0 is corrected first
 * because its data seeds the sequence that unscrambles rows 1 to 6. Those rows are then corrected
 * in turn, row 7 passes as received, and the data bits are laid end to end as 88 info bits. The
 * pitch index read from these fixes the harmonic count, which in turn picks the layout by which
 * the remaining bits are dealt out to the fields.
 */
#include "src/listening/imbe/frame.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "src/listening/imbe/tables.h"

namespace bw {

// For dibit k, w and x give the row and column of its high bit, y and z those of its low bit.
// Dibit 0 thus fills row 0, column 22 and row 1, column 21.
const std::array<std::uint8_t, 72> imbe_interleave_w{
    0, 2, 4, 1, 3, 5, 0, 2, 4, 1, 3, 6, 0, 2, 4, 1, 3, 6, 0, 2, 4, 1, 3, 6, 0, 2, 4, 1, 3, 6, 0, 2, 4, 1, 3, 6,
    0, 2, 5, 1, 3, 6, 0, 2, 5, 1, 3, 6, 0, 2, 5, 1, 3, 7, 0, 2, 5, 1, 3, 7, 0, 2, 5, 1, 4, 7, 0, 3, 5, 2, 4, 7};
const std::array<std::uint8_t, 72> imbe_interleave_x{
    22, 20, 10, 20, 18, 0, 20, 18, 8, 18, 16, 13, 18, 16, 6,  16, 14, 11, 16, 14, 4,  14, 12, 9,
    14, 12, 2,  12, 10, 7, 12, 10, 0, 10, 8,  5,  10, 8,  13, 8,  6,  3,  8,  6,  11, 6,  4,  1,
    6,  4,  9,  4,  2,  6, 4,  2,  7, 2,  0,  4,  2,  0,  5,  0,  13, 2,  0,  21, 3,  21, 11, 0};
const std::array<std::uint8_t, 72> imbe_interleave_y{
    1, 3, 5, 0, 2, 4, 1, 3, 6, 0, 2, 4, 1, 3, 6, 0, 2, 4, 1, 3, 6, 0, 2, 4, 1, 3, 6, 0, 2, 4, 1, 3, 6, 0, 2, 5,
    1, 3, 6, 0, 2, 5, 1, 3, 6, 0, 2, 5, 1, 3, 6, 0, 2, 5, 1, 3, 7, 0, 2, 5, 1, 4, 7, 0, 3, 5, 2, 4, 7, 1, 3, 5};
const std::array<std::uint8_t, 72> imbe_interleave_z{
    21, 19, 1, 21, 19, 9, 19, 17, 14, 19, 17, 7,  17, 15, 12, 17, 15, 5,  15, 13, 10, 15, 13, 3,
    13, 11, 8, 13, 11, 1, 11, 9,  6,  11, 9,  14, 9,  7,  4,  9,  7,  12, 7,  5,  2,  7,  5,  10,
    5,  3,  0, 5,  3,  8, 3,  1,  5,  3,  1,  6,  1,  14, 3,  1,  22, 4,  22, 12, 1,  22, 20, 2};

namespace {

// Row 0 … 3: 23 bits, column 22 highest; rows 4 … 6: 15 bits, column 14 highest.
std::uint32_t row_word(const ImbeFrameBits& bits, int row, int width) {
    std::uint32_t w = 0;
    for (int c = width - 1; c >= 0; --c) w = (w << 1) | (bits[row][c] & 1u);
    return w;
}

// For each 11-bit syndrome the error pattern of at most 3 bits that gives it; the code is
// perfect, so every syndrome has exactly one.
struct GolaySyndromes {
    // There are 1 + 23 + 253 + 1,771 = 2,048 patterns of 0 to 3 errors in 23 bits, exactly one for
    // each entry.
    std::array<std::uint32_t, 2048> pattern{};
    GolaySyndromes() {
        auto syndrome = [](std::uint32_t e) {
            // The code is linear, so received parity XOR recomputed parity depends on the error
            // bits alone, whatever data was sent.
            return static_cast<std::uint16_t>((e & 0x7FF) ^ golay23_parity(static_cast<std::uint16_t>(e >> 11)));
        };
        for (int a = 0; a < 23; ++a) {
            for (int b = a; b < 23; ++b) {
                for (int c = b; c < 23; ++c) {
                    const std::uint32_t e = (1u << a) | (1u << b) | (1u << c);
                    pattern[syndrome(e)] = e;
                }
            }
        }
        // Weight 1 and 2 patterns came in above as a = b or b = c; weight 0 is syndrome 0.
        pattern[0] = 0;
    }
};

const GolaySyndromes& golay_syndromes() {
    // Built on the first call and shared, read-only, by later ones.
    static const GolaySyndromes table;
    return table;
}

}  // namespace

ImbeFrameBits imbe_deinterleave(std::span<const std::uint8_t, imbe_frame_dibits> dibits) {
    ImbeFrameBits bits{};
    for (std::size_t k = 0; k < imbe_frame_dibits; ++k) {
        bits[imbe_interleave_w[k]][imbe_interleave_x[k]] = (dibits[k] >> 1) & 1;
        bits[imbe_interleave_y[k]][imbe_interleave_z[k]] = dibits[k] & 1;
    }
    return bits;
}

std::uint16_t golay23_parity(std::uint16_t data) {
    std::uint16_t p = 0;
    for (int i = 0; i < 12; ++i) {
        // Parity row 0 belongs to the highest data bit, bit 11; input bits above that are ignored.
        if (data & (1u << (11 - i))) p ^= imbe::golay_parity[i];
    }
    return p;
}

std::uint16_t hamming15_checks(std::uint16_t data) {
    // The check positions are left zero, so each mask's parity is the very check bit that makes
    // its total even.
    const std::uint32_t word = static_cast<std::uint32_t>(data & 0x7FF) << 4;
    std::uint16_t checks = 0;
    for (int i = 0; i < 4; ++i) {
        // Each mask holds one check bit, 2^(3 − i), beside the data bits it covers.
        const int p = std::popcount(word & imbe::hamming_checks[i]) & 1;
        checks |= static_cast<std::uint16_t>(p << (3 - i));
    }
    return checks;
}

CorrectedWord golay23_correct(std::uint32_t word) {
    word &= 0x7FFFFF;
    const auto data = static_cast<std::uint16_t>(word >> 11);
    const std::uint16_t syndrome = (word & 0x7FF) ^ golay23_parity(data);
    // Every syndrome has a pattern, so this never reports failure: a word with more than three
    // errors comes out as a different codeword.
    const std::uint32_t e = golay_syndromes().pattern[syndrome];
    const std::uint32_t fixed = word ^ e;
    return {static_cast<std::uint16_t>(fixed >> 11), std::popcount(e >> 11)};
}

namespace {

int hamming_syndrome(std::uint16_t word) {
    int syndrome = 0;
    for (int i = 0; i < 4; ++i) {
        syndrome = (syndrome << 1) | (std::popcount(static_cast<unsigned>(word & imbe::hamming_checks[i])) & 1);
    }
    return syndrome;
}

// The bit whose single error gives each syndrome: the syndromes of bits 0 … 3 (the check bits)
// are 1, 2, 4 and 8, those of the data bits the other values, each bit its own.
const std::array<std::int8_t, 16>& hamming_positions() {
    static const auto table = [] {
        std::array<std::int8_t, 16> t{};
        // Entry 0 stays −1, since no single-bit error gives a zero syndrome.
        t.fill(-1);
        for (int bit = 0; bit < 15; ++bit)
            t[hamming_syndrome(static_cast<std::uint16_t>(1u << bit))] = static_cast<std::int8_t>(bit);
        return t;
    }();
    return table;
}

}  // namespace

CorrectedWord hamming15_correct(std::uint16_t word) {
    word &= 0x7FFF;
    const int syndrome = hamming_syndrome(word);
    const int bit = hamming_positions()[syndrome];
    // One wrong bit is put right; two wrong bits look like a single error elsewhere, so a third
    // bit is flipped and the count is still 1.
    if (syndrome != 0 && bit >= 0) word ^= static_cast<std::uint16_t>(1u << bit);
    return {static_cast<std::uint16_t>(word >> 4), syndrome != 0 ? 1 : 0};
}

std::array<std::uint8_t, 114> imbe_scrambling(std::uint16_t u0) {
    std::array<std::uint8_t, 114> s{};
    std::uint32_t p = 16u * (u0 & 0xFFF);
    for (auto& bit : s) {
        // The mask keeps p to 16 bits and its top bit is the output. With u0 = 0, p runs 13,849,
        // 50,430, 21,951, giving bits 0, 1, 0.
        p = (173u * p + 13'849u) & 0xFFFF;
        bit = p >= 32'768 ? 1 : 0;
    }
    return s;
}

void imbe_scramble(ImbeFrameBits& bits, std::uint16_t u0) {
    // XOR undoes itself, so the same call scrambles and unscrambles. The 114 bits are used up
    // exactly by 3 × 23 + 3 × 15 positions, highest column first; changing that order would
    // misalign all that follows.
    const auto s = imbe_scrambling(u0);
    std::size_t n = 0;
    for (int row = 1; row <= 3; ++row) {
        for (int c = 22; c >= 0; --c) bits[row][c] ^= s[n++];
    }
    for (int row = 4; row <= 6; ++row) {
        for (int c = 14; c >= 0; --c) bits[row][c] ^= s[n++];
    }
}

ImbeCorrection correct_imbe_frame(const ImbeFrameBits& received) {
    ImbeCorrection out;
    ImbeFrameBits bits = received;
    std::array<std::uint16_t, 7> data{};
    const CorrectedWord first = golay23_correct(row_word(bits, 0, 23));
    data[0] = first.data;
    out.word_errors[0] = first.errors;
    // The seed must be the corrected data: one wrong seed bit would give a different sequence and
    // spoil rows 1 to 6 before their own correction.
    imbe_scramble(bits, first.data);
    for (int row = 1; row <= 3; ++row) {
        const CorrectedWord w = golay23_correct(row_word(bits, row, 23));
        data[row] = w.data;
        out.word_errors[row] = w.errors;
    }
    for (int row = 4; row <= 6; ++row) {
        const CorrectedWord w = hamming15_correct(static_cast<std::uint16_t>(row_word(bits, row, 15)));
        data[row] = w.data;
        out.word_errors[row] = w.errors;
    }
    // Info bits 0 … 47 come from rows 0 to 3, 48 … 80 from rows 4 to 6, and 81 … 87 from row 7,
    // which has no check bits.
    std::size_t n = 0;
    for (int row = 0; row <= 3; ++row) {
        for (int i = 11; i >= 0; --i) out.info[n++] = (data[row] >> i) & 1;
    }
    for (int row = 4; row <= 6; ++row) {
        for (int i = 10; i >= 0; --i) out.info[n++] = (data[row] >> i) & 1;
    }
    for (int c = 6; c >= 0; --c) out.info[n++] = bits[7][c] & 1;
    for (int e : out.word_errors) out.errors += e;
    return out;
}

std::uint8_t imbe_pitch_index(const ImbeInfoBits& info) {
    unsigned b0 = 0;
    for (int i = 0; i < 6; ++i) b0 = (b0 << 1) | info[i];
    // The two lowest bits come from the uncorrected row 7, the upper six from row 0. An upper part
    // of 54 gives 216 … 219 whatever the low bits are, the range on which the decoder starts
    // afresh.
    b0 = (b0 << 1) | info[85];
    b0 = (b0 << 1) | info[86];
    return static_cast<std::uint8_t>(b0);
}

int imbe_harmonics(std::uint8_t b0) {
    // ω0 = 4π / (b0 + 39.5), so π / ω0 = (b0 + 39.5) / 4.
    const double half_period = (static_cast<double>(b0) + 39.5) / 4.0;
    // b0 = 0 gives floor(0.9254 × 10) = 9 harmonics, and b0 = 207 gives floor(0.9254 × 61) = 56.
    return static_cast<int>(std::floor(0.9254 * std::floor(half_period + 0.25)));
}

int imbe_bands(int harmonics) {
    // One band for every three harmonics, rounded up: 9 give 3 and 36 give 12. Beyond that the
    // count stays at 12.
    return harmonics < 37 ? (harmonics + 2) / 3 : 12;
}

std::optional<ImbeFields> read_imbe_fields(const ImbeInfoBits& info) {
    const std::uint8_t b0 = imbe_pitch_index(info);
    if (b0 > 207) return std::nullopt;
    ImbeFields f;
    f.harmonics = imbe_harmonics(b0);
    // Keeps the row index into the bit order table within its range.
    if (f.harmonics < imbe::lowest_harmonics || f.harmonics > imbe::highest_harmonics) return std::nullopt;
    f.bands = imbe_bands(f.harmonics);
    f.b[0] = b0;
    const auto& order = imbe::bit_order[static_cast<std::size_t>(f.harmonics - imbe::lowest_harmonics)];
    // Info bits 6 … 84 are dealt out here; 0 … 5, 85 and 86 have already gone into the pitch
    // index.
    for (std::size_t i = 0; i < 79; ++i) {
        const std::size_t m = order[2 * i];
        const unsigned j = order[2 * i + 1];
        // Each pair names a field and a bit position in it. The bounds skip pairs outside the
        // field array and keep the shift below the word's 32 bits.
        if (m < f.b.size() && j < 32) f.b[m] |= static_cast<std::uint32_t>(info[6 + i]) << j;
    }
    return f;
}

}  // namespace bw
