#pragma once
// Morse from the CW sound: the 700 Hz tone the CW chain makes of a carrier is mixed to 0 Hz,
// smoothed by two 80 Hz one-pole stages and read once a millisecond as an envelope; marks and
// gaps are timed against a dot length that follows the sender's speed.
#include <span>
#include <string>

#include "src/dsp/mixer.h"

namespace bw {

class MorseDecoder {
public:
    // Takes the left channel of one block at 48,000 samples a second; returns the text decoded
    // during this call (possibly empty, possibly a lone word space).
    std::string process(std::span<const float> audio);

    // The current dot length in milliseconds (60 at start: 20 words a minute).
    float dot_ms() const { return dot_; }
    // round(1,200 / dot length), the speed the radio reports with the text.
    unsigned words_per_minute() const;

private:
    void envelope_step(float e);
    void end_mark();

    std::string symbols_;
    std::string text_;
    Nco nco_{-0.09162978572970229};  // -2 pi x 700 / 48,000 radians a sample
    unsigned decimation_ = 48;       // one envelope value a millisecond
    unsigned counter_ = 0;
    float a_ = 0.0104173f;  // 1 - e^(-2 pi x 80 / 48,000)
    float i1_ = 0.0f, i2_ = 0.0f, q1_ = 0.0f, q2_ = 0.0f;
    float peak_ = 0.0f;
    float noise_ = 0.0f;
    bool noise_set_ = false;
    float run_ = 0.0f;
    float dot_ = 60.0f;
    bool key_down_ = false;
    bool space_written_ = true;
    bool any_written_ = false;
};

// The character of a string of dots and dashes, or empty when it is none.
std::string_view morse_character(std::string_view symbols);

}  // namespace bw
