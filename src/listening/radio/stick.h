#pragma once
// The listening stick: the main radio is job 0 of the stick sharing, so it gets its stick by the
// same choice and placement rules as every decoder. Here: opening and setting the stick up at
// 1,152,000 samples a second with its centre 250 kHz below the wanted frequency (direct sampling
// below 25 MHz on sticks without an HF front end of their own), and the record of the open.
#include <cstdint>
#include <optional>
#include <string>

#include "src/sticks/sticks.h"
#include "stickdriver/rtlsdr.h"

namespace bw {

// The listening stick's sample rate: 65,536-byte blocks are 28.4 ms.
inline constexpr std::uint32_t radio_sample_rate = 1'152'000;
// The wanted signal sits this far above the stick's centre.
inline constexpr std::uint32_t radio_offset = 250'000;
// Below this, sticks without an HF front end of their own sample directly.
inline constexpr std::uint32_t direct_sampling_below = 25'000'000;

// The record of the opened listening stick; dropping it hands the claim back.
class RadioStick {
public:
    RadioStick() = default;
    RadioStick(std::string key, std::string name, std::optional<std::string> wanted_key, std::uint32_t open_number,
               bool wanted_not_plugged);
    RadioStick(RadioStick&& o) noexcept;
    RadioStick& operator=(RadioStick&& o) noexcept;
    RadioStick(const RadioStick&) = delete;
    RadioStick& operator=(const RadioStick&) = delete;
    ~RadioStick();

    // Hands the claim back now (at most once).
    void release();

    std::string key;
    std::string name;
    std::optional<std::string> wanted_key;
    std::uint32_t open_number = 0;
    bool wanted_not_plugged = false;

private:
    bool holds_claim_ = false;
};

struct ListeningStick {
    RadioStick info;
    RtlSdr stick;
    std::optional<std::string> placement_note;
};

// The direct-sampling branch asked for by SDR_DIRECT: exactly "i" or "I" is the I branch, any
// other value (or none) the Q branch.
DirectSampleMode direct_sampling_branch(const char* sdr_direct);

// Whether a stick samples directly at frequency f.
inline bool samples_directly(BlogModel blog, std::uint32_t f) { return blog == BlogModel::None && f < direct_sampling_below; }

// The centre to tune for wanted frequency f: f - 250 kHz. Below 250 kHz a stick that samples
// directly is given the centre whose IF setting equals the negative centre: the IF register keeps
// 22 bits and 28.8 MHz of centre is exactly one wrap of it, so f - 250 kHz + 28.8 MHz sets the
// same register to within one step (6.9 Hz). Other sticks are clamped to 0.
std::uint32_t centre_frequency(std::uint32_t f, bool direct);

// Said when a stick with a tuner is asked to play below 250 kHz.
inline constexpr const char* below_250_khz_text = "This radio stick can't play below 250 kHz.";
// Said when tuning the open stick failed.
std::string couldnt_tune_text(std::uint32_t f);

// Opens a stick for the main radio and sets it up; none when nothing could be opened or set up
// (the claim is then handed back). With `only`, the radio stays on that stick.
std::optional<ListeningStick> open_listening_stick(std::uint32_t f, const std::optional<std::string>& preferred,
                                                   const std::optional<std::string>& only);

}  // namespace bw
