#pragma once
// The published tables of the full-rate IMBE vocoder of P25 Phase 1 voice, made at build time from
// the plain-text copies in data/imbe (cmake/imbe_tables.cmake). Rows indexed by L − 9 cover the
// harmonic counts L = 9 … 56.
#include <array>
#include <cstdint>

namespace bw::imbe {

inline constexpr int lowest_harmonics = 9;
inline constexpr int highest_harmonics = 56;

// Golay (23,12): the 11-bit parity each of the 12 data bits contributes, the data bit of weight
// 2^11 (the word's 2^22) first.
extern const std::array<std::uint16_t, 12> golay_parity;

// Hamming (15,11): the four 15-bit check masks; the syndrome's bits, first mask highest, name the
// bit in error (1 = weight 2^0 … 15 = weight 2^14).
extern const std::array<std::uint16_t, 4> hamming_checks;

// For L: 79 pairs (m, j): information bits 6 … 84, in order, are bit j of field b_m.
extern const std::array<std::array<std::uint8_t, 158>, 48> bit_order;

// G1 by the 6-bit gain index b2.
extern const std::array<double, 64> gain_levels;

// For L: five pairs (bits, step) of the fields b3 … b7 that give the gains G2 … G6.
extern const std::array<std::array<double, 10>, 48> gain_bits_steps;

// For L: the lengths J_1 … J_6 of the six spectral blocks (they sum to L).
extern const std::array<std::array<std::uint8_t, 6>, 48> block_lengths;

// For L: the bit count of each higher-order coefficient b8, b9, … (block 1's k = 2 … J_1, then
// block 2, …); 0 means the coefficient is 0.
extern const std::array<std::array<std::uint8_t, 50>, 48> higher_order_bits;

// Step size of a higher-order coefficient by its bit count B (entry B − 1).
extern const std::array<double, 11> quantstep;

// Standard deviation of a higher-order coefficient by its index k in its block (entry k − 2).
extern const std::array<double, 9> standdev;

}  // namespace bw::imbe
