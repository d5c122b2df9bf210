/*
 * Stands in for a sound card: it pulls sound from the program at the pace of real playback and
 * stores it in a WAV file. CaptureHost hands out CaptureDevice objects, whose streams each run a
 * thread that calls the program's callback every 10 ms and passes the samples to
 * WavCapture::append. The host, its devices and their streams share one WavCapture, whose mutex
 * guards the file. A stream pulls nothing until play(), and destroying it stops and joins its
 * thread.
 */
#include "testkit/win32/capture_sound.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "src/base/clock.h"

namespace bw::testbuild {
namespace {

constexpr std::uint32_t rate = 48'000;
constexpr std::uint16_t channels = 2;
constexpr std::size_t frames_a_pull = 480;  // 10 ms

void put_u32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_u16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

std::array<std::uint8_t, 44> wav_header(std::uint32_t data_bytes) {
    std::array<std::uint8_t, 44> h{};
    std::memcpy(h.data(), "RIFF", 4);
    put_u32(h.data() + 4, 36 + data_bytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put_u32(h.data() + 16, 16);
    put_u16(h.data() + 20, 1);  // PCM
    put_u16(h.data() + 22, channels);
    put_u32(h.data() + 24, rate);
    put_u32(h.data() + 28, rate * channels * 2);
    put_u16(h.data() + 32, channels * 2);
    put_u16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put_u32(h.data() + 40, data_bytes);
    return h;
}

// A short write counts as a failure. Offsets must not be negative, so the failure value of
// SetFilePointer cannot be a real position.
bool write_at(HANDLE file, LONG offset, const void* bytes, DWORD size) {
    if (SetFilePointer(file, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

class CaptureStream final : public audio::OutputStream {
public:
    CaptureStream(std::shared_ptr<WavCapture> capture, audio::F32Callback f32, audio::I16Callback i16)
        : capture_(std::move(capture)), f32_(std::move(f32)), i16_(std::move(i16)) {}
    ~CaptureStream() override {
        {
            // Set under the lock, so that the thread cannot check stop_, miss the change and then
            // sleep through the wake-up.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // The join waits for a pull in progress, and must come before pulls_ is read and the
        // callbacks are destroyed.
        if (thread_.joinable()) thread_.join();
        if (pulls_ > 0) {
            const double seconds = std::chrono::duration<double>(clock().steady_now() - started_).count();
            std::fprintf(stderr, "test build: the sound card took %.1f s of sound in %.1f s\n",
                         static_cast<double>(pulls_) * frames_a_pull / rate, seconds);
        }
    }
    Status play() override {
        started_ = clock().steady_now();
        // A second play() starts no second thread, but it does restart the time that the
        // destructor reports.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        return {};
    }

private:
    void run() {
        try {
            std::vector<float> f32(frames_a_pull * channels);
            std::vector<std::int16_t> i16(frames_a_pull * channels);
            SteadyTime next = clock().steady_now();
            for (;;) {
                {
                    // Held only while waiting: the callback below runs without the lock, so the
                    // destructor can ask for a stop during a pull.
                    std::unique_lock lock(mutex_);
                    if (clock().wait_until(wake_, lock, next, [this] { return stop_; })) return;
                }
                // Counted from the planned time and not from now, so small delays do not add up
                // and the average stays at 48,000 frames a second.
                next += std::chrono::milliseconds(10);
                // Exactly one callback is set, as each build function passes nullptr for the
                // other.
                if (f32_) {
                    f32_(f32);
                } else {
                    i16_(i16);
                    for (std::size_t k = 0; k < i16.size(); ++k) f32[k] = static_cast<float>(i16[k]) / 32768.0f;
                }
                capture_->append(f32);
                ++pulls_;
                // After a stall, go on from now rather than catching up in a burst.
                const SteadyTime now = clock().steady_now();
                // A thread 50 ms late makes up the missed pulls at once; one more than 200 ms late
                // drops them.
                if (now - next > std::chrono::milliseconds(200)) next = now;
            }
        } catch (...) {
            // The sound stops; the program hears no error, as with a card that went quiet.
        }
    }

    std::shared_ptr<WavCapture> capture_;
    audio::F32Callback f32_;
    audio::I16Callback i16_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    SteadyTime started_{};
    std::size_t pulls_ = 0;  // by the stream's thread; read after it ended
    std::thread thread_;
};

class CaptureDevice final : public audio::OutputDevice {
public:
    explicit CaptureDevice(std::shared_ptr<WavCapture> capture) : capture_(std::move(capture)) {}
    Result<std::string> name() override { return std::string("Test speakers"); }
    Result<audio::OutputConfig> default_config() override {
        return audio::OutputConfig{rate, channels, audio::SampleFormat::F32};
    }
    Result<std::unique_ptr<audio::OutputStream>> build_f32_stream(const audio::OutputConfig& config,
                                                                  audio::F32Callback data,
                                                                  audio::ErrorCallback) override {
        // run() pulls and wav_header describes this one format, so another would be stored at the
        // wrong speed or channel count.
        if (config.sample_rate != rate || config.channels != channels) return failure("the format isn't supported");
        return std::make_unique<CaptureStream>(capture_, std::move(data), nullptr);
    }
    Result<std::unique_ptr<audio::OutputStream>> build_i16_stream(const audio::OutputConfig& config,
                                                                  audio::I16Callback data,
                                                                  audio::ErrorCallback) override {
        if (config.sample_rate != rate || config.channels != channels) return failure("the format isn't supported");
        return std::make_unique<CaptureStream>(capture_, nullptr, std::move(data));
    }

private:
    std::shared_ptr<WavCapture> capture_;
};

}  // namespace

WavCapture::~WavCapture() {
    // The header needs no last update here, as append rewrites it after each block.
    if (file_) CloseHandle(static_cast<HANDLE>(file_));
}

void WavCapture::append(std::span<const float> samples) {
    std::lock_guard lock(mutex_);
    // With no path the sound is dropped, and after one failure nothing more is tried.
    if (!path_ || failed_) return;
    if (!file_) {
        // Opened at the first sound, so a silent run leaves an older file as it was; after that
        // CREATE_ALWAYS empties it. The sharing flags let other programs read the file while it
        // grows.
        const HANDLE f = CreateFileW(path_->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            failed_ = true;
            return;
        }
        file_ = f;
    }
    const auto file = static_cast<HANDLE>(file_);
    std::vector<std::int16_t> pcm(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // NaN passes through clamp unchanged and has no integer value to round to, so samples that
        // are not finite become silence.
        const float v = std::isfinite(samples[k]) ? std::clamp(samples[k], -1.0f, 1.0f) : 0.0f;
        pcm[k] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
    }
    const auto bytes = static_cast<DWORD>(pcm.size() * sizeof(std::int16_t));
    // The limit, about 2.7 hours at 192,000 bytes a second, also keeps 44 + data_bytes_ within a
    // LONG.
    if (data_bytes_ > 0x7000'0000u) return;  // hours of sound: keep the file a valid WAV
    // Samples first, header second: if the program ends between the two, the header counts only
    // sound that is already in the file.
    if (!write_at(file, static_cast<LONG>(44 + data_bytes_), pcm.data(), bytes)) {
        failed_ = true;
        return;
    }
    data_bytes_ += bytes;
    const auto header = wav_header(data_bytes_);
    if (!write_at(file, 0, header.data(), static_cast<DWORD>(header.size()))) failed_ = true;
}

Result<std::vector<std::unique_ptr<audio::OutputDevice>>> CaptureHost::output_devices() {
    std::vector<std::unique_ptr<audio::OutputDevice>> list;
    list.push_back(std::make_unique<CaptureDevice>(capture_));
    return list;
}

std::unique_ptr<audio::OutputDevice> CaptureHost::default_output_device() {
    return std::make_unique<CaptureDevice>(capture_);
}

}  // namespace bw::testbuild
