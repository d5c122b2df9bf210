#pragma once
// Reading WAV recordings for the kinds that decode sound: 16-bit PCM or 32-bit float, any
// number of channels, read piece by piece as floats (16-bit samples over 32,768; a float that is
// not a number or infinite is read as silence).
#include <cstdint>
#include <fstream>
#include <span>
#include <string>

#include "src/base/result.h"

namespace bw::decode {

class WavReader {
public:
    // The file's format and where its samples start, or why it can't be read: missing, not a
    // WAV file, a sample format other than these two, or a data part longer than the file.
    static Result<WavReader> open(const std::string& path);

    std::uint16_t channels() const { return channels_; }
    std::uint32_t rate() const { return rate_; }
    std::uint64_t frames() const { return frames_; }

    // The next frames' first channel into `out`, as many as fit and are left; 0 at the end.
    Result<std::size_t> read_first_channel(std::span<float> out);
    // The next frames with all their channels, interleaved, as many whole frames as fit.
    Result<std::size_t> read_frames(std::span<float> out);

private:
    Result<std::size_t> read(std::span<float> out, std::size_t kept);

    std::ifstream in_;
    std::string path_;
    std::uint16_t channels_ = 0;
    std::uint32_t rate_ = 0;
    bool float_samples_ = false;
    std::uint64_t frames_ = 0;
    std::uint64_t frames_left_ = 0;
};

}  // namespace bw::decode
