#pragma once
// The speakers: the output device that plays the radio. Its data callback takes the radio sound
// from the sound ring at 48,000 frames a second, converts it to the device's rate by linear
// interpolation, applies mute and volume, and adds the short two-tone beeps and the 3-second cue
// sounds; its error callback marks the device lost so that the main window can open it again.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "src/base/result.h"
#include "src/listening/audio/radio_shared.h"

namespace bw {

// The state of the data callback for one opening of the speakers.
struct SoundMixer {
    // Prepares the alert clip for the device rate; the mixer is built where the speakers open,
    // never on the sound thread.
    SoundMixer(std::shared_ptr<RadioShared> shared, float device_rate, std::uint32_t channels = 2);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // The cue that plays, one channel at the device rate: one of `prepared_cues`, or the alert
    // clip as prepared for this rate, which `cue_clip` keeps alive while it plays.
    std::span<const float> cue;
    std::shared_ptr<RadioShared> shared;
    StereoFrame previous{0.0f, 0.0f};    // the older ring frame around the output
    StereoFrame current{0.0f, 0.0f};     // the newer one
    std::uint64_t cue_position = 0;      // next cue sample; counts on past the end
    float step;                          // ring frames per device frame
    float position = 0.0f;               // place between previous (0) and current (1)
    std::uint32_t beep_kind = 0;         // 0 = none
    std::uint32_t beep_count = 0;        // device frames since the beep began
    float beep_phase = 0.0f;             // radians
    float device_rate;
    bool refilling = true;               // radio sound waits until the ring refills
    std::uint32_t channels;
    // The three synthesised cues at the device rate, made before the stream starts so that a
    // request costs the callback nothing but pointing at one; empty until then.
    std::array<std::vector<float>, 3> prepared_cues;
    AlertClip::Samples cue_clip;

    void prepare_cues();
};

// 7,200 frames (0.15 s): how full the ring must be before radio sound starts or starts again.
inline constexpr std::size_t refill_frames = 7'200;

// One device frame (left, right).
StereoFrame next_sound_frame(SoundMixer& mixer);

// The data callbacks: fill a buffer of interleaved device frames. A mono device gets the left
// channel; channels beyond the second repeat the left.
void sound_callback(SoundMixer& mixer, std::span<float> buffer);
void sound_callback(SoundMixer& mixer, std::span<std::int16_t> buffer);
// The error callback: the stream failed, the device is to be opened again.
void set_sound_lost(RadioShared& shared);

// The 3-second cue sound of `kind` (1 chime, 2 rising bells, 3 and others soft pulses) at the
// device rate.
std::vector<float> make_cue_sound(std::uint32_t kind, float device_rate);
// resample_clip, the clip at the device rate, sits with the clip in radio_shared.h.

struct Speakers {
    std::unique_ptr<audio::OutputStream> stream;  // playing; dropping it stops the sound
    std::optional<std::string> device_name;       // present when the wanted device was found
};

// Opens the wanted device (by exact name) or else the default one, and starts it playing the
// radio of `shared`. A failure is the sentence to speak.
Result<Speakers> open_speakers(audio::AudioHost& host, std::shared_ptr<RadioShared> shared,
                               const std::optional<std::string>& wanted_device);
Result<Speakers> open_speakers(std::shared_ptr<RadioShared> shared, const std::optional<std::string>& wanted_device);

// The names of the output devices in the library's order, leaving out names that can't be read;
// empty when the devices can't be listed.
std::vector<std::string> output_device_names(audio::AudioHost& host);
std::vector<std::string> output_device_names();

}  // namespace bw
