#pragma once
// Mode S on 1090 MHz at 2,000,000 pairs a second: a magnitude per I/Q pair from a table, a
// preamble found by a chain of comparisons, 112 pulse-position bits sliced by comparing the
// halves of each microsecond, and the CRC-24 parity, with one- or two-bit repair for aircraft
// already heard cleanly. Only extended squitters (downlink formats 17 and 18) come out.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace bw {

// Bit 0 is the most significant bit of byte 0: the downlink format in the top five bits of byte 0,
// the aircraft address in bytes 1-3, the message in bytes 4-10, the parity in bytes 11-13.
using ModeSFrame = std::array<std::uint8_t, 14>;

inline constexpr std::size_t modes_frame_bits = 112;
// 8 microseconds of preamble and 112 of data, two samples a microsecond.
inline constexpr std::size_t modes_frame_samples = 240;

// The CRC-24 remainder of all 112 bits with the Mode S generator 0x1FFF409: 0 for a frame whose
// parity is right.
std::uint32_t modes_syndrome(const ModeSFrame& frame);

inline unsigned modes_downlink_format(const ModeSFrame& frame) {
    return frame[0] >> 3;
}
inline std::uint32_t modes_address(const ModeSFrame& frame) {
    return (std::uint32_t{frame[1]} << 16) | (std::uint32_t{frame[2]} << 8) | frame[3];
}

class ModeSDecoder {
public:
    // Builds the magnitude table and both syndrome maps; nothing carried, no address known.
    ModeSDecoder();

    std::uint16_t magnitude(std::uint8_t i, std::uint8_t q) const { return magnitudes_[(i << 8) | q]; }
    const std::unordered_set<std::uint32_t>& known_addresses() const { return known_addresses_; }
    const std::unordered_map<std::uint32_t, std::uint8_t>& one_bit_syndromes() const { return one_bit_syndromes_; }
    const std::unordered_map<std::uint32_t, std::pair<std::uint8_t, std::uint8_t>>& two_bit_syndromes() const {
        return two_bit_syndromes_;
    }
    std::size_t carried() const { return carry_; }

private:
    friend std::vector<ModeSFrame> modes_demodulate(ModeSDecoder& decoder, std::span<const std::uint8_t> block);
    friend std::optional<ModeSFrame> modes_check_crc(ModeSDecoder& decoder, const ModeSFrame& frame);

    // I × 256 + Q to 360 × the distance from (127.4, 127.4).
    std::vector<std::uint16_t> magnitudes_;
    // The magnitudes scanned next: the first carry_ of them are the end of the previous block.
    std::vector<std::uint16_t> scan_;
    std::size_t carry_ = 0;
    std::unordered_map<std::uint32_t, std::uint8_t> one_bit_syndromes_;                           // 112 entries
    std::unordered_map<std::uint32_t, std::pair<std::uint8_t, std::uint8_t>> two_bit_syndromes_;  // 6,216 entries
    // Addresses of frames whose parity was right without repair; emptied when it passes 2,000.
    std::unordered_set<std::uint32_t> known_addresses_;
};

// The accepted frames of one read of interleaved I, Q bytes (a trailing odd byte is ignored), in
// the order they lie in the signal. The last magnitudes not yet scanned are kept for the next
// block, so a frame across two blocks is found in the second.
std::vector<ModeSFrame> modes_demodulate(ModeSDecoder& decoder, std::span<const std::uint8_t> block);

// The frame when its parity is right and it is an extended squitter (its address then becomes
// known), or the frame with one or two bits flipped when that makes its parity right and gives
// an extended squitter of a known address; else nothing.
std::optional<ModeSFrame> modes_check_crc(ModeSDecoder& decoder, const ModeSFrame& frame);

}  // namespace bw
