#pragma once
// A pull-driven stand-in for the sound output: devices with chosen names and configurations,
// and streams that the test drives by asking for frames, which it records.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_out.h"

namespace testkit {

struct FakeDeviceSetup {
    std::optional<std::string> name;                // none: the name can't be read
    std::optional<bw::audio::OutputConfig> config;  // none: config_failure is given
    std::string config_failure = "the device is busy";
    std::optional<std::string> build_failure;
    std::optional<std::string> play_failure;
};

// The last stream a fake device built, for the test to drive.
struct FakeStream {
    bw::audio::OutputConfig config;
    bw::audio::F32Callback f32;
    bw::audio::I16Callback i16;
    bw::audio::ErrorCallback error;
    bool playing = false;
    bool dropped = false;
    std::vector<float> f32_out;           // every sample pulled so far
    std::vector<std::int16_t> i16_out;

    // Asks the callback for `frames` device frames and records them.
    void pull(std::size_t frames);
    // The same with a buffer of `samples` values (a last frame may be cut short).
    void pull_samples(std::size_t samples);
    void fail(const std::string& text = "the device was removed");
};

class FakeAudioHost final : public bw::audio::AudioHost {
public:
    std::vector<FakeDeviceSetup> devices;
    std::optional<std::size_t> default_device;  // index into devices
    std::optional<std::string> list_failure;
    std::shared_ptr<FakeStream> last_stream;
    std::optional<std::string> last_opened;     // name of the device that built the last stream

    bw::Result<std::vector<std::unique_ptr<bw::audio::OutputDevice>>> output_devices() override;
    std::unique_ptr<bw::audio::OutputDevice> default_output_device() override;
};

}  // namespace testkit
