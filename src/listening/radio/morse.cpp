/*
 * Turns the CW tone into text in stages. Samples are mixed down and smoothed, and every
 * `decimation_` samples one envelope value goes to a key detector with adaptive peak and noise
 * levels. When the key comes up, the finished mark becomes a dot or a dash and adjusts the dot
 * length; longer gaps turn the collected symbols into a character and then a space. This state
 * carries over between calls, so a character may span several blocks.
 */
#include "src/listening/radio/morse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "src/dsp/mixer.h"

namespace bw {

namespace {

struct MorseRow {
    std::string_view symbols;
    std::string_view character;
};

// International Morse code.
constexpr MorseRow morse_table[] = {
    {".-", "A"},      {"-...", "B"},   {"-.-.", "C"},   {"-..", "D"},    {".", "E"},      {"..-.", "F"},
    {"--.", "G"},     {"....", "H"},   {"..", "I"},     {".---", "J"},   {"-.-", "K"},    {".-..", "L"},
    {"--", "M"},      {"-.", "N"},     {"---", "O"},    {".--.", "P"},   {"--.-", "Q"},   {".-.", "R"},
    {"...", "S"},     {"-", "T"},      {"..-", "U"},    {"...-", "V"},   {".--", "W"},    {"-..-", "X"},
    {"-.--", "Y"},    {"--..", "Z"},   {"-----", "0"},  {".----", "1"},  {"..---", "2"},  {"...--", "3"},
    {"....-", "4"},   {".....", "5"},  {"-....", "6"},  {"--...", "7"},  {"---..", "8"},  {"----.", "9"},
    {".-.-.-", "."},  {"--..--", ","}, {"..--..", "?"}, {"-..-.", "/"},  {"-...-", "="},  {".-.-.", "+"},
    {"-....-", "-"},  {".----.", "'"}, {"-.--.", "("},  {"-.--.-", ")"}, {"---...", ":"}, {".--.-.", "@"},
    {".-..-.", "\""}, {"-.-.--", "!"}, {".-...", "&"},  {"-.-.-.", ";"}, {"..--.-", "_"}, {"...-.-", "<SK>"},
};

constexpr std::size_t max_symbols = 8;  // no character has more

}  // namespace

std::string_view morse_character(std::string_view symbols) {
    for (const auto& row : morse_table)
        if (row.symbols == symbols) return row.character;
    return {};
}

unsigned MorseDecoder::words_per_minute() const {
    const double wpm = std::round(1200.0 / static_cast<double>(dot_));
    // The negated test also catches NaN, which must not reach the integer cast.
    if (!(wpm >= 0.0)) return 0;
    if (wpm >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<unsigned>(wpm);
}

std::string MorseDecoder::process(std::span<const float> audio) {
    for (float x : audio) {
        float c, s;
        nco_.next(c, s);
        const float i = c * x;
        const float q = s * x;
        i1_ += (i - i1_) * a_;
        i2_ += (i1_ - i2_) * a_;
        q1_ += (q - q1_) * a_;
        q2_ += (q1_ - q2_) * a_;
        if (++counter_ < decimation_) continue;
        counter_ = 0;
        envelope_step(std::sqrt(i2_ * i2_ + q2_ * q2_));
    }
    nco_.end_block();
    std::string out;
    out.swap(text_);
    return out;
}

void MorseDecoder::end_mark() {
    const float r = run_;
    run_ = 1.0f;
    if (r < 8.0f || r < 0.3f * dot_) return;  // a click or a burst of noise
    // With a 60 ms dot, a 100 ms mark is a dot and moves dot_ to 0.8 x 60 + 0.2 x 100 = 68; a 180
    // ms mark is a dash, counts as 180 / 3 = 60 and leaves dot_ unchanged.
    const bool dash = r >= 2.0f * dot_;
    const float dot_estimate = dash ? r / 3.0f : r;
    dot_ = std::clamp(0.8f * dot_ + 0.2f * dot_estimate, 20.0f, 240.0f);
    // A ninth symbol fits no character: the whole string goes, the new symbol with it.
    if (symbols_.size() >= max_symbols)
        symbols_.clear();
    else
        symbols_ += dash ? '-' : '.';
}

void MorseDecoder::envelope_step(float e) {
    if (!noise_set_) {
        noise_ = std::max(e, 1e-6f);
        noise_set_ = true;
    }
    // Fast rise and slow decay let the peak hold through the gaps between marks.
    if (e > peak_)
        peak_ += (e - peak_) * 0.2f;
    else
        peak_ -= peak_ * 0.0005f;

    // Hysteresis against chatter: with noise 0.1 and peak 1.1 the key goes down above 0.6 but
    // stays down above 0.45.
    if (key_down_) {
        if (peak_ > 4.0f * noise_ && e > noise_ + 0.35f * (peak_ - noise_)) {
            run_ += 1.0f;
        } else {
            key_down_ = false;
            end_mark();
        }
        return;
    }

    // The noise is followed only while the key is up, so marks do not raise it.
    noise_ = std::max(noise_ + (e - noise_) * 0.005f, 1e-6f);
    if (peak_ > 4.0f * noise_ && e > noise_ + 0.5f * (peak_ - noise_)) {
        key_down_ = true;
        run_ = 1.0f;
        return;
    }
    run_ += 1.0f;
    // At a 60 ms dot a gap over 150 ms ends the character; an unknown string is dropped without
    // text.
    if (!symbols_.empty() && run_ > 2.5f * dot_) {
        const auto character = morse_character(symbols_);
        if (!character.empty()) {
            text_ += character;
            space_written_ = false;
            any_written_ = true;
        }
        symbols_.clear();
    }
    // Over 360 ms at a 60 ms dot is a word gap, which gets one space, and none before the first
    // character.
    if (any_written_ && !space_written_ && run_ > 6.0f * dot_) {
        text_ += ' ';
        space_written_ = true;
    }
}

}  // namespace bw
