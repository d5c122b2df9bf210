#pragma once
// The bits of a frame as they come off a slicer, one byte per bit (0 or 1), with the reads the
// data decoders share: a field as a number either way round, and the whole packed into bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bw {

class BitBuffer {
public:
    void push(std::uint8_t bit) { bits_.push_back(bit != 0 ? 1 : 0); }
    // Every bit of `bits` in order (any non-zero value is a 1).
    void process(std::span<const std::uint8_t> bits) {
        for (const std::uint8_t b : bits) push(b);
    }
    // Drops the last `n` bits (all of them when fewer are held).
    void drop_last(std::size_t n) { bits_.resize(n < bits_.size() ? bits_.size() - n : 0); }
    void reset() { bits_.clear(); }
    void reserve(std::size_t n) { bits_.reserve(n); }

    std::size_t size() const { return bits_.size(); }
    bool empty() const { return bits_.empty(); }
    std::uint8_t operator[](std::size_t i) const { return bits_[i]; }
    std::span<const std::uint8_t> bits() const { return bits_; }

    // `count` bits (at most 64) from `first` on, the first of them the most significant; bits
    // past the end read as 0.
    std::uint64_t read_msb_first(std::size_t first, std::size_t count) const {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < count; ++k) v = (v << 1) | bit_or_zero(first + k);
        return v;
    }
    // The same with the first bit the least significant.
    std::uint64_t read_lsb_first(std::size_t first, std::size_t count) const {
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < count; ++k) v |= static_cast<std::uint64_t>(bit_or_zero(first + k)) << k;
        return v;
    }
    // Eight bits to a byte, the first bit of each byte in its lowest place; a last part byte is
    // left out.
    std::vector<std::uint8_t> bytes_lsb_first() const {
        std::vector<std::uint8_t> out(bits_.size() / 8, 0);
        for (std::size_t i = 0; i < out.size() * 8; ++i) out[i / 8] |= static_cast<std::uint8_t>(bits_[i] << (i % 8));
        return out;
    }
    // The same with the first bit of each byte in its highest place.
    std::vector<std::uint8_t> bytes_msb_first() const {
        std::vector<std::uint8_t> out(bits_.size() / 8, 0);
        for (std::size_t i = 0; i < out.size() * 8; ++i)
            out[i / 8] |= static_cast<std::uint8_t>(bits_[i] << (7 - i % 8));
        return out;
    }

private:
    std::uint8_t bit_or_zero(std::size_t i) const { return i < bits_.size() ? bits_[i] : 0; }

    std::vector<std::uint8_t> bits_;
};

}  // namespace bw
