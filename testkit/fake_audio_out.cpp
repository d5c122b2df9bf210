/*
 * Turns each setup in the host's list into an output device and lets a test act as the sound card.
 * A successful build makes one FakeStream, shared by the returned stream object and the host's
 * last_stream, so the test can still read the record after the stream object is gone. No thread
 * runs here: the callbacks are called inside pull, pull_samples and fail, on the caller's thread.
 */
#include "testkit/fake_audio_out.h"

#include <utility>

namespace testkit {
namespace {

class FakeOutputStream final : public bw::audio::OutputStream {
public:
    FakeOutputStream(std::shared_ptr<FakeStream> s, std::optional<std::string> play_failure)
        : stream_(std::move(s)), play_failure_(std::move(play_failure)) {}
    ~FakeOutputStream() override {
        // The shared record outlives this object, so the test learns from it that the stream was
        // destroyed.
        stream_->playing = false;
        stream_->dropped = true;
    }
    bw::Status play() override {
        if (play_failure_) return bw::failure(*play_failure_);
        stream_->playing = true;
        return {};
    }

private:
    std::shared_ptr<FakeStream> stream_;
    std::optional<std::string> play_failure_;
};

class FakeOutputDevice final : public bw::audio::OutputDevice {
public:
    FakeOutputDevice(FakeAudioHost& host, FakeDeviceSetup setup) : host_(host), setup_(std::move(setup)) {}
    bw::Result<std::string> name() override {
        if (!setup_.name) return bw::failure("the name can't be read");
        return *setup_.name;
    }
    bw::Result<bw::audio::OutputConfig> default_config() override {
        if (!setup_.config) return bw::failure(setup_.config_failure);
        return *setup_.config;
    }
    bw::Result<std::unique_ptr<bw::audio::OutputStream>> build_f32_stream(const bw::audio::OutputConfig& config,
                                                                          bw::audio::F32Callback data,
                                                                          bw::audio::ErrorCallback error) override {
        // The empty i16 callback marks this as a float stream; pull_samples picks the format by
        // which callback is set.
        return build(config, std::move(data), {}, std::move(error));
    }
    bw::Result<std::unique_ptr<bw::audio::OutputStream>> build_i16_stream(const bw::audio::OutputConfig& config,
                                                                          bw::audio::I16Callback data,
                                                                          bw::audio::ErrorCallback error) override {
        return build(config, {}, std::move(data), std::move(error));
    }

private:
    bw::Result<std::unique_ptr<bw::audio::OutputStream>> build(const bw::audio::OutputConfig& config,
                                                               bw::audio::F32Callback f32, bw::audio::I16Callback i16,
                                                               bw::audio::ErrorCallback error) {
        // A failed build returns before the host is touched, so last_stream and last_opened still
        // tell of the previous successful one.
        if (setup_.build_failure) return bw::failure(*setup_.build_failure);
        auto s = std::make_shared<FakeStream>();
        s->config = config;
        s->f32 = std::move(f32);
        s->i16 = std::move(i16);
        s->error = std::move(error);
        host_.last_stream = s;
        host_.last_opened = setup_.name;
        return std::unique_ptr<bw::audio::OutputStream>(std::make_unique<FakeOutputStream>(s, setup_.play_failure));
    }

    // Held by reference: the host must outlive its devices, because build writes to it.
    FakeAudioHost& host_;
    FakeDeviceSetup setup_;
};

}  // namespace

// With 2 channels, 480 frames become 960 interleaved samples.
void FakeStream::pull(std::size_t frames) { pull_samples(frames * config.channels); }

void FakeStream::pull_samples(std::size_t samples) {
    if (f32) {
        // The filler lies far outside the usual -1 to 1, so a sample the callback leaves unwritten
        // stands out in f32_out.
        std::vector<float> buffer(samples, -99.0f);
        f32(buffer);
        f32_out.insert(f32_out.end(), buffer.begin(), buffer.end());
    } else if (i16) {
        std::vector<std::int16_t> buffer(samples, -99);
        i16(buffer);
        i16_out.insert(i16_out.end(), buffer.begin(), buffer.end());
    }
}

void FakeStream::fail(const std::string& text) {
    if (error) error(text);
}

bw::Result<std::vector<std::unique_ptr<bw::audio::OutputDevice>>> FakeAudioHost::output_devices() {
    if (list_failure) return bw::failure(*list_failure);
    std::vector<std::unique_ptr<bw::audio::OutputDevice>> out;
    // The device takes its own copy of the setup, so later edits to the list don't reach it.
    for (const auto& setup : devices) out.push_back(std::make_unique<FakeOutputDevice>(*this, setup));
    return out;
}

std::unique_ptr<bw::audio::OutputDevice> FakeAudioHost::default_output_device() {
    // An index past the end counts as having no default device.
    if (!default_device || *default_device >= devices.size()) return nullptr;
    return std::make_unique<FakeOutputDevice>(*this, devices[*default_device]);
}

}  // namespace testkit
