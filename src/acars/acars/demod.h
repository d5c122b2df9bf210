#pragma once
// ACARS on six VHF channels at once from one stick at 2,400,000 pairs a second centred on
// 130,787,500 Hz: each channel is shifted to 0 Hz and summed down to 24,000 samples a second,
// its AM envelope's 1,800 Hz audio centre mixed to 0 Hz and filtered, the phase turn over one bit
// of the 2,400 bit/s MSK read under four polarities at ten timing phases, and after SYN SYN SOH
// the bits become 7-bit characters with odd parity; a block ends at ETX or ETB and its two check
// bytes (CRC-16, reflected 0x1021), copies of a block are dropped, and each good block becomes one
// message.
#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/sky/acars_message.h"

namespace bw {

inline constexpr std::uint32_t ACARS_CENTRE_HZ = 130'787'500;
inline constexpr std::uint32_t ACARS_SAMPLE_RATE = 2'400'000;
inline constexpr std::array<std::uint32_t, 6> ACARS_CHANNELS_HZ{130'025'000, 130'425'000, 130'450'000,
                                                                131'125'000, 131'475'000, 131'550'000};

// A good block kept for two seconds of samples, so that its copies are dropped.
struct RecentBlock {
    std::vector<std::uint8_t> bytes;  // as received, check bytes included
    std::uint32_t frequency = 0;
    std::uint64_t sample_count = 0;   // at the start of the call that accepted it
};

struct AcarsSlicer {
    std::uint32_t home_phase = 0;  // 0-9
    std::uint8_t hypothesis = 0;   // 0-3: the polarity read
    std::uint64_t next = 0;        // the decimated sample at which it acts next
    bool state = false;
    std::uint32_t sync = 0;        // the last 24 bits outside a block
    std::uint32_t bits_seen = 0;   // up to 24
    bool in_block = false;
    // The byte assembler of a block.
    std::vector<std::uint8_t> block;
    std::uint8_t character = 0;
    std::uint32_t character_bits = 0;
    std::uint32_t parity_errors = 0;
    std::uint32_t trailing = 0;
};

// Each channel keeps its own mixer rather than the shared oscillator and filters: a phasor
// rotated once a pair and rescaled once every 100, summed 100 pairs at a time into one decimated
// sample, is the arithmetic these channels are tuned to, and no shared block mixes and
// sums in one step.
struct AcarsChannel {
    std::uint32_t frequency = 0;
    std::complex<float> phasor{1.0f, 0.0f};
    std::complex<float> step{1.0f, 0.0f};
    std::complex<float> sum{};  // the mixed pairs of the decimated sample under way, before the phasor
    std::uint64_t count = 0;    // pairs in `sum`, 0-100
    float level = 0.0f;
    std::array<std::complex<float>, 31> history{};
    std::array<std::complex<float>, 10> bit_back{};
    std::uint64_t n = 0;        // decimated samples made so far
    std::array<float, 10> energies{};
    std::array<AcarsSlicer, 40> slicers{};
    // step^k for k = 0 ... 100, each the product of the single-precision step taken in double
    // precision: the mixer of a whole decimated sample in one dot product.
    std::array<float, 100> powers_re{}, powers_im{};
    std::complex<float> step_100{1.0f, 0.0f};
    std::vector<std::vector<std::uint8_t>> finished;  // blocks that ended in this call
};

class AcarsDemod {
public:
    AcarsDemod();

    std::array<AcarsChannel, 6> channels;
    std::vector<RecentBlock> recent;
    std::array<std::complex<float>, 40> mixer{};
    std::uint64_t sample_count = 0;
    std::array<float, 31> taps{};

private:
    friend std::vector<AcarsMessage> acars_decode(AcarsDemod& demod, std::span<const std::uint8_t> iq);
    std::vector<float> re_, im_;  // the block's pairs as numbers, made once for all six channels
};

// The new messages of one block of interleaved unsigned I/Q bytes: the first channel's in the
// order their blocks ended, then the second's, and so on. Everything carries over to the next
// block; a trailing odd byte is ignored.
std::vector<AcarsMessage> acars_decode(AcarsDemod& demod, std::span<const std::uint8_t> iq);

// The byte assembler of a slicer in a block: takes one bit, appends each finished byte, and when
// the block ends (its two check bytes in, or given up) clears the slicer's block, putting a
// finished one on the channel's list. True when the block has ended.
bool acars_block_bit(AcarsSlicer& slicer, bool bit, AcarsChannel& channel);
// Empties the byte assembler for a block that starts after a sync.
void acars_start_block(AcarsSlicer& slicer);

// Bytes as characters for diagnostics: the 7-bit value when printable, "." when not, "#" for a
// parity error.
std::string acars_char(std::span<const std::uint8_t> bytes);

}  // namespace bw
