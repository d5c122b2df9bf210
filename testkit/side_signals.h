#pragma once
// Test signals for the main radio's side decoders, built from the public signal formats:
// RDS groups inside a wide FM multiplex, CTCSS tones and DCS words in narrow FM audio, Morse
// with timing jitter, the WWV/WWVH time code, and two-tone pages. Every signal takes a noise
// level (RMS, in the signal's own full-scale units) and a seed, so each can be made at several
// signal-to-noise ratios and comes out the same on every run.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/listening/stereo_frame.h"

namespace bw::testkit {

// ---- RDS ----------------------------------------------------------------------------------

enum class RdsOffset : std::uint8_t { A, B, C, CPrime, D };

// One 26-bit block before it is sent: 16 data bits, the offset its check word carries, and
// whether its check word is to be damaged (an error the decoder must catch).
struct RdsBlock {
    std::uint16_t data;
    RdsOffset offset;
    bool damaged = false;
};

// The 26 bits of a block, data first: check word = (data x^10 mod g(x)) XOR the offset word.
std::uint32_t rds_encode_block(const RdsBlock& block);

// Group 0A segment (0-3) of an 8-character station name.
std::vector<RdsBlock> rds_group_0a(std::uint16_t pi, unsigned segment, std::string_view name8);
// The four 0A groups of a station name (padded with spaces to 8 characters).
std::vector<RdsBlock> rds_station_name(std::uint16_t pi, std::string_view name);
// Group 2A segment (0-15): 4 characters of a 64-byte radiotext; 2B: 2 characters of 32 bytes.
std::vector<RdsBlock> rds_group_2a(std::uint16_t pi, unsigned segment, std::string_view text64, bool ab_flag);
std::vector<RdsBlock> rds_group_2b(std::uint16_t pi, unsigned segment, std::string_view text32, bool ab_flag);
// All the groups that carry a radiotext once: a text shorter than the whole buffer ends with a
// carriage return, and only the segments up to it are sent.
std::vector<RdsBlock> rds_radiotext(std::uint16_t pi, std::string_view text, bool ab_flag, bool version_b);
// Repeats a block list until it holds at least `seconds` of RDS (1,187.5 bits a second).
std::vector<RdsBlock> rds_repeat(std::span<const RdsBlock> blocks, double seconds);
// Seconds the blocks take on the air.
double rds_seconds(std::size_t block_count);

struct MultiplexOptions {
    double rate = 288000.0;         // samples a second
    float rds_level = 0.04f;        // peak of the 57 kHz subcarrier (3 kHz of 75 kHz deviation)
    float pilot_level = 0.09f;      // 19 kHz stereo pilot
    float audio_level = 0.35f;      // mono programme (tones at 440 and 1,250 Hz)
    float stereo_level = 0.15f;     // difference signal on 38 kHz
    float noise_rms = 0.0f;         // white noise over the whole multiplex
    double carrier_phase = 0.7;     // radians of the 57 kHz subcarrier against the pilot's third harmonic
    double lead_in_seconds = 0.05;  // multiplex without RDS before the first bit
    std::uint32_t seed = 1;
};

// The FM multiplex (75 kHz deviation = 1.0) carrying the blocks as differential biphase on
// 57 kHz, at options.rate.
std::vector<float> rds_multiplex(std::span<const RdsBlock> blocks, const MultiplexOptions& options = {});

// ---- Squelch codes (narrow FM audio at 48,000 a second, 5 kHz deviation = 1.0) ----------------

struct VoiceOptions {
    float voice_level = 0.3f;  // speech-band tones at 450, 1,100 and 2,300 Hz
    float noise_rms = 0.0f;
    std::uint32_t seed = 2;
};

// A CTCSS tone (amplitude 0.1, that is 500 Hz deviation) under the voice.
std::vector<float> ctcss_audio(float tone_hz, double seconds, const VoiceOptions& options = {});
// A DCS code sent again and again as 23-bit words at 134.4 bits a second (bit 0 first, level
// ±0.1), inverted when asked, under the voice. `tone_hz` above 0 adds a CTCSS tone as well.
std::vector<float> dcs_audio(std::uint16_t code, bool inverted, double seconds, const VoiceOptions& options = {},
                             float tone_hz = 0.0f);

// ---- Morse (the CW chain's 700 Hz tone at 48,000 a second) -------------------------------------

struct MorseOptions {
    double words_per_minute = 20.0;  // dot = 1,200 / wpm ms
    double jitter = 0.0;             // each mark and gap is off by up to this fraction, at random
    float level = 0.5f;
    float tone_hz = 700.0f;
    float noise_rms = 0.0f;
    double lead_in_seconds = 0.5;  // silence before the first mark
    double tail_seconds = 1.0;     // silence after the last
    std::uint32_t seed = 3;
};

// Text in International Morse ('<' starts a prosign up to '>', e.g. "<SK>"); spaces are word gaps.
std::vector<float> morse_audio(std::string_view text, const MorseOptions& options = {});
// A keyed pattern of marks given directly: symbols '.' and '-', ' ' a character gap, '/' a word gap.
std::vector<float> morse_pattern_audio(std::string_view pattern, const MorseOptions& options = {});
// The pattern of a text, as morse_audio keys it.
std::string morse_pattern(std::string_view text);
// When the key is down for a pattern, in seconds from the start (lead-in included), with the
// same timing and jitter as morse_pattern_audio; and the whole length with the tail.
struct MorseKeying {
    std::vector<std::pair<double, double>> marks;  // (start, end)
    double seconds = 0.0;
};
MorseKeying morse_keying(std::string_view pattern, const MorseOptions& options = {});

// ---- WWV / WWVH ------------------------------------------------------------------------------

struct TimeStationOptions {
    bool wwvh = false;        // the minute tone and ticks at 1,200 Hz instead of 1,000 Hz
    bool both_tones = false;  // both stations heard at once, equally strong
    float subcarrier_level = 0.3f;
    float noise_rms = 0.0f;
    std::uint32_t seed = 4;
    // When 60 symbols long, sent in every minute instead of the true time code (for frames that
    // must fail the decoder's checks).
    std::string forced_symbols;
};

// AM sound of a time station at 48,000 a second, `seconds` long, whose first sample is at
// `start_utc` (Unix seconds, true time). Each minute's frame carries the time at its second 0.
std::vector<float> time_station_audio(double start_utc, double seconds, const TimeStationOptions& options = {});
// The 60 symbols of the minute that starts at `minute_utc`: '0', '1' or 'M'; second 0 is 'N'.
std::string time_code_symbols(double minute_utc);

// ---- Tones ------------------------------------------------------------------------------------

// A stretch of steady tone (0 Hz for silence).
struct ToneStretch {
    float hz;
    double seconds;
    float level = 0.5f;
};
// The stretches one after the other at 48,000 a second, with noise.
std::vector<float> tone_sequence_audio(std::span<const ToneStretch> stretches, float noise_rms = 0.0f,
                                       std::uint32_t seed = 5);
std::vector<StereoFrame> to_stereo(std::span<const float> mono);

// White Gaussian noise, the same for a given seed.
std::vector<float> gaussian_noise(std::size_t count, float rms, std::uint32_t seed);

}  // namespace bw::testkit
