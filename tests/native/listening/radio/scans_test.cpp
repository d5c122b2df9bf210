/*
 * These tests drive the radio thread through list scans and range scans and check the events,
 * shared flags and printouts that come back. Commands go in through `send` once the radio reports
 * Playing, and the test then waits for the matching event. Some tests put a carrier on the air in
 * a simulated scene. Others swap the worker for a scripted one, so that the test decides which
 * level a channel answers with. The last group feeds sample blocks straight into a worker by
 * direct calls and checks which frequencies a look finds.
 */
#include "src/listening/radio/scans.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "src/dsp/fft.h"
#include "src/listening/audio/radio_shared.h"
#include "src/presets/bands.h"
#include "src/presets/ranges.h"
#include "testkit/analog_emitters.h"
#include "tests/native/listening/radio/radio_fixture.h"
#include "tests/native/listening/radio/worker_fixture.h"

namespace bw::radiotest {
namespace {

using namespace std::chrono_literals;
using Kind = RadioEvent::Kind;

// An emitter that can be switched off and on while the radio runs.
class Switched final : public testkit::Emitter {
public:
    explicit Switched(std::shared_ptr<testkit::Emitter> inner) : inner_(std::move(inner)) {}
    void render(std::span<std::complex<float>> out, double centre_hz, double rate, double t0) override {
        // While off it adds nothing to `out`, so the noise and the other emitters of the scene
        // stay as they are.
        if (on.load()) inner_->render(out, centre_hz, rate, t0);
    }
    // Follows the same flag as `render`, so an emitter that is off is not reported as heard
    // either.
    bool heard(double centre_hz, double rate) const override { return on.load() && inner_->heard(centre_hz, rate); }
    // Atomic because the test flips it while the radio may be rendering the scene on another
    // thread.
    std::atomic<bool> on{true};

private:
    std::shared_ptr<testkit::Emitter> inner_;
};

// The printouts, kept for the test.
struct Printed {
    // Guards `text`, which the radio can append to while the test reads it.
    std::mutex mutex;
    std::string text;
    ScanPrinter printer() {
        // The printer captures `this`, so this object has to outlive the radio it was handed to.
        return [this](std::string_view t) {
            std::lock_guard lock(mutex);
            text += t;
        };
    }
    std::string get() {
        std::lock_guard lock(mutex);
        // Returns a copy taken under the lock, so the caller can search it while printing goes on.
        return text;
    }
};

// The position in this list is the channel number the scan events report: a carrier on `frs[5]`
// gives a hit with channel 5.
std::vector<ChannelTuning> frs_channels() { return band_channels(Band::Frs, Mode::Nfm); }

class RadioScanTest : public RadioThreadTest {
protected:
    void TearDown() override {
        // The base teardown runs first; the variables are then cleared so that later tests in the
        // same process don't inherit the scan log or the look dump.
        RadioThreadTest::TearDown();
        ::unsetenv("SDR_SCAN_LOG");
        ::unsetenv("SDR_LOOK_DUMP");
    }
    // Plugs in a stick whose scene holds one carrier over a little noise. The returned switch
    // shares the carrier with the scene, so turning it off takes the carrier off the air without
    // touching the stick.
    std::shared_ptr<Switched> plug_carrier(double hz, float amplitude = 0.05f) {
        auto scene = std::make_shared<testkit::Scene>();
        auto carrier = std::make_shared<Switched>(std::make_shared<testkit::Carrier>(hz, amplitude));
        scene->add(carrier);
        scene->set_noise(0.01f);
        usb->plug(paced_stick("1", scene));
        return carrier;
    }
    void start_scanning(std::uint32_t frequency, Mode mode) {
        // Each call makes fresh scan state that prints into the same `printed`, so the text of two
        // runs in one test adds up.
        start(frequency, mode, true, {}, make_radio_scans(printed.printer()));
        ASSERT_TRUE(wait_for(Kind::Playing));
    }
    // With level 6, the scripted worker's readings of 0 let the scan pass on and a reading of 40
    // stops it. `pause` is how long a channel must stay quiet after a hit before the scan resumes.
    StartScan list_scan(std::vector<ChannelTuning> channels, std::uint64_t start_index = 0, Duration pause = 2s) {
        StartScan s;
        s.channels = std::move(channels);
        s.start_index = start_index;
        s.pause = pause;
        s.level = 6;
        s.direction = 1;
        return s;
    }
    // For ranges that one tuning of the stick covers, since the look's frequency and centre are
    // taken from `fits_one_tuning`.
    RangeScan range_scan(const ScanRange& range, Duration pause = 2s) {
        RangeScan r;
        r.range = range;
        const auto t = fits_one_tuning(range);
        EXPECT_TRUE(t);
        r.look_frequency = t->look_frequency;
        r.look_centre = t->look_centre;
        r.pause = pause;
        r.level = 6;
        return r;
    }
    Printed printed;
};

// The scan starts at index 2 and the carrier sits at index 5, so it has to pass 2, 3 and 4 before
// it stops.
TEST_F(RadioScanTest, AListScanStopsOnTheCarrierHoldsWhileItLastsAndMovesOnAPauseAfter) {
    const auto frs = frs_channels();
    auto carrier = plug_carrier(frs[5].frequency);
    start_scanning(frs[0].frequency, Mode::Nfm);
    send(RadioCommand::StartScan{list_scan(frs, 2)});
    const auto hit = wait_for(Kind::ListScanHit);
    ASSERT_TRUE(hit);
    EXPECT_EQ(std::get<RadioEvent::ListScanHit>(hit->payload).channel, 5u);
    EXPECT_EQ(shared->beep_request.load(), beep_scan_stopped);
    EXPECT_FALSE(shared->scanning.load());
    // A hit clears `scanning` but leaves the level in place, because the scan is holding and not
    // over; StopScan below is what sets it to 0.
    EXPECT_EQ(shared->scan_level.load(), 6u);

    // It holds while the carrier lasts.
    let_run(6s);
    // Six seconds is three times the pause, so a scan that resumed on the pause alone would have
    // shown up here.
    EXPECT_EQ(count(drain(), Kind::ScanResumed), 0u);

    carrier->on = false;
    // The pause has to count from the end of the carrier. The hit is more than 6 s old by now, so
    // a pause counted from there would be used up and the scan would resume at once, failing the 2
    // s check.
    const SteadyTime off = clock->steady_now();
    ASSERT_TRUE(wait_for(Kind::ScanResumed));
    EXPECT_GE(clock->steady_now() - off, 2s);
    // Polled and not read once, so the test doesn't depend on whether the event or the flag comes
    // first.
    EXPECT_TRUE(eventually([&] { return shared->scanning.load(); }));

    send(RadioCommand::StopScan{});
    const auto stopped = wait_for(Kind::ListScanStopped);
    ASSERT_TRUE(stopped);
    EXPECT_NE(std::get<RadioEvent::ListScanStopped>(stopped->payload).channel, 5u);
    EXPECT_FALSE(shared->scanning.load());
    EXPECT_EQ(shared->scan_level.load(), 0u);
}

// A worker of the test's own: it answers every MeasureLevel after two sample blocks with the
// level the test sets (only for the step it was asked), keeping what it was sent in order.
struct LevelWorker {
    // Guards `seen`, the two senders and `epoch`, which the worker's thread and the test both use.
    // The atomics can be read without it.
    std::mutex mutex;
    std::vector<DspMessage::Kind> seen;
    std::atomic<float> level{0.0f};
    // Set to false, the worker keeps quiet and the test gives the readings itself through
    // `send_level`.
    std::atomic<bool> answer{true};
    // The latest step a measurement was requested for, starting at 1 for the first channel; tests
    // wait on it to know how far the scan has come.
    std::atomic<std::uint64_t> asked{0};
    // Filled in when the worker starts and dropped when it ends, so `send_level` and `follow` are
    // for the time between.
    Sender<LevelReading> levels;
    Sender<TuneRequest> tunes;
    // The epoch last announced to the worker. `follow` sends it back, which marks the request as
    // made after the latest retune.
    std::uint64_t epoch = 0;

    WorkerBody body() {
        // The body captures `this`, so a test has to call `stop()` before its LevelWorker goes out
        // of scope.
        return [this](WorkerStart w) {
            {
                std::lock_guard lock(mutex);
                levels = w.levels;
                tunes = w.tune_requests;
            }
            std::optional<std::uint64_t> step;
            int blocks = 0;
            while (true) {
                // Received without the lock, so the test can copy `seen` or send a reading while
                // the worker waits for its next message.
                auto r = w.messages.receive();
                if (r.status != ReceiveStatus::Message) break;
                std::lock_guard lock(mutex);
                seen.push_back(r.message->kind());
                if (auto* m = std::get_if<DspMessage::MeasureLevel>(&r.message->payload)) {
                    // A new request replaces an unanswered one and restarts the count, so blocks
                    // read for the previous channel don't count towards this one.
                    step = m->step;
                    asked = m->step;
                    blocks = 0;
                } else if (auto* e = std::get_if<DspMessage::TuneEpoch>(&r.message->payload)) {
                    epoch = e->epoch;
                } else if (r.message->is_samples() && step && ++blocks == 2) {
                    // Blocks count only while a step is pending: the first after the request makes
                    // `blocks` 1, the second makes it 2 and sends the answer.
                    if (answer.load()) levels.send(LevelReading{*step, level.load(), false});
                    // Clearing the step gives at most one answer for a request. With `answer` off
                    // the request is used up all the same.
                    step.reset();
                }
            }
            std::lock_guard lock(mutex);
            // These members are copies of the worker's senders. Kept, they would hold the channels
            // open after the worker's thread has ended.
            levels.reset();
            tunes.reset();
        };
    }
    std::vector<DspMessage::Kind> copy() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // Takes any step, including one the scan has already left, which is how a late answer is
    // staged.
    void send_level(std::uint64_t step, float l) {
        std::lock_guard lock(mutex);
        levels.send(LevelReading{step, l, false});
    }
    void follow(std::uint32_t hz) {
        std::lock_guard lock(mutex);
        tunes.send(TuneRequest{0, hz, epoch});
    }
};

TEST_F(RadioScanTest, EachChannelCostsOneDroppedAndTwoMeasuredBlocks) {
    auto stick = usb->plug(paced_stick("1"));
    LevelWorker worker;
    start(100'000'000, Mode::Nfm, false, {}, make_radio_scans(printed.printer()), worker.body());
    ASSERT_TRUE(wait_for(Kind::Playing));
    send(RadioCommand::StartScan{list_scan(frs_channels())});
    // Steps count from 1, so reaching 12 means that eleven earlier channels have been asked for
    // and left.
    ASSERT_TRUE(eventually([&] { return worker.asked.load() >= 12; }));
    send(RadioCommand::StopScan{});
    ASSERT_TRUE(wait_for(Kind::ListScanStopped));

    stop();

    // After the scan starts, every channel is a retune (its Reset), the measurement before any
    // block of the new channel, then the two measured blocks (more may be read while the answer
    // is on its way from a busy worker). The first block after every retune never reaches the
    // worker.
    const auto seen = worker.copy();
    using K = DspMessage::Kind;
    std::size_t channels = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] != K::MeasureLevel) continue;
        // A retune has to come before any measurement; this also keeps `i - 1` from wrapping below
        // zero.
        ASSERT_GT(i, 0u);
        std::size_t back = i - 1;
        // Walks back from the measurement to the Reset of its channel. A Samples message on the
        // way would be a block that got to the worker ahead of the request.
        while (back > 0 && seen[back] != K::Reset) {
            EXPECT_NE(seen[back], K::Samples) << "a block between the retune and the measurement";
            --back;
        }
        std::size_t samples = 0, j = i + 1;
        for (; j < seen.size() && seen[j] != K::Reset; ++j) samples += seen[j] == K::Samples;
        if (j == seen.size()) break;  // the last channel, cut short by the stop
        EXPECT_GE(samples, 2u) << "channel " << channels;
        ++channels;
    }
    // Twelve requests with the last one cut short leave eleven whole channels, one more than is
    // asked for here.
    EXPECT_GE(channels, 10u);
    const auto resets = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), K::Reset));
    const auto blocks = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), K::Samples));
    // Each Reset stands for one block that was read and thrown away. With 14 resets and 50 blocks
    // at the worker, 63 to 65 reads pass; the margin of one is for a read under way at the stop.
    EXPECT_NEAR(static_cast<double>(reads(*stick) - blocks), static_cast<double>(resets), 1.0);
    EXPECT_EQ(shared->scan_level.load(), 0u);
}

TEST_F(RadioScanTest, AReadingForAnEarlierStepIsIgnoredAndFollowingKeepsTheScanStopped) {
    usb->plug(paced_stick("1"));
    LevelWorker worker;
    worker.answer = false;
    start(100'000'000, Mode::Nfm, false, {}, make_radio_scans(printed.printer()), worker.body());
    ASSERT_TRUE(wait_for(Kind::Playing));
    send(RadioCommand::StartScan{list_scan(frs_channels(), 0, 1s)});
    ASSERT_TRUE(eventually([&] { return worker.asked.load() == 1; }));
    // Steps one channel on by hand, so step 1 is left without an answer and step 2 becomes the
    // current one.
    send(RadioCommand::ScanControl{1});
    ASSERT_TRUE(eventually([&] { return worker.asked.load() == 2; }));
    worker.send_level(1, 40.0f);  // the answer for the channel the scan has left
    let_run(300ms);
    // 40 is far over the scan's level of 6, so a scan that didn't compare the step would have
    // stopped here.
    EXPECT_EQ(count(drain(), Kind::ListScanHit), 0u);

    worker.send_level(2, 40.0f);
    const auto hit = wait_for(Kind::ListScanHit);
    ASSERT_TRUE(hit);
    EXPECT_EQ(std::get<RadioEvent::ListScanHit>(hit->payload).channel, 1u);

    // Stopped on the hit, a voice call is followed; the quiet time never runs while it lasts.
    shared->signal_level.store(0.0f);
    worker.follow(460'000'000);
    let_run(5s);
    // Five seconds without a signal is well past the 1 s pause, so what holds the scan here is the
    // following.
    EXPECT_EQ(count(drain(), Kind::ScanResumed), 0u);
    stop();
}

TEST_F(RadioScanTest, AScanThatClosedTheStickMeasuresOnceItIsOpenAgain) {
    usb->plug(paced_stick("1"));
    LevelWorker worker;
    worker.answer = false;
    start(100'000'000, Mode::Am, false, {}, make_radio_scans(printed.printer()), worker.body());
    ASSERT_TRUE(wait_for(Kind::Playing));
    // The first channel lies below 25 MHz: the stick is closed to switch to direct sampling.
    send(RadioCommand::StartScan{list_scan({{10'000'000, Mode::Am}, {20'000'000, Mode::Am}})});
    ASSERT_TRUE(eventually([&] { return worker.asked.load() == 1; }));
    const auto seen = worker.copy();
    // The measurement came after the reopen's reset, not before it.
    const auto measure = std::find(seen.begin(), seen.end(), DspMessage::Kind::MeasureLevel);
    ASSERT_NE(measure, seen.end());
    // One Reset belongs to the first open at 100 MHz and the second to the reopen for 10 MHz.
    EXPECT_GE(std::count(seen.begin(), measure, DspMessage::Kind::Reset), 2);
    stop();
}

TEST_F(RadioScanTest, ARangeScanParksOnACarrierAndOnStopGoesBackWhereItStayed) {
    const ScanRange simplex = ScanRange::create("2 meter simplex", 146'400'000, 146'580'000, 15'000, Mode::Nfm);
    auto carrier = plug_carrier(146'520'000);
    // Off before the radio starts, so the first looks find nothing and the log gets its "nothing"
    // lines.
    carrier->on = false;
    ::setenv("SDR_SCAN_LOG", "1", 1);
    start_scanning(146'000'000, Mode::Nfm);
    send(RadioCommand::StartRangeScan{range_scan(simplex)});
    // Empty looks are followed by new looks at once.
    let_run(2s);
    EXPECT_EQ(count(drain(), Kind::RangeScanHit), 0u);
    EXPECT_TRUE(shared->scanning.load());
    carrier->on = true;
    const auto hit = wait_for(Kind::RangeScanHit);
    ASSERT_TRUE(hit);
    // The carrier lies on the range's grid: 146.4 MHz plus 8 steps of 15 kHz is 146.52 MHz.
    EXPECT_EQ(std::get<RadioEvent::RangeScanHit>(hit->payload).frequency, 146'520'000u);
    EXPECT_FALSE(shared->scanning.load());
    EXPECT_EQ(shared->beep_request.load(), beep_scan_stopped);

    send(RadioCommand::StopScan{});
    const auto stopped = wait_for(Kind::RangeScanStopped);
    ASSERT_TRUE(stopped);
    // The stop reports the frequency the scan parked on, not the 146 MHz the radio started from.
    EXPECT_EQ(std::get<RadioEvent::RangeScanStopped>(stopped->payload).frequency, 146'520'000u);
    const std::string text = printed.get();
    EXPECT_NE(text.find("Look at 2 meter simplex: nothing\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Look at 2 meter simplex: 146.52 MHz ("), std::string::npos) << text;
    // The profile needs SDR_LOOK_DUMP, which this test leaves unset.
    EXPECT_EQ(text.find("around the middle"), std::string::npos);
}

TEST_F(RadioScanTest, TheLookProfileOnlyWithTheScanLog) {
    const ScanRange simplex = ScanRange::create("2 meter simplex", 146'400'000, 146'580'000, 15'000, Mode::Nfm);
    plug_carrier(146'460'000);
    ::setenv("SDR_LOOK_DUMP", "1", 1);
    start_scanning(146'000'000, Mode::Nfm);  // no SDR_SCAN_LOG
    send(RadioCommand::StartRangeScan{range_scan(simplex)});
    ASSERT_TRUE(wait_for(Kind::RangeScanHit));
    // `printed` is still empty after the first run, so what is found below was printed by the
    // second one.
    EXPECT_EQ(printed.get(), "");
    stop();

    ::setenv("SDR_SCAN_LOG", "1", 1);
    start_scanning(146'000'000, Mode::Nfm);
    send(RadioCommand::StartRangeScan{range_scan(simplex)});
    ASSERT_TRUE(wait_for(Kind::RangeScanHit));
    const std::string text = printed.get();
    EXPECT_NE(text.find("  around the middle (dB over the noise further out): -80k:"), std::string::npos) << text;
    EXPECT_NE(text.find(" +78k:"), std::string::npos) << text;
}

// The worker's own looks of emitters on the air come out where a listener would tune.
class WorkerLooks : public WorkerFixture {
protected:
    // Runs one whole look without the radio thread: starts a worker in the range's mode, feeds it
    // rendered blocks at the look's centre, then passes the spectra to `find_signals` with a level
    // of 6.
    std::vector<FoundSignal> look_at(const ScanRange& range, std::shared_ptr<testkit::Scene> scene) {
        const auto t = fits_one_tuning(range);
        EXPECT_TRUE(t);
        start_worker(range.mode);
        worker->handle(DspMessage{DspMessage::StartLook{1}});
        double time = 0.0;
        std::vector<std::uint8_t> block;
        // 18 blocks of 32,768 pairs at 1,152,000 pairs a second make 0.512 s of signal.
        for (int i = 0; i < 18; ++i) {
            scene->render_iq(block, 32'768, t->look_centre, 1'152'000.0, time);
            // Time runs on from block to block, so the emitters continue their phase and keying
            // instead of starting over.
            time += 32'768.0 / 1'152'000.0;
            DspMessage::Samples samples;
            samples.bytes = block;
            worker->handle(DspMessage{std::move(samples)});
        }
        // `handle` was called on this thread, so the look has to be there already and nothing
        // waits for it.
        auto look = looks.try_receive();
        EXPECT_TRUE(look);
        if (!look) return {};
        RangeScan scan;
        scan.range = range;
        scan.look_centre = t->look_centre;
        return find_signals(look->spectra, t->look_centre, scan, 6.0f);
    }
};

std::vector<std::uint32_t> frequencies(const std::vector<FoundSignal>& found) {
    std::vector<std::uint32_t> out;
    for (const auto& s : found) out.push_back(s.frequency);
    return out;
}

TEST_F(WorkerLooks, EmittersOnTheAirAreFoundWhereAListenerTunes) {
    const auto ranges = ham_band_ranges();
    const auto named = [&](std::string_view name) {
        return *std::find_if(ranges.begin(), ranges.end(), [&](const ScanRange& r) { return r.name == name; });
    };
    {
        auto scene = std::make_shared<testkit::Scene>();
        scene->add(testkit::narrow_fm_tone(146'520'000, 0.05f, 1'000.0));
        scene->add(testkit::narrow_fm_tone(146'430'000, 0.05f, 700.0));
        scene->set_noise(0.01f);
        // The signals come out in order of frequency, although the higher one was added to the
        // scene first.
        EXPECT_EQ(frequencies(look_at(named("2 meter simplex"), scene)), (std::vector<std::uint32_t>{146'430'000, 146'520'000}));
    }
    {
        auto scene = std::make_shared<testkit::Scene>();
        scene->add(std::make_shared<testkit::AmEmitter>(29'100'000, 0.05f, testkit::tone(800.0)));
        scene->set_noise(0.01f);
        EXPECT_EQ(frequencies(look_at(named("10 meter AM"), scene)), (std::vector<std::uint32_t>{29'100'000}));
    }
    {
        auto scene = std::make_shared<testkit::Scene>();
        scene->add(std::make_shared<testkit::SsbEmitter>(14'250'000, 0.05f, std::vector<double>{400, 900, 1'500, 2'200, 2'600},
                                                         testkit::SsbEmitter::Side::Upper));
        scene->set_noise(0.01f);
        // The tones lie 400 to 2,600 Hz above the frequency a listener tunes for upper sideband,
        // and the look has to report that frequency, not the place where the energy is.
        EXPECT_EQ(frequencies(look_at(named("20 meter voice"), scene)), (std::vector<std::uint32_t>{14'250'000}));
    }
    {
        auto scene = std::make_shared<testkit::Scene>();
        scene->add(std::make_shared<testkit::CwEmitter>(7'030'000, 0.05f));
        scene->set_noise(0.01f);
        EXPECT_EQ(frequencies(look_at(named("40 meter CW"), scene)), (std::vector<std::uint32_t>{7'030'000}));
    }
}

}  // namespace
}  // namespace bw::radiotest
