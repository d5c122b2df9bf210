/*
 * Pins down what the radio thread, the DSP worker and the window rely on when they pass messages.
 * Control and sample messages go through one DspQueue in order, and send_to_dsp puts a TuneEpoch
 * ahead of the messages that start a new epoch. The queue ends for either side once the other lets
 * go, and EventSink pairs each event with a wake-up. Most checks work by filling a queue on the
 * test's own thread and then draining it, so the order seen is exactly the order kept.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "src/listening/radio/messages.h"

namespace bw {
namespace {

// All four bytes hold the tag, so a block can still be recognised by its first byte after it has
// been through the queue.
DspMessage samples(std::uint8_t tag) {
    DspMessage::Samples s;
    s.bytes.assign(4, tag);
    return DspMessage{std::move(s)};
}

// Stops at the first status other than Message, so an empty queue and a closed one both end it.
std::vector<DspMessage> drain(DspQueue& q) {
    std::vector<DspMessage> out;
    while (true) {
        auto r = q.try_receive();
        if (r.status != ReceiveStatus::Message) return out;
        out.push_back(std::move(*r.message));
    }
}

TEST(RadioMessages, KindsFollowTheTableOrder) {
    EXPECT_EQ(RadioCommand{RadioCommand::Quit{}}.kind(), RadioCommand::Kind::Quit);
    // The numbers are fixed as well as the names: a kind added or moved ahead of one of these
    // shifts its number and fails here.
    EXPECT_EQ(static_cast<int>(RadioCommand{RadioCommand::Quit{}}.kind()), 6);
    EXPECT_EQ(static_cast<int>(RadioEvent{RadioEvent::RadioStopped{}}.kind()), 28);
    EXPECT_EQ(static_cast<int>(RadioEvent{RadioEvent::Say{"x"}}.kind()), 24);
    EXPECT_EQ(static_cast<int>(RadioEvent{RadioEvent::TimeCheck{}}.kind()), 27);
    EXPECT_EQ(static_cast<int>(DspMessage{DspMessage::TuneEpoch{}}.kind()), 7);
    EXPECT_EQ(static_cast<int>(DspMessage{DspMessage::Reset{}}.kind()), 0);
}

TEST(RadioMessages, ResetAndSetModeRaiseTheEpochAheadOfThemselves) {
    auto [sender, receiver] = make_dsp_queue();
    // Taken before the sender moves into the link; the test reads the queue through this pointer
    // afterwards, while the link and the receiver keep both ends open.
    const DspQueue* q = sender.queue();
    DspLink link{std::move(sender), 0};
    send_to_dsp(link, DspMessage{DspMessage::Reset{}});
    send_to_dsp(link, DspMessage{DspMessage::WantedFrequency{101'100'000}});
    send_to_dsp(link, DspMessage{DspMessage::SetMode{Mode::Nfm}});
    send_to_dsp(link, DspMessage{DspMessage::Reset{}});
    // Counting from 0, Reset makes it 1, WantedFrequency leaves it, SetMode makes it 2 and the
    // second Reset 3. Four messages and three epochs give the seven drained below.
    EXPECT_EQ(link.epoch, 3u);
    auto all = drain(const_cast<DspQueue&>(*q));
    ASSERT_EQ(all.size(), 7u);
    const DspMessage::Kind expected[] = {DspMessage::Kind::TuneEpoch, DspMessage::Kind::Reset,
                                         DspMessage::Kind::WantedFrequency, DspMessage::Kind::TuneEpoch,
                                         DspMessage::Kind::SetMode, DspMessage::Kind::TuneEpoch,
                                         DspMessage::Kind::Reset};
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].kind(), expected[i]) << i;
    EXPECT_EQ(std::get<DspMessage::TuneEpoch>(all[0].payload).epoch, 1u);
    EXPECT_EQ(std::get<DspMessage::TuneEpoch>(all[5].payload).epoch, 3u);
}

// A worker that falls behind must not make the radio's memory grow: beyond 16 waiting blocks the
// oldest blocks go, counted, while every control message stays, in order.
TEST(RadioMessages, BacklogOfSamplesIsBoundedAndControlMessagesStayInOrder) {
    DspQueue q;
    for (std::uint8_t i = 0; i < 40; ++i) {
        q.send(samples(i));
        // Goes in at i = 0, 10, 20 and 30, so the first three sit among blocks that are later
        // dropped.
        if (i % 10 == 0) q.send(DspMessage{DspMessage::MeasureLevel{i}});
    }
    EXPECT_EQ(q.waiting_samples(), DspQueue::max_waiting_samples);
    // 40 blocks sent less the 16 kept; the four control messages don't count towards the limit.
    EXPECT_EQ(q.dropped_samples(), 24u);
    auto all = drain(q);
    std::vector<std::uint64_t> steps;
    std::vector<std::uint8_t> tags;
    for (auto& m : all) {
        if (m.is_samples()) tags.push_back(std::get<DspMessage::Samples>(m.payload).bytes[0]);
        else steps.push_back(std::get<DspMessage::MeasureLevel>(m.payload).step);
    }
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{0, 10, 20, 30}));
    // The newest 16 blocks survive, oldest first.
    ASSERT_EQ(tags.size(), 16u);
    // Tags 24 to 39 remain, which shows the drops came from the front.
    for (std::size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(tags[i], 24 + i);
    EXPECT_EQ(q.waiting_samples(), 0u);
}

TEST(RadioMessages, QueueEndsForEachSideWhenTheOtherGoes) {
    {
        auto [sender, receiver] = make_dsp_queue();
        sender.send(DspMessage{DspMessage::Reset{}});
        sender.reset();
        EXPECT_EQ(receiver.receive().status, ReceiveStatus::Message);  // what was sent still arrives
        EXPECT_EQ(receiver.receive().status, ReceiveStatus::Closed);
    }
    {
        auto [sender, receiver] = make_dsp_queue();
        receiver.reset();
        // With the receiver gone, the sender learns of it from the return value.
        EXPECT_FALSE(sender.send(samples(1)));
    }
    {
        // A worker waiting on the queue wakes when the radio thread lets go.
        auto [sender, receiver] = make_dsp_queue();
        // The reset may come before or after the worker starts to wait; both must give Closed, or
        // the join below never returns.
        std::thread worker([r = std::move(receiver)]() mutable { EXPECT_EQ(r.receive().status, ReceiveStatus::Closed); });
        sender.reset();
        worker.join();
    }
}

TEST(RadioMessages, EventSinkSignalsAfterEverySendEvenWithTheWindowGone) {
    auto notice = std::make_shared<CountingNotice>();
    auto [events, window] = make_channel<RadioEvent>();
    EventSink sink(std::move(events), WakeSender(notice));
    sink.send(RadioEvent::Playing{101'100'000});
    EXPECT_EQ(notice->count(), 1u);
    auto got = window.try_receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->as<RadioEvent::Playing>()->frequency, 101'100'000u);
    // From here the event itself can't be delivered, yet the notice must still count up.
    window.close();
    sink.send(RadioEvent::NoRadio{});
    EXPECT_EQ(notice->count(), 2u);
    // Sends and signals one last time, then leaves the sink empty, so the count reaches 3 and
    // stays there.
    sink.send_owned(RadioEvent{RadioEvent::RadioStopped{}});
    EXPECT_EQ(notice->count(), 3u);
    sink.send(RadioEvent::NoRadio{});  // nothing left to send through or to signal
    EXPECT_EQ(notice->count(), 3u);
}

}  // namespace
}  // namespace bw
