// MP3 writing through Media Foundation's sink writer and sound-file reading through its source
// reader. Each object prepares COM (multithreaded) and starts Media Foundation on the thread that
// makes it, and shuts both down again when it is dropped on that thread.
#include "platform/sound_files.h"

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <mferror.h>
#include <wrl/client.h>

#include <cstring>
#include <string>

#include "platform/win32/errors.h"

namespace bw {
namespace {

using Microsoft::WRL::ComPtr;

// MFStartup is given this version, so a build against headers set for another one stops here
// instead of meeting it at run time.
static_assert(MF_VERSION == 0x20070);

constexpr UINT32 mp3_rate = 48'000;
constexpr UINT32 mp3_channels = 2;
constexpr UINT32 mp3_bytes_per_second = 16'000;  // 128 kbit/s

// "{step}: {the system's description}", trailing white space removed.
std::string mf_error_text(const char* step, HRESULT hr) {
    return std::string(step) + ": " + system_error_text(static_cast<unsigned long>(hr));
}

// COM and Media Foundation for the current thread, for the life of one object.
class MediaFoundation {
public:
    MediaFoundation() = default;
    MediaFoundation(const MediaFoundation&) = delete;
    MediaFoundation& operator=(const MediaFoundation&) = delete;
    ~MediaFoundation() {
        // Undone in the reverse order of start, and only the parts that succeeded, since each
        // successful start needs exactly one matching call.
        if (mf_started_) MFShutdown();
        if (SUCCEEDED(com_)) CoUninitialize();
    }
    // COM's answer only matters through Media Foundation's start, which fails without it.
    HRESULT start() {
        // Kept for the destructor. S_FALSE, for a thread already prepared the same way, is a
        // success and needs its CoUninitialize too. A thread prepared in another mode gives a
        // failure that must not be balanced, and its COM is used as it is.
        com_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const HRESULT hr = MFStartup(MF_VERSION, MFSTARTUP_FULL);
        mf_started_ = SUCCEEDED(hr);
        return hr;
    }

private:
    HRESULT com_ = E_FAIL;
    bool mf_started_ = false;
};

// Used in a fixed order: open once, write as often as needed, then finish. The encoder is made by
// open_mp3_encoder, which hands it out only after open has succeeded, so write and finish can rely
// on writer_ being set.
class MfMp3Encoder final : public Mp3Encoder {
public:
    ~MfMp3Encoder() override {
        writer_.Reset();  // before Media Foundation shuts down
    }

    // Sets up the two ends of the encoder: the output type says what the file holds, the input
    // type what write will pass. The stream must be added before its input type is set, and both
    // must be done before BeginWriting.
    Status open(const std::filesystem::path& path) {
        HRESULT hr = mf_.start();
        if (FAILED(hr)) return failure(mf_error_text("Windows sound encoding couldn't start", hr));
        // With no byte stream or attributes given, the writer picks the container from the path's
        // extension.
        hr = MFCreateSinkWriterFromURL(path.wstring().c_str(), nullptr, nullptr, writer_.GetAddressOf());
        if (FAILED(hr)) return failure(mf_error_text("the file couldn't be made", hr));

        ComPtr<IMFMediaType> out;
        hr = MFCreateMediaType(out.GetAddressOf());
        if (SUCCEEDED(hr)) hr = out->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        if (SUCCEEDED(hr)) hr = out->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_MP3);
        if (SUCCEEDED(hr)) hr = out->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, mp3_rate);
        if (SUCCEEDED(hr)) hr = out->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, mp3_channels);
        if (SUCCEEDED(hr)) hr = out->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, mp3_bytes_per_second);
        if (FAILED(hr)) return failure(mf_error_text("setup", hr));
        // Fills stream_, the index that the input type and each later sample refer to.
        hr = writer_->AddStream(out.Get(), &stream_);
        if (FAILED(hr)) return failure(mf_error_text("Windows has no MP3 encoder for this", hr));

        ComPtr<IMFMediaType> in;
        hr = MFCreateMediaType(in.GetAddressOf());
        if (SUCCEEDED(hr)) hr = in->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        if (SUCCEEDED(hr)) hr = in->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
        if (SUCCEEDED(hr)) hr = in->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, mp3_rate);
        if (SUCCEEDED(hr)) hr = in->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, mp3_channels);
        if (SUCCEEDED(hr)) hr = in->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
        // One frame is 2 channels of 2 bytes, so 4 bytes, which makes the rate below 48,000 * 4 =
        // 192,000 bytes a second. These values have to agree with the 16-bit stereo set above.
        if (SUCCEEDED(hr)) hr = in->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 4);
        if (SUCCEEDED(hr)) hr = in->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, mp3_rate * 4);
        if (FAILED(hr)) return failure(mf_error_text("setup", hr));
        hr = writer_->SetInputMediaType(stream_, in.Get(), nullptr);
        if (FAILED(hr)) return failure(mf_error_text("the MP3 encoder didn't take the sound", hr));
        hr = writer_->BeginWriting();
        if (FAILED(hr)) return failure(mf_error_text("writing couldn't start", hr));
        return {};
    }

    // Wraps the samples in a buffer and a sample of their own, so the span is free again on
    // return. Samples are interleaved, and time and duration count 100 ns: 960 values are 480
    // frames, 1,920 bytes, 10 ms and a duration of 100,000. Each step runs only if those before it
    // succeeded, so hr holds the first failure.
    Status write(std::span<const std::int16_t> samples, std::int64_t time, std::int64_t duration) override {
        const auto bytes = static_cast<DWORD>(samples.size() * sizeof(std::int16_t));
        ComPtr<IMFMediaBuffer> buffer;
        HRESULT hr = MFCreateMemoryBuffer(bytes, buffer.GetAddressOf());
        BYTE* data = nullptr;
        if (SUCCEEDED(hr)) hr = buffer->Lock(&data, nullptr, nullptr);
        if (SUCCEEDED(hr)) {
            std::memcpy(data, samples.data(), bytes);
            hr = buffer->Unlock();
        }
        // A new buffer reports a current length of 0 whatever its capacity, so without this the
        // writer would see no sound in it.
        if (SUCCEEDED(hr)) hr = buffer->SetCurrentLength(bytes);
        ComPtr<IMFSample> sample;
        if (SUCCEEDED(hr)) hr = MFCreateSample(sample.GetAddressOf());
        if (SUCCEEDED(hr)) hr = sample->AddBuffer(buffer.Get());
        if (SUCCEEDED(hr)) hr = sample->SetSampleTime(time);
        if (SUCCEEDED(hr)) hr = sample->SetSampleDuration(duration);
        if (SUCCEEDED(hr)) hr = writer_->WriteSample(stream_, sample.Get());
        if (FAILED(hr)) return failure(mf_error_text("writing", hr));
        return {};
    }

    // Has the writer encode what is still waiting and complete the file. It comes after the last
    // write; an encoder dropped without it leaves the file unfinished.
    Status finish() override {
        const HRESULT hr = writer_->Finalize();
        if (FAILED(hr)) return failure(mf_error_text("the file couldn't be finished", hr));
        return {};
    }

private:
    MediaFoundation mf_;  // declared first: shut down last
    ComPtr<IMFSinkWriter> writer_;
    DWORD stream_ = 0;
};

constexpr DWORD first_audio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);

// Gives the first audio stream of a file as interleaved floats, block by block. The file's own
// channel count and rate are kept, so callers ask channels() and rate() instead of assuming them.
class MfSoundFileDecoder final : public SoundFileDecoder {
public:
    // The reader has to be released while Media Foundation is still running, so it goes before mf_
    // is destroyed.
    ~MfSoundFileDecoder() override { reader_.Reset(); }

    Status open(const std::filesystem::path& path) {
        HRESULT hr = mf_.start();
        if (FAILED(hr)) return failure(mf_error_text("Windows sound decoding couldn't start", hr));
        hr = MFCreateSourceReaderFromURL(path.wstring().c_str(), nullptr, reader_.GetAddressOf());
        if (FAILED(hr)) return failure(mf_error_text("Windows can't play that file", hr));
        ComPtr<IMFMediaType> wanted;
        hr = MFCreateMediaType(wanted.GetAddressOf());
        if (SUCCEEDED(hr)) hr = wanted->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        // Only the kind of sound is asked for. The reader finds a decoder that gives floats, and
        // leaves out the rate and channels so that they follow the file.
        if (SUCCEEDED(hr)) hr = wanted->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
        if (FAILED(hr)) return failure(mf_error_text("setup", hr));
        hr = reader_->SetCurrentMediaType(first_audio, nullptr, wanted.Get());
        if (FAILED(hr)) return failure(mf_error_text("the sound couldn't be read", hr));
        ComPtr<IMFMediaType> current;
        // Read back after the request, because this type is the complete one, with the rate and
        // channel count the decoder will really deliver.
        hr = reader_->GetCurrentMediaType(first_audio, current.GetAddressOf());
        if (FAILED(hr)) return failure(mf_error_text("the sound couldn't be read", hr));
        UINT32 channels = 0;
        hr = current->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
        if (SUCCEEDED(hr)) hr = current->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate_);
        if (FAILED(hr)) return failure(mf_error_text("setup", hr));
        // At least 1, so that a caller can divide by it to get frames from values.
        channels_ = channels == 0 ? 1 : channels;
        return {};
    }

    std::uint32_t channels() const override { return channels_; }
    std::uint32_t rate() const override { return rate_; }

    // Gives the next block, an empty optional at the end, or a failure. Once ended_ is set,
    // further calls return the empty optional without touching the reader.
    Result<std::optional<std::vector<float>>> next() override {
        while (!ended_) {
            DWORD flags = 0;
            ComPtr<IMFSample> sample;
            HRESULT hr = reader_->ReadSample(first_audio, 0, nullptr, &flags, nullptr, sample.GetAddressOf());
            if (FAILED(hr)) return failure(mf_error_text("the sound couldn't be read", hr));
            if (flags & MF_SOURCE_READERF_ERROR) return failure(mf_error_text("the sound couldn't be read", E_FAIL));
            // Only noted here, since the same read may still carry a sample; that one is returned
            // first and the end is reported by the next call.
            if (flags & MF_SOURCE_READERF_ENDOFSTREAM) ended_ = true;
            // A read can succeed without a sample, for instance at a gap in the stream, so the
            // loop reads again unless the end was reached.
            if (!sample) continue;
            ComPtr<IMFMediaBuffer> buffer;
            // A sample may consist of several buffers; this joins them so that one lock covers all
            // of its data.
            hr = sample->ConvertToContiguousBuffer(buffer.GetAddressOf());
            if (FAILED(hr)) return failure(mf_error_text("reading", hr));
            BYTE* data = nullptr;
            DWORD length = 0;
            hr = buffer->Lock(&data, nullptr, &length);
            if (FAILED(hr)) return failure(mf_error_text("reading", hr));
            // The length is in bytes: 4,096 bytes give 1,024 values, or 512 stereo frames. The
            // values are copied because the locked memory can't be used after Unlock.
            std::vector<float> values(length / sizeof(float));
            std::memcpy(values.data(), data, values.size() * sizeof(float));
            hr = buffer->Unlock();
            if (FAILED(hr)) return failure(mf_error_text("reading", hr));
            return std::optional<std::vector<float>>(std::move(values));
        }
        return std::optional<std::vector<float>>{};
    }

private:
    MediaFoundation mf_;
    ComPtr<IMFSourceReader> reader_;
    std::uint32_t channels_ = 1;
    UINT32 rate_ = 0;
    bool ended_ = false;
};

}  // namespace

Result<std::unique_ptr<Mp3Encoder>> open_mp3_encoder(const std::filesystem::path& path) {
    auto encoder = std::make_unique<MfMp3Encoder>();
    // On failure the half-opened encoder is dropped on return, and its destructor undoes whatever
    // had been started.
    if (auto opened = encoder->open(path); !opened) return failure(opened.error());
    return std::unique_ptr<Mp3Encoder>(std::move(encoder));
}

Result<std::unique_ptr<SoundFileDecoder>> open_sound_file(const std::filesystem::path& path) {
    auto decoder = std::make_unique<MfSoundFileDecoder>();
    // Handled as for the encoder: the caller gets either a decoder ready for next() or only the
    // error text.
    if (auto opened = decoder->open(path); !opened) return failure(opened.error());
    return std::unique_ptr<SoundFileDecoder>(std::move(decoder));
}

}  // namespace bw
