#pragma once
// Sound output: the system's output devices, their names and default configuration, and an output
// stream of 16-bit integer or 32-bit float samples that pulls its samples through a data callback
// on the library's own thread and reports a lost device through an error callback.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/result.h"

namespace bw::audio {

enum class SampleFormat : std::uint8_t { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64 };

// "i8" ... "f64".
std::string_view sample_format_name(SampleFormat format);

struct OutputConfig {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::F32;
};

// Each call fills the whole buffer with interleaved samples of the stream's channel count.
using F32Callback = std::function<void(std::span<float>)>;
using I16Callback = std::function<void(std::span<std::int16_t>)>;
// Called on the library's thread when the stream fails (the device is gone, for example).
using ErrorCallback = std::function<void(const std::string&)>;

// A built output stream; dropping it stops the sound and ends its thread.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual Status play() = 0;
};

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    virtual Result<std::string> name() = 0;
    virtual Result<OutputConfig> default_config() = 0;
    // The stream uses the configuration's rate and channel count, the library's default buffer size.
    virtual Result<std::unique_ptr<OutputStream>> build_f32_stream(const OutputConfig& config, F32Callback data,
                                                                   ErrorCallback error) = 0;
    virtual Result<std::unique_ptr<OutputStream>> build_i16_stream(const OutputConfig& config, I16Callback data,
                                                                   ErrorCallback error) = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;
    // The output devices in the system's order; a failure text when they can't be listed.
    virtual Result<std::vector<std::unique_ptr<OutputDevice>>> output_devices() = 0;
    // The default output device; none when there is none.
    virtual std::unique_ptr<OutputDevice> default_output_device() = 0;
};

// The system's sound output (WASAPI on Windows; the native build has no devices).
AudioHost& system_audio_host();

// The process-wide sound output: the system's unless a test build put another in place.
AudioHost& audio_host();
// Puts `host` in place (nullptr restores the system's). Before any sound opens.
void set_audio_host(AudioHost* host);

}  // namespace bw::audio
