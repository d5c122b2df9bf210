#pragma once
// P25 voice for tests: IMBE frames encoded from chosen fields (the information bits by the bit
// order of their L, the Golay and Hamming words, the scrambling, the 72-dibit interleave) with
// chosen bit errors, LDU bodies of nine frames with their encryption sync, and whole voice
// transmissions: a header, LDU1 and LDU2 in turn, a terminator.
//
//     auto fields = testkit::voiced_imbe_fields(100, 40);   // b0 100, gain index 40
//     auto dibits = testkit::imbe_dibits(testkit::imbe_frame_bits(fields));
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "src/listening/imbe/frame.h"

namespace bw::testkit {

using ImbeDibits = std::array<std::uint8_t, imbe_frame_dibits>;

// The bit count of each field b_m for L (b0 8 bits, b1 the K voicing bits, …).
std::array<int, 58> imbe_field_widths(int harmonics);

// The 88 information bits of the fields (their L taken from b0).
ImbeInfoBits imbe_info_bits(const ImbeFields& fields);
// The information bits of a frame that is not voice: b0 alone (e.g. 216 for silence).
ImbeInfoBits imbe_info_bits_of_pitch(std::uint8_t b0);
// The coded, scrambled frame bits of 88 information bits.
ImbeFrameBits imbe_encode(const ImbeInfoBits& info);
ImbeFrameBits imbe_frame_bits(const ImbeFields& fields);
// The 72 dibits that carry the frame bits.
ImbeDibits imbe_dibits(const ImbeFrameBits& bits);

// Fields for pitch index b0: every harmonic voiced (or none), gain index b2, every other field
// in the middle of its range.
ImbeFields voiced_imbe_fields(std::uint8_t b0, std::uint32_t b2, bool voiced = true);
// Every field random within its width, for b0.
ImbeFields random_imbe_fields(std::uint8_t b0, std::uint32_t seed);

// Pitch in Hz of index b0: 16,000 / (b0 + 39.5).
double imbe_pitch_hz(std::uint8_t b0);
// The pitch index nearest to a pitch in Hz (within 0 … 207).
std::uint8_t imbe_pitch_index_for(double hz);

// Dibit offsets of the nine frames in an LDU body, and the body's length.
inline constexpr std::array<std::size_t, 9> ldu_frame_offsets = {0, 72, 164, 256, 348, 440, 532, 624, 712};
inline constexpr std::size_t ldu_dibits = 784;

// An LDU body of nine frames; the gaps hold `filler` dibits (0 by default).
std::vector<std::uint8_t> ldu_body(std::span<const ImbeDibits, 9> frames, std::uint8_t filler = 0);
// Puts an LDU2's encryption sync, the algorithm and key id (hexbits 12-15), into a body.
void set_encryption_sync(std::vector<std::uint8_t>& body, std::uint8_t algorithm, std::uint16_t key_id);

struct VoiceCall {
    std::uint16_t nac = 0x293;
    std::uint8_t pitch_index = 100;  // b0 of every frame
    std::uint32_t gain_index = 40;   // b2
    int ldus = 10;                   // LDU1 and LDU2 in turn, LDU1 first
    std::uint8_t algorithm = 0x80;   // in every LDU2; 0x80 is clear
    std::uint16_t key_id = 0;
    bool header = true;
    bool terminator = true;
};

// The symbols of one voice transmission.
std::vector<std::uint8_t> voice_call_symbols(const VoiceCall& call);

}  // namespace bw::testkit
