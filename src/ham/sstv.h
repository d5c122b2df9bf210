#pragma once
// SSTV pictures from the space station: the decoder of its demodulated FM sound at 24,000
// samples a second, and the PNG writer of the pictures it finishes.
//
// The decoder mixes the sound down by 1,900 Hz, low-passes it at 1,000 Hz and turns the phase
// step of each sample into a frequency. It looks for the VIS header (a 1,900 Hz leader, the
// 1,200 Hz start bit, seven code bits and an even parity bit at 1,100 Hz for 1 and 1,300 Hz for
// 0, the stop bit) of Robot 36 (code 8), PD 120 (95) or PD 180 (96), keeps every frequency of
// the picture that follows, and builds the whole picture in the call that brings its last
// sample: each line found by its 1,200 Hz sync, levels from 1,500 Hz (0) to 2,300 Hz (255),
// luma and colour differences turned into RGB by the BT.601 studio-range equations.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "src/dsp/fir.h"
#include "src/dsp/mixer.h"

namespace bw {

enum class SstvMode : std::uint8_t { Robot36 = 0, Pd120 = 1, Pd180 = 2 };

struct SstvModeInfo {
    std::string_view name;  // as texts and file names give it
    std::uint8_t vis_code;
    unsigned width;
    unsigned height;
    double duration_ms;
    std::uint64_t samples;  // round(duration_ms x 24) at 24,000 a second
};

const SstvModeInfo& sstv_mode_info(SstvMode mode);

// The mode a VIS code stands for, when it is one of the three.
std::optional<SstvMode> sstv_mode_of_code(unsigned code);

// A finished picture: width x height x 3 bytes, rows top to bottom, pixels left to right, each
// red, green, blue.
struct SstvPicture {
    std::vector<std::uint8_t> rgb;
    unsigned width = 0;
    unsigned height = 0;
    SstvMode mode = SstvMode::Robot36;
};

// What one call of the decoder reports, in the order it happened.
struct SstvOutput {
    enum class Kind : std::uint8_t { Incoming, Picture };
    // A VIS header was accepted and a picture of this mode has begun.
    struct Incoming {
        SstvMode mode;
    };
    using Payload = std::variant<Incoming, SstvPicture>;
    Payload payload;

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&payload);
    }
};

class SstvDecoder {
public:
    SstvDecoder();

    // Takes sound at 24,000 samples a second, any number of samples; the outputs of this call.
    // The header search takes up its candidates after the last one the previous call could test,
    // so the same sound split into other calls can find a header a few samples apart.
    std::vector<SstvOutput> process(std::span<const float> sound);

    // Absolute sample numbers count every frequency the decoder has made.
    std::uint64_t base() const { return base_; }  // of the oldest frequency kept
    std::size_t buffered() const { return frequencies_.size(); }
    std::uint64_t resume() const { return resume_; }  // where the header search goes on
    std::optional<SstvMode> mode_under_way() const { return mode_; }
    std::uint64_t picture_start() const { return picture_start_; }

private:
    void front_end(std::span<const float> sound);
    bool search_header(std::vector<SstvOutput>& out);
    bool finish_picture(std::vector<SstvOutput>& out);
    // The picture's samples and 30 ms more, from the picture start.
    std::uint64_t picture_done() const;
    // The mean frequency of the absolute samples [a, b) that the buffer holds.
    std::optional<double> mean(std::int64_t a, std::int64_t b) const;

    // Folded at every sample rather than once a call, so that the phase of each sample does not
    // depend on where the calls begin.
    BasicNco<double, float, NcoWrap::EachSample> mixer_;
    ComplexFir filter_;
    float previous_i_ = 1.0f;
    float previous_q_ = 0.0f;
    std::vector<float> frequencies_;
    std::uint64_t base_ = 0;
    std::uint64_t resume_ = 0;
    std::optional<SstvMode> mode_;
    std::uint64_t picture_start_ = 0;
    std::vector<float> mixed_i_, mixed_q_, filtered_i_, filtered_q_;
};

// The sound filter between the narrow FM sound at 48,000 samples a second and the decoder: a
// 64-tap low-pass at 4,000 Hz that keeps every second output.
FirFilter sstv_sound_filter();

// The steps of a picture build, each over the frequencies from the picture's start on.

// Levels 0..255 of `count` pixels, pixel n averaging the frequencies from round(start + n x step)
// up to round(start + (n + 1) x step) (at least one); a pixel with no frequency left is 0, and so
// is one whose frequencies hold a NaN; infinite frequencies clamp to 0 or 255.
std::vector<float> sstv_line_pixels(double start, double step, std::span<const float> frequencies,
                                    std::size_t count);

// Where each line (Robot 36) or line pair (PD) starts, found by its sync or, when the sync is too
// weak, one line period after the one before.
std::vector<double> sstv_line_starts(SstvMode mode, std::span<const float> frequencies);

// The whole picture of a mode.
SstvPicture sstv_build_picture(SstvMode mode, std::span<const float> frequencies);

// Red, green and blue of a luma and its two colour-difference levels (0..255 each).
std::array<std::uint8_t, 3> sstv_rgb(float y, float b_y, float r_y);

// The PNG file of a picture, uncompressed (stored deflate blocks). Reads width x height x 3
// bytes of `picture.rgb`, which every decoded picture holds exactly.
std::vector<std::uint8_t> encode_png(const SstvPicture& picture);

// Appends one chunk: its data length, the four letters of `type`, the data and the CRC-32 of
// the letters and the data.
void png_write_chunk(std::vector<std::uint8_t>& file, std::string_view type, std::span<const std::uint8_t> data);

}  // namespace bw
