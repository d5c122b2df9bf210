/*
 * Holds the sound state that several threads share: a ring of stereo frames, the alert clip
 * resampled for each device rate in use, the recording link and the squelch. The ring and the clip
 * each guard their data with a mutex. Resampling is done outside the clip's lock, and a generation
 * counter tells whether the result still fits when the lock is taken again. The squelch keeps its
 * state in the gate passed to it, so one gate must follow one stream.
 */
#include "src/listening/audio/radio_shared.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace {
constexpr float clip_level = 0.7f;  // the own sound plays at 0.7 of its level
}  // namespace

// Appends the whole block, then drops the oldest frames down to trim_to once the ring exceeds
// trim_above. One trim counts as one overrun however many frames go. trim_to must not exceed
// trim_above, or the subtraction could wrap.
void SoundRing::push(std::span<const StereoFrame> frames) {
    std::lock_guard lock(mutex_);
    frames_.insert(frames_.end(), frames.begin(), frames.end());
    pushed_frames_.fetch_add(frames.size(), std::memory_order_relaxed);
    if (frames_.size() > trim_above) {
        const std::size_t drop = frames_.size() - trim_to;
        frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(drop));
        overruns_.fetch_add(1, std::memory_order_relaxed);
        dropped_frames_.fetch_add(drop, std::memory_order_relaxed);
    }
}

void SoundRing::clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

std::size_t SoundRing::size() {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

std::optional<StereoFrame> SoundRing::pop_front() {
    std::lock_guard lock(mutex_);
    if (frames_.empty()) return std::nullopt;
    const StereoFrame f = frames_.front();
    frames_.pop_front();
    return f;
}

// Interpolates linearly between neighbouring samples. A clip at 24,000 played at 48,000 has a
// ratio of 0.5, so 1,000 samples become 2,000 and output 3 lies halfway between samples 1 and 2.
// Past the end the neighbour counts as zero.
std::vector<float> resample_clip(const SoundClip& clip, float device_rate) {
    // Written as a negated comparison so that a NaN rate is refused too.
    if (clip.rate == 0 || !(device_rate > 0.0f) || clip.samples.empty()) return {};
    const float ratio = static_cast<float>(clip.rate) / device_rate;
    const std::size_t n = clip.samples.size();
    const auto count = static_cast<std::size_t>(static_cast<float>(n) / ratio);
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i) * ratio;
        const auto k = static_cast<std::size_t>(x);
        const float a = k < n ? clip.samples[k] : 0.0f;
        const float b = k + 1 < n ? clip.samples[k + 1] : 0.0f;
        // In double precision: between two loud samples of opposite signs b - a overflows a float.
        const double between = a + (static_cast<double>(b) - a) * (x - static_cast<float>(k));
        out[i] = static_cast<float>(between * clip_level);
    }
    return out;
}

AlertClip::Samples AlertClip::prepare(const std::shared_ptr<const SoundClip>& clip, float rate) {
    if (!clip) return nullptr;
    return std::make_shared<const std::vector<float>>(resample_clip(*clip, rate));
}

// Replaces the clip, or removes it when given nothing. The new samples are made without the lock,
// so readers wait only for the swap.
void AlertClip::set(std::optional<SoundClip> clip) {
    const std::shared_ptr<const SoundClip> stored =
        clip ? std::make_shared<const SoundClip>(std::move(*clip)) : nullptr;
    for (;;) {
        std::uint64_t generation = 0;
        std::vector<float> rates;
        {
            std::lock_guard lock(mutex_);
            generation = generation_;
            for (const auto& r : rates_) rates.push_back(r.rate);
        }
        std::vector<Samples> made;
        for (float rate : rates) made.push_back(prepare(stored, rate));
        std::lock_guard lock(mutex_);
        // Speakers opened or went away meanwhile: prepare again for the rates now in use.
        if (generation != generation_) continue;
        clip_ = stored;
        // Makes a use_rate call that is still preparing the old clip start over with the new one.
        ++generation_;
        // The unchanged generation proves that rates_ still has the order and length copied above,
        // so made[i] belongs to rates_[i].
        for (std::size_t i = 0; i < rates_.size(); ++i) {
            retire(std::move(rates_[i].samples));
            rates_[i].samples = std::move(made[i]);
        }
        free_unused_retired();
        return;
    }
}

std::optional<SoundClip> AlertClip::copy() {
    std::lock_guard lock(mutex_);
    if (!clip_) return std::nullopt;
    return *clip_;
}

// Counts one more user of the rate and prepares samples only for the first. Each call needs a
// release_rate with exactly the same value, as rates are compared for equality.
void AlertClip::use_rate(float rate) {
    for (;;) {
        std::uint64_t generation = 0;
        std::shared_ptr<const SoundClip> clip;
        {
            std::lock_guard lock(mutex_);
            const auto found = std::find_if(rates_.begin(), rates_.end(), [&](const Prepared& p) { return p.rate == rate; });
            if (found != rates_.end()) {
                ++found->users;
                return;
            }
            generation = generation_;
            clip = clip_;
        }
        Samples made = prepare(clip, rate);
        std::lock_guard lock(mutex_);
        // Starting over also repeats the search: if another caller added this rate meanwhile, its
        // entry gains a user instead of a duplicate being made.
        if (generation != generation_) continue;
        rates_.push_back({rate, 1, std::move(made)});
        ++generation_;
        free_unused_retired();
        return;
    }
}

void AlertClip::release_rate(float rate) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(rates_.begin(), rates_.end(), [&](const Prepared& p) { return p.rate == rate; });
    if (found == rates_.end()) return;
    if (--found->users == 0) {
        retire(std::move(found->samples));
        rates_.erase(found);
        ++generation_;
    }
    free_unused_retired();
}

// The returned pointer keeps the samples alive after the lock is released, even if the clip is
// replaced. Null means either no clip or a rate nobody registered.
AlertClip::Samples AlertClip::prepared(float rate) {
    std::lock_guard lock(mutex_);
    for (const auto& r : rates_)
        if (r.rate == rate) return r.samples;
    return nullptr;
}

// Call with mutex_ held. Parking the samples here keeps a reader that drops its pointer from being
// the one that frees the memory.
void AlertClip::retire(Samples samples) {
    if (samples) retired_.push_back(std::move(samples));
}

// Call with mutex_ held. Samples still in use stay parked until a later set, use_rate or
// release_rate comes by.
void AlertClip::free_unused_retired() {
    // Held here alone: no callback has them, and none can pick them up again.
    std::erase_if(retired_, [](const Samples& s) { return s.use_count() == 1; });
}

RadioShared::RadioShared(std::uint32_t volume_percent)
    : sound_ring(pushed_frames, overruns, dropped_frames), volume(std::min<std::uint32_t>(volume_percent, 100)) {}

// Copies the frames into the message, so the caller may reuse its buffer at once. False when no
// recording is attached, otherwise what the send reports.
bool RadioShared::send_to_recording(std::span<const StereoFrame> frames) {
    return recording_sender.with([&](std::optional<Sender<RecordingMessage>>& sender) {
        if (!sender) return false;
        return sender->send(RecordingMessage{RecordingMessage::Kind::Block, {frames.begin(), frames.end()}});
    });
}

// The gate closes below the level that opens it, so a signal hovering at the threshold doesn't
// chatter. A threshold of 10 closes below 7; under 6 the half is the larger, so 4 closes below 2.
float squelch_close_level(std::uint32_t threshold) {
    // In float, so a threshold below 3 never wraps round to a huge unsigned value.
    const float t = static_cast<float>(threshold);
    return std::max(t - 3.0f, t * 0.5f);
}

// Opens at once when the level reaches the threshold, and refills the hang. Below it the hang runs
// down frame by frame, and the gate closes only on a later call that finds it at 0 and the level
// under the closing level. In between, an open gate stays open. A threshold of 0 turns the squelch
// off.
void squelch_gate(SquelchGate& gate, std::uint32_t threshold, float level, std::span<StereoFrame> frames) {
    const float t = static_cast<float>(threshold);
    if (threshold == 0 || level >= t) {
        gate.open = true;
        gate.hang = squelch_hang_frames;
    } else if (gate.open && gate.hang == 0 && level < squelch_close_level(threshold)) {
        gate.open = false;
    }
    if (frames.empty()) return;

    // A full ramp takes 480 frames (10 ms).
    constexpr float ramp = 1.0f / 480.0f;
    const bool below = level < t;
    for (auto& frame : frames) {
        float target = 0.0f;
        if (gate.open) {
            if (below && gate.hang > 0) --gate.hang;
            target = 1.0f;
        }
        // The last step may be up to 1 % longer than the ramp's (single-precision rounding of the
        // sum), so a full ramp ends exactly on 0 or 1 after 480 frames.
        const float gap = target - gate.gain;
        // The gain moves one step a frame towards its target and carries over between blocks, so
        // opening and closing don't click and a turn halfway continues from the present gain.
        gate.gain = std::abs(gap) <= ramp * 1.01f ? target : gate.gain + (gap > 0.0f ? ramp : -ramp);
        frame[0] *= gate.gain;
        frame[1] *= gate.gain;
    }
}

}  // namespace bw
