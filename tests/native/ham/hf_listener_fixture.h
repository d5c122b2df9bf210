#pragma once
// A FT8 or WSPR listener thread on the simulated sticks and the fake clock: started with a dial,
// its events logged with the steady and the wall time at which the test took them, the clock
// run forward in steps while the listener and its reader wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "src/sticks/job_link.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {

enum HfKind : std::size_t { Started, NoRadio, Results, Say, Extra, Unplugged };

template <class Event>
struct HfLogged {
    SteadyTime at;
    double wall;
    Event event;
    HfKind kind() const { return static_cast<HfKind>(event.index()); }
};

template <class Event>
class HfListenerTest : public StickTest {
protected:
    using Link = JobEventLink<Event>;
    using Body = std::function<void(std::uint32_t, Receiver<StopRequest>, Link)>;

    HfListenerTest(Job job, Body body) : job_(job), body_(std::move(body)) {}

    void TearDown() override {
        stop_thread();
        StickTest::TearDown();
    }

    void start(std::uint32_t dial) {
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        auto [event_sender, event_receiver] = make_channel<Event>();
        stop = std::move(stop_sender);
        events = std::move(event_receiver);
        notice = std::make_shared<CountingNotice>();
        Link link{std::move(event_sender), WakeSender(notice)};
        ended = false;
        thread = std::thread([this, dial, s = std::move(stop_receiver), l = std::move(link)]() mutable {
            body_(dial, std::move(s), std::move(l));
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
        const SteadyTime end = clock->steady_now() + span;
        for (;;) {
            if (until && until()) return true;
            if (clock->steady_now() >= end) return !until;
            clock->advance(step);
            settle();
        }
    }
    int count(HfKind k) const {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const HfLogged<Event>& l) { return l.kind() == k; }));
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
    std::vector<HfLogged<Event>> log;

private:
    Job job_;
    Body body_;
};

}  // namespace bw
