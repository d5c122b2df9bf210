#pragma once
// One IMBE voice frame as P25 carries it: 72 dibits interleaved into 8 rows of 23 bits, rows 0 … 3
// Golay (23,12) words, rows 4 … 6 Hamming (15,11) words, row 7 seven plain bits; rows 1 … 6
// scrambled by a sequence seeded from row 0's data. Out of them come the 88 information bits and
// the quantised fields b0, b1, … of the frame.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace bw {

// Row r, column c (column 22 the highest bit of a Golay word), each 0 or 1.
using ImbeFrameBits = std::array<std::array<std::uint8_t, 23>, 8>;
using ImbeInfoBits = std::array<std::uint8_t, 88>;

inline constexpr std::size_t imbe_frame_dibits = 72;

// Dibit k of a frame gives its high bit to row W[k], column X[k] and its low bit to row Y[k],
// column Z[k].
extern const std::array<std::uint8_t, 72> imbe_interleave_w;
extern const std::array<std::uint8_t, 72> imbe_interleave_x;
extern const std::array<std::uint8_t, 72> imbe_interleave_y;
extern const std::array<std::uint8_t, 72> imbe_interleave_z;

// The frame bits of 72 dibits.
ImbeFrameBits imbe_deinterleave(std::span<const std::uint8_t, imbe_frame_dibits> dibits);

// The 11 parity bits of 12 data bits, and the 4 check bits of 11 data bits.
std::uint16_t golay23_parity(std::uint16_t data);
std::uint16_t hamming15_checks(std::uint16_t data);

struct CorrectedWord {
    std::uint16_t data = 0;
    int errors = 0;
};
// A received word (data in the high bits): Golay corrects up to 3 bit errors and counts the data
// bits it changed; Hamming corrects one and counts 1 whenever its syndrome is not zero.
CorrectedWord golay23_correct(std::uint32_t word);
CorrectedWord hamming15_correct(std::uint16_t word);

// Scrambling bits 1 … 114 (element n − 1) of rows 1 … 6, from row 0's 12 data bits.
std::array<std::uint8_t, 114> imbe_scrambling(std::uint16_t u0);
// XORs the scrambling bits over rows 1 … 3 (columns 22 down to 0) and rows 4 … 6 (14 down to 0).
void imbe_scramble(ImbeFrameBits& bits, std::uint16_t u0);

struct ImbeCorrection {
    ImbeInfoBits info{};
    std::array<int, 7> word_errors{};  // rows 0 … 6
    int errors = 0;                    // their sum
};
// Row 0 corrected first, then rows 1 … 6 descrambled and corrected.
ImbeCorrection correct_imbe_frame(const ImbeFrameBits& bits);

// The quantised fields of one voice frame: b[0] the pitch index, b[1] the K voicing bits, b[2]
// the gain index, b[3] … b[7] the gains G2 … G6, b[8] … b[L + 1] the higher-order coefficients.
struct ImbeFields {
    int harmonics = 0;  // L
    int bands = 0;      // K
    std::array<std::uint32_t, 58> b{};
};

// The pitch index of information bits 0 … 5 and 85, 86.
std::uint8_t imbe_pitch_index(const ImbeInfoBits& info);
// L for a pitch index of voice (0 … 207).
int imbe_harmonics(std::uint8_t b0);
int imbe_bands(int harmonics);
// The fields; nothing when b0 is not voice (above 207).
std::optional<ImbeFields> read_imbe_fields(const ImbeInfoBits& info);

}  // namespace bw
