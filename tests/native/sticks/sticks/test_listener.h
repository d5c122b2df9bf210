#pragma once
// A decoder listener with no decoder: it follows the listener loop every decoder job follows
// (open through its JobStick, retry every 2 s, the three checks before each read, the first
// block dropped) and counts the blocks it would decode.
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "src/base/channel.h"
#include "src/sticks/sticks.h"

namespace bw {

using TestEvent = ListenerEvent<std::size_t>;

class TestListener {
public:
    explicit TestListener(Job job) : job_(job) {
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        auto [event_sender, event_receiver] = make_channel<TestEvent>();
        stop_ = std::move(stop_sender);
        events = std::move(event_receiver);
        thread_ = std::thread(
            [this, stop = std::move(stop_receiver), out = std::move(event_sender)]() mutable { run(stop, out); });
    }
    ~TestListener() { stop(); }

    void stop() {
        if (!thread_.joinable()) return;
        stop_.send(StopRequest{});
        thread_.join();
    }
    // The listener has done all it had to do up to `now`: it waits on its stop channel for a
    // later time, or sits in another wait on the clock (a pause between scans, a read).
    bool settled(SteadyTime now, int clock_waiters) const {
        const auto end = wait_end_.load();
        if (end >= 0) return SteadyTime(Duration(end)) > now;
        return clock_waiters > 0;
    }
    // Blocks read since the start, opens made and loop rounds (read loop ends) so far.
    std::size_t blocks() const { return blocks_.load(); }
    int opens() const { return opens_.load(); }
    int rounds() const { return rounds_.load(); }

    Receiver<TestEvent> events;

private:
    void run(Receiver<StopRequest>& stop, Sender<TestEvent>& out) {
        try {
            loop(stop, out);
        } catch (...) {
            out.send(listener::Say{"the test listener failed"});
        }
    }

    void loop(Receiver<StopRequest>& stop, Sender<TestEvent>& out) {
        using namespace std::chrono_literals;
        JobStick stick(job_);
        int failures = 0;
        while (!stop_requested(stop)) {
            auto opened = stick.open();
            if (opened && (!opened->stick.set_sample_rate(1'024'000) || !opened->stick.reset_buffer())) {
                const std::uint32_t n = opened->open_number;
                opened.reset();
                stick_registry().release_stick(n);
            }
            if (!opened) {
                ++failures;
                auto notice = stick.unplugged_notice();
                if (notice && !notice->first.empty())
                    out.send(listener::Unplugged{notice->first, notice->second});
                else if (!notice && failures == 2)
                    out.send(listener::NoRadio{});
                if (wait(stop, 2s)) return;
                continue;
            }
            ++opens_;
            out.send(listener::Started{static_cast<std::uint32_t>(opened->index)});
            if (opened->note) out.send(listener::Say{*opened->note});
            ChoiceWatch watch(job_);
            bool first = true;
            std::vector<std::uint8_t> block(16'384);
            for (;;) {
                if (stop_requested(stop)) {
                    close(*opened);
                    return;
                }
                if (watch.changed() || stick.move_due()) break;
                auto got = opened->stick.read_sync(block);
                if (!got) {
                    stick.read_failed();
                    break;
                }
                if (first) {
                    first = false;
                } else {
                    ++blocks_;
                }
                // One block per 20 ms of the test's clock, so reading keeps pace with the test.
                if (wait(stop, 20ms)) {
                    close(*opened);
                    return;
                }
            }
            close(*opened);
            ++rounds_;
            failures = 0;
        }
    }

    // Waits for a stop until `d` from now; true when the listener must end.
    bool wait(Receiver<StopRequest>& stop, Duration d) {
        const SteadyTime deadline = clock().steady_now() + d;
        wait_end_ = deadline.time_since_epoch().count();
        const bool stopping = stop.receive_until(deadline).status != ReceiveStatus::TimedOut;
        wait_end_ = -1;
        return stopping;
    }

    static void close(OpenedStick& opened) { stick_registry().give_back_stick(std::move(opened)); }

    Job job_;
    Sender<StopRequest> stop_;
    std::thread thread_;
    std::atomic<std::size_t> blocks_{0};
    std::atomic<int> opens_{0};
    std::atomic<int> rounds_{0};
    std::atomic<Duration::rep> wait_end_{-1};
};

}  // namespace bw
