#pragma once
// Sound files through the system: an MP3 encoder that takes 48,000 frames a second of stereo
// 16-bit sound and writes 128 kbit/s MP3, and a decoder that reads any sound file the system can
// play as 32-bit float samples. Both are made and used on one thread, which they prepare for the
// system's media library themselves; dropping one shuts that down again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "src/base/result.h"

namespace bw {

class Mp3Encoder {
public:
    virtual ~Mp3Encoder() = default;
    // Writes n frames of interleaved left/right samples (2n values) starting at `time` for
    // `duration`, both in units of 100 ns. A failure text reads "writing: {}".
    virtual Status write(std::span<const std::int16_t> samples, std::int64_t time, std::int64_t duration) = 0;
    // Finishes the file; "the file couldn't be finished: {}" on failure.
    virtual Status finish() = 0;
};

// Opens an encoder writing to `path`, ready for the first samples; a failure text names the step
// that failed ("the file couldn't be made: {}" and so on).
using Mp3EncoderFactory = std::function<Result<std::unique_ptr<Mp3Encoder>>(const std::filesystem::path& path)>;
Result<std::unique_ptr<Mp3Encoder>> open_mp3_encoder(const std::filesystem::path& path);

class SoundFileDecoder {
public:
    virtual ~SoundFileDecoder() = default;
    virtual std::uint32_t channels() const = 0;  // at least 1
    virtual std::uint32_t rate() const = 0;      // samples a second
    // The next decoded piece, interleaved by channel; none at the end of the stream. A failure
    // text reads "the sound couldn't be read: {}" or "reading: {}".
    virtual Result<std::optional<std::vector<float>>> next() = 0;
};

// Opens `path` for decoding to 32-bit float; a failure text names the step that failed.
using SoundFileOpener = std::function<Result<std::unique_ptr<SoundFileDecoder>>(const std::filesystem::path& path)>;
Result<std::unique_ptr<SoundFileDecoder>> open_sound_file(const std::filesystem::path& path);

}  // namespace bw
