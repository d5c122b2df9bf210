/*
 * Opens a WAV recording and hands its samples out as floats, piece by piece. Opening walks the
 * file part by part, checks the format and stops right at the first sample, so later reads simply
 * carry on from the stream's position. Both public reads share one routine and one count of frames
 * left, so mixing them moves through the same sound. Nothing seeks back: a second pass needs the
 * file opened again.
 */
#include "tools/decode/wav_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "src/base/unicode.h"
#include "src/dsp/finite.h"

namespace bw::decode {

namespace {

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;

// Built byte by byte, low byte first as WAV stores them, so the host's own byte order doesn't
// matter: 0x80 0xBB gives 0xBB80, which is 48,000.
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

Result<WavReader> WavReader::open(const std::string& path) {
    WavReader r;
    r.path_ = path;
    const auto file_path = path_from_utf8(path);
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(file_path, ec);
    if (ec) return failure("can't read " + path);
    r.in_.open(file_path, std::ios::binary);
    if (!r.in_) return failure("can't read " + path);
    unsigned char riff[12];
    if (!r.in_.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return failure(path + " is not a WAV file");
    }
    // The offset is counted beside the stream so that a part's stated length can be held against
    // the file's size.
    std::uint64_t at = 12;
    bool have_format = false;
    unsigned bits = 0;
    while (true) {
        unsigned char head[8];
        if (!r.in_.read(reinterpret_cast<char*>(head), 8)) return failure(path + " has no sound data");
        at += 8;
        const std::uint32_t length = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (length < 16 || length > 1'024) return failure(path + " has a damaged format part");
            std::vector<unsigned char> f(length);
            if (!r.in_.read(reinterpret_cast<char*>(f.data()), length)) return failure(path + " is truncated");
            if (length & 1u) r.in_.seekg(1, std::ios::cur);
            std::uint16_t tag = le16(f.data());
            if (tag == format_extensible && length >= 40)
                tag = le16(f.data() + 24);  // the sub-format's first two bytes
            r.channels_ = le16(f.data() + 2);
            r.rate_ = le32(f.data() + 4);
            bits = le16(f.data() + 14);
            r.float_samples_ = tag == format_float;
            if (r.channels_ == 0 || r.rate_ == 0) return failure(path + " has a damaged format part");
            if (!((tag == format_pcm && bits == 16) || (tag == format_float && bits == 32))) {
                return failure(path + " holds neither 16-bit nor 32-bit float samples");
            }
            have_format = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            // Without a format the channel count is still 0, and the remainder by the frame size
            // below would divide by zero.
            if (!have_format) return failure(path + " has its sound before its format");
            const std::uint64_t frame_bytes = static_cast<std::uint64_t>(r.channels_) * (bits / 8);
            // The min keeps the subtraction from wrapping if the offset is past the size. Two
            // 16-bit channels make 4-byte frames, so a length of 4,002 is refused.
            if (length > size - std::min(size, at) || length % frame_bytes != 0) return failure(path + " is truncated");
            r.frames_ = r.frames_left_ = length / frame_bytes;
            return r;
        } else {
            // Other parts (a list of tags, a fact part) are skipped, with their pad byte.
            const std::uint64_t skip = length + (length & 1u);
            // Seeking past the end of a file needn't fail by itself, so the length is checked
            // first.
            if (skip > size - std::min(size, at)) return failure(path + " is truncated");
            r.in_.seekg(static_cast<std::streamoff>(skip), std::ios::cur);
        }
        at += length + (length & 1u);
    }
}

Result<std::size_t> WavReader::read_first_channel(std::span<float> out) {
    return read(out, 1);
}

Result<std::size_t> WavReader::read_frames(std::span<float> out) {
    return read(out, channels_);
}

Result<std::size_t> WavReader::read(std::span<float> out, std::size_t kept) {
    const std::size_t sample_bytes = float_samples_ ? 4 : 2;
    const std::size_t frame_bytes = channels_ * sample_bytes;
    // Rounds down to whole frames: 8,191 floats with 2 channels kept take 4,095. Open refuses a
    // file with no channels, which keeps the divisor above 0.
    const auto frames = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() / kept, frames_left_));
    // Whole frames are read even when one channel is kept; the loop below steps over the others.
    std::vector<unsigned char> bytes(frames * frame_bytes);
    if (!in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return failure("can't read " + path_);
    }
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < kept; ++c) {
            const unsigned char* p = bytes.data() + i * frame_bytes + c * sample_bytes;
            float& v = out[i * kept + c];
            if (float_samples_) {
                const std::uint32_t bits = le32(p);
                // Copies the bit pattern, where a plain conversion would turn the integer's value
                // into a float.
                std::memcpy(&v, &bits, 4);
                v = finite_or_silence(v);
            } else {
                // Made signed before scaling, so 0x8000 gives -1.0 and 0x7FFF just under 1.0.
                v = static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32'768.0f;
            }
        }
    }
    frames_left_ -= frames;
    return frames;
}

}  // namespace bw::decode
