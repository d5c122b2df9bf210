#pragma once
// Two-tone pages on narrow FM: the detector that hears a steady tone A followed by a steady,
// different tone B in the sound, and the user's pager names kept in pagers.txt.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.h"
#include "src/listening/stereo_frame.h"

namespace bw {

// The two tones of a heard page, in Hz, each to the nearest 0.1 Hz.
struct PageTones {
    float tone_a;
    float tone_b;
};

// Runs on the narrow FM sound (stereo frames at 48,000 a second): the frames are averaged six
// at a time to 8,000 a second, high-passed at 250 Hz and measured in blocks of 800 (0.1 s) for
// one dominant steady pitch by zero crossings, confirmed by a Goertzel purity test.
class PagerDetector {
public:
    // The page completed during this call (the last one when several complete), or none.
    std::optional<PageTones> process(std::span<const StereoFrame> frames);

private:
    std::optional<float> measure_block() const;
    std::optional<PageTones> tone_rules(std::optional<float> pitch);

    std::vector<float> block_;
    std::uint32_t tone_state_ = 2;  // 0 a plain tone, 1 a tone B, 2 no tone
    float tone_a_ = 0.0f;
    float pitch_sum_ = 0.0f;
    std::uint32_t tone_blocks_ = 0;
    bool missed_ = false;
    bool reported_ = false;
    // Second-order Butterworth high-pass, 250 Hz at 8,000 a second (bilinear transform).
    float a1_ = -1.7237761f, a2_ = 0.7575469f;
    float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
    std::uint64_t average_count_ = 0;
    bool after_tone_a_ = false;
    float last_tone_a_ = 0.0f;
    std::uint32_t blocks_since_tone_a_ = 0;
    float b0_ = 0.87033075f, b1_ = -1.7406615f, b2_ = 0.87033075f;
    float average_sum_ = 0.0f;
};

// One named pager: its two tones in Hz and the user's name for them (no tabs, trimmed, not empty).
struct PagerName {
    float tone_a;
    float tone_b;
    std::string name;
};

// pagers.txt in the program folder.
std::filesystem::path pagers_file();

// The pager list from pagers.txt; a missing or unreadable file gives an empty list, and a line
// that cannot be read (bad UTF-8, a tone that is no positive number, no name) is left out alone.
// Names are cleaned as a save writes them.
std::vector<PagerName> load_pagers();
std::vector<PagerName> load_pagers(const std::filesystem::path& file);

// Writes the list whole: "{tone A}\t{tone B}\t{name}\r\n" a pager. A tone is written with one
// decimal when that reads back as the same value, else with as many digits as it takes; a name
// is written as clean_name keeps it, and one with nothing readable left as "tones {pair}", so
// every pager reads back as it was.
Status save_pagers(const std::vector<PagerName>& pagers);
Status save_pagers(const std::filesystem::path& file, const std::vector<PagerName>& pagers);
std::string pagers_text(const std::vector<PagerName>& pagers);

// The name of the first pager whose tones are each within 1.5 % of the heard ones (measured
// against the stored tone), or none.
std::optional<std::string> pager_name_for_tones(const std::vector<PagerName>& pagers, float a, float b);
// Removes every pager whose two tones are both within 1.5 % of (a, b).
void remove_tone_pair(std::vector<PagerName>& pagers, float a, float b);
// Replaces the name of the pair (a, b) with the name cleaned (clean_name); a name with nothing
// readable left only removes it.
void set_pager_name(std::vector<PagerName>& pagers, float a, float b, std::string_view name);
// "1000.0 and 1500.0".
std::string tone_pair_text(float a, float b);

}  // namespace bw
