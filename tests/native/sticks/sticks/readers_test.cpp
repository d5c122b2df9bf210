/*
 * Runs each job's sample reader on its own thread against a simulated stick and checks the blocks
 * it sends, when it retunes and how it ends. A test opens and tunes the stick, then moves it into
 * the reader together with the sending end of a channel. From then on the two sides share only
 * atomics: the stop flag, the wanted frequency and, for the weather watch, a retune count and a
 * drop count. A reader ends on the stop flag, a failed read or retune, or a closed receiver. Tests
 * that use RunningReader leave joining and releasing to it, while those with a bare thread join it
 * themselves.
 */
#include "src/sticks/sticks/readers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "src/base/clock.h"
#include "tests/native/sticks/sticks/stick_fixture.h"

namespace bw {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t start_hz = 100'000'000;

// Gives each test one plugged-in stick, and counts what a reader did from the stick's log of USB
// transfers.
class ReaderTest : public StickTest {
protected:
    void SetUp() override {
        StickTest::SetUp();
        stick = plug("Maker", "Alpha", "1");
    }
    // Opened and set up as a listener does before it starts its reader.
    OpenedStick open_for(Job job) {
        auto o = sticks->open_stick(job, StickChoice::any(), std::nullopt);
        EXPECT_TRUE(o);
        EXPECT_TRUE(o->stick.set_sample_rate(1'024'000));
        EXPECT_TRUE(o->stick.reset_buffer());
        EXPECT_TRUE(o->stick.set_center_freq(start_hz));
        // Drops the setup traffic from the log, so that the counts below cover only what the
        // reader does.
        stick->clear_transfers();
        // The caller becomes the owner and soon moves the stick into a thread, so it has to copy
        // open_number first if it needs to release the stick later.
        return std::move(*o);
    }
    int bulk_reads() const {
        int n = 0;
        for (const auto& t : stick->transfers())
            if (t.kind == testkit::SimTransfer::Kind::BulkIn) ++n;
        return n;
    }
    // Power-down writes: demodulator control set to 0x20.
    int power_downs() const {
        int n = 0;
        for (const auto& t : stick->transfers())
            if (t.kind == testkit::SimTransfer::Kind::ControlOut && t.value == 0x3000 &&
                t.data == std::vector<std::uint8_t>{0x20})
                ++n;
        return n;
    }
    // The 5 kHz margin has to stay well under 25 kHz, the gap between 145.800 and 145.825 MHz,
    // which the retune test must tell apart.
    bool tuned_near(double hz) const { return std::abs(stick->tuned_hz() - hz) < 5'000; }

    // Shared with the simulated bus side of the test, so the log and the open state can still be
    // read after the reader has closed its handle.
    std::shared_ptr<testkit::SimStick> stick;
};

struct ReaderCase {
    const char* name;
    Job job;
    // Set for readers that throw away their first read, which then shows up in the transfer log
    // but not in the channel.
    bool drops_first;
    std::size_t block_bytes;
};

TEST_F(ReaderTest, FirstBlockAndBlockSizesOfEveryReader) {
    const ReaderCase cases[] = {
        {"ACARS", Job::Acars, true, 262'144},
        {"FT8 and WSPR", Job::Ft8, true, 65'536},
        {"APRS", Job::Aprs, true, 65'536},
        {"space station pictures", Job::SpacePictures, true, 65'536},
        {"weather watch", Job::WeatherWatch, false, 65'536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedStick opened = open_for(c.job);
        const std::uint32_t number = opened.open_number;
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto freq = std::make_shared<std::atomic<std::uint32_t>>(start_hz);
        auto retunes = std::make_shared<std::atomic<std::uint32_t>>(0);
        // The weather watch keeps a bounded backlog and drops its oldest blocks when the listener
        // falls behind; a loaded machine can leave this test's receiver behind too.
        auto dropped = std::make_shared<std::atomic<std::uint64_t>>(0);
        std::vector<std::size_t> sizes;
        // Does the same steps for each block type: start the reader, wait for three blocks, stop,
        // join, then drain. The reader may finish further blocks before it sees the flag, so no
        // exact number is expected.
        auto run = [&](auto reader_channel, auto start_reader, auto size_of) {
            auto [tx, rx] = std::move(reader_channel);
            std::thread t(start_reader, std::move(opened), std::move(tx));
            ASSERT_TRUE(eventually([&] { return rx.pending() >= 3; }));
            stop->store(true);
            t.join();
            for (auto m = rx.try_receive(); m; m = rx.try_receive()) sizes.push_back(size_of(*m));
            // Closed is reported only once the queue is empty, so blocks sent before the reader
            // ended are not lost.
            EXPECT_EQ(rx.try_receive().status, ReceiveStatus::Closed);
        };
        // The cases differ in block type and in what the reader shares: ACARS and FT8 take only
        // the stop flag, APRS and pictures add the frequency, and the weather watch adds the
        // retune and drop counts.
        switch (c.job) {
            case Job::Acars:
                run(
                    make_channel<SampleBlock>(),
                    [&](OpenedStick o, Sender<SampleBlock> tx) {
                        acars_read_samples(std::move(o), std::move(tx), stop);
                    },
                    [](const SampleBlock& b) { return b.size(); });
                break;
            case Job::Ft8:
                run(
                    make_channel<StampedBlock>(),
                    [&](OpenedStick o, Sender<StampedBlock> tx) { hf_read_samples(std::move(o), std::move(tx), stop); },
                    [](const StampedBlock& b) { return b.block.size(); });
                break;
            case Job::Aprs:
                run(
                    make_channel<SampleBlock>(),
                    [&](OpenedStick o, Sender<SampleBlock> tx) {
                        aprs_read_samples(std::move(o), std::move(tx), stop, freq);
                    },
                    [](const SampleBlock& b) { return b.size(); });
                break;
            case Job::SpacePictures:
                run(
                    make_channel<SampleBlock>(),
                    [&](OpenedStick o, Sender<SampleBlock> tx) {
                        sstv_read_samples(std::move(o), std::move(tx), stop, freq);
                    },
                    [](const SampleBlock& b) { return b.size(); });
                break;
            default:
                run(
                    make_channel<CountedBlock>(),
                    [&](OpenedStick o, Sender<CountedBlock> tx) {
                        wxwatch_read_samples(std::move(o), std::move(tx), stop, freq, retunes, dropped);
                    },
                    [](const CountedBlock& b) { return b.block.size(); });
                break;
        }
        // Every read but a dropped first one reached the listener whole, or was counted as dropped.
        EXPECT_EQ(bulk_reads(), static_cast<int>(sizes.size() + dropped->load()) + (c.drops_first ? 1 : 0));
        for (auto s : sizes) EXPECT_EQ(s, c.block_bytes);
        EXPECT_EQ(power_downs(), 1);
        EXPECT_FALSE(stick->is_open());
        // Frees the only plugged-in stick for the next case.
        sticks->release_stick(number);
    }
}

TEST_F(ReaderTest, ShortReadGivesABlockOfTheBytesRead) {
    // Reads now return 1,000 bytes instead of the 262,144 asked for; the block must shrink to
    // match, not be padded or held back until full.
    stick->set_short_reads(1'000);
    OpenedStick opened = open_for(Job::Acars);
    const std::uint32_t number = opened.open_number;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto [tx, rx] = make_channel<SampleBlock>();
    RunningReader<SampleBlock> reader(std::move(rx), stop,
                                      std::thread(acars_read_samples, std::move(opened), std::move(tx), stop), number);
    Received<SampleBlock> m;
    // The poll stores each result in m, so the message that ends the wait is still there to be
    // measured.
    ASSERT_TRUE(eventually([&] { return (m = reader.blocks().try_receive()).status == ReceiveStatus::Message; }));
    EXPECT_EQ(m->size(), 1'000u);
}

TEST_F(ReaderTest, DroppedReceiverEndsTheReaderAtItsNextSend) {
    OpenedStick opened = open_for(Job::Ft8);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto [tx, rx] = make_channel<StampedBlock>();
    std::thread t(hf_read_samples, std::move(opened), std::move(tx), stop);
    ASSERT_TRUE(eventually([&] { return rx.pending() >= 1; }));
    // From here a send has nowhere to go, and that failure is the reader's only cue to end. If it
    // ignored it, the join below would hang.
    rx.close();
    t.join();  // ends without the stop flag
    EXPECT_FALSE(stop->load());
    EXPECT_FALSE(stick->is_open());
    // The stick is still attached, so ending this way must power it down just as a normal stop
    // does.
    EXPECT_EQ(power_downs(), 1);
}

TEST_F(ReaderTest, FailedReadEndsTheReaderAndClosesTheChannel) {
    OpenedStick opened = open_for(Job::Aprs);
    const std::uint32_t number = opened.open_number;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto freq = std::make_shared<std::atomic<std::uint32_t>>(start_hz);
    auto [tx, rx] = make_channel<SampleBlock>();
    RunningReader<SampleBlock> reader(
        std::move(rx), stop, std::thread(aprs_read_samples, std::move(opened), std::move(tx), stop, freq), number);
    // One block proves that the reader was under way, so what fails next is a read and not its
    // start.
    ASSERT_TRUE(eventually([&] { return reader.blocks().pending() >= 1; }));
    usb->unplug(*stick);
    // Blocks queued before the unplug come out first and are thrown away here until Closed
    // appears.
    ASSERT_TRUE(eventually([&] {
        auto m = reader.blocks().try_receive();
        return m.status == ReceiveStatus::Closed;
    }));
    // stop() has to cope with a thread that already ended by itself, and must leave the job
    // holding no stick.
    reader.stop();
    EXPECT_EQ(sticks->open_key_of_job(Job::Aprs), std::nullopt);
}

TEST_F(ReaderTest, RetunesOnlyWhenTheSharedFrequencyChanges) {
    struct Case {
        const char* name;
        Job job;
        // open_for has tuned the stick to 100 MHz whatever this says. APRS takes the value as
        // already applied and waits for a change, pictures read 0 as no request, and the other two
        // cases must act on it at once.
        std::uint32_t shared_at_start;
        bool retunes_at_start;
    };
    const Case cases[] = {
        {"APRS starts on the shared frequency as applied", Job::Aprs, 144'390'000, false},
        {"pictures with 0 shared stay put", Job::SpacePictures, 0, false},
        {"pictures retune to a shared frequency at once", Job::SpacePictures, 145'800'000, true},
        {"weather watch retunes at once", Job::WeatherWatch, 162'550'000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedStick opened = open_for(c.job);
        const std::uint32_t number = opened.open_number;
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto freq = std::make_shared<std::atomic<std::uint32_t>>(c.shared_at_start);
        auto retunes = std::make_shared<std::atomic<std::uint32_t>>(0);
        auto dropped = std::make_shared<std::atomic<std::uint64_t>>(0);
        // Only one of the two channels is used in each case; the other stays empty, so pending()
        // can simply add both.
        auto [tx, rx] = make_channel<SampleBlock>();
        auto [wtx, wrx] = make_channel<CountedBlock>();
        std::thread t;
        if (c.job == Job::Aprs)
            t = std::thread(aprs_read_samples, std::move(opened), std::move(tx), stop, freq);
        else if (c.job == Job::SpacePictures)
            t = std::thread(sstv_read_samples, std::move(opened), std::move(tx), stop, freq);
        else
            t = std::thread(wxwatch_read_samples, std::move(opened), std::move(wtx), stop, freq, retunes, dropped);
        // Blocks sent, the weather watch's dropped ones too.
        auto pending = [&] { return rx.pending() + wrx.pending() + dropped->load(); };
        ASSERT_TRUE(eventually([&] { return pending() >= 2; }));
        EXPECT_TRUE(tuned_near(c.retunes_at_start ? c.shared_at_start : start_hz)) << stick->tuned_hz();

        // The frequency is stored before the count, so a pass that reads the new count also finds
        // the new frequency.
        freq->store(145'825'000);
        retunes->store(1);
        ASSERT_TRUE(eventually([&] { return tuned_near(145'825'000); }));
        // Two blocks more: the pass that retuned has finished.
        const std::size_t retuned = pending();
        ASSERT_TRUE(eventually([&] { return pending() >= retuned + 2; }));
        // The same value again: no tuner traffic, only reads.
        stick->clear_transfers();
        freq->store(145'825'000);
        const std::size_t seen = pending();
        // Three more blocks give the reader several passes in which a needless retune would show
        // up in the log.
        ASSERT_TRUE(eventually([&] { return pending() >= seen + 3; }));
        stop->store(true);
        t.join();
        // No tuner traffic between the reads: every control transfer is the power-down after them.
        const auto log = stick->transfers();
        bool reads_done = false;
        // Walks back from the end: control transfers are allowed until the first read is met, and
        // none before it. Read, read, control passes; read, control, read fails.
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->kind == testkit::SimTransfer::Kind::BulkIn)
                reads_done = true;
            else
                EXPECT_FALSE(reads_done) << "a control transfer between reads";
        }
        // Without a read in the log the loop above would have proved nothing.
        EXPECT_TRUE(reads_done);
        if (c.job == Job::WeatherWatch) {
            // Each block carries the counter read before its pass's retune; it never goes back.
            std::uint32_t last = 0;
            bool saw_new = false;
            for (auto m = wrx.try_receive(); m; m = wrx.try_receive()) {
                EXPECT_GE(m->retune_count, last);
                last = m->retune_count;
                saw_new = saw_new || last == 1;
            }
            // At least one block must carry the new count, or the order check would pass on zeros
            // alone.
            EXPECT_TRUE(saw_new);
        }
        sticks->release_stick(number);
    }
}

TEST_F(ReaderTest, TheWeatherWatchBacklogIsBoundedAndItsOldestBlocksDropped) {
    OpenedStick opened = open_for(Job::WeatherWatch);
    const std::uint32_t number = opened.open_number;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto freq = std::make_shared<std::atomic<std::uint32_t>>(start_hz);
    auto retunes = std::make_shared<std::atomic<std::uint32_t>>(0);
    auto dropped = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto [tx, rx] = make_channel<CountedBlock>();
    std::thread t(wxwatch_read_samples, std::move(opened), std::move(tx), stop, freq, retunes, dropped);
    // Nobody takes the blocks: the reader goes on reading, keeping the newest 16.
    ASSERT_TRUE(eventually([&] { return dropped->load() >= 40; }));
    // Checked while the reader is still running, so the limit has to hold at any moment and not
    // just after the join.
    EXPECT_EQ(rx.pending(), WXWATCH_WAITING_BLOCKS);
    retunes->store(7);
    ASSERT_TRUE(eventually([&] {
        std::uint32_t newest = 0;
        // Looks at the newest block without taking it, which would make room and disturb the
        // backlog. The queue is already full here, so back() is valid.
        rx.with_queue([&](auto& q) { newest = q.back().retune_count; });
        return newest == 7;
    }));
    stop->store(true);
    t.join();
    // Both numbers are final after the join. This reader discards no first block, so 16 waiting
    // and 40 dropped would mean 56 reads.
    EXPECT_EQ(static_cast<int>(rx.pending() + dropped->load()), bulk_reads());
    // The oldest went first: what is left runs in order up to the newest.
    std::uint32_t last = 0;
    for (auto m = rx.try_receive(); m; m = rx.try_receive()) {
        EXPECT_GE(m->retune_count, last);
        last = m->retune_count;
    }
    EXPECT_EQ(last, 7u);
    sticks->release_stick(number);
}

TEST_F(ReaderTest, AFailedRetuneEndsTheWeatherWatchReader) {
    OpenedStick opened = open_for(Job::WeatherWatch);
    const std::uint32_t number = opened.open_number;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto freq = std::make_shared<std::atomic<std::uint32_t>>(start_hz);
    auto retunes = std::make_shared<std::atomic<std::uint32_t>>(0);
    auto [tx, rx] = make_channel<CountedBlock>();
    RunningReader<CountedBlock> reader(
        std::move(rx), stop,
        std::thread(wxwatch_read_samples, std::move(opened), std::move(tx), stop, freq, retunes, DropCounter{}),
        number);
    // Waits for a good block first, so the fault hits a retune and not the reader's start.
    ASSERT_TRUE(eventually([&] { return reader.blocks().pending() >= 1; }));
    // Every control transfer fails from now on, so the tuner can't be set.
    stick->set_fault_hook([](const testkit::SimTransfer&) { return testkit::SimFault::fail(UsbErrorKind::Other); });
    retunes->store(1);
    freq->store(162'225'000);
    // No block of the new count ever comes: the channel closes as after a failed read.
    ASSERT_TRUE(eventually([&] {
        auto m = reader.blocks().try_receive();
        // Blocks read before the fault may still be queued, and they must carry the old count.
        if (m) {
            EXPECT_EQ(m->retune_count, 0u);
        }
        return m.status == ReceiveStatus::Closed;
    }));
    // The stick must end up closed even though its control transfers still fail at this point.
    EXPECT_FALSE(stick->is_open());
    reader.stop();
}

TEST_F(ReaderTest, HfBlocksAreStampedWithTheWallClock) {
    OpenedStick opened = open_for(Job::Ft8);
    const std::uint32_t number = opened.open_number;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto [tx, rx] = make_channel<StampedBlock>();
    RunningReader<StampedBlock> reader(std::move(rx), stop,
                                       std::thread(hf_read_samples, std::move(opened), std::move(tx), stop), number);
    const double start = unix_seconds(clock->wall_now());
    std::vector<double> stamps;
    // Collects the stamps of all waiting blocks and reports whether there have been any so far,
    // not just in this call.
    auto take = [&] {
        for (auto m = reader.blocks().try_receive(); m; m = reader.blocks().try_receive())
            stamps.push_back(m->unix_seconds);
        return !stamps.empty();
    };
    ASSERT_TRUE(eventually(take));
    clock->advance(1500ms);
    // Blocks stamped before the advance may still arrive, so it keeps taking until a later stamp
    // turns up.
    ASSERT_TRUE(eventually([&] { return take() && stamps.back() > start; }));
    // The fake clock stands still until it is advanced, so the first stamp matches exactly; the
    // later one is compared with a small margin for rounding in a double.
    EXPECT_EQ(stamps.front(), start);
    EXPECT_NEAR(stamps.back(), start + 1.5, 1e-6);
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
}

TEST_F(ReaderTest, StoppingWaitsForTheReadUnderWayAndReleasesOnlyAfterIt) {
    OpenedStick opened = open_for(Job::SpacePictures);
    const std::uint32_t number = opened.open_number;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto freq = std::make_shared<std::atomic<std::uint32_t>>(0);
    auto [tx, rx] = make_channel<SampleBlock>();
    auto reader = std::make_unique<RunningReader<SampleBlock>>(
        std::move(rx), stop, std::thread(sstv_read_samples, std::move(opened), std::move(tx), stop, freq), number);
    ASSERT_TRUE(eventually([&] { return reader->blocks().pending() >= 1; }));
    stick->set_stalled(true);  // the next read hangs until the driver's 1 s limit ends it
    ASSERT_TRUE(eventually([&] { return clock->waiting() >= 1; }));
    std::atomic<bool> stopped{false};
    // stop() blocks until the read ends, and the read ends only when this thread moves the clock,
    // so calling it here directly would hang.
    std::thread stopper([&] {
        reader->stop();
        stopped = true;
    });
    ASSERT_TRUE(eventually([&] { return stop->load(); }));
    ASSERT_TRUE(waiting_at_current_time());
    // 900 ms is short of the 1 s limit, so the read is still hanging; the further 200 ms takes it
    // to 1,100 ms and past it.
    clock->advance(900ms);
    ASSERT_TRUE(waiting_at_current_time());
    EXPECT_FALSE(stopped.load());
    EXPECT_TRUE(sticks->open_key_of_job(Job::SpacePictures).has_value());  // still held while the reader reads
    clock->advance(200ms);
    stopper.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(stick->is_open());
    // The hold is gone once stop() has returned, so another job can't be given the stick while
    // this reader is still using it.
    EXPECT_EQ(sticks->open_key_of_job(Job::SpacePictures), std::nullopt);
}

TEST(UnixNowSeconds, FollowsTheClockAndIsZeroBefore1970) {
    testkit::ScopedFakeClock clock;
    EXPECT_EQ(unix_now_seconds(), 1741348800.0);
    clock->advance(250ms);
    EXPECT_NEAR(unix_now_seconds(), 1741348800.25, 1e-6);
    // One day before 1970 would be -86,400 seconds; the result is held at 0 instead of going
    // negative.
    clock->set_wall_time(WallTime(std::chrono::seconds(-86400)));
    EXPECT_EQ(unix_now_seconds(), 0.0);
}

}  // namespace
}  // namespace bw
