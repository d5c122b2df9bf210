// The native build has no system media library: encoding and decoding fail at their first step.
#include "platform/sound_files.h"

namespace bw {

Result<std::unique_ptr<Mp3Encoder>> open_mp3_encoder(const std::filesystem::path&) {
    return failure("Windows sound encoding couldn't start: this build has no Windows sound");
}

Result<std::unique_ptr<SoundFileDecoder>> open_sound_file(const std::filesystem::path&) {
    return failure("Windows sound decoding couldn't start: this build has no Windows sound");
}

}  // namespace bw
