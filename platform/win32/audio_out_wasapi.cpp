// Sound output over WASAPI in shared mode, event driven, in the device's own mix format. Each
// stream runs a render thread of its own that opens the device, fills every buffer the device
// asks for through the data callback, and reports a failure (a lost device, for example) to the
// error callback once before it ends.
#include "platform/audio_out.h"

#include <windows.h>
#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <wrl/client.h>

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/win32/errors.h"
#include "src/base/unicode.h"

namespace bw::audio {
namespace {

using Microsoft::WRL::ComPtr;

// 2 s: longer than any device period; a render thread that hears nothing for this long has lost
// its device.
constexpr DWORD device_silence_ms = 2'000;

// The device's friendly name ("Speakers (Realtek High Definition Audio)"), kept here so that no
// GUID library is needed for it.
const PROPERTYKEY device_friendly_name{{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// The cast keeps the bits of the HRESULT: a negative code such as 0x80070005 is passed on as that
// same unsigned number.
std::string hr_text(const char* what, HRESULT hr) {
    return std::string(what) + ": " + system_error_text(static_cast<unsigned long>(hr));
}

// COM for a thread that calls into the host: multithreaded, kept until the thread ends. A thread
// that already has an apartment of another kind keeps it.
void prepare_com_for_this_thread() {
    struct Apartment {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ~Apartment() {
            // S_FALSE, for a thread already initialized the same way, is a success as well and
            // needs its own CoUninitialize. A refused change of apartment is a failure and must
            // not be balanced.
            if (SUCCEEDED(hr)) CoUninitialize();
        }
    };
    // Built on the first pass of each thread and destroyed when that thread ends, so later calls
    // cost nothing and COM stays up for objects the thread still holds.
    static thread_local Apartment apartment;
    (void)apartment;
}

// The calling thread must have COM ready: the host's methods prepare it first, and the render
// thread initializes its own.
Result<ComPtr<IMMDeviceEnumerator>> make_enumerator() {
    ComPtr<IMMDeviceEnumerator> enumerator;
    const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                        IID_PPV_ARGS(enumerator.GetAddressOf()));
    if (FAILED(hr)) return failure(hr_text("the sound devices can't be listed", hr));
    return enumerator;
}

// The sample format of a mix format; none for a kind this table doesn't name.
std::optional<SampleFormat> sample_format_of(const WAVEFORMATEX& f) {
    bool is_float = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    bool is_pcm = f.wFormatTag == WAVE_FORMAT_PCM;
    // The longer structure may be read only when cbSize covers its extra fields, 40 - 18 = 22
    // bytes.
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && f.cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
        // The subformats of plain formats are their format tag in the first field of a fixed GUID.
        static const GUID base{0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
        // With its first field cleared, a plain subformat equals the base. Float sound has 3 there
        // and PCM has 1, the same numbers as the format tags; any other GUID leaves both flags
        // false.
        GUID rest = x.SubFormat;
        const unsigned long tag = rest.Data1;
        rest.Data1 = 0;
        if (std::memcmp(&rest, &base, sizeof(GUID)) == 0) {
            is_float = tag == WAVE_FORMAT_IEEE_FLOAT;
            is_pcm = tag == WAVE_FORMAT_PCM;
        }
    }
    // The width tested is that of the container. Sound with 24 valid bits in 32-bit containers
    // therefore counts as I32, which is how it lies in the buffer.
    if (is_float && f.wBitsPerSample == 32) return SampleFormat::F32;
    if (is_float && f.wBitsPerSample == 64) return SampleFormat::F64;
    if (is_pcm) {
        switch (f.wBitsPerSample) {
            case 8: return SampleFormat::U8;
            case 16: return SampleFormat::I16;
            case 24: return SampleFormat::I24;
            case 32: return SampleFormat::I32;
            case 64: return SampleFormat::I64;
            default: break;
        }
    }
    return std::nullopt;
}

// Frees the format that GetMixFormat allocates, on every way out of the scope; freeing null does
// nothing, so a failed call needs no special case.
struct MixFormat {
    WAVEFORMATEX* format = nullptr;
    ~MixFormat() { CoTaskMemFree(format); }
};

Result<ComPtr<IAudioClient>> activate_client(IMMDevice& device) {
    ComPtr<IAudioClient> client;
    const HRESULT hr = device.Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                       reinterpret_cast<void**>(client.GetAddressOf()));
    if (FAILED(hr)) return failure(hr_text("the device can't be opened", hr));
    return client;
}

// One stream and its render thread. The owner calls start_thread, then play, and each blocks until
// the render thread has stored an answer in built_ or started_. Those two and the two request
// flags are guarded by mutex_, and changed_ is signalled when one of them changes. Once playback
// has begun, a failure goes to the error callback instead. The stream must not be dropped from
// within its own callbacks, because the destructor joins the thread they run on.
class WasapiStream final : public OutputStream {
public:
    using Fill = std::function<void(BYTE* data, UINT32 frames, UINT32 channels)>;

    WasapiStream(std::wstring device_id, OutputConfig config, Fill fill, ErrorCallback error)
        : device_id_(std::move(device_id)), config_(config), fill_(std::move(fill)), error_(std::move(error)) {
        // Manual reset: once set it stays set, so the render loop sees the stop however late it
        // comes to wait.
        stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~WasapiStream() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        // The thread may be in either of two waits: the condition variable wakes it before play,
        // the event wakes it while playing. The handle is closed only after the join, as the loop
        // waits on it until then.
        changed_.notify_all();
        if (stop_event_) SetEvent(stop_event_);
        if (thread_.joinable()) thread_.join();
        if (stop_event_) CloseHandle(stop_event_);
    }

    // Starts the render thread and waits until it has set up the device or failed to.
    Status start_thread() {
        // The constructor can't return a failure, so a missing event is reported here, before a
        // thread exists.
        if (!stop_event_) return failure(hr_text("the stream can't be made", HRESULT_FROM_WIN32(GetLastError())));
        try {
            thread_ = std::thread([this] { render_main(); });
        } catch (const std::exception&) {
            return failure("the sound thread can't be started");
        }
        std::unique_lock lock(mutex_);
        // The answer may be stored before this wait begins; the predicate covers that as well as a
        // wake without cause.
        changed_.wait(lock, [&] { return built_.has_value(); });
        return *built_;
    }

    Status play() override {
        std::unique_lock lock(mutex_);
        // The first test is for no answer yet, the second for a setup that failed.
        if (!built_ || !*built_) return failure("the stream isn't ready");
        play_requested_ = true;
        changed_.notify_all();
        // This can't wait forever: a render thread that ends without an answer has render_main
        // store a failure in started_. A second play finds the first answer and returns it at
        // once.
        changed_.wait(lock, [&] { return started_.has_value(); });
        return *started_;
    }

private:
    void report_built(Status s) {
        std::lock_guard lock(mutex_);
        built_ = std::move(s);
        changed_.notify_all();
    }
    void report_started(Status s) {
        std::lock_guard lock(mutex_);
        started_ = std::move(s);
        changed_.notify_all();
    }

    void render_main() {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        HANDLE buffer_event = nullptr;
        bool failed_while_playing = false;
        std::string failure_text;
        try {
            // The event and the flag are passed by reference so that both are still known here if
            // run throws, for example out of the data callback.
            failure_text = run(buffer_event, failed_while_playing);
        } catch (...) {
            failure_text = "the sound thread failed";
            std::lock_guard lock(mutex_);
            // The exception skipped the line in run that sets the flag. A stored success in
            // started_ shows that playback had begun, so the error callback is due.
            failed_while_playing = started_.has_value() && started_->has_value();
        }
        if (buffer_event) CloseHandle(buffer_event);
        {
            std::lock_guard lock(mutex_);
            // Only missing answers are filled in, so an earlier result stays as it was. After a
            // failed setup built_ is already there and started_ receives the same text, which
            // frees whoever waits on either.
            if (!built_) built_ = failure(failure_text.empty() ? "the stream ended" : failure_text);
            if (!started_) started_ = failure(failure_text.empty() ? "the stream ended" : failure_text);
        }
        changed_.notify_all();
        // The callback runs without the mutex held. Setup and start failures don't come here,
        // because start_thread and play return those to their callers.
        if (failed_while_playing && error_) {
            // An exception leaving the thread's function would end the whole process.
            try {
                error_(failure_text);
            } catch (...) {
            }
        }
        // The COM objects were locals of run and are released by now, as they must be before COM
        // is shut down on this thread.
        if (SUCCEEDED(com)) CoUninitialize();
    }

    // Returns the failure text, empty after a normal stop.
    std::string run(HANDLE& buffer_event, bool& failed_while_playing) {
        // The device is opened anew from its id, so the COM objects used for playing are made on
        // this thread.
        auto enumerator = make_enumerator();
        if (!enumerator) return fail_build(enumerator.error());
        ComPtr<IMMDevice> device;
        HRESULT hr = (*enumerator)->GetDevice(device_id_.c_str(), device.GetAddressOf());
        if (FAILED(hr)) return fail_build(hr_text("the device is gone", hr));
        auto client = activate_client(*device.Get());
        if (!client) return fail_build(client.error());
        MixFormat mix;
        hr = (*client)->GetMixFormat(&mix.format);
        if (FAILED(hr)) return fail_build(hr_text("the device's sound format can't be read", hr));
        // The data callbacks view the buffer as the sample type and channel count of config_. If
        // the mix format changed since that was read, they would write the wrong number of bytes,
        // so the stream is refused.
        if (mix.format->nSamplesPerSec != config_.sample_rate || mix.format->nChannels != config_.channels ||
            sample_format_of(*mix.format) != config_.format) {
            return fail_build("the device's sound format has changed");
        }
        // Auto reset: each wait that wakes on it uses up the signal. render_main closes it after
        // run has returned, when the client that signals it is gone.
        buffer_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!buffer_event) return fail_build(hr_text("the stream can't be made", HRESULT_FROM_WIN32(GetLastError())));
        // In shared mode with events both times are given as 0 and the system chooses the buffer,
        // so its size has to be asked for afterwards.
        hr = (*client)->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, mix.format,
                                   nullptr);
        if (FAILED(hr)) return fail_build(hr_text("the stream can't be made", hr));
        // An event-driven client must have its event before Start, which fails otherwise.
        hr = (*client)->SetEventHandle(buffer_event);
        if (FAILED(hr)) return fail_build(hr_text("the stream can't be made", hr));
        UINT32 buffer_frames = 0;
        hr = (*client)->GetBufferSize(&buffer_frames);
        if (FAILED(hr)) return fail_build(hr_text("the stream can't be made", hr));
        ComPtr<IAudioRenderClient> render;
        hr = (*client)->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(render.GetAddressOf()));
        if (FAILED(hr)) return fail_build(hr_text("the stream can't be made", hr));
        report_built({});

        {
            std::unique_lock lock(mutex_);
            // The device is set up but silent until play asks for sound or the destructor asks for
            // the end. A stop here returns an empty text, and render_main turns that into "the
            // stream ended" for started_.
            changed_.wait(lock, [&] { return play_requested_ || stopping_; });
            if (stopping_) return {};
        }
        // The first buffer is filled before the start, so the device begins with sound.
        BYTE* data = nullptr;
        hr = render->GetBuffer(buffer_frames, &data);
        // hr carries the first failure through the steps: after one fails the later ones are
        // skipped and its code is the one reported.
        if (SUCCEEDED(hr)) {
            fill_(data, buffer_frames, config_.channels);
            hr = render->ReleaseBuffer(buffer_frames, 0);
        }
        if (SUCCEEDED(hr)) hr = (*client)->Start();
        if (FAILED(hr)) {
            const std::string text = hr_text("the stream can't be started", hr);
            // play returns this failure. The flag stays false, so the error callback is not called
            // for it as well.
            report_started(failure(text));
            return text;
        }
        report_started({});

        DWORD task_index = 0;
        // Asks for the scheduling class meant for audio work. If that is refused, task is null and
        // the loop plays on at normal priority.
        HANDLE task = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task_index);
        std::string text;
        // The stop event comes first because the lowest signalled index is the one returned, so a
        // stop wins over a buffer that is due at the same moment.
        const HANDLE events[2] = {stop_event_, buffer_event};
        for (;;) {
            const DWORD woke = WaitForMultipleObjects(2, events, FALSE, device_silence_ms);
            if (woke == WAIT_OBJECT_0) break;
            // Covers both the timeout and a failed wait.
            if (woke != WAIT_OBJECT_0 + 1) {
                text = "the device stopped asking for sound";
                break;
            }
            UINT32 padding = 0;
            hr = (*client)->GetCurrentPadding(&padding);
            if (FAILED(hr)) {
                text = hr_text("the device was lost", hr);
                break;
            }
            // The padding is what is queued and not yet played. With a buffer of 1056 frames and
            // 480 of them waiting, 576 can be written.
            const UINT32 frames = buffer_frames - padding;
            // Nothing is free yet, so no buffer is taken and the callback isn't asked for an empty
            // piece.
            if (frames == 0) continue;
            hr = render->GetBuffer(frames, &data);
            if (FAILED(hr)) {
                text = hr_text("the device was lost", hr);
                break;
            }
            // The pointer is valid only until ReleaseBuffer, and the fill must write all the
            // frames: with flags of 0 the device plays whatever the buffer holds.
            fill_(data, frames, config_.channels);
            hr = render->ReleaseBuffer(frames, 0);
            if (FAILED(hr)) {
                text = hr_text("the device was lost", hr);
                break;
            }
        }
        (*client)->Stop();
        if (task) AvRevertMmThreadCharacteristics(task);
        // A normal stop leaves the text empty, so text here means that the device failed during
        // playback.
        failed_while_playing = !text.empty();
        return text;
    }

    // Wakes start_thread with the failure and hands the same text back, so run can report and
    // return in one statement.
    std::string fail_build(std::string text) {
        report_built(failure(text));
        return text;
    }

    std::wstring device_id_;
    OutputConfig config_;
    Fill fill_;
    ErrorCallback error_;
    HANDLE stop_event_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // None means no answer yet; a stored Status is the final answer, success or failure. started_
    // works the same way.
    std::optional<Status> built_;
    std::optional<Status> started_;
    bool play_requested_ = false;
    bool stopping_ = false;
};

// One output device. It makes streams only in the device's own mix format, without conversion, and
// passes them the device's id instead of its COM pointer.
class WasapiDevice final : public OutputDevice {
public:
    explicit WasapiDevice(ComPtr<IMMDevice> device) : device_(std::move(device)) {}

    Result<std::string> name() override {
        ComPtr<IPropertyStore> store;
        HRESULT hr = device_->OpenPropertyStore(STGM_READ, store.GetAddressOf());
        if (FAILED(hr)) return failure(hr_text("the device's name can't be read", hr));
        PROPVARIANT value;
        PropVariantInit(&value);
        hr = store->GetValue(device_friendly_name, &value);
        // Stands when the read succeeds but the value is empty or not a string.
        Result<std::string> out = failure("the device has no name");
        if (FAILED(hr)) {
            out = failure(hr_text("the device's name can't be read", hr));
        } else if (value.vt == VT_LPWSTR && value.pwszVal) {
            out = utf16_to_utf8(reinterpret_cast<const char16_t*>(value.pwszVal));
        }
        // The string belongs to value, so it is cleared only after the text has been converted.
        PropVariantClear(&value);
        return out;
    }

    Result<OutputConfig> default_config() override {
        // The caller may be on another thread than the one that listed the devices.
        prepare_com_for_this_thread();
        auto client = activate_client(*device_.Get());
        if (!client) return failure(client.error());
        MixFormat mix;
        const HRESULT hr = (*client)->GetMixFormat(&mix.format);
        if (FAILED(hr)) return failure(hr_text("the device's sound format can't be read", hr));
        OutputConfig config;
        config.sample_rate = mix.format->nSamplesPerSec;
        config.channels = mix.format->nChannels;
        const auto format = sample_format_of(*mix.format);
        if (!format) return failure("the device uses a sound format that has no name here");
        config.format = *format;
        return config;
    }

    Result<std::unique_ptr<OutputStream>> build_f32_stream(const OutputConfig& config, F32Callback data,
                                                           ErrorCallback error) override {
        if (config.format != SampleFormat::F32) return failure("the device doesn't take 32-bit float sound");
        auto fill = [data = std::move(data)](BYTE* bytes, UINT32 frames, UINT32 channels) {
            // The span counts samples, not frames: 480 frames of stereo are 960 floats. Widening
            // before the multiplication keeps the product from wrapping at 32 bits.
            data(std::span<float>(reinterpret_cast<float*>(bytes), std::size_t{frames} * channels));
        };
        return build(config, std::move(fill), std::move(error));
    }

    Result<std::unique_ptr<OutputStream>> build_i16_stream(const OutputConfig& config, I16Callback data,
                                                           ErrorCallback error) override {
        if (config.format != SampleFormat::I16) return failure("the device doesn't take 16-bit sound");
        auto fill = [data = std::move(data)](BYTE* bytes, UINT32 frames, UINT32 channels) {
            data(std::span<std::int16_t>(reinterpret_cast<std::int16_t*>(bytes), std::size_t{frames} * channels));
        };
        return build(config, std::move(fill), std::move(error));
    }

private:
    Result<std::unique_ptr<OutputStream>> build(const OutputConfig& config, WasapiStream::Fill fill,
                                                ErrorCallback error) {
        wchar_t* id = nullptr;
        const HRESULT hr = device_->GetId(&id);
        if (FAILED(hr)) return failure(hr_text("the device can't be named to the system", hr));
        // The system allocates the id for the caller, so it is copied and freed before the stream
        // is made.
        std::wstring device_id(id);
        CoTaskMemFree(id);
        auto stream = std::make_unique<WasapiStream>(std::move(device_id), config, std::move(fill), std::move(error));
        // On failure the stream is destroyed on return, which joins its render thread; a caller
        // only gets a stream whose device is set up.
        if (auto built = stream->start_thread(); !built) return failure(built.error());
        return std::unique_ptr<OutputStream>(std::move(stream));
    }

    ComPtr<IMMDevice> device_;
};

class WasapiHost final : public AudioHost {
public:
    Result<std::vector<std::unique_ptr<OutputDevice>>> output_devices() override {
        prepare_com_for_this_thread();
        auto enumerator = make_enumerator();
        if (!enumerator) return failure(enumerator.error());
        ComPtr<IMMDeviceCollection> collection;
        HRESULT hr = (*enumerator)->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, collection.GetAddressOf());
        if (FAILED(hr)) return failure(hr_text("the sound devices can't be listed", hr));
        UINT count = 0;
        hr = collection->GetCount(&count);
        if (FAILED(hr)) return failure(hr_text("the sound devices can't be listed", hr));
        std::vector<std::unique_ptr<OutputDevice>> devices;
        for (UINT i = 0; i < count; ++i) {
            ComPtr<IMMDevice> device;
            // A device that can't be fetched is left out, so the list may be shorter than count.
            if (SUCCEEDED(collection->Item(i, device.GetAddressOf()))) {
                devices.push_back(std::make_unique<WasapiDevice>(std::move(device)));
            }
        }
        return devices;
    }

    std::unique_ptr<OutputDevice> default_output_device() override {
        prepare_com_for_this_thread();
        auto enumerator = make_enumerator();
        if (!enumerator) return nullptr;
        ComPtr<IMMDevice> device;
        // Having no default device and failing to ask for it both give null, without a reason.
        if (FAILED((*enumerator)->GetDefaultAudioEndpoint(eRender, eConsole, device.GetAddressOf()))) return nullptr;
        return std::make_unique<WasapiDevice>(std::move(device));
    }
};

}  // namespace

AudioHost& system_audio_host() {
    // Made on the first call and shared afterwards; it holds no state, so callers on different
    // threads don't disturb each other through it.
    static WasapiHost host;
    return host;
}

}  // namespace bw::audio
