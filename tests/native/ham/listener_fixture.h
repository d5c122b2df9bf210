#pragma once
// A decoder listener thread on simulated sticks and the fake clock: started with a fresh event
// link and stop channel, its events logged with the clock's times, the clock moved step by step
// until the listener and its reader wait at the present time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "src/base/notice.h"
#include "src/sticks/job_link.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {

enum ListenerKind : std::size_t { Started, NoRadio, Results, Say, Extra, Unplugged };

template <class Event>
struct StampedEvent {
    SteadyTime at;
    double wall;
    Event event;
    ListenerKind kind() const { return static_cast<ListenerKind>(event.index()); }
};

template <class Event>
class ListenerTest : public StickTest {
protected:
    using Body = std::function<void(Receiver<StopRequest>, JobEventLink<Event>)>;

    void TearDown() override {
        stop_thread();
        StickTest::TearDown();
    }

    void start_body(Job job, Body body) {
        job_ = job;
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        auto [event_sender, event_receiver] = make_channel<Event>();
        stop = std::move(stop_sender);
        events = std::move(event_receiver);
        notice = std::make_shared<CountingNotice>();
        JobEventLink<Event> link{std::move(event_sender), WakeSender(notice)};
        ended = false;
        thread =
            std::thread([this, body = std::move(body), s = std::move(stop_receiver), l = std::move(link)]() mutable {
                body(std::move(s), std::move(l));
                ended = true;
            });
        settle();
    }
    void stop_thread() {
        if (!thread.joinable()) return;
        stop.send(StopRequest{});
        clock->set_auto_advance(true);
        thread.join();
        clock->set_auto_advance(false);
    }
    // Waits until the listener, and its reader while it holds a stick, wait at the present time.
    // A listener joining its reader waits for the reader's read, which no clock shows: the reader
    // alone waiting for a while stands for that.
    void settle() {
        const auto all_waiting = [&](int threads) {
            return clock->waiting() == threads && clock->waiting_at_current_time() == threads;
        };
        const bool settled =
            eventually([&] { return ended.load() || all_waiting(sticks->open_key_of_job(job_) ? 2 : 1); },
                       std::chrono::milliseconds(2'000));
        if (!settled) {
            ASSERT_TRUE(eventually([&] { return ended.load() || all_waiting(1); }));
        }
        for (auto e = events.try_receive(); e; e = events.try_receive())
            log.push_back({clock->steady_now(), unix_seconds(clock->wall_now()), std::move(*e.value)});
    }
    bool run(Duration span, const std::function<bool()>& until = {}, Duration step = std::chrono::milliseconds(10)) {
        return run_clock(span, until, step, [&] { settle(); });
    }
    int count(ListenerKind k) const {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const StampedEvent<Event>& l) { return l.kind() == k; }));
    }
    std::shared_ptr<testkit::SimStick> plug_with(std::shared_ptr<testkit::Scene> scene, std::string product = "Alpha",
                                                 std::string serial = "1") {
        auto config = stick_config("Maker", std::move(product), std::move(serial));
        config.paced = true;
        config.scene = std::move(scene);
        return usb->plug(config);
    }

    // The wall clock at this many seconds into the next period of `period` seconds.
    void wall_at_period_second(double period, double seconds) {
        const double now = unix_seconds(clock->wall_now());
        const double start = period * std::floor(now / period) + period;
        clock->set_wall_time(
            WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(start + seconds))));
    }

    Sender<StopRequest> stop;
    Receiver<Event> events;
    std::shared_ptr<CountingNotice> notice;
    std::thread thread;
    std::atomic<bool> ended{false};
    std::vector<StampedEvent<Event>> log;

private:
    Job job_ = Job::Radio;
};

}  // namespace bw
