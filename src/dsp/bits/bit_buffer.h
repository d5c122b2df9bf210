#pragma once
// The bits of a frame as they come off a slicer, one byte per bit (0 or 1), and the whole packed
// into bytes.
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

    // Eight bits to a byte, the first bit of each byte in its lowest place; a last part byte is
    // left out.
    std::vector<std::uint8_t> bytes_lsb_first() const {
        std::vector<std::uint8_t> out(bits_.size() / 8, 0);
        for (std::size_t i = 0; i < out.size() * 8; ++i) out[i / 8] |= static_cast<std::uint8_t>(bits_[i] << (i % 8));
        return out;
    }

private:
    std::vector<std::uint8_t> bits_;
};

}  // namespace bw
