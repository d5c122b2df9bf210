/*
 * Decodes a sound file on a detached thread and waits a limited time for the result. The thread
 * and the waiter share one slot through a shared_ptr, so a decoder that finishes after the limit
 * still writes to live memory, and the slot goes with its last holder.
 */
#include "src/shell/startup_sound.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "src/listening/soundfile.h"

namespace bw {

std::optional<SoundClip> decode_alert_sound_for_start(const std::string& path, SoundFileOpener open_file,
                                                      Duration limit) {
    // Shared with the decoding thread, which may outlive this wait.
    struct Slot {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<SoundClip> clip;
    };
    auto slot = std::make_shared<Slot>();
    try {
        std::thread([slot, path, open_file = std::move(open_file)] {
            // Decoding fills a local clip so that the mutex is held only for the handover. An
            // exception leaves the clip empty, yet finished is still set and the waiter returns
            // early.
            std::optional<SoundClip> clip;
            try {
                if (auto read = read_sound_file(path, open_file)) clip = std::move(*read);
            } catch (...) {
            }
            {
                std::lock_guard lock(slot->mutex);
                slot->clip = std::move(clip);
                slot->finished = true;
            }
            slot->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(slot->mutex);
    // The predicate covers a thread that finished before this wait began.
    if (!clock().wait_for(slot->done, lock, limit, [&] { return slot->finished; })) return std::nullopt;
    return std::move(slot->clip);
}

void load_alert_sound_at_start(const std::string& path, RadioShared& shared) {
    if (path.empty()) return;
    if (auto clip = decode_alert_sound_for_start(path, open_sound_file)) shared.alert_clip.set(std::move(*clip));
}

}  // namespace bw
