/*
 * Computes cyclic redundancy checks of a configurable width, in either bit order, from bytes or
 * single bits. A caller takes start(), passes the state through any number of updates and ends
 * with finish(); packed_bits does all of this in one call. The state lives with the caller, so one
 * object can serve several running checks.
 */
#include "src/dsp/bits/crc.h"

namespace bw {

namespace {

// Reverses the lowest `width` bits: 0x07 at width 8 becomes 0xE0. Higher bits are dropped.
std::uint64_t reflect(std::uint64_t value, unsigned width) {
    std::uint64_t out = 0;
    for (unsigned i = 0; i < width; ++i) {
        if (value & (std::uint64_t{1} << i)) out |= std::uint64_t{1} << (width - 1 - i);
    }
    return out;
}

}  // namespace

// A width of 64 gets its own mask, as shifting a 64-bit number by 64 is undefined.
Crc::Crc(const CrcParameters& parameters)
    : parameters_(parameters),
      mask_(parameters.width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << parameters.width) - 1),
      reflected_poly_(reflect(parameters.poly, parameters.width)) {
    parameters_.poly &= mask_;
    // The table moves the register by one whole byte; narrow registers take the bit path instead.
    if (parameters_.width < 8 && !parameters_.reflected) return;
    // Each entry is what eight single-bit steps make of a register holding just that byte.
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint64_t r = 0;
        if (parameters_.reflected) {
            r = byte;
            for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ reflected_poly_ : r >> 1;
        } else {
            r = static_cast<std::uint64_t>(byte) << (parameters_.width - 8);
            const std::uint64_t top = std::uint64_t{1} << (parameters_.width - 1);
            for (int k = 0; k < 8; ++k) r = (r & top) ? ((r << 1) ^ parameters_.poly) & mask_ : (r << 1) & mask_;
        }
        table_[byte] = r & mask_;
    }
}

// The register holds the bits as they are sent: reflected registers keep the next bit to leave
// in their lowest place.
std::uint64_t Crc::start() const {
    return (parameters_.reflected ? reflect(parameters_.init & mask_, parameters_.width) : parameters_.init) & mask_;
}

std::uint64_t Crc::step_bit(std::uint64_t state, unsigned bit) const {
    if (parameters_.reflected) {
        const bool out = ((state ^ bit) & 1) != 0;
        state >>= 1;
        return out ? state ^ reflected_poly_ : state;
    }
    const bool out = (((state >> (parameters_.width - 1)) ^ bit) & 1) != 0;
    state = (state << 1) & mask_;
    return out ? state ^ parameters_.poly : state;
}

std::uint64_t Crc::update(std::uint64_t state, std::span<const std::uint8_t> data) const {
    if (parameters_.reflected) {
        for (std::uint8_t b : data) state = (state >> 8) ^ table_[(state ^ b) & 0xff];
        return state & mask_;
    }
    // Matches the constructor's early return: these widths have no table, and the shift below
    // would go under zero.
    if (parameters_.width < 8) {
        for (std::uint8_t b : data) {
            for (int k = 7; k >= 0; --k) state = step_bit(state, (b >> k) & 1u);
        }
        return state;
    }
    const unsigned shift = parameters_.width - 8;
    for (std::uint8_t b : data) state = ((state << 8) & mask_) ^ table_[((state >> shift) ^ b) & 0xff];
    return state;
}

std::uint64_t Crc::update_bits(std::uint64_t state, std::span<const std::uint8_t> bits) const {
    for (std::uint8_t b : bits) state = step_bit(state, b & 1u);
    return state;
}

std::uint64_t Crc::packed_bits(std::span<const std::uint8_t> data, std::size_t count) const {
    std::uint64_t state = start();
    const std::size_t whole = count / 8;
    // A reflected table takes each byte from its lowest bit, but packed bits run from the highest,
    // so reflected registers go bit by bit.
    if (!parameters_.reflected && whole <= data.size()) {
        state = update(state, data.first(whole));
    } else {
        for (std::size_t i = 0; i < whole && i < data.size(); ++i) {
            for (int k = 7; k >= 0; --k) state = step_bit(state, (data[i] >> k) & 1u);
        }
    }
    // The bits of a last part byte, from its top: a count of 12 takes the upper four bits of
    // data[1]. Data shorter than `count` simply ends the run.
    for (std::size_t i = whole * 8; i < count && i / 8 < data.size(); ++i) {
        state = step_bit(state, (data[i / 8] >> (7 - i % 8)) & 1u);
    }
    return finish(state);
}

}  // namespace bw
