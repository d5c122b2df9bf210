#pragma once
// A decoder window's listener as the window tests run it: it hands its link to the test, notes
// the dial it was started on and waits for its stop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "src/base/channel.h"
#include "src/sticks/sticks/listener.h"

namespace bw::testing {

template <class Link>
class ScriptedListener {
public:
    // The one the listener body below reaches; none outside a test.
    static ScriptedListener*& current() {
        static ScriptedListener* instance = nullptr;
        return instance;
    }

    static void body(std::uint32_t dial, Receiver<StopRequest> stop, Link link) {
        ScriptedListener* s = current();
        if (!s) return;
        {
            std::lock_guard lock(s->mutex_);
            s->link_ = std::move(link);
            s->dials_.push_back(dial);
        }
        s->changed_.notify_all();
        (void)stop.receive();
        {
            std::lock_guard lock(s->mutex_);
            ++s->stopped_;
        }
        s->changed_.notify_all();
    }

    std::vector<std::uint32_t> dials() {
        std::lock_guard lock(mutex_);
        return dials_;
    }
    Link link() {
        std::lock_guard lock(mutex_);
        return *link_;
    }
    bool wait_started(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return dials_.size() >= n; });
    }
    bool wait_stopped(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return stopped_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Link> link_;
    std::vector<std::uint32_t> dials_;
    int stopped_ = 0;
};

}  // namespace bw::testing
