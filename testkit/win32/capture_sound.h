#pragma once
// The test build's sound card: one device, "Test speakers", 48 kHz stereo 32-bit float, whose
// streams are pulled on their own thread at real-time pace. What they give is written as 16-bit
// WAV to one file, its header kept up to date after every piece so a reader can take the file
// at any moment.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "platform/audio_out.h"

namespace bw::testbuild {

class WavCapture {
public:
    explicit WavCapture(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}
    ~WavCapture();
    // Appends interleaved stereo samples (full scale ±1).
    void append(std::span<const float> samples);

private:
    std::mutex mutex_;
    std::optional<std::filesystem::path> path_;
    void* file_ = nullptr;  // the open file's handle
    bool failed_ = false;
    std::uint32_t data_bytes_ = 0;
};

class CaptureHost final : public audio::AudioHost {
public:
    explicit CaptureHost(std::optional<std::filesystem::path> wav) : capture_(std::make_shared<WavCapture>(std::move(wav))) {}
    Result<std::vector<std::unique_ptr<audio::OutputDevice>>> output_devices() override;
    std::unique_ptr<audio::OutputDevice> default_output_device() override;

private:
    std::shared_ptr<WavCapture> capture_;
};

}  // namespace bw::testbuild
