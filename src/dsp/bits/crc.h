#pragma once
// Cyclic redundancy checks of up to 64 bits, set up by their usual parameters, for every data
// decoder's frame check: over whole bytes through a 256-entry table, or over a sequence of single
// bits for codes whose messages do not fill whole bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bw {

struct CrcParameters {
    unsigned width = 0;          // 1-64 bits
    std::uint64_t poly = 0;      // the generator without its top term, most significant bit first
    std::uint64_t init = 0;      // the register before the first bit
    bool reflected = false;      // bytes go in least significant bit first, the result comes out so
    std::uint64_t xor_out = 0;   // XORed into the register at the end
};

class Crc {
public:
    explicit Crc(const CrcParameters& parameters);

    // The check of whole bytes.
    std::uint64_t bytes(std::span<const std::uint8_t> data) const { return finish(update(start(), data)); }

    // The same in pieces: start(), update() for each piece, finish().
    std::uint64_t start() const;
    std::uint64_t update(std::uint64_t state, std::span<const std::uint8_t> data) const;
    std::uint64_t finish(std::uint64_t state) const { return (state ^ parameters_.xor_out) & mask_; }

    // The check of a sequence of bits, one a byte (0 or 1; only the lowest bit counts), in the
    // order they are sent.
    std::uint64_t bits(std::span<const std::uint8_t> bits) const { return finish(update_bits(start(), bits)); }
    std::uint64_t update_bits(std::uint64_t state, std::span<const std::uint8_t> bits) const;

    // The check of the first `count` bits of packed bytes, each byte most significant bit first.
    std::uint64_t packed_bits(std::span<const std::uint8_t> data, std::size_t count) const;

    const CrcParameters& parameters() const { return parameters_; }

private:
    std::uint64_t step_bit(std::uint64_t state, unsigned bit) const;

    CrcParameters parameters_;
    std::uint64_t mask_;
    std::uint64_t reflected_poly_;
    std::array<std::uint64_t, 256> table_{};
};

}  // namespace bw
