/*
 * Writes stereo sound to a temporary file and moves it to its wanted name at the end. Creation
 * puts down a header for zero bytes, each write appends samples and counts them, and finishing
 * rewrites the header with that count before the move. One flag marks that the temporary file is
 * no longer this writer's to remove, whether it was moved, deleted after an error or passed to
 * another writer.
 */
#include "tools/decode/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "src/base/system.h"
#include "src/base/unicode.h"

namespace bw::decode {

namespace {

constexpr std::uint32_t frame_rate = 48'000;
constexpr std::uint64_t frame_bytes = 4;  // two 16-bit samples
constexpr std::size_t header_bytes = 44;

void put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, static_cast<std::uint16_t>(v & 0xffff));
    put16(s, static_cast<std::uint16_t>(v >> 16));
}

std::string header(std::uint32_t data_bytes) {
    std::string s;
    s += "RIFF";
    // The RIFF size leaves out its own 8 bytes, so it is the other 36 header bytes plus the sound:
    // 40 for a single frame.
    put32(s, 36 + data_bytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);  // PCM
    put16(s, 2);
    put32(s, frame_rate);
    put32(s, frame_rate * frame_bytes);
    put16(s, frame_bytes);
    put16(s, 16);
    s += "data";
    put32(s, data_bytes);
    return s;
}

std::int16_t pcm(float v) {
    // Clamping lets NaN through and rounding it gives no defined value, so it becomes silence
    // here. Otherwise 0.5 gives 16,384 and -1.0 gives -32,767.
    if (std::isnan(v)) return 0;
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

WavWriter::WavWriter(std::filesystem::path path, std::filesystem::path temp, std::uint64_t data_limit)
    : path_(std::move(path)), temp_(std::move(temp)), data_limit_(std::min(data_limit, format_limit) / frame_bytes * frame_bytes) {}

Result<WavWriter> WavWriter::create(const std::filesystem::path& path, std::uint64_t data_limit) {
    std::filesystem::path temp = path;
    temp += ".part";
    WavWriter writer(path, temp, data_limit);
    writer.out_.open(temp, std::ios::binary | std::ios::trunc);
    if (!writer.out_) return failure(std::string("the file couldn't be made: ") + std::strerror(errno));
    const std::string open_header = header(0);
    writer.out_.write(open_header.data(), static_cast<std::streamsize>(open_header.size()));
    if (!writer.out_) return failure(writer.fail("the file couldn't be written").error());
    return writer;
}

// Marks the source as finished, or its destructor would delete the temporary file the new writer
// is still filling.
WavWriter::WavWriter(WavWriter&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      out_(std::move(other.out_)),
      data_limit_(other.data_limit_),
      data_bytes_(other.data_bytes_),
      full_(other.full_),
      finished_(std::exchange(other.finished_, true)),
      bytes_(std::move(other.bytes_)) {}

WavWriter::~WavWriter() {
    if (finished_) return;
    out_.close();
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
}

// Always returns a failure. Afterwards writes quietly take nothing, and finishing reports an
// error.
Status WavWriter::fail(const std::string& why) {
    out_.close();
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    finished_ = true;  // nothing left to clean up
    return failure(why);
}

Status WavWriter::write(std::span<const StereoFrame> frames) {
    if (full_ || finished_) return {};
    // The limit and the count are both multiples of 4, so no part of a frame is lost. With a limit
    // of 12 and 8 bytes written, one frame of three still goes in and the writer is full; a block
    // that fits exactly doesn't mark it full.
    const std::uint64_t room = (data_limit_ - data_bytes_) / frame_bytes;
    if (frames.size() > room) {
        frames = frames.first(static_cast<std::size_t>(room));
        full_ = true;
    }
    bytes_.clear();
    for (const auto& frame : frames) {
        put16(bytes_, static_cast<std::uint16_t>(pcm(frame[0])));
        put16(bytes_, static_cast<std::uint16_t>(pcm(frame[1])));
    }
    out_.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    if (!out_) return fail("the file couldn't be written");
    data_bytes_ += bytes_.size();
    return {};
}

Status WavWriter::finish() {
    if (finished_) return failure("the file was already finished");
    const std::string sizes = header(static_cast<std::uint32_t>(data_bytes_));
    // The new header is as long as the first, so it covers that one and leaves the samples alone.
    out_.seekp(0);
    out_.write(sizes.data(), static_cast<std::streamsize>(sizes.size()));
    out_.flush();
    if (!out_) return fail("the file couldn't be written");
    out_.close();
    // Closing can still fail on buffered data, so it is checked before the file takes its final
    // name.
    if (!out_) return fail("the file couldn't be written");
    if (auto moved = replace_file(temp_, path_); !moved) return fail(moved.error());
    finished_ = true;
    return {};
}

}  // namespace bw::decode
