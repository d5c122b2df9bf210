#pragma once
// The radio thread under test: a fake clock that moves on with every wait (a paced simulated
// stick then gives one block per 28.4 ms of fake time), simulated sticks, a radios.txt of the
// test's own, the window's end of the events, and either the real DSP worker or a scripted
// stand-in that records what the radio thread sends it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/temp_folder.h"
#include "src/listening/radio/thread.h"
#include "src/sticks/sticks.h"
#include "testkit/fake_clock.h"
#include "testkit/stick_registry.h"
#include "testkit/stick_sim.h"

namespace bw::radiotest {

// Waits in real time, at most `limit`, for something another thread does. Only a guard against a
// hang: no test depends on how long it takes.
inline bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The stand-in for the DSP worker: keeps the kind and payload of every message (sample blocks
// without their bytes), can be held so that it takes nothing, and lets the test send what a
// worker sends.
struct WorkerScript {
    struct Seen {
        DspMessage::Kind kind;
        std::uint64_t number = 0;  // epoch, frequency, step, look or byte count
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    Sender<TuneRequest> tune_requests;
    Sender<RadioEvent> events;
    const DspQueue* queue = nullptr;  // valid while the worker runs
    std::atomic<bool> hold{false};
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};

    std::vector<Seen> copy() {
        std::lock_guard lock(mutex);
        return seen;
    }
    std::size_t count(DspMessage::Kind kind) {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (const auto& s : seen) n += s.kind == kind;
        return n;
    }
    void send_tune_request(TuneRequest r) {
        std::lock_guard lock(mutex);
        tune_requests.send(r);
    }
    void send_event(RadioEvent e) {
        std::lock_guard lock(mutex);
        events.send(std::move(e));
    }
};

inline WorkerBody scripted_worker(std::shared_ptr<WorkerScript> script) {
    return [script](WorkerStart w) {
        {
            std::lock_guard lock(script->mutex);
            script->tune_requests = w.tune_requests;
            script->events = w.events;
            script->queue = w.messages.queue();
        }
        script->started = true;
        while (true) {
            // A held worker stands still, as one that has fallen far behind.
            while (script->hold.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
            auto r = w.messages.receive();
            if (r.status != ReceiveStatus::Message) break;
            const DspMessage& m = *r.message;
            WorkerScript::Seen s{m.kind(), 0};
            std::visit(
                [&](const auto& p) {
                    using P = std::decay_t<decltype(p)>;
                    if constexpr (std::is_same_v<P, DspMessage::TuneEpoch>) s.number = p.epoch;
                    if constexpr (std::is_same_v<P, DspMessage::WantedFrequency>) s.number = p.frequency;
                    if constexpr (std::is_same_v<P, DspMessage::SetMode>) s.number = static_cast<std::uint64_t>(p.mode);
                    if constexpr (std::is_same_v<P, DspMessage::MeasureLevel>) s.number = p.step;
                    if constexpr (std::is_same_v<P, DspMessage::StartLook>) s.number = p.look;
                    if constexpr (std::is_same_v<P, DspMessage::Samples>) s.number = p.bytes.size();
                },
                m.payload);
            std::lock_guard lock(script->mutex);
            script->seen.push_back(s);
        }
        {
            std::lock_guard lock(script->mutex);
            script->tune_requests.reset();
            script->events.reset();
            script->queue = nullptr;
        }
        script->ended = true;
    };
}

inline testkit::StickConfig paced_stick(std::string serial, std::shared_ptr<testkit::Scene> scene = nullptr) {
    testkit::StickConfig c;
    c.serial = UsbString::present(std::move(serial));
    c.paced = true;
    c.scene = std::move(scene);
    return c;
}

class RadioThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock->set_auto_advance(true);
        dir = testkit::test_folder_path("radio");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        sticks.emplace(dir / "radios.txt");
        ::unsetenv("SDR_DIRECT");
    }
    void TearDown() override {
        stop();
        sticks.reset();
        std::filesystem::remove_all(dir);
        ::unsetenv("SDR_DIRECT");
    }

    // Starts the radio with the scripted worker, the real one or one of the test's own, and
    // without a scanning side unless one is given.
    void start(std::uint32_t frequency, Mode mode, bool real_worker = false, Duration start_wait = {},
               std::unique_ptr<RadioScans> scans = nullptr, WorkerBody worker = {}) {
        auto [events_sender, events_receiver] = make_channel<RadioEvent>();
        events = std::move(events_receiver);
        script = std::make_shared<WorkerScript>();
        WorkerBody body = std::move(worker);
        if (!body && !real_worker) body = scripted_worker(script);
        commands = spawn_radio_thread(frequency, mode, shared, start_wait,
                                      EventSink(std::move(events_sender), WakeSender(notice)), std::move(body),
                                      std::move(scans));
        running = true;
    }
    void send(RadioCommand::Payload c) { commands.send(RadioCommand{std::move(c)}); }

    // The next event of the given kind; every event on the way is kept in `log`.
    std::optional<RadioEvent> wait_for(RadioEvent::Kind kind, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::optional<RadioEvent> found;
        eventually(
            [&] {
                while (auto e = events.try_receive()) {
                    log.push_back(*e);
                    if (e->kind() == kind) {
                        found = std::move(*e);
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }
    // Everything that came since the last look.
    std::vector<RadioEvent> drain() {
        std::vector<RadioEvent> out;
        while (auto e = events.try_receive()) {
            log.push_back(*e);
            out.push_back(std::move(*e));
        }
        return out;
    }
    static std::size_t count(const std::vector<RadioEvent>& all, RadioEvent::Kind kind) {
        std::size_t n = 0;
        for (const auto& e : all) n += e.kind() == kind;
        return n;
    }
    // Lets fake time run on for at least `d` while the radio thread works.
    void let_run(Duration d) {
        const SteadyTime end = clock->steady_now() + d;
        ASSERT_TRUE(eventually([&] { return clock->steady_now() >= end; }));
    }

    // Quits and waits until both of the radio's threads have ended.
    void stop() {
        if (!running) return;
        script->hold = false;
        send(RadioCommand::Quit{});
        EXPECT_TRUE(wait_for(RadioEvent::Kind::RadioStopped).has_value());
        commands.reset();
        EXPECT_TRUE(eventually([&] { return shared.use_count() == 1; }));
        running = false;
    }

    // Successful bulk reads of a stick so far.
    static std::size_t reads(const testkit::SimStick& stick) {
        std::size_t n = 0;
        for (const auto& t : stick.transfers()) n += t.kind == testkit::SimTransfer::Kind::BulkIn && !t.failed;
        return n;
    }

    testkit::ScopedFakeClock clock;
    testkit::ScopedSimUsb usb;
    std::filesystem::path dir;
    std::optional<testkit::ScopedStickRegistry> sticks;  // the stick tables of this test alone
    std::shared_ptr<RadioShared> shared = std::make_shared<RadioShared>(100);
    std::shared_ptr<CountingNotice> notice = std::make_shared<CountingNotice>();
    std::shared_ptr<WorkerScript> script;
    Receiver<RadioEvent> events;
    Sender<RadioCommand> commands;
    std::vector<RadioEvent> log;
    bool running = false;
};

}  // namespace bw::radiotest
