#pragma once
// UAT ADS-B on 978 MHz at 2,083,334 pairs a second, two samples a bit: the phase step between
// neighbouring samples (an FM discriminator), the 36-bit ADS-B sync word 0xEACDDA4E2 found from
// the signs of every other step with up to 4 errors after its first eight bits, 384 bits sliced
// at the level halfway between the sync word's ones and zeros, and Reed-Solomon correction as a
// long frame (34 bytes) or else as a basic one (18 bytes).
//
// A step's sign needs only the cross product of the two samples, so the search works on signs
// alone and takes the angles only where a sync word passes; a sliced bit is read from the side of
// the threshold's direction the step lies on, and takes the arctangent only when it lies close to
// it, so every result is the one a step by step arctangent would give.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/planes/uat/reed_solomon.h"

namespace bw {

// A corrected frame without its parity: 18 bytes (basic) or 34 (long).
using UatFrame = std::vector<std::uint8_t>;

inline constexpr std::uint64_t uat_adsb_sync = 0xEACDDA4E2;
inline constexpr unsigned uat_sync_bits = 36;
inline constexpr unsigned uat_frame_bits = 384;      // 48 bytes, a long frame with its parity
inline constexpr unsigned uat_most_sync_errors = 4;  // all among the last 28 bits
inline constexpr double uat_rate = 2'083'334.0;      // pairs a second

class UatDemod {
public:
    // Nothing carried, no previous sample, both codecs built.
    UatDemod();

    const UatRsCodec& long_codec() const { return long_codec_; }
    const UatRsCodec& basic_codec() const { return basic_codec_; }
    // The phase steps carried into the next block (each the step into one of the kept samples).
    std::size_t carried() const { return samples_.empty() ? 0 : samples_.size() / 2 - 1; }

private:
    friend std::vector<UatFrame> uat_demodulate(UatDemod& demod, std::span<const std::uint8_t> block);

    UatRsCodec long_codec_;
    UatRsCodec basic_codec_;
    // I, Q bytes of the samples not yet searched past, the first of them the sample before the
    // first carried step: pair k and pair k + 1 give step k.
    std::vector<std::uint8_t> samples_;
    std::vector<std::uint8_t> signs_;  // per step: 1 when it is above 0; reused for every block
};

// The corrected frames of one read of interleaved I, Q bytes (an odd last byte is ignored), in
// the order found. The steps not yet searched are kept, so a frame across two blocks is found in
// the second.
std::vector<UatFrame> uat_demodulate(UatDemod& demod, std::span<const std::uint8_t> block);

// 48 sliced bytes as a long frame, else their first 30 as a basic frame, else nothing.
std::optional<UatFrame> uat_fec_frame(const UatRsCodec& long_codec, const UatRsCodec& basic_codec,
                                      std::span<const std::uint8_t> sliced);

// The phase step from the sample (ip, qp) to (i, q), bytes as the stick gives them: the angle of
// the sample times the conjugate of the one before, in radians, positive above the tuned
// frequency.
float uat_phase_step(std::uint8_t ip, std::uint8_t qp, std::uint8_t i, std::uint8_t q);

// Whether that step is above 0, without the arctangent: the same answer for every four bytes.
bool uat_step_above_zero(std::uint8_t ip, std::uint8_t qp, std::uint8_t i, std::uint8_t q);
// Whether that step is above the threshold (radians, -π to π): the same answer as the
// arctangent's, which is taken only for a step within a tenth of a milliradian of the threshold.
bool uat_step_above(std::uint8_t ip, std::uint8_t qp, std::uint8_t i, std::uint8_t q, float threshold);

}  // namespace bw
