/*
 * Builds a whole WAV file in memory, a 44-byte header and then the samples, and writes it out in
 * one go. The numbers are put together byte by byte, lowest first as the format asks, so the
 * result does not depend on the machine's byte order.
 */
#include "testkit/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace testkit {
namespace {

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

std::string wav_bytes(std::uint16_t channels, std::uint32_t rate, std::span<const float> interleaved,
                      bool float_samples) {
    const std::uint16_t bytes_per_sample = float_samples ? 4 : 2;
    const auto data_bytes = static_cast<std::uint32_t>(interleaved.size() * bytes_per_sample);
    std::string out = "RIFF";
    // Counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk and 8 for the
    // data chunk's heading, then the samples.
    put32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, float_samples ? 3 : 1);  // IEEE float or PCM
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * channels * bytes_per_sample);
    put16(out, static_cast<std::uint16_t>(channels * bytes_per_sample));
    put16(out, static_cast<std::uint16_t>(bytes_per_sample * 8));
    out += "data";
    put32(out, data_bytes);
    for (float v : interleaved) {
        if (float_samples) {
            std::uint32_t bits;
            // Floats keep their exact bits, with no clamp: 1.0 goes out as 00 00 80 3F.
            std::memcpy(&bits, &v, 4);
            put32(out, bits);
        } else {
            // Scaling by 32767 keeps both ends in range: ±1 gives ±32767.
            const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
            put16(out, static_cast<std::uint16_t>(s));
        }
    }
    return out;
}

bool write_wav(const std::filesystem::path& path, std::uint16_t channels, std::uint32_t rate,
               std::span<const float> interleaved, bool float_samples) {
    std::ofstream file(path, std::ios::binary);
    const std::string bytes = wav_bytes(channels, rate, interleaved, float_samples);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False too when the path could not be opened, as the stream then ignores the write.
    return static_cast<bool>(file);
}

}  // namespace testkit
