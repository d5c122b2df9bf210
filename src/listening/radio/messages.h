#pragma once
// The messages of the main radio: the main window's commands to the radio thread, the events
// that the radio thread and the DSP worker send back to the window, and what the radio thread
// and the DSP worker say to each other. Every message is a one-byte kind with its payload; the
// kind is the index of the payload in the variant, so the order of the alternatives is fixed.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/base/channel.h"
#include "src/base/notice.h"
#include "src/listening/mode.h"
#include "src/listening/scan.h"

namespace bw {

// Main window -> radio thread.
struct RadioCommand {
    enum class Kind : std::uint8_t { Tune, SetMode, StartScan, StartRangeScan, ScanControl, StopScan, Quit };

    struct Tune {
        std::uint32_t frequency = 0;
    };
    struct SetMode {
        Mode mode = Mode::Am;
    };
    using StartScan = ::bw::StartScan;
    // The whole state of a find-signals scan, filled by the sender.
    using StartRangeScan = ::bw::RangeScan;
    struct ScanControl {
        std::uint8_t direction = 1;  // 1 up, 0 down
    };
    struct StopScan {};
    struct Quit {};

    using Payload = std::variant<Tune, SetMode, StartScan, StartRangeScan, ScanControl, StopScan, Quit>;
    Payload payload;

    Kind kind() const { return static_cast<Kind>(payload.index()); }
};

// Radio thread and DSP worker -> main window.
struct RadioEvent {
    enum class Kind : std::uint8_t {
        Playing,
        NoRadio,
        Disconnected,
        Reconnected,
        StickUnplugged,
        Stereo,
        Level,
        ListScanHit,
        ScanResumed,
        ListScanStopped,
        ScanNeedsStick,
        RangeScanHit,
        RangeScanStopped,
        PagerTones,
        P25SystemCode,
        TalkgroupCall,
        CallEnded,
        EncryptedCall,
        VoiceChannel,
        CallLeft,
        StayEnded,
        SongText,
        StationName,
        SongInfoReset,
        Say,
        MorseText,
        SquelchCode,
        TimeCheck,
        RadioStopped,
    };

    // What a call's voice frames say about encryption.
    struct EncryptionSync {
        std::uint8_t read = 0;
        std::uint8_t algorithm = 0;
        std::uint16_t key = 0;
    };

    struct Playing {
        std::uint32_t frequency = 0;
    };
    struct NoRadio {};
    struct Disconnected {};
    struct Reconnected {
        std::uint32_t frequency = 0;
    };
    struct StickUnplugged {
        std::string sentence;
        std::string stick_name;
    };
    struct Stereo {
        bool stereo = false;
    };
    struct Level {
        std::uint32_t level = 0;  // dB, rounded, negative values as 0
    };
    struct ListScanHit {
        std::uint64_t channel = 0;
    };
    struct ScanResumed {};
    struct ListScanStopped {
        std::uint64_t channel = 0;
    };
    struct ScanNeedsStick {};
    struct RangeScanHit {
        std::uint32_t frequency = 0;
    };
    struct RangeScanStopped {
        std::uint32_t frequency = 0;
    };
    struct PagerTones {
        float tone_a = 0;
        float tone_b = 0;
    };
    struct P25SystemCode {
        std::uint16_t adopted = 0;  // 1 a code was adopted or changed, 0 it was lost
        std::uint16_t code = 0;
    };
    struct TalkgroupCall {
        bool followed = false;
        std::uint64_t frequency_known = 0;
        std::int64_t frequency = 0;  // Hz, or the raw channel number when not known
        std::uint32_t grant_kind = 0;  // 1 channel grant, 0 channel update
        std::uint32_t source = 0;
        std::uint16_t talkgroup = 0;
        std::uint8_t encrypted = 0;
    };
    struct CallEnded {
        std::uint16_t talkgroup = 0;
        EncryptionSync encryption;
        std::uint32_t mean_signal = 0;
        float speech_seconds = 0;
        float bit_errors_per_frame = 0;
        std::uint32_t locked = 0;
        float locked_after = 0;
        std::uint32_t speech_heard = 0;
        float speech_after = 0;
        float time_on_channel = 0;
        std::uint8_t terminator_seen = 0;
    };
    struct EncryptedCall {
        std::uint16_t talkgroup = 0;
        EncryptionSync encryption;
    };
    struct VoiceChannel {
        std::uint16_t talkgroup = 0;
    };
    struct CallLeft {
        bool staying = false;
        std::uint16_t talkgroup = 0;
    };
    struct StayEnded {};
    struct SongText {
        std::string text;
    };
    struct StationName {
        std::string text;
    };
    struct SongInfoReset {};
    struct Say {
        std::string sentence;
    };
    struct MorseText {
        std::uint32_t words_a_minute = 0;
        std::string text;
    };
    struct SquelchCode {
        std::uint8_t kind = 2;  // 0 CTCSS tone, 1 DCS code, 2 none
        std::uint8_t inverted = 0;
        std::uint16_t code = 0;
        float tone = 0;  // Hz
    };
    struct TimeCheck {
        std::string station;  // "WWV", "WWVH" or "WWV or WWVH"
        double offset = 0;    // the computer's clock minus the decoded time, seconds
        std::uint32_t year = 0;
        std::uint32_t day_of_year = 0;
        std::uint32_t hour = 0;
        std::uint32_t minute = 0;
    };
    struct RadioStopped {};

    using Payload = std::variant<Playing, NoRadio, Disconnected, Reconnected, StickUnplugged, Stereo, Level,
                                 ListScanHit, ScanResumed, ListScanStopped, ScanNeedsStick, RangeScanHit,
                                 RangeScanStopped, PagerTones, P25SystemCode, TalkgroupCall, CallEnded,
                                 EncryptedCall, VoiceChannel, CallLeft, StayEnded, SongText, StationName,
                                 SongInfoReset, Say, MorseText, SquelchCode, TimeCheck, RadioStopped>;
    Payload payload;

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&payload);
    }
};
static_assert(std::variant_size_v<RadioEvent::Payload> == 29);

// The way from the radio's threads to the main window: every send is followed by the notice,
// whether or not the window still listens.
class EventSink {
public:
    EventSink() = default;
    EventSink(Sender<RadioEvent> events, WakeSender notice) : events_(std::move(events)), notice_(std::move(notice)) {}

    void send(RadioEvent event) const {
        events_.send(std::move(event));
        notice_.signal();
    }
    template <class T>
    void send(T payload) const {
        send(RadioEvent{std::move(payload)});
    }
    // Sends and then lets go of the window's channel.
    void send_owned(RadioEvent event) {
        send(std::move(event));
        events_.reset();
        notice_ = WakeSender();
    }

private:
    Sender<RadioEvent> events_;
    WakeSender notice_;
};

// Radio thread -> DSP worker.
struct DspMessage {
    enum class Kind : std::uint8_t {
        Reset,
        WantedFrequency,
        SetMode,
        MeasureLevel,
        StartLook,
        SetLevel,
        ResetP25,
        TuneEpoch,
        Samples,
    };

    struct Reset {};
    struct WantedFrequency {
        std::uint32_t frequency = 0;
    };
    struct SetMode {
        Mode mode = Mode::Am;
    };
    struct MeasureLevel {
        std::uint64_t step = 0;
    };
    struct StartLook {
        std::uint64_t look = 0;
    };
    struct SetLevel {
        float level = 0;
    };
    struct ResetP25 {};
    struct TuneEpoch {
        std::uint64_t epoch = 0;
    };
    // Interleaved unsigned 8-bit I and Q at 1,152,000 pairs a second, at most 65,536 bytes, and
    // the Unix time in seconds when the block was read.
    struct Samples {
        std::vector<std::uint8_t> bytes;
        double time = 0;
    };

    using Payload = std::variant<Reset, WantedFrequency, SetMode, MeasureLevel, StartLook, SetLevel, ResetP25,
                                 TuneEpoch, Samples>;
    Payload payload;

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    bool is_samples() const { return std::holds_alternative<Samples>(payload); }
};

// DSP worker -> radio thread while following P25 calls.
struct TuneRequest {
    std::uint32_t kind = 0;  // 0 go to a voice channel, 1 go back to the control channel
    std::uint32_t frequency = 0;  // Hz, going to a voice channel only
    std::uint64_t epoch = 0;      // the worker's last TuneEpoch, going to a voice channel only
};

// The answer to MeasureLevel.
struct LevelReading {
    std::uint64_t step = 0;
    float level = 0;  // dB, the mean of the measured blocks
    bool neighbour_leak = false;
};

// The answer to StartLook: 6 power spectra of 16,384 bins over the stick's band, lowest first.
struct LookSpectrum {
    std::uint64_t look = 0;
    std::vector<std::vector<float>> spectra;
};

// The queue from the radio thread to the DSP worker. Control messages are never dropped or
// reordered; when a worker falls behind, the oldest sample blocks beyond `max_waiting_samples`
// are dropped and counted, so the backlog (2.3 MB a second of samples) cannot grow without end.
class DspQueue {
public:
    static constexpr std::size_t max_waiting_samples = 16;

    struct Received {
        ReceiveStatus status = ReceiveStatus::TimedOut;
        std::optional<DspMessage> message;
    };

    // False when the worker is gone; the message is then dropped.
    bool send(DspMessage message) {
        {
            std::lock_guard lock(mutex_);
            if (!receiver_alive_) return false;
            if (message.is_samples()) {
                if (waiting_samples_ == max_waiting_samples) drop_oldest_samples_locked();
                ++waiting_samples_;
            }
            queue_.push_back(std::move(message));
        }
        ready_.notify_one();
        return true;
    }

    // Waits for the next message; Closed once the sender is gone and nothing waits.
    Received receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || sender_gone_; });
        return take_locked();
    }
    Received try_receive() {
        std::lock_guard lock(mutex_);
        return take_locked();
    }

    void close_sender() {
        {
            std::lock_guard lock(mutex_);
            sender_gone_ = true;
        }
        ready_.notify_all();
    }
    void close_receiver() {
        std::lock_guard lock(mutex_);
        receiver_alive_ = false;
        queue_.clear();
        waiting_samples_ = 0;
    }

    std::uint64_t dropped_samples() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }
    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    std::size_t waiting_samples() const {
        std::lock_guard lock(mutex_);
        return waiting_samples_;
    }

private:
    void drop_oldest_samples_locked() {
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->is_samples()) {
                queue_.erase(it);
                --waiting_samples_;
                ++dropped_;
                return;
            }
        }
    }
    Received take_locked() {
        Received r;
        if (!queue_.empty()) {
            r.status = ReceiveStatus::Message;
            r.message.emplace(std::move(queue_.front()));
            queue_.pop_front();
            if (r.message->is_samples()) --waiting_samples_;
        } else {
            r.status = sender_gone_ ? ReceiveStatus::Closed : ReceiveStatus::TimedOut;
        }
        return r;
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<DspMessage> queue_;
    std::size_t waiting_samples_ = 0;
    std::uint64_t dropped_ = 0;
    bool sender_gone_ = false;
    bool receiver_alive_ = true;
};

// The two ends of a DspQueue; dropping an end closes it for the other side.
class DspSender {
public:
    DspSender() = default;
    explicit DspSender(std::shared_ptr<DspQueue> q) : queue_(std::move(q)) {}
    DspSender(DspSender&&) noexcept = default;
    DspSender& operator=(DspSender&& o) noexcept {
        if (this != &o) {
            reset();
            queue_ = std::move(o.queue_);
        }
        return *this;
    }
    ~DspSender() { reset(); }
    bool send(DspMessage m) const { return queue_ && queue_->send(std::move(m)); }
    void reset() {
        if (queue_) queue_->close_sender();
        queue_.reset();
    }
    const DspQueue* queue() const { return queue_.get(); }

private:
    std::shared_ptr<DspQueue> queue_;
};

class DspReceiver {
public:
    DspReceiver() = default;
    explicit DspReceiver(std::shared_ptr<DspQueue> q) : queue_(std::move(q)) {}
    DspReceiver(DspReceiver&&) noexcept = default;
    DspReceiver& operator=(DspReceiver&& o) noexcept {
        if (this != &o) {
            reset();
            queue_ = std::move(o.queue_);
        }
        return *this;
    }
    ~DspReceiver() { reset(); }
    DspQueue::Received receive() {
        if (!queue_) return {ReceiveStatus::Closed, std::nullopt};
        return queue_->receive();
    }
    void reset() {
        if (queue_) queue_->close_receiver();
        queue_.reset();
    }
    const DspQueue* queue() const { return queue_.get(); }

private:
    std::shared_ptr<DspQueue> queue_;
};

inline std::pair<DspSender, DspReceiver> make_dsp_queue() {
    auto q = std::make_shared<DspQueue>();
    return {DspSender(q), DspReceiver(q)};
}

// The radio thread's side of the worker's queue, with the epoch counter (from 0).
struct DspLink {
    DspSender sender;
    std::uint64_t epoch = 0;
};

// The radio thread's only way to the worker: a Reset or SetMode first raises the epoch and sends
// the new TuneEpoch ahead of it, so that a TuneRequest made for an older tuning can be told apart.
// A failed send drops the message.
inline void send_to_dsp(DspLink& link, DspMessage message) {
    if (message.kind() == DspMessage::Kind::Reset || message.kind() == DspMessage::Kind::SetMode) {
        ++link.epoch;
        link.sender.send(DspMessage{DspMessage::TuneEpoch{link.epoch}});
    }
    link.sender.send(std::move(message));
}

}  // namespace bw
