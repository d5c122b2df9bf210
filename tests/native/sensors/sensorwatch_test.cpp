/*
 * Runs the real listener thread against simulated sticks and a clock that moves only when the test
 * moves it. A test plugs in sticks and makes its choice, calls start, then run, which lets the
 * listener reach its next wait, collects its events into the log and steps the clock. Assertions
 * then read the log and the state of the sticks. The listener sees a stop only between its waits
 * on the clock, so ending it also takes clock steps, which stop provides.
 */
#include "src/sensors/sensorwatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "testkit/sensor_signals.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// 32,768 pairs at 250,000 a second.
constexpr Duration block_time = std::chrono::microseconds(131'072);

// Puts one station on the air at 433.92 MHz that sends the message at `first` seconds and again
// after each `every` seconds, with background noise under it.
std::shared_ptr<testkit::Scene> sensor_scene(std::vector<std::uint8_t> message, double first, double every) {
    auto scene = std::make_shared<testkit::Scene>();
    testkit::SensorStation station{.layout = testkit::SensorLayout::Tower,
                                   .messages = {std::move(message)},
                                   .every = every,
                                   .first = first,
                                   .amplitude = 0.3f,
                                   .jitter_us = 20.0,
                                   .seed = 3};
    scene->add(std::make_shared<testkit::SensorEmitter>(433'920'000.0, std::move(station)));
    scene->set_noise(testkit::sensor_noise_rms);
    return scene;
}

const std::vector<std::uint8_t> tower_4660{0xD2, 0x34, 0x44, 0x2D, 0x09, 0xC9, 0x49};

class SensorWatchTest : public StickTest {
protected:
    // The listener uses the clock and sticks of the base fixture, so it has to be joined before
    // they are torn down. A thread still joinable when destroyed would also end the whole program.
    void TearDown() override {
        stop();
        StickTest::TearDown();
    }

    std::shared_ptr<testkit::SimStick> plug_paced(std::string product, std::string serial,
                                                  std::shared_ptr<testkit::Scene> scene = nullptr) {
        auto config = stick_config("Maker", std::move(product), std::move(serial));
        // A paced stick makes a read last as long as its samples do on the clock, so moving the
        // clock by one block time completes one block.
        config.paced = true;
        config.scene = std::move(scene);
        return usb->plug(config);
    }

    void start() {
        auto [stop_sender, stop_receiver] = make_channel<StopRequest>();
        auto [event_sender, event_receiver] = make_channel<SensorEvent>();
        stop_ = std::move(stop_sender);
        events_ = std::move(event_receiver);
        // The thread owns its ends of both channels, and the lambda is mutable so that it can move
        // them out of its captures. The notice stays shared with the fixture, which lets a test
        // compare wakes with events.
        listener_ = std::thread([this, s = std::move(stop_receiver),
                                 link = SensorEventLink{std::move(event_sender), WakeSender(notice)}]() mutable {
            sensorwatch_thread(std::move(s), std::move(link));
            // Set after the listener has returned. The test thread polls it instead of blocking in
            // join, because the clock may still have to move before the listener can return; hence
            // the atomic.
            ended = true;
        });
    }
    void ask_to_stop() { stop_.send(StopRequest{}); }
    void stop() {
        // Covers a test that never started the listener. If it has already ended, the loop below
        // is skipped and just the join remains.
        if (!listener_.joinable()) return;
        ask_to_stop();
        while (!ended) {
            // Steps the clock only while something waits on it, with a short real sleep so the
            // listener can run in between. A wait of 2 s takes sixteen steps of 131.072 ms.
            if (clock->waiting() > 0) clock->advance(block_time);
            std::this_thread::sleep_for(1ms);
        }
        listener_.join();
    }

    // Once the listener waits on the clock, collects its events and moves the clock on by a
    // step, until `until` holds or `limit` has passed; gives whether `until` held.
    bool run(Duration limit, const std::function<bool()>& until = {}, Duration step = block_time) {
        // The deadline is on the simulated clock and is checked after a step, so a run can pass it
        // by less than one step: 1 s takes eight blocks, 1.049 s. A limit of 0 s collects what is
        // there without moving the clock.
        const SteadyTime end = clock->steady_now() + limit;
        for (;;) {
            EXPECT_TRUE(clock->wait_settled(1)) << clock->waiting() << " waiting";
            // Draining comes after the listener has settled, so the log holds what it sent up to
            // this moment, and before the deadline check, so events of the last step count too.
            drain();
            if (until && until()) return true;
            // With no condition, reaching the limit is success; with one, it means the condition
            // never held.
            if (clock->steady_now() >= end) return !until;
            clock->advance(step);
        }
    }
    void drain() {
        for (auto e = events_.try_receive(); e; e = events_.try_receive()) log.push_back(std::move(*e.value));
    }
    template <class T>
    int count() const {
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [](const SensorEvent& e) { return std::holds_alternative<T>(e); }));
    }
    // Gathers the sentences in the order sent, from the two kinds of event read here for text: Say
    // and Unplugged.
    std::vector<std::string> spoken() const {
        std::vector<std::string> out;
        for (const auto& e : log) {
            if (auto* say = std::get_if<listener::Say>(&e)) out.push_back(say->text);
            if (auto* u = std::get_if<listener::Unplugged>(&e)) out.push_back(u->text);
        }
        return out;
    }
    // Joins the items of the Results events into one list, so how many events carried them has to
    // be checked with count.
    std::vector<SensorReading> readings() const {
        std::vector<SensorReading> out;
        for (const auto& e : log)
            if (auto* r = std::get_if<listener::Results<SensorReading>>(&e))
                out.insert(out.end(), r->items.begin(), r->items.end());
        return out;
    }

    std::shared_ptr<CountingNotice> notice = std::make_shared<CountingNotice>();
    // Filled and read by the test thread alone, so it needs no lock.
    std::vector<SensorEvent> log;
    std::atomic<bool> ended{false};

private:
    Sender<StopRequest> stop_;
    Receiver<SensorEvent> events_;
    std::thread listener_;
};

TEST(SensorWatch, TheGainStepNearestFortyDecibels) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> gains;
        std::int32_t chosen;
    };
    // Gains are in tenths of a decibel, so the target is 400: 402 is 2 away and beats 386 at 14.
    // On a tie the earlier entry wins, whichever side it lies on. An empty list gives the target
    // itself.
    const Case cases[] = {
        {"the R820T's steps",
         {0,   9,   14,  27,  37,  77,  87,  125, 144, 157, 166, 197, 207, 229, 254,
          280, 297, 328, 338, 364, 372, 386, 402, 421, 434, 439, 445, 480, 496},
         402},
        {"the earliest of two as near", {390, 410}, 390},
        {"the earliest of two as near, the other way", {410, 390}, 410},
        {"all far below", {-10, 100}, 100},
        {"none", {}, 400},
    };
    for (const auto& c : cases) EXPECT_EQ(nearest_gain(c.gains, *sensorwatch_setup().gain_tenths), c.chosen) << c.name;
}

TEST_F(SensorWatchTest, ListensOn43392AndNeverDecodesTheFirstBlock) {
    // The first transmission lies wholly inside the first block read; the next come every 0.5 s.
    auto stick = plug_paced("Alpha", "1", sensor_scene(tower_4660, 0.005, 0.5));
    start();
    // 1.3 s of samples: the transmissions at 0.505 and 1.005 s are heard, not the first.
    ASSERT_TRUE(run(10 * block_time));
    ASSERT_TRUE(std::holds_alternative<listener::Started>(log.front()));
    EXPECT_EQ(std::get<listener::Started>(log.front()).value, 0u);
    EXPECT_EQ(count<listener::Started>(), 1);
    // One Results a transmission, its three repeats one reading.
    EXPECT_EQ(count<listener::Results<SensorReading>>(), 2);
    const auto got = readings();
    EXPECT_EQ(got[0].id, 4660u);
    EXPECT_EQ(got[0].temperature_f, 72.5);
    EXPECT_EQ(got[0].humidity, 45u);
    EXPECT_EQ(got[1], got[0]);
    // Each event comes with one wake of the notice.
    EXPECT_EQ(notice->count(), log.size());
    EXPECT_NEAR(stick->tuned_hz(), 433'920'000.0, 1'000.0);
    EXPECT_NEAR(stick->sample_rate(), 250'000.0, 1.0);
    EXPECT_FALSE(stick->bias_tee_on());
    EXPECT_EQ(sticks->open_key_of_job(Job::Sensors), key_at(0));
}

TEST_F(SensorWatchTest, BlocksThatDecodeToNothingSendNothing) {
    // Packets close every half second, but their checksum is wrong.
    std::vector<std::uint8_t> damaged = tower_4660;
    damaged.back() ^= 1;
    // The first message goes out at 0.2 s, after the first block has ended at 0.131 s, so the
    // silence here comes from the failed check and not from the skipped block.
    plug_paced("Alpha", "1", sensor_scene(damaged, 0.2, 0.5));
    start();
    ASSERT_TRUE(run(3s));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<listener::Started>(log[0]));
    EXPECT_EQ(notice->count(), 1u);
}

TEST_F(SensorWatchTest, NoRadioOnceAtTheSecondFailedOpen) {
    start();
    ASSERT_TRUE(run(0s));
    EXPECT_TRUE(log.empty());  // one failure says nothing
    // The next try comes 2 s after the first; it is the second failure that is reported. The four
    // tries in the 8 s after that add nothing.
    ASSERT_TRUE(run(2s, {}, 2s));
    EXPECT_EQ(count<listener::NoRadio>(), 1);
    ASSERT_TRUE(run(8s, {}, 2s));
    EXPECT_EQ(count<listener::NoRadio>(), 1);
    EXPECT_EQ(log.size(), 1u);
    // A stick at last: the listener starts on it at its next try.
    plug_paced("Alpha", "1");
    ASSERT_TRUE(run(
        2s, [&] { return count<listener::Started>() == 1; }, 2s));
    // A first start has no earlier stick to mention, so it brings no sentence.
    EXPECT_TRUE(spoken().empty());
}

TEST_F(SensorWatchTest, AnUnpluggedStickIsToldOnceAndTheJobComesBackOnIt) {
    auto alpha = plug_paced("Alpha", "1");
    // Ties the job to this one stick. While it is away the listener reports the unplugging and no
    // NoRadio, however many tries fail.
    choose(Job::Sensors, "only " + key_at(0));
    start();
    ASSERT_TRUE(run(1s, [&] { return count<listener::Started>() == 1; }));
    usb->unplug(*alpha);
    ASSERT_TRUE(run(10s, {}, 500ms));
    EXPECT_EQ(spoken(), std::vector<std::string>{"Maker Alpha unplugged. Wireless sensors stopped until it's back."});
    EXPECT_EQ(count<listener::Unplugged>(), 1);
    EXPECT_EQ(std::get<listener::Unplugged>(log.back()).stick_name, "Maker Alpha");
    EXPECT_EQ(count<listener::NoRadio>(), 0);
    EXPECT_EQ(sticks->open_key_of_job(Job::Sensors), std::nullopt);
    usb->plug_back(*alpha);
    // The limit leaves room for a full 2 s wait between tries plus one step.
    ASSERT_TRUE(run(
        2100ms, [&] { return count<listener::Started>() == 2; }, 100ms));
    // The sentence is an event of its own after Started, so it gets a short run in case it has not
    // been collected yet.
    ASSERT_TRUE(run(100ms, [&] { return spoken().size() == 2; }));
    EXPECT_EQ(spoken().back(), "Maker Alpha plugged back in. Wireless sensors is back on it.");
}

TEST_F(SensorWatchTest, AMovedChoiceStartsAgainAndSaysWhere) {
    plug_paced("Charlie", "1");
    plug_paced("Delta", "2");
    start();
    ASSERT_TRUE(run(1s, [&] { return count<listener::Started>() == 1; }));
    // Which of the two sticks is opened first is not assumed: the test reads the key in use and
    // moves the job to the other.
    const auto first = sticks->open_key_of_job(Job::Sensors);
    ASSERT_TRUE(first);
    const std::string other = *first == key_at(0) ? key_at(1) : key_at(0);
    const std::string other_name = other == key_at(0) ? "Maker Charlie" : "Maker Delta";
    // The choice changes while the listener is reading; it has to notice by itself, close one
    // stick and open the other.
    choose(Job::Sensors, "only " + other);
    ASSERT_TRUE(run(1s, [&] { return count<listener::Started>() == 2 && !spoken().empty(); }));
    EXPECT_EQ(spoken(), std::vector<std::string>{"Wireless sensors moved to " + other_name + "."});
    // Started, then Say with the sentence of the opening.
    EXPECT_TRUE(std::holds_alternative<listener::Started>(log[log.size() - 2]));
    EXPECT_TRUE(std::holds_alternative<listener::Say>(log.back()));
    EXPECT_EQ(sticks->open_key_of_job(Job::Sensors), other);
}

TEST_F(SensorWatchTest, AStopEndsTheListenerWithinOneRead) {
    auto alpha = plug_paced("Alpha", "1");
    start();
    ASSERT_TRUE(run(1s, [&] { return count<listener::Started>() == 1; }));
    ASSERT_TRUE(run(500ms));
    ask_to_stop();
    ASSERT_TRUE(clock->wait_settled(1));
    EXPECT_FALSE(ended);  // still in its read
    clock->advance(block_time);
    // The thread finishes in real time after the clock has moved, so the test polls for it.
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
    EXPECT_EQ(sticks->open_key_of_job(Job::Sensors), std::nullopt);
    EXPECT_FALSE(alpha->is_open());
    // Called directly, since run would wait for a listener that no longer waits on the clock.
    drain();
    EXPECT_EQ(log.size(), 1u);  // no last event
}

TEST_F(SensorWatchTest, AStopDuringTheWaitIsSeenWhenTheWaitIsOver) {
    start();
    // With no stick plugged in, the first open fails and the listener settles into its wait
    // between tries.
    ASSERT_TRUE(run(0s));
    ask_to_stop();
    ASSERT_TRUE(clock->wait_settled(1));
    EXPECT_FALSE(ended);
    // One step covers the whole wait; the stop sent earlier is read when it ends, and the thread
    // returns.
    clock->advance(2s);
    ASSERT_TRUE(eventually([&] { return ended.load(); }));
}

}  // namespace
}  // namespace bw
