#pragma once
// The sound of `decode radio` as a 48 kHz stereo 16-bit WAV, written as it is made: the header
// goes out first with its sizes left open, each block of frames follows, and `finish` fills the
// sizes in. The file is made under a temporary name beside the wanted one and takes its name
// only when finished, so a failed or cut-short decode never leaves a half-written file there.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "src/base/result.h"
#include "src/listening/stereo_frame.h"

namespace bw::decode {

class WavWriter {
public:
    // 4,294,967,256 bytes of sound (6 h 12 min 49 s): the most whole frames whose RIFF size, the
    // data and 36 bytes of header, still fits in 32 bits.
    static constexpr std::uint64_t format_limit = (0xFFFF'FFFFull - 36) / 4 * 4;

    // A writer for `path` that takes at most `data_limit` bytes of sound (whole frames of 4 bytes);
    // smaller limits are for tests.
    static Result<WavWriter> create(const std::filesystem::path& path, std::uint64_t data_limit = format_limit);

    // Dropped unfinished, the writer removes its temporary file.
    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&&) = delete;
    ~WavWriter();

    // Appends the frames (each sample clamped to ±1, to the nearest step). Frames that no longer
    // fit under the limit are left out and the writer is full from then on; it takes nothing more.
    Status write(std::span<const StereoFrame> frames);
    bool full() const { return full_; }
    std::uint64_t data_bytes() const { return data_bytes_; }

    // Fills in the sizes and gives the file its name.
    Status finish();

private:
    WavWriter(std::filesystem::path path, std::filesystem::path temp, std::uint64_t data_limit);
    Status fail(const std::string& why);

    std::filesystem::path path_;
    std::filesystem::path temp_;
    std::ofstream out_;
    std::uint64_t data_limit_;
    std::uint64_t data_bytes_ = 0;
    bool full_ = false;
    bool finished_ = false;  // or moved from: nothing of the file is left to this writer
    std::string bytes_;  // one block's samples, reused
};

}  // namespace bw::decode
