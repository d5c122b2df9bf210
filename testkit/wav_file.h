#pragma once
// A small WAV writer for tests that need real sound files: 16-bit PCM or 32-bit float.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace testkit {

// The bytes of a WAV file holding `interleaved` (full scale ±1) with `channels` channels.
std::string wav_bytes(std::uint16_t channels, std::uint32_t rate, std::span<const float> interleaved,
                      bool float_samples = false);
bool write_wav(const std::filesystem::path& path, std::uint16_t channels, std::uint32_t rate,
               std::span<const float> interleaved, bool float_samples = false);

}  // namespace testkit
