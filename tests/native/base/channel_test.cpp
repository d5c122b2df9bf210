/*
 * Checks the channel that carries messages between threads and the fake clock that tests use in
 * place of real time. A receive has three outcomes that must stay distinct: a message, a timeout
 * while senders remain, and closed once the last sender is gone and the queue is empty. Timed
 * cases run a second thread, which must be seen waiting before the clock is moved.
 */
#include "src/base/channel.h"

#include <gtest/gtest.h>

#include <thread>

#include "testkit/fake_clock.h"

namespace bw {
namespace {

TEST(Channel, KeepsOrderAndTellsTimeoutFromClosed) {
    testkit::ScopedFakeClock fake;
    auto [tx, rx] = make_channel<int>();
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(tx.send(2));
    EXPECT_EQ(*rx.try_receive(), 1);
    EXPECT_EQ(*rx.receive_for(std::chrono::milliseconds(200)), 2);
    EXPECT_EQ(rx.try_receive().status, ReceiveStatus::TimedOut);

    std::thread waiter([&] {
        // Only once the receive below is waiting, so its deadline is fixed before time moves.
        while (fake->waiting() == 0) std::this_thread::yield();
        fake->advance(std::chrono::milliseconds(250));
    });
    // The waiter moves time by 250 ms, past the 200 ms deadline. The sender is still alive, so the
    // answer is TimedOut and not Closed.
    EXPECT_EQ(rx.receive_for(std::chrono::milliseconds(200)).status, ReceiveStatus::TimedOut);
    waiter.join();

    tx.send(3);
    tx.reset();
    // Messages sent before the last sender went are still delivered, then the channel is closed.
    EXPECT_EQ(*rx.receive_for(std::chrono::seconds(1)), 3);
    // Nobody moves the clock now, so a receive that waited out its second instead of noticing the
    // closed channel would hang.
    EXPECT_EQ(rx.receive_for(std::chrono::seconds(1)).status, ReceiveStatus::Closed);
}

TEST(Channel, SendToGoneReceiverIsDroppedAndReported) {
    auto [tx, rx] = make_channel<std::string>();
    Sender<std::string> copy = tx;
    EXPECT_TRUE(copy.receiver_alive());
    rx.close();
    EXPECT_FALSE(tx.send("lost"));
    EXPECT_FALSE(copy.receiver_alive());
    Sender<std::string> empty;
    EXPECT_FALSE(empty.send("nowhere"));
}

TEST(Channel, ReceiverWakesForAMessageFromAnotherThread) {
    auto [tx, rx] = make_channel<int>();
    std::thread sender([tx = std::move(tx)] { tx.send(42); });
    auto r = rx.receive_for(std::chrono::seconds(10));
    sender.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 42);
}

TEST(Channel, ClosedOnceEverySenderIsGoneEvenWhileWaiting) {
    auto [tx, rx] = make_channel<int>();
    // The thread holds the only sender. The 20 ms give the receive time to start waiting, but the
    // result is Closed whichever comes first.
    std::thread dropper([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tx.reset();
    });
    EXPECT_EQ(rx.receive().status, ReceiveStatus::Closed);
    dropper.join();
}

TEST(FakeClock, SleepingThreadWakesWhenTimeIsAdvanced) {
    testkit::ScopedFakeClock fake;
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock().sleep_for(std::chrono::seconds(10));
        woke = true;
    });
    while (fake->waiting() == 0) std::this_thread::yield();
    // 9 s leave the sleeper 1 s short; the next second brings it to exactly 10 s, which is enough
    // to wake it.
    fake->advance(std::chrono::seconds(9));
    EXPECT_FALSE(woke.load());
    fake->advance(std::chrono::seconds(1));
    sleeper.join();
    EXPECT_TRUE(woke.load());
}

TEST(FakeClock, AutoAdvanceRunsLongSleepsAtOnce) {
    testkit::ScopedFakeClock fake;
    fake->set_auto_advance(true);
    const auto start = clock().steady_now();
    for (int i = 0; i < 100; ++i) clock().sleep_for(std::chrono::seconds(2));
    // 100 sleeps of 2 s make 200 s, and the wall clock has to move by the same amount as the
    // steady one.
    EXPECT_EQ(clock().steady_now() - start, std::chrono::seconds(200));
    const double unix = unix_seconds(clock().wall_now());
    EXPECT_DOUBLE_EQ(unix, 1741348800.0 + 200.0);
}

TEST(Clock, UnixSecondsBefore1970IsZero) {
    EXPECT_EQ(unix_seconds(WallTime(std::chrono::seconds(-5))), 0.0);
    EXPECT_EQ(unix_seconds(WallTime(std::chrono::milliseconds(1500))), 1.5);
}

}  // namespace
}  // namespace bw
