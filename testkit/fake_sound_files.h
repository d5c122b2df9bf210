#pragma once
// Stand-ins for the system's MP3 encoder and sound-file decoder.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound_files.h"

namespace testkit {

// What a fake encoder was given, shared with the test.
struct Mp3Log {
    struct Write {
        std::vector<std::int16_t> samples;
        std::int64_t time = 0;
        std::int64_t duration = 0;
    };
    std::mutex mutex;
    std::vector<Write> writes;
    std::vector<std::filesystem::path> opened;
    bool finished = false;
    bool dropped = false;  // the encoder was shut down
};

struct FakeMp3Script {
    std::optional<std::string> open_failure;    // the factory's failure text
    std::optional<std::size_t> fail_write;      // the index of the write that fails ("writing: ...")
    std::optional<std::string> finish_failure;
    bool throw_on_open = false;                 // the writer thread ends abnormally while starting
    bool throw_on_write = false;                // ... or while recording
    bool touch_file = false;                    // make a file at the path as the open begins (also when it fails)
};

// A factory for start_recording that records into `log`.
bw::Mp3EncoderFactory fake_mp3_encoder(std::shared_ptr<Mp3Log> log, FakeMp3Script script = {});

struct FakeSoundFile {
    std::uint32_t channels = 1;
    std::uint32_t rate = 48'000;
    std::vector<std::vector<float>> pieces;     // interleaved
    std::optional<std::string> open_failure;
    std::optional<std::size_t> fail_read;       // the index of the read that fails
    bool throw_on_read = false;
};

// An opener for read_sound_file that decodes `file` whatever the path; `reads` counts next() calls.
bw::SoundFileOpener fake_sound_file(FakeSoundFile file, std::shared_ptr<std::size_t> reads = nullptr);

}  // namespace testkit
