#pragma once
// The record that the main window, the radio thread, the DSP worker and the speakers' callbacks
// share for the life of the program: the sound ring from the DSP worker to the speakers, the
// sound settings, one-shot beep and cue requests, the scan state, P25 counters and talkgroup
// settings, the running recording's sender and the user's decoded alert sound. Every
// single-value field is an atomic; each compound value has a mutex of its own, and no code
// holds two of them at once.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "src/base/channel.h"
#include "src/listening/stereo_frame.h"

namespace bw {

// A value behind its own mutex; each use holds the lock for one short operation.
template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }
    T copy() {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    std::mutex mutex_;
    T value_{};
};

// An f32 kept as the bits of an atomic u32, so readers never see a torn value.
class AtomicF32 {
public:
    explicit AtomicF32(float v = 0.0f) : bits_(std::bit_cast<std::uint32_t>(v)) {}
    float load() const { return std::bit_cast<float>(bits_.load(std::memory_order_relaxed)); }
    void store(float v) { bits_.store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> bits_;
};

// A decoded mono sound at its own rate (the user's alert sound).
struct SoundClip {
    std::vector<float> samples;
    std::uint32_t rate = 0;
};

// The clip at `device_rate` by linear interpolation, at 0.7 of its level.
std::vector<float> resample_clip(const SoundClip& clip, float device_rate);

// The user's own alert sound: the decoded clip, and the same clip already resampled for the rate
// of every open speakers, so that the speakers' callback, which plays it on the sound thread, only
// picks up samples made beforehand. The resampling (up to 15 s of samples) runs on the thread that
// stores the clip or opens the speakers, never under the lock; the lock covers only swapping the
// result in and handing a pointer to it out.
class AlertClip {
public:
    using Samples = std::shared_ptr<const std::vector<float>>;

    AlertClip() = default;
    AlertClip(const AlertClip&) = delete;
    AlertClip& operator=(const AlertClip&) = delete;

    // Replaces the clip (none = no own sound) and prepares it for every rate in use.
    void set(std::optional<SoundClip> clip);
    std::optional<SoundClip> copy();

    // Speakers at `rate` open (the clip is prepared for that rate) and, later, go away.
    void use_rate(float rate);
    void release_rate(float rate);

    // For the speakers' callback: the clip as prepared for `rate` (a rate given to use_rate), or
    // null when no clip is stored. Takes the lock only to copy the pointer: no allocation, no copy
    // of samples. Samples replaced while a callback still plays them are freed later by a storing
    // thread, never by the callback letting go of them.
    Samples prepared(float rate);

private:
    struct Prepared {
        float rate;
        std::uint32_t users;  // open speakers at this rate
        Samples samples;      // null while no clip is stored
    };
    static Samples prepare(const std::shared_ptr<const SoundClip>& clip, float rate);
    // Both with the lock held.
    void retire(Samples samples);
    void free_unused_retired();

    std::mutex mutex_;
    std::shared_ptr<const SoundClip> clip_;
    std::uint64_t generation_ = 0;  // grows with every new clip and every new or dropped rate
    std::vector<Prepared> rates_;
    std::vector<Samples> retired_;  // replaced samples a callback may still hold
};

// What the DSP worker sends to a running MP3 recording: a block of radio sound, or the end mark.
struct RecordingMessage {
    enum class Kind : std::uint8_t { Block, End };
    Kind kind = Kind::Block;
    std::vector<StereoFrame> frames;  // for Block
};

// Radio sound waiting for the speakers, oldest first. It has no fixed size: a push that leaves
// more than 24,000 frames (half a second) keeps only the newest 9,600 (0.2 seconds).
class SoundRing {
public:
    static constexpr std::size_t trim_above = 24'000;
    static constexpr std::size_t trim_to = 9'600;

    // The counters a push adds to: frames pushed, trims, frames the trims threw away.
    SoundRing(std::atomic<std::uint64_t>& pushed_frames, std::atomic<std::uint64_t>& overruns,
              std::atomic<std::uint64_t>& dropped_frames)
        : pushed_frames_(pushed_frames), overruns_(overruns), dropped_frames_(dropped_frames) {}
    SoundRing(const SoundRing&) = delete;
    SoundRing& operator=(const SoundRing&) = delete;

    void push(std::span<const StereoFrame> frames);
    void clear();
    std::size_t size();
    // The oldest frame, removed; none when the ring is empty.
    std::optional<StereoFrame> pop_front();
    // For a reader that needs several steps under one hold of the lock (the speakers' callback
    // checks the fill, then takes frames): runs f on the queue with the lock held.
    template <class F>
    decltype(auto) with_frames(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(frames_);
    }

private:
    std::mutex mutex_;
    std::deque<StereoFrame> frames_;
    std::atomic<std::uint64_t>& pushed_frames_;
    std::atomic<std::uint64_t>& overruns_;
    std::atomic<std::uint64_t>& dropped_frames_;
};

// Kinds stored in `beep_request` (0 = none).
enum BeepKind : std::uint32_t {
    beep_none = 0,
    beep_recording_started = 1,
    beep_recording_stopped = 2,
    beep_scan_stopped = 3,
    beep_page_heard = 4,
};

// Kinds stored in `cue_request` (0 = none); 4 plays `alert_clip`, or the chime when none is loaded.
enum CueKind : std::uint32_t {
    cue_none = 0,
    cue_chime = 1,
    cue_rising_bells = 2,
    cue_soft_pulses = 3,
    cue_own_sound = 4,
};

struct RadioShared {
    // volume: 0-100, larger values are taken as 100.
    explicit RadioShared(std::uint32_t volume);
    RadioShared(const RadioShared&) = delete;
    RadioShared& operator=(const RadioShared&) = delete;

    // Talkgroups whose calls are not followed.
    Locked<std::vector<std::uint16_t>> ignored_talkgroups;
    SoundRing sound_ring;
    std::atomic<std::uint64_t> underruns{0};      // device frames that found the ring empty
    std::atomic<std::uint64_t> overruns{0};       // trims of a ring that held too much
    std::atomic<std::uint64_t> dropped_frames{0};  // frames those trims threw away
    std::atomic<std::uint64_t> pushed_frames{0};
    std::atomic<std::uint64_t> played_frames{0};  // device frames produced for the speakers
    // Present while an MP3 recording runs.
    Locked<std::optional<Sender<RecordingMessage>>> recording_sender;
    AlertClip alert_clip;
    std::atomic<std::uint64_t> p25_frames{0};
    std::atomic<std::uint64_t> p25_trunking_frames{0};  // of those, data unit id 7
    std::atomic<std::uint32_t> volume;                 // sound is multiplied by (volume / 100)²
    std::atomic<std::uint32_t> squelch{0};             // dB of signal level; 0 = open
    std::atomic<std::uint32_t> beep_request{beep_none};
    std::atomic<std::uint32_t> scan_level{0};  // at least 1 while a scan runs
    AtomicF32 signal_level{0.0f};              // the demodulator's smoothed level in dB
    std::atomic<std::uint32_t> talkgroup_stay_seconds{5};
    std::atomic<std::uint32_t> cue_request{cue_none};
    std::atomic<std::uint32_t> wanted_frequency{0};  // Hz
    std::atomic<bool> mute{false};
    std::atomic<bool> sound_lost{false};
    std::atomic<bool> signal_tone{false};
    std::atomic<bool> scanning{false};
    std::atomic<bool> pager_tones{false};
    std::atomic<bool> follow_talkgroups{true};

    // Sends a copy of the frames to the running recording, if any; false when none runs or the
    // writer has ended.
    bool send_to_recording(std::span<const StereoFrame> frames);
};

// The squelch gate's state, owned by the DSP worker and started afresh with each worker.
struct SquelchGate {
    std::uint32_t hang = 0;  // frames still to hold the gate open
    float gain = 1.0f;       // 0 to 1
    bool open = true;
};

// 0.3 seconds at 48,000 frames a second: how long the gate stays open after the level drops.
inline constexpr std::uint32_t squelch_hang_frames = 14'400;

// Below this level an open gate whose hang has run out closes: 3 dB under the threshold, but
// never less than half the threshold, so that thresholds of 1 to 3 dB can close too (levels are
// never below 0).
float squelch_close_level(std::uint32_t threshold);

// Applies the gate to one block in place, with the threshold in dB (0 = always open) and the
// block's level.
void squelch_gate(SquelchGate& gate, std::uint32_t threshold, float level, std::span<StereoFrame> frames);

}  // namespace bw
