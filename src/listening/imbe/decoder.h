#pragma once
// The IMBE full-rate vocoder's decoder: a frame's fields become the fundamental ω0, the voicing
// of each harmonic and the log-amplitudes of L harmonics (gains by a 6-point DCT, each block's
// residuals by its own DCT, predicted from the previous frame), and these 160 samples at 8,000 a
// second: voiced harmonics as sinusoids whose phases run on from frame to frame, unvoiced bands
// as shaped noise, each frame cross-faded into the next over its 160 samples.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "src/listening/imbe/frame.h"

namespace bw {

inline constexpr std::size_t imbe_frame_samples = 160;

// What the voice path needs of a decoder, so that a test can give it its own.
class ImbeFrameDecoder {
public:
    virtual ~ImbeFrameDecoder() = default;
    // Fills the 160 samples at 8,000 a second and gives the frame's bit-error count.
    virtual int decode_frame(const ImbeFrameBits& bits, std::span<float, imbe_frame_samples> samples) = 0;
};

// A frame's model parameters, harmonics numbered 1 … L (element 0 unused).
struct ImbeParameters {
    double w0 = 0;  // radians a sample at 8,000 samples a second
    int harmonics = 0;
    std::array<bool, 57> voiced{};
    std::array<double, 57> log2_amplitude{};
};

// What prediction keeps of the previous frame: its L and log2 M_1 … M_L.
struct ImbePrediction {
    int harmonics = 30;
    std::array<double, 58> log2_amplitude{};
};

// The parameters of a frame's fields, and the prediction updated for the next frame.
ImbeParameters imbe_parameters(const ImbeFields& fields, ImbePrediction& prediction);

class ImbeDecoder final : public ImbeFrameDecoder {
public:
    // Samples at the loudest gain stay within this; every sample is held inside it.
    static constexpr float full_scale = 8'192.0f;
    // Undecodable frames in a row that repeat the last good one; the next is silent and the
    // decoder starts afresh.
    static constexpr int max_repeats = 3;
    // A frame with more bit errors than this is undecodable.
    static constexpr int max_errors = 7;

    ImbeDecoder();
    int decode_frame(const ImbeFrameBits& bits, std::span<float, imbe_frame_samples> samples) override;

private:
    void start_afresh();
    void synthesise(std::span<float, imbe_frame_samples> samples);
    void enhance();

    ImbePrediction prediction_;
    ImbeParameters current_;  // what this frame plays
    bool have_last_ = false;
    int repeats_ = 0;

    // The previous frame as it fades out, and the amplitudes after enhancement.
    ImbeParameters previous_;
    std::array<double, 57> amplitude_{};
    std::array<double, 57> previous_amplitude_{};
    // Each harmonic's phase at the start of the next output frame.
    std::array<double, 57> phase_{};
    // The second half of the last frame's noise, to be added into the next.
    std::array<float, imbe_frame_samples> noise_tail_{};
    std::uint32_t noise_seed_ = 0x1234'5678u;
    std::vector<float> re_, im_;
};

}  // namespace bw
