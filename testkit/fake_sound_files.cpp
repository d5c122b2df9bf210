/*
 * Plays a scripted MP3 encoder and sound-file decoder through factories that the code under test
 * calls with a path. Each factory holds copies of its script and shares a log or read counter with
 * the test, so results can be read after the encoder or decoder is destroyed. Scripts choose where
 * an open, write, read or finish fails or throws. The encoder log has a mutex, which the test
 * should also hold if it reads while another thread writes; the read counter has none.
 */
#include "testkit/fake_sound_files.h"

#include <fstream>
#include <stdexcept>
#include <utility>

namespace testkit {
namespace {

class FakeMp3Encoder final : public bw::Mp3Encoder {
public:
    FakeMp3Encoder(std::shared_ptr<Mp3Log> log, FakeMp3Script script) : log_(std::move(log)), script_(std::move(script)) {}
    ~FakeMp3Encoder() override {
        std::lock_guard lock(log_->mutex);
        log_->dropped = true;
    }
    bw::Status write(std::span<const std::int16_t> samples, std::int64_t time, std::int64_t duration) override {
        if (script_.throw_on_write) throw std::runtime_error("encoder broke");
        std::lock_guard lock(log_->mutex);
        // The index counts recorded writes, and a failed one isn't recorded, so with fail_write 2
        // the third write fails and so do later ones.
        if (script_.fail_write && *script_.fail_write == log_->writes.size()) {
            return bw::failure("writing: the disk is full");
        }
        log_->writes.push_back({{samples.begin(), samples.end()}, time, duration});
        return {};
    }
    bw::Status finish() override {
        std::lock_guard lock(log_->mutex);
        // A scripted failure leaves `finished` false.
        if (script_.finish_failure) return bw::failure(*script_.finish_failure);
        log_->finished = true;
        return {};
    }

private:
    std::shared_ptr<Mp3Log> log_;
    FakeMp3Script script_;
};

class FakeDecoder final : public bw::SoundFileDecoder {
public:
    FakeDecoder(FakeSoundFile file, std::shared_ptr<std::size_t> reads) : file_(std::move(file)), reads_(std::move(reads)) {}
    std::uint32_t channels() const override { return file_.channels; }
    std::uint32_t rate() const override { return file_.rate; }
    bw::Result<std::optional<std::vector<float>>> next() override {
        // Counted before the outcome is known, so failed reads use up an index: with fail_read 1
        // the second call fails and the third gives pieces[2].
        const std::size_t index = (*reads_)++;
        if (file_.throw_on_read) throw std::runtime_error("decoder broke");
        if (file_.fail_read && *file_.fail_read == index) return bw::failure("the sound couldn't be read: bad data");
        // An empty optional inside a successful result means the end of the sound.
        if (index >= file_.pieces.size()) return std::optional<std::vector<float>>{};
        return std::optional<std::vector<float>>{file_.pieces[index]};
    }

private:
    FakeSoundFile file_;
    std::shared_ptr<std::size_t> reads_;
};

}  // namespace

bw::Mp3EncoderFactory fake_mp3_encoder(std::shared_ptr<Mp3Log> log, FakeMp3Script script) {
    return [log, script](const std::filesystem::path& path) -> bw::Result<std::unique_ptr<bw::Mp3Encoder>> {
        {
            std::lock_guard lock(log->mutex);
            // Logged before the scripted failures, so attempts that fail are listed too.
            log->opened.push_back(path);
        }
        // The temporary stream closes at the end of this statement, so the one-byte file exists
        // before a throw or failure below.
        if (script.touch_file) std::ofstream(path, std::ios::binary).put('\0');
        if (script.throw_on_open) throw std::runtime_error("encoder broke");
        if (script.open_failure) return bw::failure(*script.open_failure);
        return std::make_unique<FakeMp3Encoder>(log, script);
    };
}

bw::SoundFileOpener fake_sound_file(FakeSoundFile file, std::shared_ptr<std::size_t> reads) {
    // One counter serves all decoders from this opener and isn't reset, so a second open carries
    // on from the index the first reached.
    if (!reads) reads = std::make_shared<std::size_t>(0);
    return [file, reads](const std::filesystem::path&) -> bw::Result<std::unique_ptr<bw::SoundFileDecoder>> {
        if (file.open_failure) return bw::failure(*file.open_failure);
        return std::make_unique<FakeDecoder>(file, reads);
    };
}

}  // namespace testkit
