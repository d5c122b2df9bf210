#pragma once
// Sub-audible squelch codes on narrow FM: CTCSS tones (67 to 254.1 Hz, found by Goertzel power
// over 2 s windows twice a second) and DCS codes (23-bit Golay words at 134.4 bits a second,
// normal or inverted), read from the discriminator audio low-passed to 280 Hz at 1,200 a second.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/dsp/bit_clock.h"
#include "src/dsp/fir.h"

namespace bw {

enum class SquelchKind : std::uint8_t { Tone = 0, Dcs = 1, None = 2 };

struct SquelchCode {
    SquelchKind kind = SquelchKind::None;
    std::uint8_t inverted = 0;  // 1 for an inverted DCS code
    std::uint16_t code = 0;     // the 9-bit DCS code (its octal digits are its name), 0 for a tone
    float tone = 0.0f;          // the CTCSS tone in Hz, 0 for DCS

    // Same kind and, for DCS, the same code and inversion, or for a tone the same tone.
    bool same_as(const SquelchCode& other) const;
};

inline constexpr SquelchCode no_squelch_code{};

// Whether 23 received bits (the first received in bit 0) are a DCS code word: bits 9-11 are the
// marker 0, 0, 1, bits 12-22 the (23,12) Golay check bits of bits 0-11 and bits 0-8 a listed code.
struct DcsWord {
    bool valid = false;
    std::uint16_t code = 0;
};
DcsWord dcs_check_word(std::uint32_t word);
// The 23-bit word sent for a code (bits 0-8): marker and Golay check bits added.
std::uint32_t dcs_code_word(std::uint16_t code);

// "tone 100.0", "DCS 023" or "DCS 023 inverted".
std::string squelch_code_text(const SquelchCode& code);

class ToneSquelch {
public:
    ToneSquelch();

    // Narrow FM audio at 48,000 a second (before de-emphasis). Gives the last result of this call
    // that differs from the code reported before, or nothing new.
    std::optional<SquelchCode> process(std::span<const float> audio);

private:
    struct DcsCandidate {
        SquelchCode code;
        std::uint32_t count;
        std::uint32_t last_seen;
    };

    void dcs_sample(float x);
    void dcs_found(std::uint32_t word, std::uint8_t inverted);
    std::optional<SquelchCode> analyse();

    FirFilter input_;
    std::vector<float> filtered_;
    std::vector<float> history_;
    std::vector<DcsCandidate> candidates_;
    bool ctcss_present_ = false;
    float ctcss_tone_ = 0.0f;
    std::uint32_t ctcss_repeats_ = 0;
    SquelchCode last_reported_ = no_squelch_code;
    std::uint64_t since_analysis_ = 0;
    float mean_ = 0.0f;
    // Pulled at each crossing toward the nearer bit edge, a crossing exactly halfway going back.
    BitClock<float, BitClockPull::BoundaryTieBack> bit_clock_;
    float integrator_ = 0.0f;
    float previous_ = 0.0f;
    std::uint32_t register_ = 0;
    std::uint32_t bit_count_ = 0;
    std::uint32_t empty_analyses_ = 0;
    std::vector<float> window_;  // the Hann window over 2,400 samples, built once
    float window_sum_ = 0.0f;
    std::vector<float> windowed_;  // work space: the analysed window, mean removed, times the window
};

}  // namespace bw
