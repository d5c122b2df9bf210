#pragma once
// The published tables of the FT8 signal format, made at build time from the plain-text copies
// in data/ft8 (cmake/ft8_tables.cmake); their numbers are as the text files give them.
#include <array>
#include <cstdint>
#include <string_view>

namespace bw {

// The 7 tones of the synchronisation array sent at symbols 0, 36 and 72.
extern const std::array<std::uint8_t, 7> ft8_costas;

// For each 3-bit value 0-7, the tone that carries it.
extern const std::array<std::uint8_t, 8> ft8_gray;

// The (174,91) parity-check matrix by check: for each of the 83 checks the 6 or 7 codeword bits
// it covers, numbered from 1; a seventh entry of 0 means the check has only six.
extern const std::array<std::array<std::uint8_t, 7>, 83> ft8_ldpc_checks;

// The same matrix by bit: for each of the 174 codeword bits the 3 checks it belongs to, from 1.
extern const std::array<std::array<std::uint8_t, 3>, 174> ft8_ldpc_bits;

// The generator: parity bit i of a codeword is the modulo-2 dot product of row i (91 characters
// '0' or '1') with the 91 message bits, the 77 payload bits followed by the 14-bit CRC.
extern const std::array<std::string_view, 83> ft8_ldpc_generator;

}  // namespace bw
