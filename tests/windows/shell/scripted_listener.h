#pragma once
// What the decoder window tests run in place of a listener thread: it notes what it was started
// with, hands its event link to the test and waits for the stop. The test sends events through
// the link as the listener would and lets the window drain them.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "src/base/channel.h"
#include "src/sticks/job_link.h"
#include "tests/windows/shell/shell_fixture.h"

namespace bw::testing {

// What a listener that is started with nothing of its own notes of each start.
struct NoStart {
    bool operator==(const NoStart&) const = default;
};

template <class Event, class Start = NoStart>
struct ScriptedListener {
    // The listener thread's body.
    void run(Start start, Receiver<StopRequest>& stop, JobEventLink<Event> link) {
        {
            std::lock_guard lock(mutex);
            this->link = std::move(link);
            starts.push_back(std::move(start));
            ++started;
        }
        changed.notify_all();
        (void)stop.receive();
        {
            std::lock_guard lock(mutex);
            ++stopped;
        }
        changed.notify_all();
    }
    void run(Receiver<StopRequest>& stop, JobEventLink<Event> link) { run(Start{}, stop, std::move(link)); }
    bool wait_started(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return starts.size() >= n; });
    }
    bool wait_stopped(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return stopped >= n; });
    }
    // Sends as the last listener started would, then lets the window take it.
    void send(Event event) {
        JobEventLink<Event> to;
        {
            std::lock_guard lock(mutex);
            to = *link;
        }
        send_job_event(to, std::move(event));
        for (int i = 0; i < 5; ++i) {
            Sleep(5);
            pump();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<JobEventLink<Event>> link;
    std::vector<Start> starts;
    int started = 0;  // starts.size(), for counting beside `stopped`
    int stopped = 0;
};

}  // namespace bw::testing
