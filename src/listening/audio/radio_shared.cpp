#include "src/listening/audio/radio_shared.h"

#include <algorithm>
#include <cmath>

namespace bw {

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

RadioShared::RadioShared(std::uint32_t volume_percent)
    : sound_ring(pushed_frames, overruns, dropped_frames), volume(std::min<std::uint32_t>(volume_percent, 100)) {}

bool RadioShared::send_to_recording(std::span<const StereoFrame> frames) {
    return recording_sender.with([&](std::optional<Sender<RecordingMessage>>& sender) {
        if (!sender) return false;
        return sender->send(RecordingMessage{RecordingMessage::Kind::Block, {frames.begin(), frames.end()}});
    });
}

float squelch_close_level(std::uint32_t threshold) {
    // In float, so a threshold below 3 never wraps round to a huge unsigned value.
    const float t = static_cast<float>(threshold);
    return std::max(t - 3.0f, t * 0.5f);
}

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
        gate.gain = std::abs(gap) <= ramp * 1.01f ? target : gate.gain + (gap > 0.0f ? ramp : -ramp);
        frame[0] *= gate.gain;
        frame[1] *= gate.gain;
    }
}

}  // namespace bw
