#include "src/shell/tickers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "src/base/notice.h"
#include "src/shell/startup_sound.h"
#include "testkit/fake_clock.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

// Waits (in real time, briefly) until a thread has got as far as the test expects.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(1ms);
    return done();
}

TEST(TickerLoop, SleepsFirstThenSignalsOncePerPeriod) {
    testkit::ScopedFakeClock clock;
    clock->set_auto_advance(true);
    auto counter = std::make_shared<CountingNotice>();
    const SteadyTime start = bw::clock().steady_now();
    int passes = 0;
    ticker_loop(2s, WakeSender(counter), [&] {
        // Before each sleep: as many signals as whole periods passed.
        EXPECT_EQ(counter->count(), static_cast<std::uint64_t>(passes));
        EXPECT_EQ(bw::clock().steady_now() - start, passes * Duration(2s));
        return passes++ < 5;
    });
    EXPECT_EQ(counter->count(), 5u);
}

TEST(TickerLoop, TwoSecondAndOneSecondPaceOnTheClock) {
    testkit::ScopedFakeClock clock;
    auto two = std::make_shared<CountingNotice>();
    auto one = std::make_shared<CountingNotice>();
    std::atomic<bool> running{true};
    const auto keep_going = [&] { return running.load(); };
    std::thread two_thread([&] { ticker_loop(2s, WakeSender(two), keep_going); });
    std::thread one_thread([&] { ticker_loop(1s, WakeSender(one), keep_going); });
    ASSERT_TRUE(clock->wait_settled(2));
    EXPECT_EQ(two->count(), 0u);  // the first signal comes after the first sleep
    EXPECT_EQ(one->count(), 0u);
    for (int second = 1; second <= 6; ++second) {
        if (second == 6) running = false;
        clock->advance(1s);
        if (second == 6) break;
        // Both have seen the new time and sleep again: every signal it brings has been given.
        ASSERT_TRUE(clock->wait_settled(2)) << second;
        EXPECT_EQ(one->count(), static_cast<std::uint64_t>(second));
        EXPECT_EQ(two->count(), static_cast<std::uint64_t>(second / 2));
    }
    two_thread.join();
    one_thread.join();
    EXPECT_EQ(one->count(), 6u);
    EXPECT_EQ(two->count(), 3u);
}

TEST(HideWait, SignalsOnceAfterOneSecond) {
    testkit::ScopedFakeClock clock;
    auto hide = std::make_shared<CountingNotice>();
    ASSERT_TRUE(spawn_hide_wait(WakeSender(hide)));
    ASSERT_TRUE(clock->wait_settled(1));
    clock->advance(999ms);
    // It has seen 999 ms pass and sleeps on.
    ASSERT_TRUE(clock->wait_settled(1));
    EXPECT_EQ(hide->count(), 0u);
    clock->advance(1ms);
    ASSERT_TRUE(eventually([&] { return hide->count() == 1; }));
    // The thread has ended once it lets go of its sender, and waits on the clock no more: it can
    // never signal again, however far the time moves. (Not an ASSERT: a thread that slept again
    // is let go by the move below rather than left waiting on a clock that is gone.)
    EXPECT_TRUE(eventually([&] { return hide.use_count() == 1; }));
    EXPECT_EQ(clock->waiting(), 0);
    clock->advance(5s);
    EXPECT_EQ(hide->count(), 1u);
}

// A decoder that hands out one piece once the test lets it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> reading{false};
};

class GatedDecoder final : public SoundFileDecoder {
public:
    explicit GatedDecoder(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    std::uint32_t channels() const override { return 1; }
    std::uint32_t rate() const override { return 8000; }
    Result<std::optional<std::vector<float>>> next() override {
        if (done_) return std::optional<std::vector<float>>{};
        gate_->reading = true;
        std::unique_lock lock(gate_->mutex);
        gate_->opened.wait(lock, [&] { return gate_->open; });
        done_ = true;
        return std::optional<std::vector<float>>(std::vector<float>(80, 0.25f));
    }

private:
    std::shared_ptr<Gate> gate_;
    bool done_ = false;
};

SoundFileOpener gated_opener(std::shared_ptr<Gate> gate) {
    return [gate](const std::filesystem::path&) -> Result<std::unique_ptr<SoundFileDecoder>> {
        return std::make_unique<GatedDecoder>(gate);
    };
}

TEST(AlertSoundAtStart, ADecodingInTimeIsKept) {
    testkit::ScopedFakeClock clock;
    auto gate = std::make_shared<Gate>();
    gate->open = true;
    const auto clip = decode_alert_sound_for_start("alert.wav", gated_opener(gate));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->rate, 8000u);
    EXPECT_FALSE(clip->samples.empty());
}

TEST(AlertSoundAtStart, AStuckDecoderIsGivenUpAfterThreeSeconds) {
    testkit::ScopedFakeClock clock;
    auto gate = std::make_shared<Gate>();
    std::optional<std::optional<SoundClip>> result;
    std::atomic<bool> returned{false};
    std::thread start([&] {
        result = decode_alert_sound_for_start("alert.wav", gated_opener(gate));
        returned = true;
    });
    ASSERT_TRUE(eventually([&] { return gate->reading.load(); }));
    ASSERT_TRUE(clock->wait_settled(1));
    clock->advance(2999ms);
    // It has seen 2,999 ms pass and waits on for the decoder.
    ASSERT_TRUE(clock->wait_settled(1));
    EXPECT_FALSE(returned.load());
    clock->advance(1ms);
    start.join();
    EXPECT_TRUE(returned.load());
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);  // nothing stored
    // The decoder finishing late changes nothing.
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
}

TEST(AlertSoundAtStart, AFileThatCannotBeReadGivesNothing) {
    testkit::ScopedFakeClock clock;
    const SoundFileOpener failing = [](const std::filesystem::path&) -> Result<std::unique_ptr<SoundFileDecoder>> {
        return failure("the sound couldn't be read: no such file");
    };
    EXPECT_FALSE(decode_alert_sound_for_start("missing.wav", failing));
}

}  // namespace
}  // namespace bw
