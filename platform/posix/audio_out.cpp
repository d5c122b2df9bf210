// The native build plays no sound: it lists no output devices.
#include "platform/audio_out.h"

namespace bw::audio {
namespace {

class NoAudioHost final : public AudioHost {
public:
    Result<std::vector<std::unique_ptr<OutputDevice>>> output_devices() override {
        return std::vector<std::unique_ptr<OutputDevice>>{};
    }
    std::unique_ptr<OutputDevice> default_output_device() override { return nullptr; }
};

}  // namespace

AudioHost& system_audio_host() {
    static NoAudioHost host;
    return host;
}

}  // namespace bw::audio
